// Whole-settings validation and repair: the paper, the model constraints in force, the device position
// codes, the job type, the finisher's output tray and, last, the administrator's enforced values.
#pragma once

#include "settings/constraint_engine.h"
#include "win/types.h"

struct UnitFlags;

// A static sweep row {first id; last id}; a table ends with a zero row.
struct SweepRange {
  WORD first;
  WORD last;
};
extern const SweepRange g_cstSweepTableA[];
extern const SweepRange g_cstSweepTableB[];

// The settings the validation changed (inline room 5, growing in steps of 5).
constexpr WORD kCstChangedRoom = 5;
struct ChangedIdList {
  WORD count;
  WORD room[kCstChangedRoom];
  WORD* entries;
};
void cst_InitChangedList(ChangedIdList* list);
void cst_FreeChangedList(ChangedIdList* list);

// The finisher state the output-tray rule reads.
struct FinisherState {
  WORD finisherType;  // 4359
  WORD hcsOption;     // 4368
  WORD destination;   // 444
  WORD octOption;     // 4098
  WORD value331;
  WORD staple;        // 320
  WORD layout;        // 321 (2 = booklet)
  BOOL bookletFinishing;
  BOOL binFlag;
  WORD punch;         // 341
  WORD value448;
  WORD secondExit;    // 4126
  BOOL capability58;
};
[[nodiscard]] int cst_GatherFinisherState(const ResolveContext* rc, FinisherState* state);
// The output tray for the state, starting from 1.
WORD cst_ComputeOutputTray(const FinisherState* state);

// 4 settings changed and a message built (*outText, GlobalFree), 3 nothing changed, 1 failure.
int cst_ValidateAllSettings(int paperMapping, HMODULE resource, HANDLE printer, DriverContext* context,
                            void* settings, void* unused, void* printerData, int messageId, const UnitFlags* units,
                            WCHAR** outText);
// 0 ok, 1 failure.
[[nodiscard]] int cst_ValidatePaperSetting(int paperMapping, HANDLE printer, const ResolveContext* rc,
                                           ChangedIdList* changed);
// The result of the last constraint evaluation, 1 on failure.
[[nodiscard]] int cst_SweepConstraintRanges(HANDLE printer, const ResolveContext* rc, ChangedIdList* changed,
                                            const SweepRange* table);
// 0 ok, 1 failure, 2 no memory (or no form at that position).
[[nodiscard]] int cst_MapFormToModelPaper(HANDLE printer, const ResolveContext* rc);
// 1 ok or not applicable, 0 failure.
int cst_ApplyFinisherOutputTray(DriverContext* context, void* settings, void* printerData);
// Computes the tray and writes 266 when it differs; `out` receives {266, type, value}. 1 ok, 0 failure.
int cst_UpdateOutputTray(DriverContext* context, void* settings, void* printerData, ValueRecord* out,
                         BYTE slot[8]);
// 11 with a new 1024-byte text (GlobalFree), 12 when the poster grid fits, 1 on failure.
int cst_BuildPosterWarningText(HWND window, HANDLE printer, DriverContext* context, void* settings,
                               void* printerData, const UnitFlags* units, WCHAR** outText);
constexpr DWORD kCstPosterTextBytes = 1024;
