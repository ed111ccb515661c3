// Test helpers of the PJL writers: a driver folder holding the stand-in libraries under the model's names,
// small models built from type-15 records, the job's records and the header context over them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "joboutput/pjl_codes.h"
#include "joboutput/pjl_header.h"
#include "settings/settings_records.h"
#include "tests/settings/data/config/ctx_fixture.h"
#include "tests/settings/data/mdb/mdb_fixture.h"
#include "tests/settings/services_fixture.h"

namespace pjltest {

// The folder of the built stand-ins ("" when they are not built).
inline std::string StandinFolder()
{
#if defined(PJL_STANDIN_DIR)
  return PJL_STANDIN_DIR;
#else
  const char* dir = std::getenv("PJL_STANDIN_DIR");
  return dir != nullptr ? dir : "";
#endif
}

inline constexpr char kNoStandins[] = "the stand-in libraries are not built (tests/joboutput/pjl_standins.cmake)";
constexpr const char* kStringLibrary = "MIRELPJL.DLL";
constexpr const char* kTicketLibrary = "MIRELJT.DLL";

// A model source: header items for the writers (item 2 the command allowance, 20 the string library, 23 the
// model type less one, 26 the
// flags, 36 the ticket library as its element 16, 39 the upper capability words) and the given records.
inline std::string ModelJson(const std::string& records, unsigned flags = 0, unsigned caps1 = 0,
                             int modelType = 1, const std::string& extraItems = "")
{
  // Items given first win over the defaults that follow them.
  std::string items = (extraItems.empty() ? std::string() : extraItems + ", ") + "\"2\": 4096, \"20\": \"" + std::string(kStringLibrary) + "\", \"23\": " +
                      std::to_string(modelType - 1) + ", \"24\": 3, \"25\": 80, \"26\": " + std::to_string(flags) +
                      ", \"36\": [\"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", "
                      "\"\", \"\", \"" + std::string(kTicketLibrary) + "\"], \"39\": [" + std::to_string(caps1) +
                      ", 0]";
  return "{\"file\": \"PJLT.DDD\", \"model\": \"PJL test\", \"version\": \"MDB:1.0.0\", \"format\": 8656, "
         "\"items\": {" + items + "}, \"records\": [" + records + "]}";
}

// A type-15 record.
inline std::string Command(int id, int settingId, const std::string& command, const std::string& valueText = "",
                           const std::string& conditions = "", int flags = 0)
{
  return "{\"type\": 15, \"id\": " + std::to_string(id) + ", \"settingId\": " + std::to_string(settingId) +
         ", \"conditions\": [" + conditions + "], \"command\": \"" + command + "\", \"valueText\": \"" + valueText +
         "\", \"flags\": " + std::to_string(flags) + "}";
}

// A condition: match mode, setting id, value type and value, connector.
inline std::string Cond(int mode, int id, int type, long value, int op)
{
  return "{\"flags\": 0, \"mode\": " + std::to_string(mode) + ", \"id\": " + std::to_string(id) +
         ", \"value\": {\"t\": " + std::to_string(type) + ", \"v\": " + std::to_string(value) + "}, \"op\": " +
         std::to_string(op) + "}";
}

// Capability bit n of the upper words (32-63 in element 0 of item 39).
constexpr unsigned CapWord1(unsigned bit) { return 1u << (bit - 32); }

class PjlFixture : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_TRUE(folder_.ModuleLoaded());
    context_.settings = reinterpret_cast<SettingsRecord*>(records_.settings.data());
    context_.printerData = records_.printerData.data();
    context_.printer = reinterpret_cast<HANDLE>(0x5000);  // only handed to the ticket library
    context_.libraryLines = 1;
  }

  // Copies a stand-in into the driver folder under a library name; false when the stand-ins are not built.
  bool InstallStandin(const std::string& standin, const std::string& asName)
  {
    const std::string dir = StandinFolder();
    if (dir.empty()) return false;
    std::error_code ec;
    std::filesystem::copy_file(dir + "/" + standin + ".so", folder_.Host() + "/" + asName,
                               std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
  }
  // Both full stand-ins under the model's names; false when they are not built (the caller skips).
  bool InstallBothStandins()
  {
    return InstallStandin("pjl_standin_strings", kStringLibrary) &&
           InstallStandin("pjl_standin_ticket", kTicketLibrary);
  }

  void Open(const std::string& json)
  {
    pair_ = std::make_unique<mdbtest::Pair>(json);
    ASSERT_EQ(pair_->status, MDB_OK);
  }
  PjlHeaderContext& Context() { return context_; }
  // The header as text, or the code as "error <n>".
  std::string Header(const std::string& spInfo = "", DWORD capacity = 8192)
  {
    // A heap block of exactly the capacity, so that a write past it is caught by the address sanitizer.
    std::vector<char> buffer(capacity, '\xEE');
    const LONG n = pjl_WriteHeader(&pair_->model, &pair_->linked, &Context(),
                                   spInfo.empty() ? nullptr : reinterpret_cast<const BYTE*>(spInfo.data()),
                                   static_cast<DWORD>(spInfo.size()), buffer.data(), capacity);
    if (n < 0) return "error " + std::to_string(n);
    EXPECT_LT(static_cast<DWORD>(n), capacity);
    EXPECT_EQ(buffer[static_cast<size_t>(n)], '\0');
    return std::string(buffer.data(), static_cast<size_t>(n));
  }

  ctxtest::DriverFolder folder_;
  svc_test::Records records_;
  std::unique_ptr<mdbtest::Pair> pair_;
  PjlHeaderContext context_{};
};

inline const std::string kUel = "\x1b%-12345X";

}  // namespace pjltest
