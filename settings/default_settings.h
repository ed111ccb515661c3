// The default settings builder: complete default SettingsRecord and PrinterData, the dmFields this driver
// supports per operating-system class, the model's per-application presets, the printer's default paper.
#pragma once

#include "win/types.h"

struct DriverContext;

// Purposes of the supported-fields table.
constexpr WORD DDM_FIELDS_FOR_DEFAULTS = 1;
constexpr WORD DDM_FIELDS_FOR_MERGE = 2;
constexpr WORD DDM_FIELDS_NEED_ICM = 4;  // row counts only when the model supports ICM on a recent system

// Clears the given records (either may be null) and writes the default of every described setting, groups
// 0 to 12. 1 when every group was built; 0 when any group failed (the records keep what was written).
// A setting the model does not define, or a model default for an id the dictionary does not store, is skipped.
// A model default the setting does not take (another type, a text too long) fails nothing: a number of another
// width is written in the setting's type when it fits there, anything else leaves the setting cleared.
extern "C" int ddm_BuildDefaultSettings(DriverContext* context, void* settings, void* printerData,
                                        LPCWSTR printerName);
// 1 with the dmFields mask for the purpose on this system; 0 with mask 0 for an unknown system class.
int ddm_GetSupportedFields(DriverContext* context, DWORD* mask, WORD purpose);
// Applies the running program's preset from the model (once per record; 466 keeps the 1-based index), then
// the configuration's enforced values. 1 ok or nothing to do, 0 on failure.
int ddm_ApplyApplicationSettings(DriverContext* context, void* settings, void* printerData);
// Copies ids 8, 9, 10 and 19 from the printer's default DEVMODE into the record; 1 when all four were copied.
int ddm_ApplyPrinterDefaultPaper(DriverContext* context, void* settings, void* printerData, HANDLE printer);
