// CDiagrammKanal: one channel of a diagram.
//
// It names an entry of the display channel list (list index, measuring-point number,
// physical channel number and bit mask, so that it finds its channel again after the list
// was rebuilt), maps the channel's values to pixels across the time axis, folds each
// update's samples into one minimum/maximum pair per pixel column with its own reducer,
// and, once its formula compiled, shows the calculated channel instead of the raw one.
//
// Values come from the display's cycle snapshot through a reader of the record's own
// (made on first use), never from the link directly: several records and windows show
// the same channel and each must get every value once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CalcFormula.h"
#include "Geometry.h"
#include "MinMaxReducer.h"
#include "TextArchive.h"

class CSnapshotReader;
class CKanalCalcSource;

// A pixel from a double, held where an int can take it.
int ClampToPixel(double pixel);

class CDiagrammKanal {
public:
  // Every record of the display reads into one buffer of this size per update.
  static constexpr int kReadBufferValues = 100000;

  CDiagrammKanal();
  virtual ~CDiagrammKanal();
  CDiagrammKanal(const CDiagrammKanal&) = delete;
  CDiagrammKanal& operator=(const CDiagrammKanal&) = delete;

  // The range as typed: blanks are removed from both texts (the caller's too), the
  // values read, the scale set for the horizontal mapping and the scale-label format
  // derived from the maximum text.
  void SetYRange(std::string& minimum, std::string& maximum);
  // Values and their "%g" texts; the scale is not recomputed.
  void SetYRangeValues(double minimum, double maximum);
  void SetSampleInterval(double interval) { m_dSampleInterval = interval; }
  // Scale for the diagram's drawing rectangle and orientation; the reducer's pixel rate.
  void SetRect(const fw::Rect& rect, double xRange, bool vertical);
  // Sets the reducer up for the x range across width pixels; false when the reducer
  // refused the values (a range, width or interval that is not a positive number).
  bool Rescale(double xRange, int width, bool scopeMode);
  void ClearReducer() { m_Reducer.ClearCounts(); }
  int ValueToPixel(double value) const;

  // Reads this update's values (or evaluates the formula) into the reducer.
  int Fill();
  // Compiles the formula over the display channel list (no tokens: no formula, the channel
  // is shown). False with the engine's message (GetFormula().GetMessage).
  bool CompileFormula(const std::vector<std::string>& tokens);
  int ReadChannel(float* buffer, int capacity);
  int ReadChannelFromEnd(float* buffer, int n);
  // Finds the channel in the rebuilt list: by measuring-point number when it has one,
  // else by physical channel number and bit mask; a bit record by its measuring-point
  // number and mask, then by physical channel number and mask. -1 when gone.
  void ResolveKanal();

  // Writes or reads the record's own block ("YRange:" ... "End:"). Always true.
  bool StoreLoad(TextArchive& ar, bool store);

  void SetLabelOverrides(const std::string& name, const std::string& unit) {
    m_strName = name;
    m_strUnit = unit;
  }
  void SetMnr(const std::string& mnr) { m_strMnr = mnr; }
  const std::string& GetMnr() const { return m_strMnr; }
  void SetPChan(int pchan) { m_nPChan = pchan; }
  int GetPChan() const { return m_nPChan; }

  // ---- what the diagrams read and set
  double GetYMin() const { return m_dYMin; }
  double GetYMax() const { return m_dYMax; }
  double GetYScale() const { return m_dYScale; }
  double GetYOffset() const { return m_dYOffset; }
  const std::string& GetYMinText() const { return m_strYMin; }
  const std::string& GetYMaxText() const { return m_strYMax; }
  const std::string& GetAxisFormat() const { return m_strAxisFormat; }
  int GetColorIndex() const { return m_nColorIndex; }
  void SetColorIndex(int index) { m_nColorIndex = index; }
  int GetLineWidth() const { return m_nLineWidth; }
  void SetLineWidth(int width) { m_nLineWidth = width < 1 ? 1 : width; }
  double GetSampleInterval() const { return m_dSampleInterval; }
  int GetKanal() const { return m_nKanal; }
  void SetKanal(int kanal) { m_nKanal = kanal; }
  int GetBitMask() const { return m_nBitMask; }
  void SetBitMask(int mask) { m_nBitMask = mask; }
  const std::string& GetNameOverride() const { return m_strName; }
  const std::string& GetUnitOverride() const { return m_strUnit; }
  CMinMaxReducer& GetReducer() { return m_Reducer; }
  const CMinMaxReducer& GetReducer() const { return m_Reducer; }
  CCalcFormula& GetFormula() { return m_Formula; }
  bool IsScopeMode() const { return m_bScopeMode; }

  // The pixel of a value as the trace draws it: a bit channel shows two levels only.
  int TracePixel(float value) const;
  // The two pixels (sorted) of the last column drawn, and the last value drawn.
  int m_nMinPixel = 0;
  int m_nMaxPixel = 0;
  bool m_bHasColumn = false;  // the two pixels belong to a column drawn since the last restart
  double m_dLastValue = 0.0;
  bool m_bAfterGap = false;  // the last value drawn was followed by lost ones

private:
  CSnapshotReader& Reader();
  void ApplyScale();

  double m_dYMin = -10.0;
  double m_dYMax = 10.0;
  double m_dYScale = 1.0;
  double m_dYOffset = 0.0;
  int m_nColorIndex = 0;
  int m_nLineWidth = 1;
  double m_dSampleInterval = 0.1;
  std::string m_strYMax = "10";
  std::string m_strYMin = "-10";
  std::string m_strAxisFormat = "%g";
  fw::Rect m_rect;
  bool m_bVertical = false;
  CMinMaxReducer m_Reducer;
  CCalcFormula m_Formula;
  std::string m_strName;
  std::string m_strUnit;
  std::string m_strMnr;
  int m_nKanal = -1;
  int m_nPChan = 0;
  int m_nBitMask = 0;
  bool m_bScopeMode = false;
  std::unique_ptr<CSnapshotReader> m_pReader;
  std::unique_ptr<CKanalCalcSource> m_pCalcSource;
};
