#include "DialogsSupport.h"

#include <QTest>

#include "CardFactory.h"
#include "CardType.h"
#include "ViewTabelle.h"

namespace dlgtest {

namespace {

CDialogsCard* g_last = nullptr;

}  // namespace

void ClickButton(fw::Wnd& dlg, int id) {
  // Near the left edge: a radio button or check box takes clicks on its mark and text only.
  if (fw::Wnd* button = dlg.GetDlgItem(id))
    QTest::mouseClick(button->Widget(), Qt::LeftButton, {},
                      QPoint(8, button->Widget()->height() / 2));
}

void RegisterOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  CCardFactory::Register(CardType::Demo, [] { return std::make_unique<CDialogsCard>(); });
}

CDialogsCard::CDialogsCard() { g_last = this; }
CDialogsCard::~CDialogsCard() {
  if (g_last == this) g_last = nullptr;
}
CDialogsCard* CDialogsCard::Last() { return g_last; }

bool CDialogsCard::PrepareChannels(int& count, std::string& message, bool start) {
  m_ErrorList = m_Errors;
  m_WarningList = m_Warnings;
  if (!m_ErrorList.empty()) {
    message.clear();
    return false;
  }
  return CTestCard::PrepareChannels(count, message, start);
}

void CDialogsCard::ShowChannel(int mode, int channel) {
  m_Shown.emplace_back(mode, channel);
  if (mode == 1 && GetTableView()) GetTableView()->SendMessage(WM_TABLE_SHOW_CHANNEL, channel, 0);
}

void CDialogsCard::GetModuleList(std::vector<CardModuleRow>& rows) { rows = m_Modules; }

}  // namespace dlgtest
