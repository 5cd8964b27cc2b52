/*
 * Offers three small choices: a diagram type, a set of channels, or the X or Y input. The two list
 * dialogs fill their lists in OnInitDialog before handing over to the base class. Each dialog
 * leaves its answer in a public member that the caller reads once the dialog has ended.
 */
#include "DlgDiagrammTyp.h"

#include "DataExchange.h"
#include "DiagramIds.h"
#include "Diagramm.h"
#include "Resources.h"

CDlgDiagrammTyp::CDlgDiagrammTyp(fw::Wnd* parent) : fw::Dialog(IDD_DIAGRAMMTYP, parent) {}

bool CDlgDiagrammTyp::OnInitDialog() {
  auto* list = GetDlgItemAs<fw::ListBox>(IDC_TYP_LIST);
  const std::string letter = fw::LoadString(IDS_DIAG_LANGUAGE);
  // An empty string, or one that starts with anything but 'D', selects the English names.
  const bool english = letter.empty() || letter[0] != 'D';
  // Row t is type t, so the index that DoDataExchange moves is the type number itself.
  if (list)
    for (int t = 0; t < CDiagramm::kTypCount; ++t) list->AddString(CDiagramm::TypName(t, english));
  return fw::Dialog::OnInitDialog();
}

void CDlgDiagrammTyp::DoDataExchange(fw::DataExchange* dx) {
  // A type outside the table shows no selection.
  if (!dx->m_bSaveAndValidate && (m_nTyp < 0 || m_nTyp >= CDiagramm::kTypCount)) m_nTyp = -1;
  fw::DDX_LBIndex(dx, IDC_TYP_LIST, m_nTyp);
}

CDlgKanalAuswahl::CDlgKanalAuswahl(fw::Wnd* parent) : fw::Dialog(IDD_KANALAUSWAHL, parent) {}

int CDlgKanalAuswahl::DoModalFor(const std::vector<std::string>& labels) {
  m_Labels = labels;
  // Emptied first, so that a cancelled dialog leaves no channels rather than the previous choice.
  m_Selected.clear();
  return DoModal();
}

bool CDlgKanalAuswahl::OnInitDialog() {
  m_List.SubclassDlgItem(IDC_AUSWAHL_LIST, this);
  for (const std::string& l : m_Labels) m_List.AddString(l);
  return fw::Dialog::OnInitDialog();
}

void CDlgKanalAuswahl::OnOK() {
  // Fetched before the list goes with the dialog.
  m_Selected = m_List.GetSelItems();
  // Of 600 selected rows only the first 512 indexes are kept.
  if (m_Selected.size() > static_cast<std::size_t>(kMaxSelected)) m_Selected.resize(kMaxSelected);
  fw::Dialog::OnOK();
}

CDlgXYKanal::CDlgXYKanal(fw::Wnd* parent) : fw::Dialog(IDD_XYKANAL, parent) {
  MapCommand(IDC_XY_X, [this] {
    m_nXY = 0;
    EndDialog(fw::IDOK);
  });
  MapCommand(IDC_XY_Y, [this] {
    m_nXY = 1;
    EndDialog(fw::IDOK);
  });
}
