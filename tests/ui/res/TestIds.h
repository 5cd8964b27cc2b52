// Ids shared by the test resources and the tests.
#pragma once

// Numbers for the dialogs, controls and strings that the test resources and the test code must
// agree on.
constexpr int IDD_TIMEOUT = 208;
constexpr int IDD_FORM = 103;
constexpr int IDD_SAMPLE = 300;
constexpr int IDD_PAGE_RANGE = 310;  // property pages of the sheet tests
constexpr int IDD_PAGE_NAME = 311;
constexpr int IDC_PAGE_VALUE = 1100;
constexpr int IDC_PAGE_NAME = 1101;

constexpr int IDC_TIMEOUT = 1004;
constexpr int IDC_START_TRIGGER = 1003;
constexpr int IDC_CLOCK = 1034;
constexpr int IDC_DIVIDER = 1035;
constexpr int IDC_UNIT_LIST = 1049;
// The four values do not run in the order of the names, so do not compute one from another.
constexpr int IDC_STORE_NONE = 1142;
constexpr int IDC_STORE_PC = 1145;
constexpr int IDC_STORE_SMM = 1143;
constexpr int IDC_STORE_BOTH = 1144;
constexpr int IDC_EXTERN = 1033;
constexpr int IDC_FILENAME = 1039;
constexpr int IDC_MODULES = 1052;
constexpr int IDC_LEVEL = 1062;
constexpr int IDC_CHANNELS = 1027;
constexpr int IDC_COMMENT = 1057;
constexpr int IDC_COLOR_OK = 1;

#define IDS_NO_CHANNELS 3139
// Gives 3141; the parentheses keep the sum whole inside a larger expression.
#define IDS_MEAS_TIME (IDS_NO_CHANNELS + 2)
#define IDS_UMLAUT 3200
