// Resource and command ids of the sample notes program and the UI layer tests.
#pragma once

// Gives resources, controls, commands and indicators separate number ranges (128 to 141, 1001 to
// 1030, 32771 to 32880, 59200 and 59201), so no two constants share a value.
constexpr int IDR_MAINFRAME = 128;
constexpr int IDR_NOTES = 129;
constexpr int IDR_NOTESTABLE = 130;
constexpr int IDD_NOTESFORM = 131;
constexpr int IDR_POPUP = 140;
constexpr int IDR_TEXTBAR = 141;

constexpr int IDC_LINE = 1001;
constexpr int IDC_ADD = 1002;
constexpr int IDC_COUNT = 1003;
constexpr int IDC_TEXT1 = 1028;
constexpr int IDC_TEXT2 = 1029;
constexpr int IDC_TEXT3 = 1030;

// From here on the ids exceed 32767 and fit 16 bits only unsigned: in a signed short, 32771 would
// read as -32765.
constexpr int ID_NOTES_ADD = 32771;
constexpr int ID_NOTES_CLEAR = 32772;
constexpr int ID_NOTES_MARK = 32773;
constexpr int ID_RUN_STOP = 32781;
constexpr int ID_RUN_START = 32782;
constexpr int ID_SPECIAL = 32790;
constexpr int ID_POPUP_FIRST = 32800;
constexpr int ID_POPUP_SECOND = 32801;
constexpr int ID_POPUP_OFF = 32802;
constexpr int ID_COMBO = 32880;

constexpr int ID_INDICATOR_RUN = 59200;
constexpr int ID_INDICATOR_FILE = 59201;
