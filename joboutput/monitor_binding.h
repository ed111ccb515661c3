// The document-monitor client: finding it through the registry, binding its exports by name with a use count,
// and the sessions and calls made through the binding.
#pragma once

#include "joboutput/monitor_record.h"
#include "win/types.h"

// Where the client is registered (HKEY_LOCAL_MACHINE, 32-bit view): the key's default value is the client's
// installed file, the value kMonClientLibraryValue its library. Both must be absolute paths of existing files.
inline constexpr char kMonClientKey[] = "SOFTWARE\\Velmor\\Quenlo\\Client\\Marlet";
inline constexpr char kMonClientLibraryValue[] = "ZrmApi";
constexpr DWORD MON_LIBRARY_PATH_BYTES = 128;  // the library value, terminator included
constexpr DWORD MON_CLIENT_PATH_BYTES = 260;   // the default value, terminator included

// Binder statuses of jmon_OpenSessionEx.
constexpr int MON_BIND_OK = 1;
constexpr int MON_BIND_NO_CLIENT = 0;          // no client, the library would not load, or no session
constexpr int MON_BIND_MISSING_EXPORT = -996;  // a required export is missing; the library was freed

constexpr DWORD MON_REQUIRED_EXPORTS = 14;
constexpr DWORD MON_OPTIONAL_EXPORTS = 3;

// The client library's absolute path (ANSI) when the client is installed; 1, else 0 (an empty text).
[[nodiscard]] int jmon_FindClient(char* libraryPath, DWORD capacity);

// Opens a session in the given mode, binding the library first when no session is open. 0 when there is no
// client or it fails; *status (optional) receives MON_BIND_*.
MonitorSession jmon_OpenSession(DWORD mode);
MonitorSession jmon_OpenSessionEx(DWORD mode, int* status);
// The client's uninitialise answer (0 when not bound); the library is freed with the last session.
int jmon_CloseSession(MonitorSession session);

// Calls through the binding; 0 when not bound or for a null session.
int jmon_ExecSession(MonitorSession session);
// Fills MON_JOB_ID_BYTES bytes with the client's id text.
int jmon_CreateClientId(MonitorSession session, char* buffer);
int jmon_CreateJobId(MonitorSession session, char* buffer);
// Hands the record over: as built with ZrmSetZrmDataEx, else converted to the older layout for ZrmSetZrmData.
int jmon_SetJobRecord(MonitorSession session, const MonitorJobHeader* record);

// Whether the bound client offers ZrmSetZrmDataEx; 0 when not bound.
int jmon_HasExtendedRecord();
// The number of open sessions holding the library (diagnostics and tests).
DWORD jmon_GetBindingUseCount();
