// CDlgCANViewerProps (template 188, "Eigenschaften"): the CAN viewer's record and replay
// settings (files, slow motion 1:1 to 1:100, loop, identifier filter, time window) and the
// conversion of a recorded ".kcn" file into text. OK refuses a filter or a time window it
// cannot read, with a message, so a replay never starts from settings it would refuse.
#pragma once

#include <string>

#include "Dialog.h"
#include "WndCANViewer.h"

class CDlgCANViewerProps : public fw::Dialog {
public:
  explicit CDlgCANViewerProps(fw::Wnd* parent = nullptr);

  CWndCANViewer::Settings m_Settings;

  void DoDataExchange(fw::DataExchange* dx) override;
  bool OnInitDialog() override;
  // The conversion of the chosen record into its text file beside it (asks before it
  // replaces an existing text); true when a text was written.
  bool ConvertToText(const std::string& record);

protected:
  void OnOK() override;

private:
  void ShowFileNames();
  void OnPlayFile();
  void OnRecordFile();
  void OnConvert();

  unsigned m_nDivider = 1;
  int m_nFilterMode = 0;
  int m_nTimeMode = 0;
};
