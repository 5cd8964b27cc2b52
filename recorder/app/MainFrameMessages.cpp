// The main frame's side of the inter-program messages: the broadcast "Skorva" with the
// code table of common/NotifyCode.h, and WM_EXCOMMAND (0xB83) of outside programs.
//
// Every program of this user on the link can write the command text and send these
// codes (the message bus lets no other user's process reach the window), so what they
// carry is checked before it is used: configuration paths must name ".tvr" files, the
// output and input codes address only their own ranges, and nothing opens, saves or
// replaces a configuration while a measurement runs.
#include <climits>
#include <cstring>

#include "Card.h"
#include "Clock.h"
#include "KXDLL.h"
#include "Log.h"
#include "MainFrame.h"
#include "NotifyCode.h"
#include "QtText.h"
#include "RecorderGlobals.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"

namespace {

// The link's command text, copied (it lives in shared memory that others may change).
std::string ReadCommandText() {
  const char* text = KX_ReadCommand();
  if (!text) return {};
  return std::string(text, strnlen(text, 256));
}

CTolvarApp* App() { return CTolvarApp::Get(); }

void Refuse(int code, const char* why) { fw::LogLine("code %d refused: %s", code, why); }

}  // namespace

bool CMainFrame::IsAcceptableConfigPath(const std::string& path) {
  if (path.size() <= 4 || path.size() > 255) return false;
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7F) return false;
  const std::string_view ext = std::string_view(path).substr(path.size() - 4);
  if (!fw::EqualNoCase(ext, ".tvr")) return false;
  // Not a bare extension after a folder.
  const char before = path[path.size() - 5];
  return before != '/' && before != '\\' && before != ':';
}

fw::LResult CMainFrame::DefWindowProc(std::uint32_t msg, fw::WParam wParam, fw::LParam lParam) {
  if (g_nBroadcastMsg != 0 && msg == g_nBroadcastMsg && GetActiveDoc())
    return OnBroadcast(static_cast<int>(wParam), lParam);
  return fw::MdiFrameWnd::DefWindowProc(msg, wParam, lParam);
}

fw::LResult CMainFrame::OnBroadcast(int code, fw::LParam lParam) {
  // Without a configuration window every code is dropped; so are the codes the recorder
  // broadcasts itself, which come back here.
  CTolvarDoc* doc = GetActiveDoc();
  CTolvarApp* app = App();
  if (!doc || !app) return 0;
  CCard* card = doc->GetCard();
  switch (code) {
    case NOTIFY_START:
      if (card && !app->IsAnyMeasuring()) doc->OnStartMeasurement();
      return 0;
    case NOTIFY_STOP: {
      std::string reason;
      const std::string path = CAnalogOutTickLog::DefaultPath(&reason);
      if (path.empty() || !m_TickLog.WriteFile(path, &reason))
        fw::LogLine("the analog-output timing could not be written: %s", reason.c_str());
      // The configuration that measures is the one to stop.
      CTolvarDoc* measuring = app->GetMeasuringDocument();
      (measuring ? measuring : doc)->OnStopMeasurement();
      return 0;
    }
    case NOTIFY_SHOW_RECORDER: PostMessage(WM_BRING_TO_FRONT, 0, 0); return 0;
    case NOTIFY_START_NO_STORE:
      if (!card) return 0;
      // A running measurement keeps its storage mode.
      if (app->IsAnyMeasuring()) {
        Refuse(code, "a measurement runs");
        return 0;
      }
      m_TickLog.Clear();
      doc->OnStartWithoutStoring();
      return 0;
    case NOTIFY_NEW_FILE:
      if (!card) return 0;
      return doc->WaitForStartAndSwitchFile() ? 1 : 0;
    case NOTIFY_CLOSE_FILE: doc->RequestFileClose(); return 0;
    case NOTIFY_OPEN_CONFIG: {
      const std::string path = ReadCommandText();
      if (!IsAcceptableConfigPath(path)) {
        Refuse(code, "not a configuration file");
        return 0;
      }
      if (app->IsAnyMeasuring()) {
        Refuse(code, "a measurement runs");
        return 0;
      }
      app->SetOpenMode(CTolvarApp::kOpenReplace);
      app->OpenDocumentFile(path);
      return 0;
    }
    case NOTIFY_SAVE_CONFIG: {
      const std::string path = ReadCommandText();
      // An empty text lets the user choose the name; anything else must be a ".tvr" file.
      if (!path.empty() && !IsAcceptableConfigPath(path)) {
        Refuse(code, "not a configuration file");
        return 0;
      }
      if (app->IsAnyMeasuring()) {
        Refuse(code, "a measurement runs");
        return 0;
      }
      app->SetOpenMode(CTolvarApp::kOpenReplace);
      doc->DoSave(path, true);
      return 0;
    }
    case NOTIFY_EXIT: fw::MsgQueue::Current().Quit(); return 0;
    default: break;
  }
  if (IsAnalogOutCode(code)) {
    if (!card) return 0;
    m_TickLog.Append(fw::GetTickCount());
    doc->WriteAnalogOut(AnalogOutIndex(code), NOTIFY_ANALOG_OUT_VOLTS);
    return 0;
  }
  if (IsDigitalOutCode(code)) {
    if (!card) return 0;
    if (lParam < INT_MIN || lParam > INT_MAX) {
      Refuse(code, "output value out of range");
      return 0;
    }
    doc->WriteDigitalOut(DigitalOutIndex(code), static_cast<int>(lParam));
    return 0;
  }
  if (IsDigitalInCode(code)) return card ? doc->ReadDigitalIn(DigitalInIndex(code)) : 0;
  if (code == NOTIFY_OPTION) {
    if (!card) return 0;
    if (lParam < INT_MIN || lParam > INT_MAX) {
      Refuse(code, "option value out of range");
      return 0;
    }
    doc->SetOption(static_cast<int>(lParam));
    return 0;
  }
  return 0;
}

fw::LResult CMainFrame::OnExternalCommand(fw::WParam wParam, fw::LParam) {
  CTolvarApp* app = App();
  if (!app) return 0;
  switch (wParam) {
    case EXCOMMAND_LOAD_CONFIG: {
      const std::string path = ReadCommandText();
      if (!IsAcceptableConfigPath(path)) {
        Refuse(0xB83, "not a configuration file");
        return 0;
      }
      if (app->IsAnyMeasuring()) {
        Refuse(0xB83, "a measurement runs");
        return 0;
      }
      return app->OpenDocumentFile(path) ? 1 : 0;
    }
    case EXCOMMAND_SET_DATA_PATH: {
      CTolvarDoc* doc = GetActiveDoc();
      CCard* card = doc ? doc->GetCard() : nullptr;
      if (!card) return 0;
      // The acquisition thread names its files from these while it runs.
      if (app->IsAnyMeasuring()) {
        Refuse(0xB83, "a measurement runs");
        return 0;
      }
      const std::string text = ReadCommandText();
      // Stored paths use '\', native ones '/'.
      const std::size_t cut = text.find_last_of("\\/");
      if (cut == std::string::npos) {
        card->MessDatei = text;
        card->MessPath.clear();
      } else {
        card->MessDatei = text.substr(cut + 1);
        card->MessPath = text.substr(0, cut + 1);
      }
      doc->UpdateAllViews(nullptr, HINT_NEW_CARD);
      return 0;
    }
    case EXCOMMAND_START: PostMessage(fw::WM_COMMAND, ID_START_MEASUREMENT, 0); return 0;
    case EXCOMMAND_STOP: PostMessage(fw::WM_COMMAND, ID_STOP_MEASUREMENT, 0); return 0;
    default: return 0;
  }
}
