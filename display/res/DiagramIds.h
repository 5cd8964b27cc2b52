// Resource, command, control and string ids of the line recorder window, the channel
// table and the diagram dialogs (display/res/Diagrams.qzr). The numbers are the system's.
#pragma once

// ---- menus of the line recorder
constexpr int IDR_SYNCHRON_ROW = 133;  // context menu over a row
constexpr int IDR_SYNCHRON = 150;      // context menu elsewhere in the window

// ---- dialogs
constexpr int IDD_YPARAMETER = 137;
constexpr int IDD_COLORPALETTE = 138;
constexpr int IDD_DIAGRAMMTYP = 146;
constexpr int IDD_KANALAUSWAHL = 147;
constexpr int IDD_DEFAULTCOLORS = 164;
constexpr int IDD_XYKANAL = 170;
constexpr int IDD_COLOR = 178;
constexpr int IDD_YPARAMETER_FFT = 351;

// ---- controls
constexpr int IDC_RANGE_0 = 1028;  // the three time ranges of the line recorder
constexpr int IDC_RANGE_1 = 1029;
constexpr int IDC_RANGE_2 = 1030;
constexpr int IDC_KANAL_LIST = 1051;  // the channel table's list
constexpr int IDC_TYP_LIST = 1023;
constexpr int IDC_AUSWAHL_LIST = 1027;
constexpr int IDC_XY_X = 1004;
constexpr int IDC_XY_Y = 1050;
constexpr int IDC_YHIGH = 1005;
constexpr int IDC_YLOW = 1006;
constexpr int IDC_BIPOLAR = 1007;
constexpr int IDC_DELETE_KANAL = 1008;
constexpr int IDC_COLOR_COMBO = 1182;
// CDlgDefaultColors: channels 1..8, diagram background, grid, window background, label.
constexpr int IDC_DEF_KANAL1 = 1018;
constexpr int IDC_DEF_KANAL2 = 1021;
constexpr int IDC_DEF_KANAL3 = 1022;
constexpr int IDC_DEF_KANAL4 = 1024;
constexpr int IDC_DEF_KANAL5 = 1023;
constexpr int IDC_DEF_KANAL6 = 1025;
constexpr int IDC_DEF_KANAL7 = 1026;
constexpr int IDC_DEF_KANAL8 = 1027;
constexpr int IDC_DEF_DIAGBACK = 1173;
constexpr int IDC_DEF_GRID = 1174;
constexpr int IDC_DEF_WINBACK = 1175;
constexpr int IDC_DEF_LABEL = 1176;
// CDlgColorPalette: entries 0..15.
constexpr int IDC_PAL_0 = 1006;
constexpr int IDC_PAL_1 = 1008;
constexpr int IDC_PAL_2 = 1011;  // 1011..1024 for entries 2..15

// ---- commands of the line recorder
constexpr int ID_DELETE_DIAGRAMM = 32771;
constexpr int ID_SYNCHRON_COLORS = 32832;
constexpr int ID_SYNCHRON_PROPERTIES = 32835;
constexpr int ID_DELETE_ALL_DIAGRAMS = 32859;
constexpr int ID_STORE_TEMPLATE = 32907;

// ---- strings
constexpr int IDS_DIAG_LANGUAGE = 3151;  // "D" German, "E" English
constexpr int IDS_UNIT_HOURS = 3152;     // "Std" / "h"
constexpr int IDS_ALL_KANAELE = 3165;    // "Alle Kanäle im Diagramm"
constexpr int IDS_KANAL_CAPTION = 3166;  // "Kanal:"
constexpr int IDS_EQUAL_LIMITS = 3185;   // the y dialogs refuse a range of nothing
