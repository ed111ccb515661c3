// Stored jobs printed again: the page-description payload found inside a stored print file, a fresh header and
// tail around it, and the job registered with the document monitor.
#pragma once

#include "joboutput/monitor_record.h"
#include "win/windows.h"

// Kinds of a stored job file: how its language switch reads, or 3 when it ends with a job-information block.
constexpr int JOBFILE_KIND_PL = 1;
constexpr int JOBFILE_KIND_ENTER_LANGUAGE = 2;
constexpr int JOBFILE_KIND_JOBINFO = 3;
constexpr DWORD JOBFILE_LINE_BYTES = 1024;
constexpr DWORD JOBFILE_TAIL_BYTES = 1024;

// Finds the payload of an open stored job file: it starts after the first line beginning "@PL>" (kind 1) or
// "@PJL ENTER LANGUAGE=" (kind 2) and ends at the final UEL, which must lie within the last 1024 bytes (kind 3
// when a line "@PJL COMMENT QVJOBINFO END" comes before it). Lines are at most 1024 bytes. 1 with the file
// size, the payload start, the kind and the UEL position; 0 when the file has no such payload.
int doc_FindJobPayload(HANDLE file, DWORD* fileSize, DWORD* payloadStart, int* kind, DWORD* uelPosition);

struct DriverContext;
struct SettingsRecord;

// Framing kind of the model: 3 when its jobs end with a job-information block (header item 26, bit 0x40000),
// else 1.
int doc_GetFramingKind(DriverContext* context);
// Writes a fresh job header (part 0: settings 336 = 1, 321 = 0 and 295 = 1 in a copy of the settings, the
// monitor's job id when given) or the tail matching the framing kind (part 1: the UEL, a job-information
// block and the end-of-job line for kind 3, else the standard trailer). 1 when every byte was written.
int doc_WriteResubmitFraming(DriverContext* context, SettingsRecord* settings, void* printerData, HANDLE printer,
                             const char* jobId, int part, int framingKind);
// Bytes of the monitor's job id a resubmitted job keeps for its header.
constexpr DWORD RESUBMIT_JOB_ID_BYTES = 50;

// Registers a resubmitted job with the document monitor: job kind 8 with the port, the stored job's name
// (setting 338, as document name and as kind text), the printer and the user, texts cut to their fields. The
// session with the id in `jobId` (RESUBMIT_JOB_ID_BYTES), or null when nothing was registered.
MonitorSession doc_RegisterResubmittedJob(char* jobId, SettingsRecord* settings, void* printerData,
                                          LPCWSTR printerName, LPCWSTR portName);
// Prints a stored job file again as a spool job of its own on the named printer: a fresh header, the payload,
// and the tail of the model's framing unless the file carries it. The file must be a local regular file. When
// settings 8201 and 1321 are on and the document monitor is there, the job is registered with it and its
// monitor runs once the job is spooled.
// 0 printed, -2 the file cannot be opened, -1 any other failure (the spool job is aborted).
int doc_ResubmitJobFile(DriverContext* context, SettingsRecord* settings, void* printerData, LPCWSTR path,
                        LPCWSTR printerName, LPCWSTR portName, int authenticate);
