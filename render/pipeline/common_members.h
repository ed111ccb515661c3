// The renderer's own small members: model-record accessors, spooler forms, driver files, file and printer
// channel primitives, temporary names, conversions, the booklet line, monitor and job-owner helpers.
#pragma once

#include <cstddef>

#include "joboutput/monitor_record.h"
#include "render/pipeline/file_primitives.h"
#include "settings/model_db.h"
#include "win/types.h"

struct FORM_INFO_1W;

// ---- Model-database records ----------------------------------------------------------------------------------
// 0 ok, 1 unavailable (null arguments, another record type, or a model file older than the field). Those
// with a version gate need a model format version of at least 512.

constexpr int MDB_FIELD_OK = 0;
constexpr int MDB_FIELD_UNAVAILABLE = 1;

// Tray (type 5): the tray's code in the page-description language.
int mdb_GetTrayPdlCode(const ModelRecord* record, WORD* code);
// Tray (type 5 or 6), gated: 0 when the tray cannot feed two-sided.
int mdb_GetTrayDuplexFlag(const ModelRecord* record, BYTE* flag);
// Paper (type 10): the paper's size code in the page-description language (-1 none); 0 for a null record or
// another type.
SHORT mdb_GetPaperPdlCode(const ModelRecord* record);
// Paper (type 10), gated: the two-sided byte and the pairs of the paper's fourth size range.
int mdb_GetPaperDuplexRange(const ModelRecord* record, WORD* value, MdbSizePair* first, MdbSizePair* second);
// Device font (type 11): the size of its font data; 0 for another type.
LONG mdb_GetFontRecordSize(const ModelRecord* record);

// ---- Spooler forms -------------------------------------------------------------------------------------------
// Sizes in tenths of a millimetre.

constexpr int CFG_FORM_FOUND = 1;
constexpr int CFG_FORM_NOT_FOUND = 2;
constexpr int CFG_FORM_SPOOLER_ERROR = 3;
constexpr int CFG_FORM_BAD_ARGUMENT = 10;  // also: no memory

// The form of a numbered entry: the record, then its name (at most 31 characters and the terminator) to which
// the record's name points.
constexpr DWORD CFG_FORM_NAME_CHARS = 32;
constexpr DWORD CFG_FORM_BLOCK_BYTES = 104;

// The named form as a new zero-filled block (GlobalFree).
int cfg_GetSpoolerFormByName(HANDLE printer, LPCWSTR name, FORM_INFO_1W** form);
// The n-th form (from 1) as a new CFG_FORM_BLOCK_BYTES block (GlobalFree); 2 beyond the count, 3 no forms.
int cfg_GetSpoolerFormByNumber(HANDLE printer, DWORD number, FORM_INFO_1W** form);
// Width, length, imageable left, top, right and bottom of the form named, else of the numbered form; 10 when
// neither is given.
int cfg_GetSpoolerFormSize(HANDLE printer, LPCWSTR name, DWORD number, SHORT size[6]);

// ---- Driver files --------------------------------------------------------------------------------------------

// The driver's folder with its trailing backslash, as a new string (GlobalFree); null on failure.
WCHAR* sys_GetDriverDirectory(HANDLE printer);
// The driver folder and the model's file name of the selector, as a new string (GlobalFree); null on failure and
// for a name that is not a bare file name.
WCHAR* sys_GetDriverFilePath(HANDLE printer, WORD selector);

// ---- Files and temporary file names: render/pipeline/file_primitives.h ---------------------------------

// ---- Printer channel -----------------------------------------------------------------------------------------

// WritePrinter takes the job in pieces of at most this many bytes.
constexpr DWORD UTIL_CHANNEL_PIECE_BYTES = 1000000;

// The engine's own spool job: the printer handle given to the PDEV.
HANDLE util_UseEngineChannel(HANDLE printer);
BOOL util_ReleaseEngineChannel(HANDLE channel);
// A RAW job of its own on the same printer, with a document and a page started; null when the printer cannot
// be opened or the document or page cannot be started (nothing is left open then).
HANDLE util_OpenRawChannel(HANDLE printer, void* unused, LPCWSTR documentName);
// Ends page and document and closes the printer; nonzero only when all three succeed.
BOOL util_CloseRawChannel(HANDLE channel);
// Writes everything in pieces; 0 with *written 0 when a piece fails or is taken short.
BOOL util_WriteChannel(HANDLE channel, const void* bytes, DWORD length, DWORD* written);

// ---- Conversions ---------------------------------------------------------------------------------------------

// 3-byte pixels: pure white stays, everything else becomes black. Rows are contiguous.
void util_ForceNonWhiteToBlack(const BYTE* source, BYTE* destination, DWORD pixelsPerRow, DWORD rows);
void util_InvertBytes(const BYTE* source, BYTE* destination, DWORD bytesPerRow, DWORD rows);
// ANSI to UTF-16 into `capacityBytes`; the bytes written (also in *byteCount), 0 on failure.
int util_AnsiToWide(WCHAR* out, int capacityBytes, int* byteCount, const char* text, int length);
// ANSI text to UTF-16, cut and terminated within `capacity` characters (below 1: the text's length + 1); the
// characters written without the terminator.
int util_AnsiToWideBuf(WCHAR* out, const char* text, int capacity);
// Copies at most capacity - 1 characters and zero-fills the rest of the destination; nothing for capacity 0.
void util_CopyWideBounded(WCHAR* destination, LPCWSTR source, size_t capacity);
size_t util_StrLenBounded(const char* bytes, size_t maximum);
// A new zero-filled global block of newSize with the old contents (at most newSize) and the old block freed;
// null with the old block kept when memory runs out.
void* util_ResizeGlobalBlock(void* block, size_t oldLength, size_t newSize);
int util_IsAtLeast(DWORD a, DWORD b);
// Copies the extension part (bytes 1592-5847) of one SettingsRecord into another.
void rset_CopyExtensionBlock(void* destination, const void* source);

// ---- Job output ----------------------------------------------------------------------------------------------

// Fills a booklet placeholder at buffer + offset with the booklet count line (ANSI, no terminator): in JOBATTR
// mode (model header item 26, 0x40000) as a quoted JOBATTR value, else "@BKTP=" and the count. `room` is the
// space left in the slot from the offset. 1 (also when the offset is 0: nothing to fill), 0 when the line does
// not fit or an argument is missing.
int pjl_WriteBookletLine(ModelDatabase* model, ModelDatabase* linked, DWORD value, DWORD offset, char* buffer,
                         DWORD room);

// The job's document-monitor record, kept with the PDEV.
struct RjobMonitorRecord {
  DWORD jobId;                 // the spooler job id
  MonitorSession registration; // null until the job is registered
};

constexpr int RJMON_ENDED = 1;
constexpr int RJMON_FAILED = 3;
constexpr int RJMON_NO_HANDLE = 6;
// Ends a registration: 1, 3 when the client fails or is not bound, 6 for no handle.
int rjmon_EndRegistration(MonitorSession registration);
void rjob_InitMonitorRecord(RjobMonitorRecord* record, void* unused, DWORD jobId);
// The job's owner as the spooler recorded it, else the user this runs as (util_GetUserName), at most 64
// characters and the terminator, into `owner`; 0.
constexpr DWORD RJOB_OWNER_CHARS = 65;
int rjob_GetJobOwner(HANDLE printer, DWORD job, WCHAR* owner);

// ---- Built-in rules and optional services ---------------------------------------------------------------------

// The renderer creates no component object: the authentication component is absent. 1, 0 for a null flag.
int util_NoAuthComponent(ModelDatabase* reader, int* present);
// The optional outside service is never offered: -1 for null data, -10 without a service handle, else -7
// (mode 1) or -9.
int util_ServiceRequestStub(void* service, int mode, void* data);

// The custom-paper range test of the constraint engine in the form the job header writer calls it.
int rset_PaperRangeTest(HANDLE printer, ModelDatabase* model, ModelDatabase* linked, const MdbCondition* condition,
                        void* settings, void* printerData);
