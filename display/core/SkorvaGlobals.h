// Program-wide values of the display, set by the application at start (CSkorvaApp) and
// read everywhere, the diagram objects and dialogs included. The channel-list values
// (g_KanalListe, g_nLinkChannels, g_strXUnit) are in KanalInfo.h.
#pragma once

#include <string>

#include "TextUtil.h"

// Id of the registered window message "Skorva" (0 until the application registers it).
extern unsigned g_nBroadcastMsg;
// Folder of the program file, without a trailing '/'.
extern std::string g_strProgramDir;
// True while the English user interface is active.
extern bool g_bEnglish;
// g_strProductVersion (common/TextUtil.h): the product version, "Unknown" when not known.
// Layout editing allowed (".skv" value "Securitie"); the protect command toggles it.
extern bool g_bEditAllowed;

// The display's texts fill only their "%s" marks: FillText(text, args, "s")
// (common/TextUtil.h).
