/*
 * Creates documents together with the frame and view that show them, and owns the documents until
 * they close. OpenDocumentFile is the main path: it makes the document, takes it into docs_,
 * builds the frame around it, fills it and only then lets the views do their first update. Frames
 * own themselves once created, while documents leave through RemoveDocument, which defers the
 * deletion. The document's auto-delete flag is switched off around steps in which losing a view
 * must not close it.
 */
#include "DocTemplate.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

#include "App.h"
#include "Document.h"
#include "Frame.h"
#include "Idle.h"
#include "Log.h"
#include "MdiFrame.h"
#include "QtText.h"
#include "Resources.h"
#include "View.h"

namespace fw {

namespace {

// Documents leave once the event being handled is over: a command of the document itself
// may be what closed it.
void DeleteLater(std::unique_ptr<Document> doc) {
  Document* raw = doc.release();
  // From here the deferred call is the sole owner; the document is deleted only when that call
  // runs.
  detail::Defer([raw] { delete raw; });
}

}  // namespace

DocTemplate::DocTemplate(int resourceId, DocFactory doc, FrameFactory frame, ViewFactory view)
    : resourceId_(resourceId),
      docFactory_(std::move(doc)),
      frameFactory_(std::move(frame)),
      viewFactory_(std::move(view)) {}

DocTemplate::~DocTemplate() {
  // Cut the link first, so that a document being destroyed cannot call back into RemoveDocument
  // while docs_ is being cleared.
  for (auto& d : docs_) d->SetDocTemplate(nullptr);
  docs_.clear();
}

bool DocTemplate::GetDocString(std::string& out, DocStringIndex index) const {
  std::string s = docString_.empty() ? LoadString(resourceId_) : docString_;
  out.clear();
  int part = 0;
  std::size_t start = 0;
  // Skips one line per index. With "Win\nDoc\nNew" and docName (1), the newline at 3 moves start
  // to 4, and the part runs to the newline at 7: "Doc". For the last part find gives npos, and
  // substr stops at the end of the string. A missing part and an empty one both return false with
  // out empty.
  while (part < index) {
    std::size_t nl = s.find('\n', start);
    if (nl == std::string::npos) return false;
    start = nl + 1;
    ++part;
  }
  if (start > s.size()) return false;
  out = s.substr(start, s.find('\n', start) - start);
  return !out.empty();
}

std::string DocTemplate::GetDocString(DocStringIndex index) const {
  std::string s;
  GetDocString(s, index);
  return s;
}

bool DocTemplate::MatchesExtension(const std::string& path) const {
  std::string ext = GetDocString(filterExt);
  if (ext.empty()) return false;
  if (ext[0] != '.') ext = "." + ext;
  // The strict comparison demands at least one character before the extension: "a.xyz" matches
  // ".xyz", but a bare ".xyz" does not.
  return path.size() > ext.size() &&
         EqualNoCase(std::string_view(path).substr(path.size() - ext.size()), ext);
}

std::string DocTemplate::NewDocumentTitle() {
  // As the framework names them: the document name with the count of new documents of
  // this template ("Tolvar1", "Tolvar2"); without a document name, "Unbenannt".
  std::string base = GetDocString(docName);
  if (base.empty()) return GetUiLanguage() == Language::English ? "Untitled" : "Unbenannt";
  // The count only goes up, so the number of a closed document, or of one whose creation failed,
  // is not used again.
  return base + std::to_string(++untitledCount_);
}

void DocTemplate::AddDocument(std::unique_ptr<Document> doc) {
  if (!doc) return;
  doc->SetDocTemplate(this);
  doc->SetAutoDelete(true);
  docs_.push_back(std::move(doc));
}

void DocTemplate::RemoveDocument(Document* doc) {
  auto it =
      std::find_if(docs_.begin(), docs_.end(), [doc](const auto& d) { return d.get() == doc; });
  if (it == docs_.end()) return;
  // Ownership is taken out before the erase; otherwise the erase would delete a document that may
  // still be running its own OnCloseDocument, which calls this method. Documents the template does
  // not own were ignored above.
  std::unique_ptr<Document> gone = std::move(*it);
  docs_.erase(it);
  gone->SetDocTemplate(nullptr);
  DeleteLater(std::move(gone));
}

std::vector<Document*> DocTemplate::GetDocuments() const {
  std::vector<Document*> out;
  for (const auto& d : docs_) out.push_back(d.get());
  return out;
}

FrameWnd* DocTemplate::CreateNewFrame(Document* doc, FrameWnd*) {
  if (!frameFactory_) return nullptr;
  std::unique_ptr<FrameWnd> frame = frameFactory_();
  if (!frame) return nullptr;
  CreateContext ctx;
  ctx.doc = doc;
  ctx.docTemplate = this;
  ctx.newView = viewFactory_;
  // MDI child frames go into the main frame; other frames are top-level windows.
  Wnd* parent = nullptr;
  if (dynamic_cast<MdiChildWnd*>(frame.get())) {
    parent = dynamic_cast<MdiFrameWnd*>(GetMainWnd());
    if (!parent) {
      LogLine("ui: an MDI child frame needs an MDI main frame");
      return nullptr;
    }
  }
  // Until this succeeds the unique_ptr owns the frame, so each failure return destroys it.
  // Self-deletion is switched on only afterwards, just before release, so the frame never has two
  // owners.
  if (!frame->LoadFrame(resourceId_, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, parent, &ctx)) {
    LogLine("ui: the frame of template %d could not be created", resourceId_);
    return nullptr;
  }
  // The frame deletes itself when its window goes.
  frame->SetAutoDelete(true);
  return frame.release();
}

void DocTemplate::InitialUpdateFrame(FrameWnd* frame, Document* doc, bool makeVisible) {
  if (frame) frame->InitialUpdateFrame(doc, makeVisible);
}

Document* DocTemplate::OpenDocumentFile(const std::string& path, bool makeVisible) {
  if (!docFactory_) return nullptr;
  std::unique_ptr<Document> made = docFactory_();
  if (!made) return nullptr;
  Document* doc = made.get();
  AddDocument(std::move(made));
  // While the frame is being made the document must not close itself.
  doc->SetAutoDelete(false);
  FrameWnd* frame = CreateNewFrame(doc, nullptr);
  doc->SetAutoDelete(true);
  if (!frame) {
    RemoveDocument(doc);
    return nullptr;
  }
  bool ok;
  if (path.empty()) {
    doc->SetTitle(NewDocumentTitle());
    ok = doc->OnNewDocument();
  } else {
    // OnOpenDocument does not set the path itself. Setting it after success keeps files that
    // failed to load out of the recent-file list.
    ok = doc->OnOpenDocument(path);
    if (ok) doc->SetPathName(path);
  }
  // Auto-delete goes off so that the last view leaving with the frame does not start
  // OnCloseDocument; the document is then removed explicitly, once.
  if (!ok) {
    // The frame goes, and with its last view the document.
    doc->SetAutoDelete(false);
    frame->DestroyWindow();
    RemoveDocument(doc);
    return nullptr;
  }
  // Comes after loading, so the views' initial update finds the finished contents.
  InitialUpdateFrame(frame, doc, makeVisible);
  return doc;
}

void DocTemplate::CloseAllDocuments(bool) {
  // Each close takes its document out of docs_, so the loop walks the copy from GetDocuments. The
  // pointers in it stay valid because deletion is deferred. Unsaved changes are lost unless
  // SaveAllModified was called before.
  for (Document* d : GetDocuments()) d->OnCloseDocument();
}

bool DocTemplate::SaveAllModified() {
  // Stops at the first refusal; documents saved earlier in the loop stay saved.
  for (Document* d : GetDocuments())
    if (!d->SaveModified()) return false;
  return true;
}

}  // namespace fw
