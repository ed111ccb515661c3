// Fixtures shared by the process-service, utility, text and trace tests: a temporary machine root, settings
// records set by id, and a small resource container with a string table.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/trace_log.h"
#include "win/layer.h"
#include "win/module.h"
#include "win/resource.h"

namespace svc_test {

constexpr size_t kSettingsBytes = 5848;
constexpr size_t kPrinterDataBytes = 5440;

// A SettingsRecord and a PrinterData record, zero-filled, written by setting id.
struct Records {
  std::vector<BYTE> settings = std::vector<BYTE>(kSettingsBytes);
  std::vector<BYTE> printerData = std::vector<BYTE>(kPrinterDataBytes);

  void Set(WORD id, WORD type, LONG value)
  {
    BYTE slot[8] = {};
    std::memcpy(slot, &value, sizeof(value));
    const LONG size = (type == DDM_SHORT || type == DDM_USHORT) ? 2 : type == DDM_BYTE ? 1 : 4;
    ASSERT_EQ(ddm_SetSettingById(id, settings.data(), printerData.data(), type, size, slot), DDM_OK) << id;
  }
  void SetText(WORD id, const std::u16string& text)
  {
    const WCHAR* p = text.c_str();
    ASSERT_EQ(ddm_SetSettingById(id, settings.data(), printerData.data(), DDM_WSTR,
                                 static_cast<LONG>((text.size() + 1) * 2), &p),
              DDM_OK)
        << id;
  }
  LONG Get(WORD id)
  {
    WORD type = 0;
    LONG size = 0;
    BYTE slot[8] = {};
    EXPECT_EQ(ddm_GetSettingById(id, settings.data(), printerData.data(), &type, &size, slot), DDM_OK) << id;
    return ddm_TypedValueAsInt(type, slot);
  }
};

// A machine root of its own for the test, removed afterwards.
class TempRoot {
 public:
  TempRoot()
  {
    // The root before this one comes back at the end: a later test of the same run that makes no root of its
    // own would otherwise make its files under a folder removed here.
    const char* before = plat_GetRoot();
    if (before != nullptr) before_ = before;
    char tmpl[] = "/tmp/mirel_services_XXXXXX";
    if (::mkdtemp(tmpl) != nullptr) path_ = tmpl;
    plat_SetRoot(path_.c_str());
  }
  ~TempRoot()
  {
    plat_UnmountAll();
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    if (!before_.empty() && before_ != path_) plat_SetRoot(before_.c_str());
  }
  const std::string& Path() const { return path_; }
  // The host path of a Windows path.
  std::string Host(const char16_t* windowsPath) const
  {
    char host[4096] = {};
    return plat_MapPath(windowsPath, host, sizeof host) ? std::string(host) : std::string();
  }

 private:
  std::string path_;
  std::string before_;
};

// Bytes of a resource container holding only a string table.
inline std::vector<BYTE> StringContainer(const std::map<UINT, std::u16string>& strings)
{
  std::map<WORD, std::vector<BYTE>> blocks;  // block id -> data
  std::map<WORD, std::vector<std::u16string>> texts;
  for (const auto& [id, text] : strings) {
    auto& block = texts[static_cast<WORD>(id / 16 + 1)];
    block.resize(16);
    block[id % 16] = text;
  }
  for (const auto& [blockId, list] : texts) {
    std::vector<BYTE>& data = blocks[blockId];
    for (const std::u16string& s : list) {
      const WORD n = static_cast<WORD>(s.size());
      data.push_back(static_cast<BYTE>(n & 0xFF));
      data.push_back(static_cast<BYTE>(n >> 8));
      for (char16_t c : s) {
        data.push_back(static_cast<BYTE>(c & 0xFF));
        data.push_back(static_cast<BYTE>(c >> 8));
      }
    }
  }
  const DWORD entriesOffset = sizeof(XRS_HEADER);
  DWORD dataOffset = entriesOffset + static_cast<DWORD>(blocks.size() * sizeof(XRS_ENTRY));
  std::vector<XRS_ENTRY> entries;
  std::vector<BYTE> payload;
  for (const auto& [blockId, data] : blocks) {
    XRS_ENTRY e{};
    e.typeOrdinal = XRS_TYPE_STRING;
    e.nameOrdinal = blockId;
    e.dataOffset = dataOffset + static_cast<DWORD>(payload.size());
    e.dataSize = static_cast<DWORD>(data.size());
    entries.push_back(e);
    payload.insert(payload.end(), data.begin(), data.end());
    while (payload.size() % 4 != 0) payload.push_back(0);
  }
  XRS_HEADER h{};
  std::memcpy(h.magic, XRS_MAGIC, 4);
  h.version = XRS_VERSION;
  h.headerSize = sizeof(XRS_HEADER);
  h.entryCount = static_cast<DWORD>(entries.size());
  h.entriesOffset = entriesOffset;
  h.fileSize = dataOffset + static_cast<DWORD>(payload.size());
  std::vector<BYTE> out(h.fileSize);
  std::memcpy(out.data(), &h, sizeof(h));
  if (!entries.empty()) std::memcpy(out.data() + entriesOffset, entries.data(), entries.size() * sizeof(XRS_ENTRY));
  std::copy(payload.begin(), payload.end(), out.begin() + dataOffset);
  return out;
}

inline void WriteFile(const std::string& hostPath, const std::vector<BYTE>& bytes)
{
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& hostPath)
{
  std::ifstream in(hostPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A test whose DLL is a string container in C:\drv (naming the resource file), set as the module instance so
// that the module directory, and with it the trace configuration "C:\drv\mirel.cfg", lies there. The
// process services and the trace start and end fresh.
class DriverModuleTest : public ::testing::Test {
 protected:
  void LoadDriverModule(const char16_t* modulePath)
  {
    sys_ResetForTest();
    trc_ResetForTest();
    std::filesystem::create_directories(root_.Host(u"C:\\drv"));
    WriteFile(root_.Host(modulePath), StringContainer({{32767, u"mirelres.xrs"}}));
    module_ = LoadLibraryExW(modulePath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr);
    sys_SetModuleInstance(module_);
  }
  void TearDown() override
  {
    trc_ResetForTest();
    sys_ResetForTest();
    sys_SetModuleInstance(nullptr);
    if (module_ != nullptr) FreeLibrary(module_);
  }
  void WriteConfig(const std::string& text)
  {
    WriteFile(root_.Host(u"C:\\drv\\mirel.cfg"), std::vector<BYTE>(text.begin(), text.end()));
  }

  TempRoot root_;
  HMODULE module_ = nullptr;
};

}  // namespace svc_test
