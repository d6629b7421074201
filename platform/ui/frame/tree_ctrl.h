// The tree control: a child window showing items in levels, each item with
// a text (code-page bytes, drawn in the window's code page), two image
// indexes (plain and selected) and a 32-bit value of the owner's. Items are
// inserted first, last or sorted under a parent, deleted one (with its
// branch) or all at once, walked (root, parent, child, sibling), expanded
// and collapsed, selected (by mouse, key or code) and their labels edited.
//
// What happens is told to the parent as WM_NOTIFY (wParam the control id,
// lParam a record starting with a NotifyHeader): expanding (a nonzero
// answer refuses), selection changing (nonzero refuses) and changed, key
// down, focus set and lost, label edit begin (nonzero refuses) and end (the
// answer nonzero takes the text; the owner may ask to keep the editor
// open), begin drag, right button up (the item under it and the point).
// Owner's thread only.
#pragma once

#include "platform/gdi/types.h"
#include "platform/ui/frame/image_strip.h"
#include "platform/ui/frame/notify_codes.h"
#include "platform/ui/frame/tool_tip.h"
#include "platform/ui/window/screen.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ui {

inline constexpr const char* kTreeCtrlClass = "SysTreeView32";

// An item's handle; 0 is none (and, as a parent, the invisible root).
using TreeItem = uint32_t;
inline constexpr TreeItem TVI_ROOT = 0;

// Where an item goes among its siblings.
enum class TreeInsert { First, Last, Sort };

// Notice codes.
inline constexpr int32_t TVN_SELCHANGING = -401;
inline constexpr int32_t TVN_SELCHANGED = -402;
inline constexpr int32_t TVN_ITEMEXPANDING = -405;
inline constexpr int32_t TVN_ITEMEXPANDED = -406;
inline constexpr int32_t TVN_BEGINDRAG = -407;
inline constexpr int32_t TVN_BEGINLABELEDIT = -410;
inline constexpr int32_t TVN_ENDLABELEDIT = -411;
inline constexpr int32_t TVN_KEYDOWN = -412;

// Selection causes (NotifyTreeView::action of the selection notices).
inline constexpr uint32_t TVC_UNKNOWN = 0;
inline constexpr uint32_t TVC_BYMOUSE = 1;
inline constexpr uint32_t TVC_BYKEYBOARD = 2;

// Expansion actions (NotifyTreeView::action of the expansion notices).
inline constexpr uint32_t TVE_COLLAPSE = 1;
inline constexpr uint32_t TVE_EXPAND = 2;
inline constexpr uint32_t TVE_TOGGLE = 3;

// Hit-test parts.
inline constexpr uint32_t TVHT_NOWHERE = 0x0001;
inline constexpr uint32_t TVHT_ONITEMICON = 0x0002;
inline constexpr uint32_t TVHT_ONITEMLABEL = 0x0004;
inline constexpr uint32_t TVHT_ONITEMINDENT = 0x0008;
inline constexpr uint32_t TVHT_ONITEMBUTTON = 0x0010;
inline constexpr uint32_t TVHT_ONITEMRIGHT = 0x0020;
inline constexpr uint32_t TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL;

// What an item holds.
struct TreeItemData {
  std::string text; // code-page bytes
  int image = 0;
  int selectedImage = 0;
  uint32_t value = 0;
};

// An item as the notices carry it.
struct TreeItemInfo {
  TreeItem item = 0;
  TreeItemData data;
  bool expanded = false;
};

// TVN_SELCHANGING/ED, TVN_ITEMEXPANDING/ED, TVN_BEGINDRAG, NM_RCLICK.
struct NotifyTreeView {
  NotifyHeader header;
  uint32_t action = 0;
  TreeItemInfo oldItem;
  TreeItemInfo newItem;
  gdi::Point point{}; // TVN_BEGINDRAG, NM_RCLICK: client coordinates
};

// TVN_KEYDOWN.
struct NotifyTreeKey {
  NotifyHeader header;
  uint16_t key = 0;
};

// TVN_BEGINLABELEDIT and TVN_ENDLABELEDIT: text is the edited text at the
// end (nullopt when the edit was cancelled), which the owner may change
// before it takes it; at the beginning the owner may set it to what the
// editor starts with. The owner sets keepEditing to leave the editor open
// with the text as it stands.
struct NotifyTreeLabel {
  NotifyHeader header;
  TreeItemInfo item;
  std::optional<std::string> text;
  bool keepEditing = false;
};

struct TreeHit {
  TreeItem item = 0;
  uint32_t flags = TVHT_NOWHERE;
};

class TreeCtrl : public ScreenWindow {
public:
  static constexpr int32_t kRowHeight = 16;
  static constexpr int32_t kIndent = 19;
  static constexpr int32_t kImageSize = 16;
  // The distance the mouse moves with the button down before a drag begins.
  static constexpr int32_t kDragDistance = 4;

  // A visible child of parent with the control id; false when not made.
  bool Create(Hwnd parent, uint32_t id, gdi::Rect rect = {0, 0, 10, 10});
  uint32_t ControlId() const { return id_; }

  // Texts are bytes of this code page (949 unless set).
  void SetCodePage(int codePage) { codePage_ = codePage; }
  int CodePage() const { return codePage_; }

  // The new item's handle; 0 when the parent is not an item.
  TreeItem Insert(TreeItem parent, TreeInsert where, const TreeItemData& data);
  // Takes the item and its branch away; false for no item.
  bool Delete(TreeItem item);
  void DeleteAll();
  size_t Count() const { return items_.size(); }

  bool Exists(TreeItem item) const { return items_.count(item) != 0; }
  const TreeItemData* Data(TreeItem item) const;
  bool SetData(TreeItem item, const TreeItemData& data);
  bool SetText(TreeItem item, std::string_view text);
  bool SetImages(TreeItem item, int image, int selectedImage);
  // The pictures of the items' image indexes (the selected item shows its
  // selected image); without them no image is drawn.
  void SetImageList(ImageStrip strip);
  const ImageStrip& ImageList() const { return images_; }
  bool SetValue(TreeItem item, uint32_t value);

  // Navigation: 0 where there is none.
  TreeItem Root() const;
  TreeItem Parent(TreeItem item) const;
  TreeItem Child(TreeItem item) const;
  TreeItem NextSibling(TreeItem item) const;
  TreeItem PrevSibling(TreeItem item) const;
  bool HasChildren(TreeItem item) const;
  std::vector<TreeItem> Children(TreeItem item) const;
  // The items shown, top to bottom (those whose ancestors are all expanded).
  std::vector<TreeItem> VisibleItems() const;

  // Expands, collapses or toggles (TVE_*), telling the parent first (which
  // may refuse, or fill the item's children); false when refused, for no
  // item, or when an item to expand has no children after the notice.
  bool Expand(TreeItem item, uint32_t action);
  bool Expanded(TreeItem item) const;
  // Expands the item's ancestors.
  void EnsureVisible(TreeItem item);

  // Selects the item (0: none) with the cause (TVC_*); false when refused
  // or for no item.
  bool Select(TreeItem item, uint32_t cause = TVC_UNKNOWN);
  TreeItem Selection() const { return selection_; }
  // The item shown as a drop target (0: none).
  void SetDropHighlight(TreeItem item);
  TreeItem DropHighlight() const { return dropHighlight_; }

  // The item and part at a point of the client area.
  TreeHit HitTest(gdi::Point point) const;
  // The item's row in the client area; nullopt when it is not shown.
  std::optional<gdi::Rect> ItemRect(TreeItem item) const;

  // Label editing. Begin asks the parent (which may refuse); the editor
  // holds the item's text, at most the limit's bytes (0: no limit, cut on
  // a character boundary). End tells the parent; an accepted text becomes
  // the label, and the owner may keep the editor open.
  bool EditLabel(TreeItem item);
  void SetEditLimit(size_t bytes) { editLimit_ = bytes; }
  size_t EditLimit() const { return editLimit_; }
  TreeItem EditingItem() const { return editing_; }
  const std::string& EditText() const { return editText_; }
  // The editor's text set by the owner, the caret at its end.
  void SetEditText(std::string_view bytes);
  // False when the editor stays open.
  bool EndEditLabel(bool cancel);
  // With this set, a click on the label of the item already selected opens
  // its editor once the double-click time has passed without a second
  // click or a drag. Typed characters go into an open editor, the first
  // one replacing the text (selected as the editor opens).
  void SetEditOnClick(bool on) { editOnClick_ = on; }
  static constexpr uint32_t kEditTimer = 0x7E1E;
  static constexpr uint32_t kEditDelayMs = 500;

protected:
  LResult OnMessage(uint32_t message, WParam wParam, LParam lParam) override;

private:
  struct Node {
    TreeItem parent = 0;
    std::vector<TreeItem> children;
    TreeItemData data;
    bool expanded = false;
  };

  const std::vector<TreeItem>& SiblingsOf(TreeItem parent) const;
  std::vector<TreeItem>* MutableSiblingsOf(TreeItem parent);
  TreeItemInfo Info(TreeItem item) const;
  int Depth(TreeItem item) const;
  LResult Send(void* record);
  NotifyHeader Header(int32_t code) const;
  void Forget(TreeItem item);
  void OnKey(uint16_t key);
  void OnButtonDown(gdi::Point at, bool doubleClick);
  void Invalidate();
  void Draw(gdi::Dc& dc);

  uint32_t id_ = 0;
  int codePage_ = 949;
  TreeItem next_ = 1;
  std::unordered_map<TreeItem, Node> items_;
  std::vector<TreeItem> top_;
  TreeItem selection_ = 0;
  TreeItem dropHighlight_ = 0;
  ImageStrip images_;
  TreeItem editing_ = 0;
  std::string editText_;
  size_t editLimit_ = 0;
  bool editOnClick_ = false;
  bool editAll_ = false;     // the editor's whole text is selected
  TreeItem editPending_ = 0; // clicked on its label while selected
  TreeItem pressed_ = 0;
  gdi::Point pressedAt_{};
  bool dragSent_ = false;
};

} // namespace ui
