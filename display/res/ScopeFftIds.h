// Resource, command and string ids of the scope and the FFT window (display/res/ScopeFft.qzr).
// The numbers are fixed: layouts and menus refer to them.
#pragma once

// ---- menus and tool bars
constexpr int IDR_POPUP_VIEWFFTDIAG = 169;  // context menu over a row of the FFT window
constexpr int IDR_FFTBAR = 208;             // the FFT window's tool bar

// ---- commands of the FFT window
constexpr int ID_FFT_CALC_FFT = 32876;
constexpr int ID_FFT_CALC_DENSITY = 32877;
constexpr int ID_FFT_WINDOW_LIST = 32880;  // the window-function list on the tool bar
constexpr int ID_FFT_POINTS_LIST = 32881;  // the point-count list on the tool bar
constexpr int ID_FFT_AUTOSCALE = 32883;
constexpr int ID_FFT_DELETE_ALL = 32885;
constexpr int ID_FFT_DELETE_ROW = 32888;
constexpr int ID_FFT_LOAD_BORDERLINE = 32890;
constexpr int ID_FFT_SAVE_BORDERLINE = 32891;
constexpr int ID_FFT_MONITOR = 32895;
constexpr int ID_FFT_EDIT_BORDERLINE = 32898;
constexpr int ID_FFT_CALC_POWER = 32900;
constexpr int ID_FFT_CALC_AUTOCORRELATION = 32901;
constexpr int ID_FFT_DELETE_BORDERLINE = 32903;
