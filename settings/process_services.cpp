// Process-wide services: the numbered locks, the module handle and directory, and the use-counted resource
// module with the values read from it.
#include "settings/process_services.h"

#include <cstring>

#include "win/memory.h"
#include "win/module.h"
#include "win/resource.h"
#include "win/sync.h"
#include "win/text.h"

namespace {

#if defined(MIREL_BUILD_RENDER)
constexpr UINT kLangIdString = 17;
#else
constexpr UINT kLangIdString = 5146;
#endif
constexpr int kLangIdChars = 4;
constexpr UINT kUserPaperNameString = 16;
constexpr int kUserPaperNameChars = 31;
constexpr WCHAR kUserPaperFallback[] = u"\u30E6\u30FC\u30B6\u30FC\u5B9A\u7FA9";  // "user defined"
constexpr DWORD kModuleFileChars = 261;

// Lock table: a critical section and a ready byte per slot.
CRITICAL_SECTION g_locks[SYS_LOCK_COUNT];
BYTE g_lockReady[SYS_LOCK_COUNT];
CRITICAL_SECTION g_glyphSetLock;
BYTE g_glyphSetLockReady;

// Module state, guarded by lock 1.
HINSTANCE g_moduleInstance;
WCHAR g_moduleDirectory[SYS_MODULE_DIR_CHARS + 1];
HMODULE g_resourceModule;
DWORD g_resourceUses;

bool ValidSlot(int slot) { return slot >= 0 && slot < SYS_LOCK_COUNT; }

#if defined(MIREL_BUILD_DM)
// The data-access library runs no code when it is loaded, so its process services are wired at their first
// use: every lock slot, and the module handle of the library itself, found from the address of this code (not
// the host program's, whose folder holds neither the configuration nor the resources).
void WireOnFirstUse();
void WireProcessServices()
{
  sys_InitAllGlobalLocks();
  HMODULE self = nullptr;
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&WireOnFirstUse), &self)) {
    g_moduleInstance = self;
  }
}
void WireOnFirstUse()
{
  static const bool wired = (WireProcessServices(), true);
  (void)wired;
}
#else
// The other builds wire their services in their entry points (DLL attach, driver enable).
void WireOnFirstUse() {}
#endif

// Enters a numbered lock for a scope.
class SlotGuard {
 public:
  explicit SlotGuard(int slot) : slot_(slot) { sys_LockGlobal(slot_); }
  ~SlotGuard() { sys_UnlockGlobal(slot_); }
  SlotGuard(const SlotGuard&) = delete;
  SlotGuard& operator=(const SlotGuard&) = delete;

 private:
  int slot_;
};

size_t WideLength(const WCHAR* s)
{
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// Loads the resource file named by this module's string 32767 from the module directory; lock 1 is held.
HMODULE LoadResourceFile()
{
  WCHAR name[MAX_PATH] = {};
  if (LoadStringW(g_moduleInstance, SYS_RESOURCE_FILE_STRING, name, MAX_PATH) <= 0) return nullptr;
  WCHAR path[MAX_PATH + 1] = {};
  if (!sys_GetModuleDirectory(path, sizeof(path))) return nullptr;
  const size_t dirLength = WideLength(path);
  const size_t nameLength = WideLength(name);
  if (dirLength + nameLength > MAX_PATH) return nullptr;
  std::memcpy(path + dirLength, name, (nameLength + 1) * sizeof(WCHAR));
  // Loaded as a resource-only image: none of its code runs.
  return LoadLibraryExW(path, nullptr, DONT_RESOLVE_DLL_REFERENCES | LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace

// ---- Numbered locks ----------------------------------------------------------------------------------------

int sys_InitGlobalLock(int slot)
{
  if (!ValidSlot(slot)) return 0;
  if (g_lockReady[slot] != 0) return 1;
  if (!InitializeCriticalSectionAndSpinCount(&g_locks[slot], SYS_LOCK_SPIN_COUNT)) return 0;
  g_lockReady[slot] = 1;
  return 1;
}

void sys_LockGlobal(int slot)
{
  WireOnFirstUse();
  if (ValidSlot(slot) && g_lockReady[slot] != 0) EnterCriticalSection(&g_locks[slot]);
}

void sys_UnlockGlobal(int slot)
{
  if (ValidSlot(slot) && g_lockReady[slot] != 0) LeaveCriticalSection(&g_locks[slot]);
}

void sys_DeleteGlobalLock(int slot)
{
  if (!ValidSlot(slot) || g_lockReady[slot] == 0) return;
  g_lockReady[slot] = 0;
  DeleteCriticalSection(&g_locks[slot]);
}

void sys_InitAllGlobalLocks()
{
  // A slot that fails stays not initialised; its lock calls become no-ops.
  for (int slot = 0; slot < SYS_LOCK_COUNT; ++slot) (void)sys_InitGlobalLock(slot);
}

void sys_DeleteAllGlobalLocks()
{
  for (int slot = 0; slot < SYS_LOCK_COUNT; ++slot) sys_DeleteGlobalLock(slot);
}

int sys_InitGlyphSetLock()
{
  if (g_glyphSetLockReady != 0) return 1;
  if (!InitializeCriticalSectionAndSpinCount(&g_glyphSetLock, SYS_LOCK_SPIN_COUNT)) return 0;
  g_glyphSetLockReady = 1;
  return 1;
}

void sys_LockGlyphSet()
{
  if (g_glyphSetLockReady != 0) EnterCriticalSection(&g_glyphSetLock);
}

void sys_UnlockGlyphSet()
{
  if (g_glyphSetLockReady != 0) LeaveCriticalSection(&g_glyphSetLock);
}

void sys_DeleteGlyphSetLock()
{
  if (g_glyphSetLockReady == 0) return;
  g_glyphSetLockReady = 0;
  DeleteCriticalSection(&g_glyphSetLock);
}

// ---- Module ------------------------------------------------------------------------------------------------

void sys_SetModuleInstance(HINSTANCE module)
{
  // In the renderer this runs at process attach, before any slot exists; the lock is then a no-op.
  SlotGuard guard(SYS_LOCK_MODULE);
  // The folder found for another module is not this one's.
  if (module != g_moduleInstance) g_moduleDirectory[0] = 0;
  g_moduleInstance = module;
}

HINSTANCE sys_GetModuleInstance()
{
  SlotGuard guard(SYS_LOCK_MODULE);
  return g_moduleInstance;
}

int sys_GetModuleDirectory(WCHAR* buffer, DWORD sizeBytes)
{
  if (buffer == nullptr || sizeBytes < SYS_MODULE_DIR_MIN_BYTES) return 0;
  SlotGuard guard(SYS_LOCK_MODULE);
  if (g_moduleDirectory[0] == 0) {
    WCHAR file[kModuleFileChars + 1] = {};
    const DWORD n = GetModuleFileNameW(g_moduleInstance, file, kModuleFileChars);
    if (n == 0 || n >= kModuleFileChars) return 0;
    size_t cut = 0;
    for (size_t i = 0; i < n; ++i) {
      if (file[i] == u'\\') cut = i + 1;
    }
    if (cut == 0 || cut > SYS_MODULE_DIR_CHARS) return 0;
    std::memcpy(g_moduleDirectory, file, cut * sizeof(WCHAR));
    g_moduleDirectory[cut] = 0;
  }
  // Copy up to size / 2 characters, zero-padded, and terminate at the last character of the buffer.
  const DWORD chars = sizeBytes / 2;
  DWORD i = 0;
  for (; i < chars && g_moduleDirectory[i] != 0 && i < SYS_MODULE_DIR_CHARS; ++i) buffer[i] = g_moduleDirectory[i];
  for (; i < chars; ++i) buffer[i] = 0;
  buffer[chars - 1] = 0;
  return 1;
}

// ---- Resource module ---------------------------------------------------------------------------------------

void sys_AcquireResourceModule()
{
  SlotGuard guard(SYS_LOCK_MODULE);
  if (g_resourceUses == 0 && g_resourceModule == nullptr) g_resourceModule = LoadResourceFile();
  // A failed load leaves the count at 0; the next call tries again.
  if (g_resourceModule != nullptr) ++g_resourceUses;
}

void sys_ReleaseResourceModule()
{
  SlotGuard guard(SYS_LOCK_MODULE);
  if (g_resourceUses == 0) return;
  if (g_resourceUses == 1 && g_resourceModule != nullptr) {
    FreeLibrary(g_resourceModule);
    g_resourceModule = nullptr;
    g_resourceUses = 0;
    return;
  }
  --g_resourceUses;
}

HMODULE sys_GetResourceModule()
{
  SlotGuard guard(SYS_LOCK_MODULE);
  // A load on demand takes a use that nothing releases, so the handle handed out stays valid.
  if (g_resourceModule == nullptr) sys_AcquireResourceModule();
  return g_resourceModule;
}

HMODULE sys_GetResourceHandle() { return sys_GetResourceModule(); }

DWORD sys_GetResourceUseCount()
{
  SlotGuard guard(SYS_LOCK_MODULE);
  return g_resourceUses;
}

int sys_GetResourceLangId(WORD* langId)
{
  if (langId == nullptr) return 0;
  WCHAR text[kLangIdChars + 1] = {};
  if (LoadStringW(sys_GetResourceModule(), kLangIdString, text, kLangIdChars + 1) <= 0) return 0;
  DWORD value = 0;
  for (int i = 0; i < kLangIdChars && text[i] >= u'0' && text[i] <= u'9'; ++i) value = value * 10 + (text[i] - u'0');
  *langId = static_cast<WORD>(value);
  return 1;
}

int ddm_FormatUserPaperName(int slotIndex, WCHAR* out)
{
  if (out == nullptr) return 0;
  WCHAR name[kUserPaperNameChars + 1] = {};
  if (LoadStringW(sys_GetResourceModule(), kUserPaperNameString, name, kUserPaperNameChars + 1) <= 0) {
    std::memcpy(name, kUserPaperFallback, sizeof(kUserPaperFallback));
  }
  wnsprintfW(out, USER_PAPER_NAME_CHARS, u"%s%d", name, slotIndex + 1);
  return 1;
}

// ---- Optional outside service and printer-step placeholders --------------------------------------------------

int sys_ExtSvcIsTarget(const void*, LPCWSTR) { return 0; }
int sys_ExtSvcUnavailable() { return EXTSVC_UNAVAILABLE; }
int sys_ExtSvcExecute() { return EXTSVC_EXEC_UNAVAILABLE; }

namespace {

// The request record of the outside service: two pointer fields, the second holding a buffer it owns.
struct ExtSvcRequest {
  void* header;
  void* buffer;
};
constexpr SIZE_T kExtSvcRequestBytes = 16;
static_assert(sizeof(ExtSvcRequest) <= kExtSvcRequestBytes);

}  // namespace

int sys_ExtSvcCreateRequest(int flag, void* settings, void* printerData, void** request)
{
  if (flag == 0 || settings == nullptr || printerData == nullptr || request == nullptr) return EXTSVC_BAD_ARGUMENT;
  void* trial = GlobalAlloc(GPTR, kExtSvcRequestBytes);
  if (trial == nullptr) return EXTSVC_NO_MEMORY;
  // The service is absent: the trial record is freed and no request is handed out.
  GlobalFree(trial);
  return EXTSVC_UNAVAILABLE;
}

int sys_ExtSvcFreeRequest(void* request)
{
  if (request == nullptr) return EXTSVC_BAD_ARGUMENT;
  ExtSvcRequest record{};
  std::memcpy(&record, request, sizeof(record));
  if (record.buffer != nullptr) GlobalFree(record.buffer);
  GlobalFree(request);
  return 1;
}

int util_StubFalse(HANDLE) { return 0; }
int util_StubTrue(const void*) { return 1; }

void sys_ResetForTest()
{
  {
    SlotGuard guard(SYS_LOCK_MODULE);
    if (g_resourceModule != nullptr) FreeLibrary(g_resourceModule);
    g_resourceModule = nullptr;
    g_resourceUses = 0;
    g_moduleDirectory[0] = 0;
  }
  sys_ResetLocaleCachesForTest();
}
