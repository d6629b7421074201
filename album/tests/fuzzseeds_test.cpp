/*
 * Builds the fuzzers' seed inputs from the test fixtures, each keyed by a harness name and a file
 * name, and checks that the committed seed file for each one holds exactly those bytes. Seeds()
 * makes the whole list. The test walks it, first writing each file again when VEXO_WRITE_SEEDS is
 * set and then always reading it back. A fixture that changes without the seeds being written
 * again therefore fails the comparison.
 */
#include "album/tests/support/album_bytes.h"
#include "album/tests/support/inet_fixtures.h"

#include "core/tests/support/songfile_bytes.h"
#include "platform/sys/tests/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using album::testing::Bytes;

// One seed file: harness is its folder under fuzz-seeds, name is the file in that folder, and
// bytes is the file's whole content.
struct Seed {
  const char* harness;
  const char* name;
  Bytes bytes;
};

// A piece of a fuzz-album-inet input: its u16 length, then its bytes.
Bytes Piece(const Bytes& bytes) {
  // The cast keeps only the low 16 bits of the size, so a piece longer than 65535 bytes would
  // carry a wrapped length.
  return album::testing::Cat({album::testing::U16(static_cast<uint16_t>(bytes.size())), bytes});
}

std::vector<Seed> Seeds() {
  using namespace album::testing;
  // The first arguments, 11 and 12, are the same numbers the thunk in modeTwo gives jRo0001.alb
  // and jRo0002.alb.
  const Bytes pop = album::PackRoll(InternetBytes(11, "\\pop", PopRecords(), true));
  const Bytes rock = album::PackRoll(InternetBytes(12, "\\rock", RockRecords(), true));
  // A leading byte, then length-prefixed pieces: the thunk, the two packed rolls, a song file, and
  // a text that is not a song.
  const Bytes modeTwo = Cat(
      {Bytes{1}, Piece(ThunkBytes({{"jRo0001.alb", 11}, {"jRo0002.alb", 12}}, {12})), Piece(pop),
       Piece(rock), Piece(core::testing::V350File()), Piece(Text("<html>gone</html>"))});
  // Variants of the core song fixtures: a v350 file with bank and waves off, and a v300 file with
  // bank on.
  core::testing::V350Options plain;
  plain.bank = false;
  plain.waves = false;
  core::testing::V300Options old;
  old.bank = true;
  // The fuzz-albumquery seeds put a count byte and that many pattern bytes before an album, so
  // Bytes{0} gives an empty pattern. The leading bytes of the fuzz-album-inet seeds named mode1,
  // mode2 and mode3 are 0, 1 and 2.
  return {
      {"fuzz-albumfile", "local.alb", LocalAlbumFixture(1)},
      {"fuzz-albumfile", "local-scan.alb", LocalAlbumFixture(0)},
      {"fuzz-albumfile", "internet.alb", InternetAlbumFixture(false)},
      {"fuzz-albumfile", "internet-scrambled.alb", InternetAlbumFixture(true)},
      {"fuzz-albumfile", "master-v20.alb", MasterAlbumFixture(false)},
      {"fuzz-albumfile", "master-v21.alb", MasterAlbumFixture(true)},
      {"fuzz-albumfile", "mode-v10.alb", ModeAlbumFixture(10, true)},
      {"fuzz-albumfile", "mode-v11.alb", ModeAlbumFixture(11, false)},
      {"fuzz-albumfile", "mode-v12.alb", ModeAlbumFixture(12, true)},
      {"fuzz-albumfile", "thunk.alb", ThunkFixture()},
      {"fuzz-albumfile", "roll.alz", RollFixture(0)},
      {"fuzz-songprobe", "v350-bank.vx3", core::testing::V350File()},
      {"fuzz-songprobe", "v350-plain.vx3", core::testing::V350File(plain)},
      {"fuzz-songprobe", "v300-bank.sb3", core::testing::V300File(old)},
      {"fuzz-albumquery", "title-prefix.alb", Cat({Bytes{2, 'a', 'B'}, LocalAlbumFixture(1)})},
      {"fuzz-albumquery", "double-byte.alb",
       Cat({Bytes{3, 0xB0, 0xA1, ' '}, LocalAlbumFixture(1)})},
      {"fuzz-albumquery", "no-pattern.alb", Cat({Bytes{0}, LocalAlbumFixture(0)})},
      {"fuzz-album-inet", "mode2-two-rolls.bin", modeTwo},
      {"fuzz-album-inet", "mode2-update.bin",
       Cat({modeTwo, Piece(ThunkBytes({{"jRo0002.alb", 13}, {"jRo0003.alb", 1}}, {})),
            Piece(album::PackRoll(InternetBytes(13, "\\rock", RockRecords(), true))), Piece(pop)})},
      {"fuzz-album-inet", "mode1-plain.bin",
       Cat({Bytes{0}, Piece(ThunkBytes({{"iRo0001.alb", 5}}, {9})),
            Piece(album::PackRoll(InternetBytes(5, "http://x/songs", PopRecords(), false)))})},
      {"fuzz-album-inet", "mode3-chain-stops.bin",
       Cat({Bytes{2}, Piece(ThunkBytes({{"pRo0001.alb", 1}, {"pRo0002.alb", 2}}, {})),
            Piece(album::PackRoll(InternetBytes(1, "\\x", RockRecords(), false)))})},
  };
}

// The fuzzers' seeds are the test fixtures, committed as files so that
// scripts/fuzz finds them; VEXO_WRITE_SEEDS=1 writes them again after a
// fixture changes.
TEST(FuzzSeeds, AreTheFixtures) {
  // The seeds are read from the source tree, so the test compares against the committed files
  // rather than a scratch copy.
  const std::string root = std::string(VEXO_TEST_SOURCE_DIR) + "/fuzz-seeds/";
  // Any value turns writing on, even an empty one; only an unset variable leaves it off.
  const bool write = std::getenv("VEXO_WRITE_SEEDS") != nullptr;
  for (const Seed& s : Seeds()) {
    SCOPED_TRACE(s.name);
    std::string path = root + s.harness + "/" + s.name;
    if (write) {
      // The harness folder may not exist yet on a first write, so it is made before the file.
      std::filesystem::create_directories(root + s.harness);
      sys::test::WriteFile(path, std::string(s.bytes.begin(), s.bytes.end()));
    }
    // The file is read even right after a write, so the written bytes are checked too. A missing
    // file stops the whole test at the ASSERT, and the seeds after it go unchecked.
    std::optional<std::string> file = sys::test::ReadFile(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, std::string(s.bytes.begin(), s.bytes.end()));
  }
}

} // namespace
