// Resource, control and string ids of the spectrum diagrams of the combined page: the FFT
// diagram's pages (347 general, 348 channel; the octave-band diagram's channel pages use
// 348 too) and the octave-band diagram's general page (349) (display/res/Spectrum.qzr). The
// numbers are the system's.
#pragma once

// ---- dialogs
constexpr int IDD_PROP_FFT_GENERAL = 347;     // CPropPageDiagrammFFT
constexpr int IDD_PROP_FFT_KANAL = 348;       // CPropPageDiagrammFFTSignal
constexpr int IDD_PROP_OKTAVE_GENERAL = 349;  // CPropPageDiagrammOktave

// ---- controls both general pages share
constexpr int IDC_SP_PICTURE_PATH = 1003;
constexpr int IDC_SP_PICTURE = 1004;
constexpr int IDC_SP_XHIGH = 1008;
constexpr int IDC_SP_XLOW = 1009;
constexpr int IDC_SP_LEGEND = 1016;
constexpr int IDC_SP_GRID = 1018;
constexpr int IDC_SP_COLOR_GRID = 1019;
constexpr int IDC_SP_YDIV = 1039;
constexpr int IDC_SP_COLOR_DIAG = 1181;
constexpr int IDC_SP_COLOR_LABEL = 1185;
constexpr int IDC_SP_COLOR_CURSOR = 1186;
constexpr int IDC_SP_YHIGH = 1190;
constexpr int IDC_SP_YLOW = 1191;
constexpr int IDC_SP_YDIGITS = 1194;
constexpr int IDC_SP_CURSOR_MAX = 1199;
constexpr int IDC_SP_CURSOR_MOVE = 1208;
constexpr int IDC_SP_CURSOR_NONE = 1209;  // first of the radio group: 0 none, 1 maximum, 2 movable
// ---- controls of the FFT diagram's general page (347)
constexpr int IDC_FFT_POINTS = 1015;
constexpr int IDC_FFT_PEAK = 1021;  // first of the radio group: 0 peak, 1 rms
constexpr int IDC_FFT_XDIV = 1040;
constexpr int IDC_FFT_XDIGITS = 1042;
constexpr int IDC_FFT_WINDOW = 1188;
constexpr int IDC_FFT_CALC = 1189;
constexpr int IDC_FFT_XSCALE = 1192;
constexpr int IDC_FFT_RMS = 1204;
constexpr int IDC_FFT_LINEAR = 1237;  // first of the radio group: 0 linear, 1 10 log, 2 20 log
constexpr int IDC_FFT_LOG10 = 1238;
constexpr int IDC_FFT_LOG20 = 1239;
constexpr int IDC_FFT_REF = 1240;
// ---- controls of the channel page (348)
constexpr int IDC_SK_UNIT = 1020;
constexpr int IDC_SK_NAME = 1021;
constexpr int IDC_SK_COLOR = 1182;
// ---- controls of the octave-band diagram's general page (349)
constexpr int IDC_OK_TIMEFILTER = 1015;
constexpr int IDC_OK_DRAWMODE = 1017;
constexpr int IDC_OK_CALC_FFT = 1021;  // first of the radio group: 0 FFT, 1 time
constexpr int IDC_OK_CALC_TIME = 1022;
constexpr int IDC_OK_BANDWIDTH = 1203;
constexpr int IDC_OK_WEIGHTING = 1204;
constexpr int IDC_OK_OASPL = 1211;

// ---- strings
constexpr int IDS_FFT_PROPERTIES = 3156;
constexpr int IDS_OKTAVE_PROPERTIES = 3167;
