// CChildWndDataView: the base of the view window that every data window frame holds.
//
// What all seven data windows share: up to 64 diagram objects (rows, plots, free
// diagrams), the recorder name shown as the frame's caption, the view font, the colour
// palette, the drop target for channels dragged from the channel table, the placement
// line that begins every window block of the layout document, and the reader through
// which the window takes its channels' values from the cycle snapshot.
//
// A data window derives from this class and overrides the operations its kind changes
// (StoreLoad, AddKanal, UpdateFromLink and Reset always). UpdateFromLink runs from the
// main frame's 10 ms timer while the recorder measures; it reads through GetReader() by
// list index (never KX_ReadChan itself: the snapshot holds each cycle's values).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "ChannelDropTarget.h"
#include "ChannelSnapshot.h"
#include "ColorPalette.h"
#include "Gdi.h"
#include "TextArchive.h"
#include "Wnd.h"

class CChildFrame;
class CDiagramm;

class CChildWndDataView : public fw::Wnd {
public:
  static constexpr int kMaxDiagramme = 64;

  CChildWndDataView();
  ~CChildWndDataView() override;

  // ---- what the data windows override

  // Writes or reads the window's block of the layout document; the base has none.
  virtual bool StoreLoad(TextArchive& ar, bool store);
  // Adds channel list entry kanal to diagram; the diagram's record index or -1.
  virtual int InsertKanal(int diagramm, int kanal);
  // A channel dropped on no diagram: the base makes a diagram base object for it (without
  // the channel) and returns its index, -1 when the table is full.
  virtual int AddKanal(int kanal, fw::Point drop, bool last);
  // The cycle's reads and drawing; the base writes "leer".
  virtual void UpdateFromLink();
  // The effect a drag over the view would have: link for a channel block while editing
  // is allowed, none for anything else.
  virtual unsigned OnDragOver(const fw::DataObject& data, unsigned keyState, fw::Point point);
  // Takes a dropped channel block (checked against the channel list first): onto the
  // diagram under the point, else each channel as a new one. False when refused.
  virtual bool OnDrop(const fw::DataObject& data, unsigned effect, fw::Point point);
  virtual void OnStartTrigger();
  // Every diagram finds its channels in the list again (after a rebuild).
  virtual void ResolveKanaele();
  virtual void Reset();
  virtual void ArrangeDiagramme();

  // ---- shared operations

  // The diagram whose position enlarged by one pixel holds the point; of nested ones the
  // innermost (a later one wins only when it lies inside the current winner). -1: none.
  int HitTestDiagramm(fw::Point point) const;
  // "WindowPlc:%d %d %d %d %d %d" with the frame's placement.
  void WritePlacement(TextArchive& ar) const;
  // Places the frame as the value says; false (the frame stays) for a damaged value.
  bool ReadPlacement(std::string_view value);
  // A block's "WindowPlc:" or "Title:" line taken; false for any other line.
  bool ReadPlacementOrTitle(std::string_view line);
  // The frame's caption := the recorder name.
  void ApplyTitle();
  // The view font: "Arial", weight 400, the font height.
  void CreateViewFont();
  // The largest channel count among the diagrams (0 without diagrams).
  int GetMaxKanalCount() const;
  // "Palette:" with the 16 colours as decimal COLORREFs.
  void WritePaletteLine(TextArchive& ar) const;
  // The value of a "Palette:" line: up to 16 numbers, each held to a colour.
  void ReadPaletteLine(std::string_view value);
  // The colours dialog (164) on the palette; on OK the window takes them and repaints.
  void EditColors();
  // A dragged boundary's line at x from y 0 to 1000, drawn with not-XOR: drawn twice at the
  // same x it leaves nothing behind.
  void DrawDragLine(int x, const fw::Pen& pen);
  // Where a drop at point inserts a row of the stacked diagrams: -1 without diagrams or on
  // one; 0 above the first, the count below the last, i between diagrams i - 1 and i.
  int InsertPosition(fw::Point point) const;
  // The height of the insertion marker for position p (>= 0): 0 above the first diagram,
  // 8 below the last, else midway between diagrams p - 1 and p.
  int InsertMarkerY(int p) const;

  // ---- the diagram table (64 slots, owned by the view)

  int GetDiagrammCount() const { return m_nDiagramme; }
  CDiagramm* GetDiagramm(int index) const;
  // Takes the diagram; -1 when the table is full (the diagram is then deleted).
  int AppendDiagramm(CDiagramm* diagramm);
  void RemoveAllDiagramme();

  // ---- state

  const std::string& GetName() const { return m_strName; }
  void SetName(const std::string& name) { m_strName = name; }
  CColorPalette& GetPalette() { return m_Palette; }
  const CColorPalette& GetPalette() const { return m_Palette; }
  int GetFontHeight() const { return m_nFontHeight; }
  void SetFontHeight(int height);
  const fw::Font& GetViewFont() const { return m_Font; }
  CSnapshotReader& GetReader() { return m_Reader; }
  CChildFrame* GetFrame() const;

protected:
  int OnCreate() override;
  void OnDestroy() override;

  CChannelDropTarget m_DropTarget;
  std::array<CDiagramm*, kMaxDiagramme> m_pDiagramme{};
  int m_nDiagramme = 0;
  int m_nContextDiagramm = -1;  // the diagram under the last right click
  int m_nSel1 = 0;
  int m_nSel2 = 0;  // the line recorder keeps its active range here
  fw::Font m_Font;
  std::string m_strName;
  CColorPalette m_Palette;
  int m_nFontHeight = 15;
  CSnapshotReader m_Reader;

private:
  void OnRecorderName();
  void OnViewFont();
};

// The layout changed (every edit in a data window says so).
void MarkLayoutModified();

// The diagram under point among rectangles, as HitTestDiagramm finds it.
int HitTestRects(const std::vector<fw::Rect>& rects, fw::Point point);
