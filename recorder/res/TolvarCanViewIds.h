// Resource ids of the CAN viewer and the navigator (TolvarCanView.qzr): the viewer's menu
// and tool bar 169 with its commands, the CAN-out dialog 102, the properties 188 and the
// strings of both windows.
#pragma once

// ---- The viewer's menu (view modes) and tool bar
constexpr int IDR_CANVIEWER = 169;
constexpr int ID_CANVIEW_TABLE = 32858;       // view mode 0: the newest frame per identifier
constexpr int ID_CANVIEW_STATISTICS = 32859;  // view mode 1: messages per second, jitter
constexpr int ID_CANVIEW_EXPORT = 32857;
constexpr int ID_CANVIEW_RECORD = 32887;
constexpr int ID_CANVIEW_STOP_RECORD = 32888;
constexpr int ID_CANVIEW_PLAY = 32890;
constexpr int ID_CANVIEW_STOP = 32892;
constexpr int ID_CANVIEW_PAUSE = 32893;
constexpr int ID_CANVIEW_PROPERTIES = 32895;
constexpr int ID_CANVIEW_CLEAR = 32896;
constexpr int ID_CANVIEW_CANOUT = 32897;

// ---- Dialogs
constexpr int IDD_CANOUT = 102;         // CDlgCANOut
constexpr int IDD_CANVIEW_PROPS = 188;  // CDlgCANViewerProps

// ---- Controls of CDlgCANOut
constexpr int IDC_CANOUT_ID = 1005;
constexpr int IDC_CANOUT_DLC = 1009;
constexpr int IDC_CANOUT_BYTE1 = 1011;  // bytes 1 to 7: 1011 to 1017; byte 8: 1021
constexpr int IDC_CANOUT_BYTE8 = 1021;
constexpr int IDC_CANOUT_DEC = 1102;
constexpr int IDC_CANOUT_HEX = 1031;
constexpr int IDC_CANOUT_STARTBIT = 1103;
constexpr int IDC_CANOUT_LENGTH = 1001;
constexpr int IDC_CANOUT_FROM = 1004;
constexpr int IDC_CANOUT_TO = 1006;
constexpr int IDC_CANOUT_DELTA = 1010;
constexpr int IDC_CANOUT_CYCLIC = 1114;
constexpr int IDC_CANOUT_MSEC = 1115;
constexpr int IDC_CANOUT_REPEAT = 1117;
constexpr int IDC_CANOUT_START = 1007;
constexpr int IDC_CANOUT_STOP = 1116;
constexpr int IDC_CANOUT_TAKE = 1008;

// ---- Controls of CDlgCANViewerProps
constexpr int IDC_CANPROP_RECORD_FILE = 1009;
constexpr int IDC_CANPROP_RECORD_NAME = 1109;
constexpr int IDC_CANPROP_CONVERT = 1008;
constexpr int IDC_CANPROP_PLAY_FILE = 1007;
constexpr int IDC_CANPROP_PLAY_NAME = 1106;
constexpr int IDC_CANPROP_DIVIDER = 1107;
constexpr int IDC_CANPROP_LOOP = 1105;
constexpr int IDC_CANPROP_FILTER_OFF = 1108;  // radio group: 1108, 1031, 1087
constexpr int IDC_CANPROP_FILTER_ONLY = 1031;
constexpr int IDC_CANPROP_FILTER_BUT = 1087;
constexpr int IDC_CANPROP_FILTER = 1001;
constexpr int IDC_CANPROP_TIME_OFF = 1112;  // radio group: 1112, 1111
constexpr int IDC_CANPROP_TIME_ON = 1111;
constexpr int IDC_CANPROP_FROM = 1113;
constexpr int IDC_CANPROP_TO = 1002;

// ---- Strings
constexpr int IDS_CANVIEW_NO_RECORD_FILE = 4440;  // "Filename in Eigenschaftsdialog definieren"
constexpr int IDS_CANVIEW_BAD_PLAY_FILE = 4441;   // "ungültiger Filename für Ausgabe"
constexpr int IDS_CANVIEW_STOP_REPLAY = 4442;     // "Wiedergabe stoppen!"
constexpr int IDS_CANVIEW_LEFTOVER = 4443;        // the bytes of a partial last frame
constexpr int IDS_CANVIEW_BAD_FILTER = 4444;
constexpr int IDS_CANVIEW_BAD_TIME = 4445;
constexpr int IDS_CANVIEW_DROPPED = 4446;  // identifiers without room, in the title
constexpr int IDS_CANVIEW_CONVERT_OVERWRITE = 4447;
constexpr int IDS_CANVIEW_CONVERT_FAILED = 4448;
constexpr int IDS_CANVIEW_CONVERTED = 4449;
constexpr int IDS_CANVIEW_NO_LOG = 4450;  // the card's plug-in gives no CAN log
constexpr int IDS_CANVIEW_RECORD_FAILED = 4451;
constexpr int IDS_CANOUT_BAD_NUMBER = 4452;  // a text of the CAN-out dialog is no number
constexpr int IDS_CANOUT_BAD_FIELD = 4453;   // the value field does not fit the frame
