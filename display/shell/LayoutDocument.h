// The layout document (".skv"): the main window's placement, the channel table switch,
// the editing switch and every data window's block, as text lines "key:value" (CR LF on
// disk). The main frame's Save, Open and the recorder's codes 8 and 9 come here through
// the shell's layout hooks (RegisterSkorvaParts).
#pragma once

#include <string>

#include "TextArchive.h"

class CMainFrame;

// The document's text for the main frame's windows ("\n" line ends).
std::string FormatLayoutDocument(CMainFrame& frame);
// Writes the document to the frame's document path (whole, through a temporary file);
// false, with the message "Kann File nicht öffnen" shown, when it cannot be written.
bool SaveLayoutDocument(CMainFrame& frame);
// Replaces all windows by the document's; false when it cannot be read (with report, the
// message "Kann %s nicht öffnen").
bool LoadLayoutDocument(CMainFrame& frame, const std::string& path, bool report);
// Reads the document's lines from ar (the windows are made in frame).
void ReadLayoutDocument(CMainFrame& frame, TextArchive& ar);
// The same from a document's whole text, in the lines a file of it gives.
void ReadLayoutText(CMainFrame& frame, const std::string& text);
// Reads a window block that no window takes (its kind is not there, or all 32 frames are
// used) up to its own "End:", nested blocks included.
void SkipWindowBlock(TextArchive& ar);
