// Test fixture of the document-monitor tests: a machine root of its own, the stand-in client folder mounted at a
// Windows path, the client's registry key written on request, and the stand-in's call log and last record.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "joboutput/monitor_binding.h"
#include "win/layer.h"
#include "win/registry.h"
#include "win/system.h"

namespace montest {

inline constexpr char16_t kClientFolder[] = u"C:\\Program Files\\Velmor\\Marlet";
inline constexpr char kClientFolderA[] = "C:\\Program Files\\Velmor\\Marlet";
inline constexpr char kClientProgram[] = "C:\\Velmor\\Marlet\\marlet.exe";

// Stand-in libraries, by file name in the mounted client folder.
inline constexpr char kExtended[] = "mon_standin_extended.so";
inline constexpr char kOlder[] = "mon_standin_older.so";
inline constexpr char kBroken[] = "mon_standin_broken.so";

// The host folder of the stand-ins ("" when they are not built).
inline std::string StandinFolder() {
#if defined(MON_STANDIN_DIR)
  return MON_STANDIN_DIR;
#else
  return {};
#endif
}

inline std::string ClientLibrary(const char* name) { return std::string(kClientFolderA) + "\\" + name; }

inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if !defined(MON_STANDIN_DIR)
    GTEST_SKIP() << "the stand-in clients are not built (tests/joboutput/monitor_standins.cmake)";
#else
    char tmpl[] = "/tmp/mirel_monitor_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    ASSERT_TRUE(plat_SetRoot(root_.c_str()));
    ASSERT_TRUE(plat_Mount(kClientFolder, MON_STANDIN_DIR));
    calls_ = root_ + "/calls.txt";
    record_ = root_ + "/record.bin";
    ::setenv("MON_STANDIN_CALLS", calls_.c_str(), 1);
    ::setenv("MON_STANDIN_RECORD", record_.c_str(), 1);
    ::unsetenv("MON_STANDIN_CLIENT_ID");
    ::unsetenv("MON_STANDIN_JOB_ID");
    ::unsetenv("MON_STANDIN_FAIL");
    // The installed client program the key's default value names.
    char host[4096] = {};
    ASSERT_TRUE(plat_MapPath(u"C:\\Velmor\\Marlet\\marlet.exe", host, sizeof host));
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host) << "client";
#endif
  }

  void TearDown() override {
    if (root_.empty()) return;
    // Every test gives back each session it opened.
    EXPECT_EQ(jmon_GetBindingUseCount(), 0u);
    ::unsetenv("MON_STANDIN_CALLS");
    ::unsetenv("MON_STANDIN_RECORD");
    ::unsetenv("MON_STANDIN_FAIL");
    plat_ClearClock();
    plat_UnmountAll();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // Writes the client key; a null text leaves that value out.
  void Register(const char* program, const char* library) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kMonClientKey, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (program != nullptr) {
      ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(program),
                               static_cast<DWORD>(std::strlen(program) + 1)),
                ERROR_SUCCESS);
    }
    if (library != nullptr) {
      ASSERT_EQ(RegSetValueExA(key, kMonClientLibraryValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(library),
                               static_cast<DWORD>(std::strlen(library) + 1)),
                ERROR_SUCCESS);
    }
    RegCloseKey(key);
  }
  void Install(const char* standin) { Register(kClientProgram, ClientLibrary(standin).c_str()); }

  std::string Calls() const { return ReadHostFile(calls_); }
  std::string LastRecord() const { return ReadHostFile(record_); }
  void ClearCalls() const { std::remove(calls_.c_str()); }

  std::string root_;
  std::string calls_;
  std::string record_;
};

// Reads a little-endian u32 of a byte dump.
inline DWORD U32(const std::string& bytes, size_t offset) {
  DWORD value = 0;
  if (offset + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

// The terminated text of a char field of a dump; the whole field when it has no terminator.
inline std::string Text(const std::string& bytes, size_t offset, size_t field) {
  if (offset + field > bytes.size()) return "<outside the dump>";
  const std::string raw = bytes.substr(offset, field);
  return raw.substr(0, raw.find('\0'));
}

// True when the field's bytes after its text are all zero (no stale bytes handed to the client).
inline bool ZeroAfterText(const std::string& bytes, size_t offset, size_t field) {
  const std::string raw = bytes.substr(offset, field);
  const size_t end = raw.find('\0');
  if (end == std::string::npos) return false;
  return raw.find_first_not_of('\0', end) == std::string::npos;
}

}  // namespace montest
