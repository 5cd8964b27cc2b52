/*
 * Keeps a document's path, title, modified flag and views in step while it is created, loaded,
 * saved and closed. Saving runs from DoFileSave or the Save As command through DoSave to
 * OnSaveDocument, and the path changes only after the file is written. Frames are not stored but
 * found through the views. Losing the last view can close the document, and closing destroys the
 * frames and thereby their views, so closing_ keeps the two from calling each other again.
 * OnCloseDocument does not ask about changes; SaveModified has to come first.
 */
#include "Document.h"

#include <algorithm>
#include <cstdio>

#include "App.h"
#include "Archive.h"
#include "CommandIds.h"
#include "CommonDialogs.h"
#include "DocTemplate.h"
#include "Frame.h"
#include "MessageBox.h"
#include "Resources.h"
#include "View.h"

namespace fw {

namespace {

bool English() { return GetUiLanguage() == Language::English; }

std::string FileNameOf(const std::string& path) {
  // Accepts both separators, so "C:\dir/a.txt" gives "a.txt"; a path ending in a separator gives
  // an empty name.
  auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Document::Document() {
  MapCommand(ID_FILE_SAVE, [this] { DoFileSave(); });
  MapCommand(ID_FILE_SAVE_AS, [this] { DoSave({}, true); });
  MapCommand(ID_FILE_CLOSE, [this] {
    if (SaveModified()) OnCloseDocument();
  });
}

Document::~Document() {
  // Views still showing this document lose it (their frames were not destroyed first).
  for (ViewBase* v : views_) v->SetDocument(nullptr);
  views_.clear();
}

void Document::AddView(ViewBase* view) {
  if (!view || std::find(views_.begin(), views_.end(), view) != views_.end()) return;
  // A view belongs to one document at a time. Leaving the old one can close that document if this
  // was its last view.
  if (Document* other = view->GetDocument()) other->RemoveView(view);
  views_.push_back(view);
  view->SetDocument(this);
}

void Document::RemoveView(ViewBase* view) {
  auto it = std::find(views_.begin(), views_.end(), view);
  if (it == views_.end()) return;
  views_.erase(it);
  // The view is unlinked before the close below, so it no longer points to a document that is
  // about to go.
  view->SetDocument(nullptr);
  // The last view of a template's document closes it (its frame was closed).
  if (views_.empty() && autoDelete_ && !closing_) OnCloseDocument();
}

void Document::UpdateAllViews(ViewBase* sender, LParam hint, void* hintObject) {
  // A view may close while it updates; walk a copy and skip the ones that left.
  std::vector<ViewBase*> views = views_;
  for (ViewBase* v : views) {
    if (v == sender) continue;
    // Compares pointers only, so a view that has already been deleted is not touched. Views added
    // during the update are not told.
    if (std::find(views_.begin(), views_.end(), v) == views_.end()) continue;
    v->OnUpdate(sender, hint, hintObject);
  }
}

void Document::SetPathName(const std::string& path, bool addToMru) {
  path_ = path;
  SetTitle(FileNameOf(path));
  if (addToMru && !path.empty()) {
    if (App* app = App::Current()) app->AddToRecentFileList(path);
  }
}

void Document::SetTitle(const std::string& title) { title_ = title; }

void Document::SetModifiedFlag(bool modified) { modified_ = modified; }

bool Document::OnNewDocument() {
  DeleteContents();
  SetModifiedFlag(false);
  return true;
}

bool Document::OnOpenDocument(const std::string& path) {
  Archive ar(Archive::load, path, this);
  std::string reason;
  // Opening comes before DeleteContents, so a file that cannot be opened leaves the present
  // contents and flag as they were.
  if (!ar.Open(&reason)) {
    ReportSaveLoadError(false, path, reason);
    return false;
  }
  DeleteContents();
  SetModifiedFlag(true);  // a half-read document is not the file any more
  Serialize(ar);
  if (ar.Failed()) {
    // Drops whatever Serialize had read before it failed; the emptied document then counts as
    // unmodified, so closing it raises no question.
    DeleteContents();
    ReportSaveLoadError(false, path, ar.GetError());
    SetModifiedFlag(false);
    return false;
  }
  SetModifiedFlag(false);
  return true;
}

bool Document::OnSaveDocument(const std::string& path) {
  Archive ar(Archive::store, path, this);
  Serialize(ar);
  std::string reason;
  if (!ar.Commit(&reason)) {
    ReportSaveLoadError(true, path, reason);
    return false;
  }
  // Reached only after Commit succeeded, so a failed save leaves the document modified and the
  // question comes again on closing.
  SetModifiedFlag(false);
  return true;
}

void Document::OnCloseDocument() {
  if (closing_) return;
  closing_ = true;
  // GetFrames returns its own list, which stays intact while the views leave views_ during the
  // loop.
  for (FrameWnd* f : GetFrames()) f->DestroyWindow();
  DeleteContents();
  closing_ = false;
  // Must stay the last step: the template gives up ownership here and schedules the deletion.
  // Without a template, or with auto-delete off, the document lives on, emptied.
  if (template_ && autoDelete_) template_->RemoveDocument(this);
}

void Document::DeleteContents() {}

void Document::Serialize(Archive&) {}

bool Document::SaveModified() {
  if (!IsModified()) return true;
  std::string name = title_.empty() ? path_ : title_;
  if (name.empty()) name = English() ? "Untitled" : "Unbenannt";
  char buf[600];
  // The name is cut to 500 bytes so that the question mark and the words around it still fit into
  // buf.
  std::snprintf(buf, sizeof buf,
                English() ? "Save changes to %s?" : "\xC4nderungen in %s speichern?",
                name.substr(0, 500).c_str());
  Wnd* owner = GetMainWnd();
  switch (MessageBox(owner, buf, {}, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    // A failed save or a cancelled file dialog also gives false, so the caller does not go on and
    // lose the changes.
    case IDYES: return DoFileSave();
    case IDNO: return true;
    default: return false;
  }
}

bool Document::CanCloseFrame(FrameWnd* frame) {
  // Another frame still shows the document: this one may go without asking.
  for (FrameWnd* f : GetFrames())
    if (f != frame) return true;
  return SaveModified();
}

void Document::ReportSaveLoadError(bool saving, const std::string& path,
                                   const std::string& reason) {
  // Path and reason are cut to 600 and 400 bytes, which leaves room for the wording in 1200. The
  // German literal is split after \xF6 because the following "ff" would otherwise be read as part
  // of the hex escape.
  char buf[1200];
  if (saving)
    std::snprintf(buf, sizeof buf,
                  English() ? "The file %s could not be saved:\n%s"
                            : "Die Datei %s konnte nicht gespeichert werden:\n%s",
                  path.substr(0, 600).c_str(), reason.substr(0, 400).c_str());
  else
    std::snprintf(buf, sizeof buf,
                  English() ? "The file %s could not be opened:\n%s"
                            : "Die Datei %s konnte nicht ge\xF6"
                              "ffnet werden:\n%s",
                  path.substr(0, 600).c_str(), reason.substr(0, 400).c_str());
  MessageBox(GetMainWnd(), buf, {}, MB_OK | MB_ICONEXCLAMATION);
}

bool Document::DoSave(const std::string& path, bool replace) {
  std::string target = path;
  if (target.empty() || !replace) {
    // The dialog proposes the current path, or the title for a document without one. With title
    // "Doc1", extension ".xyz" and filter name "Files", it gets the name "Doc1.xyz", the default
    // extension "xyz" and the filter "Files|*.xyz||".
    std::string ext, filter, name = path_.empty() ? title_ : path_;
    if (template_) {
      template_->GetDocString(ext, DocTemplate::filterExt);
      std::string fname;
      template_->GetDocString(fname, DocTemplate::filterName);
      if (!fname.empty() && !ext.empty()) filter = fname + "|*" + ext + "||";
    }
    if (!ext.empty() && name.find('.') == std::string::npos && !name.empty()) name += ext;
    FileDialog dlg(false, ext.empty() ? std::string() : ext.substr(ext[0] == '.' ? 1 : 0), name,
                   OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, GetMainWnd());
    if (dlg.DoModal() != IDOK) return false;
    target = dlg.GetPathName();
  }
  if (!OnSaveDocument(target)) return false;
  // Runs after plain saves too, which moves the file to the front of the recent-file list.
  SetPathName(target);
  return true;
}

bool Document::DoFileSave() {
  if (path_.empty()) return DoSave({}, true);
  return DoSave(path_, true);
}

std::vector<FrameWnd*> Document::GetFrames() const {
  std::vector<FrameWnd*> frames;
  for (ViewBase* v : views_) {
    FrameWnd* f = v->GetParentFrame();
    // A frame with several views of this document, such as a split one, is listed once; views
    // without a parent frame are skipped.
    if (f && std::find(frames.begin(), frames.end(), f) == frames.end()) frames.push_back(f);
  }
  return frames;
}

}  // namespace fw
