// The song's editing operations on events and tracks: insert, delete, move
// and change events, change a track's summary, start a new song, choose the
// melody and lyric tracks and find events by tick. The lyric operations are
// in songlyrics.cpp.
#include "core/songdata.h"
#include "platform/sys/midi_message.h"

#include <algorithm>
#include <climits>
#include <map>
#include <new>

namespace core {

namespace midi = sys::midi;

namespace {

// The highest tick an edit stores: events keep ticks as unsigned 32-bit values, but TickToMs and
// FindInsertIndex take int32_t, so every edited tick is kept inside the signed range.
constexpr int32_t kMaxEditTick = INT32_MAX;

// Takes 64-bit sums such as tick plus duration, so an end past the limit saturates instead of
// wrapping, and a negative tick becomes 0; for example 2147483000 + 1000 gives 2147483647.
int32_t ClampTick(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, kMaxEditTick));
}

// The kinds that feed the tempo map and the signature lists; an edit of one of them retimes every
// track through RetimeSong, not just the edited one.
bool IsTimingKind(uint8_t kind) {
  return kind == kKindTimeSignature || kind == kKindTempo || kind == kKindKeySignature;
}

// The kinds from syllable to next-line, which together make up the lyric lines; on the lyric track
// an edit of one of them rebuilds the line table.
bool IsLineKind(uint8_t kind) {
  return kind >= kKindSyllable && kind <= kKindNextLine;
}

// Keeps a shifted data byte inside low..127; a low of 1 lets a velocity offset lower a sounding
// note-on but never turn it into a note-off.
uint8_t ClampByte(int v, int low) {
  return static_cast<uint8_t>(std::clamp(v, low, 127));
}

} // namespace

// A syllable's data holds its pool offset in the low 16 bits and its length in the high 16 bits;
// for example 0x0003000A is offset 10, length 3, ending at 13, and a 16-byte pool then has 3
// pending bytes.
bool CSongData::HasPendingText(int16_t track) const {
  if (!HasTrack(track))
    return false;
  size_t end = 0;
  for (const auto& e : tracks[track].events)
    if (e.kind == kKindSyllable)
      end = std::max<size_t>(end, (e.data & 0xFFFF) + (e.data >> 16));
  return tracks[track].text.size() > end;
}

// Only the tick fields and imageAction are settled here: the tick is clamped, a negative duration
// becomes 0, and imageAction survives only on image events; ms and durationMs are filled in by
// InsertRaw or the caller.
SongEvent CSongData::MakeEvent(int32_t tick, int32_t duration, uint16_t length, uint32_t data,
                               uint8_t kind, uint8_t imageAction) const {
  SongEvent e;
  e.tick = static_cast<uint32_t>(ClampTick(tick));
  e.duration = static_cast<uint32_t>(std::max(duration, 0));
  e.length = length;
  e.data = data;
  e.kind = kind;
  e.imageAction = kind == kKindImage ? imageAction : 0;
  return e;
}

// Places the event exactly at index (count means append) without checking the sort order or doing
// the after-edit work; callers choose a sorted index and call EventsEdited themselves. Gives 1, or
// 0 for a bad track or index or when memory runs out.
int CSongData::InsertRaw(int16_t track, int32_t index, const SongEvent& in) {
  if (!HasTrack(track) || index < 0 || index > tracks[track].EventCount())
    return 0;
  Track& t = tracks[track];
  SongEvent e = in;
  // The times come from the current tempo map, so a timing event inserted here is correct only
  // once RetimeSong has rebuilt the map.
  int32_t ms = TickToMs(ClampTick(e.tick));
  e.ms = static_cast<uint32_t>(ms);
  e.durationMs =
      static_cast<uint32_t>(std::max(0, TickToMs(ClampTick(int64_t{e.tick} + e.duration)) - ms));
  try {
    // Growing in steps of 128 before the insert means the insert itself never allocates; a
    // bad_alloc from the reserve leaves the events as they were and gives 0.
    if (t.events.size() + 1 >= t.events.capacity())
      t.events.reserve(t.events.size() + 1 + 128);
    t.events.insert(t.events.begin() + index, e);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // eventCapacity never falls below the number of events the track now holds.
  t.eventCapacity = std::max<int32_t>(t.eventCapacity, t.EventCount());
  return 1;
}

// The sorted place is chosen by FindInsertIndex from the tick and kind alone; gives that index, or
// -1 when the track is missing or the insert is refused.
int32_t CSongData::InsertSorted(int16_t track, const SongEvent& e) {
  if (!HasTrack(track))
    return -1;
  int32_t index = FindInsertIndex(track, static_cast<int32_t>(e.tick), e.kind);
  return InsertRaw(track, index, e) ? index : -1;
}

// A tempo or signature change moves the milliseconds of every later event on every track, so the
// maps are rebuilt from all tracks before each track's event times and end times are recomputed.
void CSongData::RetimeSong() {
  BuildTempoMaps(true);
  for (int16_t t = 0; t < TrackCount(); ++t) {
    ComputeEventTimes(t);
    UpdateTrack(t);
  }
}

// The order matters: the song is retimed first, so that the rebuilt lines and the track's end
// times use the new milliseconds; MarkEdited comes last and flags the song for preparation again.
void CSongData::EventsEdited(int16_t track, bool timing, bool lines) {
  if (timing)
    RetimeSong();
  if (lines && IsLyricTrack(track))
    RebuildLyricLines(track);
  UpdateTrack(track);
  ComputeSummary(track);
  MarkEdited();
}

int CSongData::InsertEventAt(int16_t track, int32_t index, int32_t tick, int32_t duration,
                             uint16_t length, uint32_t data, uint8_t kind, uint8_t imageAction) {
  if (!loaded || !HasTrack(track) || index < 0 || index > tracks[track].EventCount())
    return 0;
  SongEvent e = MakeEvent(tick, duration, length, data, kind, imageAction);
  // An index that would break the order gives way to the event's sorted place.
  const auto& events = tracks[track].events;
  // Example: asking for index 0 with an event at tick 100 when events[0] sits at tick 50 makes
  // SortsBefore(events[0], e) true, so the index falls back to the sorted place.
  if ((index > 0 && SortsBefore(e, events[index - 1])) ||
      (index < tracks[track].EventCount() && SortsBefore(events[index], e)))
    index = FindInsertIndex(track, tick, kind);
  if (!InsertRaw(track, index, e))
    return 0;
  // Text appended to the pool for a syllable not yet inserted would be lost
  // by a rebuild now; the syllable's own insert rebuilds the lines.
  EventsEdited(track, IsTimingKind(kind), IsLineKind(kind) && !HasPendingText(track));
  return 1;
}

// Places the event at the index FindInsertIndex gives and otherwise behaves exactly as
// InsertEventAt.
int CSongData::AddEvent(int16_t track, int32_t tick, int32_t duration, uint16_t length,
                        uint32_t data, uint8_t kind, uint8_t imageAction) {
  if (!loaded || !HasTrack(track))
    return 0;
  return InsertEventAt(track, FindInsertIndex(track, tick, kind), tick, duration, length, data,
                       kind, imageAction);
}

// The bytes go into the data pool first, so that the event can carry their offset; a zero length
// with null bytes is allowed. If the insert is refused, the pool is cut back to its old size so
// that no orphan bytes stay behind.
int CSongData::InsertEvent(int16_t track, int32_t tick, int32_t duration, uint16_t length,
                           const void* bytes, uint8_t kind, uint8_t imageAction) {
  if (!loaded || !HasTrack(track) || !IsPoolKind(kind) || (length && !bytes))
    return 0;
  const size_t poolSize = dataPool.size();
  auto offset = AddPoolBytes(bytes, length);
  if (!offset)
    return 0;
  if (InsertSorted(track, MakeEvent(tick, duration, length, *offset, kind, imageAction)) < 0) {
    dataPool.resize(poolSize);
    return 0;
  }
  EventsEdited(track, false, false);
  return 1;
}

// Builds a new pool that holds each distinct syllable text once, in event order, then the pending
// tail. Example: pool "abcXYZdef" with syllables (0,3) and (6,3) becomes "abcdef", and (6,3) is
// renumbered to (3,3).
bool CSongData::DropUnusedText(int16_t track) {
  if (!HasTrack(track) || IsLyricTrack(track))
    return false;
  Track& t = tracks[track];
  size_t end = 0;
  for (const SongEvent& e : t.events)
    if (e.kind == kKindSyllable)
      end = std::max<size_t>(end, (e.data & 0xFFFF) + (e.data >> 16));
  std::string pool;
  // Syllables with equal data share a single copy of their text in the new pool, so duplicated
  // syllables do not grow it.
  std::map<uint32_t, uint32_t> moved; // a syllable's old data, its new data
  try {
    for (const SongEvent& e : t.events) {
      if (e.kind != kKindSyllable || moved.count(e.data))
        continue;
      const std::string_view text = SyllableText(track, e);
      moved[e.data] = static_cast<uint32_t>(pool.size()) | static_cast<uint32_t>(text.size()) << 16;
      pool.append(text);
    }
    // Copies everything from the old end of the used text onward: text already appended for a
    // syllable still to be inserted.
    if (end < t.text.size())
      pool.append(t.text, end);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // A pool that would not shrink is left untouched, and false tells the caller that no room was
  // made.
  if (pool.size() >= t.text.size())
    return false;
  // Every syllable's data is a key in moved, because the loop above visited each syllable.
  for (SongEvent& e : t.events)
    if (e.kind == kKindSyllable)
      e.data = moved[e.data];
  t.text = std::move(pool);
  return true;
}

int CSongData::InsertLyric(int16_t track, int32_t tick, int32_t duration, std::string_view text) {
  // A single text longer than the 16-bit pool limit can never fit, however much of the pool is
  // dropped.
  if (!loaded || !HasTrack(track) || text.size() > kTextPoolLimit)
    return 0;
  // Room made first: the pool's size before the append is what a refused
  // insert goes back to.
  if (tracks[track].text.size() + text.size() > kTextPoolLimit && !DropUnusedText(track))
    return 0;
  const size_t textSize = tracks[track].text.size();
  auto offset = AddTrackText(track, text);
  if (!offset)
    return 0;
  // The same packing HasPendingText reads: the offset in the low 16 bits, the length in the high
  // 16 bits.
  uint32_t data = *offset | static_cast<uint32_t>(text.size()) << 16;
  if (InsertSorted(track, MakeEvent(tick, duration, 0, data, kKindSyllable, 0)) < 0) {
    tracks[track].text.resize(textSize);
    return 0;
  }
  EventsEdited(track, false, true);
  return 1;
}

// index may equal the event count: that case appends a default note. Any other index copies the
// event to that same index, so the copy sits just before the original and both compare equal.
int CSongData::DuplicateEvent(int16_t track, int32_t index) {
  if (!loaded || !HasTrack(track) || index < 0 || index > tracks[track].EventCount())
    return 0;
  Track& t = tracks[track];
  if (index == t.EventCount()) {
    // A default note at the track's end: one quarter of middle C at full
    // velocity on the track's channel.
    uint8_t channel = t.summary.channel & 0x0F;
    // The channel message packs the status in byte 0, the note in byte 1 and the velocity in byte
    // 2: here a note-on, note 60, velocity 127.
    uint32_t data = (0x90u | channel) | 60u << 8 | 127u << 16;
    SongEvent e = MakeEvent(t.endTick, ticksPerQuarter, 0, data, kKindChannel, 0);
    if (!InsertRaw(track, t.EventCount(), e))
      return 0;
    EventsEdited(track, false, false);
    return 1;
  }
  SongEvent copy = t.events[index];
  if (IsLineKind(copy.kind)) {
    // Lyric events are duplicated as a placeholder syllable at the same time.
    return InsertLyric(track, static_cast<int32_t>(copy.tick), static_cast<int32_t>(copy.duration),
                       "***");
  }
  const size_t poolSize = dataPool.size();
  // A pool-kind copy gets bytes of its own, so changing one event later leaves the other alone.
  // The bytes are copied into a string first, because AddPoolBytes may grow dataPool and
  // invalidate the view PoolBytes returned.
  if (IsPoolKind(copy.kind)) {
    std::string bytes(PoolBytes(copy));
    auto offset = AddPoolBytes(bytes.data(), bytes.size());
    if (!offset)
      return 0;
    copy.data = *offset;
    copy.length = static_cast<uint16_t>(bytes.size());
  }
  if (!InsertRaw(track, index, copy)) {
    dataPool.resize(poolSize);
    return 0;
  }
  EventsEdited(track, IsTimingKind(copy.kind), false);
  return 1;
}

// Event checks both the track and the index. The kind is read before the erase, because e points
// into the vector. Pool bytes and text stay in their pools.
int CSongData::DeleteEvent(int16_t track, int32_t index) {
  if (!loaded)
    return 0;
  const SongEvent* e = Event(track, index);
  if (!e)
    return 0;
  uint8_t kind = e->kind;
  tracks[track].events.erase(tracks[track].events.begin() + index);
  EventsEdited(track, IsTimingKind(kind), IsLineKind(kind));
  return 1;
}

// Recomputes the times for the new tick, then removes the event and reinserts it. upper_bound puts
// it after any events that compare equal, so a move to an occupied tick lands last among its
// peers.
int CSongData::MoveEvent(int16_t track, int32_t index, int32_t newTick) {
  if (!loaded || !Event(track, index))
    return 0;
  auto& events = tracks[track].events;
  SongEvent e = events[index];
  e.tick = static_cast<uint32_t>(ClampTick(newTick));
  const int32_t ms = TickToMs(ClampTick(e.tick));
  e.ms = static_cast<uint32_t>(ms);
  e.durationMs =
      static_cast<uint32_t>(std::max(0, TickToMs(ClampTick(int64_t{e.tick} + e.duration)) - ms));
  // After the erase the array has room for the event again: the insert
  // neither allocates nor fails.
  events.erase(events.begin() + index);
  auto at = std::upper_bound(events.begin(), events.end(), e, SortsBefore);
  events.insert(at, e);
  EventsEdited(track, IsTimingKind(e.kind), IsLineKind(e.kind));
  return 1;
}

int CSongData::ShiftEvents(int16_t track, int32_t first, int32_t last, int32_t delta) {
  if (!loaded || !Event(track, first))
    return 0;
  auto& events = tracks[track].events;
  // last -1 means through the track's last event.
  if (last == -1)
    last = tracks[track].EventCount() - 1;
  if (last < first || last >= tracks[track].EventCount())
    return 0;
  int64_t shift = delta;
  // The range never begins before tick 0.
  if (int64_t{events[first].tick} + shift < 0)
    shift = -int64_t{events[first].tick};
  bool timing = false, lines = false;
  for (int32_t i = first; i <= last; ++i) {
    events[i].tick = static_cast<uint32_t>(ClampTick(int64_t{events[i].tick} + shift));
    timing |= IsTimingKind(events[i].kind);
    lines |= IsLineKind(events[i].kind);
  }
  // The shifted range may now pass events outside it, so the whole track is re-sorted; a stable
  // sort keeps equal events in their order. ComputeEventTimes follows because EventsEdited retimes
  // only for timing kinds.
  std::stable_sort(events.begin(), events.end(), SortsBefore);
  ComputeEventTimes(track);
  EventsEdited(track, timing, lines);
  return 1;
}

// Only the duration and its milliseconds change, so the event keeps its place in the order.
int CSongData::SetEventLength(int16_t track, int32_t index, int32_t duration) {
  if (!loaded || !Event(track, index))
    return 0;
  SongEvent& e = tracks[track].events[index];
  e.duration = static_cast<uint32_t>(std::max(duration, 0));
  int32_t ms = TickToMs(ClampTick(e.tick));
  e.ms = static_cast<uint32_t>(ms);
  e.durationMs =
      static_cast<uint32_t>(std::max(0, TickToMs(ClampTick(int64_t{e.tick} + e.duration)) - ms));
  EventsEdited(track, false, false);
  return 1;
}

int CSongData::SetEventChannel(int16_t track, int32_t index, uint8_t channel) {
  const SongEvent* e = loaded ? Event(track, index) : nullptr;
  if (!e || e->kind != kKindChannel || channel > 15)
    return 0;
  SongEvent& m = tracks[track].events[index];
  // The channel is the low nibble of the status byte; the message type in the high nibble stays.
  m.data = (m.data & ~0x0Fu) | channel;
  EventsEdited(track, false, false);
  return 1;
}

int CSongData::SetEventData1(int16_t track, int32_t index, uint8_t value) {
  const SongEvent* e = loaded ? Event(track, index) : nullptr;
  if (!e || e->kind != kKindChannel || value > 127)
    return 0;
  SongEvent& m = tracks[track].events[index];
  // Data byte 1 (for example the note) lives in bits 8-15.
  m.data = (m.data & ~0xFF00u) | uint32_t{value} << 8;
  EventsEdited(track, false, false);
  return 1;
}

int CSongData::SetEventData2(int16_t track, int32_t index, uint8_t value) {
  const SongEvent* e = loaded ? Event(track, index) : nullptr;
  if (!e || e->kind != kKindChannel || value > 127)
    return 0;
  SongEvent& m = tracks[track].events[index];
  // Data byte 2 (for example the velocity) lives in bits 16-23.
  m.data = (m.data & ~0xFF0000u) | uint32_t{value} << 16;
  EventsEdited(track, false, false);
  return 1;
}

int CSongData::SetEventValue(int16_t track, int32_t index, uint16_t length, uint32_t data) {
  const SongEvent* e = loaded ? Event(track, index) : nullptr;
  if (!e)
    return 0;
  // References into a pool must stay inside it.
  if (IsPoolKind(e->kind) && (data > dataPool.size() || length > dataPool.size() - data))
    return 0;
  if (e->kind == kKindSyllable) {
    const size_t size = tracks[track].text.size();
    size_t offset = data & 0xFFFF, len = data >> 16;
    if (offset > size || len > size - offset)
      return 0;
  }
  SongEvent& m = tracks[track].events[index];
  m.length = length;
  m.data = data;
  EventsEdited(track, IsTimingKind(m.kind), IsLineKind(m.kind));
  return 1;
}

int CSongData::SetEventBytes(int16_t track, int32_t index, std::string_view text) {
  const SongEvent* e = loaded ? Event(track, index) : nullptr;
  // The text and its terminating zero must fit the 16-bit length. The new bytes are appended, and
  // the old ones stay in the pool.
  if (!e || !IsPoolKind(e->kind) || text.size() + 1 > kPoolItemLimit)
    return 0;
  std::string bytes(text);
  bytes.push_back('\0');
  auto offset = AddPoolBytes(bytes.data(), bytes.size());
  if (!offset)
    return 0;
  SongEvent& m = tracks[track].events[index];
  m.data = *offset;
  m.length = static_cast<uint16_t>(bytes.size());
  EventsEdited(track, false, false);
  return 1;
}

int CSongData::SetEventText(int16_t track, int32_t index, std::string_view text) {
  const SongEvent* e = loaded ? Event(track, index) : nullptr;
  if (!e || e->kind != kKindSyllable)
    return 0;
  auto offset = AddTrackText(track, text);
  // When the append does not fit, the pool is compacted and the append is tried once more;
  // DropUnusedText refuses the lyric track, so there a full pool means 0.
  if (!offset && DropUnusedText(track))
    offset = AddTrackText(track, text);
  if (!offset)
    return 0;
  SongEvent& m = tracks[track].events[index];
  m.data = *offset | static_cast<uint32_t>(text.size()) << 16;
  EventsEdited(track, false, true);
  return 1;
}

int CSongData::SetTrackSummary(int16_t track, const TrackSummary& request) {
  if (!loaded || !HasTrack(track))
    return 0;
  Track& t = tracks[track];
  auto& events = t.events;
  uint8_t channel = t.summary.channel;
  // A channel above 15 asks for no change. A new channel is written into every channel message of
  // the track.
  if (request.channel <= 15 && request.channel != t.summary.channel) {
    channel = request.channel;
    for (auto& e : events)
      if (e.kind == kKindChannel)
        e.data = (e.data & ~0x0Fu) | channel;
  }
  if (request.velocityOffset != 0 || request.keyOffset != 0) {
    const int dv = request.velocityOffset, dk = request.keyOffset;
    for (auto& e : events) {
      if (e.kind != kKindChannel)
        continue;
      const uint8_t type = midi::TypeOf(e.Status());
      uint32_t d1 = e.Data1(), d2 = e.Data2();
      // A velocity offset changes only sounding notes, and never silences
      // one: a note-on of velocity 0 is a note-off and stays one.
      if (dv && type == midi::kNoteOn && d2 != 0)
        d2 = ClampByte(static_cast<int>(d2) + dv, 1);
      else if (dv && type == midi::kPolyPressure)
        d2 = ClampByte(static_cast<int>(d2) + dv, 0);
      else if (dv && type == midi::kChannelPressure)
        d1 = ClampByte(static_cast<int>(d1) + dv, 0);
      // Note-offs move with their note-ons.
      if (dk && (type == midi::kNoteOff || type == midi::kNoteOn || type == midi::kPolyPressure))
        d1 = ClampByte(static_cast<int>(d1) + dk, 0);
      // The status byte and the top byte are kept; only the two data bytes are replaced.
      e.data = (e.data & 0xFF0000FFu) | d1 << 8 | d2 << 16;
    }
  }
  // Program, volume and pan: the first such message before the first note,
  // or a new one at the track's beginning.
  auto setFirst = [&](uint8_t value, uint8_t type, int controller) {
    // 255 in a summary means none, so any value above 127 leaves the track as it is and counts as
    // success.
    if (value > 127)
      return true;
    for (auto& e : events) {
      if (e.kind != kKindChannel)
        continue;
      const uint8_t st = midi::TypeOf(e.Status());
      // Only messages before the first sounding note count; a later program or controller change
      // is never overwritten.
      if (st == midi::kNoteOn && e.Data2() != 0)
        break;
      if (st == type && (controller < 0 || e.Data1() == controller)) {
        if (controller < 0)
          e.data = (e.data & 0xFFFF00FFu) | uint32_t{value} << 8;
        else
          e.data = (e.data & 0xFF00FFFFu) | uint32_t{value} << 16;
        return true;
      }
    }
    // No such message came before the first note, so a new one is built on the track's channel and
    // inserted at tick 0.
    uint32_t data = controller < 0
                        ? (type | channel) | uint32_t{value} << 8
                        : (type | channel) | uint32_t(controller) << 8 | uint32_t{value} << 16;
    SongEvent e = MakeEvent(0, 0, 0, data, kKindChannel, 0);
    // The first place at tick 0 that the order allows (after line events).
    auto it = std::lower_bound(events.begin(), events.end(), e, SortsBefore);
    return InsertRaw(track, static_cast<int32_t>(it - events.begin()), e) != 0;
  };
  // The && stops at the first failed insert, so the settings after it are not tried and the result
  // is 0.
  bool ok = setFirst(request.volume, midi::kControlChange, midi::kVolume) &&
            setFirst(request.pan, midi::kControlChange, midi::kPan) &&
            setFirst(request.program, midi::kProgramChange, -1);
  if (ok && !request.name.empty()) {
    // The name is cut to 31 bytes and ends with a zero in the pool; the old name's bytes stay
    // where they were.
    std::string name = request.name.substr(0, kTrackNameSize);
    name.push_back('\0');
    auto offset = AddPoolBytes(name.data(), name.size());
    ok = offset.has_value();
    if (ok) {
      // A track-name event is reused only when it comes before the first sounding note; otherwise
      // a new one goes in at tick 0.
      auto it = std::find_if(events.begin(), events.end(), [](const SongEvent& e) {
        return e.kind == kKindTrackName || e.IsSoundingNoteOn();
      });
      if (it != events.end() && it->kind == kKindTrackName) {
        it->data = *offset;
        it->length = static_cast<uint16_t>(name.size());
      } else {
        SongEvent e =
            MakeEvent(0, 0, static_cast<uint16_t>(name.size()), *offset, kKindTrackName, 0);
        auto at = std::lower_bound(events.begin(), events.end(), e, SortsBefore);
        ok = InsertRaw(track, static_cast<int32_t>(at - events.begin()), e) != 0;
      }
    }
  }
  EventsEdited(track, false, false);
  // A track without channel messages keeps the channel asked for, for the
  // notes added to it later.
  if (request.channel <= 15 && std::none_of(events.begin(), events.end(), [](const SongEvent& e) {
        return e.kind == kKindChannel;
      }))
    t.summary.channel = request.channel;
  return ok ? 1 : 0;
}

// Reset clears the previous song. loaded is set before the tracks exist, so that the later edits
// of the song are accepted.
int CSongData::NewSong(const std::string& file) {
  Reset();
  path = file;
  loaded = 1;
  try {
    tracks.resize(2);
    dataPool.reserve(1024);
  } catch (const std::bad_alloc&) {
    Reset();
    return 0;
  }
  // MIDI time-signature bytes: numerator 4, denominator 2 to the power 2, 24 clocks per click, and
  // 8 thirty-second notes per quarter.
  const uint32_t fourFour = 4u | 2u << 8 | 24u << 16 | 8u << 24;
  InsertSorted(0, MakeEvent(0, 0, 0, fourFour, kKindTimeSignature, 0));
  // 600000 microseconds per quarter is 100 quarters per minute.
  InsertSorted(0, MakeEvent(0, 0, 0, kDefaultTempo, kKindTempo, 0));
  InsertSorted(0, MakeEvent(0, 0, 0, 0, kKindKeySignature, 0));
  melodyTrack = 1;
  lyricTrack = 1;
  // The three events were inserted without after-edit work, so the maps and times are built here
  // once.
  RetimeSong();
  RebuildLyricLines(1);
  ComputeSummary(0);
  ComputeSummary(1);
  preparedForPlay = 0;
  // A fresh song counts as unchanged and unprepared, which is why MarkEdited is not called.
  unchanged = 1;
  return 1;
}

int CSongData::SetMelodyTrack(int16_t track) {
  if (!loaded || !HasTrack(track))
    return 0;
  // Only the index is stored; no events change and no retiming is needed.
  melodyTrack = static_cast<uint16_t>(track);
  MarkEdited();
  return 1;
}

int CSongData::SetLyricTrack(int16_t track) {
  if (!loaded || !HasTrack(track))
    return 0;
  lyricTrack = track;
  // Track 0 is the conductor track: as lyric track it means no lyrics.
  if (track > 0)
    RebuildLyricLines(track);
  else
    lyricsPresent = 0;
  MarkEdited();
  return 1;
}

// Gives the index of the last event before FindInsertIndex's place for a syllable at tick that
// matches filter bits 0-1 and lies at or before tick; -1 when none. Example: filter 5 searches
// backward and forward for syllables.
int32_t CSongData::FindEventAt(int16_t track, int32_t tick, uint8_t filter, int32_t* previousEnd,
                               int32_t* nextTick) const {
  if (previousEnd)
    *previousEnd = 0;
  if (nextTick)
    *nextTick = INT32_MAX;
  if (!HasTrack(track))
    return -1;
  const auto& events = tracks[track].events;
  auto isNote = [](const SongEvent& e) { return e.IsSoundingNoteOn(); };
  auto isSyllable = [](const SongEvent& e) { return e.kind == kKindSyllable; };
  auto matches = [&](const SongEvent& e) {
    switch (filter & 3) {
    case 0:
      return isNote(e);
    case 1:
      return isSyllable(e);
    default:
      return true;
    }
  };
  auto ofKind = [&](const SongEvent& e) { return (filter & 4) ? isSyllable(e) : isNote(e); };
  const int32_t insertAt = FindInsertIndex(track, tick, kKindSyllable);
  int32_t found = -1;
  for (int32_t i = insertAt - 1; i >= 0; --i) {
    if (matches(events[i]) && static_cast<int64_t>(events[i].tick) <= tick) {
      found = i;
      break;
    }
  }
  if (nextTick) {
    for (int32_t i = insertAt; i < static_cast<int32_t>(events.size()); ++i) {
      if (ofKind(events[i])) {
        *nextTick = static_cast<int32_t>(std::min<uint32_t>(events[i].tick, INT32_MAX));
        break;
      }
    }
  }
  // previousEnd stays 0 whenever no event was found: with bit 3 the loop starts at -1, without it
  // at -2, and a found index of 0 without bit 3 has nothing before it.
  if (previousEnd && !(!(filter & 8) && found == 0)) {
    for (int32_t i = (filter & 8) ? found : found - 1; i >= 0; --i) {
      if (ofKind(events[i])) {
        *previousEnd = ClampTick(int64_t{events[i].tick} + events[i].duration);
        break;
      }
    }
  }
  return found;
}

} // namespace core
