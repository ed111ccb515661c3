// Settings buffers on the global heap, DrvConvertDevMode's body and the DEVMODE header check.
#include "settings/settings_records.h"

#include <cstring>

#include "win/error.h"
#include "win/memory.h"

// The conversion and defaults builders live with the version conversion and default settings code; they are
// bound weakly so that a build without them answers -2 instead of failing to link.
#define MIREL_WEAK_LOCAL __attribute__((weak, visibility("hidden")))
extern "C" MIREL_WEAK_LOCAL int dmx_UpgradeDevMode(const DEVMODEW* input, void* output, LPCWSTR printerName,
                                                  DriverContext* context);
extern "C" MIREL_WEAK_LOCAL int ddm_BuildDefaultSettings(DriverContext* context, void* settings, void* printerData,
                                                        LPCWSTR printerName);
#undef MIREL_WEAK_LOCAL

namespace {

constexpr size_t kPublicHeaderBytes = offsetof(DEVMODEW, dmFields);  // through dmDriverExtra

// Answers of dmx_UpgradeDevMode.
constexpr int kUpgradeSameVersion = 1;
constexpr int kUpgradeConverted = 0;
constexpr int kUpgradeDefaults = 2;

constexpr LONG kConvertedOlder = 1;
constexpr LONG kCopiedCurrent = 2;
constexpr LONG kFilledDefaults = 3;
constexpr LONG kTooSmall = -1;
constexpr LONG kInvalid = -2;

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
  if (destination && source && destination != source) std::memcpy(destination, source, BufferSize(kind));
}

void dmx_ClearSettingsBuffer(void* buffer, SHORT kind) {
  if (buffer) std::memset(buffer, 0, BufferSize(kind));
}

LONG dmx_ConvertDevmode(LPCWSTR deviceName, DriverContext* context, const DEVMODEW* input, DEVMODEW* output,
                        LONG* size, LONG mode) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return kInvalid;
  }
  if (!context) return kInvalid;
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
    if (!input || !dmx_UpgradeDevMode) return kInvalid;
    switch (dmx_UpgradeDevMode(input, output, deviceName, context)) {
      case kUpgradeConverted: return kConvertedOlder;
      case kUpgradeSameVersion: return kCopiedCurrent;
      case kUpgradeDefaults: return kFilledDefaults;
      default: return kInvalid;
    }
  }

  // Driver defaults: built in a whole settings record, of which only the DEVMODE part leaves.
  if (!ddm_BuildDefaultSettings) return kInvalid;
  void* record = dmx_AllocSettingsBuffer(kBufferKindRecord);
  if (!record) return kInvalid;
  const int built = ddm_BuildDefaultSettings(context, record, nullptr, deviceName);
  if (built) std::memcpy(output, record, kDriverDevmodeSize);
  dmx_FreeSettingsBuffer(record);
  return built ? kFilledDefaults : kInvalid;
}

BOOL dmx_GetPrivatePart(const DEVMODEW* devmode, const BYTE** privatePart, size_t* bytes) {
  if (!devmode) return FALSE;
  DEVMODEW header;
  std::memcpy(&header, devmode, kPublicHeaderBytes);
  if (header.dmSize < kPublicHeaderBytes) return FALSE;
  if (privatePart) *privatePart = reinterpret_cast<const BYTE*>(devmode) + header.dmSize;
  if (bytes) *bytes = header.dmDriverExtra;
  return TRUE;
}

BOOL dmx_CheckDevmodeHeader(const DEVMODEW* devmode) {
  if (!devmode) return 0;
  DEVMODEW header;
  std::memcpy(&header, devmode, kPublicHeaderBytes);
  if (header.dmSpecVersion != kDevmodeSpecVersion) return 0;
  if (!IsAcceptedSize(header.dmSize)) return 0;
  if (!IsAcceptedDriverExtra(header.dmDriverExtra)) return 0;
  // A 212-byte public part puts the private part at 212, not 220.
  const BYTE* privatePart = nullptr;
  size_t privateBytes = 0;
  if (!dmx_GetPrivatePart(devmode, &privatePart, &privateBytes) || privateBytes < sizeof(WORD)) return 0;
  WORD version = 0;
  std::memcpy(&version, privatePart, sizeof version);
  return version == kDriverVersion ? 1 : 0;
}
