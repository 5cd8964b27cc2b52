/*
 * Gives the application two factories, one for each view, which create a new view whenever called.
 */
#include "RecorderViews.h"

#include <memory>

#include "TolvarApp.h"
#include "ViewFormDsp.h"
#include "ViewTabelle.h"

void RegisterRecorderViews() {
  CTolvarApp::SetViewFactories([] { return std::make_unique<CViewFormDsp>(); },
                               [] { return std::make_unique<CViewTabelle>(); });
}
