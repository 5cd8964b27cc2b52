// Resource, command, control and string ids of the combined page, its diagrams' and layout
// objects' property pages, the formula box's keypad and its parameter dialogs, and the
// splash picture (display/res/Kombi.qzr). The numbers are the system's.
#pragma once

// ---- menus and bars (tool bar 185 is IDR_RECORDERBAR of SkorvaIds.h)
constexpr int IDR_KOMBI_DIAGRAMM = 132;  // on a diagram
constexpr int IDR_KOMBI_PAGE = 152;      // on free space
constexpr int IDR_KOMBI_OBJECT = 163;    // on a layout object

// ---- dialogs
constexpr int IDD_PROP_ZEIT_KANAL = 144;    // CPropPageDiagrammZeit
constexpr int IDD_PROP_ZEIT_GENERAL = 148;  // CPropPageDiagrammZeit1
constexpr int IDD_PROP_NUM_KANAL = 145;     // CPropPageDiagrammNum
constexpr int IDD_PROP_NUM_GENERAL = 165;   // CPropPageDiagrammNum1
constexpr int IDD_PROP_RUND = 154;          // CPropPageDiagrammRund
constexpr int IDD_PROP_XY = 168;            // CPropPageDiagrammXY
constexpr int IDD_CALC_KEYPAD = 157;
constexpr int IDD_PROP_RUND_CALC = 158;  // CPropPageDiagrammRundCalc
constexpr int IDD_PROP_BAR = 160;        // CPropPageDiagrammBar
constexpr int IDD_PROP_LAYOUT_TEXT = 161;
constexpr int IDD_PROP_LAYOUT_RECT = 162;
constexpr int IDD_PROP_LAYOUT_BMP = 167;
constexpr int IDD_SOUND_PRESSURE = 204;
constexpr int IDD_CALC_WINDOW = 215;
constexpr int IDD_BUTTERWORTH = 352;

// ---- controls of the time diagram's general page (148)
constexpr int IDC_ZG_XRANGE = 1000;
constexpr int IDC_ZG_SCROLLRANGE = 1013;
constexpr int IDC_ZG_UNIT = 1015;
constexpr int IDC_ZG_LEGEND = 1016;
constexpr int IDC_ZG_GRID = 1018;
constexpr int IDC_ZG_XDIV = 1019;
constexpr int IDC_ZG_VERTICAL = 1033;
constexpr int IDC_ZG_COLOR_DIAG = 1181;
constexpr int IDC_ZG_COLOR_GRID = 1184;
constexpr int IDC_ZG_COLOR_LABEL = 1185;
constexpr int IDC_ZG_SCROLL = 1212;
constexpr int IDC_ZG_SCOPE = 1213;  // first of the radio group: 0 scope, 1 scroll
// ---- controls of the time diagram's channel page (144)
constexpr int IDC_ZK_YHIGH = 1005;
constexpr int IDC_ZK_YLOW = 1006;
constexpr int IDC_ZK_FORMEL = 1014;
constexpr int IDC_ZK_UNIT = 1019;
constexpr int IDC_ZK_NAME = 1020;
constexpr int IDC_ZK_YDIV = 1039;
constexpr int IDC_ZK_DIGITS = 1041;
constexpr int IDC_ZK_YAXIS = 1072;
constexpr int IDC_ZK_COLOR = 1182;
constexpr int IDC_ZK_WIDTH = 1184;
constexpr int IDC_ZK_MNR = 1185;
constexpr int IDC_ZK_PCHAN = 1186;
// ---- controls of the numeric display's general page (165)
constexpr int IDC_NG_FONT = 1004;
constexpr int IDC_NG_WIDTH_NAME = 1014;
constexpr int IDC_NG_ORDER = 1015;
constexpr int IDC_NG_WIDTH_UNIT = 1016;
constexpr int IDC_NG_WIDTH_VALUE = 1017;
constexpr int IDC_NG_COLOR_DIAG = 1018;
constexpr int IDC_NG_COLOR_FRAME = 1019;
// ---- controls of the numeric display's channel page (145)
constexpr int IDC_NK_FORMEL = 1014;
constexpr int IDC_NK_UNIT = 1019;
constexpr int IDC_NK_NAME = 1020;
constexpr int IDC_NK_COLOR = 1021;
constexpr int IDC_NK_DIGITS = 1025;
// ---- controls of the bar page (160) and the calculation page (158)
constexpr int IDC_CALC_FORMEL = 1014;
constexpr int IDC_BAR_COLOR_SIGNAL = 1180;
constexpr int IDC_BAR_COLOR_DIAG = 1181;
constexpr int IDC_BAR_COLOR_WARN = 1182;
constexpr int IDC_BAR_COLOR_TICK = 1019;
constexpr int IDC_BAR_LOW = 1020;
constexpr int IDC_BAR_WLOW = 1021;
constexpr int IDC_BAR_HIGH = 1041;
constexpr int IDC_BAR_WHIGH = 1042;
constexpr int IDC_BAR_NAME = 1052;
constexpr int IDC_BAR_UNIT = 1053;
constexpr int IDC_BAR_YDIV = 1054;
constexpr int IDC_BAR_ORIGIN = 1055;
constexpr int IDC_BAR_LINE_WIDTH = 1056;
constexpr int IDC_BAR_MODE_BAR = 1186;  // first of the radio group: 0 bar, 1 line
constexpr int IDC_BAR_MODE_LINE = 1215;
// ---- controls of the round instrument's page (154)
constexpr int IDC_RUND_FONT = 1004;
constexpr int IDC_RUND_CIRCLE = 1014;
constexpr int IDC_RUND_ANGLE_MAX = 1019;
constexpr int IDC_RUND_LOW = 1020;
constexpr int IDC_RUND_UNIT = 1021;
constexpr int IDC_RUND_NAME = 1022;
constexpr int IDC_RUND_HIGH = 1041;
constexpr int IDC_RUND_ANGLE_MIN = 1042;
constexpr int IDC_RUND_WDIV = 1043;
constexpr int IDC_RUND_NEEDLE_WIDTH = 1044;
constexpr int IDC_RUND_CROSS = 1045;
constexpr int IDC_RUND_COLOR_NEEDLE = 1180;
constexpr int IDC_RUND_COLOR_DIAG = 1181;
constexpr int IDC_RUND_COLOR_TICK = 1184;
// ---- controls of the XY diagram's general page (168)
constexpr int IDC_XY_PICTURE = 1004;
constexpr int IDC_XY_YLOW = 1007;
constexpr int IDC_XY_XHIGH = 1008;
constexpr int IDC_XY_XLOW = 1009;
constexpr int IDC_XY_DEADTIME = 1014;
constexpr int IDC_XY_LEGEND = 1016;
constexpr int IDC_XY_GRID = 1018;
constexpr int IDC_XY_COLOR_GRID = 1019;
constexpr int IDC_XY_YDIV = 1039;
constexpr int IDC_XY_XDIV = 1040;
constexpr int IDC_XY_YHIGH = 1178;
constexpr int IDC_XY_COLOR_DIAG = 1181;
constexpr int IDC_XY_COLOR_SIGNAL = 1182;
constexpr int IDC_XY_COLOR_LABEL = 1185;
constexpr int IDC_XY_CURSOR = 1187;
// ---- the keypad (157): "Kanal", then the operators 1050..1065
constexpr int IDC_KEY_KANAL = 1004;
constexpr int IDC_KEY_PLUS = 1050;
constexpr int IDC_KEY_MINUS = 1051;
constexpr int IDC_KEY_MUL = 1052;
constexpr int IDC_KEY_DIV = 1053;
constexpr int IDC_KEY_LN = 1054;
constexpr int IDC_KEY_CHS = 1055;
constexpr int IDC_KEY_STD = 1056;
constexpr int IDC_KEY_LOG = 1057;
constexpr int IDC_KEY_SPL = 1058;
constexpr int IDC_KEY_INT = 1059;
constexpr int IDC_KEY_FRACT = 1060;
constexpr int IDC_KEY_RMS = 1061;
constexpr int IDC_KEY_LP = 1062;
constexpr int IDC_KEY_HP = 1063;
constexpr int IDC_KEY_ABS = 1064;
constexpr int IDC_KEY_MEAN = 1065;
// ---- parameter dialogs (215, 352, 204)
constexpr int IDC_PAR_VALUE = 1014;
constexpr int IDC_PAR_COMBO = 1015;
constexpr int IDC_PAR_COMBO2 = 1016;
constexpr int IDC_PAR_UNIT = 1214;
constexpr int IDC_PAR_LABEL = 1216;
// ---- layout object pages (161, 162, 167)
constexpr int IDC_LO_BUTTON = 1004;  // font (text), browse (picture)
constexpr int IDC_LO_TEXT = 1014;    // the text (text), the picture file (picture)
constexpr int IDC_LO_COLOR_FILL = 1181;
constexpr int IDC_LO_COLOR_FRAME = 1019;
constexpr int IDC_LO_COLOR_TEXT = 1021;

// ---- commands of the diagram menu (132); 32771 is ID_DELETE_DIAGRAMM (DiagramIds.h)
constexpr int ID_KOMBI_DIAGRAM_PROPERTIES = 32772;
constexpr int ID_KOMBI_CHANGE_TYPE = 32785;
constexpr int ID_KOMBI_DELETE_KANAL = 32800;
constexpr int ID_KOMBI_DUPLICATE = 32819;
constexpr int ID_KOMBI_STORE_TEMPLATE = 32904;
// ---- commands of the page menu (152); 32789 and 32868 are the view base's
constexpr int ID_KOMBI_INSERT_TEXT = 32801;
constexpr int ID_KOMBI_INSERT_RECT = 32804;
constexpr int ID_KOMBI_INSERT_DIAGRAM = 32805;
constexpr int ID_KOMBI_INSERT_PICTURE = 32811;
constexpr int ID_KOMBI_BACKGROUND = 32814;
constexpr int ID_KOMBI_DUPLICATE_PAGE = 32818;  // no handler: stays disabled
constexpr int ID_KOMBI_GRID = 32821;
constexpr int ID_KOMBI_DELETE_BACKGROUND = 32826;
constexpr int ID_KOMBI_PALETTE = 32830;
constexpr int ID_KOMBI_BACK_COLOR = 32831;
constexpr int ID_KOMBI_FROM_TEMPLATE = 32906;
// ---- commands of the layout-object menu (163)
constexpr int ID_KOMBI_OBJECT_DELETE = 32802;
constexpr int ID_KOMBI_OBJECT_PROPERTIES = 32803;
// ---- alignment (tool bar 185)
constexpr int ID_ALIGN_LEFT = 32844;
constexpr int ID_ALIGN_RIGHT = 32845;
constexpr int ID_ALIGN_TOP = 32846;
constexpr int ID_ALIGN_BOTTOM = 32848;
constexpr int ID_ALIGN_HEIGHT = 32849;
constexpr int ID_ALIGN_WIDTH = 32850;
constexpr int ID_ALIGN_SIZE = 32851;

// ---- strings
constexpr int IDS_ILLEGAL_RANGE = 3140;  // the round page's range without span
constexpr int IDS_RECT_PROPERTIES = 3143;
constexpr int IDS_TEXT_PROPERTIES = 3144;
constexpr int IDS_BMP_PROPERTIES = 3145;
constexpr int IDS_NUM_PROPERTIES = 3146;
constexpr int IDS_BAR_PROPERTIES = 3147;
constexpr int IDS_RUND_PROPERTIES = 3148;
constexpr int IDS_XY_PROPERTIES = 3149;
constexpr int IDS_ZEIT_PROPERTIES = 3150;
constexpr int IDS_CALC_STD = 3169;
constexpr int IDS_CALC_TIME_CONSTANT = 3170;
constexpr int IDS_CALC_RMS = 3171;
constexpr int IDS_CALC_MEAN = 3174;
constexpr int IDS_RANGE_NOT_POSITIVE = 3176;  // a range or division of 0 or less is refused
