// The driver loader: a graphics driver loaded by file name, enabled through DrvEnableDriver and called through
// its function table; devices (PDEVs) of a driver with their serialising locks; and the engine's small
// services (memory, glyph sets, resources, printer output).
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>

#include "engine_internal.h"
#include "win/error.h"
#include "win/memory.h"
#include "win/module.h"
#include "win/resource.h"
#include "win/spooler.h"
#include "win/text.h"

namespace {

// Engine version handed to DrvEnableDriver: the driver interface of Windows 2000 and later.
constexpr ULONG kEngineVersion = DDI_DRIVER_VERSION_NT5;
constexpr ULONG kMaxGlyphSetChars = 0xFFFF;
// The code page of a glyph set computed for code page 0: the Western one the printers' single-byte faces are
// laid out in, whatever the system's own code page is.
constexpr UINT kDeviceGlyphSetCodePage = 1252;

std::mutex g_devicesLock;
std::set<EngDevice*> g_devices;

template <typename Fn>
Fn DriverFunction(PLAT_DRIVER* driver, ULONG index)
{
  return eng_FunctionAs<Fn>(plat_GetDriverFunction(driver, index));
}

}  // namespace

EngDevice* eng_Device(HDEV hdev)
{
  auto* d = reinterpret_cast<EngDevice*>(hdev);
  std::lock_guard<std::mutex> guard(g_devicesLock);
  return (d != nullptr && g_devices.count(d) != 0) ? d : nullptr;
}

WINBASEAPI PLAT_DRIVER* plat_LoadGraphicsDriver(LPCWSTR file)
{
  HMODULE module = LoadLibraryW(file);
  if (module == nullptr) return nullptr;
  auto enable = eng_FunctionAs<PFN_DrvEnableDriver>(GetProcAddress(module, "DrvEnableDriver"));
  if (enable == nullptr) {
    FreeLibrary(module);
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  DRVENABLEDATA data{};
  SetLastError(ERROR_SUCCESS);
  if (!enable(kEngineVersion, sizeof(DRVENABLEDATA), &data) || (data.c != 0 && data.pdrvfn == nullptr)) {
    // The driver may have set its own error; a plain refusal says the level does not suit.
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_BAD_DRIVER_LEVEL);
    FreeLibrary(module);
    return nullptr;
  }
  auto* driver = new (std::nothrow) PLAT_DRIVER{};
  if (driver == nullptr) {
    FreeLibrary(module);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  driver->module = module;
  driver->version = data.iDriverVersion;
  driver->table.assign(INDEX_LAST + 1, nullptr);
  for (ULONG i = 0; i < data.c; ++i) {
    const DRVFN& fn = data.pdrvfn[i];
    if (fn.iFunc <= INDEX_LAST) driver->table[fn.iFunc] = fn.pfn;
  }
  return driver;
}

WINBASEAPI void plat_UnloadGraphicsDriver(PLAT_DRIVER* driver)
{
  if (driver == nullptr) return;
  auto disable = eng_FunctionAs<PFN_DrvDisableDriver>(GetProcAddress(driver->module, "DrvDisableDriver"));
  if (disable == nullptr) disable = DriverFunction<PFN_DrvDisableDriver>(driver, INDEX_DrvDisableDriver);
  if (disable != nullptr) disable();
  FreeLibrary(driver->module);
  delete driver;
}

WINBASEAPI PFN plat_GetDriverFunction(PLAT_DRIVER* driver, ULONG index)
{
  if (driver == nullptr || index >= driver->table.size()) return nullptr;
  return driver->table[index];
}

WINBASEAPI ULONG plat_GetDriverVersion(PLAT_DRIVER* driver)
{
  return driver != nullptr ? driver->version : 0;
}

WINBASEAPI HDEV plat_EnableDevice(PLAT_DRIVER* driver, DEVMODEW* devmode, LPWSTR deviceName, HANDLE printer,
                                  GDIINFO* gdiInfo, DEVINFO* devInfo)
{
  auto enablePdev = DriverFunction<PFN_DrvEnablePDEV>(driver, INDEX_DrvEnablePDEV);
  if (enablePdev == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* device = new (std::nothrow) EngDevice();
  if (device == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  device->driver = driver;
  {
    std::lock_guard<std::mutex> guard(g_devicesLock);
    g_devices.insert(device);
  }
  const HDEV hdev = reinterpret_cast<HDEV>(device);
  GDIINFO gdi{};
  DEVINFO dev{};
  {
    std::lock_guard<std::recursive_mutex> serial(device->lock);
    device->dhpdev = enablePdev(devmode, nullptr, 0, nullptr, sizeof gdi, reinterpret_cast<ULONG*>(&gdi),
                                sizeof dev, &dev, hdev, deviceName, printer);
    if (device->dhpdev != nullptr) {
      if (auto complete = DriverFunction<PFN_DrvCompletePDEV>(driver, INDEX_DrvCompletePDEV)) {
        complete(device->dhpdev, hdev);
      }
    }
  }
  if (device->dhpdev == nullptr) {
    std::lock_guard<std::mutex> guard(g_devicesLock);
    g_devices.erase(device);
    delete device;
    return nullptr;
  }
  if (gdiInfo != nullptr) *gdiInfo = gdi;
  if (devInfo != nullptr) *devInfo = dev;
  return hdev;
}

WINBASEAPI void plat_DisableDevice(HDEV hdev)
{
  EngDevice* device = eng_Device(hdev);
  if (device == nullptr) return;
  {
    std::lock_guard<std::recursive_mutex> serial(device->lock);
    if (device->surfaceEnabled) {
      if (auto fn = DriverFunction<PFN_DrvDisableSurface>(device->driver, INDEX_DrvDisableSurface)) {
        fn(device->dhpdev);
      }
    }
    if (auto fn = DriverFunction<PFN_DrvDisablePDEV>(device->driver, INDEX_DrvDisablePDEV)) fn(device->dhpdev);
  }
  std::lock_guard<std::mutex> guard(g_devicesLock);
  g_devices.erase(device);
  delete device;
}

WINBASEAPI HSURF plat_EnableDeviceSurface(HDEV hdev)
{
  EngDevice* device = eng_Device(hdev);
  if (device == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> serial(device->lock);
  if (!device->surfaceEnabled) {
    auto fn = DriverFunction<PFN_DrvEnableSurface>(device->driver, INDEX_DrvEnableSurface);
    device->surface = fn != nullptr ? fn(device->dhpdev) : nullptr;
    device->surfaceEnabled = device->surface != nullptr;
  }
  return device->surface;
}

WINBASEAPI DHPDEV plat_GetDevicePdev(HDEV hdev)
{
  EngDevice* device = eng_Device(hdev);
  return device != nullptr ? device->dhpdev : nullptr;
}

WINBASEAPI PLAT_DRIVER* plat_GetDeviceDriver(HDEV hdev)
{
  EngDevice* device = eng_Device(hdev);
  return device != nullptr ? device->driver : nullptr;
}

WINBASEAPI void plat_EnterDevice(HDEV hdev)
{
  if (EngDevice* device = eng_Device(hdev)) device->lock.lock();
}

WINBASEAPI void plat_LeaveDevice(HDEV hdev)
{
  if (EngDevice* device = eng_Device(hdev)) device->lock.unlock();
}

// Engine memory comes from the process heap, so the layer's allocation seam reaches it too.
WINBASEAPI PVOID EngAllocMem(ULONG fl, ULONG cj, ULONG tag)
{
  (void)tag;
  return HeapAlloc(GetProcessHeap(), (fl & FL_ZERO_MEMORY) ? HEAP_ZERO_MEMORY : 0, cj);
}

WINBASEAPI void EngFreeMem(PVOID pv)
{
  (void)HeapFree(GetProcessHeap(), 0, pv);
}

WINBASEAPI FD_GLYPHSET* EngComputeGlyphSet(INT nCodePage, INT nFirstChar, INT cChars)
{
  if (nFirstChar < 0 || cChars <= 0 || cChars > static_cast<INT>(kMaxGlyphSetChars) ||
      nFirstChar + cChars - 1 > static_cast<INT>(kMaxGlyphSetChars)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Each code is read in the code page (a code above 0xFF as its lead and trail byte); its glyph handle is the
  // code itself. A code that reads as no single character has no glyph, and of two codes that read as the same
  // character the lower one keeps it.
  const UINT codePage = nCodePage == 0 ? kDeviceGlyphSetCodePage : static_cast<UINT>(nCodePage);
  std::map<WCHAR, HGLYPH> glyphs;
  for (INT code = nFirstChar; code < nFirstChar + cChars; ++code) {
    const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code)};
    const bool pair = code > 0xFF;
    WCHAR wc[2] = {};
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, pair ? bytes : bytes + 1, pair ? 2 : 1, wc, 2) != 1) {
      continue;
    }
    glyphs.emplace(wc[0], static_cast<HGLYPH>(code));
  }
  if (glyphs.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ULONG runs = 0;
  WCHAR previous = 0;
  for (const auto& [wc, hg] : glyphs) {
    if (runs == 0 || wc != previous + 1) ++runs;
    previous = wc;
  }
  // The runs follow the record, then the handles, so that one free releases all.
  const size_t runsAt = offsetof(FD_GLYPHSET, awcrun);
  const size_t handlesAt = runsAt + std::max<size_t>(runs, 1) * sizeof(WCRUN);
  const ULONG size = static_cast<ULONG>(handlesAt + glyphs.size() * sizeof(HGLYPH));
  auto* bytes = static_cast<BYTE*>(EngAllocMem(FL_ZERO_MEMORY, size, 0));
  if (bytes == nullptr) return nullptr;
  auto* set = reinterpret_cast<FD_GLYPHSET*>(bytes);
  auto* run = reinterpret_cast<WCRUN*>(bytes + runsAt);
  auto* handles = reinterpret_cast<HGLYPH*>(bytes + handlesAt);
  set->cjThis = size;
  set->flAccel = nFirstChar + cChars - 1 <= 0xFF ? GS_8BIT_HANDLES : GS_16BIT_HANDLES;
  set->cGlyphsSupported = static_cast<ULONG>(glyphs.size());
  set->cRuns = runs;
  WCRUN* current = nullptr;
  size_t at = 0;
  for (const auto& [wc, hg] : glyphs) {
    if (current == nullptr || wc != current->wcLow + current->cGlyphs) {
      current = current == nullptr ? run : current + 1;
      current->wcLow = wc;
      current->phg = handles + at;
    }
    ++current->cGlyphs;
    handles[at++] = hg;
  }
  return set;
}

WINBASEAPI PVOID EngFindResource(HANDLE h, int iName, int iType, PULONG pulSize)
{
  if (pulSize != nullptr) *pulSize = 0;
  auto module = static_cast<HMODULE>(h);
  if (module == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(iName), MAKEINTRESOURCEW(iType));
  if (found == nullptr) return nullptr;
  HGLOBAL data = LoadResource(module, found);
  void* bytes = data != nullptr ? LockResource(data) : nullptr;
  if (bytes != nullptr && pulSize != nullptr) *pulSize = SizeofResource(module, found);
  return bytes;
}

WINBASEAPI BOOL EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten)
{
  return WritePrinter(hPrinter, pBuf, cbBuf, pcWritten);
}
