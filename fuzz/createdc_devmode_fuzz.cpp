// Fuzz target: arbitrary bytes as the DEVMODE an application hands CreateDCW for the sample printer: the layer
// loads the graphics module by name, which enables its device with the DEVMODE (merging it over the printer's
// settings through the data-access module) and answers the device's values; the DC is asked a few and deleted.
// A DEVMODE the module refuses leaves no DC, which is an answer as good as any.
//
// Like Windows, CreateDCW trusts the DEVMODE's own sizes: the target hands it a zero-padded buffer that holds what
// the DEVMODE declares (and refuses declarations past two 16-bit sizes).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fontconfig_leak_fuzz.h"
#include "fuzz/layer_root_fuzz.h"
#include "fuzz/sample_defaults_fuzz.h"
#include "settings/devmode_merge.h"
#include "settings/settings_records.h"
#include "win/gdi.h"
#include "win/gdi_print.h"
#include "win/windows.h"

namespace {

constexpr WCHAR kPrinter[] = u"Fuzz";
constexpr int kPrinterInstalled = 3;
using PrinterEventFunction = BOOL (*)(LPWSTR printer, int event, DWORD flags, LPARAM parameter);
constexpr size_t kMaxDeclaredBytes = 0x20000;
constexpr int kCaps[] = {HORZRES, VERTRES, LOGPIXELSX, PHYSICALWIDTH, PHYSICALOFFSETX, NUMCOLORS};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  (void)fuzzroot::Root();
  fuzzsample::AddPrinter(kPrinter);
  // The interface module is told of the new printer, as the spooler tells it: it stores the printer's settings,
  // without which the graphics module cannot be enabled.
  plat_SetAdministrator(TRUE);
  HMODULE ui = LoadLibraryW(u"mirelpu.dll");
  const auto event = ui != nullptr ? reinterpret_cast<PrinterEventFunction>(
                                         reinterpret_cast<void (*)()>(GetProcAddress(ui, "DrvPrinterEvent")))
                                   : nullptr;
  WCHAR name[] = u"Fuzz";
  if (event == nullptr || !event(name, kPrinterInstalled, 0, 0)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < DDM_MERGE_HEADER_BYTES) return 0;
  // The layer copies dmSize + dmDriverExtra bytes, as Windows does; the driver reads its private part from
  // its own offset, which for a dmSize past the public part lies before that end.
  WORD sizes[2] = {};
  std::memcpy(sizes, data + offsetof(DEVMODEW, dmSize), sizeof sizes);
  const size_t declared = std::max<size_t>(ddm_DeclaredDevmodeBytes(reinterpret_cast<const DEVMODEW*>(data)),
                                           size_t{sizes[0]} + sizes[1]);
  std::vector<BYTE> devmode(std::max({size, declared, size_t{kPublicDevmodeSize}}), 0);
  if (devmode.size() > kMaxDeclaredBytes) return 0;
  std::memcpy(devmode.data(), data, size);
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<const DEVMODEW*>(devmode.data()));
  if (dc == nullptr) return 0;
  for (int cap : kCaps) (void)GetDeviceCaps(dc, cap);
  DeleteDC(dc);
  return 0;
}
