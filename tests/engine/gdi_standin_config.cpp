// A stand-in configuration module for the printer-DC tests: answers the document events as the test sets and
// notes each one, with its key input, in the stand-in driver's log.
#include <cstdio>
#include <cstring>

#include "win/gdi_print.h"
#include "win/memory.h"

namespace { namespace MIREL_UNITY_ID {

using NoteFn = void (*)(const char*);
NoteFn g_note = nullptr;
int g_answers[DOCUMENTEVENT_STARTDOCPOST + 1] = {};
const DEVMODEW* g_handOut = nullptr;  // copied into a global block at CREATEDCPRE and RESETDCPRE when set

constexpr const char* kNames[] = {"",        "CREATEDCPRE", "CREATEDCPOST", "RESETDCPRE", "RESETDCPOST",
                                  "STARTDOC", "STARTPAGE",  "ENDPAGE",      "ENDDOC",     "ABORTDOC",
                                  "DELETEDC", "ESCAPE",     "ENDDOCPOST",   "STARTDOCPOST"};

void Note(const char* text)
{
  if (g_note != nullptr) g_note(text);
}

DEVMODEW* HandOut()
{
  if (g_handOut == nullptr) return nullptr;
  const size_t size = static_cast<size_t>(g_handOut->dmSize) + g_handOut->dmDriverExtra;
  auto* copy = static_cast<DEVMODEW*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size));
  if (copy != nullptr) std::memcpy(copy, g_handOut, size);
  return copy;
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

// The sink of the notes, the answer of each event (0 for every event not set) and a DEVMODE to hand out.
MIREL_EXPORT void standinconfig_Setup(NoteFn note, const int* answers, const DEVMODEW* handOut)
{
  g_note = note;
  for (int i = 0; i <= DOCUMENTEVENT_STARTDOCPOST; ++i) g_answers[i] = answers != nullptr ? answers[i] : 0;
  g_handOut = handOut;
}

MIREL_EXPORT int DrvDocumentEvent(HANDLE printer, HDC dc, int event, ULONG inputSize, void* input, ULONG outputSize,
                                  void* output)
{
  if (event < 1 || event > DOCUMENTEVENT_STARTDOCPOST) return DOCUMENTEVENT_UNSUPPORTED;
  char line[160];
  std::snprintf(line, sizeof line, "event %s dc %d in %u", kNames[event], dc != nullptr, inputSize);
  Note(line);
  const int answer = g_answers[event];
  if ((event == DOCUMENTEVENT_CREATEDCPRE || event == DOCUMENTEVENT_RESETDCPRE) && answer > 0 &&
      outputSize >= sizeof(DEVMODEW*) && output != nullptr) {
    DEVMODEW* handed = HandOut();
    std::memcpy(output, &handed, sizeof handed);
  }
  if ((event == DOCUMENTEVENT_CREATEDCPOST || event == DOCUMENTEVENT_RESETDCPOST) && input != nullptr) {
    DEVMODEW* handed = nullptr;
    std::memcpy(&handed, input, sizeof handed);
    if (handed != nullptr) GlobalFree(handed);
  }
  if (event == DOCUMENTEVENT_STARTDOC && input != nullptr) {
    const DOCINFOW* info = nullptr;
    std::memcpy(&info, input, sizeof info);
    Note(info != nullptr && info->lpszDocName != nullptr ? " docinfo named" : " docinfo unnamed");
  }
  return answer;
}
