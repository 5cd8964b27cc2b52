// A sample dialog of the UI layer: every kind of control, owner-drawn buttons and a value
// drawn on a timer, in German or English. Screenshot it under Xvfb, or write a picture:
//
//   qz_sample_dialog [--lang de|en] [--screenshot file.png]
#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <string>

#include "Button.h"
#include "ComboBox.h"
#include "DataExchange.h"
#include "Dc.h"
#include "Dialog.h"
#include "ListCtrl.h"
#include "Resources.h"
#include "SampleIds.h"
#include "SliderCtrl.h"
#include "ToolTipCtrl.h"
#include "UiThread.h"

using namespace fw;

namespace {

// Shows one modal dialog whose controls are filled, tied to members and partly redrawn by a timer.
// OnInitDialog fills the lists, then its base call runs DoDataExchange, which also attaches the
// two ColorButton members to the template's buttons. The Next and Previous commands change only
// value_; the following timer tick draws it. With --screenshot, a one-shot timer started before
// DoModal draws the value, saves the picture and ends the dialog, and the exit code tells whether
// that worked.
class ColorButton : public Button {
public:
  ColorRef face = RGB(199, 241, 200);
  ColorRef text = RGB(0, 0, 0);
  void DrawItem(DrawItemStruct* dis) override {
    Rect r = dis->rcItem;
    dis->dc->DrawFrameControl(
        &r, DFC_BUTTON, DFCS_BUTTONPUSH | ((dis->itemState & ODS_SELECTED) ? DFCS_PUSHED : 0));
    // Leaves a border of two pixels so that the frame's raised or pushed edge stays visible: a 75
    // by 23 button is filled from (2, 2) to (73, 21).
    dis->dc->FillSolidRect(Rect(2, 2, r.right - 2, r.bottom - 2), face);
    dis->dc->SetBkMode(TRANSPARENT);
    dis->dc->SetTextColor(text);
    Rect t = dis->rcItem;
    dis->dc->DrawText(GetWindowText(), &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
};

class SampleDialog : public Dialog {
public:
  SampleDialog() : Dialog(IDD_SAMPLE) {
    // No redraw here: 4.125 becomes 5.375 at once but shows at the next tick, up to about 300 ms
    // later.
    MapCommand(IDC_NEXT, [this] { value_ += 1.25; });
    MapCommand(IDC_PREV, [this] { value_ -= 1.25; });
  }
  int m_mode = 0;
  int m_ring = 1;
  unsigned m_com = 1;
  std::string m_rate = "38400";
  int m_level = 40;
  ColorButton ok, cancel;
  ToolTipCtrl tips;

  void DoDataExchange(DataExchange* dx) override {
    DDX_Control(dx, IDOK, ok);
    DDX_Control(dx, IDCANCEL, cancel);
    DDX_Radio(dx, IDC_MODE_DVM, m_mode);
    DDX_Check(dx, IDC_RING, m_ring);
    DDX_Text(dx, IDC_COM, m_com);
    DDV_MinMaxUInt(dx, m_com, 0, 255);
    DDX_CBString(dx, IDC_RATE, m_rate);
    DDX_Slider(dx, IDC_LEVEL, m_level);
  }

  bool OnInitDialog() override {
    auto* ch = GetDlgItemAs<ComboBox>(IDC_CHANNEL);
    for (const char* s : {"-NONE-", "1 Drehzahl", "2 \xD6ldruck", "3 Temperatur"}) ch->AddString(s);
    // Selects by the beginning of the text, so "2" finds the oil pressure entry.
    ch->SelectString(0, "2");
    auto* rate = GetDlgItemAs<ComboBox>(IDC_RATE);
    for (const char* s : {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"})
      rate->AddString(s);
    auto* list = GetDlgItemAs<ListCtrl>(IDC_ERRORS);
    list->InsertColumn(0, LoadString(IDS_CHANNEL), LVCFMT_LEFT, 60);
    list->InsertColumn(1, LoadString(IDS_MESSAGE), LVCFMT_LEFT, 300);
    list->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    list->SetTextColor(RGB(255, 0, 0));
    // The first message is split after \xFC because a hex escape takes in every hex digit that
    // follows, and the "be" of the next word would count as such.
    const char* rows[][2] = {{"3",
                              "Messbereich \xFC"
                              "berschritten"},
                             {"7", "Kein Sensor"}};
    for (int i = 0; i < 2; ++i) {
      // The row must exist, with its text for column 0, before column 1 can be set.
      list->InsertItem(i, rows[i][0]);
      list->SetItemText(i, 1, rows[i][1]);
    }
    GetDlgItemAs<SliderCtrl>(IDC_LEVEL)->SetRange(0, 100);
    // Entries and slider range come before this call, since it writes "38400" and 40 into those
    // controls. The button style comes after it, once ok is attached to a window.
    Dialog::OnInitDialog();
    ok.SetButtonStyle(BS_OWNERDRAW);
    cancel.face = RGB(224, 128, 128);
    cancel.text = RGB(255, 255, 255);
    tips.Create(this);
    tips.SetMaxTipWidth(300);
    // The range in the tip repeats the limits in DoDataExchange; change both together.
    tips.AddTool(GetDlgItem(IDC_COM), "Schnittstelle\rCOM-Nummer 0 bis 255");
    SetTimer(2, 300);
    return true;
  }

  void OnTimer(std::uintptr_t) override { DrawValue(); }

  // As the voltmeter: the value drawn into the group's frame outside the paint cycle.
  void DrawValue() {
    Rect r;
    // The rectangle comes in screen coordinates, but the ClientDc draws in the dialog's own, hence
    // the conversion.
    GetDlgItem(IDC_DISPLAY)->GetWindowRect(&r);
    ScreenToClient(&r);
    r.DeflateRect(10, 14);
    ClientDc dc(this);
    // Wipes the previous value first; the text is drawn transparently and would otherwise pile up
    // on it.
    dc.FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
    Font big;
    // Half the height of the shrunken rectangle, negative to mean character height: 60 pixels give
    // -30.
    big.CreateFont(-(r.Height() / 2), 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    Font old = dc.SelectObject(big);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 128));
    char text[32];
    // The number is padded to seven places, so 4.125 becomes two spaces and "4.125 V".
    std::snprintf(text, sizeof text, "%7.3f V", value_);
    dc.DrawText(text, &r, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    // big is destroyed before dc, so the earlier font has to be selected back first.
    dc.SelectObject(old);
  }

private:
  double value_ = 4.125;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Sample");
  std::string shot;
  for (int i = 1; i < argc; ++i) {
    // An option without a value after it is ignored. Any language other than "en" means German.
    if (!std::strcmp(argv[i], "--lang") && i + 1 < argc) {
      SetUiLanguage(std::strcmp(argv[++i], "en") == 0 ? Language::English : Language::German);
    } else if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc) {
      shot = argv[++i];
    }
  }
  InitUiThread();
  SampleDialog dlg;
  bool saved = true;
  if (!shot.empty()) {
    QTimer::singleShot(400, [&] {
      // Drawn explicitly because the value lies outside the paint cycle and the picture should not
      // depend on a timer tick.
      dlg.DrawValue();
      QApplication::processEvents();
      saved =
          dlg.Widget() && dlg.Widget()->grab().toImage().save(QString::fromLocal8Bit(shot.c_str()));
      dlg.EndDialog(IDCANCEL);
    });
  }
  int result = dlg.DoModal();
  if (!shot.empty()) {
    if (!saved) std::fprintf(stderr, "cannot write %s\n", shot.c_str());
    // IDCANCEL is the expected result here, as the screenshot timer ends the dialog with it.
    return saved && result == IDCANCEL ? 0 : 1;
  }
  std::printf("%s\n", result == IDOK ? "OK" : "Cancel");
  return 0;
}
