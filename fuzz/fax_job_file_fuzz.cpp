// Fuzz target: arbitrary bytes as the fax job file of setting 375, read by doc_LoadFaxJobFile; a file it takes
// must come back byte for byte, and its send list must hold every recipient its header counts.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "joboutput/fax_send_list.h"
#include "ui/core/fax_job_file.h"
#include "win/files.h"
#include "win/layer.h"
#include "win/memory.h"

namespace {

std::string g_root;
std::u16string g_path;
std::string g_hostPath;

void RemoveMachine()
{
  std::error_code ignored;
  if (!g_root.empty()) std::filesystem::remove_all(g_root, ignored);
}

bool SetUpMachine()
{
  char pattern[] = "/tmp/mirel-faxjob-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return false;
  g_root = pattern;
  atexit(RemoveMachine);
  if (!plat_SetRoot(pattern)) return false;
  WCHAR temp[MAX_PATH] = {};
  if (GetTempPathW(MAX_PATH, temp) == 0) return false;
  char host[4096] = {};
  if (!plat_MapPath(temp, host, sizeof host)) return false;
  std::filesystem::create_directories(host);
  g_path = std::u16string(temp) + u"QVF1F.tmp";
  g_hostPath = std::string(host) + "/QVF1F.tmp";
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const bool ready = SetUpMachine();
  if (!ready) abort();
  {
    std::ofstream file(g_hostPath, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  BYTE* bytes = nullptr;
  DWORD length = 0;
  const int result = doc_LoadFaxJobFile(g_path.c_str(), &bytes, &length);
  if (result != FAXJOB_OK) {
    if (bytes != nullptr || length != 0) abort();
    return 0;
  }
  if (length != size || bytes == nullptr || std::memcmp(bytes, data, size) != 0) abort();
  // What the hand-over does with the bytes: the send list and each of its recipients.
  WORD count = 0;
  BYTE* list = fjob_LoadSendList(nullptr, nullptr, length, bytes, &count);
  if (list == nullptr || fjob_SendListBytes(count) > length) abort();
  FaxRecipient entry{};
  for (DWORD n = 0; n < count; ++n) {
    if (!fjob_GetSendListEntry(list, n, &entry)) abort();
  }
  if (fjob_GetSendListEntry(list, count, &entry)) abort();
  (void)fjob_FreeSendList(list);
  GlobalFree(bytes);
  return 0;
}
