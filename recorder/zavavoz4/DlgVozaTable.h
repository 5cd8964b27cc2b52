// The ZAVaVoz 4 card's dialogs of the channel table and the recorder's medium: a speed
// channel's counter (191), the measuring point an output plays (235), the optional table
// columns (230), the medium recording to play (238) and the medium's start trigger (227).
// The opener copies the values in and takes them back on OK. Templates in
// recorder/res/TolvarZavaVoz4.qzr.
#pragma once

#include <string>
#include <vector>

#include "Dialog.h"
#include "ListCtrl.h"
#include "NumUnitEdit.h"
#include "ToolTipCtrl.h"

// "Zählkanaleinstellung" / "Counter parameters": trigger level -100..100 % of the input
// range, hold-off 1..100000 us, teeth (a number text), accuracy 1..1000.
class CDlgCounterParams : public fw::Dialog {
public:
  explicit CDlgCounterParams(fw::Wnd* parent = nullptr);
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;

  double m_dLevel = 0.0;
  unsigned m_nHoldoff = 10;
  std::string m_strTeeth = "1";
  unsigned m_nAccuracy = 1;

private:
  CNumUnitEdit m_Teeth;
};

// "Kanalauswahl für OUT6": the measuring points ("number\tname\tunit"); the number of the
// row chosen, empty without one.
class CDlgOut6Channels : public fw::Dialog {
public:
  explicit CDlgOut6Channels(fw::Wnd* parent = nullptr);
  bool OnInitDialog() override;
  void OnOK() override;
  fw::ListCtrl& GetList() { return m_List; }

  std::vector<std::string> m_Points;
  std::string m_strChosen;

private:
  fw::ListCtrl m_List;
};

// "Zusätzliche Spalten" / "Optional columns": label, polarity and true range.
class CDlgOptionalColumns : public fw::Dialog {
public:
  explicit CDlgOptionalColumns(fw::Wnd* parent = nullptr);
  void DoDataExchange(fw::DataExchange* dx) override;

  bool m_bLabel = false;
  bool m_bPolarity = false;
  bool m_bTrueRange = false;
};

// "CH10 Datei abspielen": the recordings of the medium; the one chosen, empty without one.
class CDlgPlayCH10 : public fw::Dialog {
public:
  explicit CDlgPlayCH10(fw::Wnd* parent = nullptr);
  bool OnInitDialog() override;
  void OnOK() override;
  fw::ListCtrl& GetList() { return m_List; }

  std::vector<std::string> m_Files;
  std::string m_strChosen;

private:
  fw::ListCtrl m_List;
};

// "SMM Trigger": the medium's trigger: on, channel (of the names given), level 0..100 %,
// seconds before (2..999) and after (2..9999) the trigger, the forced trigger's time
// (0..9999, not shown), restart and re-trigger.
class CDlgSMMTrigger : public fw::Dialog {
public:
  explicit CDlgSMMTrigger(fw::Wnd* parent = nullptr);
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;
  void OnOK() override;
  const fw::ToolTipCtrl& GetToolTips() const { return m_Tips; }

  std::vector<std::string> m_Channels;
  bool m_bOn = false;
  std::string m_strChannel;
  std::string m_strLevel = "50";
  unsigned m_nPreTrigger = 5;
  unsigned m_nPostTrigger = 5;
  unsigned m_nElapse = 0;
  bool m_bRestart = false;
  bool m_bRetrigger = false;

private:
  CNumUnitEdit m_Level;
  fw::ToolTipCtrl m_Tips;
};
