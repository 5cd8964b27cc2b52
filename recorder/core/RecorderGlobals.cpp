#include "RecorderGlobals.h"

#include "KXDLL.h"
#include "NotifyCode.h"
#include "UiThread.h"

bool g_bSoundRecorder = false;
bool g_bVideoRecording = false;
bool g_bVideoProgramPresent = false;
bool g_bCANRawRecording = false;
std::string g_strCANBitrate1 = "500000";
std::string g_strCANBitrate2 = "500000";
std::string g_strCanUsbDelay = "0";
bool g_bCANModulEnable1 = false;
bool g_bCANModulEnable2 = false;
bool g_bImportCANName = false;
fw::Hwnd g_hMainWnd = 0;
std::uint32_t g_nBroadcastMsg = 0;

namespace {

// How long a text notice waits for the other programs to have read its text.
constexpr int kNotifyTextWaitMs = 5000;

std::uint32_t BroadcastMsg() {
  if (g_nBroadcastMsg == 0) g_nBroadcastMsg = fw::RegisterWindowMessage(NOTIFY_MESSAGE_NAME);
  return g_nBroadcastMsg;
}

}  // namespace

void BroadcastNotify(int code, fw::LParam lParam) {
  if (BroadcastMsg() != 0)
    fw::BroadcastMessage(g_nBroadcastMsg, static_cast<fw::WParam>(code), lParam);
}

void BroadcastNotifyText(int code, const std::string& text, fw::LParam lParam) {
  KX_WriteCommand(text.c_str());
  // The link holds one command text: the other programs read it while they handle the code,
  // so the next text must not come before they did. The GUI thread waits for them, briefly
  // (handling nothing meanwhile: no handler of ours runs inside); a worker never waits for
  // another program.
  if (!fw::IsUiThread()) {
    BroadcastNotify(code, lParam);
  } else if (BroadcastMsg() != 0) {
    fw::BroadcastMessageAndWait(g_nBroadcastMsg, static_cast<fw::WParam>(code), lParam,
                                kNotifyTextWaitMs);
  }
}

void PostToMainWnd(std::uint32_t msg, fw::WParam wParam, fw::LParam lParam) {
  if (g_hMainWnd != 0) fw::PostMessage(g_hMainWnd, msg, wParam, lParam);
}
