/*
 * Draws, edits and stores a decoration whose settings live in its embedded property pages, so
 * drawing, dialogs and the text archive all work on the same members. The kind number selects
 * which page counts; the other pages keep their values but are neither drawn nor stored. Storing
 * writes nested blocks, each closed by its own end line, and loading expects the opening line to
 * be consumed already. The property dialog uses the same format: it stores the object to a string
 * first and loads that back on Cancel.
 */
#include "LayoutObject.h"

#include <algorithm>
#include <cctype>

#include "CommonDialogs.h"
#include "DataExchange.h"
#include "Diagramm.h"
#include "KombiIds.h"
#include "PropSheetDiagramm.h"
#include "Resources.h"
#include "SettingsForm.h"
#include "TextUtil.h"

namespace {

// A line that a block reader would take for a key line ("Name:..." at its start).
bool LooksLikeKey(std::string_view line) {
  // At least one letter or digit must come before the colon: "Note: x" counts as a key, "My note:
  // x" does not because the blank ends the run, and neither does ": x".
  std::size_t i = 0;
  while (i < line.size() && std::isalnum(static_cast<unsigned char>(line[i]))) ++i;
  return i > 0 && i < line.size() && line[i] == ':';
}

// Splits at '\n' and drops one '\r' before it. The result has at least one entry, an empty one for
// empty text, and StoreLoad relies on that when it takes front(). "a\r\nb\r\n" gives "a", "b" and
// an empty last line.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// Leaves out untouched unless the key matches, so callers can chain several keys and a missing
// line keeps the current colour.
bool ReadColor(std::string_view line, const char* key, int& out) {
  std::string_view v;
  if (!MatchKey(line, key, &v)) return false;
  out = AtoiC(v);
  return true;
}

}  // namespace

bool IsLayoutObjectLine(std::string_view line) { return MatchKey(line, "LayoutObject:"); }

// ---------------------------------------------------------------------------------------
// Text page

CPropPageLayoutObjectText::CPropPageLayoutObjectText(CColorPalette* palette)
    : fw::PropertyPage(IDD_PROP_LAYOUT_TEXT), m_pPalette(palette) {
  MapCommand(IDC_LO_BUTTON, [this] { ChooseFont(); });
  MapColorCombo(this, IDC_LO_COLOR_FILL, m_FillCombo, m_nColorFill);
  MapColorCombo(this, IDC_LO_COLOR_FRAME, m_FrameCombo, m_nColorFrame);
  MapColorCombo(this, IDC_LO_COLOR_TEXT, m_TextCombo, m_nColorText);
}

bool CPropPageLayoutObjectText::OnInitDialog() {
  SetupColorCombo(m_FillCombo, this, IDC_LO_COLOR_FILL, m_pPalette, m_nColorFill);
  SetupColorCombo(m_FrameCombo, this, IDC_LO_COLOR_FRAME, m_pPalette, m_nColorFrame);
  SetupColorCombo(m_TextCombo, this, IDC_LO_COLOR_TEXT, m_pPalette, m_nColorText);
  return fw::PropertyPage::OnInitDialog();
}

void CPropPageLayoutObjectText::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_Text(dx, IDC_LO_TEXT, m_strText);
  // Colours travel only from the combos to the members here; OnInitDialog has already set up each
  // combo with its current colour.
  if (!dx->m_bSaveAndValidate) return;
  m_nColorFill = SelectedColor(m_FillCombo, m_nColorFill);
  m_nColorFrame = SelectedColor(m_FrameCombo, m_nColorFrame);
  m_nColorText = SelectedColor(m_TextCombo, m_nColorText);
}

void CPropPageLayoutObjectText::ChooseFont() {
  fw::LogFont lf;
  // With a page font the dialog opens on that font, otherwise on a default LogFont. Cancel in the
  // font dialog leaves m_pFont as it was.
  if (m_pFont) lf = m_pFont->GetLogFont();
  fw::FontDialog dlg(&lf, fw::CF_SCREENFONTS | fw::CF_INITTOLOGFONTSTRUCT, nullptr, this);
  if (dlg.DoModal() != fw::IDOK) return;
  m_pFont = std::make_unique<CFontInfo>(dlg.GetLogFont());
}

bool CPropPageLayoutObjectText::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    WriteLine(ar, "PropertiesText:");
    WriteSettingInt(ar, "ColorFrame:", m_nColorFrame);
    WriteSettingInt(ar, "ColorFill:", m_nColorFill);
    WriteSettingInt(ar, "ColorText:", m_nColorText);
    const std::vector<std::string> lines = TextLines(m_strText);
    // The first line needs no blank in front, since it stands behind "Text:" and cannot be
    // mistaken for a key.
    WriteLine(ar, "Text:" + lines.front());
    // Further lines follow as lines of their own; one that a reader would take for a key
    // gets a blank in front, which the reading takes away again.
    for (std::size_t i = 1; i < lines.size(); ++i)
      WriteLine(ar, LooksLikeKey(lines[i]) ? " " + lines[i] : lines[i]);
    if (m_pFont) m_pFont->StoreLoad(ar, true);
    WriteEnd(ar);
    return true;
  }
  std::string line;
  bool textStarted = false;
  while (ar.ReadString(line)) {
    std::string_view v;
    // The end line is tested first and free text comes last, since a line that no key claims is
    // taken as text.
    if (IsEndLine(line)) break;
    if (ReadColor(line, "ColorFrame:", m_nColorFrame) ||
        ReadColor(line, "ColorFill:", m_nColorFill) ||
        ReadColor(line, "ColorText:", m_nColorText)) {
      continue;
    } else if (MatchKey(line, "Text:", &v)) {
      m_strText = StripControlChars(v);
      textStarted = true;
    } else if (CFontInfo::IsFontBlock(line)) {
      m_pFont = std::make_unique<CFontInfo>();
      m_pFont->StoreLoad(ar, false);
    } else {
      // The text's next line, its line break kept.
      std::string_view more = line;
      // " Note: x" becomes "Note: x" again, while " plain" keeps its blank because no key follows
      // it.
      if (more.size() > 1 && more[0] == ' ' && LooksLikeKey(more.substr(1))) more.remove_prefix(1);
      m_strText += (textStarted ? "\r\n" : "") + StripControlChars(more);
      textStarted = true;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Rectangle page

CPropPageLayoutObjectRect::CPropPageLayoutObjectRect(CColorPalette* palette)
    : fw::PropertyPage(IDD_PROP_LAYOUT_RECT), m_pPalette(palette) {
  MapColorCombo(this, IDC_LO_COLOR_FILL, m_FillCombo, m_nColorFill);
  MapColorCombo(this, IDC_LO_COLOR_FRAME, m_FrameCombo, m_nColorFrame);
}

bool CPropPageLayoutObjectRect::OnInitDialog() {
  SetupColorCombo(m_FrameCombo, this, IDC_LO_COLOR_FRAME, m_pPalette, m_nColorFrame);
  SetupColorCombo(m_FillCombo, this, IDC_LO_COLOR_FILL, m_pPalette, m_nColorFill);
  return fw::PropertyPage::OnInitDialog();
}

void CPropPageLayoutObjectRect::DoDataExchange(fw::DataExchange* dx) {
  if (!dx->m_bSaveAndValidate) return;
  m_nColorFill = SelectedColor(m_FillCombo, m_nColorFill);
  m_nColorFrame = SelectedColor(m_FrameCombo, m_nColorFrame);
}

bool CPropPageLayoutObjectRect::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    WriteLine(ar, "PropertiesRect:");
    WriteSettingInt(ar, "ColorFrame:", m_nColorFrame);
    WriteSettingInt(ar, "ColorFill:", m_nColorFill);
    WriteEnd(ar);
    return true;
  }
  std::string line;
  // Lines with neither key are ignored. The loop has to consume the end line, because the object's
  // own loop would otherwise take it for the end of the object.
  while (ar.ReadString(line) && !IsEndLine(line))
    if (!ReadColor(line, "ColorFrame:", m_nColorFrame)) ReadColor(line, "ColorFill:", m_nColorFill);
  return true;
}

// ---------------------------------------------------------------------------------------
// Picture page

CPropPageLayoutObjectBMP::CPropPageLayoutObjectBMP() : fw::PropertyPage(IDD_PROP_LAYOUT_BMP) {
  MapCommand(IDC_LO_BUTTON, [this] { Browse(); });
}

void CPropPageLayoutObjectBMP::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_Text(dx, IDC_LO_TEXT, m_strFile);
}

void CPropPageLayoutObjectBMP::Browse() {
  fw::FileDialog dlg(true, {}, {}, fw::OFN_HIDEREADONLY | fw::OFN_FILEMUSTEXIST,
                     "JPEG File Interchange Format(*.jpg)|*.jpg|Bitmap-Dateien(*.bmp)|*.bmp||",
                     this);
  if (dlg.DoModal() != fw::IDOK) return;
  m_strFile = dlg.GetPathName();
  // The edit has to show the new path too: the data exchange on saving copies the edit's text into
  // m_strFile and would bring the old path back.
  SetDlgItemText(IDC_LO_TEXT, m_strFile);
}

bool CPropPageLayoutObjectBMP::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    WriteLine(ar, "PropertiesBMP:");
    WriteSetting(ar, "Link:", m_strFile);
    WriteEnd(ar);
    return true;
  }
  std::string line;
  while (ar.ReadString(line) && !IsEndLine(line)) ReadSetting(line, "Link:", m_strFile);
  return true;
}

// ---------------------------------------------------------------------------------------
// The object

CLayoutObject::CLayoutObject(int kind, CColorPalette* palette)
    : m_nKind(kind), m_pPalette(palette), m_TextPage(palette), m_RectPage(palette) {}

CLayoutObject::~CLayoutObject() = default;

// The text and rectangle pages hold their own copies of the pointer, so all three must change
// together. The palette is not owned and has to outlive its use here.
void CLayoutObject::SetPalette(CColorPalette* palette) {
  m_pPalette = palette;
  m_TextPage.m_pPalette = palette;
  m_RectPage.m_pPalette = palette;
}

// Colours are kept as palette indices and resolved while drawing, so a changed palette shows at
// the next Draw. Without a palette, a default one built on first use answers.
fw::ColorRef CLayoutObject::Color(int index) const {
  static const CColorPalette kDefault;
  return (m_pPalette ? *m_pPalette : kDefault).GetColor(index);
}

void CLayoutObject::Draw(fw::Dc* dc) {
  if (!dc) return;
  const fw::Rect& r = m_rcPosition;
  const auto frame = [&](int frameColor, int fillColor) {
    // SelectObject returns the previous pen and brush; both go back afterwards, so the caller's
    // context does not keep the object's colours.
    const fw::Pen oldPen = dc->SelectObject(fw::Pen(fw::PS_SOLID, 1, Color(frameColor)));
    const fw::Brush oldBrush = dc->SelectObject(fw::Brush(Color(fillColor)));
    dc->Rectangle(r);
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
  };
  switch (m_nKind) {
    case kText: {
      frame(m_TextPage.m_nColorFrame, m_TextPage.m_nColorFill);
      const fw::ColorRef oldText = dc->SetTextColor(Color(m_TextPage.m_nColorText));
      // The transparent mode lets the fill just drawn show between the letters instead of boxes in
      // the context's background colour.
      const int oldBk = dc->SetBkMode(fw::TRANSPARENT);
      // Without a font of its own the text uses the current one; fetching it gives the restore
      // below a font to select in both cases.
      const fw::Font oldFont =
          m_TextPage.m_pFont ? dc->SelectObject(*m_TextPage.m_pFont) : dc->GetCurrentFont();
      // DrawText takes the rectangle by pointer, so it gets a copy and the position stays
      // unchanged. DT_NOPREFIX prints '&' as itself.
      fw::Rect t = r;
      dc->DrawText(m_TextPage.m_strText, &t, fw::DT_CENTER | fw::DT_NOPREFIX);
      dc->SelectObject(oldFont);
      dc->SetBkMode(oldBk);
      dc->SetTextColor(oldText);
      break;
    }
    case kRect: frame(m_RectPage.m_nColorFrame, m_RectPage.m_nColorFill); break;
    case kPicture:
      // A missing picture draws nothing; a damaged one is read once and reported once.
      m_Picture.SetPath(m_BmpPage.m_strFile);
      m_Picture.Draw(dc, r, fw::HALFTONE);
      break;
    default: break;
  }
}

void CLayoutObject::DrawSelection(fw::Dc* dc) {
  if (m_bSelected) DrawSelectionFrame(dc, m_rcPosition);
}

// Hands the sheet pointers to the object's own pages, so edits land in the members that Draw and
// StoreLoad use. The object must therefore outlive the sheet.
bool CLayoutObject::PrepareSheet(CPropSheetDiagramm& sheet) {
  switch (m_nKind) {
    case kText: sheet.AddPage(&m_TextPage); return true;
    case kRect: sheet.AddPage(&m_RectPage); return true;
    case kPicture: sheet.AddPage(&m_BmpPage); return true;
    default: return false;
  }
}

std::string CLayoutObject::SaveSettings() {
  StringArchive ar;
  StoreLoad(ar, true);
  return ar.Text();
}

void CLayoutObject::RestoreSettings(const std::string& text) {
  StringArchive ar(text);
  std::string line;
  // Storing writes the opening line but loading starts after it, so it is read off first.
  ar.ReadString(line);  // "LayoutObject:"
  StoreLoad(ar, false);
}

bool CLayoutObject::ShowProperties() {
  static const int kCaptions[3] = {IDS_TEXT_PROPERTIES, IDS_RECT_PROPERTIES, IDS_BMP_PROPERTIES};
  // The kind can be any number read from a "Typ:" line, so this test keeps the index into
  // kCaptions within 0 to 2. The captions follow the order of Kind.
  if (m_nKind < kText || m_nKind > kPicture) return false;
  // Taken before the sheet opens because Browse writes m_strFile at once, before the sheet is
  // confirmed.
  const std::string before = SaveSettings();
  CPropSheetDiagramm sheet(fw::LoadString(kCaptions[m_nKind]));
  PrepareSheet(sheet);
  if (sheet.DoModal() == fw::IDOK) return true;
  RestoreSettings(before);
  return false;
}

bool CLayoutObject::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    WriteLine(ar, "LayoutObject:");
    const fw::Rect& r = m_rcPosition;
    WriteLine(ar, FormatC("Pos:%d,%d,%d,%d", r.left, r.top, r.right, r.bottom));
    WriteSettingInt(ar, "Typ:", m_nKind);
    switch (m_nKind) {
      case kText: m_TextPage.StoreLoad(ar, true); break;
      case kRect: m_RectPage.StoreLoad(ar, true); break;
      case kPicture: m_BmpPage.StoreLoad(ar, true); break;
      default: break;
    }
    WriteEnd(ar);
    return true;
  }
  std::string line;
  while (ar.ReadString(line)) {
    std::string_view v;
    if (IsEndLine(line)) break;
    // A "Pos:" line that does not parse matches no later branch either, so the position stays as
    // it was.
    if (fw::Rect r; MatchKey(line, "Pos:", &v) && ParseStoredRect(v, &r)) {
      m_rcPosition = r;
    } else if (MatchKey(line, "Typ:", &v)) {
      // A number outside 0 to 2 is kept, but such an object draws nothing and has no sheet. Page
      // blocks load whatever the kind, so they may stand before or after this line.
      m_nKind = AtoiC(v);
    } else if (MatchKey(line, "PropertiesText:")) {
      m_TextPage.StoreLoad(ar, false);
    } else if (MatchKey(line, "PropertiesRect:")) {
      m_RectPage.StoreLoad(ar, false);
    } else if (MatchKey(line, "PropertiesBMP:")) {
      m_BmpPage.StoreLoad(ar, false);
    } else if (line.rfind("Properties", 0) == 0 && line.back() == ':') {
      // An unknown page block is skipped whole; otherwise its end line would end this loop early
      // and leave the rest of the object unread.
      SkipBlock(ar);
    }
  }
  return true;
}
