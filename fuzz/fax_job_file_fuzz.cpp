// Fuzz target: arbitrary bytes as the fax job file of setting 375, read by doc_LoadFaxJobFile; a file it takes
// must come back byte for byte, and its send list must hold every recipient its header counts. Every recipient
// then goes through the destination line writer in each line kind, as the job header writes it: an entry the
// host's check passes makes a line, one it refuses makes none, and a line is one line of printable characters
// ended by CR LF within its capacity.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "joboutput/fax_destination.h"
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

// The job's dial prefixes as the sample's fax settings hold them: a prefix of each kind, options on and off.
DialPrefixRecord Prefixes()
{
  DialPrefixRecord p{};
  p.prefixA[0] = u'0';
  p.optionA = 1;
  p.prefixB[0] = u'9';
  p.prefixB[1] = u'#';
  p.noPrefixOption = 1;
  return p;
}

// Writes the entry's line in every kind and form and checks what came out.
void CheckLines(const FaxRecipient& entry)
{
  static const DialPrefixRecord prefixes = Prefixes();
  const DialPrefixRecord none{};
  // The host's check of a list is the writer's own, without the job's prefixes.
  const bool fit = fjob_RecipientFault(&entry) == nullptr;
  char line[FAX_LINE_CAPACITY];
  LONG length = 0;
  const int plain = fjob_FormatDestinationLine(FAX_LINE_NUMBER, &entry, &none, sizeof line, 0, 0, line, &length, 0);
  if ((plain == 1) != fit) abort();
  for (const WORD kind : {FAX_LINE_NUMBER, FAX_LINE_ENCODED, FAX_LINE_SIP_NUMBER, FAX_LINE_SIP_ENCODED}) {
    for (int form = 0; form < 4; ++form) {
      const int jobAttr = form & 1;
      const int quote = form >> 1;
      length = 0;
      if (fjob_FormatDestinationLine(kind, &entry, &prefixes, sizeof line, jobAttr, 0, line, &length, quote) != 1) {
        continue;
      }
      if (length < 8 || static_cast<size_t>(length) > sizeof line) abort();
      const auto n = static_cast<size_t>(length);
      if (line[n - 2] != '\r' || line[n - 1] != '\n') abort();
      for (size_t i = 0; i + 2 < n; ++i) {
        if (line[i] < 0x20 || line[i] > 0x7E) abort();
      }
      // The size query answers part A of the plain body, never more than the line.
      LONG measured = 0;
      const int sized =
          fjob_FormatDestinationLine(kind, &entry, &prefixes, sizeof line, jobAttr, 0, nullptr, &measured, quote);
      if (sized != 1 || measured <= 0 || measured > length) {
        abort();
      }
    }
  }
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
    CheckLines(entry);
  }
  if (fjob_GetSendListEntry(list, count, &entry)) abort();
  (void)fjob_FreeSendList(list);
  GlobalFree(bytes);
  return 0;
}
