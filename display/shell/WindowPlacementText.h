// The placement value of layout documents and window blocks: "left top right bottom
// minimised maximised" (six integers, each followed by one separator character).
//
// Flags as written: shown normally 0 0, maximised 0 1, minimised 1 and 1 when the window
// comes back maximised, else 0.
#pragma once

#include <string>
#include <string_view>

#include "Wnd.h"

// The value part for a placement ("%d %d %d %d %d %d").
std::string FormatWindowPlacement(const fw::WindowPlacement& wp);

// Reads a value: minimised gives the show state minimised-not-active (restoring to
// maximised when the maximised flag is set), otherwise maximised or normal. Coordinates
// are held to -32768..32767, as window coordinates are. False, with wp unchanged, for a
// value that does not hold six integers or whose rectangle is turned inside out: a
// damaged layout then leaves the window where it is.
bool ParseWindowPlacement(std::string_view text, fw::WindowPlacement* wp);
