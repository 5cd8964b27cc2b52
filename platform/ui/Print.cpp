/*
 * Prints through QPrinter behind a device context whose page measures are in printer pixels.
 * CreateDC picks the printer and its orientation, and then StartDoc, StartPage, EndPage and EndDoc
 * must follow in that order, with inDoc_ and inPage_ turning away calls out of turn. Names in the
 * PdfPrinters table are looked up beside the printers Qt knows and lead to a PDF file.
 * PageSetupDialog edits printer name, margins and orientation, and keeps its start values unless
 * the dialog ends with OK.
 */
#include "Print.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <map>

#include "CodePage.h"
#include "Gdi.h"
#include "Log.h"
#include "MessageBox.h"
#include "Paths.h"
#include "QtText.h"
#include "Wnd.h"

namespace fw {

namespace {

// Printer names that write PDF files: name -> native path (UI thread only).
std::map<std::string, std::string>& PdfPrinters() {
  // Built on first use, so a name can be registered whatever the order in which static objects are
  // set up.
  static std::map<std::string, std::string> m;
  return m;
}

// The unprintable edge of the PDF printers, as a laser printer has one.
constexpr double kPdfEdgeMm = 5.0;
constexpr int kPdfResolution = 600;

// Used for registered PDF names, for StartDoc with an output file and for the page set-up. It
// replaces page size, margins and resolution, so callers apply their own orientation or margins
// afterwards.
void SetupPdf(QPrinter& p, const std::string& nativePath) {
  p.setOutputFormat(QPrinter::PdfFormat);
  p.setOutputFileName(QString::fromUtf8(Cp1252ToUtf8(nativePath).c_str()));
  p.setResolution(kPdfResolution);
  p.setPageSize(QPageSize(QPageSize::A4));
  p.setPageMargins(QMarginsF(kPdfEdgeMm, kPdfEdgeMm, kPdfEdgeMm, kPdfEdgeMm),
                   QPageLayout::Millimeter);
}

}  // namespace

std::vector<std::string> GetPrinterNames() {
  std::vector<std::string> out;
  for (const QString& n : QPrinterInfo::availablePrinterNames()) out.push_back(FromQt(n));
  for (const auto& [name, path] : PdfPrinters()) {
    (void)path;
    out.push_back(name);
  }
  return out;
}

std::string GetDefaultPrinterName() {
  QString d = QPrinterInfo::defaultPrinterName();
  if (!d.isEmpty()) return FromQt(d);
  // The map is sorted by name, so this is the first name in sort order and not the first
  // registered: after adding "B" and then "A" it is "A".
  if (!PdfPrinters().empty()) return PdfPrinters().begin()->first;
  return {};
}

// Registering a name again replaces its path. A PrinterDc already created keeps the path it was
// given.
void AddPdfPrinter(const std::string& name, const std::string& nativePath) {
  if (nativePath.empty())
    PdfPrinters().erase(name);
  else
    PdfPrinters()[name] = nativePath;
}

// ---------------------------------------------------------------------------------------

PrinterDc::PrinterDc() = default;

// AbortDoc also detaches the surface, which points at printer_. Members are destroyed before the
// Dc base, so this has to happen here.
PrinterDc::~PrinterDc() {
  // A document left open is not half printed.
  if (inDoc_) AbortDoc();
}

bool PrinterDc::CreateDC(const std::string& printerName, const DevMode* dm, std::string* reason) {
  if (inDoc_) {
    if (reason) *reason = "a document is being printed";
    return false;
  }
  // The old printer goes first, so after a failure below IsCreated is false and no earlier printer
  // stays in use by mistake.
  printer_.reset();
  name_.clear();
  pdfPath_.clear();
  // Registered PDF names are searched first and so hide a real printer of the same name.
  auto pdf = PdfPrinters().find(printerName);
  if (pdf != PdfPrinters().end()) {
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    SetupPdf(*printer_, pdf->second);
    pdfPath_ = pdf->second;
  } else {
    QPrinterInfo info = printerName.empty() ? QPrinterInfo::defaultPrinter()
                                            : QPrinterInfo::printerInfo(ToQt(printerName));
    if (info.isNull()) {
      if (reason) *reason = "there is no printer \"" + printerName + "\"";
      return false;
    }
    printer_ = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    if (!printer_->isValid()) {
      printer_.reset();
      if (reason) *reason = "the printer \"" + printerName + "\" cannot be used";
      return false;
    }
  }
  name_ = printerName;
  orientation_ = DMORIENT_PORTRAIT;
  // dmOrientation counts only when its bit is set in dmFields; otherwise the page stays portrait.
  if (dm && (dm->dmFields & DM_ORIENTATION)) orientation_ = dm->dmOrientation;
  printer_->setPageOrientation(orientation_ == DMORIENT_LANDSCAPE ? QPageLayout::Landscape
                                                                  : QPageLayout::Portrait);
  // Must follow the orientation, because turning the page swaps the width and height measured
  // here.
  ApplySetup();
  return true;
}

// Passes the printer's resolution, paper size and printable offset on to the Dc base. It has to
// run again whenever the printer's page or resolution changes, as StartDoc does after switching to
// a file. Adding 0.5 before the cast rounds to the nearest pixel: 118.1 gives 118 and 118.6 gives
// 119.
void PrinterDc::ApplySetup() {
  if (!printer_) return;
  SetResolution(printer_->resolution(), printer_->resolution());
  QRectF paper = printer_->paperRect(QPrinter::DevicePixel);
  QRectF page = printer_->pageRect(QPrinter::DevicePixel);
  SetPhysicalPage(
      Size(static_cast<int>(paper.width() + 0.5), static_cast<int>(paper.height() + 0.5)),
      Point(static_cast<int>(page.x() - paper.x() + 0.5),
            static_cast<int>(page.y() - paper.y() + 0.5)));
}

int PrinterDc::GetDeviceCaps(int index) const {
  if (!printer_) return Dc::GetDeviceCaps(index);
  QRectF page = printer_->pageRect(QPrinter::DevicePixel);
  QRectF paper = printer_->paperRect(QPrinter::DevicePixel);
  int res = printer_->resolution();
  switch (index) {
    case HORZRES: return static_cast<int>(page.width() + 0.5);
    case VERTRES: return static_cast<int>(page.height() + 0.5);
    case LOGPIXELSX:
    case LOGPIXELSY: return res;
    // Pixels to millimetres: a printable width of 4800 pixels at 600 per inch is 4800 * 25.4 / 600
    // = 203.2, so 203.
    case HORZSIZE: return static_cast<int>(page.width() * 25.4 / res + 0.5);
    case VERTSIZE: return static_cast<int>(page.height() * 25.4 / res + 0.5);
    case PHYSICALWIDTH: return static_cast<int>(paper.width() + 0.5);
    case PHYSICALHEIGHT: return static_cast<int>(paper.height() + 0.5);
    case PHYSICALOFFSETX: return static_cast<int>(page.x() - paper.x() + 0.5);
    case PHYSICALOFFSETY: return static_cast<int>(page.y() - paper.y() + 0.5);
    case BITSPIXEL: return 24;
    default: return Dc::GetDeviceCaps(index);
  }
}

int PrinterDc::StartDoc(const std::string& docName, const std::string& outputFile) {
  if (!printer_ || inDoc_) return -1;
  if (!outputFile.empty()) {
    // Read before SetupPdf and set again after it, so the file keeps the orientation chosen in
    // CreateDC.
    QPageLayout::Orientation o = printer_->pageLayout().orientation();
    SetupPdf(*printer_, NativePath(outputFile));
    printer_->setPageOrientation(o);
    ApplySetup();
  }
  // Comes before the surface is attached, as QPrinter refuses a new document name while it is
  // printing.
  printer_->setDocName(ToQt(docName));
  auto s = std::make_shared<detail::Surface>();
  s->device = printer_.get();
  AttachSurface(s);
  if (!IsValid()) {
    LogLine("ui: printing \"%s\" on %s could not start", docName.c_str(), name_.c_str());
    return -1;
  }
  inDoc_ = true;
  // Reset here and not in EndDoc, so GetPageCount still tells the number of pages after the
  // document has ended.
  pages_ = 0;
  return 1;
}

int PrinterDc::StartPage() {
  if (!inDoc_ || inPage_) return -1;
  // The painter's first page is open already; later pages are new ones.
  if (pages_ > 0 && !printer_->newPage()) return -1;
  ++pages_;
  inPage_ = true;
  return 1;
}

// Only closes the page for the checks; the page break itself waits for the next StartPage, so no
// blank page follows the last one.
int PrinterDc::EndPage() {
  if (!inPage_) return -1;
  inPage_ = false;
  return 1;
}

int PrinterDc::EndDoc() {
  if (!inDoc_) return -1;
  inPage_ = false;
  inDoc_ = false;
  DetachSurface();  // the painter ends: the document goes out
  return 1;
}

int PrinterDc::AbortDoc() {
  if (!inDoc_) return -1;
  // Must come before DetachSurface, which ends the painter and would otherwise send the document
  // out.
  printer_->abort();
  inPage_ = false;
  inDoc_ = false;
  DetachSurface();
  return 1;
}

// ---------------------------------------------------------------------------------------

PageSetupDialog::PageSetupDialog(unsigned flags, Wnd* parent) : flags_(flags), parent_(parent) {}

DevMode PageSetupDialog::GetDevMode() const {
  DevMode dm;
  // A name of 40 characters is cut to its first 31 here, while GetDeviceName returns it whole.
  dm.dmDeviceName = call_.printerName.substr(0, 31);
  dm.dmFields = DM_ORIENTATION;
  dm.dmOrientation = call_.orientation;
  return dm;
}

int PageSetupDialog::DoModal() {
  if (DialogHooks* h = GetDialogHooks()) {
    // The hook works on a copy, so changes it makes before answering Cancel are dropped.
    PageSetupCall c;
    c.printerName = call_.printerName;
    c.margins = call_.margins;
    c.orientation = call_.orientation;
    if (!h->PageSetupDialog(c)) return IDCANCEL;
    call_.printerName = c.printerName;
    call_.margins = c.margins;
    // Any value other than landscape becomes portrait.
    call_.orientation =
        c.orientation == DMORIENT_LANDSCAPE ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    return IDOK;
  }
  if (SkipUnattendedDialog("the page set-up")) return IDCANCEL;
  QPrinterInfo info = call_.printerName.empty()
                          ? QPrinterInfo::defaultPrinter()
                          : QPrinterInfo::printerInfo(ToQt(call_.printerName));
  auto printer = info.isNull() ? std::make_unique<QPrinter>(QPrinter::HighResolution)
                               : std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  // A PDF printer is no printer Qt knows: its page is set up on a PDF device, its name kept.
  auto pdf = PdfPrinters().find(call_.printerName);
  if (info.isNull() && pdf != PdfPrinters().end()) SetupPdf(*printer, pdf->second);
  const Rect& m = call_.margins;
  // Follows SetupPdf, which would overwrite these margins with its own edge. Hundredths become
  // millimetres: 2000 / 100.0 is 20 mm.
  if (flags_ & PSD_MARGINS)
    printer->setPageMargins(
        QMarginsF(m.left / 100.0, m.top / 100.0, m.right / 100.0, m.bottom / 100.0),
        QPageLayout::Millimeter);
  printer->setPageOrientation(call_.orientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape
                                                                      : QPageLayout::Portrait);
  QWidget* pw = parent_ && parent_->Widget() ? parent_->Widget()->window() : nullptr;
  QPageSetupDialog dlg(printer.get(), pw);
  if (dlg.exec() != QDialog::Accepted) return IDCANCEL;
  // The user may have picked another printer in the dialog, so its name is read back.
  if (pdf == PdfPrinters().end()) call_.printerName = FromQt(printer->printerName());
  QMarginsF mm = printer->pageLayout().margins(QPageLayout::Millimeter);
  // Back to hundredths with rounding: 12.7 mm gives 1270.
  call_.margins =
      Rect(static_cast<int>(mm.left() * 100 + 0.5), static_cast<int>(mm.top() * 100 + 0.5),
           static_cast<int>(mm.right() * 100 + 0.5), static_cast<int>(mm.bottom() * 100 + 0.5));
  call_.orientation = printer->pageLayout().orientation() == QPageLayout::Landscape
                          ? DMORIENT_LANDSCAPE
                          : DMORIENT_PORTRAIT;
  return IDOK;
}

}  // namespace fw
