// DrvDocumentEvent and the DocumentJobState list: one state per printer handle that has DCs, kept under lock 2
// with this DLL pinned while it lives.
#include <cstring>
#include <initializer_list>

#include "settings/driver_context.h"
#include "settings/fax_temp_files.h"
#include "settings/process_services.h"
#include "settings/trace_log.h"
#include "ui/core/doc_overlays.h"
#include "ui/core/doc_post.h"
#include "ui/core/doc_start.h"
#include "ui/core/document_events.h"
#include "ui/core/export_frame.h"
#include "ui/core/printer_interface.h"
#include "win/files.h"
#include "win/memory.h"
#include "win/module.h"
#include "win/text.h"

namespace {

constexpr DWORD kModuleFileChars = MAX_PATH;
constexpr int kCopyTextMaxLimit = 1023;

// The list, newest first; guarded by lock 2.
DocumentJobState* g_states;

class ListLock {
 public:
  ListLock() { sys_LockGlobal(SYS_LOCK_DOC_EVENTS); }
  ~ListLock() { sys_UnlockGlobal(SYS_LOCK_DOC_EVENTS); }
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;
};

DocumentJobState* FindLocked(HANDLE printer)
{
  for (DocumentJobState* s = g_states; s != nullptr; s = s->next) {
    if (s->printer == printer) return s;
  }
  return nullptr;
}

void UnlinkLocked(DocumentJobState* state)
{
  for (DocumentJobState** link = &g_states; *link != nullptr; link = &(*link)->next) {
    if (*link == state) {
      *link = state->next;
      return;
    }
  }
}

// This DLL loaded once more, so that it stays as long as the DCs that use it; null when its name is unknown.
HMODULE PinThisModule()
{
  const HINSTANCE self = sys_GetModuleInstance();
  if (self == nullptr) return nullptr;
  WCHAR name[kModuleFileChars + 1] = {};
  const DWORD n = GetModuleFileNameW(self, name, kModuleFileChars);
  if (n == 0 || n >= kModuleFileChars) return nullptr;
  return LoadLibraryW(name);
}

void FreeState(DocumentJobState* state)
{
  (void)doc_FreeJobBuffers(state);
  if (state->context != nullptr) (void)mdb_CloseDriverContext(state->context);
  if (state->pinnedModule != nullptr) FreeLibrary(state->pinnedModule);
  GlobalFree(state);
}

// CREATEDCPOST and RESETDCPOST: the input points at the DEVMODE pointer handed out at the PRE event.
void FreeHandedOut(const void* input, ULONG inputSize)
{
  if (input == nullptr || inputSize < sizeof(DEVMODEW*)) return;
  DEVMODEW* handed = nullptr;
  std::memcpy(&handed, input, sizeof handed);
  if (handed != nullptr) GlobalFree(handed);
}

DEVMODEW** OutputPointer(void* output, ULONG outputSize)
{
  return output != nullptr && outputSize >= sizeof(DEVMODEW*) ? static_cast<DEVMODEW**>(output) : nullptr;
}

int Dispatch(HANDLE printer, HDC dc, int event, ULONG inputSize, void* input, ULONG outputSize, void* output)
{
  switch (event) {
    case DOCUMENTEVENT_CREATEDCPRE:
      return doc_CreateJobState(printer, input, inputSize, OutputPointer(output, outputSize));
    case DOCUMENTEVENT_CREATEDCPOST:
      FreeHandedOut(input, inputSize);
      return DOCUMENTEVENT_SUCCESS;
    case DOCUMENTEVENT_RESETDCPRE: {
      if (input == nullptr || inputSize < sizeof(DEVMODEW*)) return DOCUMENTEVENT_FAILURE;
      const DEVMODEW* application = nullptr;
      std::memcpy(&application, input, sizeof application);
      return doc_BuildHandoverDevmode(printer, application, OutputPointer(output, outputSize));
    }
    case DOCUMENTEVENT_RESETDCPOST:
      // The new PDEV receives the job's data again.
      FreeHandedOut(input, inputSize);
      return doc_SendJobData(printer, dc);
    case DOCUMENTEVENT_STARTDOC:
      return doc_StartDocPre(printer, dc, inputSize, input);
    case DOCUMENTEVENT_DELETEDC:
      return doc_DeleteJobState(printer);
    case DOCUMENTEVENT_STARTDOCPOST:
      return doc_StartDocPost(printer, dc);
    case DOCUMENTEVENT_STARTPAGE:
      return doc_SendPageMargins(printer, dc);
    case DOCUMENTEVENT_ENDPAGE:
      return doc_DrawPageOverlays(printer, dc, 0);
    case DOCUMENTEVENT_ENDDOC:
      return doc_DrawPageOverlays(printer, dc, 1);
    default:
      // ABORTDOC, ESCAPE and ENDDOCPOST are never handled.
      return DOCUMENTEVENT_UNSUPPORTED;
  }
}

}  // namespace

int DrvDocumentEvent(HANDLE printer, HDC dc, int event, ULONG inputSize, void* input, ULONG outputSize,
                     void* output)
{
  (void)trc_TraceIn(u"DrvDocumentEvent");
  if (printer == nullptr) return DOCUMENTEVENT_FAILURE;
  ExportFrame frame(nullptr);
  const int result = Dispatch(printer, dc, event, inputSize, input, outputSize, output);
  return frame.Leave(u"DrvDocumentEvent RetValue = %d", result);
}

DocumentJobState* doc_FindJobState(HANDLE printer)
{
  ListLock lock;
  DocumentJobState* state = FindLocked(printer);
  // Opening the model takes lock 0 inside the reader: order 2 then 0.
  if (state != nullptr && state->context == nullptr) state->context = mdb_OpenDriverContext(printer);
  return state;
}

int doc_CreateJobState(HANDLE printer, const void* createInput, ULONG inputSize, DEVMODEW** out)
{
  if (out == nullptr) return DOCUMENTEVENT_FAILURE;
  const DEVMODEW* application = nullptr;
  if (createInput != nullptr && inputSize >= sizeof(DOCEVENT_CREATEDCPRE)) {
    DOCEVENT_CREATEDCPRE create{};
    std::memcpy(&create, createInput, sizeof create);
    application = create.pdm;
  }
  {
    ListLock lock;
    DocumentJobState* state = FindLocked(printer);
    if (state == nullptr) {
      state = static_cast<DocumentJobState*>(GlobalAlloc(GPTR, sizeof(DocumentJobState)));
      if (state == nullptr) return DOCUMENTEVENT_FAILURE;
      state->printer = printer;
      (void)doc_ResetJobState(state);
      state->pinnedModule = PinThisModule();
      state->next = g_states;
      g_states = state;
    }
    // Every DC on the handle shares the one state; it lives until the last of them is deleted.
    ++state->dcCount;
  }
  const int result = doc_BuildHandoverDevmode(printer, application, out);
  // A failed CREATEDCPRE fails the DC, whose DELETEDC never comes: take its count back.
  if (result != DOCUMENTEVENT_SUCCESS) (void)doc_DeleteJobState(printer);
  return result;
}

int doc_ResetJobState(DocumentJobState* state)
{
  if (state == nullptr) return 1;
  state->documentStarted = 0;
  state->printerDataLoaded = 0;
  state->faxJob = 0;
  state->rendererJobState = 0;
  state->warningAsked = 0;
  state->documentName[0] = 0;
  state->userName[0] = 0;
  state->annotation[0] = 0;  // the annotation's enabled flag
  state->jobHeaders = nullptr;
  state->jobFileSize = 0;
  state->jobFileBytes = nullptr;
  state->jobFilePath[0] = 0;
  std::memset(state->appEscapeState, 0, sizeof state->appEscapeState);
  std::memset(state->jobIdentity, 0, sizeof state->jobIdentity);
  state->serviceFlag = 0;
  state->serviceValue = 0;
  state->tmbInfoLength = 0;
  state->tmbInfo = nullptr;
  state->appBlobLength = 0;
  state->appBlob = nullptr;
  state->spInfo = nullptr;
  state->spInfoLength = 0;
  return 1;
}

int doc_FreeJobBuffers(DocumentJobState* state)
{
  if (state == nullptr) return 1;
  for (void** owned : {&state->jobHeaders, &state->monitorJobIds, reinterpret_cast<void**>(&state->jobFileBytes),
                       reinterpret_cast<void**>(&state->tmbInfo), reinterpret_cast<void**>(&state->appBlob),
                       reinterpret_cast<void**>(&state->spInfo)}) {
    if (*owned != nullptr) GlobalFree(*owned);
    *owned = nullptr;
  }
  state->jobFileSize = 0;
  state->tmbInfoLength = 0;
  state->appBlobLength = 0;
  state->spInfoLength = 0;
  // Only a job file the user interface made itself is ever deleted.
  if (state->jobFilePath[0] != 0 && store_IsQvfTempPath(state->jobFilePath)) (void)DeleteFileW(state->jobFilePath);
  state->jobFilePath[0] = 0;
  return 1;
}

int doc_DeleteJobState(HANDLE printer)
{
  DocumentJobState* gone = nullptr;
  {
    ListLock lock;
    DocumentJobState* state = FindLocked(printer);
    if (state == nullptr) return DOCUMENTEVENT_SUCCESS;
    if (state->dcCount > 0) --state->dcCount;
    if (state->dcCount == 0) {
      UnlinkLocked(state);
      gone = state;
    }
  }
  // Freed outside the lock: closing the model and unpinning the module need no list.
  if (gone != nullptr) FreeState(gone);
  return DOCUMENTEVENT_SUCCESS;
}

int doc_CopyTextLimited(LPCWSTR text, WCHAR* out, int limit)
{
  if (out == nullptr || limit < 0 || limit > kCopyTextMaxLimit) return 0;
  char ansi[kCopyTextMaxLimit + 1] = {};
  int bytes = 0;
  // Character by character (a surrogate pair as one), so that a double-byte character is never cut in two.
  for (int i = 0; text != nullptr && text[i] != 0;) {
    const int units = text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF ? 2 : 1;
    char one[8] = {};
    const int n = WideCharToMultiByte(CP_ACP, 0, text + i, units, one, sizeof one, nullptr, nullptr);
    if (n <= 0 || bytes + n > limit) break;
    std::memcpy(ansi + bytes, one, static_cast<size_t>(n));
    bytes += n;
    i += units;
  }
  const int chars = bytes > 0 ? MultiByteToWideChar(CP_ACP, 0, ansi, bytes, out, limit) : 0;
  out[chars > 0 ? chars : 0] = 0;
  return bytes;
}
