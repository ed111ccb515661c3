// The spooler: printers with their driver files, printer data, forms and jobs, kept in <root>/spool and shared
// by threads and processes; plus the layer's controls to install a printer and to inject write faults.
//
// Size protocol of the Get/Enum functions that answer BOOL: FALSE with ERROR_INSUFFICIENT_BUFFER and the needed
// size in *pcbNeeded when the buffer is null or too small; the record (or records) go first in the caller's
// buffer and their strings are packed after them. Printer-data functions answer the error code itself (DWORD)
// and leave the last error alone.
#pragma once

#include "win/files.h"
#include "win/records.h"
#include "win/types.h"

// Printer access rights (standard-rights parts spelled as numbers).
constexpr ACCESS_MASK SERVER_ACCESS_ADMINISTER = 0x00000001;
constexpr ACCESS_MASK SERVER_ACCESS_ENUMERATE = 0x00000002;
constexpr ACCESS_MASK PRINTER_ACCESS_ADMINISTER = 0x00000004;
constexpr ACCESS_MASK PRINTER_ACCESS_USE = 0x00000008;
constexpr ACCESS_MASK JOB_ACCESS_ADMINISTER = 0x00000010;
constexpr ACCESS_MASK JOB_ACCESS_READ = 0x00000020;
constexpr ACCESS_MASK PRINTER_ACCESS_MANAGE_LIMITED = 0x00000040;
constexpr ACCESS_MASK PRINTER_ALL_ACCESS = 0x000F000C;  // standard rights required | administer | use
constexpr ACCESS_MASK PRINTER_READ = 0x00020008;        // read control | use
constexpr ACCESS_MASK PRINTER_WRITE = 0x00020008;
constexpr ACCESS_MASK PRINTER_EXECUTE = 0x00020008;

// Further printer attributes (the first seven are in records.h).
constexpr DWORD PRINTER_ATTRIBUTE_WORK_OFFLINE = 0x00000400;
constexpr DWORD PRINTER_ATTRIBUTE_ENABLE_BIDI = 0x00000800;
constexpr DWORD PRINTER_ATTRIBUTE_RAW_ONLY = 0x00001000;
constexpr DWORD PRINTER_ATTRIBUTE_PUBLISHED = 0x00002000;

// Printer status bits (PRINTER_INFO_2W.Status) and job status bits.
constexpr DWORD PRINTER_STATUS_PAUSED = 0x00000001;
constexpr DWORD PRINTER_STATUS_ERROR = 0x00000002;
constexpr DWORD JOB_STATUS_PAUSED = 0x00000001;
constexpr DWORD JOB_STATUS_ERROR = 0x00000002;
constexpr DWORD JOB_STATUS_DELETING = 0x00000004;
constexpr DWORD JOB_STATUS_SPOOLING = 0x00000008;
constexpr DWORD JOB_STATUS_PRINTING = 0x00000010;
constexpr DWORD JOB_STATUS_OFFLINE = 0x00000020;
constexpr DWORD JOB_STATUS_PRINTED = 0x00000080;
constexpr DWORD JOB_STATUS_DELETED = 0x00000100;
constexpr DWORD JOB_STATUS_COMPLETE = 0x00001000;

// SetPrinterW commands (level 0 only; other levels take 0).
constexpr DWORD PRINTER_CONTROL_PAUSE = 1;
constexpr DWORD PRINTER_CONTROL_RESUME = 2;
constexpr DWORD PRINTER_CONTROL_PURGE = 3;

// Error codes of the spooler that the base list lacks.
constexpr DWORD ERROR_INVALID_PRINTER_STATE = 1906;
constexpr DWORD ERROR_PRINTER_NOT_FOUND = 3012;
constexpr DWORD ERROR_SPL_NO_ADDJOB = 3004;

// The default printer-data key of GetPrinterDataW and SetPrinterDataW.
#define SPLREG_DEFAULT_KEY u"PrinterDriverData"
// The environment and driver folder of this machine.
#define PLAT_SPOOL_ENVIRONMENT u"Windows x64"
#define PLAT_SPOOL_DRIVER_FOLDER u"C:\\Windows\\System32\\spool\\drivers\\x64\\3"

struct FORM_INFO_1A {
  DWORD Flags;
  LPSTR pName;
  SIZEL Size;
  RECTL ImageableArea;
};
static_assert(sizeof(FORM_INFO_1A) == sizeof(FORM_INFO_1W));

struct DRIVER_INFO_1W {
  LPWSTR pName;
};

// One entry of EnumPrinterDataExW; the names and data are packed after the array.
struct PRINTER_ENUM_VALUESW {
  LPWSTR pValueName;
  DWORD cbValueName;
  DWORD Type;
  LPBYTE pData;
  DWORD cbData;
};
static_assert(sizeof(PRINTER_ENUM_VALUESW) == (sizeof(void*) == 8 ? 32 : 20));
static_assert(offsetof(PRINTER_ENUM_VALUESW, pData) == (sizeof(void*) == 8 ? 16 : 12));

// Printers. OpenPrinterW: null defaults ask PRINTER_ACCESS_USE; PRINTER_ACCESS_ADMINISTER or PRINTER_ALL_ACCESS
// for a user who is not an administrator (plat_IsAdministrator) answers ERROR_ACCESS_DENIED; a missing printer
// answers ERROR_INVALID_PRINTER_NAME. A handle opened for use only refuses every change with
// ERROR_ACCESS_DENIED. A null or empty name opens the server: forms only.
WINBASEAPI BOOL OpenPrinterW(LPCWSTR pPrinterName, LPHANDLE phPrinter, const PRINTER_DEFAULTSW* pDefault);
WINBASEAPI BOOL ClosePrinter(HANDLE hPrinter);
// Levels 1, 2, 4 and 5. Level 2 carries the stored DEVMODE (public part and driver extra) after the strings.
WINBASEAPI BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
// Level 2 stores the DEVMODE (pDevMode, when not null) and the comment, location and share name; level 0 takes
// the PRINTER_CONTROL_* commands. Needs administrative access.
WINBASEAPI BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);
// PRINTER_ENUM_LOCAL and PRINTER_ENUM_CONNECTIONS (or both), levels 1, 2, 4 and 5; the name is ignored.
WINBASEAPI BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                              LPDWORD pcbNeeded, LPDWORD pcReturned);
// Levels 1, 2 and 3; file paths are Windows paths in the driver folder. The environment may be null or
// PLAT_SPOOL_ENVIRONMENT (else ERROR_INVALID_ENVIRONMENT).
WINBASEAPI BOOL GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                  DWORD cbBuf, LPDWORD pcbNeeded);
// Level 1: the driver folder as a string (bytes including the terminator).
WINBASEAPI BOOL GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                           DWORD cbBuf, LPDWORD pcbNeeded);

// Printer data. Size protocol: *pcbNeeded receives the stored size; a buffer smaller than that answers
// ERROR_MORE_DATA; a missing value or key answers ERROR_FILE_NOT_FOUND; a bad handle ERROR_INVALID_HANDLE.
// The non-Ex forms work on the key SPLREG_DEFAULT_KEY. Names are case-insensitive.
WINBASEAPI DWORD GetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                                 LPDWORD pcbNeeded);
// The A form converts the name and string data (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) from/to the ANSI code page.
WINBASEAPI DWORD GetPrinterDataA(HANDLE hPrinter, LPCSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                                 LPDWORD pcbNeeded);
WINBASEAPI DWORD GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType,
                                   LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded);
WINBASEAPI DWORD SetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, DWORD Type, const BYTE* pData, DWORD cbData);
WINBASEAPI DWORD SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type,
                                   const BYTE* pData, DWORD cbData);
WINBASEAPI DWORD DeletePrinterDataW(HANDLE hPrinter, LPCWSTR pValueName);
WINBASEAPI DWORD DeletePrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName);
// Enumerates the values of SPLREG_DEFAULT_KEY in creation order. cbValueName is in bytes. With cbValueName and
// cbData both 0 it answers ERROR_MORE_DATA with the largest name and data sizes of the key; ERROR_MORE_DATA
// with the entry's sizes when it does not fit; ERROR_NO_MORE_ITEMS past the end.
WINBASEAPI DWORD EnumPrinterDataW(HANDLE hPrinter, DWORD dwIndex, LPWSTR pValueName, DWORD cbValueName,
                                  LPDWORD pcbValueName, LPDWORD pType, LPBYTE pData, DWORD cbData, LPDWORD pcbData);
// Every value of a key as PRINTER_ENUM_VALUESW records; ERROR_MORE_DATA with *pcbEnumValues when too small.
WINBASEAPI DWORD EnumPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPBYTE pEnumValues, DWORD cbEnumValues,
                                    LPDWORD pcbEnumValues, LPDWORD pnEnumValues);

// Forms, level 1 (sizes in thousandths of a millimetre), machine-wide. The built-in forms come first, in the
// order of the paper numbers (position n is paper n for n = 1..47), then the added ones in the order added.
// Names compare without case. Changes need PRINTER_ACCESS_ADMINISTER (SERVER_ACCESS_ADMINISTER on a server
// handle), else ERROR_ACCESS_DENIED. The built-in forms (FORM_BUILTIN) cannot be deleted or changed
// (ERROR_INVALID_PARAMETER); adding a name that exists answers ERROR_FILE_EXISTS; an unknown name answers
// ERROR_INVALID_FORM_NAME; a zero or negative size or an inverted imageable area ERROR_INVALID_FORM_SIZE. An
// added form keeps FORM_PRINTER when the caller gives it, else it is FORM_USER.
WINBASEAPI BOOL EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                           LPDWORD pcReturned);
WINBASEAPI BOOL EnumFormsA(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                           LPDWORD pcReturned);
WINBASEAPI BOOL GetFormW(HANDLE hPrinter, LPCWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf,
                         LPDWORD pcbNeeded);
WINBASEAPI BOOL AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm);
WINBASEAPI BOOL DeleteFormW(HANDLE hPrinter, LPCWSTR pFormName);
WINBASEAPI BOOL SetFormW(HANDLE hPrinter, LPCWSTR pFormName, DWORD Level, LPBYTE pForm);

// Jobs. StartDocPrinterW answers the job id (0 with the last error on failure); the job's bytes go to
// <root>/spool/jobs/<id>.spl, or to the DOC_INFO_1W output file (a Windows path) when one is named.
// WritePrinter appends and reports the bytes written; a failed write answers FALSE with the last error.
// Calls outside a document answer ERROR_SPL_NO_STARTDOC. ClosePrinter ends a document still open. A finished
// job stays (GetJobW, its spool file) until 64 newer jobs have finished.
WINBASEAPI DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
WINBASEAPI BOOL StartPagePrinter(HANDLE hPrinter);
WINBASEAPI BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
WINBASEAPI BOOL EndPagePrinter(HANDLE hPrinter);
WINBASEAPI BOOL EndDocPrinter(HANDLE hPrinter);
// Ends the document and deletes the job and its spool file (an output file named in DOC_INFO_1W stays).
WINBASEAPI BOOL AbortPrinter(HANDLE hPrinter);
// Level 1 of a job of this printer (ERROR_INVALID_PARAMETER for an unknown id).
WINBASEAPI BOOL GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded);

// ---- Controls of the layer ----------------------------------------------------------------------------------

// A printer to install. File names are plain names in the driver folder (or full Windows paths); null strings
// are stored as empty. The DEVMODE (optional) is copied with its dmDriverExtra bytes.
struct PLAT_PRINTER_SETUP {
  LPCWSTR pPrinterName;
  LPCWSTR pPortName;        // null: "FILE:"
  LPCWSTR pDriverName;
  LPCWSTR pDriverPath;      // renderer module, as "mirelrd.dll"
  LPCWSTR pDataFile;        // model database file name, as "MIRELSMP.DDD"
  LPCWSTR pConfigFile;      // user-interface module, as "mirelpu.dll"
  LPCWSTR pHelpFile;
  LPCWSTR pDependentFiles;  // REG_MULTI_SZ style list, may be null
  LPCWSTR pComment;
  LPCWSTR pLocation;
  LPCWSTR pShareName;
  DWORD Attributes;         // PRINTER_ATTRIBUTE_*; 0 means PRINTER_ATTRIBUTE_LOCAL
  const DEVMODEW* pDevMode;
};

// Installs a printer. A printer of that name (case-insensitive) with the same driver and data file is left as
// it is and answers TRUE; ERROR_PRINTER_ALREADY_EXISTS when the name is taken by another driver or model,
// ERROR_INVALID_PRINTER_NAME for an empty name or one with '\' or ',', ERROR_INVALID_PARAMETER for a bad
// DEVMODE size. Needs no administrator: it is the machine's own installation.
WINBASEAPI BOOL plat_AddPrinter(const PLAT_PRINTER_SETUP* setup);
// Removes a printer with its printer data and jobs; ERROR_INVALID_PRINTER_NAME when missing.
WINBASEAPI BOOL plat_DeletePrinter(LPCWSTR printerName);
// The host path of a job's spool file, for tests (size protocol in bytes with the terminator): FALSE with
// ERROR_INVALID_PARAMETER for an unknown job, ERROR_INSUFFICIENT_BUFFER when the path does not fit.
WINBASEAPI BOOL plat_GetJobFilePath(DWORD jobId, char* hostPath, DWORD capacity);
// Removes the spool file of a printed job once the host has written it out, as a spooler that does not keep
// printed documents does; the job's record stays. TRUE when no spool file of the job is left (an output file
// named at the job's start is the caller's and stays); FALSE with ERROR_INVALID_PARAMETER for an unknown job,
// ERROR_INVALID_PRINTER_STATE for one still spooling.
WINBASEAPI BOOL plat_DeleteJobFile(DWORD jobId);
// Hands a printed job's spool file over to the host file `hostPath` as it lies, as a spooler hands a finished
// spool file to its port: renamed into place instead of copied, with the mode a new file of the caller's would
// get (an existing file's own when one is replaced). Only a spool file of the job folder that is a plain file
// of this user with no other name goes, and only to a path that is missing or a plain file of this user with no
// other name on the same file system; *bytes gets the job's size. FALSE with ERROR_NOT_SAME_DEVICE for another file
// system, ERROR_NOT_SUPPORTED for a path that is no plain file of its own (a device, a pipe, a link, a file of
// several names: the caller writes into it instead), ERROR_INVALID_PRINTER_STATE for a job still spooling,
// ERROR_INVALID_PARAMETER for an unknown job, ERROR_FILE_NOT_FOUND when no spool file of the job is left
// (an output file named at the job's start, or one handed over already), else the error of the move; the spool
// file then stays where it was.
WINBASEAPI BOOL plat_MoveJobFile(DWORD jobId, const char* hostPath, unsigned long long* bytes);
// The ids from `firstJobId` on of the jobs this process started (its id and start time on record), ascending,
// so that a process sharing the root with others tells its jobs from theirs. *count gets the number; FALSE with
// ERROR_INSUFFICIENT_BUFFER when they do not fit in `capacity` ids.
WINBASEAPI BOOL plat_GetOwnJobs(DWORD firstJobId, LPDWORD jobIds, DWORD capacity, LPDWORD count);

// Printer data written as one whole: between Begin and End, this thread's printer-data calls on the handle's
// spooler store (reads and writes, on any printer) see one view under one hold of the store's lock, and End
// writes their changes in one commit (`commit` TRUE) or drops them. Another thread or process sees all of them
// or none; it waits while the batch is open. Answers ERROR_SUCCESS or the store's code (ERROR_INVALID_HANDLE for
// a bad handle, ERROR_INVALID_FUNCTION for a batch already open on this thread, the store failures of
// plat_GetStoreFault).
WINBASEAPI DWORD plat_BeginPrinterDataBatch(HANDLE hPrinter);
WINBASEAPI DWORD plat_EndPrinterDataBatch(HANDLE hPrinter, BOOL commit);

// Write faults for tests: the next WritePrinter calls of this process, after `skipCalls` good ones, fail as
// plat_InjectFileWriteFault (win/files.h) describes for a data write; the fault fires once and
// PLAT_WRITE_FAULT_NONE clears a pending one.
WINBASEAPI void plat_SpoolerInjectWriteFault(DWORD kind, DWORD skipCalls, DWORD value);

// Read faults for tests: while set, GetPrinterW at that level fails with ERROR_NOT_ENOUGH_MEMORY in this process,
// as it does when the spooler cannot make the record; 0 clears it.
WINBASEAPI void plat_FailPrinterInfoLevel(DWORD level);
