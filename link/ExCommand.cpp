// The outside programs' commands to the recorder: message 0xB83 sent to the window that
// registered as client 4, waiting until the recorder's user-interface thread handled it.
#include "KXDLL.h"

#include "LinkMem.h"
#include "Log.h"
#include "MessageBus.h"

namespace {

constexpr std::uint32_t kWmExCommand = fw::WM_USER + 0x783;  // 0xB83
static_assert(kWmExCommand == 0xB83);

enum ExCode : fw::WParam { kLoadConfig = 1, kSetDataPath = 2, kStart = 3, kStop = 4 };

// A text argument travels in the command text, written just before the send. Nothing is
// written when there is no recorder to read it.
bool SendToRecorder(ExCode code, fw::LParam lParam, const char* text) {
  KXSHAREDMEM* h = kx::g_link.header;
  if (!h) return false;
  const fw::Hwnd recorder = kx::Load(h->hClientWnd[KXCLIENT_RECORDER]);
  if (recorder == 0 || !fw::IsWindow(recorder)) return false;
  if (code == kLoadConfig || code == kSetDataPath) kx::PutText(h->szCommand, text);
  // What the recorder answers does not matter; that it handled the command does. A hung
  // recorder must not hang the outside program for ever.
  fw::LResult answer = 0;
  if (!fw::SendMessage(recorder, kWmExCommand, code, lParam, &answer, KXDLL_EXCOMMAND_TIMEOUT_MS)) {
    fw::LogLine(
        "KXDLL: command %d to the recorder's window %u was not handled (window gone "
        "or no answer within %d s)",
        static_cast<int>(code), static_cast<unsigned>(recorder), KXDLL_EXCOMMAND_TIMEOUT_MS / 1000);
    return false;
  }
  return true;
}

}  // namespace

extern "C" bool EX_LoadConfig(const char* path) { return SendToRecorder(kLoadConfig, 0, path); }
extern "C" bool EX_SetDataPath(const char* folderAndFile) {
  return SendToRecorder(kSetDataPath, 0, folderAndFile);
}
extern "C" bool EX_Start(int argument) { return SendToRecorder(kStart, argument, nullptr); }
extern "C" bool EX_Stop(void) { return SendToRecorder(kStop, 0, nullptr); }
