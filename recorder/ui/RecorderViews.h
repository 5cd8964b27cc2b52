// The views of a configuration window for the recorder program: RegisterRecorderViews
// hands the control form (CViewFormDsp) and the channel table (CViewTabelle) to the
// application, which makes them for every configuration it opens. Call it once before
// the application runs.
#pragma once

void RegisterRecorderViews();
