// What the cell controls share: reporting a navigation code to the parent view.
#pragma once

#include "Wnd.h"

// Sends WM_GRIDCELL with code to the parent of control. The parent's handler usually
// ends the edit and deletes the control: the caller must not touch it afterwards.
void SendGridCode(fw::Wnd* control, unsigned code);

// Whether Shift is down: seen as a key by this control (flag), or held since before the
// control took the focus (a Shift+Tab that opened it leaves Shift down for the next one).
bool ShiftDown(bool flag);
