/*
 * Defines the values in force until the application sets its own.
 */
#include "SkorvaGlobals.h"

#include <vector>

unsigned g_nBroadcastMsg = 0;
std::string g_strProgramDir;
bool g_bEnglish = false;
bool g_bEditAllowed = true;
