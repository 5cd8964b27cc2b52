// Output playback of the "OUT6" module: the recordings of the recorder's medium played in
// output mode 3.
#include <vector>

#include "CardVOZA.h"
#include "DlgVozaTable.h"

bool CCardVOZA::CanPlayCH10() const { return m_bHasOUT6 && m_bPlayRecordings; }

int CCardVOZA::EnumerateCH10Files(std::vector<std::string>& list) {
  list.clear();
  if (!m_pEnumerateCH10Files) return 0;
  std::vector<char> text(QZ_VOZA_CH10_LIST_BYTES, '\0');
  m_pEnumerateCH10Files(text.data());
  // The text ends within its buffer, whatever the plug-in wrote.
  text.back() = '\0';
  std::string name;
  for (const char* p = text.data();; ++p) {
    if (*p == '\t' || *p == '\0') {
      if (!name.empty()) list.push_back(name);
      name.clear();
      if (*p == '\0') break;
    } else {
      name += *p;
    }
  }
  return static_cast<int>(list.size());
}

void CCardVOZA::PlayCH10Recording() {
  std::vector<std::string> names;
  if (EnumerateCH10Files(names) == 0) return;
  if (m_bPlayNewest) {
    m_strChosenRecording = names.back();
  } else {
    CDlgPlayCH10 dlg(GetTableView());
    dlg.m_Files = names;
    // Cancel plays nothing (the recording chosen before stays chosen).
    if (dlg.DoModal() != fw::IDOK || dlg.m_strChosen.empty()) return;
    m_strChosenRecording = dlg.m_strChosen;
  }
  if (m_pPlayCH10Files && m_pPlayCH10Files(m_strChosenRecording.c_str())) m_bPlayingBack = true;
}

void CCardVOZA::StopCH10Playback() {
  if (m_pStopCH10Files) m_pStopCH10Files();
  m_bPlayingBack = false;
}
