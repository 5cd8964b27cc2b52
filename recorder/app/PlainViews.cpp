/*
 * Two views that tie themselves to the document's card. Each registers with the card on its
 * initial update and again on hints such as a new card, and withdraws on destruction if it is
 * still the registered one. The form also maps three acquisition messages in its constructor and
 * passes them to the document or card. Both views cope with a missing document or card.
 */
#include "PlainViews.h"

#include "Card.h"
#include "Dc.h"
#include "GridTable.h"
#include "RecorderGlobals.h"
#include "TextUtil.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"

// ---------------------------------------------------------------------------------------
// The form

CPlainFormView::CPlainFormView() {
  // The acquisition thread's notices arrive here as they would at the control form.
  MapMessage(WM_ACQ_END, [this](fw::WParam, fw::LParam lParam) -> fw::LResult {
    // The text is taken before OnMeasurementEnd runs; an lParam of 0 carries none.
    if (CTolvarDoc* doc = GetDoc()) {
      if (lParam != 0 && doc->GetCard()) doc->GetCard()->TakeAcqText(lParam);
      doc->OnMeasurementEnd();
    }
    Invalidate();
    return 0;
  });
  MapMessage(WM_ACQ_FILENO, [this](fw::WParam fileNo, fw::LParam) -> fw::LResult {
    // The number is kept even when there is no document to flag.
    m_nFileNumber = static_cast<int>(fileNo);
    if (CTolvarDoc* doc = GetDoc()) doc->m_bSaveAfterRingFile = true;
    Invalidate();
    return 0;
  });
  MapMessage(WM_ACQ_FILE_DONE, [this](fw::WParam, fw::LParam lParam) -> fw::LResult {
    // The text is the finished file's name; it must be taken so that it is freed.
    if (CTolvarDoc* doc = GetDoc(); doc && doc->GetCard() && lParam != 0)
      doc->GetCard()->TakeAcqText(lParam);
    return 0;
  });
}

// Null when no document is attached or it is of another class, so callers test the result.
CTolvarDoc* CPlainFormView::GetDoc() const { return dynamic_cast<CTolvarDoc*>(GetDocument()); }

void CPlainFormView::TakeCard() {
  if (CTolvarDoc* doc = GetDoc(); doc && doc->GetCard()) doc->GetCard()->SetFormView(this);
}

void CPlainFormView::OnInitialUpdate() {
  TakeCard();
  fw::View::OnInitialUpdate();
}

void CPlainFormView::OnUpdate(fw::ViewBase* sender, fw::LParam hint, void* hintObject) {
  // HINT_NEW_CARD passes both tests: the view registers first, then the clock is set.
  if (hint == HINT_NEW_CARD || hint == HINT_REFRESH) TakeCard();
  // The form's part of the card's values: the sample interval from the stored clock
  // texts (the control form computes it from its fields the same way).
  if (hint == HINT_NEW_CARD || hint == HINT_FORM_TO_CARD) {
    // The card's own stored values go back in, as this view has no input fields. A running card is
    // skipped, so its clock settings stay put during acquisition.
    if (CTolvarDoc* doc = GetDoc(); doc && doc->GetCard() && !doc->GetCard()->IsRunning()) {
      CCard* card = doc->GetCard();
      card->SetClock(card->Clkrate, card->ClkUnitScale, card->Clk2, false, false);
    }
  }
  fw::View::OnUpdate(sender, hint, hintObject);
}

void CPlainFormView::OnDestroy() {
  // Another view may have registered since; clearing without this comparison would cut that one
  // off.
  if (CTolvarDoc* doc = GetDoc(); doc && doc->GetCard() && doc->GetCard()->GetFormView() == this)
    doc->GetCard()->SetFormView(nullptr);
  fw::View::OnDestroy();
}

void CPlainFormView::OnDraw(fw::Dc* dc) {
  CTolvarDoc* doc = GetDoc();
  CCard* card = doc ? doc->GetCard() : nullptr;
  fw::Rect r = GetClientRect();
  dc->FillSolidRect(r, fw::GetSysColor(fw::COLOR_BTNFACE));
  dc->SetBkMode(fw::TRANSPARENT);
  std::string lines =
      (g_bEnglish ? "Configuration: " : "Einstellung: ") + (doc ? doc->GetTitle() : std::string());
  if (!card) {
    // \xE4 is the single Latin-1 byte for "ä". A hex escape swallows following hex digits, so a
    // letter from a to f must not come directly after it.
    lines += g_bEnglish ? "\nNo measurement card selected" : "\nKeine Messkarte ausgew\xE4hlt";
  } else {
    lines += FormatC(g_bEnglish ? "\nCard type %d, %d of %d channels on"
                                : "\nKartentyp %d, %d von %d Kan\xE4len ein",
                     CTolvarApp::Get() ? CTolvarApp::Get()->m_nCardType : 0,
                     card->GetSwitchedOnCount(), card->GetChanDefCount());
    lines += FormatC(g_bEnglish ? "\nSample interval %g s, duration %g s"
                                : "\nAbtastintervall %g s, Messdauer %g s",
                     card->GetSampleInterval(), card->Messdauer);
    lines += card->IsRunning() ? (g_bEnglish ? "\nMeasuring" : "\nMessung l\xE4uft")
                               : (g_bEnglish ? "\nIdle" : "\nBereit");
  }
  // A client area of 520 by 96 gives the text rectangle (8, 6, 512, 92). DT_NOPREFIX keeps an "&"
  // in the title visible.
  fw::Rect text(8, 6, r.right - 8, r.bottom - 4);
  dc->DrawText(lines, &text, fw::DT_LEFT | fw::DT_NOPREFIX);
}

// ---------------------------------------------------------------------------------------
// The table

CPlainTableView::CPlainTableView() = default;

CTolvarDoc* CPlainTableView::GetDoc() const { return dynamic_cast<CTolvarDoc*>(GetDocument()); }

// Registers the view and recomputes the scroll range, which is 0 by 0 without a card.
void CPlainTableView::TakeCard() {
  CTolvarDoc* doc = GetDoc();
  CCard* card = doc ? doc->GetCard() : nullptr;
  if (card) card->SetTableView(this);
  const int width = card ? card->GetTableWidth(-1) : 0;
  // A block of 8 rows with 2 header rows adds 10 * GRID_ROW_HEIGHT; a null block adds nothing.
  int height = 0;
  // The blocks lie one below the other, each with its caption and title rows.
  for (int m = 0; card && m < card->GetModuleCount(); ++m)
    if (const CGridTable* block = card->GetBlock(m))
      height += (block->GetRowCount() + block->GetHeaderRows()) * GRID_ROW_HEIGHT;
  SetScrollSizes(fw::MM_TEXT, fw::Size(width, height));
}

void CPlainTableView::OnInitialUpdate() {
  TakeCard();
  fw::ScrollView::OnInitialUpdate();
}

void CPlainTableView::OnUpdate(fw::ViewBase* sender, fw::LParam hint, void* hintObject) {
  // HINT_MODULE_TABS counts here too, because the height is summed over the modules' blocks.
  if (hint == HINT_NEW_CARD || hint == HINT_REFRESH || hint == HINT_MODULE_TABS) TakeCard();
  fw::ScrollView::OnUpdate(sender, hint, hintObject);
}

void CPlainTableView::OnDestroy() {
  // The same ownership test as in the form: only the registered table view clears the pointer.
  if (CTolvarDoc* doc = GetDoc(); doc && doc->GetCard() && doc->GetCard()->GetTableView() == this)
    doc->GetCard()->SetTableView(nullptr);
  fw::ScrollView::OnDestroy();
}

void CPlainTableView::OnDraw(fw::Dc* dc) {
  CTolvarDoc* doc = GetDoc();
  CCard* card = doc ? doc->GetCard() : nullptr;
  // Passes the same -1 as the width query in TakeCard, so drawing and scroll range should be
  // changed together.
  if (card) card->DrawTable(dc, fw::Point(0, 0), -1, -1);
}
