// Hand-over of a job's data to the renderer once its DrvStartDoc has run (STARTDOCPOST, and again for the new
// PDEV after each ResetDC): the shared-printer confirmation, the fax job file, the document-monitor
// registrations, the per-copy PJL headers, and the bracketed batch of private escapes that delivers them.
#pragma once

#include <cstddef>

#include "win/types.h"

struct DocumentJobState;

// Settings this unit reads.
constexpr WORD DOC_SETTING_DEVICE_NAME = 1;         // dmDeviceName: the caption of the shared-printer warning
constexpr WORD DOC_SETTING_COPIES = 12;             // dmCopies: one job header per copy
constexpr WORD DOC_SETTING_SHARED_WARNING = 336;    // 1: confirm a job on a shared network printer
constexpr WORD DOC_SETTING_FAX_ONE_JOB = 379;       // not 0: one fax job for all the recipients
constexpr WORD DOC_SETTING_FAX_RECIPIENTS = 380;    // the number of fax recipients
constexpr WORD DOC_SETTING_MONITOR_REQUEST = 1321;
constexpr WORD DOC_SETTING_JOB_HEADERS = 1333;      // the user interface builds the job headers
constexpr WORD DOC_SETTING_MONITOR_DEFAULT = 8201;

// The shared-printer warning (260 characters at most).
constexpr UINT DOC_IDS_SHARED_PRINTER = 3;
constexpr int DOC_SHARED_WARNING_CHARS = 260;

// Model capability: the paper region follows the system's country.
constexpr DWORD DOC_CAP_REGION_FROM_COUNTRY = 0x400000;

// Monitor job ids as the state keeps them: u16 count, then count ids of 64 bytes (ANSI, terminated).
constexpr DWORD DOC_MONITOR_ID_BYTES = 64;
constexpr DWORD DOC_MONITOR_IDS_HEAD = 2;

// JobHeaderTable: u32 count, u32 slot size S, u32 offset of the first slot (16), u32 offset of the value
// array (16 + S x count); count slots of S bytes {u32 length L <= S - 4, L bytes of PJL}; count u32 placeholder
// offsets. The block has count x (S + 8) + 16 bytes; (S + 4) x count + 16 of them are sent.
constexpr DWORD DOC_HEADER_TABLE_HEAD = 16;
constexpr DWORD DOC_HEADER_LENGTH_BYTES = 4;

// The fax recipients a job is registered and headed for.
struct DocFaxJobs {
  DWORD count;        // monitor jobs, and job headers of a fax job
  DWORD firstNumber;  // the recipient number (from 1) of job 0
  DWORD present;      // recipients in the send list
  BOOL perRecipient;  // the renderer sends the job once per recipient: header n names recipient n alone
};

// STARTDOCPOST: the confirmation, the fax job file (fax build), the registrations (their answer is not used)
// and the batch. The answer of the last step run: 1, or -1 to fail the StartDoc. -1 without a DC.
int doc_StartDocPost(HANDLE printer, HDC dc);
// A job on a shared network printer, when setting 336 is 1 and the renderer's job state says so, is confirmed
// with the user (OK/Cancel). 1 go on, -1 stop (also without a started document or when the renderer does not
// answer its job state).
int doc_ConfirmSharedPrinter(HANDLE printer, HDC dc);
#if defined(MIREL_BUILD_FAX)
// A fax job's job file (setting 375) read whole into the state, which then owns the bytes and deletes the file
// with its buffers. 1 (also for a job that is no fax job), -1 when the file cannot be read or is no send list.
int doc_ReadFaxJobFile(HANDLE printer, HDC dc);
#endif
// Registers the job's document-monitor jobs (one, or one per fax recipient) when settings 8201, 1321 and 1333
// are on and a monitor client is there; the state keeps their ids. 1, or -1 when a registration failed (no
// ids are kept then).
int doc_RegisterMonitorJobs(HANDLE printer);
// Builds the JobHeaderTable into the state (replacing the previous one) when setting 1333 is on and the renderer
// answers its fax-model query; one header per copy (at least one), or per fax recipient. 1 (also when nothing is
// built, or when the table would be larger than the renderer takes), -1 when a header cannot be written.
int doc_BuildJobHeaderTable(HANDLE printer, HDC dc);
// The hand-over batch between DRVESC_SETTINGS_LOCK 0 and 1; every escape is sent even after one failed. 1, or
// -1 when any step failed or there is no state; 1 with nothing sent while no document has started.
int doc_SendJobData(HANDLE printer, HDC dc);

// The fax recipients of a job whose send list the state holds; a job without one is no fax job here. Fills
// `out` and answers 1 for a fax job, 0 (out zero) otherwise.
int doc_SelectFaxJobs(DocumentJobState* state, DocFaxJobs* out);
// Bytes of the JobHeaderTable the renderer is sent: (S + 4) x count + 16; 0 for a block that is no table.
size_t doc_JobHeaderTableBytes(const void* table);
