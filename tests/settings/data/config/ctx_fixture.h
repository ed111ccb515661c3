// Test helpers for the driver context, the model configuration and the merged paper list: a machine root with
// the driver folder mounted, a module stand-in that makes it the driver directory, small model databases
// written there and printers installed on them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "settings/driver_context.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "tests/settings/services_fixture.h"
#include "tools/mdbbuild/mdb_writer.h"
#include "win/windows.h"

namespace ctxtest {

constexpr const char16_t* kDriverFolder = PLAT_SPOOL_DRIVER_FOLDER;

inline std::u16string DriverPath(const std::u16string& name)
{
  return std::u16string(kDriverFolder) + u"\\" + name;
}

// Text of a fixture file under tests/settings/data/config: from MIREL_SOURCE_DIR, else next to this header.
inline std::string FixtureText(const std::string& name)
{
  const char* source = std::getenv("MIREL_SOURCE_DIR");
  const std::filesystem::path folder = source != nullptr
                                           ? std::filesystem::path(source) / "tests/settings/data/config"
                                           : std::filesystem::path(__FILE__).parent_path();
  std::ifstream in(folder / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A machine root whose driver folder is a host folder of its own, with a module stand-in there so that the
// driver directory of this code is the driver folder.
class DriverFolder {
 public:
  DriverFolder()
  {
    sys_ResetForTest();
    host_ = root_.Path() + "/drivers";
    std::filesystem::create_directories(host_);
    plat_Mount(kDriverFolder, host_.c_str());
    svc_test::WriteFile(host_ + "/mirelpu.dll", svc_test::StringContainer({{32767, u"mirelres.xrs"}}));
    const std::u16string module = DriverPath(u"mirelpu.dll");
    module_ = LoadLibraryExW(module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    sys_SetModuleInstance(module_);
  }
  ~DriverFolder()
  {
    for (HANDLE h : printers_) ClosePrinter(h);
    sys_ResetForTest();
    sys_SetModuleInstance(nullptr);
    if (module_ != nullptr) FreeLibrary(module_);
  }
  DriverFolder(const DriverFolder&) = delete;
  DriverFolder& operator=(const DriverFolder&) = delete;

  bool ModuleLoaded() const { return module_ != nullptr; }
  const std::string& Host() const { return host_; }

  void Write(const std::string& name, const std::string& text) const
  {
    std::ofstream out(host_ + "/" + name, std::ios::binary | std::ios::trunc);
    out << text;
  }
  void WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) const
  {
    std::ofstream out(host_ + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Copies a file of the build's driver folder; false when it is not there.
  bool CopyFromBuild(const std::string& name) const
  {
    const char* dir = std::getenv("MIREL_DRIVER_DIR");
    if (dir == nullptr) return false;
    std::error_code ec;
    std::filesystem::copy_file(std::string(dir) + "/" + name, host_ + "/" + name,
                               std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
  }
  // Writes the pair built from a JSON source; the model file's name.
  std::u16string WriteModel(const std::string& json) const
  {
    mdbw::Pair pair = mdbw::BuildFromText(json);
    WriteBytes(pair.modelFile, pair.model);
    if (!pair.linkedFile.empty()) WriteBytes(pair.linkedFile, pair.linked);
    return std::u16string(pair.modelFile.begin(), pair.modelFile.end());
  }
  // Installs a printer on a data file and opens it (administrative access); null on failure.
  HANDLE Install(const std::u16string& printerName, const std::u16string& dataFile)
  {
    PLAT_PRINTER_SETUP setup{};
    setup.pPrinterName = printerName.c_str();
    setup.pDriverName = u"Mirel test driver";
    setup.pDriverPath = u"mirelrd.dll";
    setup.pDataFile = dataFile.c_str();
    setup.pConfigFile = u"mirelpu.dll";
    if (!plat_AddPrinter(&setup)) return nullptr;
    plat_SetAdministrator(TRUE);
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    if (!OpenPrinterW(printerName.c_str(), &printer, &all)) return nullptr;
    printers_.push_back(printer);
    return printer;
  }

 private:
  svc_test::TempRoot root_;
  std::string host_;
  HMODULE module_ = nullptr;
  std::vector<HANDLE> printers_;
};

// Closes a context at scope end.
struct Context {
  DriverContext* p = nullptr;
  explicit Context(DriverContext* context) : p(context) {}
  ~Context()
  {
    if (p != nullptr) (void)mdb_CloseDriverContext(p);
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  DriverContext* Release()
  {
    DriverContext* c = p;
    p = nullptr;
    return c;
  }
};

// Writes a setting by id with the type the dictionary gives it.
inline void SetById(svc_test::Records& records, WORD id, LONG value)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  ASSERT_EQ(ddm_GetSettingById(id, records.settings.data(), records.printerData.data(), &type, &size, slot), DDM_OK)
      << id;
  std::memset(slot, 0, sizeof slot);
  ASSERT_TRUE(ddm_StoreSettingValue(type, slot, &value)) << id;
  ASSERT_EQ(ddm_SetSettingById(id, records.settings.data(), records.printerData.data(), type, size, slot), DDM_OK)
      << id;
}

// A small model: papers Letter (1), A4 (9), the custom size (256) and a user paper (262, named after the
// spooler form "Statement") whose printable range limits the spooler forms taken; the paper setting 8 offers
// them with A4 as its default. `capacity` is header item 41.
inline std::string SmallModel(int capacity, bool linked = true, int colorItem = 2, const std::string& a4Name = "A4")
{
  std::string s = "{";
  s += "\"file\": \"SMALL.DDD\", ";
  if (linked) s += "\"linkedFile\": \"SMALL.DDL\", ";
  s += "\"model\": \"Model X-1/2\", \"version\": \"MDB:1.0.0\", \"format\": 8656, ";
  s += "\"items\": {\"4\": 999, \"5\": " + std::to_string(colorItem) + ", \"7\": 1, \"41\": " +
       std::to_string(capacity) + "}, ";
  s += R"("records": [
    {"type": 17, "id": 1, "w1": 42, "l1": 42, "w2": 42, "l2": 42},
    {"type": 17, "id": 2, "w1": 2159, "l1": 2794, "w2": 2159, "l2": 2794},
    {"type": 17, "id": 3, "w1": 2075, "l1": 2710, "w2": 2075, "l2": 2710},
    {"type": 17, "id": 4, "w1": 2100, "l1": 2970, "w2": 2100, "l2": 2970},
    {"type": 17, "id": 5, "w1": 2016, "l1": 2886, "w2": 2016, "l2": 2886},
    {"type": 17, "id": 6, "w1": 900, "l1": 1480, "w2": 3048, "l2": 4572},
    {"type": 17, "id": 7, "w1": 50, "l1": 50, "w2": 50, "l2": 50},
    {"type": 17, "id": 8, "w1": 900, "l1": 1900, "w2": 2100, "l2": 2870},
    {"type": 10, "id": 1, "name": "Letter", "sizeRange": 2, "printRange": 3, "marginRange": 1},
    {"type": 10, "id": 9, "name": ")" + a4Name + R"(", "sizeRange": 4, "printRange": 5, "marginRange": 1},
    {"type": 10, "id": 256, "name": "Custom size", "sizeRange": 6, "printRange": 6, "marginRange": 1},
    {"type": 10, "id": 262, "name": "Statement", "sizeRange": 6, "printRange": 8, "marginRange": 7},
    {"type": 14, "id": 1, "name": "Letter", "linkedType": 10, "linkedId": 1, "value": {"t": 2, "v": 1}},
    {"type": 14, "id": 2, "name": "A4", "linkedType": 10, "linkedId": 9, "value": {"t": 2, "v": 9}},
    {"type": 14, "id": 3, "name": "Custom size", "linkedType": 10, "linkedId": 256, "value": {"t": 2, "v": 256}},
    {"type": 14, "id": 4, "name": "Statement", "linkedType": 10, "linkedId": 262, "value": {"t": 2, "v": 262}},
    {"type": 4, "id": 8, "name": "Paper size", "listShape": 1, "default": 2, "options": [1, 2, 3, 4]}
  ]})";
  return s;
}

}  // namespace ctxtest
