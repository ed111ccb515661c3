// The data-driven PJL job header: the job context, the writer over the model's type-15 command records, the
// job ticket, condition lists, suppression, the '%' hooks and the PJL string library's lines.
#pragma once

#include <cstddef>

#include "joboutput/pjl_output.h"
#include "settings/system_utils.h"
#include "win/types.h"

struct ModelDatabase;
struct ModelRecord;
struct MdbCommand;
struct MdbCondition;
struct SettingsRecord;

// The fax recipients whose destination lines go into one header: entries first..last (from 0) of a send list
// of `listBytes` bytes (FaxListHeader and 742-byte recipients).
struct FaxDestinationRange {
  WORD first;
  WORD last;
  const void* sendList;
  SIZE_T listBytes;  // the send list's size, so that every read of it stays inside
};

constexpr DWORD PJL_MONITOR_ID_BYTES = 50;    // client id, a point, job id, terminator
constexpr DWORD PJL_MONITOR_AREA_BYTES = 78;  // the renderer's own use; the writer does not read it

// The job context the header writer reads; it writes only the booklet placeholder offset (and clears the
// one-time text, setting 329, once a header that carries it is whole).
struct PjlHeaderContext {
  SettingsRecord* settings;
  void* printerData;
  DWORD monitorIdFlag;                       // 1 when monitorJobId holds a document-monitor job id
  char monitorJobId[PJL_MONITOR_ID_BYTES];   // ANSI, terminated
  BYTE monitorArea[PJL_MONITOR_AREA_BYTES];
  LPCWSTR documentName;                      // may be null
  DWORD libraryLines;                        // nonzero: the '%' hooks write the PJL string library's lines
  const FaxDestinationRange* faxRange;       // null: no destination lines
  HANDLE printer;
  WORD bookletCount;                         // written after "@BKTP="; 0 when not yet known
  DWORD placeholderOffset;                   // out: offset of the blank booklet-count placeholder, 0 if none
};

// Suppression of repeated commands in setting-336 mode.
constexpr int PJL_SUPPRESS_KEY_CHARS = 128;
struct PjlSuppressState {
  DWORD suppressed;
  WCHAR lastCommand[PJL_SUPPRESS_KEY_CHARS];
  WCHAR lastAttributeKey[PJL_SUPPRESS_KEY_CHARS];
  WORD modeBits;  // bit 0: setting 336 reads 1
};

// The state of one header write.
struct PjlWriterState {
  PjlHeaderContext* context;
  ModelDatabase* model;
  ModelDatabase* linked;
  HMODULE stringLibrary;  // the PJL string library, loaded on first use and freed with the header
  DWORD modelFlags;       // model header item 26
  ModelCapabilities caps;
  DWORD oneTimeWritten;   // 1 once the one-time text is in the buffer; emptied when the header is whole
};

// The custom-paper range test used for match mode 9 (1 met, 0 not, negative code). The constraint engine
// registers it; without it a mode-9 condition gives PJL_ERR_MATCH_MODE.
using PjlPaperRangeTest = int (*)(HANDLE printer, ModelDatabase* model, ModelDatabase* linked,
                                  const MdbCondition* condition, void* settings, void* printerData);
void pjl_SetPaperRangeTest(PjlPaperRangeTest test);

// Exports of the outside libraries, by the names bound.
inline constexpr char kPjlLibNup[] = "DHGetVOTRStringOfNup";
inline constexpr char kPjlLibHostAddress[] = "DHGetVOTRStringOfHostAddress";
inline constexpr char kPjlLibOwnerFromInput[] = "DHGetVOTRStringOfJobOwnerFromInputA";
inline constexpr char kPjlLibOwnerFromUserHost[] = "DHGetVOTRStringOfJobOwnerStringFromUserHostName";
inline constexpr char kPjlLibHostName[] = "DHGetVOTRStringOfHostNameEx";
inline constexpr char kJtixInitialize[] = "JTIXMaker_Initialize";
inline constexpr char kJtixSetSpSetting[] = "JTIXMaker_SetSPSetting";
inline constexpr char kJtixGetJtix[] = "JTIXMaker_GetJtix";
inline constexpr char kJtixFinalize[] = "JTIXMaker_finalize";
using PjlNupFn = int (*)(int code, char* buffer, int length, int* out);
using PjlHostAddressFn = int (*)(char* buffer, int length, int* out);
using PjlOwnerFromInputFn = int (*)(int mode, const char* owner, int layout, int tray, char* buffer, int length,
                                    int* out);
using PjlOwnerFromUserHostFn = int (*)(int mode, int layout, int tray, char* buffer, int length, int* out);
using PjlHostNameFn = int (*)(int kind, char* buffer, int length, int flags, int* out);
using JtixInitializeFn = void* (*)(HANDLE printer);
using JtixSetSpSettingFn = BOOL (*)(void* handle, const BYTE* spInfo, DWORD length, const DWORD* options);
using JtixGetJtixFn = BOOL (*)(void* handle, BYTE* buffer, DWORD size, DWORD* needed);
using JtixFinalizeFn = void (*)(void* handle);

// Output sizes of the library calls.
constexpr int PJL_NUP_BUFFER = 18;
constexpr int PJL_LINE_BUFFER = 47;
constexpr int PJL_HOST_NAME_KIND = 32;

// Writes the header into `out` (capacity bytes, terminator included): job ticket, UEL, every command whose
// conditions hold. The byte count without terminator, or a negative code (PJL_ERR_COPY when it does not fit).
[[nodiscard]] LONG pjl_WriteHeader(ModelDatabase* model, ModelDatabase* linked, PjlHeaderContext* context,
                                   const BYTE* spInfo, DWORD spInfoLength, char* out, DWORD capacity);
// The job ticket appended to `out`; with a null `out` the size the ticket library reports. 0 when no ticket.
[[nodiscard]] LONG pjl_MakeJobTicket(HANDLE printer, SettingsRecord* settings, ModelDatabase* model,
                                     const BYTE* spInfo, DWORD spInfoLength, PjlOutput* out);
// 1 holds, 0 not, or a negative code.
[[nodiscard]] LONG pjl_CommandConditionsHold(ModelDatabase* model, ModelDatabase* linked, const MdbCommand* record,
                                             PjlHeaderContext* context);
// One command line without its line end: its bytes, 0 when left out, or a negative code.
[[nodiscard]] LONG pjl_WriteCommand(ModelDatabase* model, ModelDatabase* linked, const MdbCommand* record,
                                    PjlHeaderContext* context, PjlWriterState* state, PjlOutput* out);
// 1 when the record is left out in setting-336 mode (the state remembers its key).
[[nodiscard]] int pjl_IsCommandSuppressed(const MdbCommand* record, const PjlWriterState* state,
                                          PjlSuppressState* suppress);
// 1 when the job is a held job of type 3 (capability bit 42 and setting 334 is 3).
int pjl_IsHeldType3Job(const PjlWriterState* state);
// The tray code for the job-owner line.
int pjl_GetTrayCode(const PjlWriterState* state);
// The layout code for the N-up library line; -1 when no line is written.
int pjl_GetLayoutCode(const PjlWriterState* state);
