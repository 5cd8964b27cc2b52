// CChildWndDataViewFFT ("FFT", view type 6): the newest blocks of N samples (128 to
// 16,384 from the tool bar) of up to 16 channels as amplitude spectrum ("FFT", rms),
// power spectrum, power spectral density or normalised autocorrelation.
//
// Rows (CDiagrammFFTPlot, at most 16) are stacked from top to bottom; each holds one or
// more channels (traces, at most 16 in all) that share its y axis. Trace t (rows, then
// records within a row) collects its channel's samples in FIFO t; a pass transforms one
// block of every trace when each valid trace's FIFO holds more than N values, so that the
// traces of one pass are of the same time. Every row may carry a border line: in monitor
// mode it is drawn into the row, and every drawn spectrum that rises above it counts for
// its trace; the counts stand beside the trace labels. The border line is shaped in the
// editor pop-up (CBorderLineEditor) and kept in ".kbl" files.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BorderLine.h"
#include "ChildWndDataView.h"
#include "Fifo.h"

class CBorderLineEditor;
class CDiagrammFFTPlot;
class CDiagrammKanal;

class CChildWndDataViewFFT : public CChildWndDataView {
public:
  static constexpr int kMaxRows = 16;
  static constexpr int kMaxTraces = 16;
  static constexpr int kFifoValues = 1000000;
  static constexpr int kMinPoints = 128;
  static constexpr int kMaxToolBarPoints = 16384;
  static constexpr int kDefaultPoints = 1024;
  static constexpr int kCalcFFT = 0, kCalcPower = 1, kCalcDensity = 2, kCalcAutocorrelation = 3;

  CChildWndDataViewFFT();
  ~CChildWndDataViewFFT() override;

  bool StoreLoad(TextArchive& ar, bool store) override;
  int InsertKanal(int row, int kanal) override;
  int AddKanal(int kanal, fw::Point drop, bool last) override;
  void UpdateFromLink() override;
  unsigned OnDragOver(const fw::DataObject& data, unsigned keyState, fw::Point point) override;
  void ResolveKanaele() override;
  void Reset() override;
  void ArrangeDiagramme() override;

  // ---- the window's computations
  void SetupTraces();
  // The passes while every valid trace has a block waiting; true when one ran.
  bool Compute();
  void Autoscale();
  // A division and a low value for values (10 divisions from low enclose them). No
  // values, or only zeros: division 0.1 from 0.
  static void NiceScale(const float* values, int count, double* division, double* low);
  void BuildEnvelopes();
  // One of the first N/2 values above the row's envelope at its bin.
  bool ExceedsEnvelope(int row, const float* values) const;
  void SyncToolBar();
  // The open editor over the selected row with the row's scales; false (nothing changed)
  // when there is none or a scale would be 0.
  bool PlaceBorderLineEditor();

  // ---- drawing
  void PaintWindow(fw::Dc* dc);
  // The y axis of a row (labels on the left, flag 4 draws the axis line).
  void DrawYAxis(fw::Dc* dc, int x, int top, int right, int bottom, double low, double high,
                 double division, double subDivision, fw::ColorRef color, const std::string& text,
                 bool grid, unsigned flags);
  void DrawXAxis(fw::Dc* dc, int left, int top, int right, int bottom, double minimum,
                 double maximum, double division, double subDivision, const std::string& text,
                 bool grid);
  void DrawExceedCounts(fw::Dc* dc);
  void DrawInsertMarker(fw::Dc* dc, fw::Point point, int position);
  // "%<a+2>.0f" for steps of 1 and above, "%5.<-a>f" below (a = floor(log10(step))).
  static std::string AxisLabelFormat(double step);

  // ---- commands
  void SetFFTCalc(int calc);
  void SetFFTWindow(int window);
  void SetFFTPoints(int points);
  void SetMonitor(bool monitor);
  void DeleteAllRows();
  void DeleteRow(int row);
  void LoadBorderLine();
  void SaveBorderLine();
  void EditBorderLine();
  void DeleteBorderLine();
  // The editor handed its line back (WM_USER+12).
  void OnBorderLineClosed();

  // ---- state, for the frame, the layout and the tests
  CDiagrammFFTPlot* GetRow(int i) const;
  int GetRowCount() const { return m_nDiagramme; }
  // Traces of all rows (valid or not), in the order rows, then records.
  int GetTraceCount() const;
  bool IsTraceValid(int t) const;
  const float* GetSpectrum(int t) const;
  const float* GetAutocorrelation(int t) const;
  int GetFifoCount(int t) const;
  int GetExceedCount(int t) const;
  const std::vector<float>& GetEnvelope(int row) const;
  const CBorderLine& GetBorderLine(int row) const;
  void SetBorderLine(int row, const CBorderLine& line);
  const std::string& GetUnitText(int row) const;
  int GetFFTPoints() const { return m_nFFTPoints; }
  int GetFFTWindow() const { return m_nFFTWindow; }
  int GetFFTCalc() const { return m_nFFTCalc; }
  bool IsMonitor() const { return m_bMonitor; }
  double GetFMax() const { return m_dFMax; }
  double GetFrequencyStep() const { return m_dFrequencyStep; }
  // The sample interval of the first valid trace (0 without one).
  double GetSampleInterval() const { return m_dSampleInterval; }
  bool IsComputed() const { return m_bComputed; }
  int GetDiagLeftXpos() const { return m_nDiagLeftXpos; }
  int GetSelectedRow() const { return m_nContextDiagramm; }
  void SelectRow(int row) { m_nContextDiagramm = row; }
  CBorderLineEditor* GetBorderLineEditor() const { return m_pEditor.get(); }
  // Passes computed since the window was made (every block, shown or not).
  std::int64_t GetPassCount() const { return m_nPasses; }
  // N = points as the layout accepts them: a power of two from 128 to what a trace's
  // FIFO can hold.
  static bool IsValidPoints(int points);

protected:
  int OnCreate() override;
  void OnPaint() override;
  bool OnEraseBkgnd(fw::Dc* dc) override;
  void OnSize(unsigned type, int cx, int cy) override;
  void OnMove(int x, int y) override;
  void OnMouseMove(unsigned flags, fw::Point pt) override;
  void OnLButtonDown(unsigned flags, fw::Point pt) override;
  void OnLButtonUp(unsigned flags, fw::Point pt) override;
  void OnRButtonDown(unsigned flags, fw::Point pt) override;

private:
  struct Trace {
    const CDiagrammKanal* record = nullptr;
    int kanal = -1;
    bool valid = false;
    CFifo fifo;
    std::vector<float> spectrum, imag, autocorrelation;
    int exceed = 0;
  };
  struct RowExtra {
    CBorderLine line;
    std::vector<float> envelope;
    std::string unit;
  };

  bool ValidKanal(int kanal) const;
  CDiagrammKanal* TraceRecord(int t, int* row = nullptr, int* index = nullptr) const;
  int InsertRow(int p);
  void RemoveRowAt(int row);
  // The row's curves into its picture; in the cycle (update) also the border line, checked.
  void DrawRowCurves(int row, bool update);
  // The editor's scales over the row; false when one would be 0.
  bool EditorScales(int row, double* xScale, double* yScale, double* yOffset) const;
  void EditYRange(int row);
  void CloseBorderLineEditor();

  fw::Pen m_BoundaryPen;
  int m_nDiagLeftXpos = 100;
  bool m_bBoundaryDrag = false;
  int m_nSignalWidth = 1;
  int m_nFFTPoints = kDefaultPoints;
  double m_dFMax = 1000.0;
  double m_dFrequencyStep = 1.0;
  double m_dSampleInterval = 0.0;
  int m_nFFTWindow = 0;
  int m_nFFTCalc = kCalcFFT;
  bool m_bAutoscalePending = false;
  bool m_bComputed = false;
  bool m_bMonitor = false;
  std::array<Trace, kMaxTraces> m_Traces;
  int m_nTraces = 0;
  std::array<RowExtra, kMaxRows> m_Rows;
  std::unique_ptr<CBorderLineEditor> m_pEditor;
  int m_nEditorRow = -1;
  std::int64_t m_nPasses = 0;
};

// The value rounded to four decimals (half away from zero).
double RoundTo4Decimals(double value);
