// CChildWndDataViewTime ("Kombischreiber", view type 1): the combined page, a free page of
// up to 64 diagram objects and 64 layout objects (texts, rectangles, pictures) over an
// optional background picture and dot grid. Every tick each diagram reads its channels
// and draws itself. While editing is allowed the objects are moved and resized with the
// tracker, several are selected with Ctrl and aligned with the commands of tool bar 185,
// diagrams are duplicated, given another type, stored as and read from templates.
//
// The diagram factory of display/diagrams (NewDiagramm) makes the diagrams by type number.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "ChildWndDataView.h"
#include "DiagrammTracker.h"
#include "PictureFile.h"

class CDiagramm;
class CLayoutObject;
class CDlgColorPalette;

class CChildWndDataViewTime : public CChildWndDataView {
public:
  static constexpr int kMaxLayoutObjects = 64;

  CChildWndDataViewTime();
  ~CChildWndDataViewTime() override;

  bool StoreLoad(TextArchive& ar, bool store) override;
  int InsertKanal(int diagramm, int kanal) override;
  // Asks for the type, then a diagram of 100 x 100 pixels at the point with the channel;
  // -1 on Cancel or when the page is full.
  int AddKanal(int kanal, fw::Point drop, bool last) override;
  void UpdateFromLink() override;
  unsigned OnDragOver(const fw::DataObject& data, unsigned keyState, fw::Point point) override;
  void Reset() override;
  void ArrangeDiagramme() override;

  // ---- the factory and the edits (the commands call these)
  // A new diagram of the type at the end of the array, with the page's palette; its index,
  // -1 when the page holds 64.
  int CreateDiagramm(int typ);
  // Diagram n becomes one of the type in its slot, with its rectangle and (by type) its
  // channels: all for time line and numeric, the first for round and bar, none for the rest.
  bool ChangeDiagrammType(int n, int typ);
  void DeleteDiagramm(int n);
  // Copies of the selected diagrams (or of the selected one), 10 pixels right and down,
  // selected afterwards; their count.
  int Duplicate();
  // A new layout object of the kind, 100 x 20 pixels at the point; its index, -1 when full.
  int InsertLayoutObject(int kind, fw::Point at);
  void DeleteLayoutObject(int n);
  // A diagram from a template file at its stored position; its index or -1.
  int InsertFromTemplate(const std::string& path);
  // The alignment command id (32844..32851) on the selected objects.
  void Align(int command);
  int GetSelectedCount() const;
  // Re-initialises one diagram: reduction buffers, sample intervals, scale, formulas.
  void ResetDiagramm(CDiagramm& d);

  // ---- the mouse (what the handlers do, also for tests)
  void RightClick(fw::Point pt);
  void LeftDown(unsigned flags, fw::Point pt);

  // ---- state
  int GetLayoutObjectCount() const { return static_cast<int>(m_LayoutObjects.size()); }
  CLayoutObject* GetLayoutObject(int i) const;
  int HitTestLayoutObject(fw::Point pt) const;
  int GetSelectedDiagramm() const { return m_nSelected; }
  int GetTrackedDiagramm() const { return m_nTracked; }
  int GetTrackedLayoutObject() const { return m_nTrackedObject; }
  int GetHitLayoutObject() const { return m_nHitObject; }
  CDiagrammTracker& GetTracker() { return m_Tracker; }
  const std::string& GetBackBmp() const { return m_strBackBmp; }
  void SetBackBmp(const std::string& path);
  CPictureFile& GetBackground() { return m_Background; }
  bool HasGrid() const { return m_bGrid; }
  void SetGrid(bool grid) { m_bGrid = grid; }
  void SetClickPoint(fw::Point p) { m_ptClick = p; }

protected:
  int OnCreate() override;
  void OnPaint() override;
  bool OnEraseBkgnd(fw::Dc* dc) override;
  void OnMouseMove(unsigned flags, fw::Point pt) override;
  void OnLButtonDown(unsigned flags, fw::Point pt) override;
  void OnLButtonUp(unsigned flags, fw::Point pt) override;
  void OnRButtonDown(unsigned flags, fw::Point pt) override;

private:
  void MapCommands();
  void Paint(fw::Dc* dc);
  void ClearSelection();
  void Redraw();
  void ShowTracker(const fw::Rect& r);
  void EmptyTracker();
  bool Running() const;
  void PopupMenu(int menuId, fw::Point pt);
  void OnDiagramProperties();
  void OnDeleteKanal();
  void OnChangeType();
  void OnInsertDiagram();
  void OnInsertFromTemplate();
  void OnBackground();
  void OnPalette();
  void OnBackColor();
  void OnObjectProperties();
  void ReadLayoutObject(TextArchive& ar);

  int m_nSelected = -1;
  int m_nTracked = -1;
  CDiagrammTracker m_Tracker;
  std::vector<std::unique_ptr<CLayoutObject>> m_LayoutObjects;
  fw::Point m_ptClick;
  int m_nTrackedObject = -1;
  int m_nHitObject = -1;
  std::string m_strBackBmp;
  bool m_bGrid = true;
  std::unique_ptr<CDlgColorPalette> m_pPaletteDlg;
  bool m_bDiagramAnchor = false;
  int m_nColorBackground = CColorPalette::kWindowBack;
  CPictureFile m_Background;
};
