/*
 * Shows one channel's present value as a simple meter. Timer ticks, the channel commands and the
 * choice between volts and physical value all lead to Refresh, which reads the card into the text
 * members and draws them; OnPaint draws the same texts again without a new reading. Draw itself
 * fetches the display mode from the radio buttons, which keeps m_nMode current for the destructor
 * to save.
 */
#include "DlgDVM.h"

#include <cstring>

#include "Card.h"
#include "Color.h"
#include "DataExchange.h"
#include "Dc.h"
#include "DialogSupport.h"
#include "TolvarDialogIds.h"

namespace {
constexpr const char* kSection = "DlgDVM";
}

CDlgDVM::CDlgDVM(CCard& card, int channel, fw::Wnd* parent)
    : fw::Dialog(IDD_DVM, parent), m_nChannel(channel), m_Card(card) {
  m_nMode = dialogs::GetProfileInt(kSection, "Dvm", 0) == 1 ? 1 : 0;
  MapCommand(IDC_DVM_NEXT, [this] { NextChannel(); });
  MapCommand(ID_DVM_NEXT_CHANNEL, [this] { NextChannel(); });
  MapCommand(IDC_DVM_PREVIOUS, [this] { PreviousChannel(); });
  MapCommand(ID_DVM_PREVIOUS_CHANNEL, [this] { PreviousChannel(); });
  MapCommand(IDC_DVM_VOLTS, [this] { Refresh(); });
  MapCommand(IDC_DVM_PHYSICAL, [this] { Refresh(); });
}

CDlgDVM::~CDlgDVM() { dialogs::WriteProfileInt(kSection, "Dvm", m_nMode); }

bool CDlgDVM::OnInitDialog() {
  m_Accel.Load(IDR_DVM_ACCEL);
  const bool focus = fw::Dialog::OnInitDialog();
  // The font is sized once, to half the frame's height: a frame 120 high gives 60.
  fw::LogFont lf;
  lf.lfHeight = FrameRect().Height() / 2;
  std::strcpy(lf.lfFaceName, "Arial");
  m_BigFont.CreateFontIndirect(lf);
  SetTimer(kTimer, kIntervalMs);
  return focus;
}

void CDlgDVM::DoDataExchange(fw::DataExchange* dx) {
  fw::Dialog::DoDataExchange(dx);
  fw::DDX_Radio(dx, IDC_DVM_VOLTS, m_nMode);
}

bool CDlgDVM::PreTranslateMessage(fw::Msg& msg) {
  // Shortcut keys are tried first, so they work whichever of the dialog's controls has the focus.
  if (fw::TranslateAccelerator(this, m_Accel, msg)) return true;
  return fw::Dialog::PreTranslateMessage(msg);
}

// Stops at the last channel instead of wrapping: with 16 channels the index ends at 15.
void CDlgDVM::NextChannel() {
  // The card's own channels, not a fixed 32.
  if (m_nChannel < m_Card.GetChannelCount() - 1) ++m_nChannel;
  Refresh();
}

void CDlgDVM::PreviousChannel() {
  if (m_nChannel > 0) --m_nChannel;
  Refresh();
}

void CDlgDVM::OnTimer(std::uintptr_t id) {
  if (id == kTimer) {
    Refresh();
    return;
  }
  fw::Dialog::OnTimer(id);
}

void CDlgDVM::Refresh() {
  // The unit is left alone by the card when the channel has none: it must not stay from
  // the channel shown before.
  m_strVolts.clear();
  m_strPhysical.clear();
  m_strLabel.clear();
  m_strUnit.clear();
  if (m_Card.ReadPresentValue(m_nChannel, m_strVolts, m_strPhysical, m_strLabel, m_strUnit))
    ++m_nReadings;
  // The reading is kept even without a window; only the drawing needs one.
  if (!IsCreated()) return;
  fw::ClientDc dc(this);
  Draw(dc);
}

fw::Rect CDlgDVM::FrameRect() const {
  fw::Rect r;
  if (fw::Wnd* frame = GetDlgItem(IDC_DVM_FRAME)) {
    frame->GetWindowRect(&r);
    ScreenToClient(&r);
  }
  return r;
}

void CDlgDVM::OnPaint() {
  fw::PaintDc dc(this);
  Draw(dc);
}

void CDlgDVM::Draw(fw::Dc& dc) {
  fw::Rect r = FrameRect();
  r.left += 10;
  r.top += 10;
  r.right -= 10;
  r.bottom -= 10;
  if (r.Width() <= 0 || r.Height() <= 0) return;
  dc.FillSolidRect(r, fw::GetSysColor(fw::COLOR_BTNFACE));
  dc.SetBkMode(fw::TRANSPARENT);
  dc.SetTextColor(fw::RGB(0, 0, 0));
  fw::Rect band(r.left, r.top + 8, r.right, r.top + 48);
  std::string label = m_strLabel + " " + m_strUnit;
  dc.DrawText(label, &band, fw::DT_CENTER | fw::DT_NOPREFIX);
  // Reads the radio buttons now, so that a click shows in the very next drawing.
  UpdateData(true);
  fw::Rect value(r.left, r.top + 48, r.right, r.bottom);
  fw::Font old = dc.SelectObject(m_BigFont);
  dc.DrawText(m_nMode == 1 ? m_strPhysical : m_strVolts, &value,
              fw::DT_RIGHT | fw::DT_VCENTER | fw::DT_SINGLELINE | fw::DT_NOPREFIX);
  // Puts the old font back, so that m_BigFont is not left selected in a device context that ends
  // before it.
  dc.SelectObject(old);
}

void CDlgDVM::OnDestroy() {
  KillTimer(kTimer);
  fw::Dialog::OnDestroy();
}
