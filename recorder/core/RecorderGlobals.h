// Process-wide values of the recorder that the card base reads and writes: the
// recording switches kept in the card's settings text, the CAN settings held by the
// application, the main window, and the broadcast of notification codes.
//
// They live here, below the application, so that the core and the card classes need
// nothing above them. The application sets them at start (and the main frame and the
// document change them by their commands); everything here is used on the window thread.
#pragma once

#include <cstdint>
#include <string>

#include "MessageBus.h"

// Sound recording with a measurement is switched on (card setting "SoundRecorder").
extern bool g_bSoundRecorder;
// Video recording with the video recorder program is switched on ("VideoRecorder").
extern bool g_bVideoRecording;
// The video recorder program was found at start; without it video recording stays off.
extern bool g_bVideoProgramPresent;
// CAN messages are recorded in raw form into a ".crd" file beside the data file.
extern bool g_bCANRawRecording;
// The CAN bit rates of port 1 and port 2 held by the application (texts, "500000").
extern std::string g_strCANBitrate1;
extern std::string g_strCANBitrate2;
// The delay of the CAN-USB hardware the Multichoice and ZAVaVoz 4 cards write into their
// data headers ("CanUsbDelay" of the settings).
extern std::string g_strCanUsbDelay;
// CAN measurement modules are connected to port 1, to port 2 (the CAN controller
// settings; the CAN card scans and programs only the enabled ports).
extern bool g_bCANModulEnable1;
extern bool g_bCANModulEnable2;
// Which text of a signal-database entry becomes a CAN channel's name: false its type
// ("Typ:"), true its designation ("Bezeichnung:"); profile "Einstellungen"/"ImportCANName".
extern bool g_bImportCANName;
// The main frame window (0 until the application made it).
extern fw::Hwnd g_hMainWnd;
// The number of the registered broadcast message "Skorva" (0 until registered;
// BroadcastNotify registers it on first use).
extern std::uint32_t g_nBroadcastMsg;

// Private messages of the recorder's windows.
inline constexpr std::uint32_t WM_ACQ_END = fw::WM_USER + 6;
inline constexpr std::uint32_t WM_ACQ_FILENO = fw::WM_USER + 7;
inline constexpr std::uint32_t WM_MODIFIED = fw::WM_USER + 9;
inline constexpr std::uint32_t WM_FORM_TAKE_VALUES = fw::WM_USER + 10;
inline constexpr std::uint32_t WM_BRING_TO_FRONT = fw::WM_USER + 11;
inline constexpr std::uint32_t WM_VIDEO_SWITCH = fw::WM_USER + 16;
inline constexpr std::uint32_t WM_ACQ_FILE_DONE = fw::WM_USER + 18;
// To the control form from a card that set its own sample clock (the CAN card from its
// modules): the form shows the card's clock and takes its values anew.
inline constexpr std::uint32_t WM_FORM_SHOW_CLOCK = fw::WM_USER + 26;
// To the main window: show a channel (wParam 1, lParam the channel) or a module (wParam
// 0, lParam its index) in the active configuration's table.
inline constexpr std::uint32_t WM_SHOW_CHANNEL = fw::WM_USER + 21;
// To the main window from the comment editor: a mark at the present frame, and the
// editor's text into the card's comment.
inline constexpr std::uint32_t WM_ADD_MARKER = fw::WM_USER + 23;
inline constexpr std::uint32_t WM_TAKE_COMMENT = fw::WM_USER + 24;

// Posts the broadcast message with a notification code to every program's windows.
void BroadcastNotify(int code, fw::LParam lParam = 0);
// Writes text into the link's command text, then broadcasts the code; on the GUI thread it
// returns once the other programs handled it (read the text), or after a few seconds.
void BroadcastNotifyText(int code, const std::string& text, fw::LParam lParam = 0);
// Posts a message to the main frame when there is one.
void PostToMainWnd(std::uint32_t msg, fw::WParam wParam = 0, fw::LParam lParam = 0);
