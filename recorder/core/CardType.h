// The card types: the number the application keeps as "HardWare"/"Card" and by which the
// card factory makes a card class, the Hardware menu offers it and the document, the
// views and the main frame tell one family from another. Stored and passed as int (the
// profile, the factory, CTolvarApp::m_nCardType); compared and chosen by these names.
#pragma once

namespace CardType {
enum : int {
  None = 0,
  Dsp = 1,           // DSP card
  Dt = 2,            // DT board
  Tbx27 = 3,         // TBX27
  Nolar = 4,         // NOLAR
  Dsp32 = 5,         // DSP card with 32-bit counters
  Demo = 6,          // demonstration device
  Mgc = 7,           // MGC amplifiers
  Multichoice = 8,   // Multichoice board
  Multichoice2 = 9,  // Multichoice board, the card class's second type
  DtVtbs = 10,       // DT board with VTBS device
  CanVector = 11,    // CAN Vector
  CanKvaser = 12,    // CAN KVASER
  ZavaVoz4 = 14,     // ZAVaVoz 4 (13 is no card type)
  FlexRay = 15,      // FlexRay
  First = Dsp,
  Last = FlexRay,
};
}  // namespace CardType
