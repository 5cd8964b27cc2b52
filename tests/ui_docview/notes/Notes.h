// The sample notes program of the UI layer: one document type (lines of text) shown in two
// view kinds, as the recorder shows its configuration: a form in one frame and a table in
// a second frame that the document makes through the second template. The tests and the
// sample program qz_sample_mdi use it as the system's programs use the layer.
#pragma once

#include <string>
#include <vector>

#include "App.h"
#include "Archive.h"
#include "DocTemplate.h"
#include "Document.h"
#include "DragDrop.h"
#include "FormView.h"
#include "MdiFrame.h"
#include "StatusBar.h"
#include "ToolBar.h"
#include "View.h"
#include "ComboBox.h"

namespace notes {

// Update hints: the form hands its edits to the document; the views take the lines anew.
constexpr fw::LParam kHintFormToDoc = 1;
constexpr fw::LParam kHintLines = 2;

// The private drag type: a 32-bit count, then per line a 32-bit length and its bytes.
std::string LinesFormat();
std::string PackLines(const std::vector<std::string>& lines);
// False for a block that does not hold what its counts say (or more than 1000 lines).
bool UnpackLines(const std::string& block, std::vector<std::string>* lines);

class NotesDoc : public fw::Document {
public:
  NotesDoc();
  std::vector<std::string> lines;
  bool marked = false;
  // How often Serialize ran, and whether it should refuse the file (for tests).
  int serializeCount = 0;

  void AddLine(const std::string& line, fw::ViewBase* sender);
  void Serialize(fw::Archive& ar) override;
  void DeleteContents() override;
  bool OnNewDocument() override;
  bool OnOpenDocument(const std::string& path) override;

private:
  void OpenTableFrame();
};

class NotesForm : public fw::FormView {
public:
  NotesForm();
  std::string m_line;
  int updates = 0;
  fw::LParam lastHint = -1;

  NotesDoc* Doc() const { return static_cast<NotesDoc*>(GetDocument()); }
  void DoDataExchange(fw::DataExchange* dx) override;
  void OnInitialUpdate() override;
  void OnUpdate(fw::ViewBase* sender, fw::LParam hint, void* obj) override;
  void ShowCount();
};

class NotesTable : public fw::ScrollView {
public:
  NotesTable();
  int updates = 0;
  fw::LParam lastHint = -1;
  int draws = 0;
  // What drops did: the effect of the last one, and drops refused at the door.
  unsigned lastDropEffect = 0;
  int refusedDrops = 0;

  NotesDoc* Doc() const { return static_cast<NotesDoc*>(GetDocument()); }
  void OnInitialUpdate() override;
  void OnUpdate(fw::ViewBase* sender, fw::LParam hint, void* obj) override;
  void OnDraw(fw::Dc* dc) override;
  int OnCreate() override;

  class Drop : public fw::DropTarget {
  public:
    explicit Drop(NotesTable* t) : table_(t) {}
    unsigned OnDragEnter(fw::Wnd* w, const fw::DataObject& d, unsigned keys, fw::Point p) override;
    unsigned OnDragOver(fw::Wnd* w, const fw::DataObject& d, unsigned keys, fw::Point p) override;
    bool OnDrop(fw::Wnd* w, const fw::DataObject& d, unsigned effect, fw::Point p) override;

  private:
    NotesTable* table_;
  };
  Drop drop{this};
};

class NotesFrame : public fw::MdiChildWnd {};

class MainFrame : public fw::MdiFrameWnd {
public:
  MainFrame();
  fw::ToolBar toolBar;
  fw::StatusBar statusBar;
  fw::ComboBox combo;
  bool running = false;
  bool specialDevice = false;
  int starts = 0, stops = 0;
  int bringToFront = 0;
  std::string markerFile;  // written when another instance asks this one to the front

  int OnCreate() override;
  bool PreCreateWindow(fw::CreateStruct& cs) override;
  void OnTimer(std::uintptr_t id) override;
};

class NotesApp : public fw::App {
public:
  NotesApp();
  fw::DocTemplate* notesTemplate = nullptr;
  fw::DocTemplate* tableTemplate = nullptr;
  MainFrame* frame = nullptr;
  bool InitInstance() override;
  int ExitInstance() override;
  static NotesApp* Get() { return static_cast<NotesApp*>(fw::App::Current()); }

private:
  std::unique_ptr<MainFrame> frameOwner_;
};

// The window class of the sample's main frame.
constexpr const char* kWindowClass = "QzNotesWnd";

}  // namespace notes
