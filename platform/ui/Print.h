// Printing: printers by name, a drawing context on a printer with the device capabilities
// the system's page layouts need (pixels per inch, printable area, physical page and
// offsets), documents of pages, and the page set-up dialog (printer, margins, orientation).
//
// Output goes to a real printer through Qt, or to a PDF file: a printer name registered
// with AddPdfPrinter (the form tests use), or StartDoc with an output file. A printer
// name read from a document never names a file: unknown names fail.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Dc.h"
#include "Geometry.h"

class QPrinter;

namespace fw {

class Wnd;

// Device mode fields the system sets.
constexpr unsigned DM_ORIENTATION = 0x00000001;
constexpr int DMORIENT_PORTRAIT = 1;
constexpr int DMORIENT_LANDSCAPE = 2;

struct DevMode {
  std::string dmDeviceName;  // cp1252; the system cuts it to 32 characters
  unsigned dmFields = 0;
  int dmOrientation = DMORIENT_PORTRAIT;
};

// The printers Qt knows, and the default one ("" without any).
std::vector<std::string> GetPrinterNames();
std::string GetDefaultPrinterName();
// A printer name that writes PDF files to path (each document replaces the file).
// An empty path removes the name again.
void AddPdfPrinter(const std::string& name, const std::string& nativePath);

class PrinterDc : public Dc {
public:
  PrinterDc();
  ~PrinterDc() override;

  // A context for the printer of that name (with its orientation from dm when given);
  // false with the reason when there is no such printer.
  bool CreateDC(const std::string& printerName, const DevMode* dm = nullptr,
                std::string* reason = nullptr);
  bool IsCreated() const { return printer_ != nullptr; }
  const std::string& GetPrinterName() const { return name_; }

  // A print document (output: a PDF file instead of the printer, when given). > 0 on
  // success, <= 0 on failure.
  int StartDoc(const std::string& docName, const std::string& outputFile = {});
  int StartPage();
  int EndPage();
  int EndDoc();
  int AbortDoc();
  int GetPageCount() const { return pages_; }

  // The device capabilities before and while printing (HORZRES, VERTRES, LOGPIXELSX/Y,
  // PHYSICALWIDTH/HEIGHT, PHYSICALOFFSETX/Y in printer pixels).
  int GetDeviceCaps(int index) const;

private:
  void ApplySetup();
  std::unique_ptr<QPrinter> printer_;
  std::string name_;
  std::string pdfPath_;
  int orientation_ = DMORIENT_PORTRAIT;
  bool inDoc_ = false;
  bool inPage_ = false;
  int pages_ = 0;
};

// Page set-up flags (margins are in hundredths of a millimetre).
constexpr unsigned PSD_MARGINS = 0x00000002;
constexpr unsigned PSD_INHUNDREDTHSOFMILLIMETERS = 0x00000008;

class PageSetupDialog {
public:
  explicit PageSetupDialog(unsigned flags = PSD_MARGINS | PSD_INHUNDREDTHSOFMILLIMETERS,
                           Wnd* parent = nullptr);
  // Start values.
  void SetPrinterName(const std::string& name) { call_.printerName = name; }
  void SetMargins(const Rect& margins) { call_.margins = margins; }
  void SetOrientation(int orientation) { call_.orientation = orientation; }
  // IDOK or IDCANCEL (through the dialog hooks, so tests can answer).
  int DoModal();
  std::string GetDeviceName() const { return call_.printerName; }
  // left, top, right, bottom in hundredths of a millimetre.
  void GetMargins(Rect* margins) const { *margins = call_.margins; }
  int GetOrientation() const { return call_.orientation; }
  DevMode GetDevMode() const;

private:
  struct Call {
    std::string printerName;
    Rect margins{2000, 2000, 2000, 2000};
    int orientation = DMORIENT_PORTRAIT;
  } call_;
  unsigned flags_;
  Wnd* parent_;
};

}  // namespace fw
