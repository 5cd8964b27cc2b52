// Resource, command and string ids of the display program Skorva, shared by its code and
// its resource files (display/res/*.qzr). The numbers are the system's own: layout
// documents, the recorder's messages and other programs rely on none of them, but the
// menus, tool bars and string tables of both languages do.
#pragma once

// ---- resources
constexpr int IDR_MAINFRAME = 128;    // main menu, accelerators, tool bar, frame title, icon
constexpr int IDR_SKORVATYPE = 129;   // child menu and accelerators (none: the main ones apply)
constexpr int IDR_ADDRECORDER = 168;  // pop-up menu of the add command
constexpr int IDR_RECORDERBAR = 185;  // tool bar of the combined page (its own part)
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_KANALTABELLE = 171;  // modeless channel table (the diagram part's)
constexpr int IDB_SPLASH = 170;

// ---- controls
constexpr int IDC_ABOUT_TEXT = 1179;

// ---- commands of the main frame
constexpr int ID_ADD_RECORDER = 32773;
constexpr int ID_DEFAULT_COLORS = 32774;
constexpr int ID_LAYOUT_SAVE = 32775;
constexpr int ID_LAYOUT_SAVE_AS = 32776;
constexpr int ID_LAYOUT_OPEN = 32777;
constexpr int ID_LAYOUT_NEW = 32779;
constexpr int ID_TILE_HORZ = 32781;
constexpr int ID_TILE_VERT = 32782;
constexpr int ID_KANALTABELLE = 32784;
constexpr int ID_RECORDER_NAME = 32789;
constexpr int ID_NEXT_RECORDER = 32797;
constexpr int ID_PROTECT = 32799;
constexpr int ID_MEAS_START = 32815;
constexpr int ID_MEAS_STOP = 32816;
constexpr int ID_TO_CONFIG = 32817;
constexpr int ID_OFFLINE_ANALYSIS = 32825;
constexpr int ID_VERSION_TRACKING = 32829;
constexpr int ID_DEFAULT_COLORS_KOMBI = 32833;
constexpr int ID_MEAS_START_NOSTORE = 32836;
constexpr int ID_AUTORANGE_BIPOLAR = 32852;
constexpr int ID_AUTORANGE_UNIPOLAR = 32853;
constexpr int ID_FULL_SCREEN = 32867;
constexpr int ID_VIEW_FONT = 32868;
// Add a window of view type 0..6: line recorder, combined page, data logger, min/max
// window, level monitor, scope, FFT window.
constexpr int ID_ADD_SYNCHRON = 32869;
constexpr int ID_ADD_TIME = 32870;
constexpr int ID_ADD_LOGGER = 32871;
constexpr int ID_ADD_MINMAX = 32872;
constexpr int ID_ADD_PEGEL = 32873;
constexpr int ID_ADD_SCOPE = 32874;
constexpr int ID_ADD_FFT = 32875;
// The framework's "previous pane" key (Shift+F6); no window of the display takes it.
constexpr int ID_PREV_PANE = 58961;

// ---- status bar indicators
constexpr int ID_INDICATOR_TRIGGER = 59143;
constexpr int ID_INDICATOR_DATAFILE = 59144;
constexpr int ID_INDICATOR_STATE = 59145;

// ---- strings
constexpr int IDS_ABOUT_TEXT = 3085;  // one %s: the product version
constexpr int IDS_TRANSFER_ZARVESK = 3138;
constexpr int IDS_CANT_OPEN_FILE = 3141;
constexpr int IDS_HELP_FILE = 3142;
constexpr int IDS_LANGUAGE_LETTER = 3154;  // "D" German, "E" English
constexpr int IDS_SAVE_CHANGES = 3157;     // one %s: the layout document's name
constexpr int IDS_STATE_OFF = 3158;
constexpr int IDS_STATE_RUNNING = 3159;
constexpr int IDS_STATE_START_TRIGGER = 3160;
constexpr int IDS_STATE_WAIT_TRIGGER = 3161;
constexpr int IDS_STATE_STOP_TRIGGER = 3162;
constexpr int IDS_PROJECT_TITLE = 3163;  // three %s: project, test and file name
constexpr int IDS_CANT_CLOSE = 3164;
