/*
 * Keeps a list control's items as UTF-8 strings with an optional selected index and answers the
 * list-box or combo-box item messages through a table of message numbers held in messages_. With
 * the sort style each new item goes after every item equal to it when ASCII case is ignored;
 * without it, items are appended. Each insertion or deletion shifts the selection so it stays on
 * the same item, and each change is reported through Changed.
 */
#include "platform/ui/controls/item_list.h"
#include "platform/sys/ascii.h"

#include <algorithm>
#include <cstring>

namespace ui {
namespace {

char Fold(char c) {
  return sys::AsciiUpper(c);
}

// Sorted lists order their items without regard to ASCII case.
bool LessNoCase(std::string_view a, std::string_view b) {
  // Comparing folded characters one by one makes "apple" equal "APPLE" and puts "abc" before
  // "ABD"; a prefix sorts before the longer text.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Fold(x) < Fold(y); });
}

} // namespace

int ItemList::InsertItem(int index, std::string_view utf8) {
  // index must already lie within 0 to Count(); callers choose or check it.
  items_.insert(items_.begin() + index, std::string(utf8));
  lastInserted_ = index;
  // Inserting at or before the selected item moves the selection down one so it stays on the same
  // item; -1 stays -1.
  if (selection_ >= index)
    ++selection_;
  Changed(kItemsChanged);
  return index;
}

int ItemList::PlaceOf(std::string_view utf8) const {
  if (!(Style() & sortStyle_))
    return static_cast<int>(items_.size());
  // upper_bound places a new item after its equals, so equal items keep their order of arrival:
  // "b" added to "A", "B", "C" lands at index 2.
  auto at =
      std::upper_bound(items_.begin(), items_.end(), utf8,
                       [](std::string_view a, const std::string& b) { return LessNoCase(a, b); });
  return static_cast<int>(at - items_.begin());
}

int ItemList::AddString(std::string_view utf8) {
  return InsertItem(PlaceOf(utf8), utf8);
}

void ItemList::AddStrings(const std::vector<std::string>& utf8) {
  if (utf8.empty())
    return;
  items_.reserve(items_.size() + utf8.size());
  for (const std::string& text : utf8) {
    const int index = PlaceOf(text);
    // Each item is placed against the list as it stands, so a batch ends up as one AddString per
    // item would leave it; lastInserted_ then becomes -1 rather than any single index.
    items_.insert(items_.begin() + index, text);
    if (selection_ >= index)
      ++selection_;
  }
  lastInserted_ = -1;
  Changed(kItemsChanged);
}

int ItemList::InsertString(int index, std::string_view utf8) {
  // -1 appends at the end; any other index outside 0 to Count() is refused.
  if (index == -1)
    index = Count();
  if (index < 0 || index > Count())
    return -1;
  return InsertItem(index, utf8);
}

bool ItemList::DeleteString(int index) {
  if (index < 0 || index >= Count())
    return false;
  items_.erase(items_.begin() + index);
  lastInserted_ = -1;
  // Deleting the selected item clears the selection; deleting one before it moves the selection up
  // one.
  if (selection_ == index)
    selection_ = -1;
  else if (selection_ > index)
    --selection_;
  Changed(kItemsChanged);
  return true;
}

void ItemList::ResetContent() {
  // Clearing a list that is already empty with nothing selected reports no change.
  if (items_.empty() && selection_ == -1)
    return;
  items_.clear();
  lastInserted_ = -1;
  selection_ = -1;
  Changed(kItemsChanged);
}

std::optional<std::string> ItemList::ItemText(int index) const {
  if (index < 0 || index >= Count())
    return std::nullopt;
  return items_[static_cast<size_t>(index)];
}

bool ItemList::SetSelection(int index) {
  // -1 is accepted and clears the selection.
  if (index < -1 || index >= Count())
    return false;
  uint32_t what = 0;
  if (index != selection_) {
    selection_ = index;
    what |= kStateChanged;
  }
  // Whatever SelectionSet returns is added to the changes even when the index is the same, and
  // Changed runs only when something is set.
  what |= SelectionSet();
  if (what)
    Changed(what);
  return true;
}

void ItemList::Describe(ControlState& state) const {
  Control::Describe(state);
  state.items = items_;
  state.selection = selection_;
}

LResult ItemList::HandleMessage(uint32_t message, WParam wParam, LParam lParam) {
  const Messages& m = messages_;
  // wParam carries a signed index, so an all-ones wParam becomes -1 through intptr_t.
  const int index = static_cast<int>(static_cast<intptr_t>(wParam));
  if (message == m.add) {
    int r = AddString(ToUtf8(CString(lParam)));
    return r < 0 ? m.err : r;
  }
  if (message == m.insert) {
    int r = InsertString(index, ToUtf8(CString(lParam)));
    return r < 0 ? m.err : r;
  }
  if (message == m.remove)
    return DeleteString(index) ? Count() : m.err;
  if (message == m.reset) {
    ResetContent();
    return 0;
  }
  if (message == m.setSel) {
    // Clearing the selection also answers LB_ERR / CB_ERR.
    return SetSelection(index) && index >= 0 ? index : m.err;
  }
  if (message == m.getSel)
    return selection_ >= 0 ? selection_ : m.err;
  if (message == m.getText) {
    // The caller's buffer holds LB_GETTEXTLEN + 1 bytes, by the message's
    // own contract.
    auto item = ItemText(index);
    if (!item || !lParam)
      return m.err;
    std::string bytes = ToBytes(*item);
    // The terminator is copied too, bytes.size() + 1 bytes in all.
    std::memcpy(reinterpret_cast<char*>(lParam), bytes.c_str(), bytes.size() + 1);
    return static_cast<LResult>(bytes.size());
  }
  if (message == m.getTextLen) {
    auto item = ItemText(index);
    return item ? static_cast<LResult>(ToBytes(*item).size()) : m.err;
  }
  if (message == m.getCount)
    return Count();
  return Control::HandleMessage(message, wParam, lParam);
}

} // namespace ui
