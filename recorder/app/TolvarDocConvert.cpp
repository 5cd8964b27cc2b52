// The document's data conversion (32872): recorded data files into ".xls" text with the
// options of dialog 215, one file after the other, the progress of long files in the
// status bar and the files that could not be converted listed at the end.
#include <string>
#include <vector>

#include "CommonDialogs.h"
#include "Cursor.h"
#include "DlgRecordingOptions.h"
#include "Frame.h"
#include "Log.h"
#include "RecorderDialogs.h"
#include "MessageBox.h"
#include "Resources.h"
#include "StatusBar.h"
#include "TextConversion.h"
#include "TextUtil.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"

namespace {

// Files of fewer frames go by too fast for a progress text.
constexpr std::int64_t kProgressFrames = 200000;

// Turns the state of the export dialog into the plain options the converter takes, so that
// ConvertDataFiles needs no dialog. Format and decimal sign come from choice indexes: 0 in m_nExp
// selects exponential, 1 in m_nDezPkt the comma.
CTextConversionOptions OptionsOf(const CDlgExportAscii& dlg) {
  CTextConversionOptions o;
  o.bExponential = dlg.m_nExp == 0;
  o.nWidth = static_cast<int>(dlg.m_nBreite);
  o.nFraction = static_cast<int>(dlg.m_nNachKomma);
  // The separator is matched by its text, so the dialog's entry must stay exactly "Tab"; any other
  // text leaves bTab false.
  o.bTab = dlg.m_strSpaltentrenner == "Tab";
  o.bNames = dlg.m_bNamen != 0;
  o.bUnit = dlg.m_bEinheit != 0;
  o.bXColumn = dlg.m_bXSpalte != 0;
  o.bDecimalComma = dlg.m_nDezPkt == 1;
  return o;
}

// Shows the file's name without its folder and the whole percentage done: 50000 of 200000 frames
// gives 25. A total of 0 empties the message instead, which also keeps the division from a zero
// divisor.
void ShowProgress(const std::string& file, std::int64_t done, std::int64_t total) {
  auto* frame = dynamic_cast<fw::FrameWnd*>(fw::GetMainWnd());
  fw::StatusBar* bar = frame ? frame->GetStatusBar() : nullptr;
  if (!bar) return;
  bar->SetMessage(total > 0 ? FillText(fw::LoadString(IDS_CONVERTING),
                                       {file.substr(file.find_last_of("/\\") + 1),
                                        std::to_string(done * 100 / total)},
                                       "s")
                            : std::string());
  // The conversion loop runs no message loop of its own, so the new text is painted at once.
  bar->UpdateWindow();
}

}  // namespace

void CTolvarDoc::MapConversionCommands() {
  MapCommand(ID_DATA_CONVERSION, [this] { OnDataConversion(); });
  MapUpdateCommandUI(ID_DATA_CONVERSION,
                     [this](fw::CmdUI* ui) { ui->Enable(m_pCard && !IsMeasuring()); });
}

void CTolvarDoc::OnDataConversion() {
  // Repeats the condition of the menu entry, since a command can also arrive without its update
  // handler having run.
  if (!m_pCard || IsMeasuring()) return;
  fw::FileDialog files(true, "kdt", {},
                       fw::OFN_HIDEREADONLY | fw::OFN_ALLOWMULTISELECT | fw::OFN_EXPLORER,
                       "Tolvar Format(*.kdt)|*.kdt||", DialogOwner());
  if (files.DoModal() != fw::IDOK) return;
  CDlgExportAscii dlg(DialogOwner());
  if (dlg.DoModal() != fw::IDOK) return;
  ConvertDataFiles(files.GetPathNames(), OptionsOf(dlg));
}

// Converts the files in the given order; one that fails does not keep the rest from being tried.
// True means that both lists stayed empty, as they also do when no paths are given.
bool CTolvarDoc::ConvertDataFiles(const std::vector<std::string>& paths,
                                  const CTextConversionOptions& options) {
  std::string failed, stopped;
  {
    // The inner block ends the wait cursor before the message box asks for a click.
    fw::WaitCursor wait;
    for (const std::string& path : paths) {
      CTextConversionResult r;
      const bool ok =
          ConvertDataFileToText(path, options, &r, [&path](std::int64_t done, std::int64_t total) {
            if (total >= kProgressFrames) ShowProgress(path, done, total);
          });
      if (!ok) {
        fw::LogLine("data conversion: %s: %s", path.c_str(), r.strError.c_str());
        // Each entry brings its own leading line break, so the heading can simply be put in front
        // of the list.
        failed += "\n" + path + (r.strError.empty() ? "" : " (" + r.strError + ")");
      } else if (r.nWritten < r.nFrames && !r.strError.empty()) {
        // Damaged: what could be read is in the text file.
        fw::LogLine("data conversion: %s stopped at frame %lld: %s", path.c_str(),
                    static_cast<long long>(r.nWritten), r.strError.c_str());
        stopped += "\n" + FillText(fw::LoadString(IDS_CONVERSION_STOPPED),
                                   {path, std::to_string(r.nWritten), std::to_string(r.nFrames),
                                    r.strError},
                                   "s");
      }
    }
    // Clears the last percentage, which would otherwise stay in the status bar.
    ShowProgress({}, 0, 0);
  }
  if (failed.empty() && stopped.empty()) return true;
  std::string text;
  if (!failed.empty()) text = fw::LoadString(IDS_CONVERSION_FAILED) + failed;
  // A blank line parts the two lists only when both are present.
  if (!stopped.empty())
    text += (text.empty() ? "" : "\n\n") + fw::LoadString(IDS_CONVERSION_INCOMPLETE) + stopped;
  fw::MessageBox(text, fw::MB_OK | fw::MB_ICONEXCLAMATION);
  return false;
}
