/*
 * Asks for an upper and a lower y limit as texts and accepts them only when their numeric values
 * differ. In both classes DoModalFor prepares the caption, OnInitDialog attaches the two number
 * fields, and OnOK reads the fields back before LimitsDiffer judges them. The first class adds the
 * Bipolar choice, loaded from the profile in its constructor and written back in its destructor.
 */
#include "DlgYParameter.h"

#include "App.h"
#include "DataExchange.h"
#include "DiagramIds.h"
#include "MessageBox.h"
#include "Resources.h"
#include "TextUtil.h"

namespace {
constexpr const char* kSection = "DlgYKanal";

// Equal limits make a range of nothing (every mapping would divide by it): they are
// refused with a message, and the dialog stays open.
bool LimitsDiffer(fw::Wnd* dlg, const std::string& high, const std::string& low) {
  // Compared as numbers, so "1" and "1.0" count as equal although the texts differ.
  if (AtofC(high) != AtofC(low)) return true;
  fw::MessageBox(dlg, fw::LoadString(IDS_EQUAL_LIMITS), {}, fw::MB_OK | fw::MB_ICONEXCLAMATION);
  return false;
}
}  // namespace

CDlgYParameter::CDlgYParameter(fw::Wnd* parent) : fw::Dialog(IDD_YPARAMETER, parent) {
  if (fw::App* app = fw::App::Current())
    m_bBipolar = app->GetProfileInt(kSection, "Bipolar", 0) != 0;
  // Ends the dialog without reading the fields, so the limit members keep their earlier texts.
  MapCommand(IDC_DELETE_KANAL, [this] { EndDialog(kDeleteKanal); });
}

CDlgYParameter::~CDlgYParameter() {
  // Saved however the dialog ended, so a caller that alters m_bBipolar alters the stored setting
  // too.
  if (fw::App* app = fw::App::Current())
    app->WriteProfileInt(kSection, "Bipolar", m_bBipolar ? 1 : 0);
}

int CDlgYParameter::DoModalFor(const std::string& name, bool prefix) {
  m_strCaption = prefix ? fw::LoadString(IDS_KANAL_CAPTION) + name : name;
  return DoModal();
}

bool CDlgYParameter::OnInitDialog() {
  m_High.SubclassDlgItem(IDC_YHIGH, this);
  m_Low.SubclassDlgItem(IDC_YLOW, this);
  SetWindowText(m_strCaption);
  return fw::Dialog::OnInitDialog();
}

void CDlgYParameter::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_Text(dx, IDC_YHIGH, m_strYHigh);
  fw::DDX_Text(dx, IDC_YLOW, m_strYLow);
  fw::DDX_Check(dx, IDC_BIPOLAR, m_bBipolar);
}

void CDlgYParameter::OnOK() {
  if (!UpdateData(true)) return;
  // With Bipolar checked, an upper limit of "10" gives "-10" and the typed lower limit is ignored.
  // An upper limit of "0" gives "-0", which equals it and is refused.
  const std::string low = m_bBipolar ? "-" + m_strYHigh : m_strYLow;
  if (!LimitsDiffer(this, m_strYHigh, low)) return;
  // Stored only after the check, so a refusal leaves the lower text as it was typed.
  m_strYLow = low;
  EndDialog(fw::IDOK);
}

CDlgYParameterFFT::CDlgYParameterFFT(fw::Wnd* parent) : fw::Dialog(IDD_YPARAMETER_FFT, parent) {}

int CDlgYParameterFFT::DoModalFor(const std::string& name) {
  m_strCaption = fw::LoadString(IDS_KANAL_CAPTION) + name;
  return DoModal();
}

bool CDlgYParameterFFT::OnInitDialog() {
  m_High.SubclassDlgItem(IDC_YHIGH, this);
  m_Low.SubclassDlgItem(IDC_YLOW, this);
  SetWindowText(m_strCaption);
  return fw::Dialog::OnInitDialog();
}

void CDlgYParameterFFT::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_Text(dx, IDC_YHIGH, m_strYHigh);
  fw::DDX_Text(dx, IDC_YLOW, m_strYLow);
}

void CDlgYParameterFFT::OnOK() {
  // The order matters: the limits are compared only after UpdateData has brought the typed texts
  // into the members.
  if (!UpdateData(true) || !LimitsDiffer(this, m_strYHigh, m_strYLow)) return;
  EndDialog(fw::IDOK);
}
