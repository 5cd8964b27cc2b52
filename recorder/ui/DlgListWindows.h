// The two modeless list windows of a configuration: CDlgErrorList ("Errors and Warnings",
// template 354) with the errors and warnings of a card's check, and CDlgNavigator
// ("Module", template 189) with the card's modules. A click on a row asks the main window
// to show the channel or module in the table (WM_USER+21). Both keep their window
// rectangle ("WPos") and column widths ("ColWidth") in a profile section of their own,
// written when they are closed, and fit their list to the window when it is resized.
// They are created once and hidden when closed.
#pragma once

#include <string>
#include <vector>

#include "CardWindows.h"
#include "Dialog.h"
#include "ListCtrl.h"

class CCard;

class CDlgListWindow : public fw::Dialog {
public:
  // The list fills the client area but for these margins: what the system's insets of
  // the window rectangle (30 at the top, 7 at the bottom, 4 at the sides) leave inside a
  // window frame with a caption, whatever frame the window system draws here.
  static constexpr int kListMarginTop = 4;
  static constexpr int kListMarginBottom = 3;

  fw::ListCtrl& GetList() { return m_List; }
  int GetColumnWidthSetting(int column) const;
  // Up to count numbers, each followed by one separator character ("50,60").
  static std::vector<int> ReadNumbers(const std::string& text, int count);

protected:
  CDlgListWindow(int templateId, fw::Wnd* owner, const char* section, const char* defaultPlacement,
                 const char* defaultWidths, int columns);

  bool OnInitDialog() override;
  void OnCancel() override;
  void OnOK() override;
  void OnSize(unsigned type, int cx, int cy) override;
  // A click on the row (never called without a selected row).
  virtual void OnRowClick(int row) = 0;
  // The widths as the profile keeps them.
  virtual std::string FormatWidths(const std::vector<int>& widths) const = 0;
  void FitList();
  void SaveSettings();

  fw::ListCtrl m_List;
  std::vector<int> m_ColWidth;

private:
  const char* m_pSection;
  const char* m_pDefaultPlacement;
  int m_nColumns;
};

class CDlgErrorList : public CDlgListWindow, public CErrorListWindow {
public:
  static constexpr int kMaxRowsEach = 100;

  // owner: the main window, above which the list stays when the recorder is brought to
  // the front after a failed check.
  explicit CDlgErrorList(fw::Wnd* owner = nullptr);
  // Creates the window (modeless) on first use.
  bool CreateWindow();
  void FillList(const std::vector<std::string>& errors,
                const std::vector<std::string>& warnings) override;
  void ShowList() override;
  void CloseList() override;
  // The channel a click on each row selects (-1 for a text without one).
  const std::vector<int>& GetRowChannels() const { return m_RowChannels; }

  // Splits "channel,number,message": false when the text does not start with a number.
  static bool SplitEntry(const std::string& text, int& channel, std::string& number,
                         std::string& message);

protected:
  void OnRowClick(int row) override;
  std::string FormatWidths(const std::vector<int>& widths) const override;

private:
  std::vector<int> m_RowChannels;
};

class CDlgNavigator : public CDlgListWindow, public CModuleListWindow {
public:
  explicit CDlgNavigator(CCard& card, fw::Wnd* owner = nullptr);
  bool CreateWindow();
  void FillModuleList() override;
  void ShowList() override;
  void CloseList() override;

protected:
  bool OnInitDialog() override;
  void OnRowClick(int row) override;
  std::string FormatWidths(const std::vector<int>& widths) const override;

private:
  CCard& m_Card;
};
