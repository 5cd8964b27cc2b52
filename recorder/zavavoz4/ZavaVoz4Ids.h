// Ids of the ZAVaVoz 4 card's dialogs, strings and pictures, shared by recorder/zavavoz4 and
// recorder/res/TolvarZavaVoz4.qzr. The column titles of the channel table are in the
// recorder's string table (TolvarStrings.qzr), for every card family's tables.
#pragma once

// ---- dialogs
constexpr int IDD_MODUL_PROPS = 183;      // CDlgModulProps: properties of a module
constexpr int IDD_NEW_IP_ADDRESS = 192;   // CDlgNewIPAddress: a new recorder address
constexpr int IDD_CAN_MODUL_PROPS = 202;  // CDlgCANModulProps: a bus module's ports
constexpr int IDD_VOZA_CONNECTION = 233;  // CDlgZAVaVoz4Connection: retry or offline
constexpr int IDD_VOZA_SCAN = 351;        // CDlgVOZAScan: the module finder
constexpr int IDD_ADD_VOZA_MODUL = 352;   // CDlgAddVOZAModul: the type of a new module
constexpr int IDD_COUNTER_PARAMS = 191;   // CDlgCounterParams: a speed channel's counter
constexpr int IDD_OUT6_CHANNELS = 235;    // CDlgOut6Channels: the measuring point of an output
constexpr int IDD_OPTIONAL_COLUMNS = 230;  // CDlgOptionalColumns: the optional table columns
constexpr int IDD_PLAY_CH10 = 238;         // CDlgPlayCH10: the medium recording to play
constexpr int IDD_SMM_TRIGGER = 227;       // CDlgSMMTrigger: the medium's start trigger
constexpr int IDD_VOZA_LINK_MODULE = 353;  // the link module (no command opens it)

// ---- controls
constexpr int IDC_VOZA_TRANSFER_ALL = 1007;  // 351: take all modules
constexpr int IDC_VOZA_RESCAN = 1008;        // 351: connect anew and scan
constexpr int IDC_VOZA_SET_IP = 1009;        // 351: a new address for the recorder
constexpr int IDC_VOZA_PING = 1015;
constexpr int IDC_VOZA_MODULE_LIST = 1052;
constexpr int IDC_VOZA_ASSIGN = 1078;  // drag mode: assign a serial number
constexpr int IDC_VOZA_INSERT = 1079;  // drag mode: insert a new module
constexpr int IDC_IP1 = 1108;          // the four octets (351, 192)
constexpr int IDC_IP2 = 1109;
constexpr int IDC_IP3 = 1110;
constexpr int IDC_IP4 = 1111;
constexpr int IDC_VOZA_UNIT_SERIAL = 1118;
constexpr int IDC_VOZA_UNIT_FIRMWARE = 1119;
constexpr int IDC_VOZA_USB = 1122;  // interface: USB/Firewire, Ethernet
constexpr int IDC_VOZA_ETHERNET = 1123;
constexpr int IDC_VOZA_DLL_TEXT = 1130;
constexpr int IDC_VOZA_PING_RESULT = 1133;

constexpr int IDC_ADD_MODUL_TYPE = 1101;  // 352: the type combo

constexpr int IDC_COUNTER_LEVEL = 1127;  // 191
constexpr int IDC_COUNTER_HOLDOFF = 1001;
constexpr int IDC_COUNTER_TEETH = 1128;
constexpr int IDC_COUNTER_ACCURACY = 1129;
constexpr int IDC_VOZA_CHANNEL_LIST = 1172;  // 235, 238
constexpr int IDC_COL_LABEL = 1027;          // 230
constexpr int IDC_COL_POLARITY = 1157;
constexpr int IDC_COL_TRUERANGE = 1028;
constexpr int IDC_SMM_ON = 1028;  // 227
constexpr int IDC_SMM_CHANNEL = 1003;
constexpr int IDC_SMM_LEVEL = 1158;
constexpr int IDC_SMM_PRETRIGGER = 1001;
constexpr int IDC_SMM_POSTTRIGGER = 1004;
constexpr int IDC_SMM_ELAPSE = 1005;
constexpr int IDC_SMM_RESTART = 1157;
constexpr int IDC_SMM_RETRIGGER = 1027;

constexpr int IDC_MODUL_SERIAL = 1000;  // 183, 202
constexpr int IDC_MODUL_NAME = 1001;
constexpr int IDC_MODUL_SELECT_FILE = 1007;  // 183
constexpr int IDC_MODUL_PLAY_LAST = 1157;
constexpr int IDC_MODUL_OUT_OFF = 1167;  // output mode radios 0..3
constexpr int IDC_MODUL_OUT_PC = 1168;
constexpr int IDC_MODUL_OUT_LOOP = 1169;
constexpr int IDC_MODUL_OUT_FILE = 1170;  // the play file
constexpr int IDC_MODUL_OUT_SMM = 1171;
constexpr int IDC_MODUL_OUT_GROUP = 1172;

constexpr int IDC_CAN_RATE1 = 1003;  // 202: bit rates of ports 1..6
constexpr int IDC_CAN_RATE2 = 1077;
constexpr int IDC_CAN_RATE3 = 1007;
constexpr int IDC_CAN_RATE4 = 1008;
constexpr int IDC_CAN_RATE5 = 1009;
constexpr int IDC_CAN_RATE6 = 1010;
constexpr int IDC_CAN_TERM1 = 1152;  // terminations of ports 1..6
constexpr int IDC_CAN_TERM2 = 1156;
constexpr int IDC_CAN_TERM3 = 1157;
constexpr int IDC_CAN_TERM4 = 1158;
constexpr int IDC_CAN_TERM5 = 1159;
constexpr int IDC_CAN_TERM6 = 1160;
constexpr int IDC_CAN_FLEXRAY_GROUP = 1161;

// ---- strings (TolvarZavaVoz4.qzr; 3134 to 3136 and 4051 are TolvarCan.qzr's, shared with
// the CAN card's found-modules window)
constexpr int IDS_VOZA_STATE = 3134;          // "Zustand" / "State"
constexpr int IDS_VOZA_ASSIGNED = 3135;       // "Zugewiesen" / "Assigned"
constexpr int IDS_VOZA_NEW = 3136;            // "Neu" / "New"
constexpr int IDS_VOZA_TYPE_MISMATCH = 4051;  // "Type of module are not the same"
constexpr int IDS_VOZA_LMF_NOT_FOUND = 4091;
constexpr int IDS_VOZA_LMF_FOUND = 4092;
constexpr int IDS_VOZA_UNKNOWN_MODULE = 4096;   // the recorder found an unknown module
constexpr int IDS_VOZA_SENSOR_MISMATCH = 3143;  // a dropped sensor does not fit the module
constexpr int IDS_VOZA_CAN_MISMATCH = 3159;     // dropped CAN signals onto no CAN port
constexpr int IDS_VOZA_FIBEX_MISMATCH = 3160;   // dropped FlexRay signals onto no FlexRay port

// ---- column titles of the channel table (TolvarStrings.qzr)
constexpr int IDS_COL_CHANNEL = 4000;
constexpr int IDS_COL_ON = 4001;
constexpr int IDS_COL_MNR = 4002;
constexpr int IDS_COL_NAME = 4003;
constexpr int IDS_COL_UNIT = 4004;
constexpr int IDS_COL_POL = 4005;
constexpr int IDS_COL_MR_FROM = 4006;
constexpr int IDS_COL_MR_TO = 4007;
constexpr int IDS_COL_MR_USER_FROM = 4008;
constexpr int IDS_COL_MR_USER_TO = 4009;
constexpr int IDS_COL_SENSOR = 4010;
constexpr int IDS_COL_SN = 4011;
constexpr int IDS_COL_CAN_ID = 4012;
constexpr int IDS_COL_DATA_BYTES = 4013;
constexpr int IDS_COL_START_BIT = 4014;
constexpr int IDS_COL_LENGTH = 4015;
constexpr int IDS_COL_FORMAT = 4016;
constexpr int IDS_COL_FACTOR = 4017;
constexpr int IDS_COL_OFFSET = 4018;
constexpr int IDS_COL_CLKRATE = 4019;
constexpr int IDS_COL_SENS = 4024;
constexpr int IDS_COL_NOM_VALUE = 4025;
constexpr int IDS_COL_BRIDGE = 4026;
constexpr int IDS_COL_SUPPLY = 4027;
constexpr int IDS_COL_AP = 4028;
constexpr int IDS_COL_SLOT_ID = 4029;
constexpr int IDS_COL_BYTE_ORDER = 4030;
constexpr int IDS_COL_V1 = 4058;
constexpr int IDS_COL_ENG_UNIT1 = 4059;
constexpr int IDS_COL_V2 = 4060;
constexpr int IDS_COL_ENG_UNIT2 = 4061;
constexpr int IDS_COL_COUPLING = 4067;
constexpr int IDS_COL_INPUT_TYPE = 4068;
constexpr int IDS_COL_INPUT = 4069;
constexpr int IDS_COL_FILTER = 4070;
constexpr int IDS_COL_RANGE = 4071;
constexpr int IDS_COL_CHG_FROM = 4082;
constexpr int IDS_COL_CHG_TO = 4083;
constexpr int IDS_COL_LABEL = 4084;
constexpr int IDS_COL_TERM = 4107;
constexpr int IDS_COL_POWER = 4115;
constexpr int IDS_COL_POLARISATION = 4116;

// ---- pictures: the type labels of the module captions and the port labels (4-bit, 13
// pixels high; generated by recorder/res/MakeZavaVoz4Labels.py)
constexpr int IDB_VOZA_DIC6B = 207;
constexpr int IDB_VOZA_CAN4F = 210;
constexpr int IDB_VOZA_SGU9 = 211;
constexpr int IDB_VOZA_CHG6 = 212;
constexpr int IDB_VOZA_DIC6L = 213;
constexpr int IDB_VOZA_DEBU = 214;
constexpr int IDB_VOZA_CAN = 215;
constexpr int IDB_VOZA_CAN1 = 216;
constexpr int IDB_VOZA_CAN2 = 217;
constexpr int IDB_VOZA_CAN3 = 218;
constexpr int IDB_VOZA_CAN4 = 219;
constexpr int IDB_VOZA_FLEXRAY1 = 209;
constexpr int IDB_VOZA_FLEXRAY2 = 220;
constexpr int IDB_VOZA_ANH100 = 221;
constexpr int IDB_VOZA_ANH101 = 222;
constexpr int IDB_VOZA_DIC24PLUS = 223;
constexpr int IDB_VOZA_DIC24DC = 224;
constexpr int IDB_VOZA_DIC24 = 208;
constexpr int IDB_VOZA_MIC6 = 226;
constexpr int IDB_VOZA_GIM282 = 227;
constexpr int IDB_VOZA_OUT6 = 228;
constexpr int IDB_VOZA_VIDEO = 225;  // the video clock channel's row (20 x 11)
