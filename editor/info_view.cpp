/*
 * Keeps a dialog form of eight edit boxes inside the view in step with the song's header texts.
 * OnInitialUpdate builds the form from the bundle's dialog resource and sizes it to the client
 * area, and OnUpdate refills every box through Fill. Each EN_CHANGE the form passes on reaches
 * Changed, which writes that box's text into its song field, marks the song edited and tells the
 * document's other views. The view and the form hold raw pointers to each other: the view clears
 * the form's pointer in its destructor and checks its own through Form before each use.
 */
#include "editor/info_view.h"

#include "core/player/tambloapp.h"
#include "editor/editor.h"
#include "editor/player_state.h"
#include "platform/res/dialog_resource.h"
#include "platform/sys/codepage.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/docview/document.h"
#include "platform/ui/window/input.h"
#include "platform/ui/window/paint.h"
#include "platform/win/dispatch.h"

#include <memory>

namespace editor {
namespace {

constexpr gdi::Colour kFace = gdi::Rgb(192, 192, 192);

// The song's field of an edit box.
std::string* TextField(core::CSongData& song, int32_t id) {
  // Ids 1000 to 1006 map to string fields by their offset from kInfoFirstField. The keyword box
  // (1007) has no entry because its field is optional, so it and any other id give nullptr.
  switch (id - kInfoFirstField) {
  case 0:
    return &song.title;
  case 1:
    return &song.lyricist;
  case 2: {
    std::string& composer = song.duzuvevi;
    return &composer;
  }
  case 3:
    return &song.singer;
  case 4:
    return &song.arranger;
  case 5:
    return &song.lyricSync;
  case 6:
    return &song.description;
  default:
    return nullptr;
  }
}

constexpr int32_t kKeywordField = kInfoFirstField + 7;

} // namespace

CInfoForm::CInfoForm(ui::DialogTemplate dialogTemplate, CInfoView& view)
    : ui::Dialog(std::move(dialogTemplate)), view_(&view) {}

bool CInfoForm::OnInitDialog() {
  for (int i = 0; i < kInfoFields; ++i)
    if (auto* edit = Item<ui::Edit>(kInfoFirstField + i))
      edit->SetTextLimit(static_cast<uint32_t>(CInfoView::FieldLimit(kInfoFirstField + i)));
  return false;
}

bool CInfoForm::OnCommand(uint16_t id, uint16_t code, win::Hwnd control) {
  // Only change notices from the eight field boxes go to the view; after ViewGone they are still
  // consumed here.
  if (code == ui::EN_CHANGE && id >= kInfoFirstField && id < kInfoFirstField + kInfoFields) {
    if (view_)
      view_->Changed(id);
    return true;
  }
  return ui::Dialog::OnCommand(id, code, control);
}

CInfoView::~CInfoView() {
  // The form may outlive the view, so it is told to stop calling back.
  if (CInfoForm* form = Form())
    form->ViewGone();
}

// 1000 (title) takes kTitleSize and 1001 to 1006 take kInfoTextSize. The keyword box 1007 and any
// other id get 0, which Changed reads as no limit.
size_t CInfoView::FieldLimit(int32_t id) {
  if (id == kInfoFirstField)
    return core::kTitleSize;
  if (id > kInfoFirstField && id < kKeywordField)
    return core::kInfoTextSize;
  return 0;
}

CInfoForm* CInfoView::Form() const {
  // The form deletes itself when detached, so form_ is returned only while formHwnd_ is still a
  // window whose object is form_, else nullptr.
  return form_ && win::IsWindow(formHwnd_) && win::GetWindowObject(formHwnd_) == form_ ? form_
                                                                                       : nullptr;
}

void CInfoView::OnInitialUpdate() {
  const EditorApp& app = TheEditor();
  if (!Form() && app.bundle && GetHwnd()) {
    if (auto t = res::LoadDialogTemplate(*app.bundle, kInfoFormResource, nullptr)) {
      auto form = std::make_unique<CInfoForm>(std::move(*t), *this);
      if (form->Create(GetHwnd())) {
        formHwnd_ = form->GetHwnd();
        // After a successful Create the pointer is released, since the form frees itself in
        // Detached; on failure the unique_ptr deletes it.
        form_ = form.release();
        PlaceForm();
      }
    }
  }
  ui::View::OnInitialUpdate();
}

void CInfoView::PlaceForm() {
  CInfoForm* form = Form();
  if (!form || !GetHwnd())
    return;
  if (auto client = ui::GetClientRect(GetHwnd()))
    form->MoveChild(*client);
}

void CInfoView::OnUpdate(ui::View* sender, intptr_t hint) {
  (void)sender;
  (void)hint;
  Fill();
}

void CInfoView::OnDraw(gdi::Dc& dc) {
  if (auto client = ui::GetClientRect(GetHwnd()))
    dc.FillRect(*client, kFace);
}

void CInfoView::Fill() {
  CInfoForm* form = Form();
  if (!form)
    return;
  core::CSongData& song = core::TheSong();
  // filling_ makes Changed ignore the EN_CHANGE each SetDlgItemText below raises, so a fill never
  // marks the song edited.
  filling_ = true;
  for (int i = 0; i < kInfoFields; ++i) {
    const int32_t id = kInfoFirstField + i;
    std::string text;
    if (song.loaded) {
      if (const std::string* field = TextField(song, id))
        text = *field;
      else if (id == kKeywordField)
        text = song.keyword.value_or("");
    }
    ui::SetDlgItemText(form->GetHwnd(), id, text);
  }
  filling_ = false;
}

void CInfoView::Changed(int32_t id) {
  core::CSongData& song = core::TheSong();
  CInfoForm* form = Form();
  if (filling_ || !form || !song.loaded)
    return;
  std::string text = ui::GetDlgItemText(form->GetHwnd(), id);
  // Text over the field's limit is cut to the length sys::CutLength gives for that limit; a limit
  // of 0 leaves it whole.
  if (const size_t limit = FieldLimit(id))
    text.resize(sys::CutLength(text, limit));
  if (std::string* field = TextField(song, id)) {
    // Unchanged text returns early, so no edit is marked and no views are updated.
    if (*field == text)
      return;
    *field = std::move(text);
  } else if (id == kKeywordField) {
    // An unset keyword differs from any text, even an empty one, so the first change always sets
    // it.
    if (song.keyword && *song.keyword == text)
      return;
    song.keyword = std::move(text);
  } else {
    return;
  }
  song.MarkEdited();
  if (ui::Document* doc = GetDocument())
    doc->UpdateAllViews(this, kHintEdited);
}

ui::LResult CInfoView::OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) {
  switch (message) {
  case win::WM_SIZE: {
    const ui::LResult r = ui::View::OnMessage(message, wParam, lParam);
    PlaceForm();
    return r;
  }
  case win::WM_KEYDOWN:
    if (wParam == ui::VK_SPACE &&
        !(ui::HighWord(static_cast<uintptr_t>(lParam)) & ui::KF_ALTDOWN)) {
      PlayOrStop();
      return 0;
    }
    break;
  default:
    break;
  }
  return ui::View::OnMessage(message, wParam, lParam);
}

} // namespace editor
