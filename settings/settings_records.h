// The DriverDevmode and SettingsRecord layouts, their buffer helpers, DEVMODE conversion and the header check.
#pragma once

#include <cstddef>

#include "win/records.h"
#include "win/types.h"

struct DriverContext;

constexpr WORD kDriverVersion = 21016;          // settings 3, 257, 1793, 8204
constexpr WORD kFormatVersion = 8656;           // settings 258, 8203
constexpr WORD kDevmodeSpecVersion = 0x0401;    // setting 2
constexpr WORD kPublicDevmodeSize = 220;        // dmSize written by this driver
constexpr WORD kPublicDevmodeSizeNoPanning = 212;
constexpr WORD kPrivateDevmodeSize = 1372;      // dmDriverExtra written by this driver
constexpr WORD kDriverDevmodeSize = 1592;
constexpr WORD kExtensionBlockSize = 4256;
constexpr WORD kSettingsRecordSize = 5848;
constexpr WORD kPrinterDataSize = 5440;
constexpr WORD kHandoverDriverExtra = 5652;     // dmDriverExtra of the 5872-byte hand-over to the renderer

// The private part of the DEVMODE; its fields are addressed by setting id (area 0 from byte 220).
struct PrivateDevmode {
  WORD driverVersion;   // setting 257
  WORD formatVersion;   // setting 258
  WCHAR modelName[32];  // setting 259
  BYTE fields[kPrivateDevmodeSize - 68];
};
static_assert(sizeof(PrivateDevmode) == kPrivateDevmodeSize);
static_assert(offsetof(PrivateDevmode, formatVersion) == 2 && offsetof(PrivateDevmode, modelName) == 4);

// The DEVMODE exchanged with Windows (buffer kind 1).
struct DriverDevmode {
  DEVMODEW dmPublic;
  PrivateDevmode dmPrivate;
};
static_assert(sizeof(DriverDevmode) == kDriverDevmodeSize);
static_assert(offsetof(DriverDevmode, dmPrivate) == kPublicDevmodeSize);

// The per-document extension block (area 1).
struct ExtensionBlock {
  WORD driverVersion;  // setting 1793
  BYTE fields[kExtensionBlockSize - 2];
};
static_assert(sizeof(ExtensionBlock) == kExtensionBlockSize);

// The working record (buffer kind 0 or any kind but 1): a valid DriverDevmode followed by the extension block.
struct SettingsRecord {
  DriverDevmode devmode;
  ExtensionBlock extension;
};
static_assert(sizeof(SettingsRecord) == kSettingsRecordSize);
static_assert(offsetof(SettingsRecord, extension) == kDriverDevmodeSize);

constexpr SHORT kBufferKindDevmode = 1;
constexpr SHORT kBufferKindRecord = 0;

// DrvConvertDevMode modes.
constexpr LONG kConvertModeConvert = 1;
constexpr LONG kConvertModeConvert351 = 2;
constexpr LONG kConvertModeDriverDefault = 4;

// A new zero-filled buffer from the global heap: 1592 bytes for kind 1, 5848 for any other kind; null when the
// heap refuses. Free it with dmx_FreeSettingsBuffer.
void* dmx_AllocSettingsBuffer(SHORT kind);
void dmx_FreeSettingsBuffer(void* buffer);
LONG dmx_GetSettingsBufferSize(SHORT kind);
void dmx_CopySettingsBuffer(void* destination, const void* source, SHORT kind);
void dmx_ClearSettingsBuffer(void* buffer, SHORT kind);

// Body of DrvConvertDevMode. 1 converted from an older version, 2 current version copied, 3 driver defaults;
// -1 with ERROR_INSUFFICIENT_BUFFER when *size is below 1592 (then *size is 1592); -2 for an invalid call
// (a null size sets ERROR_INVALID_PARAMETER). Writes exactly 1592 bytes of output.
LONG dmx_ConvertDevmode(LPCWSTR deviceName, DriverContext* context, const DEVMODEW* input, DEVMODEW* output,
                        LONG* size, LONG mode);

// The printer's default DriverDevmode in the caller's 1592-byte buffer: its stored DEVMODE, or the driver
// defaults for its name when it has none, converted and with the configuration's enforced values. Returns the
// printer's PRINTER_INFO_2 block (the caller frees it with GlobalFree) whose pDevMode points at the caller's
// buffer, and sets *converted; null (and *converted 0) when there is nothing that converts.
PRINTER_INFO_2W* dmx_GetPrinterDefaultDevmode(HANDLE printer, DriverContext* context, DEVMODEW* devmode, LONG* size,
                                              LONG* converted);

// 1 when the DEVMODE's header (ids 2, 4, 5, 257) belongs to this driver, else 0. The private driver version is
// read where the private part really starts (at dmSize), and only inside dmSize + dmDriverExtra.
BOOL dmx_CheckDevmodeHeader(const DEVMODEW* devmode);

// Where the private part of a DEVMODE with these header words starts: right after the dmSize bytes of the
// public part, except for a dmSize of the whole DriverDevmode (1592), whose private part lies at 220 inside it.
size_t dmx_PrivatePartOffset(WORD dmSize);
// The bytes the header words declare: the private part's offset plus dmDriverExtra (1592 for a whole
// DriverDevmode with 1372 extra bytes).
size_t dmx_DeclaredDevmodeBytes(WORD dmSize, WORD driverExtra);
// The private part of a caller's DEVMODE: it starts at dmx_PrivatePartOffset and holds dmDriverExtra bytes.
// FALSE for a null DEVMODE or one whose dmSize is shorter than the public header.
BOOL dmx_GetPrivatePart(const DEVMODEW* devmode, const BYTE** privatePart, size_t* bytes);
