// The renderer's settings access: one process-wide binding of the data-access library and get/set by id over it.
#include "render/pipeline/rset_access.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "win/windows.h"

namespace {

constexpr char kGetValueExport[] = "dma_GetValue";
constexpr char kSetValueExport[] = "dma_SetValue";
constexpr DWORD kPathChars = SYS_MODULE_DIR_CHARS + RSET_LIBRARY_NAME_CHARS + 1;

// Guarded by lock 4. Get and set read the entry points without the lock: every caller holds a use.
SHORT g_useCount;
HMODULE g_library;
RsetGetValueFn g_getValue;
RsetSetValueFn g_setValue;

// The settings' write count; starts at 1 so that a zero-filled holder of kept values reads as stale.
std::atomic<DWORD> g_generation{1};

void MoveGeneration()
{
  if (g_generation.fetch_add(1, std::memory_order_relaxed) + 1 == 0) g_generation.fetch_add(1, std::memory_order_relaxed);
}

struct BindingLock {
  BindingLock() { sys_LockGlobal(SYS_LOCK_DMA_BINDING); }
  ~BindingLock() { sys_UnlockGlobal(SYS_LOCK_DMA_BINDING); }
  BindingLock(const BindingLock&) = delete;
  BindingLock& operator=(const BindingLock&) = delete;
};

void ForgetLibrary()
{
  MoveGeneration();
  if (g_library != nullptr) FreeLibrary(g_library);
  g_library = nullptr;
  g_getValue = nullptr;
  g_setValue = nullptr;
}

// The library's full path: this module's folder and the file name of string 32766.
bool LibraryPath(HMODULE module, WCHAR (&path)[kPathChars])
{
  if (!sys_GetModuleDirectory(path, SYS_MODULE_DIR_CHARS * sizeof(WCHAR))) return false;
  WCHAR name[RSET_LIBRARY_NAME_CHARS + 1] = {};
  if (LoadStringW(module, RSET_LIBRARY_NAME_STRING, name, RSET_LIBRARY_NAME_CHARS + 1) <= 0) return false;
  const size_t used = lstrlenW(path);
  if (used + lstrlenW(name) + 1 > kPathChars) return false;
  std::memcpy(path + used, name, (lstrlenW(name) + 1) * sizeof(WCHAR));
  return true;
}

// The base of the store an area selector names, with its size; null when that record is missing.
BYTE* AreaStore(WORD area, void* settings, void* printerData, DWORD* bytes)
{
  switch (area) {
    case DDM_AREA_DEVMODE:
      *bytes = RSET_DEVMODE_BYTES;
      return static_cast<BYTE*>(settings);
    case DDM_AREA_EXTENSION:
      *bytes = RSET_EXTENSION_BYTES;
      return settings != nullptr ? static_cast<BYTE*>(settings) + kDdmExtensionBase : nullptr;
    default:
      *bytes = RSET_PRINTERDATA_BYTES;
      return static_cast<BYTE*>(printerData);
  }
}

// The byte size of an integer value of a type; 0 for a type without a fixed integer size.
LONG IntegerSize(WORD type)
{
  switch (type) {
    case DDM_SHORT:
    case DDM_USHORT: return 2;
    case DDM_BOOL:
    case DDM_LONG:
    case DDM_ULONG: return 4;
    case DDM_BYTE: return 1;
    default: return 0;
  }
}

// One variadic value into a value slot: texts and font records by pointer, integers as promoted ints.
void SlotFromArgs(WORD type, va_list args, BYTE (&slot)[kDdmValueSlotBytes])
{
  std::memset(slot, 0, sizeof slot);
  if (type == DDM_WSTR || type == DDM_LOGFONT) {
    const void* p = va_arg(args, const void*);
    std::memcpy(slot, &p, sizeof p);
  } else {
    const int v = va_arg(args, int);
    std::memcpy(slot, &v, sizeof v);
  }
}

int SetFromArgs(void* settings, void* printerData, WORD id, WORD type, LONG size, va_list args)
{
  if (settings == nullptr) return -1;
  BYTE slot[kDdmValueSlotBytes];
  SlotFromArgs(type, args, slot);
  return rset_SetSettingById(id, settings, printerData, type, size, slot) == DDM_OK ? 0 : -1;
}

ULONGLONG ReadPdev(const RsetPdevSettings* pdev, WORD id, WORD type)
{
  if (pdev == nullptr) return 0;
  return rset_GetSettingValue(pdev->settings, pdev->printerData, id, type);
}

}  // namespace

int rset_BindDataAccess(HMODULE module)
{
  BindingLock lock;
  if (g_useCount++ > 0) return 1;
  WCHAR path[kPathChars] = {};
  if (module != nullptr && LibraryPath(module, path)) {
    g_library = LoadLibraryW(path);
    if (g_library != nullptr) {
      g_getValue = reinterpret_cast<RsetGetValueFn>(reinterpret_cast<void (*)()>(GetProcAddress(g_library, kGetValueExport)));
      g_setValue = reinterpret_cast<RsetSetValueFn>(reinterpret_cast<void (*)()>(GetProcAddress(g_library, kSetValueExport)));
      if (g_getValue != nullptr && g_setValue != nullptr) {
        MoveGeneration();
        return 1;
      }
    }
  }
  // Both entries or nothing, and no use kept: the next enable tries again.
  ForgetLibrary();
  g_useCount = 0;
  return 0;
}

void rset_ReleaseDataAccess()
{
  BindingLock lock;
  if (g_useCount <= 0) return;
  if (--g_useCount == 0) ForgetLibrary();
}

DWORD rset_SettingsGeneration() { return g_generation.load(std::memory_order_relaxed); }

void rset_NoteSettingsReplaced() { MoveGeneration(); }

SHORT rset_GetDataAccessUseCount()
{
  BindingLock lock;
  return g_useCount;
}

WORD rset_GetSettingById(WORD id, void* settings, void* printerData, WORD* type, LONG* size, void* value)
{
  if (id == kDdmAlwaysOnId) {
    if (type == nullptr || size == nullptr || value == nullptr) return DDM_ERR_FAILED;
    const BOOL on = 1;
    std::memset(value, 0, kDdmValueSlotBytes);
    std::memcpy(value, &on, sizeof on);
    *type = DDM_BOOL;
    *size = sizeof on;
    return DDM_OK;
  }
  const RsetGetValueFn get = g_getValue;
  if (get == nullptr || type == nullptr || size == nullptr || value == nullptr) return DDM_ERR_FAILED;
  WORD area = 0;
  const WORD status = get(id, settings, printerData, type, size, value, &area);
  if (status != DDM_OK || (*type != DDM_WSTR && *type != DDM_LOGFONT)) return status;
  // The slot holds an offset: it becomes a pointer only when the value lies wholly inside its store.
  ULONGLONG offset = 0;
  std::memcpy(&offset, value, sizeof offset);
  DWORD storeBytes = 0;
  BYTE* base = AreaStore(area, settings, printerData, &storeBytes);
  if (base == nullptr || *size <= 0 || offset > storeBytes || static_cast<ULONGLONG>(*size) > storeBytes - offset) {
    return DDM_ERR_FAILED;
  }
  BYTE* address = base + offset;
  std::memset(value, 0, kDdmValueSlotBytes);
  std::memcpy(value, &address, sizeof address);
  return DDM_OK;
}

WORD rset_SetSettingById(WORD id, void* settings, void* printerData, WORD type, LONG size, const void* value)
{
  const RsetSetValueFn set = g_setValue;
  if (set == nullptr) return DDM_ERR_FAILED;
  // Moved even when the write fails: the library may have written part of the value.
  const WORD status = set(id, settings, printerData, type, size, value);
  MoveGeneration();
  return status;
}

ULONGLONG rset_GetSettingValue(void* settings, void* printerData, WORD id, WORD expectedType)
{
  // The shared access layer reads through ddm_GetSettingById, which in this build is the binding above.
  return ddm_GetSettingValue(settings, printerData, id, expectedType);
}

int rset_SetSettingArgs(void* settings, void* printerData, WORD id, WORD type, LONG size, ...)
{
  va_list args;
  va_start(args, size);
  const int result = SetFromArgs(settings, printerData, id, type, size, args);
  va_end(args);
  return result;
}

WORD rset_SetSettingByType(void* settings, void* printerData, WORD id, UINT type, ...)
{
  if (type > 0xFFFF) return DDM_ERR_TYPE;
  const auto settingType = static_cast<WORD>(type);
  const LONG size = IntegerSize(settingType);
  if (size == 0) return DDM_ERR_TYPE;
  va_list args;
  va_start(args, type);
  BYTE slot[kDdmValueSlotBytes];
  SlotFromArgs(settingType, args, slot);
  va_end(args);
  return rset_SetSettingById(id, settings, printerData, settingType, size, slot);
}

LONG rset_GetIntSetting(const RsetPdevSettings* pdev, WORD id)
{
  return static_cast<LONG>(ReadPdev(pdev, id, DDM_LONG));
}

SHORT rset_GetShortSetting(const RsetPdevSettings* pdev, WORD id)
{
  return static_cast<SHORT>(ReadPdev(pdev, id, DDM_SHORT));
}

WCHAR* rset_GetStringSetting(const RsetPdevSettings* pdev, WORD id)
{
  return reinterpret_cast<WCHAR*>(static_cast<ULONG_PTR>(ReadPdev(pdev, id, DDM_WSTR)));
}

WORD rset_SetShortSetting(const RsetPdevSettings* pdev, WORD id, SHORT value)
{
  if (pdev == nullptr) return DDM_ERR_FAILED;
  BYTE slot[kDdmValueSlotBytes] = {};
  std::memcpy(slot, &value, sizeof value);
  return rset_SetSettingById(id, pdev->settings, pdev->printerData, DDM_SHORT, sizeof value, slot);
}

// ---- The access layer of the shared settings code, in this build --------------------------------------------
// The renderer carries no dictionary: the shared code's get and set by id go through the binding above.

WORD ddm_GetSettingById(WORD id, void* settings, void* printerData, WORD* type, LONG* size, void* value)
{
  return rset_GetSettingById(id, settings, printerData, type, size, value);
}

WORD ddm_SetSettingById(WORD id, void* settings, void* printerData, WORD type, LONG size, const void* value)
{
  return rset_SetSettingById(id, settings, printerData, type, size, value);
}

int ddm_SetSettingArgs(void* settings, void* printerData, WORD id, WORD type, LONG size, ...)
{
  va_list args;
  va_start(args, size);
  const int result = SetFromArgs(settings, printerData, id, type, size, args);
  va_end(args);
  return result;
}

BOOL ddm_SetSettingTyped(WORD id, void* settings, void* printerData, LONG size, WORD type, const void* value)
{
  if (value == nullptr) return 0;
  if (size == -1) size = ddm_GetValueSize(value, type, -1);
  return rset_SetSettingById(id, settings, printerData, type, size, value) == DDM_OK ? 1 : 0;
}
