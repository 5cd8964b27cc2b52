/*
 * Opens a card's module list and calibration dialog through one process-wide set of factories, so
 * this code needs to know no window class.
 */
#include "CardWindows.h"

#include <utility>

#include "Card.h"

namespace {

CardWindowFactories& Factories() {
  static CardWindowFactories factories;
  return factories;
}

}  // namespace

void SetCardWindowFactories(CardWindowFactories factories) { Factories() = std::move(factories); }

const CardWindowFactories& GetCardWindowFactories() { return Factories(); }

// ---- the card's windows -----------------------------------------------------------------

void CCard::GetModuleList(std::vector<CardModuleRow>& rows) { rows.clear(); }

void CCard::ShowModuleWindow() {
  // The window is made once and kept; with no factory, or one that returns null, nothing is shown
  // and the next call tries again.
  if (!m_pModuleWindow) {
    const auto& make = GetCardWindowFactories().moduleList;
    if (!make || !(m_pModuleWindow = make(*this))) return;
  }
  m_pModuleWindow->FillModuleList();
  m_pModuleWindow->ShowList();
}

void CCard::RefreshModuleWindow() {
  if (m_pModuleWindow) m_pModuleWindow->FillModuleList();
}

bool CCard::RunCalibrationDialog(CalibrationPoints& points) {
  const auto& run = GetCardWindowFactories().calibration;
  return run && run(*this, points);
}
