/*
 * Exercises the song editing operations of CSongData on small songs built by the test support
 * helpers, checking both the edited values and that the song stays whole. Most tests are tables of
 * rows; each row runs on a freshly built song so no edit leaks into the next. After each edit the
 * tests check the unchanged and preparedForPlay flags and run CheckSongInvariants, which returns
 * an empty string when every invariant holds. Refused edits must return 0 and leave the encoded
 * file bytes identical. A long final test repeats syllable text edits and then saves and reloads
 * the song.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "core/songdata.h"
#include "core/songfile.h"
#include "core/tests/support/song_edit_support.h"

namespace core {
namespace {

using testing::AddLyricLines;
using testing::CheckSongInvariants;
using testing::MakeEditSong;
using testing::NoteAt;

// Packs a note-on as the engine stores it: status 0x90 with the channel in the low byte, key in
// the second byte, velocity in the third; NoteOn(3, 60, 127) is 0x93 | 60 << 8 | 127 << 16.
uint32_t NoteOn(uint8_t channel, uint8_t key, uint8_t velocity) {
  return (0x90u | channel) | uint32_t{key} << 8 | uint32_t{velocity} << 16;
}

// Same packing for any status byte, with the second data byte left 0 for one-byte messages such as
// program change or channel pressure.
uint32_t Message(uint8_t status, uint8_t d1, uint8_t d2 = 0) {
  return status | uint32_t{d1} << 8 | uint32_t{d2} << 16;
}

// Each row edits a song holding notes at ticks 0 and 240, each 120 ticks long, then checks the
// result; the loop below also requires every edit to clear unchanged and preparedForPlay.
TEST(SongEdit, EdgeCasesKeepTheSongWhole) {
  struct Row {
    const char* what;
    std::function<void(CSongData&)> edit;
    std::function<void(const CSongData&)> expect;
  };
  const Row rows[] = {
      {"a duplicate at the end of an empty track on channel 3 is a quarter of C at 127",
       [](CSongData& s) {
         // The new track lands at index 3, after the three tracks the helper builds, and is empty,
         // so duplicating index 0 must make an event from nothing.
         s.InsertTrack(-1);
         s.tracks[3].summary.channel = 3;
         ASSERT_EQ(s.DuplicateEvent(3, 0), 1);
       },
       [](const CSongData& s) {
         ASSERT_EQ(s.tracks[3].EventCount(), 1);
         const SongEvent& e = s.tracks[3].events[0];
         EXPECT_EQ(e.tick, 0u);
         EXPECT_EQ(e.duration, 120u);
         EXPECT_EQ(e.data, NoteOn(3, 60, 127));
         // One note counts twice for the engine, once for its note-on and once for its note-off.
         EXPECT_EQ(s.tracks[3].engineEventCount, 2);
       }},
      {"a duplicate of a note goes before it",
       [](CSongData& s) { ASSERT_EQ(s.DuplicateEvent(1, 1), 1); },
       [](const CSongData& s) {
         ASSERT_EQ(s.tracks[1].EventCount(), 3);
         EXPECT_EQ(s.tracks[1].events[1].tick, 240u);
         // The original now sits at index 2, so the copy was put in front of it at the same tick.
         EXPECT_EQ(s.tracks[1].events[2].tick, 240u);
         // Three notes at two engine events each give 6.
         EXPECT_EQ(s.tracks[1].engineEventCount, 6);
       }},
      {"a duplicate of a line break is a placeholder syllable after the line events",
       [](CSongData& s) {
         AddLyricLines(s, {{{0, 60, "a"}}});
         // Index 0 of the lyric track is the line break that starts the line added just above.
         ASSERT_EQ(s.DuplicateEvent(2, 0), 1);
       },
       [](const CSongData& s) { EXPECT_EQ(testing::DescribeLyrics(s), "/ a@0+60 ***@0+0"); }},
      {"a duplicate of a text copies its bytes",
       [](CSongData& s) {
         // The text lands at index 1 because tick 10 falls between the notes at 0 and 240; its
         // length of 4 is one more than the three text bytes, as with "xyz!" giving 5 below.
         ASSERT_EQ(s.InsertEvent(1, 10, 0, 4, "abc", kKindText), 1);
         ASSERT_EQ(s.DuplicateEvent(1, 1), 1);
         // Rewriting the copy's bytes is what shows the duplicate has its own pool bytes: the
         // original at index 1 must still read "abc".
         ASSERT_EQ(s.SetEventBytes(1, 2, "xyz!"), 1);
       },
       [](const CSongData& s) {
         EXPECT_EQ(s.PoolText(s.tracks[1].events[1]), "abc");
         EXPECT_EQ(s.PoolText(s.tracks[1].events[2]), "xyz!");
         EXPECT_EQ(s.tracks[1].events[2].length, 5);
       }},
      {"an empty track keeps the channel of its summary for its first note",
       [](CSongData& s) {
         s.InsertTrack(-1);
         TrackSummary r;
         r.channel = 6;
         ASSERT_EQ(s.SetTrackSummary(3, r), 1);
         ASSERT_EQ(s.DuplicateEvent(3, 0), 1);
       },
       [](const CSongData& s) { EXPECT_EQ(s.tracks[3].events[0].data, NoteOn(6, 60, 127)); }},
      {"a move keeps the duration and finds the sorted place",
       [](CSongData& s) { ASSERT_EQ(s.MoveEvent(1, 0, 600), 1); },
       [](const CSongData& s) {
         EXPECT_EQ(s.tracks[1].events[0].tick, 240u);
         EXPECT_EQ(s.tracks[1].events[1].tick, 600u);
         EXPECT_EQ(s.tracks[1].events[1].duration, 120u);
         // At the helper's timing, 120 ticks take 600 ms, so tick 600 is 600 * 5 = 3000 ms; the
         // end tick is 600 + 120 = 720.
         EXPECT_EQ(s.tracks[1].events[1].ms, 3000u);
         EXPECT_EQ(s.tracks[1].endTick, 720);
       }},
      {"a shift that would begin before tick 0 begins at 0",
       [](CSongData& s) { ASSERT_EQ(s.ShiftEvents(1, 1, -1, -1000), 1); },
       [](const CSongData& s) {
         EXPECT_EQ(s.tracks[1].events[0].tick, 0u);
         EXPECT_EQ(s.tracks[1].events[1].tick, 0u);
       }},
      {"a shift of the first note moves it after the second",
       [](CSongData& s) { ASSERT_EQ(s.ShiftEvents(1, 0, 0, 480), 1); },
       [](const CSongData& s) {
         EXPECT_EQ(s.tracks[1].events[0].tick, 240u);
         EXPECT_EQ(s.tracks[1].events[1].tick, 480u);
       }},
      {"a note silenced through data 2 no longer counts a note-off",
       [](CSongData& s) { ASSERT_EQ(s.SetEventData2(1, 0, 0), 1); },
       [](const CSongData& s) { EXPECT_EQ(s.tracks[1].engineEventCount, 3); }},
      {"length, channel, key",
       [](CSongData& s) {
         ASSERT_EQ(s.SetEventLength(1, 0, 480), 1);
         ASSERT_EQ(s.SetEventChannel(1, 0, 9), 1);
         ASSERT_EQ(s.SetEventData1(1, 0, 72), 1);
       },
       [](const CSongData& s) {
         // Velocity stays 100, as the helper set it, while channel and key take the new values.
         EXPECT_EQ(s.tracks[1].events[0].data, NoteOn(9, 72, 100));
         // 480 ticks at 5 ms each give 2400 ms, and the track now ends at 0 + 480 = 480, past the
         // other note's end at 360.
         EXPECT_EQ(s.tracks[1].events[0].durationMs, 2400u);
         EXPECT_EQ(s.tracks[1].endTick, 480);
       }},
      {"a syllable's text changes and the lines follow",
       [](CSongData& s) {
         AddLyricLines(s, {{{0, 60, "a"}, {120, 60, "b"}}});
         ASSERT_EQ(s.SetEventText(2, 2, "long"), 1);
       },
       [](const CSongData& s) {
         EXPECT_EQ(testing::DescribeLyrics(s), "/ long@0+60 b@120+60");
         // The track text holds the syllables' texts back to back, so the longer first syllable
         // shifts where "b" starts.
         EXPECT_EQ(s.tracks[2].text, "longb");
       }},
      {"a deleted syllable leaves its line",
       [](CSongData& s) {
         AddLyricLines(s, {{{0, 60, "a"}, {120, 60, "b"}}});
         // Index 2 is the first syllable, "a", after the line's two marker events.
         ASSERT_EQ(s.DeleteEvent(2, 2), 1);
       },
       [](const CSongData& s) { EXPECT_EQ(s.tracks[2].text, "b"); }},
      {"an insert at an index that breaks the order goes to its sorted place",
       [](CSongData& s) { ASSERT_EQ(s.InsertEventAt(1, 0, 900, 10, 0, NoteOn(0, 50, 90), 0), 1); },
       [](const CSongData& s) { EXPECT_EQ(s.tracks[1].events[2].tick, 900u); }},
  };
  // A fresh song per row keeps each row's edit from leaking into the next.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    CSongData song;
    MakeEditSong(song, {{0, 120}, {240, 120}});
    row.edit(song);
    row.expect(song);
    EXPECT_EQ(song.unchanged, 0);
    EXPECT_EQ(song.preparedForPlay, 0);
    EXPECT_EQ(CheckSongInvariants(song), "");
  }
}

// Each row's call must be refused: it returns 0, unchanged stays 1 and the encoded song keeps
// every byte.
TEST(SongEdit, RefusalsChangeNothing) {
  struct Row {
    const char* what;
    std::function<int(CSongData&)> op;
  };
  const Row rows[] = {
      {"insert on a track out of range",
       [](CSongData& s) { return s.InsertEventAt(9, 0, 0, 0, 0, 0, 0); }},
      {"insert at an index out of range",
       [](CSongData& s) { return s.InsertEventAt(1, 5, 0, 0, 0, 0, 0); }},
      {"add on a negative track", [](CSongData& s) { return s.AddEvent(-1, 0, 0, 0, 0, 0); }},
      {"pool bytes for a channel kind",
       [](CSongData& s) { return s.InsertEvent(1, 0, 0, 3, "abc", kKindChannel); }},
      {"lyric on a missing track", [](CSongData& s) { return s.InsertLyric(7, 0, 0, "a"); }},
      {"duplicate past the end", [](CSongData& s) { return s.DuplicateEvent(1, 4); }},
      {"delete past the end", [](CSongData& s) { return s.DeleteEvent(1, 3); }},
      {"move past the end", [](CSongData& s) { return s.MoveEvent(1, 3, 0); }},
      {"shift with last before first", [](CSongData& s) { return s.ShiftEvents(1, 1, 0, 10); }},
      {"shift past the end", [](CSongData& s) { return s.ShiftEvents(1, 0, 3, 10); }},
      {"length on a negative index", [](CSongData& s) { return s.SetEventLength(1, -1, 5); }},
      {"channel of a tempo", [](CSongData& s) { return s.SetEventChannel(0, 1, 2); }},
      {"channel 16", [](CSongData& s) { return s.SetEventChannel(1, 0, 16); }},
      {"data byte above 127", [](CSongData& s) { return s.SetEventData1(1, 0, 128); }},
      {"value pointing past the pool",
       [](CSongData& s) { return s.SetEventValue(1, 2, 10, 1u << 30); }},
      {"bytes of a note", [](CSongData& s) { return s.SetEventBytes(1, 0, "x"); }},
      {"text of a note", [](CSongData& s) { return s.SetEventText(1, 0, "x"); }},
      {"summary of a missing track",
       [](CSongData& s) { return s.SetTrackSummary(3, TrackSummary{}); }},
      {"melody track out of range", [](CSongData& s) { return s.SetMelodyTrack(3); }},
      {"lyric track out of range", [](CSongData& s) { return s.SetLyricTrack(-2); }},
      {"sync of a track with itself", [](CSongData& s) { return s.AutoSyncLyrics(1, 1, 0, -1); }},
      {"lyric range on a missing track",
       [](CSongData& s) { return s.InsertLyricRange(5, 0, 100, "a/b"); }},
      {"lyric range of no syllables",
       [](CSongData& s) { return s.InsertLyricRange(2, 0, 100, "//"); }},
      {"track import of no song file",
       [](CSongData& s) {
         // Four bytes that do not form a song file the import can read.
         const uint8_t junk[] = {'V', 'E', 'X', 'O'};
         return s.ImportTrackBytes(junk, 65535);
       }},
      {"track import of a missing file",
       [](CSongData& s) { return s.ImportTrack("/nonexistent/song.vx3", kFileVx3, 65535); }},
      {"track import of a missing karaoke file",
       [](CSongData& s) { return s.ImportTrack("/nonexistent/song.kar", kFileKaraoke, 2); }},
      {"lyric text that cannot be read",
       [](CSongData& s) { return s.ImportLyricText("/nonexistent/words.txt"); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    CSongData song;
    MakeEditSong(song, {{0, 120}, {240, 120}});
    // The text at tick 300 becomes index 2, giving rows such as the pool value and note bytes
    // cases an event with pool bytes.
    song.InsertEvent(1, 300, 0, 4, "abc", kKindText);
    // Set here so a refusal that marks the song changed would fail the check below.
    song.unchanged = 1;
    // The encoded file is the snapshot that shows nothing at all changed, not just the fields
    // checked by hand.
    auto before = EncodeVexoDataFile(song);
    ASSERT_TRUE(before);
    EXPECT_EQ(row.op(song), 0);
    EXPECT_EQ(song.unchanged, 1);
    EXPECT_EQ(EncodeVexoDataFile(song), before);
    EXPECT_EQ(CheckSongInvariants(song), "");
  }
  // Without a song every operation refuses.
  CSongData none;
  EXPECT_EQ(none.AddEvent(0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(none.InsertLyricRange(0, 0, -1, "a"), 0);
  EXPECT_EQ(none.ImportLyricBytes("a/b"), 0);
  EXPECT_EQ(none.RemoveLyricMarks(), 0);
  EXPECT_EQ(none.AutoInsertLyricMarks(100, 5000, 2, 4), 0);
  EXPECT_EQ(none.AlignLineBreaks(), 0);
  EXPECT_EQ(none.SetMelodyTrack(0), 0);
  EXPECT_EQ(none.InsertTrack(-1), 0);
  EXPECT_EQ(none.TrackCount(), 0);
}

// At tick 250 the rows expect index 4, the note at 200, or index 3, the syllable at 100, depending
// on the filter; with filter 4 the previous end is the syllable's 100 + 50 = 150 and the next tick
// is 300.
TEST(SongEdit, FindEventAtOverAllFilters) {
  // One track: note 0+100, line break and next line at 100, syllable 100+50,
  // note 200+60, syllable 300+40, a controller at 300.
  CSongData song;
  MakeEditSong(song);
  song.AddEvent(1, 0, 100, 0, NoteOn(0, 60, 100), kKindChannel);
  song.AddEvent(1, 100, 0, 0, 0, kKindLineBreak);
  song.AddEvent(1, 100, 0, 0, 0, kKindNextLine);
  song.InsertLyric(1, 100, 50, "a");
  song.AddEvent(1, 200, 60, 0, NoteOn(0, 62, 100), kKindChannel);
  song.InsertLyric(1, 300, 40, "b");
  song.AddEvent(1, 300, 0, 0, Message(0xB0, 7, 90), kKindChannel);
  // Seven events in tick order: note, line break, next line, syllable, note, syllable at index 5,
  // then the controller at 300.
  ASSERT_EQ(song.tracks[1].EventCount(), 7);
  struct Row {
    int32_t tick;
    uint8_t filter;
    int32_t found, previousEnd, nextTick;
  };
  const Row rows[] = {
      {250, 0, 4, 100, INT32_MAX},
      {250, 1, 3, 100, INT32_MAX},
      {250, 2, 4, 100, INT32_MAX},
      {250, 3, 4, 100, INT32_MAX},
      {250, 4, 4, 150, 300},
      {250, 5, 3, 0, 300},
      {250, 6, 4, 150, 300},
      {250, 7, 4, 150, 300},
      {250, 8, 4, 260, INT32_MAX},
      {250, 9, 3, 100, INT32_MAX},
      {250, 10, 4, 260, INT32_MAX},
      {250, 11, 4, 260, INT32_MAX},
      {250, 12, 4, 150, 300},
      {250, 13, 3, 150, 300},
      {250, 14, 4, 150, 300},
      {250, 15, 4, 150, 300},
      // The first event found: no previous end unless it counts itself.
      {50, 0, 0, 0, 200},
      {50, 8, 0, 100, 200},
      {50, 1, -1, 0, 200},
      {50, 13, -1, 0, 100},
      // A syllable at the tick itself is at or before it.
      {300, 13, 5, 340, INT32_MAX},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("tick " + std::to_string(row.tick) + " filter " + std::to_string(row.filter));
    // Both outputs start at -1 so each row shows they are always written.
    int32_t previousEnd = -1, nextTick = -1;
    EXPECT_EQ(song.FindEventAt(1, row.tick, row.filter, &previousEnd, &nextTick), row.found);
    EXPECT_EQ(previousEnd, row.previousEnd);
    EXPECT_EQ(nextTick, row.nextTick);
    // The call without output pointers must find the same index.
    EXPECT_EQ(song.FindEventAt(1, row.tick, row.filter), row.found);
  }
  // A track that does not exist gives -1.
  EXPECT_EQ(song.FindEventAt(9, 0, 0), -1);
  EXPECT_EQ(CheckSongInvariants(song), "");
}

// Offsets and channel from a summary are written into the track's channel messages and then read
// back as zero.
TEST(SongEdit, TrackSummaryChangesTheTrack) {
  struct Row {
    const char* what;
    TrackSummary request;
    std::vector<uint32_t> expected; // the channel messages' data after the change
  };
  // Channel 255 in these rows leaves every channel nibble as it was, as the first four expected
  // lists show.
  auto request = [](int channel, int velocity, int key) {
    TrackSummary s;
    s.channel = static_cast<uint8_t>(channel);
    s.velocityOffset = static_cast<int8_t>(velocity);
    s.keyOffset = static_cast<int8_t>(key);
    return s;
  };
  // Velocity offsets reach note-on velocities, poly pressure and channel pressure, clamped to
  // 0..127 with a sounding note kept at least 1; program changes and the note-off's second byte
  // stay as they were.
  const Row rows[] = {
      {"velocity 120 + 20 gives 127; a velocity-0 note-off stays one",
       request(255, 20, 0),
       {Message(0xC0, 5), NoteOn(0, 60, 127), Message(0xA0, 60, 120), Message(0x90, 60, 0),
        Message(0x80, 64, 64), Message(0xD0, 127)}},
      {"a large negative velocity offset never silences a note",
       request(255, -127, 0),
       {Message(0xC0, 5), NoteOn(0, 60, 1), Message(0xA0, 60, 0), Message(0x90, 60, 0),
        Message(0x80, 64, 64), Message(0xD0, 0)}},
      {"a key offset moves note-offs with their note-ons",
       request(255, 0, 5),
       {Message(0xC0, 5), NoteOn(0, 65, 120), Message(0xA0, 65, 100), Message(0x90, 65, 0),
        Message(0x80, 69, 64), Message(0xD0, 110)}},
      {"keys clamp at 127",
       request(255, 0, 100),
       {Message(0xC0, 5), NoteOn(0, 127, 120), Message(0xA0, 127, 100), Message(0x90, 127, 0),
        Message(0x80, 127, 64), Message(0xD0, 110)}},
      {"a new channel for every channel message",
       request(4, 0, 0),
       {Message(0xC4, 5), NoteOn(4, 60, 120), Message(0xA4, 60, 100), Message(0x94, 60, 0),
        Message(0x84, 64, 64), Message(0xD4, 110)}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    CSongData song;
    MakeEditSong(song);
    // Program change, note-on, poly pressure, velocity-0 note-off, 0x80 note-off and channel
    // pressure, in that order, match the expected lists.
    song.AddEvent(1, 0, 0, 0, Message(0xC0, 5), kKindChannel);
    song.AddEvent(1, 0, 120, 0, NoteOn(0, 60, 120), kKindChannel);
    song.AddEvent(1, 60, 0, 0, Message(0xA0, 60, 100), kKindChannel);
    song.AddEvent(1, 120, 0, 0, Message(0x90, 60, 0), kKindChannel);
    song.AddEvent(1, 130, 0, 0, Message(0x80, 64, 64), kKindChannel);
    song.AddEvent(1, 140, 0, 0, Message(0xD0, 110), kKindChannel);
    ASSERT_EQ(song.SetTrackSummary(1, row.request), 1);
    std::vector<uint32_t> data;
    for (const auto& e : song.tracks[1].events)
      data.push_back(e.data);
    EXPECT_EQ(data, row.expected);
    // Offsets are applied to the events once, then stored as 0 so reading the summary again does
    // not apply them twice.
    EXPECT_EQ(song.tracks[1].summary.velocityOffset, 0);
    EXPECT_EQ(song.tracks[1].summary.keyOffset, 0);
    EXPECT_EQ(CheckSongInvariants(song), "");
  }
}

TEST(SongEdit, TrackSummaryProgramVolumePanAndName) {
  CSongData song;
  MakeEditSong(song);
  song.AddEvent(1, 0, 0, 0, Message(0xC2, 5), kKindChannel);
  song.AddEvent(1, 0, 120, 0, NoteOn(2, 60, 120), kKindChannel);
  // The volume controller comes after the note, so it does not count as the track's volume and
  // stays 10.
  song.AddEvent(1, 200, 0, 0, Message(0xB2, 7, 10), kKindChannel); // after the note: not it
  TrackSummary request;
  request.channel = 255;
  request.program = 33;
  request.volume = 90;
  request.pan = 255;
  request.name = "Lead voice";
  ASSERT_EQ(song.SetTrackSummary(1, request), 1);
  const Track& t = song.tracks[1];
  EXPECT_EQ(t.summary.program, 33);
  EXPECT_EQ(t.summary.volume, 90);
  EXPECT_EQ(t.summary.pan, 255);
  // Channel 255 in the request keeps channel 2, taken from the track's own events.
  EXPECT_EQ(t.summary.channel, 2);
  EXPECT_EQ(t.summary.name, "Lead voice");
  // Three events plus one name event and one volume controller set to 90 give 5, so program and
  // pan add none.
  ASSERT_EQ(t.EventCount(), 5);
  EXPECT_EQ(t.events[4].data, Message(0xB2, 7, 10));
  int names = 0, volumes = 0;
  for (const auto& e : t.events) {
    names += e.kind == kKindTrackName;
    volumes += e.kind == kKindChannel && e.data == Message(0xB2, 7, 90);
  }
  EXPECT_EQ(names, 1);
  EXPECT_EQ(volumes, 1);
  // A second name replaces the first event's text.
  request = TrackSummary{};
  request.channel = 255;
  request.name = "Lead";
  ASSERT_EQ(song.SetTrackSummary(1, request), 1);
  EXPECT_EQ(song.tracks[1].summary.name, "Lead");
  // A second name rewrites the existing name event, so the count stays 5.
  EXPECT_EQ(song.tracks[1].EventCount(), 5);
  EXPECT_EQ(CheckSongInvariants(song), "");
}

// A tempo at tick 480 on any track must retime events on all tracks, including after an unrelated
// later edit.
TEST(SongEdit, TempoEditsRetimeEveryTrack) {
  struct Row {
    const char* what;
    int16_t track;
    bool unrelatedEditAfter;
  };
  const Row rows[] = {
      {"a tempo on track 0", 0, false},
      {"a tempo on the melody track", 1, false},
      {"a tempo on the lyric track, then an unrelated edit", 2, true},
      {"a tempo on track 0, then an unrelated edit", 0, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    CSongData song;
    MakeEditSong(song, {{0, 120}, {960, 120}});
    AddLyricLines(song, {{{960, 120, "a"}}});
    ASSERT_EQ(song.AddEvent(row.track, 480, 0, 0, 300000, kKindTempo), 1);
    if (row.unrelatedEditAfter) {
      ASSERT_EQ(song.AddEvent(1, 1200, 10, 0, NoteOn(0, 40, 90), kKindChannel), 1);
    }
    // Returns the note at tick 960 on track 1, or the first event if it is not found, so a failed
    // lookup shows as a wrong value rather than a crash.
    auto note = [&]() -> const SongEvent& {
      for (const auto& e : song.tracks[1].events)
        if (e.tick == 960 && e.kind == kKindChannel)
          return e;
      return song.tracks[1].events.front();
    };
    // 480 ticks at 600000, then 480 at 300000: 2400 + 1200 ms.
    EXPECT_EQ(note().ms, 3600u);
    // The 120-tick note runs wholly at 300000, half the 600000 rate, so it takes 600 / 2 = 300 ms.
    EXPECT_EQ(note().durationMs, 300u);
    EXPECT_EQ(song.tracks[2].events.back().ms, 3600u);
    EXPECT_EQ(CheckSongInvariants(song), "");
    // The tempo goes again: the song is timed as before.
    const int32_t tempoIndex = row.track == 0 ? 3 : row.track == 1 ? 1 : 0;
    ASSERT_EQ(song.tracks[row.track].events[tempoIndex].kind, kKindTempo);
    ASSERT_EQ(song.DeleteEvent(row.track, tempoIndex), 1);
    // Without the tempo all 960 ticks run at 5 ms each, giving 4800 ms.
    EXPECT_EQ(note().ms, 4800u);
    EXPECT_EQ(CheckSongInvariants(song), "");
  }
}

// NewSong drops the old title and tracks and builds a song with a single tempo.
TEST(SongEdit, NewSongStartsAfresh) {
  CSongData song;
  MakeEditSong(song, {{0, 120}});
  song.title = "old";
  ASSERT_EQ(song.NewSong("new.vx3"), 1);
  EXPECT_EQ(song.title, "");
  EXPECT_EQ(song.TrackCount(), 2);
  EXPECT_EQ(song.melodyTrack, 1);
  EXPECT_EQ(song.lyricTrack, 1);
  EXPECT_EQ(song.tracks[1].EventCount(), 0);
  ASSERT_EQ(song.tracks[0].EventCount(), 3);
  EXPECT_EQ(song.tempoMap.size(), 1u);
  EXPECT_EQ(song.tempoMap[0].usPerQuarter, 600000);
  EXPECT_EQ(song.MeasureLenAt(0), 480);
  // A freshly made song counts as unchanged, unlike an edited one.
  EXPECT_EQ(song.unchanged, 1);
  EXPECT_EQ(CheckSongInvariants(song), "");
}

} // namespace
} // namespace core

namespace core {
namespace {

// One syllable's text edited 20,000 times, on the lyric track and on
// another, with a second syllable and text waiting past the last one on the
// other track: every edit is taken, the texts stay, the song stays whole and
// a save and reload keep it.
TEST(SongEdit, ASyllablesTextEditedTwentyThousandTimesNeverRunsOutOfRoom) {
  CSongData song;
  testing::MakeEditSong(song, {{0, 120}, {240, 120}});
  AddLyricLines(song, {{{0, 120, "twin"}, {240, 120, "kle"}}});
  // Picks whichever of tracks 1 and 2 is not the lyric track.
  const int16_t other = song.lyricTrack == 1 ? 2 : 1;
  ASSERT_EQ(song.InsertLyric(other, 0, 120, "la"), 1);
  ASSERT_EQ(song.InsertLyric(other, 480, 120, "stays"), 1);
  // Returns the track's event count when no syllable exists, which the ASSERT_LT below catches.
  auto firstSyllable = [](const CSongData& s, int16_t track) {
    int32_t i = 0;
    while (i < s.tracks[track].EventCount() &&
           s.tracks[track].events[static_cast<size_t>(i)].kind != kKindSyllable)
      ++i;
    return i;
  };
  for (int16_t track : {song.lyricTrack, other}) {
    SCOPED_TRACE(track);
    const int32_t index = firstSyllable(song, track);
    ASSERT_LT(index, song.tracks[track].EventCount());
    // Each edit must succeed and read back at once; 20,000 edits with texts of growing length
    // check that the text store never runs out of room.
    for (int i = 0; i < 20000; ++i) {
      const std::string text = "edit" + std::to_string(i);
      ASSERT_EQ(song.SetEventText(track, index, text), 1) << i;
      ASSERT_EQ(song.SyllableText(track, song.tracks[track].events[static_cast<size_t>(index)]),
                text)
          << i;
      // Checking the invariants every 5000 edits catches a broken song near where it broke without
      // checking on every pass.
      if (i % 5000 == 0)
        ASSERT_EQ(CheckSongInvariants(song), "") << i;
    }
    EXPECT_EQ(CheckSongInvariants(song), "");
  }
  const Track& t = song.tracks[other];
  // Searches back for the last syllable, stopping at index 0.
  int32_t last = t.EventCount() - 1;
  while (last > 0 && t.events[static_cast<size_t>(last)].kind != kKindSyllable)
    --last;
  EXPECT_EQ(song.SyllableText(other, t.events[static_cast<size_t>(last)]), "stays");
  // Text past the last syllable waits for syllables to come: dropping the
  // unused text keeps it.
  song.tracks[other].text += "waiting";
  EXPECT_TRUE(song.DropUnusedText(other));
  EXPECT_TRUE(song.tracks[other].text.ends_with("waiting"));
  // After 20,000 edits the track text must still be small, so the old edited texts were dropped
  // while "waiting" and "stays" remain.
  EXPECT_LT(song.tracks[other].text.size(), 100u);
  EXPECT_EQ(song.SyllableText(other, t.events[static_cast<size_t>(last)]), "stays");
  const std::string file = ::testing::TempDir() + "/syllable-edits.vx3";
  // Saves in the kSaveV350First kind; a positive return is success.
  ASSERT_GT(song.SaveByKind(file, kSaveV350First), 0);
  CSongData again;
  ASSERT_EQ(again.LoadByExtension(file), 1);
  for (int16_t track : {song.lyricTrack, other}) {
    const int32_t index = firstSyllable(again, track);
    ASSERT_LT(index, again.tracks[track].EventCount());
    // After reload, both tracks show the last edit, "edit19999".
    EXPECT_EQ(again.SyllableText(track, again.tracks[track].events[static_cast<size_t>(index)]),
              "edit19999");
  }
  // Removes the temporary file so reruns start without it.
  std::remove(file.c_str());
}

} // namespace
} // namespace core
