// The min/max window's dialogs: which values it shows, its dead time after a start (0 to
// 10 s) and its mode (IDD 182), and the fraction digits of one row (IDD 253).
#pragma once

#include "Dialog.h"

class CDlgMinMaxValues : public fw::Dialog {
public:
  explicit CDlgMinMaxValues(fw::Wnd* parent = nullptr);
  void DoDataExchange(fw::DataExchange* dx) override;

  bool m_bIst = true;
  bool m_bMin = true;
  bool m_bMax = true;
  bool m_bMean = true;
  bool m_bRMS = true;
  float m_fTotZeit = 2.0f;  // seconds
  int m_nMode = -1;         // 0 all channels, 1 channels with range overflow, 2 chosen channels
};

class CDlgMinMaxKanal : public fw::Dialog {
public:
  explicit CDlgMinMaxKanal(fw::Wnd* parent = nullptr);
  void DoDataExchange(fw::DataExchange* dx) override;

  int m_nPrecision = 2;
};
