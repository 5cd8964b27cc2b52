// CDlgYParameter (IDD 137): the y range of a channel (or of every channel of a row), typed
// as texts; the Bipolar check makes the lower limit the negated upper one and is kept in
// the profile ("Bipolar" of "DlgYKanal"). The Delete channel button ends it with
// kDeleteKanal. CDlgYParameterFFT (IDD 351) has the two texts only. Both refuse equal
// limits with a message and stay open.
#pragma once

#include <string>

#include "Dialog.h"
#include "NumEdit.h"

class CDlgYParameter : public fw::Dialog {
public:
  static constexpr int kDeleteKanal = 8;

  explicit CDlgYParameter(fw::Wnd* parent = nullptr);
  ~CDlgYParameter() override;

  // Caption "Kanal:" followed by name (or name alone when prefix is false).
  int DoModalFor(const std::string& name, bool prefix = true);

  std::string m_strYHigh;
  std::string m_strYLow;
  bool m_bBipolar = false;

  bool OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(fw::DataExchange* dx) override;

private:
  std::string m_strCaption;
  CNumEdit m_High, m_Low;
};

class CDlgYParameterFFT : public fw::Dialog {
public:
  explicit CDlgYParameterFFT(fw::Wnd* parent = nullptr);
  int DoModalFor(const std::string& name);

  std::string m_strYHigh;
  std::string m_strYLow;

  bool OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(fw::DataExchange* dx) override;

private:
  std::string m_strCaption;
  CNumEdit m_High, m_Low;
};
