// The job record handed to the document-monitor client (current and older layouts) and the client's exports.
#pragma once

#include <cstddef>

#include "win/types.h"

// ---- Limits of the record's texts (bytes, terminator included) ---------------------------------------------

constexpr int MON_PORT_BYTES = 260;
constexpr int MON_PRINTER_BYTES = 256;
constexpr int MON_USER_BYTES = 64;
constexpr int MON_JOB_ID_BYTES = 64;
constexpr int MON_DOCUMENT_BYTES = 260;
constexpr int MON_SUMMARY_BYTES = 32;
constexpr int MON_KIND_TEXT_BYTES = 80;

// ---- Current layout: 608-byte header, 812-byte entries ----------------------------------------------------

constexpr DWORD MON_HEADER_BYTES = 608;
constexpr DWORD MON_ENTRY_BYTES = 812;
constexpr DWORD MON_HEADER_WORD_3 = 3;   // third header word of the current layout
constexpr DWORD MON_HEADER_WORD_11 = 11;

struct MonitorJobEntry {
  DWORD size;                               // MON_ENTRY_BYTES
  DWORD entryKind;                          // MON_KIND_*
  DWORD registeredAt;                       // low 32 bits of the time of registration
  char portName[MON_PORT_BYTES];
  char jobId[MON_JOB_ID_BYTES];
  char documentName[MON_DOCUMENT_BYTES];
  char faxRecipients[MON_SUMMARY_BYTES];
  char faxNumbers[MON_SUMMARY_BYTES];
  DWORD value;                              // print class only
  DWORD delaySeconds;                       // until a delayed print starts
  BYTE reserved[64];
  char kindText[MON_KIND_TEXT_BYTES];
};
static_assert(sizeof(MonitorJobEntry) == MON_ENTRY_BYTES);
static_assert(offsetof(MonitorJobEntry, registeredAt) == 8 && offsetof(MonitorJobEntry, portName) == 12);
static_assert(offsetof(MonitorJobEntry, jobId) == 272 && offsetof(MonitorJobEntry, documentName) == 336);
static_assert(offsetof(MonitorJobEntry, faxRecipients) == 596 && offsetof(MonitorJobEntry, faxNumbers) == 628);
static_assert(offsetof(MonitorJobEntry, value) == 660 && offsetof(MonitorJobEntry, delaySeconds) == 664);
static_assert(offsetof(MonitorJobEntry, kindText) == 732);

// The entry pointer sits in an 8-byte slot so that the layout is the same in 32- and 64-bit builds.
union MonitorEntrySlot {
  const MonitorJobEntry* entries;
  ULONGLONG raw;
};
static_assert(sizeof(MonitorEntrySlot) == 8);

struct MonitorJobHeader {
  DWORD size;                               // MON_HEADER_BYTES
  DWORD entryCount;
  DWORD word3;                              // MON_HEADER_WORD_3
  DWORD word11;                             // MON_HEADER_WORD_11
  char portName[MON_PORT_BYTES];
  char printerName[MON_PRINTER_BYTES];
  char userName[MON_USER_BYTES];
  BYTE reserved[4];
  MonitorEntrySlot first;
};
static_assert(sizeof(MonitorJobHeader) == MON_HEADER_BYTES);
static_assert(offsetof(MonitorJobHeader, portName) == 16 && offsetof(MonitorJobHeader, printerName) == 276);
static_assert(offsetof(MonitorJobHeader, userName) == 532 && offsetof(MonitorJobHeader, first) == 600);

// The record as one block: the header and its single entry right after it.
struct MonitorJobRecord {
  MonitorJobHeader header;
  MonitorJobEntry entry;
};
static_assert(offsetof(MonitorJobRecord, entry) == MON_HEADER_BYTES);

// ---- Older layout (clients without ZrmSetZrmDataEx): 536-byte header, 660-byte entries after it ------------

constexpr DWORD MON_OLD_HEADER_BYTES = 536;
constexpr DWORD MON_OLD_ENTRY_BYTES = 660;
constexpr DWORD MON_OLD_HEADER_WORD_2 = 2;

struct MonitorOldJobEntry {
  DWORD size;                               // MON_OLD_ENTRY_BYTES
  DWORD classFlag;                          // 1 for a delayed fax, else 0
  DWORD registeredAt;
  char portName[MON_PORT_BYTES];
  char jobId[MON_JOB_ID_BYTES];
  char documentName[MON_DOCUMENT_BYTES];
  char faxRecipients[MON_SUMMARY_BYTES];
  char faxNumbers[MON_SUMMARY_BYTES];
};
static_assert(sizeof(MonitorOldJobEntry) == MON_OLD_ENTRY_BYTES);
static_assert(offsetof(MonitorOldJobEntry, portName) == 12 && offsetof(MonitorOldJobEntry, jobId) == 272);
static_assert(offsetof(MonitorOldJobEntry, documentName) == 336);
static_assert(offsetof(MonitorOldJobEntry, faxRecipients) == 596 && offsetof(MonitorOldJobEntry, faxNumbers) == 628);

union MonitorOldEntrySlot {
  const MonitorOldJobEntry* entries;
  ULONGLONG raw;
};

struct MonitorOldJobHeader {
  DWORD entryCount;
  DWORD word2;                              // MON_OLD_HEADER_WORD_2
  DWORD word11;                             // MON_HEADER_WORD_11
  char portName[MON_PORT_BYTES];
  char printerName[MON_PRINTER_BYTES];
  MonitorOldEntrySlot first;                // points right after the header
};
static_assert(sizeof(MonitorOldJobHeader) == MON_OLD_HEADER_BYTES);
static_assert(offsetof(MonitorOldJobHeader, portName) == 12 && offsetof(MonitorOldJobHeader, printerName) == 272);
static_assert(offsetof(MonitorOldJobHeader, first) == 528);

// ---- Entry kinds ----------------------------------------------------------------------------------------------

constexpr WORD MON_KIND_PRINT = 0;
constexpr WORD MON_KIND_FAX = 1;
constexpr WORD MON_KIND_JOB_TYPE_1 = 3;
constexpr WORD MON_KIND_JOB_TYPE_2 = 4;
constexpr WORD MON_KIND_DELAYED_PRINT = 5;  // job type 4
constexpr WORD MON_KIND_DELAYED_FAX = 6;
constexpr WORD MON_KIND_STORED_JOB = 8;     // setting 336 = 1
constexpr WORD MON_KIND_JOB_TYPE_3 = 9;

// ---- The client's exports --------------------------------------------------------------------------------
// A session is the client's non-zero handle. Id buffers hold MON_JOB_ID_BYTES bytes; the client terminates
// the text within the capacity it is given. Non-zero answers are success.

using MonitorSession = HANDLE;
using ZrmInitializeMarletProc = MonitorSession (*)(DWORD mode);
using ZrmUnInitializeMarletProc = BOOL (*)(MonitorSession session);
using ZrmCreateIdProc = BOOL (*)(MonitorSession session, char* buffer, DWORD capacity);
using ZrmExecMarletProc = BOOL (*)(MonitorSession session);
using ZrmSetZrmDataProc = BOOL (*)(MonitorSession session, const void* record);
