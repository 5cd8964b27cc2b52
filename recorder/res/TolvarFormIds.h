// Ids of the two views of a configuration window: the recording control form (dialog
// 103) with its controls and strings, and the pop-up menus of the channel table. Shared by
// recorder/ui and recorder/res/TolvarForm.qzr.
#pragma once

// ---- the recording control form
constexpr int IDD_FORM_DSP = 103;

constexpr int IDC_START_TRIGGER = 1003;  // start-trigger channel ("-NONE-" first)
constexpr int IDC_STOP_TRIGGER = 1004;   // stop-trigger channel (string 3141 first)
constexpr int IDC_SMM_TRIGGER = 1008;    // "Trg.": recorder-trigger settings (ZAVaVoz 4)
constexpr int IDC_START_SLOPE = 1009;    // "+" / "-"
constexpr int IDC_STOP_SLOPE = 1015;
constexpr int IDC_DATA_FOLDER = 1020;  // shows the folder, opens the folder picker
constexpr int IDC_CLOCK_UNIT = 1032;   // unit text of the external clock
constexpr int IDC_EXTERN_CLOCK = 1033;
constexpr int IDC_CLOCK = 1034;  // clock value
constexpr int IDC_DIVIDER = 1035;
constexpr int IDC_START_LEVEL = 1036;
constexpr int IDC_STOP_LEVEL = 1037;
constexpr int IDC_POST_TRIGGER = 1038;  // seconds after the stop trigger
constexpr int IDC_FILE_NAME = 1039;
constexpr int IDC_LAST_FILE_NO = 1040;
constexpr int IDC_AUTO_RESTART = 1041;
constexpr int IDC_FILE_RING = 1042;
constexpr int IDC_DURATION = 1043;
constexpr int IDC_PRE_TRIGGER = 1044;  // seconds before the start trigger
constexpr int IDC_CURRENT_NO = 1047;
constexpr int IDC_DURATION_UNIT = 1048;
constexpr int IDC_CLOCK_LIST = 1049;  // clock unit, or the clock itself (TBX27, MGC)
constexpr int IDC_CLOCK2 = 1051;      // second clock (MGC)
constexpr int IDC_MAX_TIME = 1055;    // "Max:" record time on the disk
constexpr int IDC_UNIT_LABEL = 1069;
constexpr int IDC_DIVIDER_LABEL = 1070;  // "Teiler:", "Takt2" for MGC
constexpr int IDC_16BIT = 1072;
constexpr int IDC_32BIT = 1073;
constexpr int IDC_STORE_NONE = 1142;  // storage medium radio group: 0 1142, 1 1145,
constexpr int IDC_STORE_SMM = 1143;   // 2 1143, 3 1144
constexpr int IDC_STORE_PC_SMM = 1144;
constexpr int IDC_STORE_PC = 1145;
constexpr int IDC_STOP_TRIGGER_LABEL = 1154;
constexpr int IDC_POST_TRIGGER_LABEL = 1155;
constexpr int IDC_STOP_LEVEL_LABEL = 1156;
constexpr int IDC_START_WITH_MEDIUM = 1160;

constexpr int IDS_FORM_NO_CHANNELS = 3139;  // "Max:" without channels (TolvarStrings.qzr)
constexpr int IDS_MEASURING_TIME = 3141;    // first entry of the stop-trigger list
constexpr int IDS_TIP_DATA_FOLDER = 4097;
constexpr int IDS_TIP_FILE_NAME = 4098;
constexpr int IDS_TIP_LAST_FILE_NO = 4099;
constexpr int IDS_TIP_CURRENT_NO = 4100;
constexpr int IDS_TIP_AUTO_RESTART = 4101;
constexpr int IDS_TIP_FILE_RING = 4102;
constexpr int IDS_DROP_REFUSED = 4190;  // a dropped channel list that cannot be taken

// ---- the channel table: pop-up menus (each one's first sub-menu is shown)
constexpr int IDM_TABLE_CHANNEL = 158;      // a channel cell
constexpr int IDM_TABLE_MODULE = 159;       // a CAN module caption
constexpr int IDM_TABLE_EMPTY = 170;        // no module yet
constexpr int IDM_TABLE_VOZA_MODULE = 179;  // a ZAVaVoz 4 module caption
constexpr int IDM_TABLE_FREE_CAN = 180;     // the free CAN table

// Commands of the table's menus.
constexpr int ID_TABLE_DVM = 32919;
constexpr int ID_TABLE_COPY = 57634;
constexpr int ID_TABLE_CUT = 57635;
constexpr int ID_TABLE_PASTE = 57637;
constexpr int ID_TABLE_DELETE = 32861;
constexpr int ID_TABLE_CAN_TRIGGER = 32867;
constexpr int ID_TABLE_RPM = 32906;
constexpr int ID_TABLE_VIDEO_CLOCK = 32941;
constexpr int ID_TABLE_CALIBRATE = 32951;
constexpr int ID_TABLE_INSERT_MODULE = 32842;
constexpr int ID_TABLE_APPEND_MODULE = 32845;
constexpr int ID_TABLE_REMOVE_MODULE = 32843;
constexpr int ID_TABLE_MODULE_PROPS = 32847;
constexpr int ID_TABLE_EXPORT_DBC = 32876;
constexpr int ID_TABLE_EXPORT_CAN_DB = 32871;
constexpr int ID_TABLE_PROPERTIES = 32885;
