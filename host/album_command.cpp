/*
 * Serves the album command: probe and dump turn song files and album files into one line of JSON
 * each on standard output, and the other verbs go to the catalogue, internet and shell handlers. A
 * small writer builds the JSON, tracking with one flag whether a comma is due, and shows code-page
 * text as UTF-8 and raw bytes as hex. DumpAlbum chooses a reader by the file's magic and nests a
 * roll's unpacked album inside the roll's object. A handler's result of 2 means wrong usage and is
 * answered with the usage text.
 */
#include "host/album_command.h"

#include "album/albumformats.h"
#include "album/songprobe.h"
#include "platform/sys/codepage.h"
#include "platform/sys/json.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace host {
namespace {

// first_ is true right after an opening bracket or a key, so the next item writes no comma; every
// item clears it. Example: Open('{'), Number("a", 1), Number("b", 2), Close('}') gives
// {"a":1,"b":2}.
class Json {
public:
  explicit Json(int codePage) : codePage_(codePage) {}

  void Open(char bracket) {
    Comma();
    out_ += bracket;
    first_ = true;
  }
  void Close(char bracket) {
    out_ += bracket;
    // A closed container is an item itself, so its next sibling is preceded by a comma.
    first_ = false;
  }
  void Key(std::string_view key) {
    Comma();
    Quoted(key);
    out_ += ':';
    // Left true so the value written after the colon adds no comma.
    first_ = true;
  }
  // Code-page bytes, shown in UTF-8.
  void Text(std::string_view key, std::string_view bytes) {
    Key(key);
    Comma();
    Quoted(sys::ToUtf8(bytes, codePage_));
  }
  void Plain(std::string_view key, std::string_view ascii) {
    Key(key);
    Comma();
    Quoted(ascii);
  }
  void Number(std::string_view key, int64_t v) {
    Key(key);
    Comma();
    out_ += std::to_string(v);
  }
  void Bool(std::string_view key, bool v) {
    Key(key);
    Comma();
    out_ += v ? "true" : "false";
  }
  void NumberItem(int64_t v) {
    Comma();
    out_ += std::to_string(v);
  }
  // Moves the text out and leaves the writer moved-from; each caller takes once, at the end.
  std::string Take() { return std::move(out_); }

private:
  void Comma() {
    if (!first_)
      out_ += ',';
    first_ = false;
  }
  void Quoted(std::string_view utf8) { sys::AppendJsonString(out_, utf8); }

  int codePage_;
  std::string out_;
  bool first_ = true;
};

// Two lowercase digits per byte, high half first: {0x1f, 0xa0} gives "1fa0", and no bytes give an
// empty string.
std::string Hex(std::span<const uint8_t> bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

std::string Letter(char c) {
  // Printable ASCII (0x20 to 0x7E) shows as itself; any other byte, including a negative char,
  // shows as its two hex digits, so 'A' gives "A" and 0x80 gives "80".
  return c >= 0x20 && c < 0x7F ? std::string(1, c) : Hex({reinterpret_cast<uint8_t*>(&c), 1});
}

void RecordFields(Json& j, const album::SongRecord& r) {
  j.Number("number", r.number);
  j.Text("title", album::FieldText(r.title));
  j.Text("singer", album::FieldText(r.singer));
  j.Text("lyricist", album::FieldText(r.lyricist));
  j.Text("composer", album::FieldText(r.composer));
  j.Plain("songCode", Hex(r.songCode));
  // The category is the song code's byte at kSongCodeCategory, written as a number beside the
  // code's full hex.
  j.Number("category", r.songCode[album::kSongCodeCategory]);
  j.Text("excerpt", album::FieldText(r.excerpt));
  j.Plain("type", Letter(r.type));
  j.Text("fileName", album::FieldText(r.fileName));
}

void Records(Json& j, const std::vector<album::SongRecord>& records) {
  j.Key("records");
  j.Open('[');
  for (const album::SongRecord& r : records) {
    j.Open('{');
    RecordFields(j, r);
    j.Close('}');
  }
  j.Close(']');
}

void SubAlbums(Json& j, const std::vector<album::SubAlbumRecord>& subs) {
  j.Key("subAlbums");
  j.Open('[');
  for (const album::SubAlbumRecord& s : subs) {
    j.Open('{');
    j.Number("number", s.number);
    j.Text("albumPath", s.albumPath);
    j.Text("folder", s.folder);
    j.Number("songCount", s.songCount);
    j.Close('}');
  }
  j.Close(']');
}

void Entries(Json& j, const std::vector<album::SongIndexEntry>& entries) {
  j.Key("entries");
  j.Open('[');
  for (const album::SongIndexEntry& e : entries) {
    j.Open('{');
    j.Number("number", e.number);
    j.Number("subAlbum", e.subAlbum);
    j.Number("titleGroup", e.titleGroup);
    j.Number("position", e.position);
    j.Plain("type", Letter(e.type));
    j.Text("title", e.title);
    j.Text("fileName", e.fileName);
    j.Text("singer", e.singer);
    j.Plain("songCode", Hex(e.songCode));
    j.Close('}');
  }
  j.Close(']');
}

void Numbers(Json& j, std::string_view key, const std::vector<uint32_t>& numbers) {
  j.Key(key);
  j.Open('[');
  // Array items carry no key, so NumberItem adds only the comma rule and the digits.
  for (uint32_t n : numbers)
    j.NumberItem(n);
  j.Close(']');
}

const char* CodeText(int code) {
  switch (code) {
  case album::kAlbumWrongMagic:
    return "not an album file";
  case album::kAlbumShort:
    return "the file is cut short or damaged";
  case album::kAlbumTooLarge:
    return "a length in the file is larger than an album holds";
  // Any other code, listed elsewhere or not, reads as unreadable.
  default:
    return "unreadable";
  }
}

// The JSON of one album file, or the reader's code when it cannot be read.
int DumpAlbum(std::span<const uint8_t> bytes, int codePage, std::string& out) {
  Json j(codePage);
  j.Open('{');
  // Starts as wrong magic, so a file matching no magic returns that code. Each branch replaces it
  // with its reader's code, and fields are written only on kAlbumRead; otherwise the object stays
  // {}.
  int code = album::kAlbumWrongMagic;
  if (album::HasMagic(bytes, album::kLocalAlbumMagic)) {
    album::LocalAlbum a;
    if ((code = album::ReadLocalAlbum(bytes, a)) == album::kAlbumRead) {
      j.Plain("kind", "local album");
      j.Number("songCount", a.songCount);
      j.Number("totalSize", a.totalSize);
      j.Text("name", a.name);
      j.Text("folder", a.folder);
      j.Number("directIndex", a.directIndex);
      Records(j, a.records);
    }
  } else if (album::HasMagic(bytes, album::kInternetAlbumMagic)) {
    album::InternetAlbum a;
    if ((code = album::ReadInternetAlbum(bytes, a)) == album::kAlbumRead) {
      j.Plain("kind", "internet album");
      j.Number("stamp", a.stamp);
      j.Number("directIndex", a.directIndex);
      j.Text("baseLocation", a.baseLocation);
      Records(j, a.records);
    }
  } else if (album::HasMagic(bytes, album::kMasterAlbumMagicV20) ||
             album::HasMagic(bytes, album::kMasterAlbumMagicV21)) {
    album::MasterAlbum a;
    if ((code = album::ReadMasterAlbum(bytes, a)) == album::kAlbumRead) {
      j.Plain("kind", "master album");
      // Any version other than 20 is shown as 2.1.
      j.Plain("version", a.version == 20 ? "2.0" : "2.1");
      SubAlbums(j, a.subAlbums);
      Entries(j, a.entries);
    }
  } else if (album::HasMagic(bytes, album::kModeAlbumMagicV10) ||
             album::HasMagic(bytes, album::kModeAlbumMagicV11) ||
             album::HasMagic(bytes, album::kModeAlbumMagicV12)) {
    album::ModeAlbum a;
    if ((code = album::ReadModeAlbum(bytes, a)) == album::kAlbumRead) {
      j.Plain("kind", "mode album");
      // 10 and 11 are named; any other version is shown as 1.2.
      j.Plain("version", a.version == 10 ? "1.0" : a.version == 11 ? "1.1" : "1.2");
      j.Number("writtenAt", a.writtenAt);
      SubAlbums(j, a.subAlbums);
      Entries(j, a.entries);
      j.Bool("hasNewSongList", a.hasNewSongList);
      Numbers(j, "newSongs", a.newSongs);
    }
  } else if (album::HasMagic(bytes, album::kThunkMagic)) {
    album::ThunkFile t;
    if ((code = album::ReadThunkFile(bytes, t)) == album::kAlbumRead) {
      j.Plain("kind", "thunk");
      j.Key("rolls");
      j.Open('[');
      for (const album::RollEntry& r : t.rolls) {
        j.Open('{');
        j.Text("name", r.name);
        j.Number("stamp", r.stamp);
        j.Close('}');
      }
      j.Close(']');
      Numbers(j, "newSongs", t.newSongs);
    }
  } else if (album::HasMagic(bytes, album::kRollMagic)) {
    std::vector<uint8_t> inner;
    if ((code = album::UnpackRoll(bytes, inner)) == album::kAlbumRead) {
      std::string album;
      // The unpacked bytes are dumped as an album of their own, and that dump's code is what this
      // call returns, so a roll whose content fails still fails.
      code = DumpAlbum(inner, codePage, album);
      j.Plain("kind", "roll");
      j.Number("unpackedSize", static_cast<int64_t>(inner.size()));
      j.Key("album");
      // The inner JSON is a whole object placed as the value of the album key, so the outer object
      // is closed by hand rather than through the writer.
      out = j.Take() + album + "}";
      return code;
    }
  }
  // Also reached when a reader or the roll's unpacking failed; the returned code then makes Dump
  // print an error instead of this {}.
  j.Close('}');
  out = j.Take();
  return code;
}

int Probe(std::span<char*> files, int codePage) {
  int result = 0;
  for (const char* file : files) {
    album::SongRecord r;
    album::SongProbe p;
    // A file that cannot be probed is reported and skipped; the rest are still printed, and the
    // run ends with 1.
    if (!album::ProbeSongRecord(file, r, &p)) {
      std::fprintf(stderr, "vexo3: cannot probe %s: not a readable song file (.vx3, .sb3, .sw3)\n",
                   file);
      result = 1;
      continue;
    }
    Json j(codePage);
    j.Open('{');
    j.Text("file", file);
    // Any version other than kSongVersionV300 is shown as 3.50.
    j.Plain("version", p.version == album::kSongVersionV300 ? "3.00" : "3.50");
    j.Number("soundBankKind", p.bankKind);
    j.Plain("letter", Letter(r.type));
    j.Key("record");
    j.Open('{');
    RecordFields(j, r);
    j.Close('}');
    j.Close('}');
    std::printf("%s\n", j.Take().c_str());
  }
  return result;
}

int Dump(const char* file, int codePage) {
  std::optional<std::vector<uint8_t>> bytes = album::ReadAlbumFileBytes(file);
  if (!bytes) {
    std::fprintf(stderr, "vexo3: cannot read %s\n", file);
    return 1;
  }
  std::string json;
  int code = DumpAlbum(*bytes, codePage, json);
  // A reader failure prints its message instead of the partial JSON.
  if (code != album::kAlbumRead) {
    std::fprintf(stderr, "vexo3: cannot read %s: %s\n", file, CodeText(code));
    return 1;
  }
  std::printf("%s\n", json.c_str());
  return 0;
}

int Usage() {
  std::fprintf(stderr, "usage: vexo3 album probe [--codepage N] FILE...\n"
                       "       vexo3 album dump [--codepage N] FILE\n"
                       "       vexo3 album build DIR... [--add]\n"
                       "       vexo3 album import SRC DEST\n"
                       "       vexo3 album check|albums\n"
                       "       vexo3 album list [--album N]\n"
                       "       vexo3 album show NUMBER\n"
                       "       vexo3 album favourites [N]\n"
                       "       vexo3 album find TEXT [--singer|--text] [--album N|--favourites N] "
                       "[--category C]\n"
                       "       vexo3 album random|walk [--album N|--favourites N] [--category C]\n"
                       "       vexo3 album singers [POS]\n"
                       "       vexo3 album manager [--view N]\n"
                       "       vexo3 album shell\n"
                       "       vexo3 album export [--tsv] [--no-editor] [--utf8]\n"
                       "       vexo3 album mode|update 0-3\n"
                       "       vexo3 album server [URL]\n"
                       "       vexo3 album download [--remove] NUMBER...\n"
                       "       vexo3 album remove-download NUMBER...\n"
                       "       vexo3 album fetch URL FILE\n");
  // Returning 2 keeps the exit status that a handler's 2 already meant.
  return 2;
}

} // namespace

// One record as a standalone JSON object, with the same fields probe writes under record.
std::string SongRecordJson(const album::SongRecord& record, int codePage) {
  Json j(codePage);
  j.Open('{');
  RecordFields(j, record);
  j.Close('}');
  return j.Take();
}

int AlbumCommand(std::span<char*> args) {
  if (args.empty())
    return Usage();
  // Verbs are matched in groups; a handler's result of 2 prints the usage and returns 2, and any
  // other result passes through.
  std::string_view what = args[0];
  if (what == "build" || what == "check" || what == "albums" || what == "list" || what == "show" ||
      what == "favourites" || what == "manager" || what == "find" || what == "random" ||
      what == "singers" || what == "walk" || what == "import") {
    int result = AlbumCatalogueCommand(what, args.subspan(1));
    return result == 2 ? Usage() : result;
  }
  if (what == "mode" || what == "update" || what == "server" || what == "download" ||
      what == "remove-download" || what == "fetch") {
    int result = AlbumInetCommand(what, args.subspan(1));
    return result == 2 ? Usage() : result;
  }
  if (what == "shell" || what == "export") {
    int result = AlbumShellCommand(what, args.subspan(1));
    return result == 2 ? Usage() : result;
  }
  int codePage = sys::kDefaultCodePage;
  std::vector<char*> files;
  // --codepage takes the next argument through atoi, so a non-number gives 0; as the last argument
  // it has no value and is kept as a file name. Example: probe --codepage 1252 a.vx3 probes a.vx3
  // with code page 1252.
  for (size_t i = 1; i < args.size(); ++i) {
    if (std::string_view(args[i]) == "--codepage" && i + 1 < args.size())
      codePage = std::atoi(args[++i]);
    else
      files.push_back(args[i]);
  }
  // probe needs at least one file and dump exactly one; anything else, including an unknown verb,
  // prints the usage.
  if (what == "probe" && !files.empty())
    return Probe(files, codePage);
  if (what == "dump" && files.size() == 1)
    return Dump(files[0], codePage);
  return Usage();
}

} // namespace host
