// The folder picker of the data-folder button: a file dialog that chooses folders. The
// user walks the folder list or types into the folder edit (names are completed while
// typing, Enter goes into the typed folder, missing folders may be created); "Open"
// closes with IDOK only for a folder that exists or was just created. The result always
// ends in '/'. Typed text is taken relative to the folder shown; file names keep their
// case.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Dialog.h"

// The dialog template (built into the library) and its controls.
constexpr int IDD_SELECT_FOLDER = 32600;
constexpr int IDC_FOLDER_LABEL = 1090;
constexpr int IDC_FOLDER_EDIT = 181;
constexpr int IDC_FOLDER_OPEN = 182;
constexpr int IDC_FOLDER_LIST = 183;
constexpr int IDC_FOLDER_LOOKIN = 184;
constexpr int IDC_FOLDER_FILTER = 185;
constexpr int IDC_FOLDER_TYPES = 186;

class CFolderEdit;

class CDlgSelectFolder : public fw::Dialog {
public:
  // initialFolder may be a stored Windows path; filter as for file dialogs
  // ("Datenfiles (*.kdt)|*.kdt|All Files (*.*)|*.*||"), empty for all files.
  explicit CDlgSelectFolder(const std::string& initialFolder, const std::string& filter = {},
                            fw::Wnd* parent = nullptr);
  ~CDlgSelectFolder() override;

  // The chosen folder (ending in '/') after IDOK; the initial folder before.
  std::string m_strFolderPath;
  const std::string& GetFolderPath() const { return m_strFolderPath; }
  // The folder the list shows (no trailing '/' except the root).
  const std::string& GetCurrentFolder() const { return m_strCurrent; }
  // The filter as the dialog offers it: "Show Folders Only|.|" and the caller's.
  const std::string& GetFilterText() const { return m_strFilter; }

  // For the folder edit.
  bool HandleEditKey(unsigned vk);
  void HandleEditChar(unsigned ch);

protected:
  bool OnInitDialog() override;
  void OnOK() override;
  bool PreTranslateMessage(fw::Msg& msg) override;

private:
  void OnOpen();
  void OnEditReturn();
  void AfterEdit(bool deleting, unsigned ch);
  void Complete();
  // Goes into the folder named by text (relative to the folder shown); false when it is
  // no folder (the edit is left as it is).
  bool Navigate(const std::string& text);
  void ChangeFolder(const std::string& folder);
  void FillList();
  void OpenListEntry();
  // Creates the folder and every missing level; on failure shows why (the message for
  // other causes differs between Open and Enter).
  bool CreateFolder(const std::string& text, bool fromOpen);
  bool AskCreate(const std::string& text);
  void Refuse(const std::string& text, const char* why);
  std::string Resolve(const std::string& text) const;
  void FocusEdit();

  std::string m_strInitial;
  std::string m_strFilter;
  std::vector<std::pair<std::string, std::string>> m_Filters;
  std::string m_strCurrent;
  std::unique_ptr<CFolderEdit> m_pEdit;
};
