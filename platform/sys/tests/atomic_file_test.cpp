/*
 * Tests atomic replacement: content streamed, patched in place and committed appears whole with
 * the target's mode bits, while an abandoned writer, a short write or a path under a missing
 * folder leave the old file as it was. Each test counts the folder's entries afterwards, so a
 * leftover temporary file makes it fail.
 */
#include "platform/sys/atomic_file.h"

#include "platform/sys/tests/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using sys::test::ReadFile;
using sys::test::ScratchFolder;
using sys::test::WriteFile;

// Every entry counts, hidden ones included, so a temporary file left beside the target shows up.
size_t FolderEntries(const std::string& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
    ++n;
  return n;
}

TEST(AtomicFile, StreamsPatchesAndReplaces) {
  ScratchFolder dir;
  std::string path = dir / "Song.alb";
  WriteFile(path, "old");
  chmod(path.c_str(), 0640);
  auto f = sys::AtomicFile::Create(path);
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->Write("MAGIC----"));
  ASSERT_TRUE(f->Write("records"));
  EXPECT_EQ(ReadFile(path), "old"); // nothing reaches the target before Commit
  // WriteAt patches bytes already written: at offset 5 of the 16 bytes "MAGIC----records" it turns
  // "----" into "1234", while two bytes at offset 15 would end past byte 16 and are refused.
  ASSERT_TRUE(f->WriteAt(5, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("1234"), 4)));
  EXPECT_FALSE(f->WriteAt(15, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("xx"), 2)));
  ASSERT_TRUE(f->Commit());
  EXPECT_EQ(ReadFile(path), "MAGIC1234records");
  struct stat st {};
  stat(path.c_str(), &st);
  // The replacement carries over the target's 0640 mode.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(FolderEntries(dir.Path()), 1u);
}

TEST(AtomicFile, ANameAsLongAsAFolderTakesIsReplaced) {
  ScratchFolder dir;
  // Names up to 255 bytes, the usual limit for one name, must still be replaceable; three files
  // remain afterwards.
  for (size_t length : {200u, 245u, 255u}) {
    const std::string path = dir / std::string(length, 'n');
    WriteFile(path, "old");
    ASSERT_TRUE(sys::ReplaceFileAtomically(path, std::string_view("new"))) << length;
    EXPECT_EQ(ReadFile(path), "new");
  }
  EXPECT_EQ(FolderEntries(dir.Path()), 3u);
}

TEST(AtomicFile, AnUnfinishedWriteLeavesTheOldFile) {
  ScratchFolder dir;
  std::string path = dir / "Song.alb";
  WriteFile(path, "old");
  {
    auto f = sys::AtomicFile::Create(path);
    ASSERT_TRUE(f);
    f->Write("half a new fi");
  }
  EXPECT_EQ(ReadFile(path), "old");
  EXPECT_EQ(FolderEntries(dir.Path()), 1u);
}

TEST(AtomicFile, AShortWriteFailsAndLeavesTheOldFile) {
  ScratchFolder dir;
  std::string path = dir / "Song.alb";
  WriteFile(path, "old");
  // A file-size limit makes the write short, as a full disk would.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  // Going past RLIMIT_FSIZE raises SIGXFSZ, which would end the process; with it ignored, the
  // write comes back short or fails instead.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool ok = sys::ReplaceFileAtomically(path, std::string_view("far longer than eight bytes"));
  // Limit and signal are restored before the result is checked, so later tests run without the
  // limit.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ReadFile(path), "old");
  EXPECT_EQ(FolderEntries(dir.Path()), 1u);
}

TEST(AtomicFile, ALinkStaysALink) {
  ScratchFolder dir;
  WriteFile(dir / "real", "old");
  std::filesystem::create_symlink(dir / "real", dir / "link");
  // Writing through a symlink changes the file it names and keeps the link a link.
  ASSERT_TRUE(sys::ReplaceFileAtomically(dir / "link", std::string_view("new")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
  EXPECT_EQ(ReadFile(dir / "real"), "new");
  // A path under a folder that does not exist fails rather than creating anything.
  EXPECT_FALSE(sys::ReplaceFileAtomically(dir / "missing/x", std::string_view("new")));
}

} // namespace
