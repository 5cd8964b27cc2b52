// What the CAN card's tests share: modules made by type, a card with a module list laid
// out in its table, and the rows of a channel as the table holds them.
#pragma once

#include <memory>
#include <vector>

#include "CanModul.h"
#include "CardCAN.h"

namespace bustest {

inline CCANModul Module(int type, int serial, int base, int channels = 0) {
  CCANModul m;
  m.nrofchan = channels;
  m.SetType(type);
  m.SerialNo = serial;
  m.SetCANIdBase(base);
  m.Found = true;
  return m;
}

// A CAN Vector card holding these modules (and the free table when freeTable), with the
// types' defaults filled in.
inline std::unique_ptr<CCardCAN> CardWith(const std::vector<CCANModul>& modules,
                                          bool freeTable = false) {
  auto card = std::make_unique<CCardCAN>(CardType::CanVector);
  card->FreeCANTable = freeTable;
  card->Modules = modules;
  for (CCANModul& m : card->Modules) m.ApplyDefaults = true;
  card->RebuildTable();
  return card;
}

}  // namespace bustest
