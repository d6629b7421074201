/*
 * Implements AtomicFile. Create follows a symbolic link to its target, opens a new hidden
 * temporary file in the target's folder, and notes the target's permission bits. Write appends at
 * the offset size_ tracks, WriteAt patches bytes already written, and Commit applies the saved
 * mode, flushes, renames over the target and flushes the folder. A write error sets failed_, after
 * which Write, WriteAt and Commit all return false. The destructor unlinks the temporary file
 * while tmp_ is non-empty; Commit clears tmp_ only after a successful rename.
 */
#include "platform/sys/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

std::string AtomicWriteTarget(const std::string& path) {
  struct stat st {};
  // Only a link is resolved; realpath follows the whole chain. When it fails, as with a dangling
  // link, path itself is returned, and the link is then replaced.
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
    return path;
  char* real = realpath(path.c_str(), nullptr);
  if (!real)
    return path;
  std::string target = real;
  std::free(real);
  return target;
}

namespace {

// For example, "a/b" gives "a", "/b" gives "/" and "b" gives ".".
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// Loops over short writes and retries EINTR; a zero-byte write returns false rather than looping
// forever.
bool PwriteAll(int fd, const uint8_t* data, size_t size, off_t offset) {
  while (size > 0) {
    ssize_t n = pwrite(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (n == 0)
      return false;
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

} // namespace

AtomicFile::AtomicFile(std::string target, std::string tmp, UniqueFd fd)
    : target_(std::move(target)), tmp_(std::move(tmp)), fd_(std::move(fd)) {}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : target_(std::move(other.target_)), tmp_(std::move(other.tmp_)), fd_(std::move(other.fd_)),
      size_(other.size_), writtenBack_(other.writtenBack_), failed_(other.failed_),
      existed_(other.existed_), mode_(other.mode_) {
  // Clearing tmp_ stops the moved-from object's destructor from unlinking the file the new owner
  // now holds.
  other.tmp_.clear();
}

AtomicFile::~AtomicFile() {
  if (!tmp_.empty()) {
    fd_.Reset();
    unlink(tmp_.c_str());
  }
}

std::optional<AtomicFile> AtomicFile::Create(const std::string& path) {
  std::string target = AtomicWriteTarget(path);
  std::string dir = FolderOf(target);
  size_t slash = target.rfind('/');
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty())
    return std::nullopt;

  // The counter is shared by every Create in the process and combined with the pid, so writers
  // pick distinct names; O_EXCL turns any clash into EEXIST and the next name.
  static std::atomic<unsigned> counter{0};
  // A leftover of a writer that died may hold a name: take the next one.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string suffix =
        ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
    // A name near the longest a folder takes is cut in the temporary name.
    constexpr size_t kMaxName = 255;
    // For example, the suffix ".tmp1234-0" has 10 characters, so base is cut to 244 and "." plus
    // base plus suffix is 255.
    std::string tmp = dir + "/." + base.substr(0, kMaxName - 1 - suffix.size()) + suffix;
    int f = open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (f < 0) {
      if (errno == EEXIST)
        continue;
      return std::nullopt;
    }
    AtomicFile file(target, tmp, UniqueFd(f));
    struct stat st {};
    // When the target does not exist, existed_ stays false and Commit leaves the new file at 0666
    // less the umask.
    if (stat(target.c_str(), &st) == 0) {
      file.existed_ = true;
      file.mode_ = st.st_mode & 07777;
    }
    return file;
  }
  return std::nullopt;
}

bool AtomicFile::Write(std::span<const uint8_t> bytes) {
  if (failed_ || !fd_.Valid())
    return false;
  if (!PwriteAll(fd_.Get(), bytes.data(), bytes.size(), static_cast<off_t>(size_))) {
    failed_ = true;
    return false;
  }
  size_ += bytes.size();
  // A long stream starts going to the disk as it comes, so that the flush
  // at Commit finds little left to write.
  constexpr size_t kWriteBackStep = 8u << 20;
  // For example, after 9 MiB appended with nothing written back, bytes 0 to 9 MiB are handed to
  // write-back and writtenBack_ becomes 9 MiB; the result is ignored because fdatasync at Commit
  // decides success.
  if (size_ - writtenBack_ >= kWriteBackStep) {
    (void)sync_file_range(fd_.Get(), static_cast<off_t>(writtenBack_),
                          static_cast<off_t>(size_ - writtenBack_), SYNC_FILE_RANGE_WRITE);
    writtenBack_ = size_;
  }
  return true;
}

bool AtomicFile::Write(std::string_view bytes) {
  return Write(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

bool AtomicFile::WriteAt(size_t offset, std::span<const uint8_t> bytes) {
  // The bounds are written as bytes.size() > size_ - offset so that offset plus size cannot
  // overflow; size_ is left unchanged.
  if (failed_ || !fd_.Valid() || offset > size_ || bytes.size() > size_ - offset)
    return false;
  if (!PwriteAll(fd_.Get(), bytes.data(), bytes.size(), static_cast<off_t>(offset))) {
    failed_ = true;
    return false;
  }
  return true;
}

bool AtomicFile::Commit() {
  if (failed_ || !fd_.Valid())
    return false;
  if (existed_)
    (void)fchmod(fd_.Get(), mode_);
  // The data is flushed before the rename, so the target's name never points at unflushed bytes;
  // Release hands the descriptor to close so it is not closed twice.
  bool ok = fdatasync(fd_.Get()) == 0;
  ok = close(fd_.Release()) == 0 && ok;
  ok = ok && rename(tmp_.c_str(), target_.c_str()) == 0;
  if (!ok) {
    failed_ = true;
    return false; // the destructor removes the temporary file
  }
  // After the rename the temporary name no longer exists, so the destructor must not unlink it; a
  // failed folder fsync is ignored because the replacement has already happened.
  tmp_.clear();
  UniqueFd dir(open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Valid())
    (void)fsync(dir.Get());
  return true;
}

bool ReplaceFileAtomically(const std::string& target, std::span<const uint8_t> bytes) {
  std::optional<AtomicFile> file = AtomicFile::Create(target);
  // This stops at the first false; the temporary file is then removed when file goes out of scope.
  return file && file->Write(bytes) && file->Commit();
}

bool ReplaceFileAtomically(const std::string& target, std::string_view bytes) {
  return ReplaceFileAtomically(
      target, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

} // namespace sys
