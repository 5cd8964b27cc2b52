// Ids of the recorder's option, live-value and list dialogs (TolvarDialogs.qzr), shared by
// recorder/ui and the resources. Control ids are the system's own; several dialogs reuse
// the same numbers for their controls.
#pragma once

// ---- the comment editor (modeless)
constexpr int IDD_COMMENT_EDITOR = 145;
constexpr int IDC_COMMENT_TEXT = 1057;
constexpr int IDC_COMMENT_DELETE = 1058;
constexpr int IDC_COMMENT_MINIMIZE = 1059;
constexpr int IDC_COMMENT_STAMP = 1063;

// ---- the microphone level
constexpr int IDD_MIC_LEVEL = 159;
constexpr int IDC_MIC_LEVEL = 1062;  // track bar: 100 - gain in percent
constexpr int IDC_MIC_BAR = 1064;    // frame of the level bar
constexpr int IDC_MIC_DEVICE = 1410;

// ---- the analysis program's autostart
constexpr int IDD_ZARVESK_AUTOSTART = 177;
constexpr int IDC_ZARVESK_NONE = 1100;  // radio group: start condition 0..2
constexpr int IDC_ZARVESK_AFTER_STOP = 1031;
constexpr int IDC_ZARVESK_EVERY_FILE = 1087;
constexpr int IDC_ZARVESK_VIDEO = 1095;
constexpr int IDC_ZARVESK_DOC = 1096;
constexpr int IDC_CHOOSE_DOCUMENT = 1007;  // also in 193

// ---- the module list (modeless)
constexpr int IDD_NAVIGATOR = 189;
constexpr int IDC_LIST_WINDOW_LIST = 1125;  // also in 354

// ---- the measuring-point number of a mark
constexpr int IDD_MNR_POSITION = 190;
constexpr int IDC_MNR_NUMBER = 1126;

// ---- the recorder's own autostart
constexpr int IDD_TOLVAR_AUTOSTART = 193;
constexpr int IDC_TOLVAR_NONE = 1131;  // radio group: mode 0..2
constexpr int IDC_TOLVAR_STORING = 1031;
constexpr int IDC_TOLVAR_NOT_STORING = 1134;
constexpr int IDC_TOLVAR_DOC = 1132;

// ---- the data-loss time-out
constexpr int IDD_DATA_LOSS_TIMEOUT = 208;
constexpr int IDC_DATA_LOSS_SECONDS = 1004;

// ---- the options of the ASCII export
constexpr int IDD_EXPORT_ASCII = 215;
constexpr int IDC_EXPORT_FRACTION = 1145;
constexpr int IDC_EXPORT_DELIMITER = 1146;
constexpr int IDC_EXPORT_WIDTH = 1148;
constexpr int IDC_EXPORT_POINT = 1149;  // radio group: decimal separator 0 point, 1 comma
constexpr int IDC_EXPORT_COMMA = 1042;
constexpr int IDC_EXPORT_X_COLUMN = 1150;
constexpr int IDC_EXPORT_EXPONENTIAL = 1151;  // radio group: 0 exponential, 1 fixed
constexpr int IDC_EXPORT_FIXED = 1107;
constexpr int IDC_EXPORT_NAMES = 1362;
constexpr int IDC_EXPORT_UNIT = 1431;

// ---- the two-point calibration
constexpr int IDD_KALIBRIERUNG = 231;
constexpr int IDC_CAL_LOADED_VALUE = 1001;  // "Bis": physical value of the loaded point
constexpr int IDC_CAL_LOADED_VOLTS = 1002;  // "BisUe"
constexpr int IDC_CAL_TAKE_UNLOADED = 1007;
constexpr int IDC_CAL_TAKE_LOADED = 1008;
constexpr int IDC_CAL_UNIT_UNLOADED = 1162;
constexpr int IDC_CAL_UNIT_LOADED = 1163;
constexpr int IDC_CAL_UNLOADED_VALUE = 1164;  // "Von"
constexpr int IDC_CAL_DISPLAY = 1165;         // mean and deviation, drawn by the timer
constexpr int IDC_CAL_UNLOADED_VOLTS = 1166;  // "VonUe"

// ---- the digital voltmeter
constexpr int IDD_DVM = 253;
constexpr int IDR_DVM_ACCEL = 253;
constexpr int IDC_DVM_FRAME = 1050;
constexpr int IDC_DVM_NEXT = 1051;
constexpr int IDC_DVM_PREVIOUS = 1052;
constexpr int IDC_DVM_VOLTS = 1064;  // radio group: 0 volts, 1 physical value
constexpr int IDC_DVM_PHYSICAL = 1065;
constexpr int ID_DVM_NEXT_CHANNEL = 32879;  // accelerators of 253
constexpr int ID_DVM_PREVIOUS_CHANNEL = 32880;

// ---- the error list (modeless)
constexpr int IDD_ERROR_LIST = 354;

// ---- strings
constexpr int IDS_COLUMN_CHANNEL = 4085;
constexpr int IDS_COLUMN_MESSAGE = 4086;
constexpr int IDS_REPEAT_UNLOADED = 4118;
constexpr int IDS_REPEAT_LOADED = 4119;
