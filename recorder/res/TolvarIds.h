// Resource, command and string ids of the recorder program Tolvar, shared by its code and
// its resource files (recorder/res/*.qzr). The command numbers are the system's own: the
// remote codes, the command line and the display post some of them (32781, 32782, 32835),
// so they must not change.
#pragma once

// ---- resources
constexpr int IDD_ABOUTBOX = 100;    // About box, its text in IDC_ABOUT_TEXT
constexpr int IDR_TOLVARTYPE = 103;  // first template: the control form of a configuration
constexpr int IDR_VERTXT_DE = 104;   // release notes (German)
constexpr int IDR_VERTXT_EN = 105;   // release notes (English)
constexpr int IDR_MAINFRAME = 128;   // main menu, tool bar, accelerators, frame title, icon
constexpr int IDR_TABLETYPE = 129;   // second template: the channel table of a configuration

// ---- controls
constexpr int IDC_ABOUT_TEXT = 1057;

// ---- commands of the application
constexpr int ID_SENVIK = 32772;           // "Messstellenliste": the sensor database program
constexpr int ID_SHOW_PARAMETERS = 32773;  // show the measurement parameters (control form)
constexpr int ID_SELECT_HARDWARE = 32783;  // tool bar only; no action
constexpr int ID_AUTOSTART_SKORVA = 32790;
constexpr int ID_FILE_OPEN_SECOND = 32804;  // open as second configuration
constexpr int ID_MGC_TOOL = 32813;          // the MGC maker's configuration program
constexpr int ID_AUTOSTART_TREMWEL = 32834;
constexpr int ID_CAN_CONTROLLER = 32863;  // CAN controller settings
constexpr int ID_AUTOSTART_TOLVAR = 32909;
constexpr int ID_VERSION_TRACKING = 33003;

// ---- the Hardware menu (one entry per card type)
constexpr int ID_CARD_QZDSP = 32786;        // type 1
constexpr int ID_CARD_NOLAR = 32787;        // type 4
constexpr int ID_CARD_DT = 32788;           // type 2 ("TelemeterUSB1" with that plug-in)
constexpr int ID_CARD_TBX27 = 32789;        // type 3
constexpr int ID_CARD_QZDSP32 = 32795;      // type 5
constexpr int ID_CARD_DEMO = 32798;         // type 6
constexpr int ID_CARD_MGC = 32809;          // type 7
constexpr int ID_CARD_MULTICHOICE = 32812;  // type 8
constexpr int ID_CARD_DTVTBS = 32816;       // type 10
constexpr int ID_CARD_CANVECTOR = 32839;    // type 11
constexpr int ID_CARD_CANKVASER = 32849;    // type 12
constexpr int ID_CARD_VOZASYSTEMS = 32874;  // "Voza Systems ...": always removed
constexpr int ID_CARD_ZAVAVOZ4 = 32882;     // type 14
constexpr int ID_CARD_FLEXRAY = 32944;      // type 15

// ---- measurement commands of the configuration
constexpr int ID_STOP_MEASUREMENT = 32781;
constexpr int ID_START_MEASUREMENT = 32782;
constexpr int ID_START_WITHOUT_STORING = 32835;
constexpr int ID_VIDEO_RECORDER = 32870;
constexpr int ID_START_PLAIN = 32925;  // tool bar: start when the storage mode is 0
constexpr int ID_READY = 32934;
constexpr int ID_CALIBRATION_MODE = 32936;
constexpr int ID_CHECK_CONFIGURATION = 1037;

// ---- further commands of the configuration
constexpr int ID_TEST_CAN_MESSAGE = 32771;
constexpr int ID_OFFLINE_ANALYSIS = 32778;
constexpr int ID_DATA_CONVERSION = 32872;  // data files to ".xls" text
constexpr int ID_VISUALISATION = 32779;
constexpr int ID_FOUR_POINT_INPUT = 32796;
constexpr int ID_CALCULATOR = 32806;
constexpr int ID_MGC_READ = 32811;
constexpr int ID_DVM = 32814;  // tool bar: the voltmeter on the first channel
constexpr int ID_SCAN_HARDWARE = 32840;
constexpr int ID_SCAN_HARDWARE2 = 32844;
constexpr int ID_PROGRAM_MODULES = 32850;
constexpr int ID_CAN_VIEWER = 32856;
constexpr int ID_SELECT_ALL = 32862;
constexpr int ID_FREE_CAN_TABLE = 32866;
constexpr int ID_AUTOSTART_ZARVESK = 32873;
constexpr int ID_IMPORT_SENSOR_NAME = 32877;
constexpr int ID_IMPORT_COMMENT_NAME = 32878;
constexpr int ID_MODULE_WINDOW = 32904;
constexpr int ID_NAVIGATOR = 32905;
constexpr int ID_CAN_TRIGGER_MODULE = 32910;
constexpr int ID_AUTO_ZERO = 32920;
constexpr int ID_INCLUDE_GPS = 32926;
constexpr int ID_DATA_LOSS_TIMEOUT = 32932;
constexpr int ID_MEASUREMENT_COMMENT = 32942;
constexpr int ID_OPTIONAL_COLUMNS = 32948;
constexpr int ID_MODULES_AMONG = 32949;
constexpr int ID_SENSOR_MODE = 32950;
constexpr int ID_FIT_WINDOW = 32952;
constexpr int ID_PLAY_CH10 = 32954;
constexpr int ID_DRAVLON = 32956;

// ---- commands of the main frame
constexpr int ID_SOUND_RECORDER = 32823;
constexpr int ID_SOUND_LEVEL = 32828;
constexpr int ID_TIMED_RESTART = 32879;
constexpr int ID_TIMED_RESTART_SETTINGS = 32880;
constexpr int ID_REMOTE_BOX = 32907;
constexpr int ID_PROGRAM_MODULES_BLINK = 32916;
// ZAVaVoz 4: program the modules, and program them calibrating the switched-on channels.
constexpr int ID_VOZA_PROGRAM_MODULES = 32883;
constexpr int ID_VOZA_PROGRAM_CALIBRATE = 32918;
// ... and: save the configuration, program and start the measurement (menu 181's third).
constexpr int ID_VOZA_SAVE_PROGRAM_START = 32939;
// The program button's menu of a ZAVaVoz 4 configuration.
constexpr int IDM_VOZA_PROGRAM = 181;
constexpr int ID_CAN_RAW = 32955;

// ---- strings
constexpr int IDS_ABOUT_TEXT = 3085;
constexpr int IDS_TWO_DOCUMENTS = 3087;
constexpr int IDS_SELECT_CARD = 3088;
constexpr int IDS_CONFIG_LOST = 3090;
constexpr int IDS_MEASUREMENT_RUNNING = 3102;
constexpr int IDS_LANGUAGE_LETTER = 3140;
constexpr int IDS_HELP_FILE = 4057;
constexpr int IDS_MODULES_NOT_PROGRAMMED = 4095;
constexpr int IDS_CHECK_FILE = 4131;          // "Bitte überprüfen Sie die Datei %s"
constexpr int IDS_NEW_FILE_NAME = 4132;       // the name File New gives ("Unbenannt.tvr")
constexpr int IDS_CARD_NOT_AVAILABLE = 4120;  // a card type without a class in this program
constexpr int IDS_VERSION_CHANGES = 4121;     // "Änderung seit Version %s"
constexpr int IDS_NO_TRIGGER_CAN_ID = 3155;   // video switch of a CAN card without trigger module
constexpr int IDS_CALIBRATION_HINT = 4122;    // "Hinweis: Kalibriermessung"
constexpr int IDS_CALIBRATION_OFF = 4123;     // "Kalibriermodus ausgeschaltet"
constexpr int IDS_VIDEO_NO_ANSWER = 4124;     // "Video Server antortet nicht"
constexpr int IDS_NO_LORCAM = 4125;           // "Keine Komunikation mit Lorcam"
constexpr int IDS_NO_LMF = 4093;  // no ZAVaVoz 4 recorder for a new address (TolvarZavaVoz4.qzr)
constexpr int IDS_NO_LMF_MEDIA = 4126;         // no medium for the device's own recording
constexpr int IDS_VIDEO_TEXT_TOO_LONG = 4128;  // the start text does not fit the command text
constexpr int IDS_NO_SOUND_DEVICE = 4129;
constexpr int IDS_SOUND_SEQUENTIAL = 4130;
constexpr int IDS_SAMPLE_CONFIG = 4160;   // where the demonstration configuration lies
constexpr int IDS_MEASURING_FILE = 4161;  // the message pane while a measurement runs
constexpr int IDS_MEASURING = 4162;       // the same without a data file
constexpr int IDS_CONVERTING = 4163;      // the status text of a long data conversion
constexpr int IDS_CONVERSION_FAILED = 4164;
constexpr int IDS_CONVERSION_INCOMPLETE = 4165;
constexpr int IDS_CONVERSION_STOPPED = 4166;  // one file of 4165
constexpr int IDS_ZARVESK_FAILED = 4167;      // the hand-over failed, with the reason
constexpr int IDS_NO_ZARVESK_DATA = 4081;     // automatic hand-over without a stored file
constexpr int IDS_TRANSFER_ZARVESK = 3089;

// ---- the timed restart's delay dialog
constexpr int IDD_AUTOSTART = 181;
constexpr int IDC_AUTOSTART_DELAY = 1000;
