// The recorder application in the test's own process (the recorder fixture of tests/app)
// with the views and dialogs of recorder/ui, on the offscreen platform, with CDialogsCard
// as card type 6. Message boxes and file dialogs are recorded and answered by the test.
#pragma once

#include "AppTest.h"
#include "DialogsSupport.h"

class CViewTabelle;

namespace dlgtest {

class DialogsApp : public apptest::Recorder {
protected:
  void SetUp() override;

  // Starts the recorder in a language (0 German, 1 English); false when it refused.
  bool StartApp(int language = 1);
  // Ends it, its configuration left unmodified (no question).
  void FinishApp();

  CTolvarDoc* Doc() const;
  CDialogsCard* Card() const;
  CViewTabelle* Table() const;
  // Routes a command as the menu does (through the main frame, under its update rule).
  void Command(int id);
  // Runs the configuration's own handler of a command that the menus show only for
  // other card types (the ZAVaVoz 4 card's comment and module list).
  void DocCommand(int id);
};

}  // namespace dlgtest
