// Validation and merge of an application's DEVMODE (own, foreign, short or hand-over) into a SettingsRecord.
#pragma once

#include <cstddef>

#include "settings/settings_records.h"
#include "win/types.h"

struct DriverContext;

// Merge operations (the descriptors' validation operations).
constexpr WORD DDM_MERGE_OP_VALIDATE = 2;
constexpr WORD DDM_MERGE_OP_STRICT = 16;

// Below this dmSize a DEVMODE carries too few public fields to merge (it ends before dmICMMethod).
constexpr WORD DDM_MERGE_MIN_DMSIZE = 188;
// ids 22-25 exist only when dmSize passes this.
constexpr WORD DDM_MERGE_NO_ICM_DMSIZE = 211;
// Bytes of a DEVMODE that must be readable to learn its sizes (through dmDriverExtra).
constexpr size_t DDM_MERGE_HEADER_BYTES = 72;

// One row of the merged public fields.
struct DdmMergedField {
  DWORD field;  // dmFields bit
  WORD id;
};
extern const DdmMergedField g_ddmMergedFields[10];

// Reads a caller's DEVMODE into `copy` (a zero-filled 5848-byte working record), never touching the caller's
// bytes again: the public part up to dmSize (at most 220 bytes), the private part from where it really lies
// (at dmSize, as for any DEVMODE) to offset 220, at most 1372 bytes; `extension` (or zeros) as the extension
// block, so that a descriptor reading area 1 stays inside.
// Nothing is read outside `readable` bytes nor beyond the DEVMODE's own sizes. 1 with the header read; 0 when
// fewer than DDM_MERGE_HEADER_BYTES are readable (the copy is then all zero apart from the extension).
int ddm_ReadCallerDevmode(const void* input, size_t readable, const void* extension, SettingsRecord* copy);
// The bytes a caller's DEVMODE declares: dmSize + dmDriverExtra (at least the header).
size_t ddm_DeclaredDevmodeBytes(const DEVMODEW* input);

// Merge without the DEVMODE emulation (op 2 or 16); 1 on success, 0 on failure. The caller's DEVMODE is
// read through a working copy and never written; it must hold the bytes its dmSize and dmDriverExtra declare.
int ddm_MergeDevmode(DriverContext* context, SettingsRecord* output, const DEVMODEW* input, void* printerData,
                     HANDLE printer, WORD op);
// Traces the input and output and merges with the DEVMODE emulation when it is in force (the emulation maps
// the working copy, not the caller's DEVMODE).
int ddm_MergeDevmodeLogged(DriverContext* context, SettingsRecord* output, const DEVMODEW* input,
                           void* printerData, HANDLE printer, WORD op);
// The shared body; a null input gives 1 with nothing done.
int ddm_MergeDevmodeCore(DriverContext* context, SettingsRecord* output, const DEVMODEW* input, void* printerData,
                         HANDLE printer, WORD op, int emulation);
// The same entries for a DEVMODE of which only `bytes` bytes are readable (a shorter buffer than it declares
// is read as if zero-filled). `logged` selects ddm_MergeDevmodeLogged, else ddm_MergeDevmode.
int ddm_MergeDevmodeBytes(DriverContext* context, SettingsRecord* output, const void* input, size_t bytes,
                          void* printerData, HANDLE printer, WORD op, int logged);

// A private value the printer cannot print with: a paper source or pages-per-sheet value the model does not
// offer, or a value outside the fixed range the renderer reads. Only values that differ from `defaults` are judged (a
// default is the model's own choice). 1 with the first such setting's id and value, 0 when every value passes.
int ddm_FindRefusedPrivateValue(DriverContext* context, void* settings, void* defaults, void* printerData, WORD* id,
                                LONG* value);

// The helpers below take the working copy made by ddm_ReadCallerDevmode.
// 1 when ids 2, 4, 5, 257 and 259 all validate (op 2): this driver's DEVMODE for this model; 0 also for null.
int ddm_IsOwnDevmode(DriverContext* context, SettingsRecord* copy, void* printerData);
// Copies the 1372 private bytes over the output's, keeping the output's private format version (258).
int ddm_CopyPrivatePart(SettingsRecord* output, const SettingsRecord* copy);
// 0 for ids 22-25 when dmSize is at most 211; the descriptor's judgement for the validated ids; else 1.
int ddm_ValidateMergedField(DriverContext* context, SettingsRecord* copy, void* printerData, WORD id, WORD op);
// Takes over the resolution (op 2: the pair when the model offers it; op 16: dmPrintQuality into both fields).
int ddm_MergeResolution(DriverContext* context, SettingsRecord* output, SettingsRecord* copy, void* printerData,
                        WORD op);
