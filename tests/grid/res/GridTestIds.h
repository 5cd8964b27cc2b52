// Resource ids of the grid tests.
#pragma once

constexpr int IDB_MARK1 = 3001;
constexpr int IDB_MARK2 = 3002;
constexpr int IDS_TITLE_NAME = 3010;
constexpr int IDD_NUMEDIT = 3020;
constexpr int IDC_NUMEDIT = 1000;
constexpr int IDC_PLAINEDIT = 1001;
