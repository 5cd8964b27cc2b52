#include "RecorderGlobals.h"

#include "KXDLL.h"
#include "NotifyCode.h"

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

void BroadcastNotify(int code, fw::LParam lParam) {
  if (g_nBroadcastMsg == 0) g_nBroadcastMsg = fw::RegisterWindowMessage(NOTIFY_MESSAGE_NAME);
  if (g_nBroadcastMsg != 0)
    fw::BroadcastMessage(g_nBroadcastMsg, static_cast<fw::WParam>(code), lParam);
}

void BroadcastNotifyText(int code, const std::string& text, fw::LParam lParam) {
  KX_WriteCommand(text.c_str());
  BroadcastNotify(code, lParam);
}

void PostToMainWnd(std::uint32_t msg, fw::WParam wParam, fw::LParam lParam) {
  if (g_hMainWnd != 0) fw::PostMessage(g_hMainWnd, msg, wParam, lParam);
}
