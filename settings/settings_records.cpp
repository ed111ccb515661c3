// Settings buffers on the global heap, DrvConvertDevMode's body and the DEVMODE header check.
#include "settings/settings_records.h"

#include <cstring>

#include "win/error.h"
#include "win/memory.h"

#if !defined(MIREL_BUILD_RENDER)
#include "settings/default_settings.h"
#include "settings/driver_context.h"
#include "settings/model_config.h"
#include "settings/printer_data_chunks.h"
#include "settings/version_conversion.h"
#include "win/spooler.h"
#endif

namespace {

// Hands out settings buffers in two sizes, converts a DEVMODE into the 1592-byte DriverDevmode
// layout and decides whether a header is this driver's own. Conversion either upgrades the
// caller's input through dmx_UpgradeDevMode or builds defaults in a temporary full record and
// copies out its front part. dmx_GetPrinterDefaultDevmode runs a printer's stored settings through
// that conversion and returns the printer block pointing at the result. The header functions share
// one offset rule, dmx_PrivatePartOffset, so a change there moves both the check and the byte
// count.
constexpr size_t kPublicHeaderBytes = offsetof(DEVMODEW, dmFields);  // through dmDriverExtra

// Answers of dmx_UpgradeDevMode.
// Answers of the conversion; the renderer build converts nothing and leaves them unused.
[[maybe_unused]] constexpr int kUpgradeSameVersion = 1;
[[maybe_unused]] constexpr int kUpgradeConverted = 0;
[[maybe_unused]] constexpr int kUpgradeDefaults = 2;

// Results of dmx_ConvertDevmode: positive when output was filled, negative when refused.
// dmx_GetPrinterDefaultDevmode tests for the range 1 to 3, so a new success code has to fit that
// test.
[[maybe_unused]] constexpr LONG kConvertedOlder = 1;
[[maybe_unused]] constexpr LONG kCopiedCurrent = 2;
[[maybe_unused]] constexpr LONG kFilledDefaults = 3;
[[maybe_unused]] constexpr LONG kTooSmall = -1;
[[maybe_unused]] constexpr LONG kInvalid = -2;

// Allocation, copy and clear all take their length from here, so a buffer must keep the kind it
// was allocated with: clearing a kind 1 buffer as a record would write 4256 bytes past its end.
size_t BufferSize(SHORT kind) { return kind == kBufferKindDevmode ? kDriverDevmodeSize : kSettingsRecordSize; }

bool IsAcceptedSize(WORD size) {
  return size == kPublicDevmodeSize || size == kPublicDevmodeSizeNoPanning || size == kDriverDevmodeSize;
}

bool IsAcceptedDriverExtra(WORD extra) { return extra == kPrivateDevmodeSize || extra == kHandoverDriverExtra; }

}  // namespace

void* dmx_AllocSettingsBuffer(SHORT kind) { return GlobalAlloc(GPTR, BufferSize(kind)); }

void dmx_FreeSettingsBuffer(void* buffer) {
  if (buffer) GlobalFree(buffer);
}

LONG dmx_GetSettingsBufferSize(SHORT kind) { return static_cast<LONG>(BufferSize(kind)); }

void dmx_CopySettingsBuffer(void* destination, const void* source, SHORT kind) {
  // Equal pointers are skipped because memcpy needs separate ranges; buffers that overlap in part
  // must not be passed.
  if (destination && source && destination != source) std::memcpy(destination, source, BufferSize(kind));
}

void dmx_ClearSettingsBuffer(void* buffer, SHORT kind) {
  if (buffer) std::memset(buffer, 0, BufferSize(kind));
}

#if !defined(MIREL_BUILD_RENDER)
// The user interface converts DEVMODEs; the renderer takes its settings as they are handed over.
LONG dmx_ConvertDevmode(LPCWSTR deviceName, DriverContext* context, const DEVMODEW* input, DEVMODEW* output,
                        LONG* size, LONG mode) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return kInvalid;
  }
  if (!context) return kInvalid;
  // Context and mode are checked before the size, so even a pure size query needs both to be
  // valid. Mode 2 is refused here.
  if (mode != kConvertModeConvert && mode != kConvertModeDriverDefault) return kInvalid;

  // The size answer comes before the other checks, so a caller asking only for the size learns it.
  if (*size < static_cast<LONG>(kDriverDevmodeSize)) {
    *size = kDriverDevmodeSize;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return kTooSmall;
  }
  *size = kDriverDevmodeSize;
  if (!output) return kInvalid;

  if (mode == kConvertModeConvert) {
    if (!input) return kInvalid;
    switch (dmx_UpgradeDevMode(input, output, deviceName, context)) {
      case kUpgradeConverted: return kConvertedOlder;
      case kUpgradeSameVersion: return kCopiedCurrent;
      case kUpgradeDefaults: return kFilledDefaults;
      default: return kInvalid;
    }
  }

  // Driver defaults: built in a whole settings record, of which only the DEVMODE part leaves.
  void* record = dmx_AllocSettingsBuffer(kBufferKindRecord);
  if (!record) return kInvalid;
  const int built = ddm_BuildDefaultSettings(context, record, nullptr, deviceName);
  // The DriverDevmode is the first member of SettingsRecord, so the first 1592 bytes are the
  // complete DEVMODE and the extension block stays behind.
  if (built) std::memcpy(output, record, kDriverDevmodeSize);
  dmx_FreeSettingsBuffer(record);
  return built ? kFilledDefaults : kInvalid;
}

PRINTER_INFO_2W* dmx_GetPrinterDefaultDevmode(HANDLE printer, DriverContext* context, DEVMODEW* devmode, LONG* size,
                                              LONG* converted) {
  // Cleared before the argument check, so that each null return leaves 0 here.
  if (converted) *converted = 0;
  if (!printer || !context || !devmode || !size || !converted) return nullptr;
  BYTE* block = util_AllocPrinterInfo(printer, 2);
  if (!block) return nullptr;
  PRINTER_INFO_2W info;
  std::memcpy(&info, block, sizeof info);
  // A printer without a stored DEVMODE converts the driver defaults made for its name.
  void* defaults = nullptr;
  const DEVMODEW* input = info.pDevMode;
  if (!input) {
    defaults = dmx_AllocSettingsBuffer(kBufferKindRecord);
    if (!defaults || !ddm_BuildDefaultSettings(context, defaults, nullptr, info.pPrinterName)) {
      dmx_FreeSettingsBuffer(defaults);
      GlobalFree(block);
      return nullptr;
    }
    input = static_cast<const DEVMODEW*>(defaults);
  }
  // A *size below 1592 ends in a null return too, with *size raised to 1592 by the conversion.
  const LONG result = dmx_ConvertDevmode(info.pPrinterName, context, input, devmode, size, kConvertModeConvert);
  dmx_FreeSettingsBuffer(defaults);
  if (result < kConvertedOlder || result > kFilledDefaults) {
    GlobalFree(block);
    return nullptr;
  }
  *converted = 1;
  if (context->config) (void)cfg_ApplyAdminSettings(context->config, devmode, nullptr, CFG_APPLY_ENFORCED);
  // The returned block now refers to the caller's buffer, which therefore has to outlive it.
  info.pDevMode = devmode;
  std::memcpy(block, &info, sizeof info);
  return reinterpret_cast<PRINTER_INFO_2W*>(block);
}
#endif

size_t dmx_PrivatePartOffset(WORD dmSize) {
  // For example, 212 gives 212 and 220 gives 220, while 1592 gives 220 because that dmSize already
  // counts the private part.
  return dmSize == kDriverDevmodeSize ? size_t{kPublicDevmodeSize} : size_t{dmSize};
}

size_t dmx_DeclaredDevmodeBytes(WORD dmSize, WORD driverExtra) {
  return dmx_PrivatePartOffset(dmSize) + driverExtra;
}

BOOL dmx_GetPrivatePart(const DEVMODEW* devmode, const BYTE** privatePart, size_t* bytes) {
  if (!devmode) return FALSE;
  DEVMODEW header;
  std::memcpy(&header, devmode, kPublicHeaderBytes);
  if (header.dmSize < kPublicHeaderBytes) return FALSE;
  if (privatePart) *privatePart = reinterpret_cast<const BYTE*>(devmode) + dmx_PrivatePartOffset(header.dmSize);
  if (bytes) *bytes = header.dmDriverExtra;
  return TRUE;
}

BOOL dmx_CheckDevmodeHeader(const DEVMODEW* devmode) {
  if (!devmode) return 0;
  DEVMODEW header;
  // Only the bytes before dmFields are copied; the rest of the local header stays uninitialised
  // and must not be read.
  std::memcpy(&header, devmode, kPublicHeaderBytes);
  if (header.dmSpecVersion != kDevmodeSpecVersion) return 0;
  if (!IsAcceptedSize(header.dmSize)) return 0;
  if (!IsAcceptedDriverExtra(header.dmDriverExtra)) return 0;
  // A 212-byte public part puts the private part at 212, not 220.
  const BYTE* privatePart = nullptr;
  size_t privateBytes = 0;
  if (!dmx_GetPrivatePart(devmode, &privatePart, &privateBytes) || privateBytes < sizeof(WORD)) return 0;
  WORD version = 0;
  // Copied bytewise, since a private part found by offset need not be aligned for a WORD.
  std::memcpy(&version, privatePart, sizeof version);
  return version == kDriverVersion ? 1 : 0;
}
