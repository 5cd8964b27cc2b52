// CDiagramm: the base of every diagram object of the display (the free diagrams of the
// combined page, the rows of the line recorder and of the FFT window).
//
// A diagram owns its channel records (CDiagrammKanal), draws background, grid and traces
// into an off-screen bitmap one pixel larger than its position and copies that bitmap to
// the window; labels, legend and time axis go straight onto the window around it. It
// runs on the user-interface thread, driven by the data window that holds it: update
// tick, paint, re-initialisation after the channel list was rebuilt, mouse, commands.
//
// Along/across: the time axis runs along x (horizontal diagrams) or down y (vertical
// ones); every trace and time-grid line is drawn through the *Oriented helpers, which
// take (along, across) and swap them for vertical diagrams.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ColorPalette.h"
#include "Dc.h"
#include "DiagrammKanal.h"
#include "Geometry.h"
#include "MinMaxReducer.h"
#include "TextArchive.h"

class CDiagramm {
public:
  // Type numbers (written after "Diagramm:").
  enum Typ { kZeit = 0, kNumerisch = 1, kRund = 2, kBar = 3, kXY = 4, kFFT = 5, kOktave = 6 };
  static constexpr int kTypCount = 7;
  // The type names of the type dialog, German and English.
  static const char* TypName(int typ, bool english);

  explicit CDiagramm(CColorPalette* palette = nullptr);
  virtual ~CDiagramm();
  CDiagramm(const CDiagramm&) = delete;
  CDiagramm& operator=(const CDiagramm&) = delete;

  // ---- the operations the holding window calls
  virtual int Update(fw::Dc* dc);
  virtual void DrawLabels(fw::Dc* dc);
  virtual void DrawGrid(fw::Dc* dc, bool stripOnly);
  virtual void DrawBackground(fw::Dc* dc);
  virtual int DrawSignals(fw::Dc* dc);
  virtual void DrawStatic(fw::Dc* dc, bool running);
  void DrawTimeAxis(fw::Dc* dc);
  virtual int AddKanal(int kanal);
  // A save dialog, then "Diagramm:%d" and the block into the chosen file. False when
  // nothing was written (cancelled, or the file could not be made: no message then).
  bool SaveAsTemplate();
  // The same into a path (what the dialog's OK does).
  bool WriteTemplate(const std::string& path);
  virtual void OnCursorMove(unsigned flags, int x, int y);
  virtual void OnCursorUp(unsigned flags, int x, int y);
  virtual void OnCursorDown(unsigned flags, int x, int y);
  virtual void Restart(fw::Dc* dc);
  virtual void CompileFormulas();
  virtual void OnStartTrigger();
  virtual void DrawSelection(fw::Dc* dc);
  virtual void ResolveKanaele();
  // Removes the records of the ascending indexes, the last listed first; indexes outside
  // the records are skipped.
  virtual void RemoveKanaele(int n, const int* indexes);
  virtual void ApplySettings();
  virtual bool ShowProperties();
  virtual bool StoreLoad(TextArchive& ar, bool store);
  virtual void Blit(fw::Dc* dc);

  // ---- position and x axis
  void SetPosition(const fw::Rect& rect, fw::Dc* dc);
  const fw::Rect& GetPosition() const { return m_rcPosition; }
  int GetWidth() const { return m_rcPosition.right - m_rcPosition.left; }
  // A range that is not a positive number is refused (the old one stays); the division
  // is held so that an axis never has more than kMaxDivisions lines.
  int SetXRange(double xRange, double xDivision, int timeUnit, double scrollPercent);
  void SetScrollPercent(double percent);
  double GetXRange() const { return m_dXRange; }
  double GetXDivision() const { return m_dXDivision; }
  int GetTimeUnit() const { return m_nTimeUnit; }
  void SetXOrigin(double origin) { m_dXOrigin = origin; }
  double GetXOrigin() const { return m_dXOrigin; }
  void RecalcXScale();
  void SetXLimits(double minimum, double maximum);
  double GetXScale() const { return m_dXScale; }
  double GetXOffset() const { return m_dXOffset; }
  int GetScrollStep() const { return m_nScrollStep; }
  double GetScrollPercent() const { return m_dScrollPercent; }
  int GetCurrentColumn() const { return m_nCurrentColumn; }

  // ---- records
  void RescaleKanaele();
  void ResetKanaele();
  int GetKanalCount() const { return static_cast<int>(m_Kanaele.size()); }
  CDiagrammKanal* GetKanal(int i) const;
  std::string GetKanalLabel(int i) const;
  std::string GetKanalUnit(int i) const;
  fw::ColorRef GetKanalColor(int i) const;
  void GetKanalLabels(std::vector<std::string>& labels) const;
  void RemoveKanal(int i);
  // Appends a record with the defaults (the layout reader fills it).
  CDiagrammKanal& AppendKanal();

  // ---- traces
  void MarkXPosition() { m_nMarkedColumn = m_nCurrentColumn; }
  void ScrollX(fw::Dc* dc, int pixels);
  int DrawTraceIncrement(fw::Dc* dc, const MinMaxPair* pairs, int kanal, int count, bool minMax);
  void DrawTrace(fw::Dc* dc, const MinMaxPair* pairs, double xPerPair, int count, int kanal,
                 int* column, bool minMax);
  void DrawCurve(const float* values, int count, double xStep, double xStart, int kanal);
  // The same with the pen and the value's pixel (value × yScale + yOffset) given.
  void DrawCurve(const float* values, int count, double xStep, double xStart, const fw::Pen& pen,
                 double yScale, double yOffset);
  // A red polyline two pixels wide through the points, on the first record's y scale.
  void DrawXYCurve(int count, const float* x, const float* y);

  int HitTestLegend(fw::Point pt) const;
  int GetTyp() const { return m_nTyp; }
  void SetVertical(bool vertical) { m_bVertical = vertical; }
  bool IsVertical() const { return m_bVertical; }
  void SetGrid(bool grid) { m_bGrid = grid; }
  bool HasGrid() const { return m_bGrid; }
  int GetCursorMode() const { return m_nCursorMode; }
  void SetSelected(bool selected) { m_bSelected = selected; }
  bool IsSelected() const { return m_bSelected; }
  void SetPalette(CColorPalette* palette) { m_pPalette = palette; }
  CColorPalette* GetPalette() const { return m_pPalette; }
  void SetScopeMode(bool scope) { m_bScopeMode = scope; }
  int GetYDivisions() const { return m_nYDivisions; }
  void SetBackgroundPicture(const std::string& path) { m_strPicture = path; }
  const std::string& GetBackgroundPicture() const { return m_strPicture; }
  void SetTextHeight(int height) { m_nTextHeight = height; }

  void MoveToOriented(fw::Dc* dc, int along, int across);
  void LineToOriented(fw::Dc* dc, int along, int across);
  void SetPixelOriented(fw::Dc* dc, int along, int across, fw::ColorRef color);

  // The off-screen picture (null before a position was set with a context).
  fw::Dc* GetOffscreenDc() const { return m_pMemDc.get(); }
  const fw::Bitmap& GetOffscreenBitmap() const { return m_Bitmap; }
  bool HasOffscreen() const { return m_bOffscreen; }
  const fw::Rect& GetDrawRect() const { return m_rcDraw; }
  const fw::Rect& GetInnerDrawRect() const { return m_rcInnerDraw; }
  // Most lines an axis or grid draws; a smaller division is widened to it.
  static constexpr int kMaxDivisions = 1000;

protected:
  // Reads the lines of the block shared by the rows ("DiagrammPos:", "DiagrammKanal:"
  // records) and writes them.
  bool StoreLoadKanaele(TextArchive& ar, bool store);
  // A position read from a block: the position and the drawing rectangles (the off-screen
  // picture waits for the next SetPosition with a context).
  void SetStoredPosition(const fw::Rect& r);
  // A line of a page diagram's block that places it or names a channel ("DiagrammPos:",
  // "DiagrammKanal:", "Mnr:", "PChan:"); current follows the channel last added (null for a
  // refused one). False for any other line.
  bool ReadPageChannelLine(const std::string& line, CDiagrammKanal*& current);
  // The picture of a file stretched over the off-screen picture; false when there is no
  // off-screen picture or the file gives no picture. The decoded picture is kept until the
  // name, or the file's time or size, changes: some diagrams draw it with every update.
  bool DrawBackgroundPicture(const std::string& path);
  // The time grid's lines across the drawing rectangle, with the pen selected into mem
  // (only the freshly scrolled strip's lines with stripOnly).
  void DrawTimeGridLines(fw::Dc* mem, bool stripOnly);
  // The time-axis length of the drawing rectangle.
  int AxisLength() const;
  fw::ColorRef Color(int index) const;
  // The time label of t and the axis title for the time unit and the link's x unit.
  std::string TimeLabel(double t) const;
  std::string AxisTitle() const;
  double EffectiveDivision() const;
  void FreeOffscreen();
  void DrawColumn(fw::Dc* dc, CDiagrammKanal& k, int column, int lo, int hi);

  std::vector<std::unique_ptr<CDiagrammKanal>> m_Kanaele;
  double m_dXScale = 1.0;
  double m_dXOffset = 0.0;
  CColorPalette* m_pPalette = nullptr;
  int m_nBackColor = CColorPalette::kDiagBack;
  int m_nGridColor = CColorPalette::kGrid;
  int m_nLabelColor = CColorPalette::kLabel;
  bool m_bSelected = false;
  fw::Rect m_rcPosition;
  bool m_bScopeMode = false;
  double m_dXOrigin = 0.0;
  double m_dXRange = 10.0;
  int m_nTimeUnit = 0;
  double m_dXDivision = 1.0;
  int m_nYDivisions = 4;
  fw::Rect m_rcInner;
  fw::Rect m_rcDraw;
  fw::Rect m_rcInnerDraw;
  double m_dScrollPercent = 10.0;
  int m_nCursorMode = 0;
  int m_nSpectrum = 0;
  int m_nCurrentColumn = 0;
  bool m_bOffscreen = false;
  double m_dXPerScrollStep = 1.0;
  int m_nScrollStep = 1;
  int m_nMarkedColumn = 0;
  int m_nAxisGap = 4;
  std::string m_strPicture;
  int m_nTextHeight = 15;
  std::vector<fw::Rect> m_LegendRects;
  std::unique_ptr<fw::Dc> m_pMemDc;
  fw::Bitmap m_Bitmap;
  struct PictureCache;
  std::unique_ptr<PictureCache> m_pPicture;
  int m_nTyp = kZeit;
  bool m_bVertical = true;
  bool m_bGrid = true;
};

// The rectangle of a stored "left,top,right,bottom", held to what a window can have;
// false (rect untouched) when the text is not four numbers.
bool ParseStoredRect(std::string_view text, fw::Rect* rect);
// Whether the name holds the extension (".bmp", lower case) after its first character, in
// any case.
bool NameContains(const std::string& name, std::string_view extension);
// The red frame of five pixels around a selected object.
void DrawSelectionFrame(fw::Dc* dc, const fw::Rect& r);
// The context's current font turned by 90 degrees (text running upwards).
fw::Font TurnedFont(const fw::Dc& dc);
// v / d truncated toward zero, 0 when the quotient is not a number (a loop start that
// never overflows).
long long TruncDiv(double v, double d);
