/*
 * Shows the newest values of chosen channels as a table that gains a row at a fixed interval, and
 * prints that table on command or page by page. UpdateFromLink takes the newest values from the
 * reader into m_fNewest, RasterStep pushes them into the histories of the columns once the raster
 * has passed, and OnPaint and PrintPage draw from these histories. m_Columns and m_fNewest share
 * one index, with the time column at 0, so a change to one needs the same change to the other.
 * OnPaint also sets the geometry (m_rcTable, m_nRowY, m_nColumnX) that RasterStep draws with, and
 * the mouse code finds the column boundaries in m_nColumnX. OpenPrinter turns margins and font
 * into printer pixels, both for measuring a page and for printing it.
 */
#include "ChildWndDataViewLogger.h"

#include <algorithm>
#include <map>
#include <optional>
#include <cstdio>
#include <sys/stat.h>

#include "CommonDialogs.h"
#include "Cursor.h"
#include "DataWindowIds.h"
#include "DiagramIds.h"
#include "DlgLoggerProperties.h"
#include "DlgWindowProperties.h"
#include "KanalInfo.h"
#include "Log.h"
#include "Menu.h"
#include "MessageBox.h"
#include "Paths.h"
#include "Print.h"
#include "Resources.h"
#include "SettingsForm.h"
#include "SkorvaGlobals.h"
#include "SkorvaIds.h"
#include "TextUtil.h"

namespace {

// Page margins beyond half a metre are no margins (a damaged layout).
constexpr int kMaxMargin = 50000;

// The text and its terminating zero must fit into 64 bytes; the two formats used in this file give
// 15 and 19 characters.
std::string LocalTimeText(std::time_t t, const char* format) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, format, &tm);
  return text;
}

}  // namespace

// The time column is made here and not by the layout, so index 0 is taken before a data column can
// arrive. m_LastRowTime starts at the present time: the first row comes one full raster later.
CChildWndDataViewLogger::CChildWndDataViewLogger() : m_Clock([] { return std::time(nullptr); }) {
  CLogKanal time;
  time.SetWidth(10);
  m_Columns.push_back(time);
  m_fNewest.push_back(0);
  m_LastRowTime = m_Clock();

  MapCommand(ID_LOGGER_PRINTER, [this] { OnPageSetup(); });
  MapCommand(ID_LOGGER_FONT, [this] { OnPrintFont(); });
  // m_nSelected is -1 without a selection and 0 on the time column; neither may be deleted or
  // edited.
  const auto dataColumn = [this](fw::CmdUI* ui) { ui->Enable(m_nSelected >= 1); };
  MapCommand(ID_LOGGER_DELETE_COLUMN, [this] { DeleteColumn(m_nSelected); });
  MapUpdateCommandUI(ID_LOGGER_DELETE_COLUMN, dataColumn);
  MapCommand(ID_LOGGER_COLUMN_PROPERTIES, [this] { OnColumnProperties(); });
  MapUpdateCommandUI(ID_LOGGER_COLUMN_PROPERTIES, dataColumn);
  MapCommand(ID_LOGGER_PROPERTIES, [this] { OnProperties(); });
  MapCommand(ID_LOGGER_PRINT, [this] { PrintPage(true); });
  MapUpdateCommandUI(ID_LOGGER_PRINT,
                     [this](fw::CmdUI* ui) { ui->Enable(!m_strPrinterName.empty()); });
  MapCommand(ID_LOGGER_AUTOPRINT, [this] {
    if (!m_strPrinterName.empty()) SetAutoPrint(!m_bAutoPrint);
  });
  MapUpdateCommandUI(ID_LOGGER_AUTOPRINT, [this](fw::CmdUI* ui) {
    // Without a printer the item shows the third, indeterminate state instead of on or off.
    ui->SetCheck(m_strPrinterName.empty() ? 2 : m_bAutoPrint ? 1 : 0);
  });
  // The command is taken here with an empty handler, so it has no effect in this window.
  MapCommand(ID_DELETE_DIAGRAMM, [] {});
  MapCommand(ID_LOGGER_EMPTY, [this] {
    CDlgEmpty dlg(this);
    dlg.DoModal();
  });
}

// The channel count is the one at closing time, without the time column; columns deleted earlier
// are not in it.
CChildWndDataViewLogger::~CChildWndDataViewLogger() {
  // For whoever compares the display with the data file.
  if (m_nRowsWritten > 0)
    fw::LogLine("display: data logger \"%s\" wrote %lld rows of %d channels", m_strName.c_str(),
                static_cast<long long>(m_nRowsWritten), GetColumnCount() - 1);
}

// ---------------------------------------------------------------------------------------
// Columns

int CChildWndDataViewLogger::InsertKanal(int, int) { return -1; }

// The drop point and the last flag play no part: a new column goes to the right end.
// GetColumnCount() includes the time column, so the count may reach kMaxDataColumns + 1 before a
// channel is refused with -1. A channel that g_KanalListe doesn't know still gets its column, but
// no title, number or bit mask from the list.
int CChildWndDataViewLogger::AddKanal(int kanal, fw::Point, bool) {
  // The column boundaries are a fixed table: a column more would run past it.
  if (GetColumnCount() > kMaxDataColumns) return -1;
  CLogKanal c;
  c.m_nKanalnr = kanal;
  c.SetFormatWidth(8);
  c.SetPrecision(2);
  c.SetWidth(10);
  if (const CKanalInfo* k = g_KanalListe.Find(kanal)) {
    c.m_strTitle = k->GetMnr() + " " + k->GetName();
    c.SetMnr(k->GetMnr());
    c.SetPChan(k->GetPChan());
    c.SetBitMask(k->GetBitMask());
  }
  m_Columns.push_back(c);
  m_fNewest.push_back(0);
  MarkLayoutModified();
  return 0;
}

// Both vectors lose the same index, otherwise the columns to the right would log their neighbour's
// value. The selection is dropped because its index may now mean another column. An index out of
// range, -1 included, changes nothing.
void CChildWndDataViewLogger::DeleteColumn(int i) {
  // The time column stays.
  if (i < 1 || i >= GetColumnCount()) return;
  m_Columns.erase(m_Columns.begin() + i);
  m_fNewest.erase(m_fNewest.begin() + i);
  m_nSelected = -1;
  MarkLayoutModified();
  Invalidate();
}

// Starts at 1 because the time column has no channel.
void CChildWndDataViewLogger::ResolveKanaele() {
  for (std::size_t i = 1; i < m_Columns.size(); ++i) m_Columns[i].ResolveKanal();
}

// Restarts the raster interval; the rows and the newest values collected so far stay.
void CChildWndDataViewLogger::Reset() { m_LastRowTime = m_Clock(); }

// At least one second: with 0 the test in RasterStep would let a row through on each call.
void CChildWndDataViewLogger::SetRaster(int seconds) { m_nRaster = std::clamp(seconds, 1, 3600); }

// The margins are in hundredths of a millimetre and are clamped one by one, a negative one to 0.
// An orientation other than landscape becomes portrait, so a bad number in a layout still gives a
// usable setting.
void CChildWndDataViewLogger::SetPrinter(const std::string& name, const fw::Rect& margins,
                                         int orientation) {
  m_strPrinterName = name;
  m_rcMargins =
      fw::Rect(std::clamp(margins.left, 0, kMaxMargin), std::clamp(margins.top, 0, kMaxMargin),
               std::clamp(margins.right, 0, kMaxMargin), std::clamp(margins.bottom, 0, kMaxMargin));
  m_nOrientation =
      orientation == fw::DMORIENT_LANDSCAPE ? fw::DMORIENT_LANDSCAPE : fw::DMORIENT_PORTRAIT;
}

void CChildWndDataViewLogger::SetPrintFont(const fw::LogFont& lf) {
  m_pPrintFont = std::make_unique<CFontInfo>(lf);
}

// ---------------------------------------------------------------------------------------
// The cycle and the raster

void CChildWndDataViewLogger::UpdateFromLink() {
  // The raster is checked at the end of each call even if no value arrived, so rows keep coming
  // while a channel is silent.
  CSnapshotReader& reader = GetReader();
  // Columns of one channel share its newest value: the first takes it from the reader.
  std::map<int, std::optional<float>> newest;
  for (std::size_t i = 1; i < m_Columns.size(); ++i) {
    const CLogKanal& c = m_Columns[i];
    const CKanalInfo* k = g_KanalListe.Find(c.m_nKanalnr);
    if (!k) continue;
    auto seen = newest.find(c.m_nKanalnr);
    if (seen == newest.end()) {
      float got = 0;
      std::optional<float> value;
      if (reader.ReadChanFromEnd(c.m_nKanalnr, &got, 1) == 1) value = got;
      // An empty result is stored too, so a second column of a silent channel does not ask the
      // reader again.
      seen = newest.emplace(c.m_nKanalnr, value).first;
    }
    // Without a new value the column keeps its former one, and the next row repeats it.
    if (!seen->second) continue;
    float v = *seen->second;
    // A bit column logs its bit, not the digital channel's word.
    if (k->GetBitMask() != 0) v = (static_cast<long long>(v) & k->GetBitMask()) ? 1.0f : 0.0f;
    m_fNewest[i] = v;
  }
  RasterStep(m_Clock());
}

// Writes at most one row per call. Rows are pushed into the histories even when the window isn't
// created; just the drawing is left out then.
void CChildWndDataViewLogger::RasterStep(std::time_t now) {
  if (now - m_LastRowTime < m_nRaster) return;
  const bool drawn = IsCreated();
  std::unique_ptr<fw::ClientDc> dc;
  if (drawn) {
    dc = std::make_unique<fw::ClientDc>(this);
    dc->SelectObject(m_Font);
    dc->SetBkMode(fw::TRANSPARENT);
    dc->SetTextColor(fw::RGB(0, 0, 0));
    // With a table bottom at 400, a row height of 16 and m_nRowY at 400, 416 is beyond 400: the
    // picture moves up by 16 and the row goes to 384. Passing m_rcTable as the clip too keeps the
    // headings still. The strip has to be filled because row text is drawn transparently and would
    // otherwise lie over the old text.
    if (m_nRowY + m_nRowHeight > m_rcTable.bottom) {
      // The table moves up one row; the freed strip at the bottom is blank.
      dc->ScrollDC(0, -m_nRowHeight, &m_rcTable, &m_rcTable);
      m_nRowY -= m_nRowHeight;
      dc->FillSolidRect(fw::Rect(m_rcTable.left, m_rcTable.bottom - m_nRowHeight, m_rcTable.right,
                                 m_rcTable.bottom),
                        fw::RGB(255, 255, 255));
    }
  }
  std::tm tm{};
  localtime_r(&now, &tm);
  // The hour is padded with a blank, not a zero: five past nine gives " 9:05:00". Each time text
  // thus has 8 characters.
  const std::string timeText = FormatC("%2d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  const int n = GetColumnCount();
  for (int i = 0; i < n; ++i) {
    CLogKanal& c = m_Columns[static_cast<std::size_t>(i)];
    if (i == 0) {
      // Without a data column there is nothing to stamp.
      if (n > 1) c.PushText(timeText);
    } else {
      // A channel that has gone from the list logs 0 rather than its last value. A value is pushed
      // in either case, so that the data columns stay in step with the time column.
      c.PushValue(g_KanalListe.Find(c.m_nKanalnr) ? m_fNewest[static_cast<std::size_t>(i)] : 0.0f);
    }
    if (drawn) {
      c.DrawColumn(dc.get(), m_nColumnX[static_cast<std::size_t>(i)], m_nRowY, 1, m_nRowHeight);
      if (m_nGrid == 1)
        DrawGridLine(dc.get(), m_nColumnX[static_cast<std::size_t>(i)], m_nRowY,
                     m_nRowY + m_nRowHeight);
    }
  }
  // Entry n is the right edge of the last column, so m_nColumnX holds one entry more than there
  // are columns.
  if (drawn && m_nGrid == 1)
    DrawGridLine(dc.get(), m_nColumnX[static_cast<std::size_t>(n)], m_nRowY,
                 m_nRowY + m_nRowHeight);
  // The next interval counts from this row and not from the time it was due, so missed rows are
  // not made up. With a raster of 10, a last row at 100 and a call at 123, one row is written and
  // the next is due at 133.
  m_LastRowTime = now;
  m_nRowY += m_nRowHeight;
  ++m_nRowsWritten;
  if (m_bAutoPrint) {
    // The row just pushed is already in the histories when the page is printed. Setting the
    // counter to 1 and then raising it leaves 2 after this row: with 3 rows per page it goes 2, 3,
    // 4, and 4 > 3 prints again three rows later. The counter restarts even if printing failed, so
    // the next attempt waits for another page of rows.
    if (m_nPageRowCounter > m_nRowsPerPage) {
      PrintPage(false);
      m_nPageRowCounter = 1;
    }
    ++m_nPageRowCounter;
  }
}

void CChildWndDataViewLogger::DrawGridLine(fw::Dc* dc, int x, int top, int bottom) {
  dc->MoveTo(x, top);
  dc->LineTo(x, bottom);
}

// ---------------------------------------------------------------------------------------
// Painting and the mouse

int CChildWndDataViewLogger::AverageCharWidth() {
  // Column widths are kept in characters, so this value turns them into pixels. Before the window
  // is created, or if the metrics can't be had, the former value stays.
  if (!IsCreated()) return m_nAveCharWidth;
  fw::ClientDc dc(this);
  dc.SelectObject(m_Font);
  fw::TextMetric tm;
  if (dc.GetTextMetrics(&tm) && tm.tmAveCharWidth > 0) m_nAveCharWidth = tm.tmAveCharWidth;
  return m_nAveCharWidth;
}

// White over the whole client area is the ground for the rows, whose text is drawn transparently.
// Returning true tells the framework that the background is done.
bool CChildWndDataViewLogger::OnEraseBkgnd(fw::Dc* dc) {
  dc->FillSolidRect(GetClientRect(), fw::RGB(255, 255, 255));
  return true;
}

// The character width is refreshed before the columns are laid out, because each right edge is the
// left edge plus width times character width. Two columns of 10 characters at 7 pixels give the
// boundaries 0, 70 and 140, which go into m_nColumnX[0] to [2].
void CChildWndDataViewLogger::OnPaint() {
  fw::PaintDc dc(this);
  dc.SelectObject(m_Font);
  AverageCharWidth();
  const fw::Rect client = GetClientRect();
  m_rcTable = client;
  m_rcTable.top = kHeaderRows * m_nRowHeight;
  m_nRowY = m_rcTable.bottom - m_nRowHeight;
  m_rcHeader = fw::Rect(0, 1, client.Width(), kHeaderRows * m_nRowHeight);
  dc.FillSolidRect(m_rcHeader, fw::GetSysColor(fw::COLOR_INACTIVECAPTION));
  dc.SetBkMode(fw::TRANSPARENT);
  // Rounded down: a row that would fit just in part is not counted.
  const int tableRows = m_rcTable.Height() / m_nRowHeight;
  int x = 0;
  const int n = GetColumnCount();
  for (int i = 0; i < n; ++i) {
    CLogKanal& c = m_Columns[static_cast<std::size_t>(i)];
    const int right = x + c.GetWidth() * m_nAveCharWidth;
    fw::Rect cell(x + 1, m_rcHeader.top, right - 1, m_rcHeader.bottom);
    dc.SetTextColor(fw::RGB(255, 255, 255));
    dc.DrawText(i == 0 ? fw::LoadString(IDS_TIME_COLUMN) : c.m_strTitle, &cell,
                fw::DT_CENTER | fw::DT_WORDBREAK);
    dc.MoveTo(right, 0);
    dc.LineTo(right, m_rcHeader.bottom);
    dc.SetTextColor(fw::RGB(0, 0, 0));
    c.DrawColumn(&dc, x, m_rcTable.bottom - m_nRowHeight, tableRows, m_nRowHeight);
    m_nColumnX[static_cast<std::size_t>(i)] = x;
    if (m_nGrid == 1) DrawGridLine(&dc, x, m_rcTable.top, m_rcTable.bottom);
    x = right;
  }
  m_nColumnX[static_cast<std::size_t>(n)] = x;
  if (m_nGrid == 1) DrawGridLine(&dc, x, m_rcTable.top, m_rcTable.bottom);
}

void CChildWndDataViewLogger::OnMouseMove(unsigned flags, fw::Point pt) {
  const int n = GetColumnCount();
  // Boundary m_nDragged is the right edge of column m_nDragged - 1, and that column changes its
  // width. The width is worked out from the start of the drag, so roundings don't add up: from x
  // 70 to 91 at 7 pixels per character, a width of 10 becomes 13. Widths below 2 are ignored,
  // which keeps the column from vanishing.
  if (m_nDragged > 0 && (flags & fw::MK_LBUTTON)) {
    const int w = (pt.x - m_nDragStartX) / std::max(1, m_nAveCharWidth) + m_nDragStartWidth;
    if (w > 1 && m_nDragged - 1 < n) {
      m_Columns[static_cast<std::size_t>(m_nDragged - 1)].SetWidth(w);
      MarkLayoutModified();
      Invalidate();
    }
    fw::SetCursor(fw::LoadCursor(fw::IDC_SIZEWE));
    return;
  }
  m_nHover = -1;
  // A boundary is caught from one pixel left to one pixel right of it, and just in the header: 69
  // to 71 for a boundary at 70. Index 0 is left out as the window's left edge, which belongs to no
  // column. The first match wins.
  if (pt.y < m_rcHeader.bottom && n > 1)
    for (int i = 1; i <= n && m_nHover < 0; ++i)
      if (m_nColumnX[static_cast<std::size_t>(i)] - 2 < pt.x &&
          pt.x < m_nColumnX[static_cast<std::size_t>(i)] + 2)
        m_nHover = i;
  fw::SetCursor(fw::LoadCursor(m_nHover >= 0 ? fw::IDC_SIZEWE : fw::IDC_ARROW));
}

// Relies on the last OnMouseMove having set m_nHover; without a boundary under the pointer no drag
// begins. The capture keeps mouse moves coming when the pointer leaves the window.
void CChildWndDataViewLogger::OnLButtonDown(unsigned, fw::Point pt) {
  if (m_nHover < 1) return;
  m_nDragged = m_nHover;
  m_nDragStartX = pt.x;
  m_nDragStartWidth = m_Columns[static_cast<std::size_t>(m_nDragged - 1)].GetWidth();
  SetCapture();
}

void CChildWndDataViewLogger::OnLButtonUp(unsigned, fw::Point) {
  // The capture is given back just if a drag had taken it; m_nDragged 0 means no drag.
  if (m_nDragged > 0) ReleaseCapture();
  m_nDragged = 0;
}

// The selection is made before the menu opens, because the menu's update handlers and commands
// read m_nSelected. The pixel on a boundary belongs to no column: with edges at 0, 70 and 140, x
// 69 selects column 0, x 71 column 1, and x 70 leaves -1, so the column commands are disabled.
void CChildWndDataViewLogger::OnRButtonDown(unsigned, fw::Point pt) {
  m_nSelected = -1;
  int x = 0;
  for (int i = 0; i < GetColumnCount() && m_nSelected < 0; ++i) {
    const int right = x + m_Columns[static_cast<std::size_t>(i)].GetWidth() * m_nAveCharWidth;
    if (x + 1 <= pt.x && pt.x <= right - 1) m_nSelected = i;
    x = right;
  }
  fw::Menu menu;
  if (!menu.LoadMenu(IDR_POPUP_LOGGER)) return;
  fw::Point screen = pt;
  ClientToScreen(&screen);
  if (fw::Menu* popup = menu.GetSubMenu(0))
    popup->TrackPopupMenu(fw::TPM_LEFTALIGN | fw::TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

// ---------------------------------------------------------------------------------------
// Commands

void CChildWndDataViewLogger::OnPageSetup() {
  // The PDF printer is offered first, so that the dialog has a printer to show on a system without
  // one. The dialog works in hundredths of a millimetre like m_rcMargins, so the margins pass
  // through unconverted. Cancelling changes nothing.
  OfferPdfPrinter();
  fw::PageSetupDialog dlg(fw::PSD_MARGINS | fw::PSD_INHUNDREDTHSOFMILLIMETERS, this);
  dlg.SetPrinterName(m_strPrinterName.empty() ? fw::GetDefaultPrinterName() : m_strPrinterName);
  dlg.SetMargins(m_rcMargins);
  dlg.SetOrientation(m_nOrientation);
  if (dlg.DoModal() != fw::IDOK) return;
  fw::Rect margins;
  dlg.GetMargins(&margins);
  SetPrinter(dlg.GetDeviceName(), margins, dlg.GetDevMode().dmOrientation);
  MarkLayoutModified();
}

void CChildWndDataViewLogger::OnPrintFont() {
  // The flag that starts the dialog from a given font may be set just when there is one to point
  // to.
  fw::FontDialog dlg(m_pPrintFont ? &m_pPrintFont->GetLogFont() : nullptr,
                     fw::CF_SCREENFONTS | (m_pPrintFont ? fw::CF_INITTOLOGFONTSTRUCT : 0u), nullptr,
                     this);
  if (dlg.DoModal() != fw::IDOK) return;
  SetPrintFont(dlg.GetLogFont());
  MarkLayoutModified();
}

void CChildWndDataViewLogger::OnColumnProperties() {
  // Refuses no selection (-1) and the time column, which has no precision to set.
  if (m_nSelected < 1 || m_nSelected >= GetColumnCount()) return;
  CLogKanal& c = m_Columns[static_cast<std::size_t>(m_nSelected)];
  CDlgLogColumn dlg(this);
  dlg.m_nPrecision = c.GetPrecision();
  if (dlg.DoModal() != fw::IDOK) return;
  c.SetPrecision(dlg.m_nPrecision);
  MarkLayoutModified();
  Invalidate();
}

void CChildWndDataViewLogger::OnProperties() {
  CDlgLoggerProperties dlg(this);
  dlg.m_nRaster = m_nRaster;
  dlg.m_nGrid = m_nGrid;
  if (dlg.DoModal() != fw::IDOK) return;
  SetRaster(dlg.m_nRaster);
  // A negative value from the dialog leaves the grid as it is.
  if (dlg.m_nGrid >= 0) SetGrid(dlg.m_nGrid);
  MarkLayoutModified();
  Invalidate();
}

// ---------------------------------------------------------------------------------------
// Printing

namespace {
// Shared by the logger windows: one window may register the printer and another print on it, and
// that one too must then name a file per document.
bool g_bOwnPdfPrinter = false;  // the display registered kPdfPrinterName itself
}

// Acts just when the system names no printer at all.
void CChildWndDataViewLogger::OfferPdfPrinter() {
  if (!fw::GetPrinterNames().empty()) return;
  fw::AddPdfPrinter(kPdfPrinterName, NextPdfFile());
  g_bOwnPdfPrinter = true;
}

// The result of mkdir isn't needed, since the folder normally exists already. A second page within
// the same second gets "-2" before ".pdf", the next one "-3"; the search ends at "-9999" at the
// latest. The file itself is not created here.
std::string CChildWndDataViewLogger::NextPdfFile() {
  const std::string folder = fw::UserDataFolder();
  ::mkdir(folder.c_str(), 0700);
  const std::string stem =
      fw::JoinPath(folder, "Skorva-Datalog-" + LocalTimeText(std::time(nullptr), "%Y%m%d-%H%M%S"));
  std::string path = stem + ".pdf";
  struct stat st;
  for (int n = 2; ::stat(path.c_str(), &st) == 0 && n < 10000; ++n)
    path = stem + "-" + std::to_string(n) + ".pdf";
  return path;
}

// Shared by measuring and printing, so that both reckon with the same page; the measuring flag
// just picks the message shown on failure. The PDF printer is offered here too, because the
// printer name may come from a loaded layout without the page setup having been opened. On failure
// the layout is left unfilled.
bool CChildWndDataViewLogger::OpenPrinter(fw::PrinterDc& dc, PageLayout* layout, bool measuring) {
  OfferPdfPrinter();
  fw::DevMode dm;
  // The device name field holds 32 characters; CreateDC gets the full name separately.
  dm.dmDeviceName = m_strPrinterName.substr(0, 32);
  dm.dmFields = fw::DM_ORIENTATION;
  dm.dmOrientation = m_nOrientation;
  std::string why;
  if (!dc.CreateDC(m_strPrinterName, &dm, &why)) {
    fw::LogLine("display: data logger \"%s\": %s", m_strName.c_str(), why.c_str());
    if (measuring)
      fw::MessageBox(this, "Drucker Devicecontext kann nicht erzeugt werden", {},
                     fw::MB_OK | fw::MB_ICONEXCLAMATION);
    else
      fw::MessageBox(this, fw::LoadString(IDS_UNDEFINED_PRINTER), {},
                     fw::MB_OK | fw::MB_ICONEXCLAMATION);
    return false;
  }
  const int dpiX = dc.GetDeviceCaps(fw::LOGPIXELSX), dpiY = dc.GetDeviceCaps(fw::LOGPIXELSY);
  if (!m_pPrintFont) {
    fw::LogFont lf;
    lf.lfHeight = -(3 * dpiY / 72);  // Arial at 3 points on this printer
    lf.lfWeight = fw::FW_NORMAL;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
    SetPrintFont(lf);
  }
  fw::LogFont lf = m_pPrintFont->GetLogFont();
  lf.lfHeight = static_cast<int>(static_cast<long long>(lf.lfHeight) * dpiY / 72);
  lf.lfWidth = static_cast<int>(static_cast<long long>(lf.lfWidth) * dpiX / 72);
  fw::Font font;
  font.CreateFontIndirect(lf);
  dc.SelectObject(font);
  // A font height may be negative by the LOGFONT convention, hence the absolute value. At least 1,
  // because the rows per page are found by dividing by it.
  layout->rowHeight = std::max(1, std::abs(lf.lfHeight));
  fw::TextMetric tm;
  layout->charWidth = dc.GetTextMetrics(&tm) && tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 1;
  // Hundredths of a millimetre become pixels by dpi / 2540. The device origin is the corner of the
  // printable area and not of the paper, so the unprintable edge comes off: a margin of 1000 at
  // 600 dpi is 236 pixels, and with an offset of 100 the text starts at 136.
  layout->left = static_cast<int>(static_cast<long long>(m_rcMargins.left) * dpiX / 2540 -
                                  dc.GetDeviceCaps(fw::PHYSICALOFFSETX));
  layout->top = static_cast<int>(static_cast<long long>(m_rcMargins.top) * dpiY / 2540 -
                                 dc.GetDeviceCaps(fw::PHYSICALOFFSETY));
  const int vert = dc.GetDeviceCaps(fw::VERTRES);
  // The inner bracket is the unprintable strip at the foot of the paper, which already counts
  // towards the margin. With a paper height of 7000, an offset of 100 and 6800 printable pixels
  // the strip is 100; a margin of 236 then takes just 136 more, and the bottom is 6664.
  layout->bottom = static_cast<int>(
      vert -
      (static_cast<long long>(m_rcMargins.bottom) * dpiY / 2540 -
       (dc.GetDeviceCaps(fw::PHYSICALHEIGHT) - dc.GetDeviceCaps(fw::PHYSICALOFFSETY) - vert)));
  // The two further lines are the title line and the blank one below it. From 136 to 6664 with
  // rows of 40 there are 163 lines, less the headings and these two. On a small page or with a
  // large font the result can be 0 or negative, so callers must check it.
  layout->rowsPerPage = (layout->bottom - layout->top) / layout->rowHeight - kHeaderRows - 2;
  return true;
}

// Measures without starting a document; m_nRowsPerPage is what RasterStep compares its row counter
// with.
bool CChildWndDataViewLogger::ComputeRowsPerPage() {
  fw::PrinterDc dc;
  PageLayout layout;
  if (!OpenPrinter(dc, &layout, true)) return false;
  m_nRowsPerPage = layout.rowsPerPage;
  return true;
}

// Switching off succeeds in any case. Switching on needs a printer that can be opened, as the rows
// per page are measured first; on failure m_bAutoPrint stays as it was.
bool CChildWndDataViewLogger::SetAutoPrint(bool on) {
  if (!on) {
    m_bAutoPrint = false;
    return true;
  }
  if (m_strPrinterName.empty() || !ComputeRowsPerPage()) return false;
  if (m_nRowsPerPage < 1) {
    // Not one row fits: every row would become a page of its own.
    fw::MessageBox(this, fw::LoadString(IDS_NO_ROW_ON_PAGE), {},
                   fw::MB_OK | fw::MB_ICONEXCLAMATION);
    return false;
  }
  m_bAutoPrint = true;
  return true;
}

bool CChildWndDataViewLogger::PrintPage(bool manual) {
  fw::PrinterDc dc;
  PageLayout page;
  if (!OpenPrinter(dc, &page, false)) return false;
  int held = 0;
  // A column added later has a shorter history than the others, so the longest one decides.
  for (const CLogKanal& c : m_Columns) held = std::max(held, c.GetHistoryCount());
  // With room for 60 rows and 25 held, 25 are printed; a negative room becomes 0 and leaves a page
  // of headings.
  const int rows = std::clamp(page.rowsPerPage, 0, held);
  // The display's own PDF printer writes each document to a file of its own.
  const std::string output =
      g_bOwnPdfPrinter && m_strPrinterName == kPdfPrinterName ? NextPdfFile() : std::string();
  if (dc.StartDoc("Skorva Datalogger", output) <= 0 || dc.StartPage() <= 0) {
    fw::MessageBox(this, fw::LoadString(IDS_UNDEFINED_PRINTER), {},
                   fw::MB_OK | fw::MB_ICONEXCLAMATION);
    return false;
  }
  const int h = page.rowHeight;
  dc.SetBkMode(fw::TRANSPARENT);
  dc.SetTextColor(fw::RGB(0, 0, 0));
  const std::string when = LocalTimeText(m_Clock(), "%d/%m/%Y %H:%M:%S");
  std::string first;
  if (manual) {
    first = "Manueller Datenlog vom " + when + "   " + m_strName;
  } else {
    first = FormatC("Automatischer Datenlog von %s      Seite %d %s", when.c_str(), m_nPageNumber,
                    m_strName.c_str());
    // Counted after the document and page have started, so a failed start uses up no number;
    // manual pages don't count.
    ++m_nPageNumber;
  }
  dc.TextOut(page.left, page.top, first);
  int x = page.left;
  for (int i = 0; i < GetColumnCount(); ++i) {
    CLogKanal& c = m_Columns[static_cast<std::size_t>(i)];
    const int right = x + c.GetWidth() * page.charWidth;
    fw::Rect cell(x, page.top + 2 * h, right, page.top + 2 * h + kHeaderRows * h);
    std::string heading = fw::LoadString(IDS_TIME_COLUMN);
    if (i > 0) {
      const CKanalInfo* k = g_KanalListe.Find(c.m_nKanalnr);
      // Paper shows the channel's name alone, while the window's title has its number in front;
      // for a channel not in the list the stored title serves.
      heading = k ? k->GetName() : c.m_strTitle;
    }
    dc.DrawText(heading, &cell, fw::DT_CENTER | fw::DT_WORDBREAK);
    c.DrawColumn(&dc, x, page.top + (kHeaderRows + rows + 2) * h, rows, h);
    x = right;
  }
  dc.EndPage();
  dc.EndDoc();
  if (!output.empty()) fw::LogLine("display: the data logger's page went to %s", output.c_str());
  return true;
}

// ---------------------------------------------------------------------------------------
// Layout block

bool CChildWndDataViewLogger::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    WritePlacement(ar);
    WriteSetting(ar, "Title:", m_strName);
    WriteSetting(ar, "PrinterName:", m_strPrinterName);
    WriteLine(ar, FormatC("Margins:%d,%d,%d,%d", m_rcMargins.top, m_rcMargins.left,
                          m_rcMargins.bottom, m_rcMargins.right));
    WriteLine(ar, FormatC("Orientation:%d,0,0,0", m_nOrientation));
    WriteLine(ar, FormatC("Grid:%d,0,0,0", m_nGrid));
    for (std::size_t i = 1; i < m_Columns.size(); ++i) m_Columns[i].StoreLoad(ar, true);
    if (m_pPrintFont) m_pPrintFont->StoreLoad(ar, true);
    WriteEnd(ar);
    return true;
  }
  std::string line;
  while (ar.ReadString(line)) {
    std::string_view value;
    if (IsEndLine(line)) break;
    if (ReadPlacementOrTitle(line)) {
      continue;
    } else if (CFontInfo::IsFontBlock(line)) {
      auto font = std::make_unique<CFontInfo>();
      font->StoreLoad(ar, false);
      m_pPrintFont = std::move(font);
    } else if (CLogKanal::IsLogKanalBlock(line)) {
      CLogKanal c;
      c.SetFormatWidth(8);
      // The block is read before the column count is tested, otherwise its remaining lines would
      // be taken for settings of this window.
      c.StoreLoad(ar, false);
      // More columns than the window holds: the block is read and dropped.
      if (GetColumnCount() <= kMaxDataColumns) {
        m_Columns.push_back(c);
        m_fNewest.push_back(0);
      }
    } else if (MatchKey(line, "PrinterName:", &value)) {
      m_strPrinterName = StripControlChars(value);
    } else if (MatchKey(line, "Orientation:", &value)) {
      // Orientation and margins each go through SetPrinter with the other values as they stand, so
      // they are clamped and may come in either order.
      SetPrinter(m_strPrinterName, m_rcMargins, AtoiC(value));
    } else if (MatchKey(line, "Grid:", &value)) {
      // Anything but 1 means no grid, as the drawing code tests for 1.
      SetGrid(AtoiC(value) == 1 ? 1 : 0);
    } else if (MatchKey(line, "Margins:", &value)) {
      int v[4] = {0, 0, 0, 0};
      char sep[3];
      // sscanf needs a terminated string, which a string_view doesn't promise.
      const std::string text(value);
      // The file's order is top, left, bottom, right, while the rectangle takes left, top, right,
      // bottom: "1000,2000,1500,500" becomes left 2000, top 1000, right 500, bottom 1500. Unless
      // all seven conversions succeed, the former margins stay.
      if (std::sscanf(text.c_str(), "%d%c%d%c%d%c%d", &v[0], &sep[0], &v[1], &sep[1], &v[2],
                      &sep[2], &v[3]) == 7)
        SetPrinter(m_strPrinterName, fw::Rect(v[1], v[0], v[3], v[2]), m_nOrientation);
    }
  }
  ApplyTitle();
  // With an empty channel list there is nothing to resolve against yet.
  if (!g_KanalListe.IsEmpty()) ResolveKanaele();
  Reset();
  if (IsCreated()) RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
  return true;
}
