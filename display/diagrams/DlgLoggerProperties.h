// The data logger's dialogs: its general properties (IDD 166: the time raster of 1 to
// 3,600 seconds and the grid choice, none of the two radios selected at first) and the
// properties of one column (IDD 172: 1 to 10 fraction digits).
#pragma once

#include "Dialog.h"

class CDlgLoggerProperties : public fw::Dialog {
public:
  explicit CDlgLoggerProperties(fw::Wnd* parent = nullptr);
  void DoDataExchange(fw::DataExchange* dx) override;

  int m_nRaster = 1;  // seconds
  int m_nGrid = -1;   // 0 no grid, 1 grid, -1 none chosen
};

class CDlgLogColumn : public fw::Dialog {
public:
  explicit CDlgLogColumn(fw::Wnd* parent = nullptr);
  void DoDataExchange(fw::DataExchange* dx) override;

  int m_nPrecision = 2;
};
