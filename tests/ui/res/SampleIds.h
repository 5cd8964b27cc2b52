// Ids of the sample dialog program.
#pragma once

// Numbers for one dialog, its controls and its strings; IDD_SAMPLE and IDC_LEVEL also stand in
// TestIds.h, so one source cannot include both headers.
constexpr int IDD_SAMPLE = 300;
constexpr int IDC_DISPLAY = 1050;
constexpr int IDC_MODE_DVM = 1064;
constexpr int IDC_MODE_DMM = 1065;
constexpr int IDC_NEXT = 1051;
constexpr int IDC_PREV = 1052;
constexpr int IDC_CHANNEL = 1003;
constexpr int IDC_RATE = 1139;
constexpr int IDC_COM = 1149;
constexpr int IDC_RING = 1042;
constexpr int IDC_ERRORS = 1125;
constexpr int IDC_LEVEL = 1062;
constexpr int IDS_CHANNEL = 4085;
constexpr int IDS_MESSAGE = 4086;
