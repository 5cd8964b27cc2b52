// The measurement commands of the configuration document: the starts with and without
// storing, the stop, the end of a measurement, the new data file and the pause of storing
// asked for by outside programs, the ready and calibration modes and the video recorder
// switch with its hand-shake.
//
// The acquisition tables and the link are process-wide, so "a measurement runs" is asked
// of every open configuration, never only of this one. Every wait for the video program
// is bounded and keeps the window thread's messages flowing.
#include <QEventLoop>
#include <QTimer>

#include <cstring>

#include "AcqTables.h"
#include "CanCardServices.h"
#include "Card.h"
#include "CmdTarget.h"
#include "CommandIds.h"
#include "CompanionPrograms.h"
#include "DlgWaitMessage.h"
#include "KXDLL.h"
#include "Log.h"
#include "MainFrame.h"
#include "MessageBox.h"
#include "MessageBus.h"
#include "NotifyCode.h"
#include "Paths.h"
#include "RecorderGlobals.h"
#include "Resources.h"
#include "TextUtil.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"
#include "ToolBar.h"
#include "ZavaVoz4Services.h"

bool g_bSequentialMeasurement = false;
bool g_bZavaVoz4VideoMode = false;

namespace {

CTolvarApp* App() { return CTolvarApp::Get(); }
int AppCardType() { return App() ? App()->m_nCardType : CardType::None; }
bool AnyMeasuring() { return App() && App()->IsAnyMeasuring(); }
CMainFrame* MainFrame() { return App() ? App()->GetMainFrame() : nullptr; }

void ShowText(const std::string& text) {
  fw::MessageBox(text, fw::MB_OK | fw::MB_ICONEXCLAMATION | fw::MB_TOPMOST);
}
void ShowString(int id) { ShowText(fw::LoadString(id)); }

// The command text of the link holds 255 characters and its end.
constexpr std::size_t kCommandTextMax = 255;
// Time-outs of the hand-shake codes.
constexpr int kVideoStartTimeoutMs = 10000;
constexpr int kVideoSwitchTimeoutMs = 5000;
constexpr int kVideoPrepareTimeoutMs = 1000;
// The deferred video start waits at most this long for the first samples.
constexpr int kFirstSamplesTimeoutMs = 10000;

fw::Hwnd LorcamWindow() { return fw::FindWindow({}, "Lorcam"); }

// Lets the window thread handle its messages for ms milliseconds.
void WaitHandlingMessages(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The video hand-shake

bool CTolvarDoc::SendVideoCode(fw::WParam code, fw::LParam lParam, int timeoutMs,
                               fw::LResult* answer) {
  const fw::Hwnd lorcam = LorcamWindow();
  if (!lorcam) return false;
  fw::LResult result = 0;
  if (!fw::SendMessage(lorcam, kVideoMessage, code, lParam, &result, timeoutMs)) {
    fw::LogLine("the video recorder did not answer code %d within %d ms", static_cast<int>(code),
                timeoutMs);
    return false;
  }
  if (answer) *answer = result;
  return true;
}

fw::LParam CTolvarDoc::IntervalBits(double seconds) {
  const float interval = static_cast<float>(seconds);
  std::uint32_t bits = 0;
  std::memcpy(&bits, &interval, sizeof bits);
  return static_cast<fw::LParam>(bits);
}

std::string CTolvarDoc::VideoStartText(CCard& card) {
  const double preTrigger = card.TriggerKanalStart >= 0 ? card.SecVorTrigger : -1.0;
  const std::string file = card.GetDataFileName();
  if (!card.IsNumberedFiles()) return FormatC("%s;%.12f", file.c_str(), preTrigger);
  const std::string pattern = fw::NativePath(card.MessPath + card.MessDatei) + ".kvs";
  return FormatC("%s;%.12f;%g;%s;%d", file.c_str(), preTrigger, card.Messdauer, pattern.c_str(),
                 card.CurrentNo.load());
}

void CTolvarDoc::ShowCameraWaitWindow(bool show) {
  // The modeless wait window ("Kamerainitialisierung", "Bitte warten"): it never takes
  // the focus and never waits for the user.
  m_pCameraWait.reset();
  if (show) m_pCameraWait = CDlgWaitMessage::Show();
  m_bCameraWait = show;
}

bool CTolvarDoc::SendVideoStart(fw::WParam code) {
  CCard& card = *m_pCard;
  const std::string text = VideoStartText(card);
  // A text cut at the field's end would name another file: the video start is refused.
  if (text.size() > kCommandTextMax) {
    ShowCameraWaitWindow(false);
    ShowString(IDS_VIDEO_TEXT_TOO_LONG);
    return false;
  }
  KX_WriteCommand(text.c_str());
  fw::LResult fps = 0;
  // A frame rate of 0 (or below) is no answer: no video clock can be derived from it.
  if (!SendVideoCode(code, IntervalBits(card.GetSampleInterval()), kVideoStartTimeoutMs, &fps) ||
      fps <= 0) {
    ShowCameraWaitWindow(false);
    ShowString(IDS_VIDEO_NO_ANSWER);
    return false;
  }
  card.SetVideoFrameRate(static_cast<double>(fps));
  return true;
}

bool CTolvarDoc::StartVideoBeforeCard(bool* deferred) {
  *deferred = false;
  CCard& card = *m_pCard;
  if (!g_bVideoRecording || (card.StorageMode != 0 && card.StorageMode != 1)) return true;
  if (!LorcamWindow() || !card.PrepareFileName()) return true;
  if (g_bZavaVoz4VideoMode) {
    if (!SendVideoStart(5)) return false;
    *deferred = true;
    return true;
  }
  ShowCameraWaitWindow(true);
  if (!SendVideoStart(0)) return false;
  WaitHandlingMessages(1000);
  ShowCameraWaitWindow(false);
  return true;
}

void CTolvarDoc::StartVideoDeferred() {
  ShowCameraWaitWindow(true);
  // The first samples; a measurement that ends (or never delivers) ends the wait.
  int waited = 0;
  while (g_nSamplesReceived.load() == 0) {
    if (!m_pCard || !m_pCard->IsRunning()) {
      ShowCameraWaitWindow(false);
      return;
    }
    if (waited >= kFirstSamplesTimeoutMs) {
      fw::LogLine("no samples within %d ms; the video recorder is not started", waited);
      ShowCameraWaitWindow(false);
      ShowString(IDS_VIDEO_NO_ANSWER);
      return;
    }
    WaitHandlingMessages(100);
    waited += 100;
  }
  if (!SendVideoStart(0)) return;
  WaitHandlingMessages(1000);
  ShowCameraWaitWindow(false);
}

void CTolvarDoc::OnUpdateVideoRecorder(fw::CmdUI* ui) {
  ui->Enable(g_bVideoProgramPresent);
  ui->SetCheck(g_bVideoRecording ? 1 : 0);
}

void CTolvarDoc::OnVideoRecorder() {
  if (g_bVideoRecording) {
    if (fw::Hwnd lorcam = LorcamWindow()) fw::PostMessage(lorcam, fw::WM_CLOSE, 0, 0);
    g_bVideoRecording = false;
    return;
  }
  // The CAN cards start the video with their trigger module; without its identifier
  // there is nothing to start with.
  if (IsCANCard()) {
    CCanCardServices* can = CanCardServicesOf(m_pCard.get());
    if (!can || can->GetTriggerModuleCanId() == 0) {
      ShowString(IDS_NO_TRIGGER_CAN_ID);
      return;
    }
  }
  if (LorcamWindow()) {
    g_bVideoRecording = true;
    return;
  }
  BusyScope busy(*this);
  std::string reason;
  if (StartCompanionProgram("Lorcam", {}, &reason) < 0) fw::LogLine("Lorcam: %s", reason.c_str());
  WaitHandlingMessages(100);
  ShowCameraWaitWindow(true);
  bool answered = false;
  for (int attempt = 0; attempt < 4 && !answered; ++attempt) {
    if (LorcamWindow()) {
      KX_WriteCommand(GetPathName().c_str());
      answered = SendVideoCode(1, 0, kVideoSwitchTimeoutMs);
    }
    if (!answered) WaitHandlingMessages(500);
  }
  ShowCameraWaitWindow(false);
  if (!answered) {
    ShowString(IDS_NO_LORCAM);
    return;
  }
  if (AppCardType() == CardType::ZavaVoz4) SendVideoCode(5, 0, kVideoSwitchTimeoutMs);
  g_bVideoRecording = true;
}

// ---------------------------------------------------------------------------------------
// Enabling

bool CTolvarDoc::StartAllowed() const {
  CMainFrame* frame = MainFrame();
  // The CAN viewer holds the card's plug-in while it is open.
  return m_pCard && !AnyMeasuring() && !g_bTremwelRunning && !m_pCANViewer &&
         (!frame || frame->AreModulesProgrammed());
}

bool CTolvarDoc::IsMeasurementReady() const {
  return StartAllowed() && (!m_pCard->m_bHasReadyMode || m_pCard->m_bReadyState);
}

void CTolvarDoc::OnUpdateStart(fw::CmdUI* ui) {
  ui->Enable(IsMeasurementReady());
  // The tool bar shows the start of the storage mode.
  if (fw::ToolBar* bar = ui->GetToolBar()) {
    const bool storing = !m_pCard || m_pCard->StorageMode != 0;
    bar->HideButton(ID_START_MEASUREMENT, !storing);
    bar->HideButton(ID_START_PLAIN, storing);
    if (AppCardType() == CardType::ZavaVoz4) bar->HideButton(ID_DVM, true);
  }
}

void CTolvarDoc::OnUpdateStartPlain(fw::CmdUI* ui) { ui->Enable(StartAllowed()); }

void CTolvarDoc::OnUpdateStartWithoutStoring(fw::CmdUI* ui) {
  ui->Enable(m_pCard && m_pCard->StorageMode != 2 && !AnyMeasuring() && !g_bTremwelRunning);
}

void CTolvarDoc::OnUpdateStop(fw::CmdUI* ui) {
  CZavaVoz4Services* voza = ZavaVoz4ServicesOf(m_pCard.get());
  ui->Enable(IsMeasuring() || (voza && voza->IsPlayingBack()));
}

void CTolvarDoc::OnUpdateReady(fw::CmdUI* ui) {
  // Only the families with the ready mode have the two commands.
  const bool has = m_pCard && m_pCard->m_bHasReadyMode;
  if (fw::ToolBar* bar = ui->GetToolBar()) bar->HideButton(ui->GetID(), !has);
  ui->Enable(has && !AnyMeasuring());
  const bool on =
      has && (ui->GetID() == ID_READY ? m_pCard->m_bReadyState : m_pCard->m_bCalibrationMode);
  ui->SetCheck(on ? 1 : 0);
}

// ---------------------------------------------------------------------------------------
// Start and stop

void CTolvarDoc::OnStartMeasurement() {
  if (m_pCard && m_pCard->m_bHasReadyMode && m_pCard->m_bCalibrationMode &&
      fw::MessageBox(IDS_CALIBRATION_HINT,
                     fw::MB_OKCANCEL | fw::MB_ICONINFORMATION | fw::MB_TOPMOST) != fw::IDOK)
    return;
  StartMeasurement();
}

void CTolvarDoc::ShowStartFailure(const std::string& message) {
  PostToMainWnd(WM_BRING_TO_FRONT);
  if (m_pCard && !m_pCard->m_ErrorList.empty())
    ShowErrorList();
  else if (!message.empty())
    ShowText(message);
}

void CTolvarDoc::UndoDeviceRecording() {
  // The device's own recording started before a later step failed: nothing else of the
  // start goes on, so the device must not go on recording alone.
  if (CZavaVoz4Services* voza = ZavaVoz4ServicesOf(m_pCard.get())) voza->StopLMFMeasurement();
  fw::LogLine("the start failed; the recording on the device's media is stopped again");
}

bool CTolvarDoc::StartMeasurement() {
  // The acquisition tables and the link serve one measurement in the whole program.
  if (!m_pCard || AnyMeasuring()) return false;
  BusyScope busy(*this);
  CCard& card = *m_pCard;
  if (AppCardType() == CardType::ZavaVoz4) g_bZavaVoz4VideoMode = true;
  card.EndCellEdit(true);
  if (CMainFrame* frame = MainFrame(); frame && !frame->AreModulesProgrammed()) return false;
  CZavaVoz4Services* voza = ZavaVoz4ServicesOf(&card);
  if (card.StorageMode == 2) {
    // Recording on the device's media only: no acquisition thread, no broadcast.
    if (!voza || voza->GetRecState() == 0) {
      ShowString(IDS_NO_LMF_MEDIA);
      return false;
    }
    if (!voza->StartLMFMeasurement()) return false;
    voza->SetDeviceRecordingRunning(true);
    if (App()) App()->NoteMeasurementStarted();
    return true;
  }
  m_bSaveAfterRingFile = false;
  if (g_bVideoRecording && card.StorageMode == 1 && LorcamWindow())
    SendVideoCode(3, 0, kVideoPrepareTimeoutMs);
  bool deviceRecording = false;
  if (card.StorageMode == 3) {
    if (!voza || voza->GetRecState() == 0) {
      ShowString(IDS_NO_LMF_MEDIA);
      return false;
    }
    deviceRecording = voza->StartLMFMeasurement();
  }
  // A value the form refused stops the start (its message has been shown).
  if (!TakeFormValues()) {
    if (deviceRecording) UndoDeviceRecording();
    return false;
  }
  CloseErrorList();
  int count = 0;
  std::string message;
  if (!card.PrepareChannels(count, message, true)) {
    if (deviceRecording) UndoDeviceRecording();
    ShowStartFailure(message);
    return false;
  }
  bool deferredVideo = false;
  if (!StartVideoBeforeCard(&deferredVideo)) {
    if (deviceRecording) UndoDeviceRecording();
    return false;
  }
  // The card reports its own reasons (no plug-in, no file, no memory).
  if (!card.Start() || !card.IsRunning()) {
    if (deviceRecording) UndoDeviceRecording();
    return false;
  }
  BroadcastNotify(NOTIFY_STARTED);
  KX_Run(true);
  BroadcastNotify(NOTIFY_READY, 0);
  if (App()) App()->NoteMeasurementStarted();
  if (deferredVideo) StartVideoDeferred();
  return true;
}

void CTolvarDoc::OnStartWithoutStoring() {
  if (!m_pCard) return;
  // The form's values reach the card first, then the card's storage mode 0 reaches the
  // form: the start reads the form again, and its storage choice would store. A value the
  // form refused stops the start here.
  if (!TakeFormValues()) return;
  m_pCard->StorageMode = 0;
  UpdateAllViews(nullptr, HINT_NEW_CARD);
  StartMeasurement();
  if (m_pWait && m_pWait->waiting) {
    m_pWait->waiting = false;
    KX_WriteCommand(m_pWait->fileName.c_str());
    m_pWait->result = m_pCard->SwitchDataFile();
    if (m_pWait->loop) m_pWait->loop->quit();
  }
}

void CTolvarDoc::OnStopMeasurement() {
  if (!m_pCard) return;
  CZavaVoz4Services* voza = ZavaVoz4ServicesOf(m_pCard.get());
  if (m_pCard->StorageMode == 2) {
    if (voza) {
      voza->StopLMFMeasurement();
      voza->SetDeviceRecordingRunning(false);
    }
    return;
  }
  if (m_pCard->IsRunning()) {
    // The acquisition thread sees the cleared flag, finishes the file and reports its end.
    m_pCard->ClearRunning();
    BroadcastNotify(NOTIFY_STOPPED);
    if (m_pCard->StorageMode == 3 && voza) voza->StopLMFMeasurement();
  }
  if (voza && voza->IsPlayingBack()) voza->StopCH10Playback();
}

void CTolvarDoc::OnMeasurementEnd() {
  if (!m_pCard) return;
  m_pCard->TakeCommentText();
  if (!m_pCard->Stop()) {
    const std::string failure =
        m_pCard->HasAcqFailure() ? m_pCard->GetAcqFailure() : m_pCard->GetDataFile().GetErrorText();
    if (m_pCard->HasAcqFailure()) ShowText(failure);
    if (App()) App()->NoteMeasurementFailed(failure);
  }
  BroadcastNotify(NOTIFY_STOPPED);
  KX_Run(false);
  m_pCard->m_bReadyState = false;
  if (m_pCard->ZarveskAutoStart == 1) HandOverToAnalysis(m_pCard->GetDataFileName());
  if (m_bSaveAfterRingFile && !IsModified() && !GetPathName().empty()) DoSave(GetPathName(), true);
  m_bSaveAfterRingFile = false;
  if (App() && App()->m_nExitValue == 1) PostToMainWnd(fw::WM_COMMAND, fw::ID_APP_EXIT, 0);
}

// ---------------------------------------------------------------------------------------
// Ready and calibration modes

void CTolvarDoc::OnReady() {
  if (!m_pCard || !m_pCard->m_bHasReadyMode || AnyMeasuring()) return;
  int count = 0;
  std::string message;
  if (m_pCard->m_bReadyState || !m_pCard->PrepareChannels(count, message, false)) {
    BroadcastNotify(NOTIFY_READY, 0);
    m_pCard->m_bReadyState = false;
  } else {
    BroadcastNotify(NOTIFY_READY, 1);
    m_pCard->m_bReadyState = true;
  }
}

void CTolvarDoc::OnCalibrationMode() {
  if (!m_pCard || !m_pCard->m_bHasReadyMode || AnyMeasuring()) return;
  m_pCard->m_bCalibrationMode = !m_pCard->m_bCalibrationMode;
  if (!m_pCard->m_bCalibrationMode) ShowString(IDS_CALIBRATION_OFF);
}

// ---------------------------------------------------------------------------------------
// Remote codes 18 and 19

bool CTolvarDoc::WaitForStartAndSwitchFile() {
  if (!m_pCard) return false;
  if (IsMeasuring()) return m_pCard->SwitchDataFile();
  // One wait at a time; a second request while waiting gets nothing of its own.
  if (m_pWait) return false;
  auto state = std::make_shared<WaitState>();
  state->waiting = true;
  state->result = true;
  const char* text = KX_ReadCommand();
  state->fileName = text ? std::string(text, strnlen(text, 256)) : std::string();
  QEventLoop loop;
  state->loop = &loop;
  m_pWait = state;
  loop.exec();
  state->loop = nullptr;
  if (!state->alive) return false;  // the configuration was closed meanwhile
  m_pWait.reset();
  if (state->waiting) {
    // The loop ended for the program's quit request, not for a start: report that no
    // file was switched and hand the request on to the program's own loop.
    fw::LogLine("the wait for a start ended with the program's quit request");
    fw::MsgQueue::Current().Quit();
    return false;
  }
  return state->result;
}

void CTolvarDoc::RequestFileClose() {
  if (m_pCard) m_pCard->RequestFileClose();
}
