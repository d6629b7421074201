// The album manager's reservation list pane: a view holding an owner-drawn
// list control (id 5002) whose rows are the reservation queue in view types
// 0 and 1 (song rows by number, file rows by a negative kind value) and the
// folders chosen for a rebuild in view type 2. The queue's changes arrive
// as notices and keep the rows equal to the queue. Delete, a double click
// and the song list's drops remove rows; Tab gives the focus to the tree;
// other keys go on to the frame (the view's grandparent) as WM_KEYDOWN with
// lParam 5002. After each change the pane's caption counts the rows.
// Owner's thread only.
#pragma once

#include "album/manager/alb_list_ctrl.h"
#include "album/manager/manager_album.h"
#include "platform/ui/frame/drop_list.h"
#include "platform/ui/frame/list_ctrl.h"
#include "platform/ui/window/screen.h"

#include <functional>
#include <string>
#include <vector>

namespace album {

inline constexpr uint32_t kResvCaption = 50003, kResvCaptionNone = 50005;
inline constexpr uint32_t kResvFolderCaption = 50004, kResvFolderNone = 50006;

// The kind code of a row: a song's from its type byte, a file row's from
// its negative value (-1, -2, -5, -3, -4 for 90101 to 90105; any other the
// value itself).
int32_t KindOfRow(const ReservationRow& row);
// The image of a kind code in the small image strip (any other: 16).
int ImageOfKind(int32_t kind);

class CAlbumResvList : public ui::ScreenWindow {
public:
  static constexpr uint32_t kControlId = 5002;

  // What the pane asks of the frame.
  struct Hooks {
    std::function<std::string(uint32_t id)> string; // UTF-8
    std::function<void(const std::string& utf8)> caption;
    std::function<void(const ReservationRow& row)> showInfo; // status pane 2
    std::function<void()> focusTree;
    std::function<void(bool enabled)> rebuildButton; // tool-bar button 32779
    // The tree's folder dragged here becomes a row to build from.
    std::function<void()> treeFolderDropped;
  };

  // A visible child of parent with the list filling it; false when not made.
  bool Create(ui::Hwnd parent, uint32_t id = kControlId);
  uint32_t ControlId() const { return id_; }
  void SetAlbum(ManagerAlbum* album) { album_ = album; }
  void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }
  void SetImages(ui::ImageStrip strip) { list_.SetSmallImages(std::move(strip)); }
  AlbListCtrl& List() { return list_; }
  // The frame's drag-data holder: the selection is dragged as "@r"; songs
  // dropped here are taken (the frame's refresh), a tree folder becomes a
  // row.
  void SetDragHolder(AlbDragData* holder) { list_.SetHolder(holder); }

  int Mode() const { return mode_; }
  void SetMode(int mode);

  // The rows; RecordCount notes how many there are, so that rows added
  // later (folders for a rebuild) show.
  const std::vector<ReservationRow>& Rows() const { return rows_; }
  void AddRow(const ReservationRow& row);
  void ClearRows();
  // A row's text and path as the queue now holds them (a song file's
  // title read from its header).
  void SetRowText(int at, const std::string& text, const std::string& path);
  void RecordCount() { recorded_ = static_cast<int>(rows_.size()); }
  int RecordedCount() const { return recorded_; }
  // A change of the queue (ReserveNoticeKind) at the 1-based position it
  // names (0 when not known): 0 taken and 1 removed take the row there (1,
  // without a position or with another number there, the first row of the
  // number), 2 the last row, 3 every row; 4 appends added.
  void ApplyReserveNotice(int kind, int32_t number, int position, const ReservationRow& added);

  // Removes the selected rows, selecting the row now at the first removed
  // index (or the last row), and asks the frame to replace the queue.
  void RemoveSelected();
  // A double click on a row: removed, except the first row in view types 0
  // and 1 while it is the current song.
  void RemoveOnDoubleClick(int row);

  // The caption for the rows as they are.
  std::string CaptionText() const;
  void UpdateCaption();

  // Commands posted to the view (the frame's select all).
  const std::vector<uint16_t>& Commands() const { return commands_; }

protected:
  ui::LResult OnMessage(uint32_t message, ui::WParam wParam, ui::LParam lParam) override;

private:
  void Insert(int at, const ReservationRow& row);
  void Remove(int at);
  void AfterRemoval(int first);
  void OnNotify(const ui::NotifyHeader& header, ui::LParam lParam);
  void DrawRow(const ui::DrawItem& item);
  std::string String(uint32_t id) const { return hooks_.string ? hooks_.string(id) : ""; }
  ui::Hwnd Frame() const;

  uint32_t id_ = kControlId;
  ManagerAlbum* album_ = nullptr;
  Hooks hooks_;
  AlbListCtrl list_;
  int mode_ = 0;
  std::vector<ReservationRow> rows_;
  int recorded_ = 0;
  std::vector<uint16_t> commands_;
};

} // namespace album
