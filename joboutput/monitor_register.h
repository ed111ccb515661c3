// Registration of a print or fax job with the document-monitor client: the job parameters, their check and
// hand-over, the gathering of names and job kind from a document's settings, and the launch after the job.
#pragma once

#include "joboutput/monitor_record.h"
#include "win/types.h"

struct DriverContext;

// Job classes.
constexpr SHORT MON_CLASS_PRINT = 0;
constexpr SHORT MON_CLASS_FAX = 1;

// Results of jmon_SubmitJob and jmon_LaunchMonitor.
constexpr int MON_OK = 1;
constexpr int MON_CLIENT_FAILED = 3;
constexpr int MON_TEXT_TOO_LONG = 5;
constexpr int MON_TEXT_MISSING = 6;    // also: a null session for jmon_LaunchMonitor
constexpr int MON_BAD_CLASS = 7;

// The combined id "client id.job id" handed to the caller, terminator included.
constexpr int MON_COMBINED_ID_BYTES = 48;

// Job parameters; texts are ANSI and must be non-empty where the class needs them. Each text must be shorter
// than its record field (MON_*_BYTES).
struct MonitorJobParams {
  SHORT jobClass;             // MON_CLASS_*
  DWORD value;                // print class: 1 when setting 320 is on
  WORD entryKind;             // MON_KIND_*
  const char* portName;
  const char* documentName;
  const char* kindText;       // print class
  const char* printerName;
  const char* userName;
  const char* faxRecipients;  // fax class
  const char* faxNumbers;     // fax class
  BYTE hour;                  // delayed print
  BYTE minute;
};

// What a document's job state gives the registration.
struct MonitorJobSource {
  HMODULE resources;          // resource module of the summary formats
  DriverContext* context;     // model database for option names
  void* settings;             // SettingsRecord
  void* printerData;          // PrinterData record
  HANDLE printer;             // for the printer's level-5 information when names are missing; may be null
  LPCWSTR printerName;        // null or empty: from the printer
  LPCWSTR portName;           // null or empty: from the printer
  LPCWSTR userName;           // null or empty: the logged-on user
  LPCWSTR documentName;
  DWORD recipientNumber;      // fax: the current recipient, from 1
  const void* sendList;       // fax: a send-list block as fjob_LoadSendList hands out, or null
};

// Checks the parameters, opens a session, takes the client and job ids, builds the record and hands it over.
// On MON_OK *session holds the open session and jobId (MON_COMBINED_ID_BYTES) the combined id; otherwise no
// session stays open. MON_OK, MON_CLIENT_FAILED, MON_TEXT_TOO_LONG, MON_TEXT_MISSING or MON_BAD_CLASS.
[[nodiscard]] int jmon_SubmitJob(MonitorSession* session, char* jobId, const MonitorJobParams* params);

// Gathers the job parameters from the source (texts cut to their fields) and submits the job. The session of
// the registered job with the combined id, terminated, in jobId, or 0. Only the caller's `jobIdBytes` bytes of
// jobId are written (they are cleared first); an id that does not fit them registers nothing.
MonitorSession jmon_RegisterJob(const MonitorJobSource* source, char* jobId, DWORD jobIdBytes);

// Runs the client's monitor for the registered job and closes the session: MON_OK, MON_CLIENT_FAILED when
// running or closing failed, MON_TEXT_MISSING for a null session.
int jmon_LaunchMonitor(MonitorSession session);

// 1 when a session can be opened (mode 0) and the client closes it again; 0 otherwise.
int jmon_IsMonitorAvailable();

// Copies an ANSI text into `capacity` bytes, cut so that no double-byte character is split; the bytes copied.
int jmon_CopyAnsiCut(char* out, int capacity, const char* text);
