/*
 * Holds the settings of the spectrum diagrams: a shared base for the general pages, the FFT and
 * octave-band pages built on it, and a channel page for name, unit and colour. The base exchanges,
 * writes and reads the common settings, and the derived pages add their own around those calls.
 * Values from a block are limited by key, so a damaged number ends in a usable range. Both general
 * pages finish a save from the dialog and a load with Derive, which rebuilds the numeric ranges
 * and the label formats from the texts; these results are not stored.
 */
#include "PropPageDiagrammFFT.h"

#include <algorithm>
#include <cmath>

#include "ComboBox.h"
#include "CommonDialogs.h"
#include "DataExchange.h"
#include "PropPageDiagrammZeit.h"
#include "SettingsForm.h"
#include "SkorvaGlobals.h"
#include "SpectrumIds.h"
#include "TextUtil.h"

namespace {

// A palette index (above 15 the palette takes it as a colour value itself).
int ColorOf(std::string_view v) { return AtoiC(v); }

// The comparison is false for NaN and isfinite rejects infinity, so both give the fallback, as do
// 0 and negative values: "0" with fallback 100 gives 100.
double PositiveOr(std::string_view v, double fallback) {
  const double d = AtofC(v);
  return d > 0 && std::isfinite(d) ? d : fallback;
}

// Zero and negative values pass here, unlike in PositiveOr, since a range limit may be either.
double FiniteOr(const std::string& text, double fallback) {
  const double v = AtofC(text);
  return std::isfinite(v) ? v : fallback;
}

// "%%%d.%dfe%3d" when the text has an exponent, else "%%%d.%df" and the suffix; the
// width from the text, the precision the digits.
std::string LabelFormat(const std::string& high, int digits, const char* suffix) {
  // The doubled percent signs leave a printf format as the result. With w = 3, digits = 1 and
  // suffix "dB" it is "%4.1fdB", one column wider than the text analysed. With e = 3 it is "%4.1fe
  // 3": the exponent becomes fixed text and the suffix is not used. A text that cannot be analysed
  // counts as width 0 and gives "%1.1fdB".
  int w = 0, d = 0, e = 0;
  if (!AnalyseNumberText(high, &w, &d, &e)) w = d = e = 0;
  if (e != 0) return FormatC("%%%d.%dfe%3d", w + 1, digits, e);
  return FormatC("%%%d.%df%s", w + 1, digits, suffix);
}

// Clears the list first, so filling it again does not double the entries. A page without this
// control is passed over. The order of the texts is the meaning of the stored index.
void FillCombo(fw::Dialog* page, int id, std::initializer_list<const char*> texts) {
  if (auto* combo = page->GetDlgItemAs<fw::ComboBox>(id)) {
    combo->ResetContent();
    for (const char* t : texts) combo->AddString(t);
  }
}

// A combo index, held to the entries (a damaged block, or no selection).
void DDX_Index(fw::DataExchange* dx, int id, int& value, int last) {
  // Works on a copy, so filling the dialog leaves the member alone. On saving, an index of -1
  // becomes 0 and one beyond the list becomes last.
  int index = value;
  fw::DDX_CBIndex(dx, id, index);
  if (dx->m_bSaveAndValidate) value = std::clamp(index, 0, last);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// What both general pages share

CSpectrumGeneralPage::CSpectrumGeneralPage(int templateId, CColorPalette* palette)
    : fw::PropertyPage(templateId), m_pPalette(palette) {
  // The handler keeps this page's address, so the page must stay where it was constructed; a copy
  // would still call the original.
  MapCommand(IDC_SP_PICTURE, [this] { ChoosePicture(); });
  MapColorCombo(this, IDC_SP_COLOR_DIAG, m_BackCombo, m_nColorDiag);
  MapColorCombo(this, IDC_SP_COLOR_GRID, m_GridCombo, m_nColorGrid);
  MapColorCombo(this, IDC_SP_COLOR_LABEL, m_LabelCombo, m_nColorBschr);
  MapColorCombo(this, IDC_SP_COLOR_CURSOR, m_CursorCombo, m_nColorCursor);
}

void CSpectrumGeneralPage::ChoosePicture() {
  fw::FileDialog dlg(true, {}, m_strPicture, fw::OFN_HIDEREADONLY | fw::OFN_FILEMUSTEXIST,
                     "JPEG File Interchange Format(*.jpg)|*.jpg|Bitmap-Dateien(*.bmp)|*.bmp||",
                     this);
  if (dlg.DoModal() != fw::IDOK) return;
  // The path goes into the member at once, not through DoDataExchange. When the sheet is
  // cancelled, it is the "Picture:" line of the saved settings that brings the old path back.
  m_strPicture = dlg.GetPathName();
  SetDlgItemText(IDC_SP_PICTURE_PATH, m_strPicture);
}

bool CSpectrumGeneralPage::OnInitDialog() {
  SetupColorCombo(m_BackCombo, this, IDC_SP_COLOR_DIAG, m_pPalette, m_nColorDiag);
  SetupColorCombo(m_GridCombo, this, IDC_SP_COLOR_GRID, m_pPalette, m_nColorGrid);
  SetupColorCombo(m_LabelCombo, this, IDC_SP_COLOR_LABEL, m_pPalette, m_nColorBschr);
  SetupColorCombo(m_CursorCombo, this, IDC_SP_COLOR_CURSOR, m_pPalette, m_nColorCursor);
  const bool result = fw::PropertyPage::OnInitDialog();
  // The path has no entry in ExchangeCommon, so it is shown by hand here and after a new choice.
  SetDlgItemText(IDC_SP_PICTURE_PATH, m_strPicture);
  return result;
}

// A limit that is not finite is replaced by 10 and 0 for y, 500 and 0 for x. Only the numbers are
// replaced; the texts stay as they are and are stored that way.
void CSpectrumGeneralPage::DeriveRanges() {
  m_dYHigh = FiniteOr(m_strYHigh, 10);
  m_dYLow = FiniteOr(m_strYLow, 0);
  m_dXHigh = FiniteOr(m_strXHigh, 500);
  m_dXLow = FiniteOr(m_strXLow, 0);
}

void CSpectrumGeneralPage::ExchangeCommon(fw::DataExchange* dx) {
  // DDX_Range takes the high control and text before the low ones, the reverse of the order in the
  // "YRange:" and "XRange:" lines. Swapping a pair here would exchange the limits without any
  // compile error.
  DDX_Range(dx, IDC_SP_YHIGH, m_strYHigh, IDC_SP_YLOW, m_strYLow);
  fw::DDX_Text(dx, IDC_SP_YDIV, m_dYDiv);
  DDV_Positive(dx, m_dYDiv);
  DDX_Range(dx, IDC_SP_XHIGH, m_strXHigh, IDC_SP_XLOW, m_strXLow);
  fw::DDX_Text(dx, IDC_SP_YDIGITS, m_nYDigits);
  fw::DDV_MinMaxInt(dx, m_nYDigits, 0, kMaxDigits);
  fw::DDX_Check(dx, IDC_SP_GRID, m_bGrid);
  DDX_LegendCombo(dx, this, IDC_SP_LEGEND, m_nLegendPos);
  fw::DDX_Radio(dx, IDC_SP_CURSOR_NONE, m_nCursorMode);
  // The colours are taken from the combos only on saving; while the dialog is being filled, the
  // members are the source.
  if (dx->m_bSaveAndValidate) {
    m_nColorDiag = SelectedColor(m_BackCombo, m_nColorDiag);
    m_nColorGrid = SelectedColor(m_GridCombo, m_nColorGrid);
    m_nColorBschr = SelectedColor(m_LabelCombo, m_nColorBschr);
    m_nColorCursor = SelectedColor(m_CursorCombo, m_nColorCursor);
  }
}

void CSpectrumGeneralPage::WriteRanges(TextArchive& ar) const {
  // Writes the limit texts as typed instead of the derived numbers, so a document keeps the user's
  // notation and the label width that follows from it.
  WriteLine(ar, "YRange:" + m_strYLow + "," + m_strYHigh);
  WriteSettingG(ar, "YDiv:", m_dYDiv);
  WriteLine(ar, "XRange:" + m_strXLow + "," + m_strXHigh);
}

void CSpectrumGeneralPage::WriteLook(TextArchive& ar) const {
  WriteSettingInt(ar, "posYtxt:", m_nLegendPos);
  WriteSettingInt(ar, "Grid:", m_bGrid ? 1 : 0);
  WriteSettingInt(ar, "ColorDiag:", m_nColorDiag);
  WriteSettingInt(ar, "ColorSignal:", m_nColorSignal);
  WriteSettingInt(ar, "ColorGrid:", m_nColorGrid);
  WriteSettingInt(ar, "ColorBschr:", m_nColorBschr);
  WriteSettingInt(ar, "ColorCursor:", m_nColorCursor);
  WriteSetting(ar, "Picture:", m_strPicture);
}

// Returns true when the line was one of the shared keys, so that the caller goes on to the next
// line, and false to let the page try its own keys. A key added here therefore never reaches a
// page's own branches. "FFTnNKSY:" and "CursorMode:" are read here although each general page
// writes them itself.
bool CSpectrumGeneralPage::ReadCommon(const std::string& line) {
  std::string_view v;
  // Held to what the page accepts: a damaged block never gives a scale without span, a
  // division of 0 or an unknown mode.
  if (MatchKey(line, "YRange:", &v)) {
    SplitPair(v, &m_strYLow, &m_strYHigh);
  } else if (MatchKey(line, "YDiv:", &v)) {
    m_dYDiv = PositiveOr(v, 1.0);
  } else if (MatchKey(line, "XRange:", &v)) {
    SplitPair(v, &m_strXLow, &m_strXHigh);
  } else if (MatchKey(line, "posYtxt:", &v)) {
    m_nLegendPos = std::clamp(AtoiC(v), 1, 4);
  } else if (MatchKey(line, "Grid:", &v)) {
    m_bGrid = AtoiC(v) != 0;
  } else if (MatchKey(line, "ColorDiag:", &v)) {
    m_nColorDiag = ColorOf(v);
  } else if (MatchKey(line, "ColorSignal:", &v)) {
    m_nColorSignal = ColorOf(v);
  } else if (MatchKey(line, "ColorGrid:", &v)) {
    m_nColorGrid = ColorOf(v);
  } else if (MatchKey(line, "ColorBschr:", &v)) {
    m_nColorBschr = ColorOf(v);
  } else if (MatchKey(line, "ColorCursor:", &v)) {
    m_nColorCursor = ColorOf(v);
  } else if (MatchKey(line, "Picture:", &v)) {
    m_strPicture = StripControlChars(v);
  } else if (MatchKey(line, "FFTnNKSY:", &v)) {
    m_nYDigits = std::clamp(AtoiC(v), 0, kMaxDigits);
  } else if (MatchKey(line, "CursorMode:", &v)) {
    // -1 is admitted because the FFT page starts with it; the octave page raises it to 0 after
    // loading.
    m_nCursorMode = std::clamp(AtoiC(v), -1, 2);
  } else {
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// FFT general page

CPropPageDiagrammFFT::CPropPageDiagrammFFT(CColorPalette* palette)
    : CSpectrumGeneralPage(IDD_PROP_FFT_GENERAL, palette) {
  m_nCursorMode = -1;
  Derive();
}

const char* CPropPageDiagrammFFT::UnitText(int xScale) {
  return xScale == 1 ? "kHz" : xScale == 2 ? "MHz" : "Hz";
}

double CPropPageDiagrammFFT::UnitFactor(int xScale) {
  return xScale == 1 ? 0.001 : xScale == 2 ? 0.000001 : 1.0;
}

// The ranges come from the texts, without the factor of the x unit. The y labels get "dB" in both
// modes other than 0.
void CPropPageDiagrammFFT::Derive() {
  DeriveRanges();
  m_strYFormat = LabelFormat(m_strYHigh, m_nYDigits, m_nLinLog != 0 ? "dB" : "");
  m_strXFormat = LabelFormat(m_strXHigh, m_nXDigits, "");
}

bool CPropPageDiagrammFFT::OnInitDialog() {
  // The lists are filled before the base class runs, because DDX_Index selects by position and
  // needs the entries to exist.
  FillCombo(this, IDC_FFT_XSCALE, {"Hz", "kHz", "MHz"});
  // Entry i is 2^(i + 3) points, so index 7 is 1024. The index is what "FFTPkt:" stores; an entry
  // put in at the front would change the meaning of existing documents.
  FillCombo(this, IDC_FFT_POINTS,
            {"8", "16", "32", "64", "128", "256", "512", "1024", "2048", "4096", "8192", "16384"});
  FillCombo(this, IDC_FFT_WINDOW,
            {g_bEnglish ? "Rectangle" : "Rechteck", "Bartlett", "Hann", "Hamming", "Blackmann",
             "Flattop", "Low Sidelob"});
  FillCombo(this, IDC_FFT_CALC, {"Amplitude", "Power", "Phase", "Int", "Int Int"});
  return CSpectrumGeneralPage::OnInitDialog();
}

void CPropPageDiagrammFFT::DoDataExchange(fw::DataExchange* dx) {
  ExchangeCommon(dx);
  fw::DDX_Text(dx, IDC_FFT_XDIV, m_dXDiv);
  DDV_Positive(dx, m_dXDiv);
  fw::DDX_Text(dx, IDC_FFT_XDIGITS, m_nXDigits);
  fw::DDV_MinMaxInt(dx, m_nXDigits, 0, kMaxDigits);
  DDX_Index(dx, IDC_FFT_XSCALE, m_nXScale, 2);
  DDX_Index(dx, IDC_FFT_POINTS, m_nPoints, kMaxPointsIndex);
  DDX_Index(dx, IDC_FFT_WINDOW, m_nWindow, 6);
  DDX_Index(dx, IDC_FFT_CALC, m_nCalc, kIntInt);
  fw::DDX_Radio(dx, IDC_FFT_LINEAR, m_nLinLog);
  fw::DDX_Text(dx, IDC_FFT_REF, m_strRef);
  fw::DDX_Radio(dx, IDC_FFT_PEAK, m_nPeak);
  if (dx->m_bSaveAndValidate) {
    // Limited before Derive, since the label suffix tests m_nLinLog against 0 and a -1 would count
    // as a dB mode.
    m_nLinLog = std::clamp(m_nLinLog, 0, 2);
    m_nPeak = std::clamp(m_nPeak, 0, 1);
    Derive();
  }
}

// Writes no heading: the diagram writes "PropertiesDiag:" and has consumed it before a load. The
// same block serves as the copy put back after Cancel, so a new setting must be both written and
// read here, or Cancel would leave it changed.
bool CPropPageDiagrammFFT::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    WriteRanges(ar);
    WriteSettingG(ar, "XDiv:", m_dXDiv);
    WriteLook(ar);
    WriteSettingInt(ar, "XScale:", m_nXScale);
    WriteSettingInt(ar, "FFTPkt:", m_nPoints);
    WriteSettingInt(ar, "FFTFenster:", m_nWindow);
    WriteSettingInt(ar, "FFTCAlc:", m_nCalc);
    WriteSettingInt(ar, "FFTLinLogMode:", m_nLinLog);
    WriteSetting(ar, "FFTLinLogRef:", m_strRef);
    WriteSettingInt(ar, "FFTPeak:", m_nPeak);
    WriteSettingInt(ar, "FFTnNKSX:", m_nXDigits);
    WriteSettingInt(ar, "FFTnNKSY:", m_nYDigits);
    WriteSettingInt(ar, "CursorMode:", m_nCursorMode);
    WriteEnd(ar);
    return true;
  }
  std::string line;
  while (ar.ReadString(line)) {
    std::string_view v;
    if (IsEndLine(line)) break;
    // Lines are recognised by key, so their order is free, a repeated key takes the last value, an
    // unknown one is ignored and an absent one leaves its member unchanged.
    if (ReadCommon(line)) continue;
    if (MatchKey(line, "XDiv:", &v)) {
      m_dXDiv = PositiveOr(v, 100.0);
    } else if (MatchKey(line, "XScale:", &v)) {
      m_nXScale = std::clamp(AtoiC(v), 0, 2);
    } else if (MatchKey(line, "FFTPkt:", &v)) {
      m_nPoints = std::clamp(AtoiC(v), 0, kMaxPointsIndex);
    } else if (MatchKey(line, "FFTFenster:", &v)) {
      m_nWindow = std::clamp(AtoiC(v), 0, 6);
    } else if (MatchKey(line, "FFTCAlc:", &v)) {
      m_nCalc = std::clamp(AtoiC(v), 0, static_cast<int>(kIntInt));
    } else if (MatchKey(line, "FFTLinLogMode:", &v)) {
      m_nLinLog = std::clamp(AtoiC(v), 0, 2);
    } else if (MatchKey(line, "FFTLinLogRef:", &v)) {
      m_strRef = StripControlChars(v);
    } else if (MatchKey(line, "FFTPeak:", &v)) {
      m_nPeak = std::clamp(AtoiC(v), 0, 1);
    } else if (MatchKey(line, "FFTnNKSX:", &v)) {
      m_nXDigits = std::clamp(AtoiC(v), 0, kMaxDigits);
    }
  }
  m_bRead = true;
  // Waits for the whole block, because the y format needs the range, the digits and the dB mode,
  // which arrive on separate lines.
  Derive();
  return true;
}

// ---------------------------------------------------------------------------------------
// Octave-band general page

CPropPageDiagrammOktave::CPropPageDiagrammOktave(CColorPalette* palette)
    : CSpectrumGeneralPage(IDD_PROP_OKTAVE_GENERAL, palette) {
  Derive();
}

// Weighting 0 and any unknown number give the plain "dB".
const char* CPropPageDiagrammOktave::WeightingUnit(int weighting) {
  switch (weighting) {
    case 1: return "dBA";
    case 2: return "dBB";
    case 3: return "dBC";
  }
  return "dB";
}

void CPropPageDiagrammOktave::Derive() {
  DeriveRanges();
  m_strYFormat = LabelFormat(m_strYHigh, m_nYDigits, WeightingUnit(m_nWeighting));
  // Yields "%5.0f": frequencies without decimals, at least five columns wide, so 31.25 reads "
  // 31". The y digits and the x limit have no influence on it.
  m_strXFormat = FormatC("%%%d.%df", 5, 0);
}

bool CPropPageDiagrammOktave::OnInitDialog() {
  FillCombo(this, IDC_OK_DRAWMODE, {"Line", "Bar", "Filled Bar"});
  FillCombo(this, IDC_OK_BANDWIDTH, {"Oktave", "1/3 Oktave ", "1/6 Oktave"});
  if (g_bEnglish)
    FillCombo(this, IDC_OK_WEIGHTING, {"Linear", "A-Weighting", "B-Weighting", "C-Weighting"});
  else
    FillCombo(this, IDC_OK_WEIGHTING, {"Linear", "A-Bewertung", "B-Bewertung", "C-Bewertung"});
  FillCombo(this, IDC_OK_TIMEFILTER, {"Slow", "Fast", "Impulse"});
  return CSpectrumGeneralPage::OnInitDialog();
}

void CPropPageDiagrammOktave::DoDataExchange(fw::DataExchange* dx) {
  // Has to come first: on saving it brings in the lower frequency text that the check below
  // converts.
  ExchangeCommon(dx);
  // Band numbers start from the logarithm of the lower frequency.
  DDV_Positive(dx, AtofC(m_strXLow));
  DDX_Index(dx, IDC_OK_DRAWMODE, m_nDrawMode, kFilledBar);
  // The page offers three bandwidths, although OktavBandsPerOctave also knows settings 3 and 4.
  // The limit of 2 is repeated in StoreLoad, so a stored 4 loads as 2, sixth octaves.
  DDX_Index(dx, IDC_OK_BANDWIDTH, m_nBandwidth, 2);
  DDX_Index(dx, IDC_OK_WEIGHTING, m_nWeighting, 3);
  DDX_Index(dx, IDC_OK_TIMEFILTER, m_nTimeFilter, 2);
  fw::DDX_Radio(dx, IDC_OK_CALC_FFT, m_nCalcMode);
  fw::DDX_Check(dx, IDC_OK_OASPL, m_bOASPL);
  if (dx->m_bSaveAndValidate) {
    m_nCalcMode = std::clamp(m_nCalcMode, 0, 1);
    Derive();
  }
}

bool CPropPageDiagrammOktave::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    WriteRanges(ar);
    WriteSettingInt(ar, "DrawMode:", m_nDrawMode);
    WriteLook(ar);
    // The key must be spelled exactly as in the reading branch; changed in one place only, the
    // setting would be ignored on loading and keep its old value.
    WriteSettingInt(ar, "Bandwith:", m_nBandwidth);
    WriteSettingInt(ar, "Weighting:", m_nWeighting);
    WriteSettingInt(ar, "FFTnNKSY:", m_nYDigits);
    WriteSettingInt(ar, "CalcMode:", m_nCalcMode);
    WriteSettingInt(ar, "OASPL:", m_bOASPL ? 1 : 0);
    WriteSettingInt(ar, "TimeFilter:", m_nTimeFilter);
    WriteSettingInt(ar, "CursorMode:", m_nCursorMode);
    WriteEnd(ar);
    return true;
  }
  std::string line;
  while (ar.ReadString(line)) {
    std::string_view v;
    if (IsEndLine(line)) break;
    if (ReadCommon(line)) continue;
    if (MatchKey(line, "DrawMode:", &v)) {
      m_nDrawMode = std::clamp(AtoiC(v), 0, static_cast<int>(kFilledBar));
    } else if (MatchKey(line, "Bandwith:", &v)) {
      m_nBandwidth = std::clamp(AtoiC(v), 0, 2);
    } else if (MatchKey(line, "Weighting:", &v)) {
      m_nWeighting = std::clamp(AtoiC(v), 0, 3);
    } else if (MatchKey(line, "CalcMode:", &v)) {
      m_nCalcMode = std::clamp(AtoiC(v), 0, 1);
    } else if (MatchKey(line, "OASPL:", &v)) {
      m_bOASPL = AtoiC(v) != 0;
    } else if (MatchKey(line, "TimeFilter:", &v)) {
      m_nTimeFilter = std::clamp(AtoiC(v), 0, 2);
    }
  }
  // ReadCommon lets -1 through for the FFT page. This page has no such mode, so it is raised to 0
  // here, also when the block had no "CursorMode:" line.
  m_nCursorMode = std::max(m_nCursorMode, 0);
  m_bRead = true;
  Derive();
  return true;
}

// ---------------------------------------------------------------------------------------
// Channel page

CPropPageDiagrammFFTSignal::CPropPageDiagrammFFTSignal() : fw::PropertyPage(IDD_PROP_FFT_KANAL) {
  MapColorCombo(this, IDC_SK_COLOR, m_ColorCombo, m_nColorSignal);
}

bool CPropPageDiagrammFFTSignal::OnInitDialog() {
  SetupColorCombo(m_ColorCombo, this, IDC_SK_COLOR, m_pPalette, m_nColorSignal);
  return fw::PropertyPage::OnInitDialog();
}

void CPropPageDiagrammFFTSignal::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_Text(dx, IDC_SK_NAME, m_strName);
  fw::DDX_Text(dx, IDC_SK_UNIT, m_strUnit);
  if (dx->m_bSaveAndValidate) m_nColorSignal = SelectedColor(m_ColorCombo, m_nColorSignal);
}

// Unlike the general pages, this one writes its own heading. Loading starts after that line, which
// the diagram reads to find the page: blocks are matched to pages by order, not by name, so a
// channel must not leave its block out.
bool CPropPageDiagrammFFTSignal::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    WriteLine(ar, "PropertiesKanal:");
    WriteSetting(ar, "Name:", m_strName);
    WriteSettingInt(ar, "ColorSignal:", m_nColorSignal);
    WriteEnd(ar);
    return true;
  }
  std::string line;
  while (ar.ReadString(line)) {
    std::string_view v;
    // Stopping at this page's own end line leaves the archive at the next record for the diagram
    // to go on reading.
    if (IsEndLine(line)) break;
    if (MatchKey(line, "Name:", &v))
      m_strName = StripControlChars(v);
    else if (MatchKey(line, "ColorSignal:", &v))
      m_nColorSignal = ColorOf(v);
  }
  return true;
}
