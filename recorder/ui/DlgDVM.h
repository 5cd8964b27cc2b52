// CDlgDVM: the digital voltmeter (template 253). Every 300 ms it reads the present value
// of one channel through the card's single-value reading (CCard::ReadPresentValue) and
// draws the channel's label and unit and, in a large font, the voltage ("DVM") or the
// physical value ("DMM") into the frame 1050. "Kanal +" / "Kanal -", '+' / '-' and the
// arrow keys step through the card's channels. The opener loads the card's single-value
// driver before and unloads it after the dialog. The display mode is kept in the profile
// (section "DlgDVM", value "Dvm").
#pragma once

#include <cstdint>
#include <string>

#include "Dialog.h"
#include "Gdi.h"
#include "Resources.h"

class CCard;
namespace fw {
class Dc;
}

class CDlgDVM : public fw::Dialog {
public:
  static constexpr std::uintptr_t kTimer = 2;
  static constexpr unsigned kIntervalMs = 300;

  CDlgDVM(CCard& card, int channel, fw::Wnd* parent = nullptr);
  ~CDlgDVM() override;

  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;
  void OnTimer(std::uintptr_t id) override;
  void OnPaint() override;
  void OnDestroy() override;

  // Within the card's channels.
  void NextChannel();
  void PreviousChannel();
  // Reads the present value and draws it.
  void Refresh();

  int m_nChannel;
  int m_nMode = 0;  // 0 volts, 1 physical value
  // What the card returned last.
  std::string m_strVolts, m_strPhysical, m_strLabel, m_strUnit;
  int m_nReadings = 0;

protected:
  bool PreTranslateMessage(fw::Msg& msg) override;

private:
  void Draw(fw::Dc& dc);
  fw::Rect FrameRect() const;

  CCard& m_Card;
  fw::Font m_BigFont;
  fw::AcceleratorTable m_Accel;
};
