/*
 * Appends channel records filled from the channel list, writes the first one's label in grey
 * straight onto the off-screen picture, and leaves saving and loading to StoreLoadKanaele.
 */
#include "DiagrammFFTPlot.h"

#include "KanalInfo.h"

void CDiagrammFFTPlot::DrawLabels(fw::Dc*) {
  if (!m_bOffscreen || GetKanalCount() == 0) return;
  fw::Dc& mem = *m_pMemDc;
  const int oldMode = mem.SetBkMode(fw::TRANSPARENT);
  const fw::ColorRef oldColor = mem.SetTextColor(fw::RGB(128, 128, 128));
  const unsigned oldAlign = mem.SetTextAlign(fw::TA_LEFT | fw::TA_TOP);
  mem.TextOut(m_rcDraw.left + 16, m_rcDraw.top, GetKanalLabel(0));
  mem.SetTextAlign(oldAlign);
  mem.SetTextColor(oldColor);
  mem.SetBkMode(oldMode);
}

int CDiagrammFFTPlot::AddKanal(int kanal) {
  CDiagrammKanal& k = AppendKanal();
  k.SetKanal(kanal);
  // An index at or past the list's end still gets a record, with the range -1 to 1; a negative one
  // keeps what AppendKanal gave it.
  if (kanal >= g_KanalListe.GetSize()) {
    k.SetYRangeValues(-1.0, 1.0);
    k.SetSampleInterval(0.1);
  } else if (kanal >= 0) {
    const CKanalInfo& info = g_KanalListe[kanal];
    k.SetSampleInterval(info.GetClkRate());
    k.SetMnr(info.GetMnr());
    k.SetPChan(info.GetPChan());
    k.SetBitMask(info.GetBitMask());
    if (info.IsDigitalBit())
      k.SetYRangeValues(0.0, 2.0);
    else
      k.SetYRangeValues(info.GetRangeMin(), info.GetRangeMax());
  }
  const int index = GetKanalCount() - 1;
  // Colours repeat after 16 records, so index 16 gets colour 0 again.
  k.SetColorIndex(index % 16);
  return index;
}

bool CDiagrammFFTPlot::StoreLoad(TextArchive& ar, bool store) {
  return StoreLoadKanaele(ar, store);
}
