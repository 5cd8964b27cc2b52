// The navigator: a picture of the test object with red square marks at the places of
// measuring points. A click on a mark asks the main window to show that measuring point's
// channel (WM_USER+21, mode 2); a right click places a mark or changes a mark's number
// (CDlgMnrPosition); a measuring-point text ("MSL:...") dragged from the sensor database
// places a mark for it. The marks are kept in a text file, loaded when the navigator is
// made and saved when it goes. With it the document opens "MNR Pos" (CWndMnrPos), a row
// of ZAVaVoz 4 module pictures.
//
// The picture ("auto.jpg") and the marks file ("mnr.txt") are the user's, in the user's
// data folder; the module pictures lie where the stored path "c:\halvwerk\tolvar\VOZAModule"
// leads (fw::NativePath: below the home folder).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DragDrop.h"
#include "Wnd.h"

struct CNavMark {
  float x = 0, y = 0, z = 0;  // x -1..1 left to right, y 1..3 top to bottom
  int nNumber = 0;
  std::string strName;
};

// The marks file: one mark a line, "number,x,y,z[,name]". Lines that cannot be read are
// passed over; names lose control characters and are cut at kMaxMarkName characters.
constexpr std::size_t kMaxMarkName = 255;
std::vector<CNavMark> ReadMarks(const std::string& text);
std::string WriteMarks(const std::vector<CNavMark>& marks);

class CWndNavigator;

// Takes only measuring-point texts ("MSL:" first), as copies.
class CNavDropTarget : public fw::DropTarget {
public:
  explicit CNavDropTarget(CWndNavigator& nav) : nav_(nav) {}
  unsigned OnDragEnter(fw::Wnd* wnd, const fw::DataObject& data, unsigned keys,
                       fw::Point pt) override;
  unsigned OnDragOver(fw::Wnd* wnd, const fw::DataObject& data, unsigned keys,
                      fw::Point pt) override;
  bool OnDrop(fw::Wnd* wnd, const fw::DataObject& data, unsigned effect, fw::Point pt) override;

private:
  CWndNavigator& nav_;
};

class CWndNavigator : public fw::Wnd {
public:
  // Loads the marks (LoadMarks).
  CWndNavigator();
  // Saves the marks (SaveMarks).
  ~CWndNavigator() override;

  // The top-level window "Navigator" at its stored place, shown.
  bool CreateNavigator();

  static std::string MarksPath();
  static std::string PicturePath();
  bool LoadMarks();
  // False with the reason when the file cannot be written (the old one stays).
  bool SaveMarks(std::string* reason = nullptr);

  std::vector<CNavMark>& Marks() { return m_Marks; }
  // The mark's pixel in the client area of the last paint (or of now, before one).
  fw::Point PixelOf(const CNavMark& mark) const;
  // The mark coordinates of a client pixel.
  void MarkCoordinates(fw::Point pt, float& x, float& y) const;
  // The first mark whose square holds the point, -1 when none.
  int MarkFromPoint(fw::Point pt) const;
  // A dropped text; true when it placed a mark.
  bool OnDropText(const std::string& text, fw::Point pt);
  // Whether a dragged text is one the navigator takes.
  static bool IsMeasuringPointText(const std::string& text);
  // The right click at a client point: the number of the mark there, or a new mark.
  void EditMarkAt(fw::Point pt);

protected:
  void OnPaint() override;
  bool OnEraseBkgnd(fw::Dc* dc) override;
  void OnMouseMove(unsigned flags, fw::Point pt) override;
  void OnLButtonUp(unsigned flags, fw::Point pt) override;
  void OnContextMenu(fw::Wnd* wnd, fw::Point screenPt) override;
  void OnClose() override;

private:
  void TakeClientRect();

  std::vector<CNavMark> m_Marks;
  fw::Rect m_rcClient;
  double m_dXScale = 1, m_dXOrigin = 0, m_dYScale = 1, m_dYOrigin = 0;
  std::unique_ptr<CNavDropTarget> m_pDropTarget;
};

// "MNR Pos": the fixed row of module pictures, scaled with the window.
class CWndMnrPos : public fw::Wnd {
public:
  // The six pictures in their order.
  static std::vector<std::string> PicturePaths();
  bool CreateMnrPos(fw::Wnd* owner);

protected:
  void OnPaint() override;
  bool OnEraseBkgnd(fw::Dc* dc) override;
  void OnSize(unsigned type, int cx, int cy) override;
};
