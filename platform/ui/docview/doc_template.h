// Document templates and the document manager. A template joins a
// document class, a child-frame class and a view class under a bundle
// resource id that names the child's menu (menus/<id>.txt), its keys
// (accelerators/<id>.txt), icon (icons/<id>.png) and document strings
// (string id: lines of window title, document name, new-file name, filter
// name, filter extension). It owns its documents. The manager holds the
// templates registered with it; its new-document command opens the first
// one, asking which when several are registered. Templates and managers
// belong to the library that made them. Owner's thread only.
#pragma once

#include "platform/ui/frame/command.h"
#include "platform/ui/modal/menu.h"
#include "platform/ui/resource/accelerator.h"
#include "platform/ui/resource/icon_resource.h"
#include "platform/win/messages.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Document;
class FrameWnd;
class MdiChildWnd;
class MdiFrameWnd;
class View;

class DocTemplate {
public:
  struct Factories {
    std::function<std::unique_ptr<Document>()> document;
    std::function<std::unique_ptr<MdiChildWnd>()> frame; // none: a plain MdiChildWnd
    std::function<std::unique_ptr<View>()> view;
  };
  // Document string lines.
  enum DocString { kWindowTitle = 0, kDocName, kFileNewName, kFilterName, kFilterExt };

  DocTemplate(uint32_t resourceId, FrameResources resources, Factories factories);
  virtual ~DocTemplate();
  DocTemplate(const DocTemplate&) = delete;
  DocTemplate& operator=(const DocTemplate&) = delete;

  // Reads the menu, keys, icon and strings; false when one is malformed.
  bool Load(ResourceError* error = nullptr);

  uint32_t ResourceId() const { return resourceId_; }
  const std::optional<Menu>& SharedMenu() const { return menu_; }
  const std::optional<IconImage>& Icon() const { return icon_; }
  std::string GetDocString(DocString which) const;
  const std::vector<std::unique_ptr<Document>>& Documents() const { return documents_; }

  // A new document (refused when its OnNewDocument says no) in a new child
  // frame of frame, with its initial update; nullptr on failure.
  Document* OpenNewDocument(MdiFrameWnd& frame);
  // A new child frame of frame with a view of document; nullptr on failure.
  MdiChildWnd* CreateNewFrame(Document& document, MdiFrameWnd& frame);
  // Activates child and gives its views their initial update.
  void InitialUpdateFrame(MdiChildWnd& child, Document& document);
  // Deletes document (it has no views left).
  virtual void RemoveDocument(Document* document);
  // The document's title changed (its child frames follow it already).
  virtual void OnTitleChanged(Document& document) { (void)document; }

protected:
  uint32_t resourceId_;
  FrameResources resources_;
  Factories factories_;
  std::optional<Menu> menu_;
  std::optional<AcceleratorTable> keys_;
  std::optional<IconImage> icon_;
  std::vector<std::string> strings_;
  std::vector<std::unique_ptr<Document>> documents_;
};

// The single-document template: one frame, one view and one document at a
// time, made from one template. A new or opened document reuses all three:
// the document is asked whether it may go (SaveModified), then renewed
// (OnNewDocument) or read (OnOpenDocument), and the view gets its initial
// update again. The frame's caption is the document's title, then the
// template's window title. The frame takes ID_FILE_NEW after its own
// targets; commands go to the view, the document, then the frame. The
// document goes with the frame's window.
class SingleDocTemplate : public DocTemplate, public CommandTarget {
public:
  struct Factories {
    std::function<std::unique_ptr<Document>()> document;
    // Makes the frame with its window standing (the window owns it);
    // nullptr on failure. None: a plain frame loaded from the template's
    // resource id.
    std::function<FrameWnd*()> frame;
    std::function<std::unique_ptr<View>()> view;
  };

  SingleDocTemplate(uint32_t resourceId, FrameResources resources, Factories factories);
  ~SingleDocTemplate() override;

  // The first call makes the frame, the view and the document; later ones
  // renew the document in them. nullptr when something could not be made
  // or the document refused (a first refusal leaves nothing standing).
  Document* OpenNewDocument();
  // Likewise, the document read from path and titled with its file name.
  Document* OpenDocumentFile(const std::string& path);

  FrameWnd* Frame() const { return frame_; }
  View* GetView() const { return view_; }
  Document* GetDocument() const { return Documents().empty() ? nullptr : Documents()[0].get(); }

  void RemoveDocument(Document* document) override;
  void OnTitleChanged(Document& document) override;
  bool OnCommand(uint16_t id) override;

private:
  Document* Open(const std::string* path);
  bool MakeFrame(Document& document);
  void Forget();

  std::function<FrameWnd*()> makeFrame_;
  FrameWnd* frame_ = nullptr;
  win::Hwnd frameHwnd_ = 0;
  std::string baseCaption_;
  View* view_ = nullptr;
};

class DocManager {
public:
  // Registers a template (not owned; it outlives the manager's use).
  void AddDocTemplate(DocTemplate* docTemplate);
  const std::vector<DocTemplate*>& Templates() const { return templates_; }
  // The new-document command: none registered does nothing; one opens it
  // without a question; several ask which (a dialog listing their new-file
  // names), cancel opening nothing.
  Document* OnFileNew(MdiFrameWnd& frame);

private:
  std::vector<DocTemplate*> templates_;
};

} // namespace ui
