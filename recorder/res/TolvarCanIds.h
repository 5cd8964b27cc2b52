// Resource ids of the CAN card's windows (TolvarCan.qzr): the module dialogs, the
// found-modules window, the CAN controller settings, and the CAN card's strings. The
// card classes of recorder/bus and the recorder's user interface share them.
#pragma once

// ---- Dialogs
constexpr int IDD_CAN_MODULE_TYPE = 163;        // CDlgModulTyp
constexpr int IDD_CAN_THERMO_SCAN_MINI = 165;   // CDlgThermoScanMini
constexpr int IDD_CAN_FOUND_MODULES = 174;      // CDlgCSMScan, modeless
constexpr int IDD_CAN_CONTROLLER = 172;         // CDlgCANController
constexpr int IDD_CAN_USB_DELAY = 178;          // CDlgCANUsbDelay
constexpr int IDD_CAN_AD_SCAN_MINI = 347;       // CDlgADScanMini
constexpr int IDD_CAN_COUNTER_SCAN_MINI = 348;  // CDlgCounterScanMini
constexpr int IDD_CAN_AD_SCAN = 349;            // CDlgADScan (AD-Scan and DUAL-Scan)
constexpr int IDD_CAN_TRIGGER_MODULE = 196;     // CDlgCANTriggerModul

// ---- Controls of the module dialogs
constexpr int IDC_CANMOD_SN = 1000;          // serial number
constexpr int IDC_CANMOD_TYPE = 1003;        // module type (163)
constexpr int IDC_CANMOD_FORMAT = 1003;      // byte order (165, 347, 348, 349)
constexpr int IDC_CANMOD_ID = 1005;          // CAN identifier text
constexpr int IDC_CANMOD_CLOCK = 1074;       // clock in msec
constexpr int IDC_CANMOD_SUPPLY = 1076;      // sensor supply (347)
constexpr int IDC_CANMOD_CHANNELS = 1080;    // channel count (349)
constexpr int IDC_CANMOD_RESOLUTION = 1085;  // resolution (165)

// ---- Controls of the found-modules window
constexpr int IDC_CSM_LIST = 1052;
constexpr int IDC_CSM_ASSIGN = 1078;  // drag mode 0: assign the serial number
constexpr int IDC_CSM_INSERT = 1079;  // drag mode 1: insert a new module
constexpr int IDC_CSM_TAKE = 1007;    // take every found module over

// ---- Controls of the CAN controller and CAN-USB delay settings
constexpr int IDC_CANCTL_BITRATE1 = 1003;
constexpr int IDC_CANCTL_BITRATE2 = 1077;
constexpr int IDC_CANCTL_MODULES1 = 1082;
constexpr int IDC_CANCTL_MODULES2 = 1027;
constexpr int IDC_CANCTL_DELAY = 1000;

// ---- Controls of the trigger-module dialog
constexpr int IDC_CANTRG_PORT = 1003;
constexpr int IDC_CANTRG_ID = 1005;
constexpr int IDC_CANTRG_SCAN = 1007;
constexpr int IDC_CANTRG_PROG = 1008;
constexpr int IDC_CANTRG_DEC = 1102;
constexpr int IDC_CANTRG_HEX = 1135;
constexpr int IDC_CANTRG_INFO = 1136;
constexpr int IDC_CANTRG_BITRATE = 1139;
constexpr int IDC_CANTRG_STATE = 1140;  // what the scan is trying

// ---- Strings of the CAN card
constexpr int IDS_CAN_NOT_CONNECTED = 3133;
constexpr int IDS_CAN_STATE = 3134;
constexpr int IDS_CAN_ASSIGNED = 3135;
constexpr int IDS_CAN_NEW = 3136;
constexpr int IDS_CAN_FREE_TABLE_USED = 3137;
constexpr int IDS_CAN_COL_CHANNEL = 4000;  // 4000..4018: the column headers
constexpr int IDS_CAN_WRITE_FAILED = 4050;
constexpr int IDS_CAN_TYPES_DIFFER = 4051;
constexpr int IDS_CAN_NO_DEVICE = 4052;
constexpr int IDS_CAN_FREE_TABLE_LAST = 4053;
constexpr int IDS_CAN_NO_SERVER = 4054;
constexpr int IDS_CAN_PORT_FAILED = 4055;
constexpr int IDS_CAN_TOO_MANY_PORTS = 4056;
constexpr int IDS_CAN_COL_V1 = 4058;  // 4058..4061: the voltage columns
constexpr int IDS_CAN_EXPORT_MINI_ONLY = 4072;
constexpr int IDS_CANTRG_TIP_SCAN = 4109;
constexpr int IDS_CANTRG_TIP_ID = 4110;
constexpr int IDS_CANTRG_TIP_BITRATE = 4111;
constexpr int IDS_CANTRG_TIP_PORT = 4112;
constexpr int IDS_CANTRG_TIP_PROG = 4113;
constexpr int IDS_CAN_NO_VIDEO_CTRL_ID = 3155;  // the program's string table holds it
