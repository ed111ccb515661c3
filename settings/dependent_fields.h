// Dependent public fields: colour, scale, paper dimensions, collate, paper source, TrueType, ICM method and
// the colour adjustment mask, recomputed from the private settings they follow.
#pragma once

#include "win/types.h"

struct DriverContext;

// Setting ids the rules read and write.
constexpr WORD DDM_ID_FIELDS = 6;
constexpr WORD DDM_ID_DEFAULT_SOURCE = 13;
constexpr WORD DDM_ID_COLOR = 15;
constexpr WORD DDM_ID_TTOPTION = 17;
constexpr WORD DDM_ID_ICMMETHOD = 22;
constexpr WORD DDM_ID_PAPER_SOURCE = 265;     // the driver's own paper source
constexpr WORD DDM_ID_COLOR_MODE = 270;
constexpr WORD DDM_ID_ADJUST_MASK = 273;
constexpr WORD DDM_ID_TRUETYPE_MODE = 292;
constexpr WORD DDM_ID_ICM_MODE = 293;
constexpr WORD DDM_ID_MONO_OUTPUT = 345;
constexpr WORD DDM_ID_SOURCE_LINK = 457;
constexpr WORD DDM_ID_ADJUST_PER_CHANNEL = 1314;
constexpr WORD DDM_ID_SCALE_ON = 1324;
constexpr WORD DDM_ID_PAPER_DIMS_ON = 1331;
constexpr WORD DDM_ID_FORCE_MONO = 5202;      // PrinterData

constexpr WORD DDM_SOURCE_AUTO_VALUE = 258;   // setting 265: let the printer choose
constexpr WORD DDM_BIN_FORMSOURCE = 15;
constexpr WORD DDM_BIN_AUTO = 7;
constexpr LONG DDM_DMCOLOR_MONOCHROME = 1;
constexpr LONG DDM_DMCOLOR_COLOR = 2;
constexpr LONG DDM_ICMMETHOD_NONE = 1;
constexpr LONG DDM_ICMMETHOD_SYSTEM = 2;

// Small typed access shared by the merge and capability code: the value of an integer setting widened by
// the type the dictionary reports, and a write in the type and width the dictionary reports for the id.
// 1 on success, 0 when the read or write fails.
[[nodiscard]] int ddm_ReadIntSetting(WORD id, void* settings, void* printerData, LONG* value);
[[nodiscard]] int ddm_WriteIntSetting(WORD id, void* settings, void* printerData, LONG value);

// Every rule answers 1 on success and 0 when a read or write fails; nothing is undone.
// dmColor from the colour mode (270) and the monochrome output flag (345); PrinterData 5202 forces mono.
int ddm_UpdateColorField(void* settings, void* printerData);
// DM_SCALE follows setting 1324.
int ddm_UpdateScaleFlag(void* settings);
// DM_PAPERLENGTH and DM_PAPERWIDTH follow setting 1331.
int ddm_UpdatePaperDimFlags(void* settings);
// DM_COLLATE from the model's collate support (set for 1 or 2, cleared for 3); dmFields is written back always.
int ddm_UpdateCollateFlag(void* settings, void* printerData, DriverContext* context);
// Unless setting 457 is 0 or 2: when setting a differs from v, setting b takes a's value in b's own type.
int ddm_SyncSourceSetting(void* settings, void* printerData, LONG v, WORD a, WORD b);
// The driver's paper source 265, when not 258, becomes dmDefaultSource.
int ddm_UpdateDefaultSource(void* settings, void* printerData);
// Keeps dmTTOption (17) and setting 292 in step after a change of the given one (17 or 292).
int ddm_SyncTrueTypeOption(void* settings, void* printerData, WORD changedId);
// dmICMMethod from setting 293 (3: system, else none); DM_ICMMETHOD is added.
int ddm_UpdateIcmMethod(void* settings, void* printerData);
// Setting 273: the mask of colour adjustments in use.
int ddm_UpdateAdjustmentMask(void* settings, void* printerData);
// 2 colour, 1 another non-zero class, 0xFFFF when the header item is 0 or unreadable or there is no context.
WORD ddm_GetModelColorClass(DriverContext* context);
