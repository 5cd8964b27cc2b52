// The message codes the recorder, the display and outside programs exchange.
//
// The broadcast message: every program registers the window message named "Skorva" and
// posts it to all top-level windows with a code in wParam and an argument in lParam.
// Texts never travel in a message: the sender writes them into the link's command text
// (KX_WriteCommand) just before it posts, the receiver reads them with KX_ReadCommand.
// Message 0xB83 is what outside programs send to the recorder through the link's EX_
// functions. Only the codes live here; each program handles its own side.
#pragma once

#include <cstdint>

// Name of the registered broadcast message (RegisterWindowMessage gives each program the
// same number for it; the programs keep it as g_nBroadcastMsg).
inline constexpr const char* NOTIFY_MESSAGE_NAME = "Skorva";

// wParam of the broadcast message. The comment names the direction and the argument.
enum NotifyCode : int {
  NOTIFY_STARTED = 1,          // recorder -> display: a measurement started
  NOTIFY_STOPPED = 2,          // recorder -> display: the measurement stopped
  NOTIFY_START = 3,            // display -> recorder: start a measurement when idle
  NOTIFY_STOP = 4,             // display -> recorder: stop the measurement
  NOTIFY_SHOW_RECORDER = 5,    // display -> recorder: bring the recorder's window to the front
  NOTIFY_DATAFILE = 6,         // recorder -> display; text: data-file path, or the recorder's
                               // text for a measurement without storing
  NOTIFY_STATE = 7,            // recorder -> display; lParam: a RecorderState
  NOTIFY_CONFIG_SAVED = 8,     // recorder -> display; text: configuration path (the display
                               // saves its layout beside it with ".skv")
  NOTIFY_CONFIG_OPENED = 9,    // recorder -> display; text: configuration path (the display
                               // opens the layout beside it with ".skv")
  NOTIFY_NOT_RUNNING = 10,     // recorder -> display: after each channel publication
  NOTIFY_CHANNELS = 11,        // recorder -> display: rebuild the channel list; lParam 0 after
                               // a publication, 1 after open, visualisation, focus loss
  NOTIFY_REFRESH = 12,         // recorder -> display: redraw all windows
  NOTIFY_CHANNELS_END = 13,    // recorder -> display: last code of a publication; no action
  NOTIFY_QUIT = 14,            // recorder -> display: the recorder exits, the display quits
  NOTIFY_SHOW = 15,            // recorder -> display: show the display's window
  NOTIFY_ANALYSE = 16,         // either way; text: data-file path for the analysis program
  NOTIFY_START_NO_STORE = 17,  // display -> recorder: start without storing
  NOTIFY_NEW_FILE = 18,        // outside -> recorder; text: the new data-file path
  NOTIFY_CLOSE_FILE = 19,      // outside -> recorder: close the data file, storing pauses
  NOTIFY_OPEN_CONFIG = 20,     // outside -> recorder; text: configuration path to open
  NOTIFY_SAVE_CONFIG = 21,     // outside -> recorder; text: path to save the configuration under
  NOTIFY_EXIT = 22,            // outside -> recorder: quit
  NOTIFY_READY = 23,           // recorder -> display; lParam 1: ready mode entered (start
                               // buttons on), 0: left (start buttons off)

  // Codes 24 to 49 are not used.
  NOTIFY_ANALOG_OUT = 50,        // outside -> recorder: 50..65 set analog output code - 50
  NOTIFY_ANALOG_OUT_LAST = 65,   //   (0 to 15) to NOTIFY_ANALOG_OUT_VOLTS; lParam ignored
  NOTIFY_DIGITAL_OUT = 66,       // outside -> recorder: 66..97 set digital output code - 34
  NOTIFY_DIGITAL_OUT_LAST = 97,  //   (32 to 63) to lParam
  NOTIFY_DIGITAL_IN = 98,        // outside -> recorder: 98..129 return digital input
  NOTIFY_DIGITAL_IN_LAST = 129,  //   code - 2 (96 to 127) as the message result
  NOTIFY_OPTION = 130,           // outside -> recorder: the device option lParam
  // Codes above 130 are not used.
};

// The value every analog-output code sets.
inline constexpr double NOTIFY_ANALOG_OUT_VOLTS = -5.0;

constexpr bool IsAnalogOutCode(int code) {
  return code >= NOTIFY_ANALOG_OUT && code <= NOTIFY_ANALOG_OUT_LAST;
}
constexpr bool IsDigitalOutCode(int code) {
  return code >= NOTIFY_DIGITAL_OUT && code <= NOTIFY_DIGITAL_OUT_LAST;
}
constexpr bool IsDigitalInCode(int code) {
  return code >= NOTIFY_DIGITAL_IN && code <= NOTIFY_DIGITAL_IN_LAST;
}
// The output or input a code addresses (valid for codes of its range only).
constexpr int AnalogOutIndex(int code) { return code - NOTIFY_ANALOG_OUT; }  // 0..15
constexpr int DigitalOutIndex(int code) { return code - 34; }                // 32..63
constexpr int DigitalInIndex(int code) { return code - 2; }                  // 96..127

// True for the codes whose sender writes a text into the command text before posting.
constexpr bool NotifyCarriesText(int code) {
  return code == NOTIFY_DATAFILE || code == NOTIFY_CONFIG_SAVED || code == NOTIFY_CONFIG_OPENED ||
         code == NOTIFY_ANALYSE || code == NOTIFY_NEW_FILE || code == NOTIFY_OPEN_CONFIG ||
         code == NOTIFY_SAVE_CONFIG;
}

// lParam of NOTIFY_STATE.
enum RecorderState : int {
  RECORDER_STATE_OFF = 0,
  RECORDER_STATE_RUNNING = 1,
  RECORDER_STATE_START_TRIGGER = 2,      // the start trigger fired
  RECORDER_STATE_STOP_TRIGGER = 3,       // the stop trigger fired
  RECORDER_STATE_WAIT_START_TRIGGER = 4  // armed, waiting for the start trigger
};

// Message of outside programs to the recorder's main window (WM_USER + 0x783), sent by
// EX_LoadConfig, EX_SetDataPath, EX_Start and EX_Stop to the window of client 4.
inline constexpr std::uint32_t WM_EXCOMMAND = 0x0400 + 0x783;
static_assert(WM_EXCOMMAND == 0xB83);

// wParam of WM_EXCOMMAND.
enum ExCommand : int {
  EXCOMMAND_LOAD_CONFIG = 1,    // text: configuration path to open
  EXCOMMAND_SET_DATA_PATH = 2,  // text: data folder and file name
  EXCOMMAND_START = 3,          // start a measurement (lParam: the caller's argument)
  EXCOMMAND_STOP = 4            // stop the measurement
};
