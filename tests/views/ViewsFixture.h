// The recorder application in the test's own process with the views of recorder/ui and
// the demonstration device (card type 6; the MGC type 7 is a demonstration card that
// answers the amplifiers' rate codes and draws a row marker: a red name cell; type 3, the
// TBX27, is the demonstration card too; type 11 a CAN card, CCanDemoCard), on the offscreen
// platform, the system dialogs and pop-up menus recorded and answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CanCardServices.h"
#include "CardDemo.h"
#include "QtTestSupport.h"

class CTolvarApp;
class CTolvarDoc;
class CCard;
class CViewFormDsp;
class CViewTabelle;

namespace viewstest {

// A CAN card (type 11) for the views: the demonstration card with the CAN services whose
// answers the test sets.
class CCanDemoCard : public CCardDemo, public CCanCardServices {
public:
  int GetTriggerModuleCanId() const override;
  int GetFrameTriggerCanId() const override { return -1; }
  void MergeScannedModules(bool, bool) override {}
  int GetCanModuleCount() const override;
  bool IsTypedModule(int) const override { return true; }
  bool IsFreeTableWithOneModule() const override;
  bool IsAnyPortEnabled() const override { return false; }
  bool ScanModules(bool) override { return false; }
  void SetTriggerFromChannel(int) override {}
  void SetTakeFoundModules(std::function<void()>) override {}
  void ExportDbc(int) override {}
  void EditTriggerModule() override {}
  int m_nModules = 0;
  bool m_bFreeWithOne = false;
};

// The dialog recorder that also answers pop-up menus.
class Dialogs : public qztest::DialogRecorder {
public:
  int TrackPopupMenu(const fw::PopupMenuCall& call) override;
  void ChooseMenuItem(int id) { m_choices.push_back(id); }
  // Runs while a menu is shown (before it is answered).
  std::function<void()> whileMenuShown;
  std::vector<fw::PopupMenuCall> menus;
  // The state of an item of the last menu shown (false when it was not there).
  bool ItemEnabled(int id) const;

private:
  std::deque<int> m_choices;
};

class ViewsApp : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the recorder with the card type and language (0 German, 1 English) and the
  // arguments after the program name; false when it refused.
  bool StartApp(int cardType = 6, int language = 1, const std::vector<std::string>& args = {});
  void FinishApp();

  CTolvarDoc* Doc() const;
  CCard* Card() const;
  CViewFormDsp* Form() const;
  CViewTabelle* Table() const;

  // Paints the table now, so that its cells have their places.
  void PaintTable();
  // Clicks the middle of a cell of the table's first block.
  void ClickCell(int column, int row, unsigned modifiers = 0);
  // The screen point of a cell's middle.
  fw::Point CellScreenPoint(int column, int row);
  // Types text into the focused control, or sends one key to it.
  static void Type(const std::string& text);
  static void Key(int qtKey, unsigned modifiers = 0);
  // The text of a form control and whether it is enabled.
  std::string Text(int id) const;
  bool Enabled(int id) const;

  std::string dir;
  std::unique_ptr<CTolvarApp> app;
  Dialogs dialogs;

private:
  std::vector<std::string> m_args;
  std::vector<char*> m_argv;
  bool m_finished = true;
};

}  // namespace viewstest
