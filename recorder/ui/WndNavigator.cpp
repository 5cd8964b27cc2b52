/*
 * Shows a picture with numbered marks on it and keeps those marks in a text file between runs.
 * Marks are read when the navigator is constructed and saved when it is destroyed; in between they
 * are added by dropping a measuring-point text or through the context menu. Positions are stored
 * relative to the client area, so they follow the picture when the window is resized.
 * TakeClientRect must set the scale before pixels and coordinates are converted. A click on a mark
 * posts its number to the main window. A second window just paints a fixed row of pictures.
 */
#include "WndNavigator.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "Cursor.h"
#include "Dc.h"
#include "DialogSupport.h"
#include "DlgRecordingOptions.h"
#include "File64.h"
#include "Frame.h"
#include "Log.h"
#include "PaintPicture.h"
#include "Paths.h"
#include "Picture.h"
#include "RecorderGlobals.h"
#include "TextUtil.h"

namespace {

constexpr const char* kPlacementSection = "WndNavigator";
// Marks are drawn from 3 pixels before to 3 after their centre, and MarkFromPoint uses the same
// value, so square and click area change together.
constexpr int kMarkHalf = 3;

// A float at pos of line (C locale); moves pos past it.
bool ReadFloat(const std::string& line, std::size_t& pos, float& value) {
  const char* begin = line.data() + pos;
  const char* end = line.data() + line.size();
  // from_chars takes no '+'.
  if (begin < end && *begin == '+') ++begin;
  // Blanks before the number aren't skipped and make it fail. Infinite and NaN values are refused
  // too, as they would give no usable pixel. On failure pos stays where it was; for "+1.5,2" from
  // 0 it ends at 4, on the comma.
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || !std::isfinite(value)) return false;
  pos = static_cast<std::size_t>(stop - line.data());
  return true;
}

// Removes control characters, trailing blanks and what exceeds kMaxMarkName. Dropping line breaks
// matters for the file: WriteMarks puts one mark on a line, and a break inside a name would split
// it.
std::string CleanName(const std::string& text) {
  std::string name;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) name += c;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.size() > kMaxMarkName) name.resize(kMaxMarkName);
  return name;
}

// Creates the folders above path one level at a time, from the top: for "/a/b/mnr.txt" first "/a",
// then "/a/b". A level that exists already is accepted. The index starts at 1 to pass over the
// leading slash.
bool EnsureFolder(const std::string& path) {
  const std::string folder = path.substr(0, path.find_last_of('/'));
  std::string built;
  for (std::size_t i = 1; i <= folder.size(); ++i) {
    if (i == folder.size() || folder[i] == '/') {
      built = folder.substr(0, i);
      if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

}  // namespace

// Reads one mark per line as number, x, y, z and an optional name. A line that doesn't fit is
// skipped and the rest still count. For "7,0.5,1.25,0,Door" the number ends at position 1, the
// three floats at 5, 10 and 12, and the comma there starts the name.
std::vector<CNavMark> ReadMarks(const std::string& text) {
  std::vector<CNavMark> marks;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    CNavMark m;
    std::size_t pos = 0;
    const auto [stop, error] = std::from_chars(line.data(), line.data() + line.size(), m.nNumber);
    if (error != std::errc()) continue;
    pos = static_cast<std::size_t>(stop - line.data());
    bool ok = true;
    for (float* v : {&m.x, &m.y, &m.z}) {
      // One separator character before each number.
      if (pos >= line.size() || !ReadFloat(line, ++pos, *v)) {
        ok = false;
        break;
      }
    }
    if (!ok) continue;
    // The name runs to the end of the line, so it may contain commas itself. CleanName also drops
    // the carriage return of a Windows line end.
    if (pos < line.size() && line[pos] == ',') m.strName = CleanName(line.substr(pos + 1));
    marks.push_back(std::move(m));
  }
  return marks;
}

// The counterpart of ReadMarks. Coordinates keep six significant digits, so 0.123456789 is stored
// as 0.123457. The name comes last because it's the one field that may contain a comma.
std::string WriteMarks(const std::vector<CNavMark>& marks) {
  std::string out;
  for (const CNavMark& m : marks)
    out +=
        FormatC("%d,%g,%g,%g,%s\n", m.nNumber, static_cast<double>(m.x), static_cast<double>(m.y),
                static_cast<double>(m.z), CleanName(m.strName).c_str());
  return out;
}

// ---- CNavDropTarget --------------------------------------------------------------------------

namespace {

unsigned MeasuringPointEffect(const fw::DataObject& data) {
  std::string text;
  // Only the beginning decides; the whole text is read at the drop.
  if (!data.HasText() || !data.GetText(&text)) return fw::DROPEFFECT_NONE;
  return CWndNavigator::IsMeasuringPointText(text) ? fw::DROPEFFECT_COPY : fw::DROPEFFECT_NONE;
}

}  // namespace

unsigned CNavDropTarget::OnDragEnter(fw::Wnd*, const fw::DataObject& data, unsigned, fw::Point) {
  return MeasuringPointEffect(data);
}

unsigned CNavDropTarget::OnDragOver(fw::Wnd*, const fw::DataObject& data, unsigned, fw::Point) {
  return MeasuringPointEffect(data);
}

// The text is checked again by OnDropText, which also places the mark; its result tells the drag
// source whether the drop was taken.
bool CNavDropTarget::OnDrop(fw::Wnd*, const fw::DataObject& data, unsigned, fw::Point pt) {
  std::string text;
  if (!data.GetText(&text)) return false;
  const bool placed = nav_.OnDropText(text, pt);
  nav_.ReleaseCapture();
  return placed;
}

// ---- CWndNavigator ---------------------------------------------------------------------------

CWndNavigator::CWndNavigator() { LoadMarks(); }

// The marks are saved here, not at each change. No caller is left to take the error, so it goes to
// the log. The drop target is revoked while its window still exists.
CWndNavigator::~CWndNavigator() {
  std::string reason;
  if (!SaveMarks(&reason)) fw::LogLine("Navigator: %s", reason.c_str());
  if (m_pDropTarget) m_pDropTarget->Revoke();
  if (IsCreated()) DestroyWindow();
}

std::string CWndNavigator::MarksPath() { return fw::JoinPath(fw::UserDataFolder(), "mnr.txt"); }
std::string CWndNavigator::PicturePath() { return fw::JoinPath(fw::UserDataFolder(), "auto.jpg"); }

// On failure m_Marks is left unchanged. A file that yields fewer bytes than its length is refused
// as a whole.
bool CWndNavigator::LoadMarks() {
  CFile64 file;
  if (!file.Open(MarksPath(), CFile64::modeRead)) return false;
  const std::int64_t length = file.GetLength();
  // A marks file is a few lines; anything beyond a megabyte is no marks file.
  if (length < 0 || length > (1 << 20)) return false;
  std::string text(static_cast<std::size_t>(length), '\0');
  if (file.Read(text.data(), text.size()) != length) return false;
  m_Marks = ReadMarks(text);
  return true;
}

// Writes a second file beside the first and renames it over the old one at the end, so an error on
// the way leaves the previous marks intact. Close is part of the chain because a write error may
// show up only there.
bool CWndNavigator::SaveMarks(std::string* reason) {
  const std::string path = MarksPath();
  const std::string temp = path + ".new";
  const std::string text = WriteMarks(m_Marks);
  CFile64 file;
  if (!EnsureFolder(path) || !file.Open(temp, CFile64::modeCreate | CFile64::modeWrite) ||
      !file.Write(text.data(), text.size()) || !file.Close() ||
      ::rename(temp.c_str(), path.c_str()) != 0) {
    if (reason)
      *reason = file.GetErrorText().empty() ? path + ": cannot be written" : file.GetErrorText();
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

bool CWndNavigator::CreateNavigator() {
  fw::Rect place(100, 100, 500, 400);
  fw::RectFromText(dialogs::GetProfileString(kPlacementSection, "pos", "100,100,500,400"), &place);
  // A stored size below 50 in either direction is replaced by the default place.
  if (place.Width() < 50 || place.Height() < 50) place = fw::Rect(100, 100, 500, 400);
  if (!Create(nullptr, fw::KeepOnScreen(place), fw::WS_OVERLAPPEDWINDOW, 0, {}, "Navigator"))
    return false;
  SetWindowPos(fw::wndTop, place.left, place.top, place.Width(), place.Height(), fw::SWP_NOZORDER);
  // Registered after Create, since the drop target needs an existing window.
  m_pDropTarget = std::make_unique<CNavDropTarget>(*this);
  m_pDropTarget->Register(this);
  ShowWindow(fw::SW_SHOW);
  return true;
}

// Sets the scale for PixelOf and MarkCoordinates. In a client area of 400 by 300 at 0,0, x has
// scale 200 and origin 200, so pixel 100 is -0.5; y has scale 150 and origin -150, so pixel 75 is
// 1.5. Thus x runs from -1 to 1 and y from 1 to 3. Saved marks depend on these ranges.
void CWndNavigator::TakeClientRect() {
  m_rcClient = GetClientRect();
  const double w = m_rcClient.right - m_rcClient.left;
  const double h = m_rcClient.bottom - m_rcClient.top;
  m_dXScale = w / 2;
  m_dXOrigin = m_rcClient.left + w / 2;
  m_dYScale = h / 2;
  m_dYOrigin = m_rcClient.top - h / 2;
}

namespace {

// Truncated toward zero; a float coordinate taken from a pixel comes back to that pixel.
int Truncate(double v) { return static_cast<int>(v + (v >= 0 ? 1e-3 : -1e-3)); }

}  // namespace

// The inverse of MarkCoordinates; z has no part in it.
fw::Point CWndNavigator::PixelOf(const CNavMark& m) const {
  return fw::Point(Truncate(m.x * m_dXScale + m_dXOrigin), Truncate(m.y * m_dYScale + m_dYOrigin));
}

void CWndNavigator::MarkCoordinates(fw::Point pt, float& x, float& y) const {
  // A client area without width or height has scale 0 and gives coordinate 0 instead of a division
  // by zero.
  x = m_dXScale != 0 ? static_cast<float>((pt.x - m_dXOrigin) / m_dXScale) : 0.0f;
  y = m_dYScale != 0 ? static_cast<float>((pt.y - m_dYOrigin) / m_dYScale) : 0.0f;
}

// Returns the index of the first mark whose square contains pt, or -1. Where squares overlap the
// older mark wins, as new ones are appended. The limits themselves are excluded, so a mark at 100
// is hit from 98 to 102. It relies on the scale last taken, so the mouse handlers use that of the
// last paint.
int CWndNavigator::MarkFromPoint(fw::Point pt) const {
  for (std::size_t i = 0; i < m_Marks.size(); ++i) {
    const fw::Point p = PixelOf(m_Marks[i]);
    if (p.x - kMarkHalf < pt.x && pt.x < p.x + kMarkHalf && p.y - kMarkHalf < pt.y &&
        pt.y < p.y + kMarkHalf)
      return static_cast<int>(i);
  }
  return -1;
}

// Accepts the prefix in upper or lower case; the length is tested first so that the four
// characters exist.
bool CWndNavigator::IsMeasuringPointText(const std::string& text) {
  return text.size() >= 4 && (text[0] == 'M' || text[0] == 'm') &&
         (text[1] == 'S' || text[1] == 's') && (text[2] == 'L' || text[2] == 'l') && text[3] == ':';
}

bool CWndNavigator::OnDropText(const std::string& text, fw::Point pt) {
  if (!IsMeasuringPointText(text)) return false;
  const std::size_t mnr = text.find("Mnr:");
  // Without a measuring-point number there is nothing to mark.
  if (mnr == std::string::npos || mnr == 0) return false;
  CNavMark m;
  // Up to ten characters after "Mnr:" are enough for the digits of a positive int.
  m.nNumber = AtoiC(text.substr(mnr + 4, 10));
  if (const std::size_t name = text.find("Name:"); name != std::string::npos) {
    // The name ends at the next tab: "Name:Oil" followed by a tab gives "Oil". Without a tab the
    // mark stays unnamed but is still placed.
    const std::size_t tab = text.find('\t', name + 5);
    if (tab != std::string::npos) m.strName = CleanName(text.substr(name + 5, tab - name - 5));
  }
  TakeClientRect();
  MarkCoordinates(pt, m.x, m.y);
  m_Marks.push_back(std::move(m));
  Invalidate();
  return true;
}

// On a mark this changes its number and keeps place and name; elsewhere it adds a new mark at pt.
// Cancel leaves the marks as they were.
void CWndNavigator::EditMarkAt(fw::Point pt) {
  TakeClientRect();
  const int hit = MarkFromPoint(pt);
  CDlgMnrPosition dlg(this);
  if (hit >= 0) dlg.m_strNumber = FormatC("%d", m_Marks[static_cast<std::size_t>(hit)].nNumber);
  if (dlg.DoModal() != fw::IDOK) return;
  if (hit >= 0) {
    // No repaint here: the number isn't drawn, so the square looks the same.
    m_Marks[static_cast<std::size_t>(hit)].nNumber = AtoiC(dlg.m_strNumber);
    return;
  }
  CNavMark m;
  MarkCoordinates(pt, m.x, m.y);
  m.nNumber = AtoiC(dlg.m_strNumber);
  m_Marks.push_back(std::move(m));
  Invalidate();
}

bool CWndNavigator::OnEraseBkgnd(fw::Dc* dc) {
  dc->FillSolidRect(GetClientRect(), fw::RGB(255, 255, 255));
  return true;
}

void CWndNavigator::OnPaint() {
  fw::PaintDc dc(this);
  // Taken at every paint, so a resized window gets its new scale before the marks are drawn.
  TakeClientRect();
  dc.SetStretchBltMode(fw::HALFTONE);
  // A missing or damaged picture leaves the area empty.
  PaintPictureFile(PicturePath(), &dc, m_rcClient.left, m_rcClient.top, m_rcClient.right,
                   m_rcClient.bottom);
  fw::Pen red(fw::PS_SOLID, 1, fw::RGB(255, 0, 0));
  dc.SelectObject(red);
  // Without a brush the squares are outlines and the picture stays visible inside them. They are
  // drawn after the picture, which would otherwise cover them.
  dc.SelectStockObject(fw::NULL_BRUSH);
  for (const CNavMark& m : m_Marks) {
    const fw::Point p = PixelOf(m);
    dc.Rectangle(p.x - kMarkHalf, p.y - kMarkHalf, p.x + kMarkHalf, p.y + kMarkHalf);
  }
}

void CWndNavigator::OnMouseMove(unsigned, fw::Point pt) {
  if (MarkFromPoint(pt) >= 0) fw::SetCursor(fw::LoadCursor(fw::IDC_CROSS));
}

void CWndNavigator::OnLButtonUp(unsigned, fw::Point pt) {
  const int hit = MarkFromPoint(pt);
  if (hit < 0) return;
  // Posted, so the click is finished before the main window acts on the number.
  if (fw::FrameWnd* main = fw::GetMainWnd())
    main->PostMessage(WM_SHOW_CHANNEL, 2, m_Marks[static_cast<std::size_t>(hit)].nNumber);
}

void CWndNavigator::OnContextMenu(fw::Wnd*, fw::Point screenPt) {
  // Marks are compared in client pixels, but the menu position comes in screen pixels.
  ScreenToClient(&screenPt);
  EditMarkAt(screenPt);
}

// Closing just hides the window; the object and its marks live on until the destructor. The
// placement is stored here and not there.
void CWndNavigator::OnClose() {
  fw::Rect r;
  GetWindowRect(&r);
  dialogs::WriteProfileString(kPlacementSection, "pos", fw::RectToText(r));
  ShowWindow(fw::SW_HIDE);
}

// ---- CWndMnrPos ------------------------------------------------------------------------------

std::vector<std::string> CWndMnrPos::PicturePaths() {
  // The first name is listed twice, so that picture takes two places in the row.
  std::vector<std::string> paths;
  for (const char* name : {"QZ_DIC6B.jpg", "QZ_DIC6B.jpg", "QZ_DIC24.jpg", "QZ_CHG6.jpg",
                           "QZ_DEBU.jpg", "QZ_CAN4.jpg"})
    paths.push_back(fw::NativePath(std::string("c:\\halvwerk\\tolvar\\VOZAModule\\") + name));
  return paths;
}

bool CWndMnrPos::CreateMnrPos(fw::Wnd* owner) {
  if (!Create(owner, fw::Rect(10, 100, 200, 200), fw::WS_OVERLAPPEDWINDOW | fw::WS_VISIBLE, 0, {},
              "MNR Pos"))
    return false;
  SetDoubleClicks(true);
  ShowWindow(fw::SW_SHOW);
  return true;
}

bool CWndMnrPos::OnEraseBkgnd(fw::Dc* dc) {
  dc->FillSolidRect(GetClientRect(), fw::RGB(255, 255, 255));
  return true;
}

void CWndMnrPos::OnSize(unsigned type, int cx, int cy) {
  fw::Wnd::OnSize(type, cx, cy);
  // The scale in OnPaint depends on the whole client area, so a new size needs a full repaint with
  // erasing, not just of the uncovered strip.
  Invalidate(true);
}

void CWndMnrPos::OnPaint() {
  fw::PaintDc dc(this);
  const std::vector<std::string> paths = PicturePaths();
  // All sizes are collected before anything is painted, because the common scale needs the total
  // width.
  std::vector<std::pair<int, int>> sizes;
  long long sum = 0;
  for (const std::string& p : paths) {
    sizes.push_back(GetPictureSize(p));
    sum += std::max(0, sizes.back().first);
  }
  // Every picture missing: nothing to lay out.
  if (sum <= 0) return;
  const fw::Rect client = GetClientRect();
  // The row of S units fits the client as an isotropic mapping (S, S) onto it would.
  const double scale = std::min(client.Width(), client.Height()) / static_cast<double>(sum);
  dc.SetStretchBltMode(fw::HALFTONE);
  long long x = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const auto [w, h] = sizes[i];
    // A picture without a size takes no room; the next one moves up into its place.
    if (w <= 0 || h <= 0) continue;
    PaintPictureFile(paths[i], &dc, static_cast<int>(x * scale), 0,
                     static_cast<int>((x + w) * scale), static_cast<int>(h * scale));
    // x stays in unscaled units with one unit between pictures. Scaling the running sum, not
    // adding up rounded widths, keeps rounding errors from growing along the row.
    x += w + 1;
  }
}
