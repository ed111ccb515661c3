// Fuzz target: arbitrary bytes as the body of the machine's registry hive file, read through the registry calls:
// every key is opened and enumerated with its values, and a change is written back when the file was accepted.
// The target appends the body's checksum, as the writer does, so that the inputs reach the key reader rather
// than stopping at the checksum every changed byte breaks.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/layer_root_fuzz.h"
#include "win/layer.h"
#include "win/windows.h"

namespace {

constexpr int kMaxDepth = 8;
constexpr DWORD kMaxEntries = 64;

// The hive's FNV-1a checksum over the bytes before it, little-endian.
void AppendChecksum(std::string& bytes)
{
  std::uint32_t h = 2166136261u;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 16777619u;
  }
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(h >> (8 * i)));
}

std::string HiveFile()
{
  static const std::string file = [] {
    (void)fuzzroot::Root();  // a root of the target's own, removed when the process ends
    return std::string(plat_GetRoot()) + "/registry/machine.hive";
  }();
  return file;
}

void Walk(HKEY key, int depth)
{
  DWORD subkeys = 0, values = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                       nullptr) != ERROR_SUCCESS) {
    return;
  }
  for (DWORD i = 0; i < values && i < kMaxEntries; ++i) {
    WCHAR name[256];
    DWORD nameChars = 256, type = 0;
    BYTE data[512];
    DWORD bytes = sizeof data;
    (void)RegEnumValueW(key, i, name, &nameChars, nullptr, &type, data, &bytes);
  }
  for (DWORD i = 0; i < subkeys && i < kMaxEntries && depth < kMaxDepth; ++i) {
    WCHAR name[256];
    if (RegEnumKeyW(key, i, name, 256) != ERROR_SUCCESS) continue;
    HKEY sub = nullptr;
    if (RegOpenKeyW(key, name, &sub) != ERROR_SUCCESS) continue;
    Walk(sub, depth + 1);
    RegCloseKey(sub);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string file = HiveFile();
  // Gone first, so that the next call sees the new file whatever change counter it claims.
  unlink(file.c_str());
  DWORD subkeys = 0;
  (void)RegQueryInfoKeyW(HKEY_LOCAL_MACHINE, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr);
  std::string bytes(reinterpret_cast<const char*>(data), size);
  AppendChecksum(bytes);
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  if (!written) return 0;
  Walk(HKEY_LOCAL_MACHINE, 0);
  HKEY key = nullptr;
  if (RegCreateKeyW(HKEY_LOCAL_MACHINE, u"Software\\Fuzz", &key) == ERROR_SUCCESS) {
    const DWORD value = static_cast<DWORD>(size);
    (void)RegSetValueExW(key, u"Size", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
  }
  return 0;
}
