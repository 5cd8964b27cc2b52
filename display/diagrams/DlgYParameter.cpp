#include "DlgYParameter.h"

#include "App.h"
#include "DataExchange.h"
#include "DiagramIds.h"
#include "Resources.h"

namespace {
constexpr const char* kSection = "DlgYKanal";
}

CDlgYParameter::CDlgYParameter(fw::Wnd* parent) : fw::Dialog(IDD_YPARAMETER, parent) {
  if (fw::App* app = fw::App::Current())
    m_bBipolar = app->GetProfileInt(kSection, "Bipolar", 0) != 0;
  MapCommand(IDC_DELETE_KANAL, [this] { EndDialog(kDeleteKanal); });
}

CDlgYParameter::~CDlgYParameter() {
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
  if (m_bBipolar) m_strYLow = "-" + m_strYHigh;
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
