/*
 * Keeps a list of text lines in a document and shows it through two kinds of view: a form that
 * adds lines and a table that draws them and takes drops. A change to NotesDoc::lines is followed
 * by UpdateAllViews with kHintLines, while kHintFormToDoc goes out before storing so that the form
 * hands over what is still being typed. NotesApp::InitInstance has to register both templates
 * before a document is opened, because the document gets its table frame from tableTemplate.
 * MainFrame's running flag drives its button states and the status text written by its timer.
 */
#include "Notes.h"

#include <cstdint>
#include <cstring>
#include <fstream>

#include "CommandIds.h"
#include "DataExchange.h"
#include "Dc.h"
#include "NotesIds.h"

using namespace fw;

namespace notes {

// ---------------------------------------------------------------------------------------
// The drag block

std::string LinesFormat() { return PrivateFormat("notes-lines"); }

namespace {
// Copies the number as it lies in memory, so writer and reader must share the same byte order.
void PutU32(std::string& s, std::uint32_t v) {
  char b[4];
  std::memcpy(b, &v, 4);
  s.append(b, 4);
}
bool GetU32(const std::string& s, std::size_t& pos, std::uint32_t* v) {
  // The length test comes first because size() - 4 is unsigned and would wrap for a block under
  // four bytes. In a block of 10 bytes, 6 is the last position that passes.
  if (s.size() < 4 || pos > s.size() - 4) return false;
  std::memcpy(v, s.data() + pos, 4);
  pos += 4;
  return true;
}
}  // namespace

// A count, then each line as length and bytes: {"ab", ""} becomes 2, 2, "ab", 0, which is 4 + 4 +
// 2 + 4 = 14 bytes.
std::string PackLines(const std::vector<std::string>& lines) {
  std::string s;
  PutU32(s, static_cast<std::uint32_t>(lines.size()));
  for (const std::string& l : lines) {
    PutU32(s, static_cast<std::uint32_t>(l.size()));
    s += l;
  }
  return s;
}

// Collects into a local list and moves it out at the end, so *lines stays untouched when the block
// is refused.
bool UnpackLines(const std::string& block, std::vector<std::string>* lines) {
  std::size_t pos = 0;
  std::uint32_t n = 0;
  if (!GetU32(block, pos, &n) || n > 1000) return false;
  std::vector<std::string> out;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t len = 0;
    // Compares with the bytes left instead of adding len to pos, so a huge length cannot overflow.
    // GetU32 has already kept pos within the block.
    if (!GetU32(block, pos, &len) || len > block.size() - pos) return false;
    out.push_back(block.substr(pos, len));
    pos += len;
  }
  // Bytes left over after the last line also refuse the block.
  if (pos != block.size()) return false;
  *lines = std::move(out);
  return true;
}

// ---------------------------------------------------------------------------------------
// Document

NotesDoc::NotesDoc() {
  MapCommand(ID_NOTES_CLEAR, [this] {
    lines.clear();
    SetModifiedFlag();
    UpdateAllViews(nullptr, kHintLines);
  });
  MapUpdateCommandUI(ID_NOTES_CLEAR, [this](CmdUI* ui) { ui->Enable(!lines.empty()); });
  MapCommand(ID_NOTES_MARK, [this] { marked = !marked; });
  MapUpdateCommandUI(ID_NOTES_MARK, [this](CmdUI* ui) { ui->SetCheck(marked ? 1 : 0); });
  MapCommand(ID_NOTES_ADD, [this] { AddLine("+", nullptr); });
}

// The form passes itself as sender and refreshes its own count afterwards; the other callers pass
// nullptr.
void NotesDoc::AddLine(const std::string& line, ViewBase* sender) {
  lines.push_back(line);
  SetModifiedFlag();
  UpdateAllViews(sender, kHintLines);
}

// Loading appends to lines, so the document must be empty beforehand, the state DeleteContents
// leaves.
void NotesDoc::Serialize(Archive& ar) {
  ++serializeCount;
  if (ar.IsStoring()) {
    // The views hand their edits over first.
    UpdateAllViews(nullptr, kHintFormToDoc);
    ar.WriteString("Notes:1\n");
    // Has to follow the update above, in which the form may append its pending line. A note
    // reading "End:" is stored as "Line:End:", so loading does not take it for the end mark.
    for (const std::string& l : lines) ar.WriteString("Line:" + l + "\n");
    ar.WriteString(marked ? "Marked:1\n" : "Marked:0\n");
    ar.WriteString("End:\n");
    // Set after the whole text has been written, so the store fails only at its end.
    if (!lines.empty() && lines.front() == "#refuse")
      ar.SetError("the first line refuses to be stored");
    return;
  }
  std::string line;
  if (!ar.ReadString(line) || line != "Notes:1") {
    ar.SetError("not a notes file");
    return;
  }
  bool ended = false;
  while (ar.ReadString(line, 254)) {
    // rfind from position 0 tests for a prefix. Lines with an unknown prefix are skipped.
    if (line.rfind("Line:", 0) == 0)
      lines.push_back(line.substr(5));
    else if (line.rfind("Marked:", 0) == 0)
      marked = line.substr(7) == "1";
    else if (line == "End:") {
      ended = true;
      break;
    }
  }
  if (!ended) ar.SetError("the file ends before its last line");
}

void NotesDoc::DeleteContents() {
  lines.clear();
  marked = false;
}

// Hands this same document to the second template, so form and table share one list. Without an
// application or template the document simply has no table frame.
void NotesDoc::OpenTableFrame() {
  // The second view kind lives in a frame of the second template, as in the recorder.
  NotesApp* app = NotesApp::Get();
  if (!app || !app->tableTemplate) return;
  if (FrameWnd* f = app->tableTemplate->CreateNewFrame(this))
    app->tableTemplate->InitialUpdateFrame(f, this);
}

bool NotesDoc::OnNewDocument() {
  if (!Document::OnNewDocument()) return false;
  OpenTableFrame();
  return true;
}

bool NotesDoc::OnOpenDocument(const std::string& path) {
  // A failed load returns before the table frame is created.
  if (!Document::OnOpenDocument(path)) return false;
  OpenTableFrame();
  return true;
}

// ---------------------------------------------------------------------------------------
// Views

NotesForm::NotesForm() : FormView(IDD_NOTESFORM) {
  MapCommand(IDC_ADD, [this] {
    // UpdateData(true) fetches the typed text into m_line; an empty line adds nothing.
    if (!UpdateData(true) || m_line.empty() || !Doc()) return;
    Doc()->AddLine(m_line, this);
    m_line.clear();
    UpdateData(false);
    ShowCount();
  });
}

void NotesForm::DoDataExchange(DataExchange* dx) { DDX_Text(dx, IDC_LINE, m_line); }

void NotesForm::OnInitialUpdate() {
  FormView::OnInitialUpdate();
  ShowCount();
}

void NotesForm::ShowCount() {
  if (Doc()) SetDlgItemInt(IDC_COUNT, static_cast<int>(Doc()->lines.size()));
}

void NotesForm::OnUpdate(ViewBase*, LParam hint, void*) {
  ++updates;
  lastHint = hint;
  if (hint == kHintFormToDoc) {
    // A line typed but not added yet goes with the document.
    UpdateData(true);
    // Appends directly, since AddLine would start another round of updates inside this one.
    // Clearing m_line and the control keeps a second save from adding the line again.
    if (!m_line.empty() && Doc()) {
      Doc()->lines.push_back(m_line);
      m_line.clear();
      UpdateData(false);
    }
    return;
  }
  ShowCount();
}

NotesTable::NotesTable() = default;

int NotesTable::OnCreate() {
  drop.Register(this);
  return 0;
}

void NotesTable::OnInitialUpdate() {
  // A provisional size, replaced in OnUpdate once the number of lines is known.
  SetScrollSizes(MM_TEXT, Size(100, 100));
  ScrollView::OnInitialUpdate();
}

void NotesTable::OnUpdate(ViewBase*, LParam hint, void*) {
  ++updates;
  lastHint = hint;
  if (hint == kHintFormToDoc) return;
  int n = Doc() ? static_cast<int>(Doc()->lines.size()) : 0;
  // Must match the 16-unit rows of OnDraw, with 2 units above and below: 3 lines give 52, and the
  // last row starts at 34.
  SetScrollSizes(MM_TEXT, Size(400, 16 * n + 4));
  Invalidate(true);
}

void NotesTable::OnDraw(Dc* dc) {
  ++draws;
  if (!Doc()) return;
  dc->SetBkMode(TRANSPARENT);
  int y = 2;
  int i = 1;
  for (const std::string& l : Doc()->lines) {
    dc->TextOut(4, y, std::to_string(i++) + "  " + l);
    y += 16;
  }
}

unsigned NotesTable::Drop::OnDragEnter(Wnd* w, const DataObject& d, unsigned keys, Point p) {
  return OnDragOver(w, d, keys, p);
}

unsigned NotesTable::Drop::OnDragOver(Wnd*, const DataObject& d, unsigned, Point) {
  // Lines of the program, or plain text; nothing else. The keys choose among the effects.
  if (!d.IsDataAvailable(LinesFormat()) && !d.HasText()) return DROPEFFECT_NONE;
  return DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
}

// The program's own format is tried first. A malformed block is refused outright, without falling
// back to text.
bool NotesTable::Drop::OnDrop(Wnd*, const DataObject& d, unsigned effect, Point) {
  NotesDoc* doc = table_->Doc();
  if (!doc) return false;
  std::vector<std::string> lines;
  std::string block, text;
  if (d.GetData(LinesFormat(), &block, 1u << 20)) {
    if (!UnpackLines(block, &lines)) {
      ++table_->refusedDrops;
      return false;
    }
  } else if (d.GetText(&text, 10000)) {
    std::size_t start = 0;
    // "a\r\n\nb" gives "a" and "b": the carriage return is cut off and the empty line skipped. A
    // final newline leaves start equal to the size, where substr still yields an empty string.
    while (start <= text.size()) {
      std::size_t nl = text.find('\n', start);
      std::string l = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      if (!l.empty() && l.back() == '\r') l.pop_back();
      if (!l.empty()) lines.push_back(l);
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
  } else {
    ++table_->refusedDrops;
    return false;
  }
  // A link drops a reference: the lines marked as such.
  for (std::string& l : lines) doc->AddLine(effect == DROPEFFECT_LINK ? "-> " + l : l, nullptr);
  table_->lastDropEffect = effect;
  return true;
}

// ---------------------------------------------------------------------------------------
// Frames and application

MainFrame::MainFrame() {
  MapCommand(ID_RUN_START, [this] {
    running = true;
    ++starts;
  });
  MapUpdateCommandUI(ID_RUN_START, [this](CmdUI* ui) { ui->Enable(!running); });
  MapCommand(ID_RUN_STOP, [this] {
    running = false;
    ++stops;
  });
  MapUpdateCommandUI(ID_RUN_STOP, [this](CmdUI* ui) { ui->Enable(running); });
  MapCommand(ID_SPECIAL, [] {});
  // The special button is there only for special devices.
  MapUpdateCommandUI(ID_SPECIAL, [this](CmdUI* ui) { ui->Show(specialDevice); });
  MapUpdateCommandUI(ID_INDICATOR_RUN, [this](CmdUI* ui) { ui->Enable(running); });
  MapMessage(WM_FW_BRINGTOFRONT, [this](WParam w, LParam l) -> LResult {
    ++bringToFront;
    // Opening the stream truncates the file, so it holds one line however often the message
    // arrives.
    if (!markerFile.empty()) std::ofstream(markerFile) << "front\n";
    return DefWindowProc(WM_FW_BRINGTOFRONT, w, l);
  });
  // Shows the index, not the item's text: choosing "256" gives "Combo 1". No selection empties the
  // pane.
  MapControl(ID_COMBO, CBN_SELCHANGE, [this] {
    statusBar.SetPaneText(
        2, combo.GetCurSel() >= 0 ? "Combo " + std::to_string(combo.GetCurSel()) : "");
  });
}

bool MainFrame::PreCreateWindow(CreateStruct& cs) {
  // ActivatePreviousInstance searches for this class name, so both must use the same constant.
  cs.className = kWindowClass;
  return true;
}

int MainFrame::OnCreate() {
  if (MdiFrameWnd::OnCreate() == -1) return -1;
  if (!toolBar.CreateEx(
          this, TBSTYLE_FLAT,
          WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY) ||
      !toolBar.LoadToolBar(IDR_MAINFRAME))
    return -1;
  // A drop-down list on the tool bar, where the separator button ID_COMBO is.
  int index = toolBar.CommandToIndex(ID_COMBO);
  // Widened before GetItemRect, so that the rectangle for the combo box includes the 100 units.
  toolBar.SetButtonInfo(index, ID_COMBO, TBBS_SEPARATOR, 100);
  Rect r;
  toolBar.GetItemRect(index, &r);
  // The height of a drop-down combo box includes its opened list.
  r.bottom += 150;
  if (!combo.Create(CBS_DROPDOWNLIST | WS_VSCROLL | WS_VISIBLE | WS_CHILD, r, &toolBar, ID_COMBO))
    return -1;
  for (const char* s : {"128", "256", "512"}) combo.AddString(s);
  toolBar.PlaceControl(ID_COMBO, &combo);
  static const int kPanes[] = {ID_SEPARATOR, ID_INDICATOR_RUN, ID_INDICATOR_FILE};
  if (!statusBar.Create(this) || !statusBar.SetIndicators(kPanes, 3)) return -1;
  statusBar.SetPaneInfo(2, ID_INDICATOR_FILE, SBPS_NORMAL, 200);
  // The frame and the bar must both allow docking before the bar is docked.
  EnableDocking(CBRS_ALIGN_ANY);
  toolBar.EnableDocking(CBRS_ALIGN_ANY);
  DockControlBar(&toolBar);
  DragAcceptFiles(true);
  return 0;
}

void MainFrame::OnTimer(std::uintptr_t id) {
  // Timer 1 is started in InitInstance with 200 ms, so the text follows a start or stop with a
  // short delay.
  if (id == 1) statusBar.SetPaneText(1, running ? "Running" : "Stopped");
}

NotesApp::NotesApp() : App("QzNotes") { SetProductVersion("1.0.0"); }

bool NotesApp::InitInstance() {
  for (const std::string& a : GetArgs())
    if (a == "--second-check" || a == "--single") {
      // False means a running instance was found and asked to the front. Leaving here, before the
      // frame exists, lets main tell this case by the null frame.
      if (!ActivatePreviousInstance(kWindowClass)) return false;
    }
  SetRegistryKey("QZ");
  SelectUiLanguage();
  LoadStdProfileSettings(4);
  notesTemplate = AddDocTemplate(new DocTemplate(
      IDR_NOTES, [] { return std::make_unique<NotesDoc>(); },
      [] { return std::make_unique<NotesFrame>(); }, [] { return std::make_unique<NotesForm>(); }));
  tableTemplate = AddDocTemplate(new DocTemplate(
      IDR_NOTESTABLE, [] { return std::make_unique<NotesDoc>(); },
      [] { return std::make_unique<NotesFrame>(); },
      [] { return std::make_unique<NotesTable>(); }));
  // frameOwner_ owns the window object; frame is a plain pointer to it for other code.
  frameOwner_ = std::make_unique<MainFrame>();
  frame = frameOwner_.get();
  if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) return false;
  SetMainWnd(frame);
  frame->SetTimer(1, 200);
  return true;
}

int NotesApp::ExitInstance() {
  WriteProfileString("Einstellungen", "Version", GetProductVersion());
  return App::ExitInstance();
}

}  // namespace notes
