// CViewTabelle: the channel table, the second view of a configuration window. It draws
// nothing itself: it prepares the device context and lets the card paint its table
// blocks and rows, hands clicks and the cell editors' keys to the card, marks the current
// channel, takes dropped channel lists and offers the channel menu.
//
// The row marker is state of the view, drawn by its paint after the table: moving or
// removing it repaints, so it survives every repaint and goes exactly. Dropped text from
// other programs is checked line by line and field by field before the card sees it.
#pragma once

#include <memory>
#include <string>

#include "Gdi.h"
#include "GridTabStrip.h"
#include "View.h"

class CTolvarDoc;
class CCard;

// WM_USER messages of the table besides those of RecorderGlobals.h and the grid.
inline constexpr std::uint32_t WM_TABLE_SHOW_CHANNEL = fw::WM_USER + 21;
inline constexpr std::uint32_t WM_TABLE_REDRAW_CHANNEL = fw::WM_USER + 25;
// Posted to itself after a paint: the main window fits the table (ZAVaVoz 4, AutoFit).
inline constexpr std::uint32_t WM_TABLE_FIT_WINDOW = fw::WM_USER + 27;

class CViewTabelle : public fw::ScrollView {
public:
  static constexpr int kRowHeight = 15;
  // The longest dropped text taken, and the longest field of it.
  static constexpr std::size_t kMaxDropChars = 1u << 20;
  static constexpr std::size_t kMaxDropField = 255;
  // Height of the tab strip above a tabbed table, and the width of a tab.
  static constexpr int kTabStripHeight = 20;
  static constexpr int kTabWidth = 64;

  CViewTabelle();
  ~CViewTabelle() override;

  CTolvarDoc* GetDoc() const;
  CCard* GetCard() const;

  void OnInitialUpdate() override;
  void OnUpdate(fw::ViewBase* sender, fw::LParam hint, void* hintObject) override;
  void OnDraw(fw::Dc* dc) override;

  // The channel the row marker stands on, -1 without one.
  int GetMarkedChannel() const { return m_nMarkedChannel; }
  // Sets the row marker (-1 removes it); the view repaints when it moved.
  void MoveRowMarker(int channel);

  // A dropped channel list, checked: lines of at most 8 tab-separated fields (number,
  // name, unit, polarity, voltage low, voltage high, physical low, physical high), each
  // line ending in a line feed in out, no field longer than kMaxDropField, no control
  // characters, the four range fields empty or numbers, at most one line per channel.
  // Module texts ("Modul:", "ModulInsert:") pass unchanged: their card reads them. False
  // with the reason (line and field) for text that cannot be taken as it is.
  // Keyed texts (CCard::IsKeyedChannelText: "MSL:", "SEN:", "CAN:", "FIBEX:" first) are
  // no such list: they pass to the card as they are, after CheckKeyedText.
  static bool CheckDroppedText(const std::string& text, std::string& out, std::string& reason);
  // What every card family's InsertChannelText may rely on for a keyed text: at most
  // kMaxDropChars characters, no zero byte, no control characters but tab, CR and LF, no
  // word (between tabs, blanks and line ends) longer than kMaxDropField. out is the text
  // as it is.
  static bool CheckKeyedText(const std::string& text, std::string& out, std::string& reason);

  // What the last right click hit.
  int m_nClickedChannel = -1;
  int m_nClickedModule = -1;
  int m_nClickedBlock = -1;
  // The module group shown in tabbed mode, and its blocks.
  int m_nSelectedTab = 0;
  int m_nFirstBlock = 0;
  int m_nLastBlock = -1;
  // A ZAVaVoz 4 table shown one module group at a time (the document's module-tabs flag).
  bool IsTabbed() const;
  const CGridTabStrip& GetTabStrip() const { return m_TabStrip; }
  // The strip gets one tab per configured module; the selected tab is kept within them.
  void RebuildTabs();
  void SelectTab(int tab);

  // ---- the drop (also reached by tests through fw::DeliverDrop)
  unsigned DragOver(const std::string* text, fw::Point point);
  void DragLeave();
  bool Drop(const std::string* text, fw::Point point);

protected:
  int OnCreate() override;
  void OnDestroy() override;
  bool OnEraseBkgnd(fw::Dc* dc) override;
  void OnLButtonDown(unsigned flags, fw::Point point) override;
  void OnContextMenu(fw::Wnd* wnd, fw::Point screenPoint) override;

private:
  class TableDropTarget;
  int AppCardType() const;
  void TakeCard();
  void UpdateScrollSizes();
  // The marker follows the card's current channel (ZAVaVoz 4 tables only).
  void RefreshRowMarker(int channel);
  fw::LResult OnShowChannel(int channel);
  void OnCopy();
  void OnCut();
  void OnPaste();
  void OnUpdateCopy(fw::CmdUI* ui);
  void OnUpdatePaste(fw::CmdUI* ui);

  // The block range of the selected tab.
  void UpdateTabBlocks();
  // A right click on a ZAVaVoz 4 module's caption or title rows: its menu; true when it
  // was one.
  bool VozaModuleMenu(CCard* card, fw::Point point, fw::Point screenPoint);
  void ShowPopup(int menuId, fw::Point screenPoint);
  // The client size the table wants in tabbed mode with AutoFit (empty: none).
  fw::Size FitSize(CCard* card) const;
  void FitWindowToTable();

  CGridTabStrip m_TabStrip;
  fw::Size m_szFitRequested;
  static constexpr int kFitAttempts = 3;
  int m_nFitAttempts = 0;
  fw::Font m_Font;
  std::unique_ptr<TableDropTarget> m_pDropTarget;
  int m_nMarkedChannel = -1;
};
