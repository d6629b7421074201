/*
 * Builds the drive list for the folder views by walking the letters A to Z of the drive table,
 * classifying each letter's folder through the mount table and taking its label and sizes from the
 * volume mounted there. A label comes from matching the mount's resolved device against the
 * resolved links under /dev/disk/by-label; otherwise the folder's last path part is used. The
 * process-wide provider is a replaceable pointer, with a lazily made SystemDrives behind it when
 * none is set.
 */
#include "platform/sys/drives.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace sys {
namespace {

// The volume's label: the name under /dev/disk/by-label that leads to the
// mount's device. "\x20" and the like stand for the bytes they escape.
std::string VolumeLabel(const MountEntry& entry) {
  // Only sources under /dev can match a by-label link; any other source gets no label here.
  if (!entry.source.starts_with("/dev/"))
    return {};
  char device[PATH_MAX];
  if (!realpath(entry.source.c_str(), device))
    return {};
  const std::string folder = "/dev/disk/by-label";
  DIR* dir = opendir(folder.c_str());
  if (!dir)
    return {};
  std::string label;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..")
      continue;
    char target[PATH_MAX];
    if (realpath((folder + "/" + name).c_str(), target) && std::string(target) == device) {
      for (size_t i = 0; i < name.size(); ++i) {
        // An escape covers four characters: the two hex digits after "\x" become one byte and the
        // loop skips past them, so "a\x20b" gives "a b".
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
          label += static_cast<char>(std::strtol(name.substr(i + 2, 2).c_str(), nullptr, 16));
          i += 3;
        } else {
          label += name[i];
        }
      }
      break;
    }
  }
  closedir(dir);
  return label;
}

std::string FolderName(const std::string& folder) {
  // "/media/usb" gives "usb"; a folder ending in '/' gives an empty name, and one with no slash is
  // returned whole.
  const size_t slash = folder.find_last_of('/');
  return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

// A function-local static exists before any caller, whatever order static objects are built in;
// null means no override is set.
DriveProvider*& Override() {
  static DriveProvider* provider = nullptr;
  return provider;
}

} // namespace

int DriveTypeOfKind(VolumeKind kind) {
  switch (kind) {
  case VolumeKind::kFixed:
    return kDriveFixed;
  case VolumeKind::kOptical:
    return kDriveCdRom;
  case VolumeKind::kRemovable:
    return kDriveRemovable;
  case VolumeKind::kNetwork:
    return kDriveRemote;
  case VolumeKind::kAbsent:
    break;
  }
  return kDriveNoRoot;
}

std::vector<DriveInfo> SystemDrives::Drives() {
  std::vector<DriveInfo> out;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::optional<std::string> folder = drives_.Folder(letter);
    if (!folder)
      continue;
    DriveInfo info;
    info.letter = letter;
    info.folder = *folder;
    const VolumeKind kind = VolumeKindOfPath(*folder, mounts_);
    info.type = DriveTypeOfKind(kind);
    // The volume's label is used only when the folder is itself the mount point; a folder deeper
    // inside a mount takes its own name.
    const MountEntry* mount = kind == VolumeKind::kAbsent ? nullptr : mounts_.Find(*folder);
    if (mount && mount->mountPoint == *folder)
      info.label = VolumeLabel(*mount);
    if (info.label.empty())
      info.label = FolderName(*folder);
    struct statvfs vfs {};
    // Sizes stay zero for an absent folder or a failed statvfs. Both counts are multiplied by the
    // fragment size: 1000 blocks of 4096 bytes give 4096000.
    if (kind != VolumeKind::kAbsent && statvfs(folder->c_str(), &vfs) == 0) {
      info.totalBytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
      info.freeBytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    }
    out.push_back(std::move(info));
  }
  return out;
}

std::optional<std::vector<std::string>> SystemDrives::SubFolders(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir)
    return std::nullopt;
  std::vector<std::string> out;
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..")
      continue;
    bool isFolder = e->d_type == DT_DIR;
    // A file system may report DT_UNKNOWN, and a link's d_type describes the link, so stat follows
    // it: a link to a folder counts as a folder, a dangling link does not.
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st {};
      isFolder = stat((base + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (isFolder)
      out.push_back(name);
  }
  closedir(dir);
  return out;
}

DriveProvider& CurrentDriveProvider() {
  if (DriveProvider* provider = Override())
    return *provider;
  // Made on first use and never deleted, so a returned reference stays valid for the rest of the
  // process.
  static SystemDrives* system = new SystemDrives;
  return *system;
}

void SetDriveProvider(DriveProvider* provider) {
  // Only the pointer is stored, so the caller keeps ownership and must keep the provider alive
  // while it is set.
  Override() = provider;
}

} // namespace sys
