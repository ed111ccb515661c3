// Conversion of DEVMODEs and PrinterData records saved by older driver versions to the current layouts.
#pragma once

#include <cstddef>

#include "win/records.h"
#include "win/types.h"

struct DriverContext;

// Answers of both upgrades.
constexpr int DMX_UPGRADE_CONVERTED = 0;
constexpr int DMX_UPGRADE_SAME_VERSION = 1;
constexpr int DMX_UPGRADE_DEFAULTS = 2;
constexpr int DMX_UPGRADE_FAILED = -1;  // not even the model's defaults could be built

// Versions at which the conversion paths change.
constexpr WORD DMX_DEVMODE_STEP_VERSION = 20483;      // older DEVMODEs are first rebuilt in this layout
constexpr WORD DMX_PRINTER_DATA_STEP_VERSION = 20480; // older PrinterData records likewise
constexpr WORD DMX_MIN_IDENTITY_EXTRA = 69;           // a private part shorter than this has no identity

// One field of an old DEVMODE layout: the setting it fills, its value type, its byte offset from the start of
// the old DEVMODE and, for texts and font records, its byte size.
struct OldLayoutField {
  WORD id;
  WORD type;
  WORD offset;
  WORD size;
};
// Fields that an old version carries from `minVersion` on.
struct OldLayoutGroup {
  WORD minVersion;
  const OldLayoutField* fields;
  size_t count;
};
// The groups of the old versions `firstVersion` to `lastVersion`.
struct OldLayoutRange {
  WORD firstVersion;
  WORD lastVersion;
  const OldLayoutGroup* groups;
  size_t count;
};
// The old layout tables the converter reads by; `count` gets the number of ranges.
const OldLayoutRange* dmx_GetOldLayoutRanges(size_t* count);

// Brings the caller's DEVMODE to the current 1592-byte DriverDevmode in `output`. Only the input's
// dmSize + dmDriverExtra bytes are read. 0 converted, 1 current version copied, 2 the model's defaults, -1 when
// not even the defaults could be built. Printer-side steps (moved settings read from the printer's PrinterData)
// need full access to the printer named; a user without it keeps the converted settings without them. The
// printer's own "N_Dev" is never rewritten by a document's conversion.
extern "C" int dmx_UpgradeDevMode(const DEVMODEW* input, void* output, LPCWSTR printerName, DriverContext* context);
// The same onto defaults the caller already holds: `defaultSettings` (5848 bytes) and `defaultPrinterData` (5440
// bytes) as ddm_BuildDefaultSettings built them for `printerName` with this context, so that a caller converting
// many DEVMODEs for one printer builds them once. Answers as above (-1 also for missing defaults).
extern "C" int dmx_UpgradeDevModeOnDefaults(const DEVMODEW* input, void* output, LPCWSTR printerName,
                                            DriverContext* context, const void* defaultSettings,
                                            const void* defaultPrinterData);

// Brings a stored PrinterData record (`storedBytes` bytes) to the current 5440-byte layout in `output`. Answers
// as for dmx_UpgradeDevMode.
extern "C" int dmx_UpgradePrinterData(const void* stored, DWORD storedBytes, void* output, DriverContext* context);
