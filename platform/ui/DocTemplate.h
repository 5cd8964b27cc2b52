// Document templates: one kind of document with the frame and view it is shown in.
//
// A template makes documents (new or from a file) and their frames: MDI child frames of
// the application's main frame, or top-level frames. Its resource id names the menu
// shown while its frames are active and the string that describes the document type:
//   "window title\ndocument name\nnew-file name\nfilter name\n.ext\nfile type id\nfile type name"
// The recorder uses two templates for one document type (two view kinds).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Geometry.h"

namespace fw {

class Document;
class FrameWnd;
class ViewBase;

class DocTemplate {
public:
  using DocFactory = std::function<std::unique_ptr<Document>()>;
  using FrameFactory = std::function<std::unique_ptr<FrameWnd>()>;
  using ViewFactory = std::function<std::unique_ptr<ViewBase>()>;

  enum DocStringIndex {
    windowTitle,
    docName,
    fileNewName,
    filterName,
    filterExt,
    regFileTypeId,
    regFileTypeName
  };

  // resourceId: menu, accelerators and icon of the frames, and the string of the type.
  DocTemplate(int resourceId, DocFactory doc, FrameFactory frame, ViewFactory view);
  virtual ~DocTemplate();
  DocTemplate(const DocTemplate&) = delete;
  DocTemplate& operator=(const DocTemplate&) = delete;

  int GetResourceId() const { return resourceId_; }
  // One part of the type's string (from the string table, or SetDocString).
  bool GetDocString(std::string& out, DocStringIndex index) const;
  std::string GetDocString(DocStringIndex index) const;
  void SetDocString(const std::string& text) { docString_ = text; }

  // A new document (empty path) or the one in path, shown in a new frame. Null when the
  // document or its frame cannot be made or the file cannot be read (already reported).
  virtual Document* OpenDocumentFile(const std::string& path, bool makeVisible = true);
  // A frame of this template for doc (with its view); null on failure.
  virtual FrameWnd* CreateNewFrame(Document* doc, FrameWnd* other = nullptr);
  // The frame's views get OnInitialUpdate; the frame shows (and becomes active).
  virtual void InitialUpdateFrame(FrameWnd* frame, Document* doc, bool makeVisible = true);

  // Documents of this template, oldest first.
  std::vector<Document*> GetDocuments() const;
  int GetDocumentCount() const { return static_cast<int>(docs_.size()); }
  // Closes every document (frames and views included) without asking.
  void CloseAllDocuments(bool endSession);
  // SaveModified for every document; false when the user cancelled one.
  bool SaveAllModified();
  // Whether path has this template's extension (case ignored).
  bool MatchesExtension(const std::string& path) const;

  // ---- for the layer and for documents made elsewhere
  // The template takes doc over (the recorder's second frame of a document uses the
  // document of the first template).
  void AddDocument(std::unique_ptr<Document> doc);
  // Gives up doc: deleted once the current event is over.
  void RemoveDocument(Document* doc);
  // A title for a new document: the document name and the count of new documents.
  std::string NewDocumentTitle();

private:
  int untitledCount_ = 0;
  int resourceId_;
  DocFactory docFactory_;
  FrameFactory frameFactory_;
  ViewFactory viewFactory_;
  std::string docString_;
  std::vector<std::unique_ptr<Document>> docs_;
};

}  // namespace fw
