/*
 * Puts one edit control interface over two Qt widgets, a line edit or a plain text edit, chosen
 * once in Create by ES_MULTILINE. The other methods ask Line() and Multi() which one is there and
 * act on it; before creation both are null and the methods fall back to doing nothing or to stored
 * values. Clipboard and undo calls travel as messages and are carried out in DefWindowProc, which
 * also filters typed characters.
 */
#include "Edit.h"

#include <QTextBlock>
#include <QTextCursor>

#include "ControlWidgets.h"
#include "QtText.h"

namespace fw {

QLineEdit* Edit::Line() const { return qobject_cast<QLineEdit*>(Widget()); }
QPlainTextEdit* Edit::Multi() const { return qobject_cast<QPlainTextEdit*>(Widget()); }
bool Edit::IsMultiLine() const { return Multi() != nullptr; }

bool Edit::Create(std::uint32_t style, const Rect& rect, Wnd* parent, int id) {
  QWidget* w;
  if (style & ES_MULTILINE) {
    auto* m = new MultiEditWidget;
    // Lines wrap only when neither ES_AUTOHSCROLL nor WS_HSCROLL is set.
    m->setLineWrapMode((style & ES_AUTOHSCROLL) && !(style & WS_HSCROLL) ? QPlainTextEdit::NoWrap
                       : (style & WS_HSCROLL)                            ? QPlainTextEdit::NoWrap
                                              : QPlainTextEdit::WidgetWidth);
    m->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                       : Qt::ScrollBarAlwaysOff);
    m->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded
                                                         : Qt::ScrollBarAlwaysOff);
    m->setTabChangesFocus(true);
    w = m;
  } else {
    auto* l = new EditWidget;
    l->setFrame((style & WS_BORDER) != 0);
    w = l;
  }
  if (!CreateControl(w, rect, style, parent, id, {})) return false;
  ApplyStyle(0);
  // Every change of the text, by the user or the program, is EN_CHANGE.
  if (auto* l = Line()) {
    // The widget is the connection's context, so the connection ends with it. The Wnd is looked up
    // at each change instead of capturing this, so the lambda holds no pointer to the Edit.
    QObject::connect(l, &QLineEdit::textChanged, l, [l] {
      if (Wnd* me = Wnd::FromWidget(l)) me->NotifyParent(EN_CHANGE);
    });
  } else if (auto* m = Multi()) {
    QObject::connect(m, &QPlainTextEdit::textChanged, m, [m] {
      if (Wnd* me = Wnd::FromWidget(m)) me->NotifyParent(EN_CHANGE);
    });
  }
  return true;
}

void Edit::ApplyText(const std::string& text) {
  if (auto* l = Line()) {
    // A single line keeps what stands before the first line break.
    std::string one = text.substr(0, text.find_first_of("\r\n"));
    l->setText(ToQt(one));
  } else if (auto* m = Multi()) {
    m->setPlainText(ToQtLines(text));
  }
}

std::string Edit::GetWindowText() const {
  if (auto* l = Line()) return FromQt(l->text());
  if (auto* m = Multi()) return FromQtLines(m->toPlainText());
  return text_;
}

void Edit::ApplyStyle(std::uint32_t old) {
  Control::ApplyStyle(old);
  std::uint32_t s = GetStyle();
  // The low two bits hold one alignment value, not separate flags, so they are compared as a
  // whole. The alignment is applied to a single line only.
  Qt::Alignment a = (s & 3) == ES_RIGHT    ? Qt::AlignRight
                    : (s & 3) == ES_CENTER ? Qt::AlignHCenter
                                           : Qt::AlignLeft;
  if (auto* l = Line()) {
    l->setAlignment(a | Qt::AlignVCenter);
    l->setReadOnly((s & ES_READONLY) != 0);
    l->setEchoMode((s & ES_PASSWORD) ? QLineEdit::Password : QLineEdit::Normal);
  } else if (auto* m = Multi()) {
    m->setReadOnly((s & ES_READONLY) != 0);
  }
}

unsigned Edit::CtlColorType() const {
  // Read-only fields colour like static text.
  return (GetStyle() & ES_READONLY) ? CTLCOLOR_STATIC : CTLCOLOR_EDIT;
}

// Positions beyond the text are cut to its length: with 5 characters, (0, -1) selects 0 to 5 and
// (2, 99) selects 2 to 5. A negative start just drops the selection.
void Edit::SetSel(int start, int end, bool) {
  if (auto* l = Line()) {
    int n = static_cast<int>(l->text().size());
    if (start < 0) {
      l->deselect();
      return;
    }
    if (end < 0 || end > n) end = n;
    start = std::min(start, n);
    if (start == end) {
      l->setCursorPosition(start);
    } else {
      l->setSelection(start, end - start);
    }
  } else if (auto* m = Multi()) {
    QTextCursor c = m->textCursor();
    // Qt counts the final paragraph mark as a character, so an empty document reports 1 and the
    // last valid position is one less than the count.
    int n = m->document()->characterCount() - 1;
    if (start < 0) {
      c.clearSelection();
    } else {
      if (end < 0 || end > n) end = n;
      c.setPosition(std::min(start, n));
      c.setPosition(end, QTextCursor::KeepAnchor);
    }
    m->setTextCursor(c);
    m->ensureCursorVisible();
  }
}

// Without a selection both values are the cursor position. In a multi-line field a line break
// counts as one position, although GetWindowText returns it as "\r\n": in "ab\r\ncd" the c is at
// position 3 here but at index 4 of the string.
void Edit::GetSel(int& start, int& end) const {
  start = end = 0;
  if (auto* l = Line()) {
    if (l->hasSelectedText()) {
      start = l->selectionStart();
      end = l->selectionEnd();
    } else {
      start = end = l->cursorPosition();
    }
  } else if (auto* m = Multi()) {
    QTextCursor c = m->textCursor();
    start = c.selectionStart();
    end = c.selectionEnd();
  }
}

void Edit::ReplaceSel(const std::string& text, bool) {
  if (auto* l = Line())
    l->insert(ToQt(text));
  else if (auto* m = Multi())
    m->insertPlainText(ToQtLines(text));
}

void Edit::SetLimitText(int max) {
  limit_ = max > 0 ? max : 0;
  // 32767 is QLineEdit's own default length. The plain text edit has no such setting, so its limit
  // is checked in WM_CHAR from limit_.
  if (auto* l = Line()) l->setMaxLength(limit_ > 0 ? limit_ : 32767);
}

bool Edit::SetReadOnly(bool readOnly) {
  ModifyStyle(readOnly ? 0 : ES_READONLY, readOnly ? ES_READONLY : 0);
  return true;
}

int Edit::GetLineCount() const {
  // Blocks are paragraphs, so a long line that wraps on the screen counts once.
  if (auto* m = Multi()) return m->document()->blockCount();
  return Line() ? 1 : 0;
}

void Edit::Copy() { SendMessage(WM_COPY); }
void Edit::Cut() { SendMessage(WM_CUT); }
void Edit::Paste() { SendMessage(WM_PASTE); }
void Edit::Clear() { SendMessage(WM_CLEAR); }
void Edit::Undo() { SendMessage(WM_UNDO); }

LResult Edit::DefWindowProc(std::uint32_t msg, WParam w, LParam l) {
  QLineEdit* line = Line();
  QPlainTextEdit* multi = Multi();
  switch (msg) {
    case WM_COPY:
      if (line)
        line->copy();
      else if (multi)
        multi->copy();
      return 0;
    case WM_CUT:
      if (line)
        line->cut();
      else if (multi)
        multi->cut();
      return 0;
    case WM_PASTE:
      if (line)
        line->paste();
      else if (multi)
        multi->paste();
      return 0;
    case WM_CLEAR:
      if (line)
        line->del();
      else if (multi)
        multi->textCursor().removeSelectedText();
      return 0;
    case WM_UNDO:
      if (line)
        line->undo();
      else if (multi)
        multi->undo();
      return 1;
    case WM_CHAR: {
      auto ch = static_cast<unsigned char>(w);
      bool printable = ch >= 0x20 && ch != 0x7F;
      // Returning 0 without the base call swallows the character. Control characters such as
      // backspace are not printable and still get through.
      if (printable && (GetStyle() & ES_NUMBER) && (ch < '0' || ch > '9')) return 0;
      // With a selection the typed character replaces text, so the limit is not applied. The
      // length includes both characters of each "\r\n": "ab\r\ncd" counts as 6.
      if (printable && multi && limit_ > 0 && !multi->textCursor().hasSelection() &&
          static_cast<int>(FromQtLines(multi->toPlainText()).size()) >= limit_)
        return 0;
      break;
    }
    default: break;
  }
  return Control::DefWindowProc(msg, w, l);
}

}  // namespace fw
