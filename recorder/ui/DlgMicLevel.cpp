/*
 * Lets the user choose a sound input, watch its peak as a bar and set the capture level.
 * OnInitDialog finds out whether a recording is already running; that decides whether the dialog
 * starts, changes and finally stops the input or only watches it. The timer and the paint handler
 * both draw what ShownPeak returns, which falls to 0 when the input's block count stands still.
 * The destructor keeps the chosen device by name.
 */
#include "DlgMicLevel.h"

#include "Clock.h"
#include "Color.h"
#include "ComboBox.h"
#include "DataExchange.h"
#include "Dc.h"
#include "DialogSupport.h"
#include "SliderCtrl.h"
#include "SoundInput.h"
#include "TolvarDialogIds.h"

CDlgMicLevel::CDlgMicLevel(CSoundInput& input, fw::Wnd* parent)
    : fw::Dialog(IDD_MIC_LEVEL, parent), m_Input(input) {
  MapControl(IDC_MIC_DEVICE, fw::CBN_SELCHANGE, [this] { OnDeviceChanged(); });
  MapNotify(IDC_MIC_LEVEL, fw::NM_RELEASEDCAPTURE,
            [this](fw::NmHdr*, fw::LResult*) { OnLevelReleased(); });
}

CDlgMicLevel::~CDlgMicLevel() {
  // With no device chosen, or a list that was never filled, the name stored earlier stays.
  if (m_nDevice >= 0 && m_nDevice < static_cast<int>(m_DeviceNames.size()))
    dialogs::WriteProfileString("DlgMicLevel", "Device", m_DeviceNames[m_nDevice]);
}

bool CDlgMicLevel::OnInitDialog() {
  m_DeviceNames.clear();
  CSoundInput::GetDeviceNames(m_DeviceNames);
  if (auto* combo = GetDlgItemAs<fw::ComboBox>(IDC_MIC_DEVICE))
    for (const std::string& name : m_DeviceNames) combo->AddString(name);
  if (auto* slider = GetDlgItemAs<fw::SliderCtrl>(IDC_MIC_LEVEL)) {
    slider->SetRange(0, 100);
    slider->SetTicFreq(10);
  }
  m_nDevice = m_Input.GetDevice();
  // An index beyond the names just read counts as no device, so the input is not started with it
  // below.
  if (m_nDevice >= static_cast<int>(m_DeviceNames.size())) m_nDevice = -1;
  m_bKeepRunning = m_Input.IsRecording();
  const bool focus = fw::Dialog::OnInitDialog();
  if (m_bKeepRunning) {
    if (fw::Wnd* combo = GetDlgItem(IDC_MIC_DEVICE)) combo->EnableWindow(false);
  }
  // The age of the last block counts from here, so the first ticks do not take a freshly started
  // input for a stale one.
  m_nLastBlocks = m_Input.GetBlockCount();
  m_nLastBlockMs = fw::GetTickCount();
  SetTimer(kTimer, kIntervalMs);
  if (m_nDevice >= 0 && !m_bKeepRunning) StartInput();
  return focus;
}

void CDlgMicLevel::DoDataExchange(fw::DataExchange* dx) {
  fw::Dialog::DoDataExchange(dx);
  fw::DDX_CBIndex(dx, IDC_MIC_DEVICE, m_nDevice);
  fw::DDX_Slider(dx, IDC_MIC_LEVEL, m_nLevel);
}

void CDlgMicLevel::StartInput() {
  m_Input.SetDevice(m_nDevice);
  m_Input.Start("");
}

void CDlgMicLevel::OnDeviceChanged() {
  if (m_bKeepRunning) return;
  // The input is stopped while the old device is still set; only then is the new index read and
  // started.
  m_Input.Stop();
  UpdateData(true);
  if (m_nDevice >= 0) StartInput();
}

void CDlgMicLevel::OnLevelReleased() {
  UpdateData(true);
  // The track bar runs from full level to none: position 30 gives (100 - 30) * 0.01 = 0.7.
  SetMicrophoneLevel((100 - m_nLevel) * 0.01);
}

int CDlgMicLevel::ShownPeak() {
  const std::uint32_t blocks = m_Input.GetBlockCount();
  const std::uint32_t now = fw::GetTickCount();
  if (blocks != m_nLastBlocks) {
    m_nLastBlocks = blocks;
    m_nLastBlockMs = now;
  }
  const bool running = m_Input.GetState() == CSoundInput::stateRunning;
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ms.
  if (!running || m_nDevice < 0 || static_cast<int>(now - m_nLastBlockMs) > kStaleMs) return 0;
  return m_Input.GetPeak();
}

fw::Rect CDlgMicLevel::BarRect() const {
  fw::Rect r;
  if (fw::Wnd* frame = GetDlgItem(IDC_MIC_BAR)) {
    frame->GetWindowRect(&r);
    ScreenToClient(&r);
  }
  return r;
}

void CDlgMicLevel::DrawLevelBar(fw::Dc& dc, const fw::Rect& rect, int peak) {
  dc.FillSolidRect(rect, fw::RGB(0, 0, 0));
  if (peak <= 0) return;
  // A peak of 16384 fills half the bar: with a height of 100, 100 * 16384 / 32768 = 50.
  const int h = static_cast<int>(static_cast<long long>(rect.Height()) * peak / 32768);
  const fw::ColorRef color = peak < kRedFrom ? fw::RGB(0, 255, 0) : fw::RGB(255, 0, 0);
  dc.FillSolidRect(fw::Rect(rect.left, rect.bottom - h, rect.right, rect.bottom), color);
}

void CDlgMicLevel::OnTimer(std::uintptr_t id) {
  if (id != kTimer) {
    fw::Dialog::OnTimer(id);
    return;
  }
  fw::ClientDc dc(this);
  DrawLevelBar(dc, BarRect(), ShownPeak());
}

void CDlgMicLevel::OnPaint() {
  fw::PaintDc dc(this);
  DrawLevelBar(dc, BarRect(), ShownPeak());
}

void CDlgMicLevel::OnDestroy() {
  KillTimer(kTimer);
  // The position it was left at, also when it was moved with the keys.
  if (auto* slider = GetDlgItemAs<fw::SliderCtrl>(IDC_MIC_LEVEL)) m_nLevel = slider->GetPos();
  // A recording that was running when the dialog opened goes on after it closes.
  if (!m_bKeepRunning) m_Input.Stop();
  fw::Dialog::OnDestroy();
}
