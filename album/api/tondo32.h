// The song-album library Tondo32 as a host sees it: its start and end, and
// the `TONDO32_` exports over the album database. Everything runs on the
// host's calling thread; pointers handed out stay owned by the library and
// valid until the next call that rebuilds the same data.
//
// One table below lists every export with its result and parameters. It
// declares the library's functions here, makes the library's version script
// (album/CMakeLists.txt reads the ROW and OWN lines) and the host's table of
// bound functions (host/album_client.h): an export cannot be left out of one
// of them alone. ROW(result, name, parameters) is the export TONDO32_name,
// OWN(...) the library's own Tondo32_name for its host.
//
// A name that the album API gives to two forms keeps it for the form with
// more arguments; the other form's export adds the number of its arguments
// to the name: TONDO32_AddSongReserve1 (the number alone),
// TONDO32_RemoveReservedSong0 (the last one), TONDO32_Tondo32Manager1 (the
// host window alone). Every export called while no album database exists
// (before the first load, after a free) returns 0 or null and changes
// nothing, except those said to load the album themselves.
//
// Linux gives a library no way to refuse its own load, so the host calls
// Tondo32_Attach right after loading it and unloads it again when the start
// is refused (the resource bundle rTondo32 missing, after the message box
// "rTondo32.dll is not found!").
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// What changed in the queue: kind 0 taken, 1 removed by number, 2 the last
// removed, 3 emptied, 4 added; the song number and the 1-based position.
typedef void (*Tondo32ReserveNotice)(int32_t kind, int32_t number, int32_t position, void* user);

#ifdef __cplusplus
} // extern "C"
#endif

// The library's start and end, and what it gives its host besides the API.
// Attach: 1 when the library may stay loaded, 0 when it refuses; a second
// call after a start returns 1 and does nothing. AttachError: why the last
// start was refused (empty after a start), zero-terminated and cut to fit
// into text when given; returns its full length. Detach: closes an open
// manager (its settings written), frees the album (its catalogue written
// when changed) and what the start took; returns 1.
// SetReserveNotice: the host's notice of queue changes (null: none); the
// album manager is told as well.
// WriteSongList: TONDO32_MakeSongList step by step for a host that reports
// it: writes the list (tabs 0 or 1) and, when openEditor and it was written,
// starts the editor. 1 written, 0 not (the old list is then unchanged), -1
// no album loaded. The list's Linux path goes into path (cut to size with
// its zero byte).
// INetUpdate: TONDO32_INetDownLoadiThunk for a host that reports it: 1 the
// index fetched and the mode album made again from it, 0 the index not
// fetched, 2 fetched but the catalogue not updated (a roll not fetched, the
// index refused).
#define TONDO32_HOST_ROWS(OWN)                                                                    \
  OWN(int32_t, Attach, (void))                                                                    \
  OWN(int32_t, AttachError, (char* text, int32_t size))                                           \
  OWN(int32_t, Detach, (void))                                                                    \
  OWN(void, SetReserveNotice, (Tondo32ReserveNotice notice, void* user))                          \
  OWN(int32_t, WriteSongList, (int32_t tabs, int32_t openEditor, char* path, int32_t size))       \
  OWN(int32_t, INetUpdate, (void))

// Load and free. LoadTondo32 opens the catalogue of the album folder and
// checks its folders; status texts go to statusWindow (WM_COPYDATA kind
// 0x10506) when it is not 0. 1 loaded (also for every later call), -1
// nothing to load, 0 failed; a load after a failed one closes an open
// manager and begins from a fresh database. FreeTondo32 closes an open
// manager (its settings written), then frees the album.
#define TONDO32_LOAD_ROWS(ROW)                                                                    \
  ROW(int32_t, LoadTondo32, (uint32_t statusWindow))                                              \
  ROW(void, FreeTondo32, (void))

// The album manager. Tondo32Manager loads the album first (the host window
// as its status window); in album mode 1 it shows the box 60044 and opens
// nothing; an open manager is restored when minimised, else brought to the
// top, and the result is 0; otherwise the manager is made for the host
// window in the view type (outside 0 to 2: 2) and its window returned, 0
// when it could not be made. Tondo32Manager1 is the same with view type -1
// (the manager's own choice). IsTondo32ManagerVisible: the open manager's
// window, 0 for none. The host's thread, with its Qt application running.
#define TONDO32_MANAGER_ROWS(ROW)                                                                 \
  ROW(uint32_t, Tondo32Manager, (uint32_t hostWindow, int16_t viewType))                          \
  ROW(uint32_t, Tondo32Manager1, (uint32_t hostWindow))                                           \
  ROW(uint32_t, IsTondo32ManagerVisible, (void))

// Songs; all five load the album first. GetTotalSongList: the song numbers
// of the current context into numbers (capacity in bytes), 1 when all of
// them fitted, else 0. GetSongDataBySongNum: the song's 541-byte record with
// its file's full path, 1 found, 0 not. GetRandomSong: a song picked at
// random among the current context's songs that the category filter shows,
// into the 541-byte record, 1 picked, 0 none there.
#define TONDO32_SONG_ROWS(ROW)                                                                    \
  ROW(int32_t, GetTotalNumOfSong, (void))                                                         \
  ROW(int32_t, GetMaxSongNum, (void))                                                             \
  ROW(int32_t, GetTotalSongList, (int32_t * numbers, int32_t capacity))                           \
  ROW(int32_t, GetSongDataBySongNum, (int32_t number, void* record))                              \
  ROW(int32_t, GetRandomSong, (void* record))

// Title (kind 0), singer (1) and text (2) queries: 1 opened, 0 no album.
// Each step gives 0 finished, 1 a match in the 541-byte record (its file
// name bare), 2 none this step. The walk over every song of the context in
// title order: 1 opened, 0 no song; each step gives the song's type letter
// (number 0 for a song the filter hides), or 100 at the end; code may be
// null. The two opens load the album first.
#define TONDO32_QUERY_ROWS(ROW)                                                                   \
  ROW(int32_t, OpenQueryByTitleSinger, (const char* text, int32_t kind))                          \
  ROW(int32_t, GetQueryByTitleSinger, (void* record))                                             \
  ROW(void, CloseQueryByTitleSinger, (void))                                                      \
  ROW(int32_t, OpenQueryBySequentially, (void))                                                   \
  ROW(char, GetQueryBySequentially, (int32_t * number, char** title, char** code))                \
  ROW(void, CloseQueryBySequentially, (void))

// The reservation queue. GetReservedSong: the 312-byte record at the
// 1-based position, taken out of the queue (the one at position 1 becomes
// the current song); null when out of range. GetReservedSongBlock: u32
// count, then per reservation i32 number, title in 48 bytes, u32 length L
// and L bytes of path text; a zero byte at the end; null for an empty queue.
// AddSongReserve appends a reservation (number below 1: a song file outside
// the album); AddSongReserve1 the catalogue's song with its title and full
// path, nothing when there is no such song. RemoveReservedSong: the first
// reservation of the number, 1 removed, 0 none; RemoveReservedSong0 the
// last one, 0 for an empty queue. Each change is told to the host's notice
// and to an open manager.
#define TONDO32_RESERVE_ROWS(ROW)                                                                 \
  ROW(const void*, GetReservedSong, (int32_t position))                                           \
  ROW(const void*, GetReservedSongBlock, (void))                                                  \
  ROW(void, FreeReservedSongBlock, (void))                                                        \
  ROW(void, AddSongReserve, (int32_t number, const char* title, const char* path))                \
  ROW(void, AddSongReserve1, (int32_t number))                                                    \
  ROW(int32_t, GetNumOfReservedSong, (void))                                                      \
  ROW(int32_t, RemoveReservedSong, (int32_t number))                                              \
  ROW(int32_t, RemoveReservedSong0, (void))                                                       \
  ROW(void, ClearReservedSong, (void))

// The my-album lists: their count, the store's name, a list's name by its
// 0-based index (null when none), and the song count of a list (context
// below 0x10000) or of the sub-album in the context's high 16 bits.
#define TONDO32_MYALBUM_ROWS(ROW)                                                                 \
  ROW(int32_t, GetNumOfMyAlbum, (void))                                                           \
  ROW(const char*, GetNameOfMyAlbumHeader, (void))                                                \
  ROW(const char*, GetNameOfMyAlbum, (int32_t index))                                             \
  ROW(int32_t, GetNumOfSongInMyAlbum, (int32_t context))

// The whole catalogue as a song list ("Song" beside the album folder), in
// fixed columns / tab-separated, then opened in the configured text editor.
#define TONDO32_SONGLIST_ROWS(ROW)                                                                \
  ROW(void, MakeSongList, (void))                                                                 \
  ROW(void, MakeSongListEx, (void))

// Sub-albums and the album context. GetSubAlbDataPath: the sub-album's
// (1-based) song folder into buffer, at most 260 bytes with the zero byte,
// 1 copied, 0 no such sub-album. GetSongListOfSubAlbum: u32 count, then the
// sub-album's song numbers; null when there is none. The context: -1 the
// whole album, below 0x10000 a my-album list, otherwise a 1-based sub-album
// index in the high 16 bits. AutoAlbumUpdate: the queue emptied, then the
// folder check again (also reads new [AlbManager] "Dir1".. keys).
// GetNewSongListBlock: u32 count, then the new songs' numbers; null while
// there are none.
#define TONDO32_SUBALBUM_ROWS(ROW)                                                                \
  ROW(int32_t, GetNumOfSubAlb, (void))                                                            \
  ROW(int32_t, GetNumOfSubAlbum, (void))                                                          \
  ROW(int32_t, GetSubAlbDataPath, (int32_t index, char* buffer))                                  \
  ROW(const char*, GetSubAlbumName, (int32_t index))                                              \
  ROW(const void*, GetSongListOfSubAlbum, (int32_t index))                                        \
  ROW(void, SetCurrAlbumContext, (int32_t context))                                               \
  ROW(int32_t, GetCurrAlbumContext, (void))                                                       \
  ROW(void, AutoAlbumUpdate, (void))                                                              \
  ROW(uint32_t, GetAlbumListLUT, (void))                                                          \
  ROW(const int32_t*, GetNewSongListBlock, (void))

// Album modes: 0 the local album, 1 "i", 2 "j", 3 "p" (the song server's
// catalogues). A switch to another mode empties the reservation queue (with
// its notice) and loads that mode's album; the same mode, or one outside
// 0-3, does nothing. IsAlbumModeINet: 1 in mode 1, else 0.
#define TONDO32_MODE_ROWS(ROW)                                                                    \
  ROW(void, SetAlbumModeTo, (int32_t mode))                                                       \
  ROW(int32_t, GetAlbumMode, (void))                                                              \
  ROW(int32_t, IsAlbumModeINet, (void))

// The song server. INetServerSettingDlg: the server dialog, a URL confirmed
// with OK written to [OnLine] "Server". SetINetServerUrl: the server URL
// for this run (one trailing '/' dropped). INetDownLoadiThunk: the current
// mode's index fetched with the rolls it changes, then the mode album built
// again. DownLoadFile: the download dialog fetching url into file (a Linux
// or stored path), owned by owner, option set shows the title line; 1 when
// it ended with OK (the whole file there), 0 otherwise, at once for a null
// url or file. MakeUpdatedSubAlbumList (mode 3): u32 count, then the
// numbers of the rolls the index file adds or changes; null in other modes.
// UpdateMasterAlbum (mode 3): the mode album built again from its rolls
// (1); 0 otherwise. DownLoadSongBySongNum (mode 2): the song fetched into
// the download folder, 1 a whole song; 0 otherwise.
// RemoveDownloadedSongBySongNum: a downloaded song's file deleted (the
// deletion's result), 0 while the mode's song index is empty.
#define TONDO32_INET_ROWS(ROW)                                                                    \
  ROW(void, INetServerSettingDlg, (void))                                                         \
  ROW(void, SetINetServerUrl, (const char* url))                                                  \
  ROW(void, INetDownLoadiThunk, (void))                                                           \
  ROW(int32_t, DownLoadFile, (const char* url, const char* file, uint32_t owner, int32_t option)) \
  ROW(const int32_t*, MakeUpdatedSubAlbumList, (const char* thunk))                               \
  ROW(int32_t, UpdateMasterAlbum, (void))                                                         \
  ROW(int32_t, DownLoadSongBySongNum, (int32_t number))                                           \
  ROW(int32_t, RemoveDownloadedSongBySongNum, (int32_t number))

// Singers: u32 count then 36-byte entries (u32 position, 32 bytes of text);
// with 1 the singers with a downloaded song, with 0 those with one not
// downloaded; GetSongsOfSinger is the list with 0. GetSongListOfSinger: u32
// count then 68-byte entries (u32 number, 16-byte code, 48-byte title) of
// the singer at the position, whose text must name it. Null for an empty
// album, or a singer not there.
#define TONDO32_SINGER_ROWS(ROW)                                                                  \
  ROW(const void*, GetSingerList, (int32_t downloaded))                                           \
  ROW(const void*, GetSongsOfSinger, (void))                                                      \
  ROW(const void*, GetSongListOfSinger, (int32_t position, const char* singer, int32_t downloaded))

// The category filter byte (0 none): setting it returns 1.
#define TONDO32_FILTER_ROWS(ROW)                                                                  \
  ROW(int32_t, SetCategoryFilter, (uint8_t category))                                             \
  ROW(uint8_t, GetCategoryFilter, (void))

// The album API's 57 rows.
#define TONDO32_API_ROWS(ROW)                                                                     \
  TONDO32_LOAD_ROWS(ROW)                                                                          \
  TONDO32_MANAGER_ROWS(ROW)                                                                       \
  TONDO32_SONG_ROWS(ROW)                                                                          \
  TONDO32_QUERY_ROWS(ROW)                                                                         \
  TONDO32_RESERVE_ROWS(ROW)                                                                       \
  TONDO32_MYALBUM_ROWS(ROW)                                                                       \
  TONDO32_SONGLIST_ROWS(ROW)                                                                      \
  TONDO32_SUBALBUM_ROWS(ROW)                                                                      \
  TONDO32_MODE_ROWS(ROW)                                                                          \
  TONDO32_INET_ROWS(ROW)                                                                          \
  TONDO32_SINGER_ROWS(ROW)                                                                        \
  TONDO32_FILTER_ROWS(ROW)

#define TONDO32_COUNT_ROW(result, name, parameters) +1
#define TONDO32_API_ROW_COUNT (0 TONDO32_API_ROWS(TONDO32_COUNT_ROW))

#ifdef __cplusplus
extern "C" {
#endif

#define TONDO32_DECLARE_API(result, name, parameters) result TONDO32_##name parameters;
#define TONDO32_DECLARE_OWN(result, name, parameters) result Tondo32_##name parameters;
TONDO32_HOST_ROWS(TONDO32_DECLARE_OWN)
TONDO32_API_ROWS(TONDO32_DECLARE_API)
#undef TONDO32_DECLARE_API
#undef TONDO32_DECLARE_OWN

#ifdef __cplusplus
} // extern "C"
#endif
