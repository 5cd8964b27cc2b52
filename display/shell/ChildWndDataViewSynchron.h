// CChildWndDataViewSynchron ("Linienschreiber", view type 0): the display's strip-chart
// recorder, the window every new layout starts with.
//
// Rows (CDiagrammSynchron) of up to 32 channels each show min/max traces that scroll as
// time passes, with the legend at the left (or below the columns when vertical) and the
// time axis under the last row. Every list entry up to the 512th keeps a min/max history
// for all three time ranges in one reducer of the window, fed every tick with all new
// values of the cycle snapshot, so that switching ranges and repainting never re-read.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "ChildWndDataView.h"
#include "MinMaxReducer.h"
#include "ReceivedDump.h"

class CDiagrammSynchron;

class CChildWndDataViewSynchron : public CChildWndDataView {
public:
  static constexpr int kReducers = 512;
  static constexpr int kMaxReadValues = 1000000;

  CChildWndDataViewSynchron();
  ~CChildWndDataViewSynchron() override;

  bool StoreLoad(TextArchive& ar, bool store) override;
  int InsertKanal(int row, int kanal) override;
  int AddKanal(int kanal, fw::Point drop, bool last) override;
  void UpdateFromLink() override;
  unsigned OnDragOver(const fw::DataObject& data, unsigned keyState, fw::Point point) override;
  void OnStartTrigger() override;
  void ResolveKanaele() override;
  void Reset() override;
  void ArrangeDiagramme() override;

  void ComputeRanges();
  void SetupReducers();
  void ApplyXRange();
  void ApplySampleIntervals();
  void ApplyOrientation();
  void UpdateRangeTexts();
  void AutoRange(bool unipolar);

  // ---- what its frame, the layout and the tests use
  CDiagrammSynchron* GetRow(int i) const;
  int GetRowCount() const { return m_nDiagramme; }
  // Values the window took for list entry listIndex since its reducers were last set up.
  std::int64_t GetReceivedCount(int listIndex) const;
  // The smallest and largest of those values; false while none came.
  bool GetReceivedRange(int listIndex, float* minimum, float* maximum) const;
  const CMinMaxReducer* GetReducer(int listIndex) const;
  // The three time ranges: 0, 1 or 2 (the frame's buttons 1028..1030).
  void SetActiveRange(int range);
  int GetActiveRange() const { return m_nSel2; }
  const std::string& GetRangeText(int i) const {
    return m_strRangeText[static_cast<std::size_t>(Range(i))];
  }
  double GetRangeSeconds(int i) const {
    return m_dRangeSeconds[static_cast<std::size_t>(Range(i))];
  }
  void SetRange(int i, double value, int unit, int divisions);
  int GetOrientation() const { return m_nOrientation; }
  void SetOrientation(int orientation);
  int GetSignalWidth() const { return m_nSignalWidth; }
  int GetLegendWidth() const { return m_nLegendWidth; }
  // The rectangle of row i for the current client size and row count.
  fw::Rect RowRect(int i) const;
  void DeleteRow(int row);
  void DeleteAllRows();

protected:
  int OnCreate() override;
  void OnPaint() override;
  bool OnEraseBkgnd(fw::Dc* dc) override;
  void OnSize(unsigned type, int cx, int cy) override;
  void OnMouseMove(unsigned flags, fw::Point pt) override;
  void OnLButtonDown(unsigned flags, fw::Point pt) override;
  void OnLButtonUp(unsigned flags, fw::Point pt) override;
  void OnRButtonDown(unsigned flags, fw::Point pt) override;

private:
  static int Range(int i) { return i < 0 ? 0 : i > 2 ? 2 : i; }
  int RowLength(const CDiagrammSynchron* row) const;
  bool ValidKanal(int k) const;
  double ClkRate(int k) const;
  int InsertRow(int p);
  void PaintRows(fw::Dc* dc);
  void OnProperties();
  void EditYRange(fw::Point pt);
  std::string UnitName(int unit) const;

  std::array<CMinMaxReducer, kReducers> m_Reducers;
  std::array<std::int64_t, kReducers> m_nReceived{};
  std::array<float, kReducers> m_fReceivedMin{};
  std::array<float, kReducers> m_fReceivedMax{};
  CReceivedDump m_Dump;  // every value taken, when the environment asks for it
  std::array<double, 3> m_dRangeSeconds{};
  std::array<double, 3> m_dRangeValue{1, 10, 1};
  std::array<int, 3> m_nRangeUnit{1, 1, 2};
  std::array<int, 3> m_nRangeDiv{6, 10, 6};
  std::array<double, 3> m_dDivSeconds{};
  std::array<std::string, 3> m_strRangeText;
  double m_dScrollPercent = 10.0;
  int m_nLegendWidth = 100;
  bool m_bSplitterDrag = false;
  int m_nOrientation = 0;
  int m_nSignalWidth = 1;
  bool m_bGrid = true;
};
