// The level monitor's dialogs: its dead time after a start (IDD 192, 0 to 10 s) and the
// limits, warning limits, fraction digits and the two sound files of one row (IDD 191).
// The sound buttons choose a file at once and show its path.
#pragma once

#include <string>

#include "Dialog.h"

class CDlgPegelProperties : public fw::Dialog {
public:
  explicit CDlgPegelProperties(fw::Wnd* parent = nullptr);
  void DoDataExchange(fw::DataExchange* dx) override;

  float m_fTotZeit = 2.0f;  // seconds
};

class CDlgPegelKanal : public fw::Dialog {
public:
  static constexpr const char* kSoundFilter =
      "Soundfiles(*.wav;*.wma;*.snd;*.mp3)|*.wav;*.wma;*.snd;*.mp3||";

  explicit CDlgPegelKanal(fw::Wnd* parent = nullptr);
  void DoDataExchange(fw::DataExchange* dx) override;

  double m_dUpperLimit = 0;
  double m_dUpperWarnLimit = 0;
  double m_dLowerWarnLimit = 0;
  double m_dLowerLimit = 0;
  int m_nPrecision = 2;
  std::string m_strSoundFile;
  std::string m_strSoundFileWarning;

private:
  void ChooseSound(std::string& file, int textId, const std::string& proposed);
};
