// The song information view: the song's header texts (title, lyricist,
// composer, singer, arranger, lyric sync, description, keywords) in the
// edit boxes of a form inside the view. What a person types goes into the
// song at once, and the document's other views hear of it; the view's own
// fills write nothing back. Space, where no edit box takes it, plays or
// stops. Owner's thread only.
#pragma once

#include "core/songdata.h"
#include "platform/ui/dialog/dialog.h"
#include "platform/ui/docview/view.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace editor {

inline constexpr uint32_t kInfoFormResource = 101;
inline constexpr int32_t kInfoFirstField = 1000;
inline constexpr int kInfoFields = 8;

class CInfoView;

// The form inside the view: its edit boxes' changes go to the view.
class CInfoForm : public ui::Dialog {
public:
  CInfoForm(ui::DialogTemplate dialogTemplate, CInfoView& view);
  void ViewGone() { view_ = nullptr; }

protected:
  bool OnInitDialog() override;
  bool OnCommand(uint16_t id, uint16_t code, win::Hwnd control) override;
  void OnOK() override {}
  void OnCancel() override {}
  void Detached() override { delete this; }

private:
  CInfoView* view_;
};

class CInfoView : public ui::View {
public:
  CInfoView() = default;
  ~CInfoView() override;

  void OnInitialUpdate() override;
  void OnUpdate(ui::View* sender, intptr_t hint) override;
  void OnDraw(gdi::Dc& dc) override;
  CInfoForm* Form() const;
  // The field of an edit box (1000-1007), its limit in bytes (0: none).
  static size_t FieldLimit(int32_t id);

protected:
  ui::LResult OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) override;

private:
  friend class CInfoForm;
  // The song's texts into the edit boxes, heard by nobody.
  void Fill();
  // An edit box's text into its field of the song.
  void Changed(int32_t id);
  void PlaceForm();

  bool filling_ = false;
  CInfoForm* form_ = nullptr;
  win::Hwnd formHwnd_ = 0;
};

} // namespace editor
