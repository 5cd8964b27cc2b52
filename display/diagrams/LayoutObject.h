// CLayoutObject: a decoration of the combined page, placed and sized like a diagram but
// without channels: a framed text (kind 0), a filled rectangle (1) or a picture (2). It
// embeds the property pages of all three kinds and shows the one of its kind; the kind
// changes only through the stored "Typ:" line. Objects are drawn onto the window before
// the diagrams.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ColorCombo.h"
#include "ColorPalette.h"
#include "Dc.h"
#include "FontInfo.h"
#include "Geometry.h"
#include "PictureFile.h"
#include "PropertySheet.h"
#include "TextArchive.h"

class CPropSheetDiagramm;

class CPropPageLayoutObjectText : public fw::PropertyPage {
public:
  explicit CPropPageLayoutObjectText(CColorPalette* palette);
  std::string m_strText;  // lines joined by "\r\n"
  int m_nColorFrame = CColorPalette::kGrid;
  int m_nColorFill = CColorPalette::kDiagBack;
  int m_nColorText = 0;
  std::unique_ptr<CFontInfo> m_pFont;  // none: the window's font
  CColorPalette* m_pPalette;

  // "PropertiesText:", the colours, "Text:" with the first line and each further line of
  // the text as a line of its own, the "Font:" block, "End:". Loading starts after the
  // opening line; a line no key takes continues the text on a new line.
  bool StoreLoad(TextArchive& ar, bool store);
  // What the font button does: the font dialog, its choice as the page's font.
  void ChooseFont();
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;

private:
  CColorCombo m_FillCombo, m_FrameCombo, m_TextCombo;
};

class CPropPageLayoutObjectRect : public fw::PropertyPage {
public:
  explicit CPropPageLayoutObjectRect(CColorPalette* palette);
  int m_nColorFrame = CColorPalette::kGrid;
  int m_nColorFill = CColorPalette::kDiagBack;
  CColorPalette* m_pPalette;

  bool StoreLoad(TextArchive& ar, bool store);
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;

private:
  CColorCombo m_FrameCombo, m_FillCombo;
};

class CPropPageLayoutObjectBMP : public fw::PropertyPage {
public:
  CPropPageLayoutObjectBMP();
  std::string m_strFile;  // as chosen or stored; its case is kept

  bool StoreLoad(TextArchive& ar, bool store);
  // What the browse button does: the open dialog, the chosen path into the edit.
  void Browse();
  void DoDataExchange(fw::DataExchange* dx) override;
};

class CLayoutObject {
public:
  enum Kind { kText = 0, kRect = 1, kPicture = 2 };

  CLayoutObject(int kind, CColorPalette* palette);
  virtual ~CLayoutObject();
  CLayoutObject(const CLayoutObject&) = delete;
  CLayoutObject& operator=(const CLayoutObject&) = delete;

  void Draw(fw::Dc* dc);
  // A red frame of five pixels around the position while selected.
  virtual void DrawSelection(fw::Dc* dc);
  // The sheet of the object's kind; true when it was closed with OK (Cancel leaves the
  // settings as they were).
  bool ShowProperties();
  // The sheet ShowProperties runs, filled (false for a kind without pages).
  bool PrepareSheet(CPropSheetDiagramm& sheet);
  bool StoreLoad(TextArchive& ar, bool store);

  int GetKind() const { return m_nKind; }
  const fw::Rect& GetPosition() const { return m_rcPosition; }
  void SetPosition(const fw::Rect& r) { m_rcPosition = r; }
  bool HitTest(fw::Point p) const { return m_rcPosition.PtInRect(p); }
  bool IsSelected() const { return m_bSelected; }
  void SetSelected(bool selected) { m_bSelected = selected; }
  void SetPalette(CColorPalette* palette);

  CPropPageLayoutObjectText& GetTextPage() { return m_TextPage; }
  CPropPageLayoutObjectRect& GetRectPage() { return m_RectPage; }
  CPropPageLayoutObjectBMP& GetBmpPage() { return m_BmpPage; }
  // The picture as it is drawn (decoded once per file).
  CPictureFile& GetPicture() { return m_Picture; }

private:
  fw::ColorRef Color(int index) const;
  std::string SaveSettings();
  void RestoreSettings(const std::string& text);

  int m_nKind;
  fw::Rect m_rcPosition;
  CColorPalette* m_pPalette;
  bool m_bSelected = false;
  CPropPageLayoutObjectText m_TextPage;
  CPropPageLayoutObjectRect m_RectPage;
  CPropPageLayoutObjectBMP m_BmpPage;
  CPictureFile m_Picture;
};

// True for the line that opens a layout object's block ("LayoutObject:").
bool IsLayoutObjectLine(std::string_view line);
