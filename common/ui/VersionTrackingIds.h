// Ids of the version-tracking dialog that both programs compile into their resources.
#pragma once

constexpr int IDD_VERSIONTRACKING = 251;
constexpr int IDC_VERSION_TEXT = 1224;
