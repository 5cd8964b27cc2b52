// Resource, command, control and string ids of the data-window property dialogs, the data
// logger, the min/max window and the level monitor (display/res/DataWindows.qzr). The
// numbers are the system's.
#pragma once

// ---- dialogs
constexpr int IDD_EMPTY = 130;
constexpr int IDD_SYNCHRONPROPERTIES = 131;
constexpr int IDD_RECORDERNAME = 151;
constexpr int IDD_LOGGERPROPERTIES = 166;
constexpr int IDD_LOGCOLUMN = 172;
constexpr int IDD_MINMAXVALUES = 182;
constexpr int IDD_PEGELKANAL = 191;
constexpr int IDD_PEGELPROPERTIES = 192;
constexpr int IDD_TRIGGER = 199;
constexpr int IDD_FONTHEIGHT = 201;
constexpr int IDD_MINMAXKANAL = 253;

// ---- menus and tool bars
constexpr int IDR_LOGGERBAR = 155;         // print the last page, automatic printing
constexpr int IDR_POPUP_LOGGER = 164;      // context menu of the data logger
constexpr int IDR_POPUP_VIEWMINMAX = 166;  // context menu of the min/max window and level monitor

// ---- controls
constexpr int IDC_RECORDER_NAME = 1032;
constexpr int IDC_FONT_HEIGHT = 1014;
// CDlgSynchronProperties: range, unit and division of each of the three time ranges.
constexpr int IDC_SYN_RANGE0 = 1000;
constexpr int IDC_SYN_RANGE1 = 1002;
constexpr int IDC_SYN_RANGE2 = 1003;
constexpr int IDC_SYN_UNIT0 = 1009;
constexpr int IDC_SYN_UNIT1 = 1010;
constexpr int IDC_SYN_UNIT2 = 1011;
constexpr int IDC_SYN_DIV0 = 1001;
constexpr int IDC_SYN_DIV1 = 1004;
constexpr int IDC_SYN_DIV2 = 1005;
constexpr int IDC_SYN_SCROLL = 1013;
constexpr int IDC_SYN_GRID = 1018;
constexpr int IDC_SYN_SIGNALWIDTH = 1019;
constexpr int IDC_RADIO_FIRST = 1021;  // the first radio of a pair (0), the second is 1022
constexpr int IDC_RADIO_SECOND = 1022;
constexpr int IDC_LOG_RASTER = 1014;
constexpr int IDC_PRECISION = 1025;
// CDlgMinMaxValues
constexpr int IDC_MM_IST = 1020;
constexpr int IDC_MM_MIN = 1018;
constexpr int IDC_MM_MAX = 1019;
constexpr int IDC_MM_MEAN = 1022;
constexpr int IDC_MM_RMS = 1023;
constexpr int IDC_TOTZEIT = 1014;
constexpr int IDC_MM_MODE_ALL = 1186;
constexpr int IDC_MM_MODE_OVERFLOW = 1030;
constexpr int IDC_MM_MODE_SELECTED = 1021;
// CDlgPegelKanal
constexpr int IDC_PK_UPPER = 1019;
constexpr int IDC_PK_UPPER_WARN = 1020;
constexpr int IDC_PK_LOWER_WARN = 1015;
constexpr int IDC_PK_LOWER = 1014;
constexpr int IDC_PK_SOUND_TEXT = 1201;
constexpr int IDC_PK_SOUND = 1004;
constexpr int IDC_PK_WARNSOUND_TEXT = 1202;
constexpr int IDC_PK_WARNSOUND = 1005;
// CDlgTrigger
constexpr int IDC_TRG_PRETRIGGER = 1198;
constexpr int IDC_TRG_LEVEL = 1197;
constexpr int IDC_TRG_AUTO = 1200;
constexpr int IDC_TRG_MANUAL = 1199;

// ---- commands of the data logger
constexpr int ID_LOGGER_EMPTY = 32772;
constexpr int ID_LOGGER_PRINT = 32794;
constexpr int ID_LOGGER_AUTOPRINT = 32806;
constexpr int ID_LOGGER_PRINTER = 32808;
constexpr int ID_LOGGER_PROPERTIES = 32809;
constexpr int ID_LOGGER_FONT = 32810;
constexpr int ID_LOGGER_DELETE_COLUMN = 32827;
constexpr int ID_LOGGER_COLUMN_PROPERTIES = 32828;
// ---- commands of the min/max window and the level monitor
constexpr int ID_TABLE_DELETE = 32840;
constexpr int ID_TABLE_PROPERTIES = 32841;
constexpr int ID_TABLE_FONT = 32842;
constexpr int ID_TABLE_KANAL_PROPERTIES = 32843;

// ---- strings
constexpr int IDS_UNDEFINED_PRINTER = 3139;
constexpr int IDS_TIME_COLUMN = 3153;     // "Zeit" / "Time"
constexpr int IDS_NO_ROW_ON_PAGE = 3175;  // 3170 is the formula keypad's "Zeitkonstante"
