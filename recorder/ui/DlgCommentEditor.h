// CDlgCommentEditor: the modeless "Comment editor" (template 145) of a card's measurement
// comment. The card creates it once (CCard::ShowCommentEditor) and later only shows it.
// Every change of the text posts WM_USER+24 to the main window, which copies the text
// into the card's comment; the date stamp also sends WM_USER+23, a mark at the present
// frame of the recording.
#pragma once

#include <ctime>
#include <string>

#include "Dialog.h"

class CDlgCommentEditor : public fw::Dialog {
public:
  CDlgCommentEditor();

  // The stamp appended for a local time: "\r\n----------\r\ndd.mm.yyyy h:mm:ss\r\n".
  static std::string DateStamp(const std::tm& local);
  // The buttons.
  void OnDelete();
  void OnMinimize();
  void OnDateStamp();

  std::string m_strComment;

  void DoDataExchange(fw::DataExchange* dx) override;
};
