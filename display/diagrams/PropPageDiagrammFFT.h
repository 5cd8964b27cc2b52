// The property pages of the spectrum diagrams, which are also the store of their settings:
// the FFT diagram's general page (template 347), the octave-band diagram's general page
// (349) and the channel page both use (348, CPropPageDiagrammFFTSignal, also the octave
// diagram's channel page). Each page writes and reads its own block of
// the layout document.
#pragma once

#include <string>

#include "ColorCombo.h"
#include "ColorPalette.h"
#include "PropSheetDiagramm.h"
#include "PropertySheet.h"
#include "TextArchive.h"

// What the two general pages share: ranges, divisions, legend, grid, colours, picture,
// y digits, cursor mode, and the values derived from the texts.
class CSpectrumGeneralPage : public fw::PropertyPage {
public:
  static constexpr int kMaxDigits = 6;

  CSpectrumGeneralPage(int templateId, CColorPalette* palette);

  std::string m_strYLow = "0";
  std::string m_strYHigh = "10";
  double m_dYDiv = 1.0;
  std::string m_strXLow = "0";
  std::string m_strXHigh = "500";
  int m_nLegendPos = 1;  // 1 top, 2 top in box, 3 left, 4 bottom
  bool m_bGrid = true;
  int m_nColorDiag = CColorPalette::kDiagBack;
  int m_nColorSignal = 0;
  int m_nColorGrid = CColorPalette::kGrid;
  int m_nColorBschr = CColorPalette::kLabel;
  int m_nColorCursor = 2;
  std::string m_strPicture;
  int m_nYDigits = 0;     // 0..6
  int m_nCursorMode = 0;  // 0 none, 1 on the maximum, 2 movable (-1: none chosen)
  CColorPalette* m_pPalette;

  // Derived from the texts by Derive().
  double m_dYHigh = 10, m_dYLow = 0, m_dXHigh = 500, m_dXLow = 0;
  std::string m_strYFormat, m_strXFormat;
  // Set when a block was read into the page (the first channel then gives no defaults).
  bool m_bRead = false;

  // The file dialog of the background picture; OK shows and keeps the path.
  void ChoosePicture();
  bool OnInitDialog() override;

protected:
  // The derived numbers of the common texts.
  void DeriveRanges();
  // Exchange and validation of the common controls.
  void ExchangeCommon(fw::DataExchange* dx);
  // One line of a block: true when it was one of the common keys.
  bool ReadCommon(const std::string& line);
  // The block's lines both pages write alike: "YRange:", "YDiv:", "XRange:"; and
  // "posYtxt:" to "Picture:".
  void WriteRanges(TextArchive& ar) const;
  void WriteLook(TextArchive& ar) const;

private:
  CColorCombo m_BackCombo, m_GridCombo, m_LabelCombo, m_CursorCombo;
};

class CPropPageDiagrammFFT : public CSpectrumGeneralPage {
public:
  static constexpr int kMaxPointsIndex = 11;  // N = 8 × 2^k: 8 .. 16,384
  enum Calc { kAmplitude = 0, kPower = 1, kPhase = 2, kInt = 3, kIntInt = 4 };

  explicit CPropPageDiagrammFFT(CColorPalette* palette);

  double m_dXDiv = 100.0;
  int m_nXScale = 0;  // 0 Hz, 1 kHz, 2 MHz
  int m_nPoints = 5;  // N = 8 × 2^k
  int m_nWindow = 0;  // 0..6
  int m_nCalc = kAmplitude;
  int m_nLinLog = 0;  // 0 linear, 1 10 log p/p0, 2 20 log p/p0
  std::string m_strRef = "1";
  int m_nPeak = 0;  // 0 peak, 1 rms
  int m_nXDigits = 0;

  int GetPoints() const { return 8 << m_nPoints; }
  // Hz, kHz, MHz.
  static const char* UnitText(int xScale);
  static double UnitFactor(int xScale);
  void Derive();
  // The block after the diagram's "PropertiesDiag:" line: the lines and "End:".
  bool StoreLoad(TextArchive& ar, bool store);
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;
};

class CPropPageDiagrammOktave : public CSpectrumGeneralPage {
public:
  enum DrawMode { kLine = 0, kBar = 1, kFilledBar = 2 };

  explicit CPropPageDiagrammOktave(CColorPalette* palette);

  int m_nDrawMode = kLine;
  int m_nBandwidth = 0;  // 0 octave, 1 third, 2 sixth
  int m_nWeighting = 0;  // 0 linear, 1 A, 2 B, 3 C
  int m_nCalcMode = 1;   // 0 FFT, 1 time
  bool m_bOASPL = false;
  int m_nTimeFilter = 0;  // 0 Slow, 1 Fast, 2 Impulse

  // "dB", "dBA", "dBB", "dBC".
  static const char* WeightingUnit(int weighting);
  void Derive();
  bool StoreLoad(TextArchive& ar, bool store);
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;
};

class CPropPageDiagrammFFTSignal : public fw::PropertyPage {
public:
  CPropPageDiagrammFFTSignal();

  int m_nColorSignal = 0;
  std::string m_strName;
  std::string m_strUnit;  // shown, not stored
  CColorPalette* m_pPalette = nullptr;

  // "PropertiesKanal:", "Name:", "ColorSignal:", "End:". Loading starts after the
  // "PropertiesKanal:" line.
  bool StoreLoad(TextArchive& ar, bool store);
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;

private:
  CColorCombo m_ColorCombo;
};
