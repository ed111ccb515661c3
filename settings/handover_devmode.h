// The HandoverDevmode: the DEVMODE of a printer DC that carries a job's full settings from the user-interface
// DLL to the renderer, with the job's paper margins and two flags of the configuration.
#pragma once

#include <cstddef>

#include "settings/settings_records.h"
#include "win/types.h"

constexpr WORD DOC_HANDOVER_MARKER = 24;
constexpr DWORD DOC_HANDOVER_BYTES = 5872;

// Paper and margins of the job; margins in tenths of a millimetre, left, right, top, bottom.
struct HandoverMargins {
  SHORT paperSize;   // dmPaperSize of the settings
  SHORT paperId;     // the model's paper id
  SHORT margins[4];
};
static_assert(sizeof(HandoverMargins) == 12);

struct HandoverDevmode {
  SettingsRecord settings;   // dmDriverExtra 5652
  WORD marker;               // 24
  HandoverMargins margins;   // zero when setting 387 is off
  WORD padding;
  DWORD formsDatabase;       // setting 5201 when the configuration's forms-database mode is on
  DWORD colorModeEnforced;   // 1 when the configuration enforces setting 270
};
static_assert(sizeof(HandoverDevmode) == DOC_HANDOVER_BYTES);
static_assert(offsetof(HandoverDevmode, marker) == 5848 && offsetof(HandoverDevmode, margins) == 5850);
static_assert(offsetof(HandoverDevmode, padding) == 5862 && offsetof(HandoverDevmode, formsDatabase) == 5864);
static_assert(offsetof(HandoverDevmode, colorModeEnforced) == 5868);
static_assert(kPublicDevmodeSize + kHandoverDriverExtra == DOC_HANDOVER_BYTES);
