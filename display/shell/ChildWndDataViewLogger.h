// CChildWndDataViewLogger ("Datenlogger", view type 2): one table row per time raster step
// while the recorder measures: the time of day, then the newest value of each chosen
// channel. Every column keeps its last 100 entries, which a repaint shows and a printer
// prints page by page, on command or whenever a page is full.
//
// Between raster steps the window takes the newest value of each column's channel from
// every cycle, so a step writes the newest value the link had, also when the recorder's
// last block arrived a few cycles before the step.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChildWndDataView.h"
#include "FontInfo.h"
#include "LogKanal.h"

namespace fw {
class PrinterDc;
}

class CChildWndDataViewLogger : public CChildWndDataView {
public:
  // A time column and at most 99 channel columns.
  static constexpr int kMaxDataColumns = 99;
  static constexpr int kHeaderRows = 2;
  static constexpr int kRowHeight = 15;
  // The name of the PDF printer the display offers when the machine has no printer.
  static constexpr const char* kPdfPrinterName = "PDF";

  CChildWndDataViewLogger();
  ~CChildWndDataViewLogger() override;

  bool StoreLoad(TextArchive& ar, bool store) override;
  int InsertKanal(int diagramm, int kanal) override;
  int AddKanal(int kanal, fw::Point drop, bool last) override;
  void UpdateFromLink() override;
  void ResolveKanaele() override;
  void Reset() override;

  // Prints the newest rows on one page; false (with the message shown) when the printer
  // cannot be used.
  bool PrintPage(bool manual);
  // Rows per page of the printer for automatic printing; false when its context cannot be
  // made (the message shown, rows per page unchanged).
  bool ComputeRowsPerPage();
  // Switches automatic printing on (false: refused, the reason shown) or off.
  bool SetAutoPrint(bool on);
  // A raster step when one is due at now (UpdateFromLink's clock).
  void RasterStep(std::time_t now);

  // ---- what the layout, the frame and the tests use
  int GetColumnCount() const { return static_cast<int>(m_Columns.size()); }
  const CLogKanal& GetColumn(int i) const { return m_Columns[static_cast<std::size_t>(i)]; }
  CLogKanal& GetColumn(int i) { return m_Columns[static_cast<std::size_t>(i)]; }
  void DeleteColumn(int i);
  int GetRaster() const { return m_nRaster; }
  void SetRaster(int seconds);
  int GetGrid() const { return m_nGrid; }
  void SetGrid(int grid) { m_nGrid = grid ? 1 : 0; }
  const std::string& GetPrinterName() const { return m_strPrinterName; }
  void SetPrinter(const std::string& name, const fw::Rect& margins, int orientation);
  const fw::Rect& GetMargins() const { return m_rcMargins; }
  int GetOrientation() const { return m_nOrientation; }
  bool IsAutoPrint() const { return m_bAutoPrint; }
  int GetRowsPerPage() const { return m_nRowsPerPage; }
  int GetPageNumber() const { return m_nPageNumber; }
  const CFontInfo* GetPrintFont() const { return m_pPrintFont.get(); }
  void SetPrintFont(const fw::LogFont& lf);
  int GetColumnX(int i) const { return m_nColumnX[static_cast<std::size_t>(i)]; }
  int GetSelectedColumn() const { return m_nSelected; }
  // The clock of the raster (the time of day); tests give their own.
  void SetClock(std::function<std::time_t()> clock) { m_Clock = std::move(clock); }
  // Where the display's own PDF printer writes the next document.
  static std::string NextPdfFile();
  // Registers the PDF printer when the machine has no printer of its own.
  static void OfferPdfPrinter();

protected:
  void OnPaint() override;
  bool OnEraseBkgnd(fw::Dc* dc) override;
  void OnMouseMove(unsigned flags, fw::Point pt) override;
  void OnLButtonDown(unsigned flags, fw::Point pt) override;
  void OnLButtonUp(unsigned flags, fw::Point pt) override;
  void OnRButtonDown(unsigned flags, fw::Point pt) override;

private:
  struct PageLayout {
    int left = 0, top = 0, bottom = 0;
    int rowHeight = 1, charWidth = 1;
    int rowsPerPage = 0;
  };
  // The printer's context and the page's layout; false with the message shown (the one of
  // computing rows per page when measuring, else the one of printing).
  bool OpenPrinter(fw::PrinterDc& dc, PageLayout* layout, bool measuring);
  void DrawGridLine(fw::Dc* dc, int x, int top, int bottom);
  int AverageCharWidth();
  void OnPageSetup();
  void OnPrintFont();
  void OnColumnProperties();
  void OnProperties();

  std::vector<CLogKanal> m_Columns;
  std::vector<float> m_fNewest;  // per column: the newest value seen
  int m_nRowY = 0;
  fw::Rect m_rcTable;
  int m_nRowHeight = kRowHeight;
  bool m_bAutoPrint = false;
  int m_nRaster = 1;
  std::time_t m_LastRowTime = 0;
  std::string m_strPrinterName;
  std::unique_ptr<CFontInfo> m_pPrintFont;
  int m_nAveCharWidth = 7;
  int m_nPageRowCounter = 1;
  int m_nRowsPerPage = 0;
  int m_nPageNumber = 1;
  fw::Rect m_rcMargins{2000, 2000, 2000, 2000};  // left, top, right, bottom in 1/100 mm
  int m_nOrientation = 1;
  int m_nSelected = -1;
  std::array<int, kMaxDataColumns + 2> m_nColumnX{};
  int m_nHover = -1;
  int m_nDragged = 0;
  int m_nDragStartX = 0;
  int m_nDragStartWidth = 0;
  fw::Rect m_rcHeader;
  int m_nGrid = 0;
  std::function<std::time_t()> m_Clock;
  std::int64_t m_nRowsWritten = 0;
};
