// A layer root of the fuzz target's own, made once in a temporary folder, and files written there for the code
// under test to read by their Windows paths.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "win/layer.h"
#include "win/windows.h"

namespace fuzzroot {

// The host folder of C:\fuzz in the root, where the target's files go; the process stops when it cannot be
// made, as nothing could be tested.
inline const std::string& Root()
{
  static const std::string folder = [] {
    char pattern[] = "/tmp/mirel-fuzz-root-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr || !plat_SetRoot(made)) std::abort();
    // The root goes with the process; a finding's input is kept by libFuzzer, not here.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(plat_GetRoot(), ignored);
    });
    const std::string drive = std::string(plat_GetRoot()) + "/c";
    const std::string files = drive + "/fuzz";
    if ((mkdir(drive.c_str(), 0700) != 0 && errno != EEXIST) || mkdir(files.c_str(), 0700) != 0) std::abort();
    return files;
  }();
  return folder;
}

// Writes the bytes as the file `name` in the target's folder (replacing it) and answers its Windows path
// (C:\fuzz\name); empty when it cannot be written.
inline std::u16string WriteFile(const char* name, const std::uint8_t* data, std::size_t size)
{
  const std::string host = Root() + "/" + name;
  const int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  const bool written = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  WCHAR path[1024] = {};
  if (!written || !plat_UnmapPath(host.c_str(), path, 1024)) return {};
  return path;
}

}  // namespace fuzzroot
