// CChildWndDataViewMinMax ("MinMax-Schreiber", view type 3): one row per channel with the
// current value, minimum, maximum, mean and RMS. Minimum and maximum run over the whole
// measurement after the dead time, mean and RMS over blocks of 1,000 samples; a channel
// whose extremes pass 0.999 of its range is shown in red. Mode 0 lists every analog
// channel by itself, mode 1 only those over their range, mode 2 the channels dropped on it.
#pragma once

#include "ChildWndDataViewTable.h"

class CChildWndDataViewMinMax : public CChildWndDataViewTable {
public:
  static constexpr int kBlock = 1000;

  CChildWndDataViewMinMax();
  ~CChildWndDataViewMinMax() override;

  bool StoreLoad(TextArchive& ar, bool store) override;
  int AddKanal(int kanal, fw::Point drop, bool last) override;
  void UpdateFromLink() override;
  void Reset() override;

  // Folds the values of one read into row i's statistics (those from first on count).
  void Evaluate(CLogKanal& row, const float* values, int count, int first) const;

  int GetMode() const { return m_nMode; }
  void SetMode(int mode) { m_nMode = mode >= 0 && mode <= 2 ? mode : 0; }
  bool m_bMax = true, m_bMin = true, m_bMean = true, m_bRMS = true, m_bIst = true;

protected:
  int OnCreate() override;
  void DrawHeader(fw::Dc* dc) override;
  void DrawRow(fw::Dc* dc, int i) override;
  bool ShowsAutoHint() const override { return m_nMode == 0 || m_nMode == 1; }
  void OnGeneralProperties() override;
  void OnKanalProperties() override;

private:
  void FillAllKanaele();
  int m_nMode = 0;
};
