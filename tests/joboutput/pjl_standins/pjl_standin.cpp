// Stand-ins of the two outside libraries the PJL header binds by name: the PJL string library and the job
// ticket library. Their texts are plain and predictable so that tests can check where each lands.
//
// Host environment:
//   PJL_STANDIN_FAIL   the export that answers failure (its name), e.g. "DHGetVOTRStringOfNup", "data"
//   PJL_STANDIN_OWNER  a text the job-owner exports answer instead of their own (to try injections)
// Built with every export, and without one (PJL_STANDIN_PARTIAL): the string library then lacks
// DHGetVOTRStringOfHostNameEx and the ticket library JTIXMaker_finalize.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace { namespace MIREL_UNITY_ID {

bool Fails(const char* name)
{
  const char* fail = std::getenv("PJL_STANDIN_FAIL");
  return fail != nullptr && std::strcmp(fail, name) == 0;
}

#if !defined(PJL_STANDIN_TICKET)
int Answer(const char* name, char* buffer, int length, int* out, const char* text)
{
  if (Fails(name) || buffer == nullptr || length <= 0) return 0;
  std::snprintf(buffer, static_cast<size_t>(length), "%s", text);
  if (out != nullptr) *out = static_cast<int>(std::strlen(buffer));
  return 1;
}
#else
struct Ticket {
  unsigned length;
  unsigned options[2];
};
Ticket g_ticket;
#endif

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

#if defined(PJL_STANDIN_TICKET)

STANDIN_EXPORT void* JTIXMaker_Initialize(void* printer)
{
  if (Fails("init") || printer == nullptr) return nullptr;
  g_ticket = Ticket{};
  return &g_ticket;
}

STANDIN_EXPORT int JTIXMaker_SetSPSetting(void* handle, const unsigned char* spInfo, unsigned length,
                                          const unsigned* options)
{
  if (Fails("setsp") || handle != &g_ticket || spInfo == nullptr) return 0;
  g_ticket.length = length;
  g_ticket.options[0] = options[0];
  g_ticket.options[1] = options[1];
  return 1;
}

// The ticket is one line; the size it reports is larger than the text, as a real library's may be.
STANDIN_EXPORT int JTIXMaker_GetJtix(void* handle, unsigned char* buffer, unsigned size, unsigned* needed)
{
  char text[64];
  std::snprintf(text, sizeof text, "<JT sp=%u booklet=%u/>\n", g_ticket.length, g_ticket.options[1]);
  const unsigned want = static_cast<unsigned>(std::strlen(text)) + 8;
  if (Fails("empty")) {
    *needed = 0;
    return 0;
  }
  if (buffer == nullptr) {
    *needed = want;
    return 1;
  }
  if (Fails("data") || handle != &g_ticket || size < want) return 0;
  std::memset(buffer, 0, size);
  std::memcpy(buffer, text, std::strlen(text));
  *needed = want;
  return 1;
}

#if !defined(PJL_STANDIN_PARTIAL)
STANDIN_EXPORT void JTIXMaker_finalize(void* handle) { (void)handle; }
#endif

#else  // the PJL string library

STANDIN_EXPORT int DHGetVOTRStringOfNup(int code, char* buffer, int length, int* out)
{
  char text[32];
  std::snprintf(text, sizeof text, "@NUP=%d", code);
  return Answer("DHGetVOTRStringOfNup", buffer, length, out, text);
}

STANDIN_EXPORT int DHGetVOTRStringOfHostAddress(char* buffer, int length, int* out)
{
  return Answer("DHGetVOTRStringOfHostAddress", buffer, length, out, "@HOST=192.0.2.7");
}

STANDIN_EXPORT int DHGetVOTRStringOfJobOwnerFromInputA(int mode, const char* owner, int layout, int tray,
                                                       char* buffer, int length, int* out)
{
  char text[128];
  const char* forced = std::getenv("PJL_STANDIN_OWNER");
  if (forced != nullptr) {
    std::snprintf(text, sizeof text, "%s", forced);
  } else {
    std::snprintf(text, sizeof text, "@OWN=%d:%s:%d:%d", mode, owner, layout, tray);
  }
  return Answer("DHGetVOTRStringOfJobOwnerFromInputA", buffer, length, out, text);
}

STANDIN_EXPORT int DHGetVOTRStringOfJobOwnerStringFromUserHostName(int mode, int layout, int tray, char* buffer,
                                                                   int length, int* out)
{
  char text[128];
  const char* forced = std::getenv("PJL_STANDIN_OWNER");
  if (forced != nullptr) {
    std::snprintf(text, sizeof text, "%s", forced);
  } else {
    std::snprintf(text, sizeof text, "@OWN=%d:HOSTUSER:%d:%d", mode, layout, tray);
  }
  return Answer("DHGetVOTRStringOfJobOwnerStringFromUserHostName", buffer, length, out, text);
}

#if !defined(PJL_STANDIN_PARTIAL)
STANDIN_EXPORT int DHGetVOTRStringOfHostNameEx(int kind, char* buffer, int length, int flags, int* out)
{
  char text[32];
  std::snprintf(text, sizeof text, "@HNAM=WS%d", kind + flags);
  return Answer("DHGetVOTRStringOfHostNameEx", buffer, length, out, text);
}
#endif

#endif
