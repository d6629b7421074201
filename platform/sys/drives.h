// The computer's drives as the folder views list them: each letter of the
// drive table with its type (the volume's kind as the drive types 0-6
// number them), a label (the volume's own, else the folder's name) and its
// sizes, and a folder's sub-folders in the order the file system lists
// them. Behind an interface, so that views can be shown fake drives.
#pragma once

#include "platform/sys/paths.h"
#include "platform/sys/volume.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sys {

// Drive types.
inline constexpr int kDriveUnknown = 0;
inline constexpr int kDriveNoRoot = 1; // the letter's folder is not there
inline constexpr int kDriveRemovable = 2;
inline constexpr int kDriveFixed = 3;
inline constexpr int kDriveRemote = 4;
inline constexpr int kDriveCdRom = 5;
inline constexpr int kDriveRamDisk = 6;

int DriveTypeOfKind(VolumeKind kind);

struct DriveInfo {
  char letter = 'C';
  int type = kDriveUnknown;
  std::string label;  // UTF-8
  std::string folder; // the letter's Linux folder
  uint64_t totalBytes = 0, freeBytes = 0;
};

class DriveProvider {
public:
  virtual ~DriveProvider() = default;
  // The drives in letter order.
  virtual std::vector<DriveInfo> Drives() = 0;
  // The names of a Linux folder's sub-folders ("." and ".." left out), in
  // the order the folder lists them; nullopt when it cannot be read.
  virtual std::optional<std::vector<std::string>> SubFolders(const std::string& folder) = 0;
};

// The running system's drives: the current drive table over the mount table.
class SystemDrives : public DriveProvider {
public:
  SystemDrives() : drives_(CurrentDrives()), mounts_(MountTable::Current()) {}
  SystemDrives(DriveTable drives, MountTable mounts)
      : drives_(std::move(drives)), mounts_(std::move(mounts)) {}
  std::vector<DriveInfo> Drives() override;
  std::optional<std::vector<std::string>> SubFolders(const std::string& folder) override;

private:
  DriveTable drives_;
  MountTable mounts_;
};

// The process's provider (SystemDrives unless replaced; nullptr restores it).
DriveProvider& CurrentDriveProvider();
void SetDriveProvider(DriveProvider* provider);

} // namespace sys
