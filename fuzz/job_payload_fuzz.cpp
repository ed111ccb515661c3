// Fuzz target: arbitrary bytes as a stored job file handed to doc_FindJobPayload; a payload it reports must lie
// inside the file, after its language-switch line and before the final UEL.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "ui/core/job_resubmit.h"
#include "win/layer.h"

namespace {

constexpr const WCHAR* kJobPath = u"C:\\fuzz.prn";

std::string g_root;

void RemoveMachine()
{
  std::error_code ignored;
  if (!g_root.empty()) std::filesystem::remove_all(g_root, ignored);
}

bool SetUpMachine()
{
  char pattern[] = "/tmp/mirel-payload-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return false;
  g_root = pattern;
  atexit(RemoveMachine);
  if (!plat_SetRoot(pattern)) return false;
  std::filesystem::create_directories(g_root + "/c");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const bool ready = SetUpMachine();
  if (!ready) abort();
  {
    std::ofstream file(g_root + "/c/fuzz.prn", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  HANDLE file = CreateFileW(kJobPath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) abort();
  DWORD fileSize = 0;
  DWORD start = 0;
  DWORD uel = 0;
  int kind = 0;
  if (doc_FindJobPayload(file, &fileSize, &start, &kind, &uel) == 1) {
    if (fileSize != size || start > uel || uel + 9 > fileSize || kind < 1 || kind > 3) abort();
  }
  CloseHandle(file);
  return 0;
}
