// A stand-in document-monitor client for the tests: it answers the binder's calls and records what it is given.
//
// Host environment:
//   MON_STANDIN_CALLS   file to which each call appends one line ("init 0", "clientid", "dataex 608", ...)
//   MON_STANDIN_RECORD  file that receives the last record handed over: header then entries, as bytes
//   MON_STANDIN_CLIENT_ID, MON_STANDIN_JOB_ID   the ids to answer (default "CL01", "JB0001")
//   MON_STANDIN_FAIL    the call that fails: init, uninit, clientid, jobid, data, exec
// Built three ways: with every export (MON_STANDIN_EXTENDED), without ZrmSetZrmDataEx and the other optional
// exports (the older record layout), and without the required ZrmSetGroupStyle (MON_STANDIN_NO_GROUP_STYLE).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "joboutput/monitor_record.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace { namespace MIREL_UNITY_ID {

unsigned long g_nextSession = 0x5E55;

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool Fails(const char* call) { return std::strcmp(Env("MON_STANDIN_FAIL"), call) == 0; }

void Log(const char* line, long number = -1) {
  const char* path = Env("MON_STANDIN_CALLS");
  if (path[0] == 0) return;
  if (FILE* f = std::fopen(path, "a")) {
    if (number >= 0) {
      std::fprintf(f, "%s %ld\n", line, number);
    } else {
      std::fprintf(f, "%s\n", line);
    }
    std::fclose(f);
  }
}

void Record(const void* header, size_t headerBytes, const void* entries, size_t entryBytes) {
  const char* path = Env("MON_STANDIN_RECORD");
  if (path[0] == 0) return;
  if (FILE* f = std::fopen(path, "wb")) {
    std::fwrite(header, 1, headerBytes, f);
    if (entries != nullptr) std::fwrite(entries, 1, entryBytes, f);
    std::fclose(f);
  }
}

BOOL AnswerId(const char* variable, const char* fallback, char* buffer, DWORD capacity) {
  const char* id = Env(variable);
  if (id[0] == 0) id = fallback;
  // Copies without a terminator when the id fills the buffer, as a careless client would.
  const size_t length = std::strlen(id);
  std::memset(buffer, 0, capacity);
  std::memcpy(buffer, id, length < capacity ? length : capacity);
  return TRUE;
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

STANDIN_EXPORT MonitorSession ZrmInitializeMarlet(DWORD mode) {
  Log("init", static_cast<long>(mode));
  if (Fails("init")) return nullptr;
  return reinterpret_cast<MonitorSession>(g_nextSession++);
}

STANDIN_EXPORT BOOL ZrmUnInitializeMarlet(MonitorSession) {
  Log("uninit");
  return Fails("uninit") ? FALSE : TRUE;
}

STANDIN_EXPORT BOOL ZrmCreateClientId(MonitorSession, char* buffer, DWORD capacity) {
  Log("clientid", static_cast<long>(capacity));
  if (Fails("clientid")) return FALSE;
  return AnswerId("MON_STANDIN_CLIENT_ID", "CL01", buffer, capacity);
}

STANDIN_EXPORT BOOL ZrmCreateJobId(MonitorSession, char* buffer, DWORD capacity) {
  Log("jobid", static_cast<long>(capacity));
  if (Fails("jobid")) return FALSE;
  return AnswerId("MON_STANDIN_JOB_ID", "JB0001", buffer, capacity);
}

STANDIN_EXPORT BOOL ZrmExecMarlet(MonitorSession) {
  Log("exec");
  return Fails("exec") ? FALSE : TRUE;
}

// The older layout: header, then entries through the header's pointer (logged as its offset from the header).
STANDIN_EXPORT BOOL ZrmSetZrmData(MonitorSession, const void* record) {
  MonitorOldJobHeader header;
  std::memcpy(&header, record, sizeof header);
  const auto* base = static_cast<const BYTE*>(record);
  Log("data", static_cast<long>(reinterpret_cast<const BYTE*>(header.first.entries) - base));
  Record(record, sizeof header, header.first.entries, size_t{header.entryCount} * MON_OLD_ENTRY_BYTES);
  return Fails("data") ? FALSE : TRUE;
}

#if defined(MON_STANDIN_EXTENDED)
STANDIN_EXPORT BOOL ZrmSetZrmDataEx(MonitorSession, const void* record) {
  MonitorJobHeader header;
  std::memcpy(&header, record, sizeof header);
  const auto* base = static_cast<const BYTE*>(record);
  Log("dataex", static_cast<long>(reinterpret_cast<const BYTE*>(header.first.entries) - base));
  Record(record, sizeof header, header.first.entries, size_t{header.entryCount} * MON_ENTRY_BYTES);
  return Fails("data") ? FALSE : TRUE;
}
STANDIN_EXPORT BOOL ZrmExecMarletWithStatus(MonitorSession) { return TRUE; }
STANDIN_EXPORT BOOL ZrmExecMarletPreferencesWithStatus(MonitorSession) { return TRUE; }
#endif

// Exports the binder requires but the driver never calls.
#if !defined(MON_STANDIN_NO_GROUP_STYLE)
STANDIN_EXPORT BOOL ZrmSetGroupStyle() { return TRUE; }
#endif
STANDIN_EXPORT BOOL ZrmSetJobId() { return TRUE; }
STANDIN_EXPORT BOOL ZrmSetDestinationCount() { return TRUE; }
STANDIN_EXPORT BOOL ZrmSetPortName() { return TRUE; }
STANDIN_EXPORT BOOL ZrmSetFriendlyName() { return TRUE; }
STANDIN_EXPORT BOOL ZrmSetParamStyle() { return TRUE; }
STANDIN_EXPORT BOOL ZrmExecMarletPreferences() { return TRUE; }
STANDIN_EXPORT BOOL ZrmSetJobDestinations() { return TRUE; }
