// Device capabilities: the table of capability codes, their handlers and the Windows size protocol.
#pragma once

#include "win/records.h"
#include "win/types.h"

struct DriverContext;
struct SettingsRecord;

// DeviceCapabilities codes this driver answers (values as Windows numbers them).
constexpr WORD DC_FIELDS = 1;
constexpr WORD DC_PAPERS = 2;
constexpr WORD DC_PAPERSIZE = 3;
constexpr WORD DC_MINEXTENT = 4;
constexpr WORD DC_MAXEXTENT = 5;
constexpr WORD DC_BINS = 6;
constexpr WORD DC_DUPLEX = 7;
constexpr WORD DC_SIZE = 8;
constexpr WORD DC_EXTRA = 9;
constexpr WORD DC_VERSION = 10;
constexpr WORD DC_DRIVER = 11;
constexpr WORD DC_BINNAMES = 12;
constexpr WORD DC_ENUMRESOLUTIONS = 13;
constexpr WORD DC_FILEDEPENDENCIES = 14;
constexpr WORD DC_TRUETYPE = 15;
constexpr WORD DC_PAPERNAMES = 16;
constexpr WORD DC_ORIENTATION = 17;
constexpr WORD DC_COPIES = 18;
constexpr WORD DC_COLLATE = 22;
constexpr WORD DC_PRINTRATE = 26;
constexpr WORD DC_PRINTRATEUNIT = 27;
constexpr WORD DC_MEDIAREADY = 29;
constexpr WORD DC_STAPLE = 30;
constexpr WORD DC_PRINTRATEPPM = 31;
constexpr WORD DC_COLORDEVICE = 32;
constexpr LONG PRINTRATEUNIT_PPM = 1;

constexpr LONG CAP_ERROR = -1;

// Entry layouts of the list answers.
constexpr int CAP_PAPER_NAME_CHARS = 64;   // DC_PAPERNAMES and DC_MEDIAREADY slots
constexpr int CAP_BIN_NAME_CHARS = 24;     // DC_BINNAMES slots: at most 23 characters and zeros
struct CapPaperSize {                      // DC_PAPERSIZE, 0.1 mm
  LONG width;
  LONG length;
};
static_assert(sizeof(CapPaperSize) == 8);
struct CapResolution {                     // DC_ENUMRESOLUTIONS: dots per inch across, then down
  LONG x;
  LONG y;
};
static_assert(sizeof(CapResolution) == 8);

// What a row needs prepared.
constexpr WORD CAP_NEED_CONTEXT = 1;
constexpr WORD CAP_NEED_SETTINGS = 2;
constexpr WORD CAP_NEED_PRINTER_DATA = 4;
constexpr WORD CAP_NEED_ALL = CAP_NEED_CONTEXT | CAP_NEED_SETTINGS | CAP_NEED_PRINTER_DATA;

using CapHandler = LONG (*)(HANDLE printer, WORD code, void* output, WORD needs, SettingsRecord* settings,
                            void* printerData, DriverContext* context);
struct CapabilityRow {
  WORD code;
  CapHandler handler;
  WORD needs;
};
constexpr int CAP_ROW_COUNT = 25;
extern const CapabilityRow g_capRows[CAP_ROW_COUNT];

// DC_COLLATE: 1 when the device collates (the model's collation support for these settings is 1 or 2), else
// 0, also when the context, settings or PrinterData are missing. The fax build answers 1 without looking.
LONG cap_GetCollateCapability(WORD needs, SettingsRecord* settings, void* printerData, DriverContext* context);

// The answer of one capability code for the printer (the device name is not used). List codes with a null
// output answer only the count; with an output the caller's buffer must hold count entries of the code's
// layout. -1 for a code without a row, a failed preparation or a failed or empty list.
LONG cap_DispatchCapability(HANDLE printer, LPCWSTR deviceName, WORD code, void* output, const DEVMODEW* devmode);
