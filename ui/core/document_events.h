// Document events: the per-printer-handle DocumentJobState and its list, and the building of the HandoverDevmode
// that carries a job's full settings to the renderer through the DEVMODE of its DC.
#pragma once

#include <cstddef>

#include "settings/handover_devmode.h"
#include "settings/settings_records.h"
#include "win/types.h"

struct DriverContext;

// ---- DocumentJobState --------------------------------------------------------------------------------------

constexpr int DOC_NAME_CHARS = 261;
constexpr int DOC_USER_CHARS = 257;
constexpr int DOC_PATH_CHARS = 261;
constexpr size_t DOC_ANNOTATION_BYTES = 768;
constexpr size_t DOC_APP_ESC_STATE_BYTES = 12;
constexpr size_t DOC_JOB_IDENTITY_BYTES = 2112;

// One record per printer handle that has a DC, from CREATEDCPRE to the DELETEDC of its last DC.
struct DocumentJobState {
  HANDLE printer;
  HMODULE pinnedModule;          // this DLL loaded once more while the state lives
  DWORD dcCount;                 // DCs created on the handle and not yet deleted
  DWORD documentStarted;
  DWORD faxJob;
  DWORD rendererJobState;
  DWORD warningAsked;
  BYTE settings[kSettingsRecordSize];
  BYTE printerData[kPrinterDataSize];
  DWORD printerDataLoaded;       // printerData holds the job's printer data, read when the document started
  DriverContext* context;        // owned; opened on first use
  WCHAR documentName[DOC_NAME_CHARS];
  WCHAR userName[DOC_USER_CHARS];
  BYTE annotation[DOC_ANNOTATION_BYTES];
  void* jobHeaders;              // owned
  void* monitorJobIds;           // owned
  DWORD jobFileSize;
  BYTE* jobFileBytes;            // owned
  WCHAR jobFilePath[DOC_PATH_CHARS];
  BYTE appEscapeState[DOC_APP_ESC_STATE_BYTES];
  BYTE jobIdentity[DOC_JOB_IDENTITY_BYTES];
  DWORD serviceFlag;
  DWORD serviceValue;
  DWORD tmbInfoLength;
  BYTE* tmbInfo;                 // owned
  DWORD appBlobLength;
  BYTE* appBlob;                 // owned
  BYTE* spInfo;                  // owned
  DWORD spInfoLength;
  DocumentJobState* next;
};

// The handle's state (the newest one), with its DriverContext opened when it has none; null when the handle
// has no state. Lock 2 is held for the search and the opening.
DocumentJobState* doc_FindJobState(HANDLE printer);
// CREATEDCPRE: a state for the handle (or one more DC on its state) and the HandoverDevmode; -1 when no state
// can be made.
int doc_CreateJobState(HANDLE printer, const void* createInput, ULONG inputSize, DEVMODEW** out);
// Clears the per-document fields; 1.
int doc_ResetJobState(DocumentJobState* state);
// Frees the per-document buffers and deletes the job file; 1.
int doc_FreeJobBuffers(DocumentJobState* state);
// DELETEDC: one DC fewer on the handle's state; the last one unlinks and frees it. 1.
int doc_DeleteJobState(HANDLE printer);

// The HandoverDevmode of the application's DEVMODE (or of the defaults without one) in a new global block
// for *out; 1, or -1 on failure (out untouched). A DEVMODE that already looks like a hand-over is merged like
// any other.
int doc_BuildHandoverDevmode(HANDLE printer, const DEVMODEW* application, DEVMODEW** out);
// Defaults, the application's DEVMODE, the resolution cap, the normalisation and the paper-source rule into
// the SettingsRecord; 1, or -1.
int doc_MergeHandoverSettings(HANDLE printer, DriverContext* context, void* printerData,
                              const DEVMODEW* application, void* settings);
// From Windows 8 on, a monochrome request of the application makes ColorMode 1; 1, 0 when a write fails.
int doc_AdjustApplicationColour(const DEVMODEW* application, void* settings);
// The paper and margins of the job when setting 387 is on; always 1.
int doc_GetHandoverMargins(HANDLE printer, void* settings, void* printerData, HandoverMargins* out);
// The stored margins of a model paper (left, right, top, bottom); 0, or -1 without a state or context (the
// output then holds the defaults).
int doc_GetPaperMargins(HANDLE printer, WORD paperId, int perUser, SHORT margins[4]);
// Drops setting 1333 where the job cannot carry it and tidies its companions; 1.
int doc_NormalizeJobSettings(DriverContext* context, void* settings, void* printerData);
// The text cut so that its ANSI form (system code page) fits `limit` bytes, never inside a character, and taken
// back to wide text into `out` (limit + 1 characters at least); both ends terminated. The ANSI byte count, or
// 0 for a limit above 1023.
int doc_CopyTextLimited(LPCWSTR text, WCHAR* out, int limit);
