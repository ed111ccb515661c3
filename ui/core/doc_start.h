// Start of a document (STARTDOC before the renderer's DrvStartDoc): the job's settings refreshed from the
// renderer, the names that identify the job, the stored blocks, what the job still needs from the user, and the
// settings sent back.
#pragma once

#include <cstddef>

#include "render/pipeline/esc_state.h"
#include "win/gdi_print.h"
#include "win/types.h"

struct DriverContext;
struct DocumentJobState;

// Settings this unit reads.
constexpr WORD DOC_SETTING_SERVICE_TEXT = 259;    // wide text for the optional service hook
constexpr WORD DOC_SETTING_JOB_TYPE = 334;        // 1 secure print, 0 normal print
constexpr WORD DOC_SETTING_FAX_RESUBMIT = 376;    // 1: a stored fax cover form is printed again
constexpr WORD DOC_SETTING_FAX_RESUBMIT_KIND = 377;
constexpr WORD DOC_SETTING_FAX_NO_SHEET = 381;    // 1: the fax job needs no send sheet
constexpr WORD DOC_SETTING_LOAD_TMBINFO = 1339;
constexpr WORD DOC_SETTING_STORED_JOB_FILE = 1830;
constexpr WORD DOC_SETTING_ANNOTATE_USER = 1296;  // 1296-1301: user, user and computer, document, counter,
constexpr WORD DOC_SETTING_ANNOTATE_TIME = 1301;  // date, time

constexpr LONG DOC_JOB_TYPE_NORMAL = 0;
constexpr LONG DOC_JOB_TYPE_SECURE = 1;

// Strings: the time and the three date orders (month first, day first, year first), the passcode warning.
constexpr UINT DOC_IDS_TIME_FORMAT = 5178;
constexpr UINT DOC_IDS_DATE_MDY = 5179;
constexpr UINT DOC_IDS_DATE_DMY = 5180;
constexpr UINT DOC_IDS_DATE_YMD = 5181;
constexpr UINT DOC_IDS_PASSCODE_WARNING = 9390;
constexpr UINT DOC_IDS_WARNING_CAPTION = 265;

// Model capabilities this unit asks about.
constexpr DWORD DOC_CAP_LONG_PASSCODE = 0x40000000;  // the passcode is the protected long form (5159)
constexpr DWORD DOC_CAP_USER_ONLY = 0x2000000;       // the user-and-computer item shows the user alone

// The computer's name when it cannot be read (the text the renderer's peers expect).
inline constexpr WCHAR DOC_UNKNOWN_HOST[] = u"UnkownHost";

// The JobIdentityBlock kept in the job state until STARTDOCPOST sends it: computer, document (260 characters
// at most, the rest zero), user and printer names, wide text.
static_assert(sizeof(JobIdentityBlock) == 2112);
static_assert(offsetof(JobIdentityBlock, document) == 522 && offsetof(JobIdentityBlock, user) == 1076);
static_assert(offsetof(JobIdentityBlock, printer) == 1590);
static_assert(sizeof(AnnotationInfo) == 768);

// A private escape to the renderer of the DC, the sizes checked to fit the call; true only for a positive
// answer. The document events send all their escapes through it.
bool doc_SendEscape(HDC dc, ULONG code, const void* in, size_t inSize, void* out, size_t outSize);

// STARTDOC (pre). `input` points at the application's DOCINFOW pointer (`inputSize` its size). 1 go on, -1 fail
// the StartDoc. Whatever the user answered, the settings are normalised and sent back to the renderer once
// they were read.
int doc_StartDocPre(HANDLE printer, HDC dc, ULONG inputSize, void* input);
// Secure print with a passcode that fails the model's length rule: a warning offers printing it as a normal
// job (OK: JobType 0, 1) or stopping (Cancel: 0). Other jobs: 1.
int doc_CheckSecurePrintPasscode(void* settings, void* printerData, DriverContext* context);
#if defined(MIREL_BUILD_FAX)
// A fax job whose recipients are not chosen yet shows the fax-send sheet over a copy of the settings; OK takes
// the copy into `settings`. 1 go on, -1 cancelled or failed. A job file (setting 375) that is gone, or that is
// not one of our temporary files, counts as not chosen and the setting is emptied.
int doc_RunFaxSendSheet(HANDLE printer, HDC dc, void* settings, LPCWSTR documentName);
#endif
// Prints the stored job file of setting 1830 again on the printer; 1 printed (or nothing stored), -1 not.
int doc_ResubmitStoredJob(HANDLE printer, void* settings, LPCWSTR documentName, void* printerData,
                          DriverContext* context);
// The texts of the annotation items the settings switch on (user, user and computer, document, date and time
// of now) into the 768-byte AnnotationInfo, cleared first; the item positions stay 0 for the renderer to set.
// Always 1.
int doc_FillAnnotationInfo(void* annotation, HANDLE printer, HDC dc, void* settings, void* printerData,
                           LPCWSTR documentName, DriverContext* context);
// The date and time texts of a local time as the annotation shows them: the date by the locale's date order
// (strings 5179-5181 with year, month and day), the time by string 5178 (hour and minute). Either output may be
// null. 1, or 0 when a string is missing or does not fit.
int doc_FormatAnnotationDateTime(const SYSTEMTIME& local, WCHAR* date, WCHAR* time);
