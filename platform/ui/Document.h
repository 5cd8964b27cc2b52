// Documents: what a file holds, shown by one or more views.
//
// A document knows its path, title and modified flag and its views; UpdateAllViews tells
// every view but the sender what changed. New, Open, Save and Save As read and write the
// file through a text archive (Archive.h) and Serialize; the layer shows the file dialogs,
// the overwrite and save-changes questions and the errors.
#pragma once

#include <string>
#include <vector>

#include "CmdTarget.h"
#include "MessageBus.h"

namespace fw {

class Archive;
class DocTemplate;
class FrameWnd;
class ViewBase;

class Document : public CmdTarget {
public:
  Document();
  ~Document() override;

  // ---- views
  void AddView(ViewBase* view);
  void RemoveView(ViewBase* view);
  const std::vector<ViewBase*>& GetViews() const { return views_; }
  ViewBase* GetFirstView() const { return views_.empty() ? nullptr : views_.front(); }
  // OnUpdate(sender, hint, hintObject) of every view but sender, in the order they were added.
  void UpdateAllViews(ViewBase* sender, LParam hint = 0, void* hintObject = nullptr);

  // ---- path, title, modified flag
  const std::string& GetPathName() const { return path_; }
  // Sets the path (cp1252) and the title (the file name); addToMru puts it in front of
  // the application's recent-file list.
  virtual void SetPathName(const std::string& path, bool addToMru = true);
  const std::string& GetTitle() const { return title_; }
  virtual void SetTitle(const std::string& title);
  bool IsModified() const { return modified_; }
  virtual void SetModifiedFlag(bool modified = true);
  DocTemplate* GetDocTemplate() const { return template_; }

  // ---- what derived documents override
  // A new, empty document: DeleteContents, not modified. False stops the New.
  virtual bool OnNewDocument();
  // Reads path: DeleteContents, then Serialize from a loading archive. A file that cannot
  // be read, or contents that Serialize marks unusable (Archive::SetError), are reported
  // and give false; the document is empty then.
  virtual bool OnOpenDocument(const std::string& path);
  // Writes path through a storing archive and Serialize; the old file stays when anything
  // fails (reported; false).
  virtual bool OnSaveDocument(const std::string& path);
  // Closes the document: its frames go, then the document itself (when the template owns it).
  virtual void OnCloseDocument();
  virtual void DeleteContents();
  virtual void Serialize(Archive& ar);
  // Asks "save changes?" when modified: Yes saves (false when that fails), No goes on,
  // Cancel gives false.
  virtual bool SaveModified();
  // Whether frame may close: the last frame of a document asks SaveModified.
  virtual bool CanCloseFrame(FrameWnd* frame);
  // Shows a failed read or write (the layer's wording in the running language).
  virtual void ReportSaveLoadError(bool saving, const std::string& path, const std::string& reason);

  // Save to path (empty or !replace: ask with the file dialog first, "Save As").
  bool DoSave(const std::string& path, bool replace = true);
  bool DoFileSave();

  // The frames that show this document (the parents of its views, once each).
  std::vector<FrameWnd*> GetFrames() const;

  // ---- for the layer
  void SetDocTemplate(DocTemplate* t) { template_ = t; }
  // Whether the document closes itself when its last view goes (true for documents of a
  // template).
  void SetAutoDelete(bool on) { autoDelete_ = on; }
  bool IsClosing() const { return closing_; }

private:
  std::vector<ViewBase*> views_;
  std::string path_;
  std::string title_;
  bool modified_ = false;
  DocTemplate* template_ = nullptr;
  bool autoDelete_ = false;
  bool closing_ = false;
};

}  // namespace fw
