// The driver loader: a graphics driver loaded by file name, enabled through DrvEnableDriver and called through
// its function table; devices (PDEVs) of a driver with their serialising locks; and the engine's small
// services (memory, glyph sets, resources, printer output).
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "engine_internal.h"
#include "win/error.h"
#include "win/memory.h"
#include "win/module.h"
#include "win/resource.h"
#include "win/spooler.h"

namespace {

// Engine version handed to DrvEnableDriver: the driver interface of Windows 2000 and later.
constexpr ULONG kEngineVersion = DDI_DRIVER_VERSION_NT5;
constexpr ULONG kMaxGlyphSetChars = 0xFFFF;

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
  (void)nCodePage;
  if (nFirstChar < 0 || cChars <= 0 || cChars > static_cast<INT>(kMaxGlyphSetChars) ||
      nFirstChar + cChars - 1 > static_cast<INT>(kMaxGlyphSetChars)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // One run; its handle array follows the record so that one free releases both.
  const ULONG size = static_cast<ULONG>(sizeof(FD_GLYPHSET) + static_cast<size_t>(cChars) * sizeof(HGLYPH));
  auto* set = static_cast<FD_GLYPHSET*>(EngAllocMem(FL_ZERO_MEMORY, size, 0));
  if (set == nullptr) return nullptr;
  auto* handles = reinterpret_cast<HGLYPH*>(reinterpret_cast<BYTE*>(set) + sizeof(FD_GLYPHSET));
  for (INT i = 0; i < cChars; ++i) handles[i] = static_cast<HGLYPH>(nFirstChar + i);
  set->cjThis = size;
  set->flAccel = 0;
  set->cGlyphsSupported = static_cast<ULONG>(cChars);
  set->cRuns = 1;
  set->awcrun[0].wcLow = static_cast<WCHAR>(nFirstChar);
  set->awcrun[0].cGlyphs = static_cast<USHORT>(cChars);
  set->awcrun[0].phg = handles;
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
