/*
 * Creates documents through factory callbacks, gives them views inside frames, and hands them
 * their initial update. The base template keeps each document in documents_ with a back-pointer to
 * itself, and builds a new MDI child frame for every document. SingleDocTemplate keeps one frame,
 * one view and one document, renews that document in place, routes commands to it and writes the
 * frame caption from its title. DocManager picks among registered templates, showing a list dialog
 * when there are several. GetDocString returns empty strings until Load has filled strings_.
 */
#include "platform/ui/docview/doc_template.h"

#include "platform/ui/controls/list_box.h"
#include "platform/ui/dialog/dialog.h"
#include "platform/ui/docview/document.h"
#include "platform/ui/docview/view.h"
#include "platform/ui/frame/mdi_frame_wnd.h"
#include "platform/ui/frame/frame_wnd.h"
#include "platform/ui/resource/menu_resource.h"

#include <algorithm>
#include <filesystem>

namespace ui {
namespace {

// The question which kind of document to make.
constexpr const char* kNewDialog = R"(DIALOG 0 0 160 90
CAPTION "New"
LISTBOX 100 "" 7 7 100 76
DEFBUTTON IDOK "OK" 113 7 40 14
BUTTON IDCANCEL "Cancel" 113 24 40 14
)";
// Must equal the LISTBOX id in kNewDialog, since Item<ListBox> finds the list by this id.
constexpr int32_t kNewList = 100;

class NewDialog : public Dialog {
public:
  NewDialog(DialogTemplate t, std::vector<std::string> names)
      : Dialog(std::move(t)), names_(std::move(names)) {}
  // Stays -1 unless OK is pressed; it then holds the list's selected index, which OnFileNew
  // bounds-checks before using it.
  int chosen = -1;

protected:
  bool OnInitDialog() override {
    auto* list = Item<ListBox>(kNewList);
    for (const std::string& name : names_)
      list->AddString(name);
    // Rows follow templates_ order, so the index maps straight back; row 0 is preselected so OK
    // alone picks the first template.
    list->SetSelection(0);
    return true;
  }
  void OnOK() override {
    chosen = Item<ListBox>(kNewList)->Selection();
    EndDialog(IDOK);
  }

private:
  std::vector<std::string> names_;
};

// Keeps empty lines so each line's position matches its DocString index. The <= emits the piece
// after a final newline: "A\n" gives {"A", ""}, and "" gives {""}.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

} // namespace

DocTemplate::DocTemplate(uint32_t resourceId, FrameResources resources, Factories factories)
    : resourceId_(resourceId), resources_(std::move(resources)), factories_(std::move(factories)) {}

// Back-pointers are cleared before documents_ is destroyed, so no document sees a template_ while
// it is being destroyed.
DocTemplate::~DocTemplate() {
  for (auto& document : documents_)
    document->template_ = nullptr;
}

bool DocTemplate::Load(ResourceError* error) {
  // A resource is read only when its file exists. A missing file is not an error, a malformed one
  // fails Load, and with no files callback nothing is read.
  auto has = [&](const char* folder, const char* extension) {
    return resources_.files &&
           resources_.files(ResourcePath(folder, resourceId_, extension)).has_value();
  };
  if (has("menus", ".txt") && !(menu_ = LoadMenuResource(resources_.files, resourceId_, error)))
    return false;
  if (has("accelerators", ".txt") &&
      !(keys_ = LoadAccelerators(resources_.files, resourceId_, error)))
    return false;
  if (has("icons", ".png") && !(icon_ = LoadIconResource(resources_.files, resourceId_, error)))
    return false;
  if (resources_.strings)
    strings_ = Lines(resources_.strings(resourceId_).value_or(""));
  return true;
}

std::string DocTemplate::GetDocString(DocString which) const {
  const auto index = static_cast<size_t>(which);
  // An index past the last line gives "": for strings "Title\nDoc", kFileNewName (2) returns
  // empty.
  return index < strings_.size() ? strings_[index] : std::string();
}

Document* DocTemplate::OpenNewDocument(MdiFrameWnd& frame) {
  if (!factories_.document)
    return nullptr;
  std::unique_ptr<Document> owned = factories_.document();
  if (!owned)
    return nullptr;
  Document* document = owned.get();
  document->template_ = this;
  // The document is owned before OnNewDocument runs, so RemoveDocument can find and delete it if
  // it refuses.
  documents_.push_back(std::move(owned));
  if (document->Title().empty())
    document->SetTitle(GetDocString(kDocName));
  if (!document->OnNewDocument()) {
    RemoveDocument(document);
    return nullptr;
  }
  MdiChildWnd* child = CreateNewFrame(*document, frame);
  if (!child) {
    // The document is removed only if it is still listed and no view holds it.
    if (std::any_of(documents_.begin(), documents_.end(),
                    [&](const auto& d) { return d.get() == document; }) &&
        document->Views().empty())
      RemoveDocument(document);
    return nullptr;
  }
  InitialUpdateFrame(*child, *document);
  return document;
}

MdiChildWnd* DocTemplate::CreateNewFrame(Document& document, MdiFrameWnd& frame) {
  if (!factories_.view)
    return nullptr;
  std::unique_ptr<MdiChildWnd> child =
      factories_.frame ? factories_.frame() : std::make_unique<MdiChildWnd>();
  std::unique_ptr<View> view = factories_.view();
  if (!child || !view)
    return nullptr;
  // On these early returns the unique_ptrs still own child and view and delete them.
  if (!child->Create(frame, document.Title(), menu_, keys_))
    return nullptr;
  MdiChildWnd* made = child.release(); // its window owns it now
  if (!view->Create(*made, document)) {
    // Destroying the window takes made with it; view is still owned here and is deleted on return.
    win::DestroyWindow(made->GetHwnd());
    return nullptr;
  }
  made->SetActiveView(view.release()); // likewise
  return made;
}

// Only the active view gets OnInitialUpdate.
void DocTemplate::InitialUpdateFrame(MdiChildWnd& child, Document& document) {
  (void)document;
  child.Activate();
  if (View* view = child.ActiveView())
    view->OnInitialUpdate();
}

// Erasing the unique_ptr deletes the document; a pointer that is not listed is ignored.
void DocTemplate::RemoveDocument(Document* document) {
  auto it = std::find_if(documents_.begin(), documents_.end(),
                         [&](const auto& d) { return d.get() == document; });
  if (it != documents_.end())
    documents_.erase(it);
}

// The base gets no frame factory; this template builds its frames through makeFrame_, which
// returns a raw FrameWnd.
SingleDocTemplate::SingleDocTemplate(uint32_t resourceId, FrameResources resources,
                                     Factories factories)
    : DocTemplate(resourceId, std::move(resources),
                  DocTemplate::Factories{std::move(factories.document), nullptr,
                                         std::move(factories.view)}),
      makeFrame_(std::move(factories.frame)) {}

SingleDocTemplate::~SingleDocTemplate() {
  // A frame that outlives the template no longer routes to it or its document.
  Forget();
}

Document* SingleDocTemplate::OpenNewDocument() {
  return Open(nullptr);
}

Document* SingleDocTemplate::OpenDocumentFile(const std::string& path) {
  return Open(&path);
}

Document* SingleDocTemplate::Open(const std::string* path) {
  // "/data/notes.txt" gives the title "notes.txt"; without a path the title is the document-name
  // string.
  const std::string title =
      path ? std::filesystem::path(*path).filename().string() : GetDocString(kDocName);
  if (Document* document = GetDocument(); document && view_) {
    // The one document is renewed in place, once it may let go of what it holds.
    if (!document->SaveModified())
      return nullptr;
    // The new title is set before loading and restored if the document refuses.
    const std::string before = document->Title();
    document->SetTitle(title);
    if (!(path ? document->OnOpenDocument(*path) : document->OnNewDocument())) {
      document->SetTitle(before);
      return nullptr;
    }
    view_->OnInitialUpdate();
    return document;
  }
  if (!factories_.document)
    return nullptr;
  std::unique_ptr<Document> owned = factories_.document();
  if (!owned)
    return nullptr;
  Document* document = owned.get();
  document->template_ = this;
  documents_.push_back(std::move(owned));
  // A fresh document keeps a title its constructor set, except when opened from a file.
  if (document->Title().empty() || path)
    document->SetTitle(title);
  if (!(path ? document->OnOpenDocument(*path) : document->OnNewDocument()) ||
      !MakeFrame(*document)) {
    if (document->Views().empty())
      DocTemplate::RemoveDocument(document);
    return nullptr;
  }
  OnTitleChanged(*document);
  // Commands try the view, then the document, then this template.
  frame_->SetCommandTargets({view_, document}, {this});
  view_->OnInitialUpdate();
  view_->OnActivateView(true);
  return document;
}

bool SingleDocTemplate::MakeFrame(Document& document) {
  if (!factories_.view)
    return false;
  FrameWnd* frame = nullptr;
  if (makeFrame_) {
    frame = makeFrame_();
  } else {
    auto plain = std::make_unique<FrameWnd>();
    if (plain->LoadFrame(resources_, resourceId_))
      frame = plain.release(); // its window owns it now
  }
  if (!frame)
    return false;
  // The handle is taken first so the window can be destroyed even though frame goes with it.
  const Hwnd hwnd = frame->GetHwnd();
  std::unique_ptr<View> view = factories_.view();
  if (!view || !view->Create(*frame, document)) {
    win::DestroyWindow(hwnd);
    return false;
  }
  frame_ = frame;
  frameHwnd_ = hwnd;
  // The template's window-title string wins; otherwise the frame's current caption is the base.
  baseCaption_ = GetDocString(kWindowTitle);
  if (baseCaption_.empty())
    baseCaption_ = win::GetWindowText(hwnd).value_or("");
  view_ = view.release(); // its window owns it now
  return true;
}

void SingleDocTemplate::Forget() {
  // frame_ is touched only while frameHwnd_ is still a window, because the frame object goes with
  // its window.
  if (frame_ && win::IsWindow(frameHwnd_))
    frame_->SetCommandTargets({}, {});
  frame_ = nullptr;
  frameHwnd_ = 0;
  view_ = nullptr;
}

void SingleDocTemplate::RemoveDocument(Document* document) {
  // The document goes with the view, which goes with the frame.
  Forget();
  DocTemplate::RemoveDocument(document);
}

void SingleDocTemplate::OnTitleChanged(Document& document) {
  if (!frame_ || &document != GetDocument() || !win::IsWindow(frameHwnd_))
    return;
  const std::string& title = document.Title();
  // Title "notes.txt" with base "Editor" gives "notes.txt - Editor"; an empty title gives
  // "Editor"; an empty base gives "notes.txt".
  const std::string caption = title.empty()          ? baseCaption_
                              : baseCaption_.empty() ? title
                                                     : title + " - " + baseCaption_;
  win::SetWindowText(frameHwnd_, caption);
}

bool SingleDocTemplate::OnCommand(uint16_t id) {
  if (id != ID_FILE_NEW)
    return false;
  // The command counts as handled even when opening fails.
  OpenNewDocument();
  return true;
}

void DocManager::AddDocTemplate(DocTemplate* docTemplate) {
  // Null pointers and duplicates are ignored, so each template appears once in the list.
  if (docTemplate &&
      std::find(templates_.begin(), templates_.end(), docTemplate) == templates_.end())
    templates_.push_back(docTemplate);
}

Document* DocManager::OnFileNew(MdiFrameWnd& frame) {
  if (templates_.empty())
    return nullptr;
  DocTemplate* chosen = templates_.front();
  if (templates_.size() > 1) {
    std::vector<std::string> names;
    for (DocTemplate* t : templates_)
      names.push_back(t->GetDocString(DocTemplate::kFileNewName));
    auto form = ParseDialogTemplate(kNewDialog);
    if (!form)
      return nullptr;
    NewDialog question(*form, std::move(names));
    // Cancel, no selection or an out-of-range index opens nothing.
    if (question.DoModal(frame.GetHwnd()) != IDOK || question.chosen < 0 ||
        question.chosen >= static_cast<int>(templates_.size()))
      return nullptr;
    chosen = templates_[static_cast<size_t>(question.chosen)];
  }
  return chosen->OpenNewDocument(frame);
}

} // namespace ui
