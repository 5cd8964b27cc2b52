// The recorder's windows that the card base opens for its card classes (the error list,
// the module list, the calibration dialog, the comment editor): RegisterCardWindows hands
// their classes to the core (CardWindows.h), which knows none of recorder/ui. The
// application calls it when it is made.
#pragma once

namespace fw {
class Wnd;
}

void RegisterCardWindows();
// The owner of the recorder's dialogs: the main window (null before it exists).
fw::Wnd* DialogOwner();
