// Templates and controls of the device set-up dialogs (recorder/res/TolvarSetup.qzr).
#pragma once

constexpr int IDD_BOARD_DT = 140;
constexpr int IDD_BOARD_TBX27 = 142;
constexpr int IDD_BOARD_DSP = 143;
constexpr int IDD_MGC_INTERFACE = 160;
constexpr int IDD_WAIT_MESSAGE = 180;
constexpr int IDD_GPS_INTERFACE = 200;
constexpr int IDD_BOARD_MC = 252;
constexpr int IDD_BOARD_DTVTBS = 254;

constexpr int IDC_SETUP_ADDRESS = 1000;  // base address (hexadecimal text)
constexpr int IDC_SETUP_BOARD = 1003;    // board combo, interrupt combo
constexpr int IDC_SETUP_RADIO2 = 1031;   // the second button of every first radio group
constexpr int IDC_SETUP_SINGLE = 1054;   // input mode: single ended / differential
constexpr int IDC_SETUP_RANGE = 1059;    // input range combo
constexpr int IDC_SETUP_VTC = 1060;
constexpr int IDC_SETUP_VTIC = 1061;
constexpr int IDC_SETUP_PARALLEL = 1065;  // MGC interface: parallel / network
constexpr int IDC_SETUP_RANGE10 = 1068;   // DSP input range: +-10 V / +-5 V
constexpr int IDC_SETUP_CAN_NONE = 1086;  // CAN hardware: none, Vector, Kvaser, Eberspaecher
constexpr int IDC_SETUP_CAN_VECTOR = 1087;
constexpr int IDC_SETUP_CAN_KVASER = 1088;
constexpr int IDC_SETUP_CAN_EBERSPAECHER = 1089;
constexpr int IDC_SETUP_VTBS_NONE = 1092;
constexpr int IDC_SETUP_IP1 = 1108;  // IP address octets 1108..1111
constexpr int IDC_SETUP_IP4 = 1111;
constexpr int IDC_SETUP_BITRATE = 1139;
constexpr int IDC_SETUP_DATABITS = 1146;
constexpr int IDC_SETUP_STOPBITS = 1147;
constexpr int IDC_SETUP_PARITY = 1148;
constexpr int IDC_SETUP_COM = 1149;
constexpr int IDC_SETUP_SCALE_MIN = 1151;  // coordinate scale: Min*100000 / degrees
constexpr int IDC_SETUP_LZB = 1153;
constexpr int IDC_SETUP_WAIT_TEXT = 1001;

// The bus and time-out dialogs (DlgBusBitrate.h, DlgTimeout.h).
constexpr int IDD_TIMEOUT = 205;
constexpr int IDD_CAN_BUS = 355;
constexpr int IDD_FLEXRAY_BUS = 356;
constexpr int IDC_BUS_BITRATE = 1003;
constexpr int IDC_TIMEOUT_TEXT = 1000;
