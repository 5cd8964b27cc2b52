// CDlgVersionTracking (IDD 251): the program's release notes in a resizable window, used by
// the version-tracking command of both programs. The caller sets the text (all notes, or
// the entries newer than the version of the last run) and optionally a caption, then runs
// it modally. The window's place is kept in the profile ("WPos" of "DlgVersion").
//
// Each program compiles the template (common/ui/VersionTracking.qzr) into its resources.
#pragma once

#include <string>

#include "Dialog.h"

class CDlgVersionTracking : public fw::Dialog {
public:
  CDlgVersionTracking(fw::Wnd* parent = nullptr);

  // The text ("\r\n" line ends) and the caption (used only when not empty).
  std::string m_strText;
  std::string m_strCaption;

  bool OnInitDialog() override;
  void OnSize(unsigned type, int cx, int cy) override;
  void OnDestroy() override;

private:
  void LayoutText();
};
