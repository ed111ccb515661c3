// The document-monitor client binder: registry lookup, binding by name with a use count, and the client calls.
#include "joboutput/monitor_binding.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "win/files.h"
#include "win/module.h"
#include "win/records.h"
#include "win/registry.h"
#include "win/system.h"

namespace {

// Export names, the 14 required ones first; the order is the order of the pointer slots.
enum MonExport : int {
  EXP_SET_GROUP_STYLE,
  EXP_CREATE_JOB_ID,
  EXP_SET_JOB_ID,
  EXP_UNINITIALIZE,
  EXP_INITIALIZE,
  EXP_SET_DESTINATION_COUNT,
  EXP_SET_PORT_NAME,
  EXP_SET_FRIENDLY_NAME,
  EXP_SET_PARAM_STYLE,
  EXP_CREATE_CLIENT_ID,
  EXP_EXEC,
  EXP_EXEC_PREFERENCES,
  EXP_SET_JOB_DESTINATIONS,
  EXP_SET_DATA,
  EXP_EXEC_WITH_STATUS,
  EXP_EXEC_PREFERENCES_WITH_STATUS,
  EXP_SET_DATA_EX,
  EXP_COUNT
};
static_assert(EXP_COUNT == MON_REQUIRED_EXPORTS + MON_OPTIONAL_EXPORTS);
static_assert(EXP_EXEC_WITH_STATUS == static_cast<int>(MON_REQUIRED_EXPORTS));

constexpr const char* kExportNames[EXP_COUNT] = {
    "ZrmSetGroupStyle",        "ZrmCreateJobId",          "ZrmSetJobId",
    "ZrmUnInitializeMarlet",   "ZrmInitializeMarlet",     "ZrmSetDestinationCount",
    "ZrmSetPortName",          "ZrmSetFriendlyName",      "ZrmSetParamStyle",
    "ZrmCreateClientId",       "ZrmExecMarlet",           "ZrmExecMarletPreferences",
    "ZrmSetJobDestinations",   "ZrmSetZrmData",           "ZrmExecMarletWithStatus",
    "ZrmExecMarletPreferencesWithStatus", "ZrmSetZrmDataEx",
};

// At most this many entries are converted to the older layout (the driver hands over one).
constexpr DWORD kMaxOldEntries = 1024;

// The process-wide binding. Opening and closing sessions are serialised by one lock; the calls made with an
// open session read the pointers under it too, and the session's use keeps them valid while the call runs.
struct MonitorBinding {
  HMODULE module;
  DWORD useCount;
  FARPROC exports[EXP_COUNT];
};
MonitorBinding g_binding = {};
std::mutex g_bindingLock;

void ClearBinding() {
  g_binding.module = nullptr;
  g_binding.useCount = 0;
  std::memset(g_binding.exports, 0, sizeof g_binding.exports);
}

void Unbind() {
  if (g_binding.module != nullptr) FreeLibrary(g_binding.module);
  ClearBinding();
}

FARPROC ExportOf(int which) {
  std::lock_guard<std::mutex> guard(g_bindingLock);
  return g_binding.module != nullptr ? g_binding.exports[which] : nullptr;
}

// Through void (*)(), the generic function pointer type, to the export's own type.
template <typename Proc>
Proc Typed(FARPROC proc) {
  return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(proc));
}

// Windows NT and 9x are the platforms the client exists for.
bool IsSupportedPlatform() {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) return false;
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT || info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

// A drive path "X:\..." or a UNC path "\\server\...": the only forms that cannot be searched for.
bool IsAbsoluteWindowsPath(const char* path) {
  const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (isLetter(path[0]) && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) return true;
  return path[0] == '\\' && path[1] == '\\' && path[2] != 0 && path[2] != '\\';
}

bool IsExistingFile(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Reads a string value of at most `capacity` bytes with its terminator; false for any other type or size.
bool ReadStringValue(HKEY key, const char* name, char* text, DWORD capacity) {
  DWORD type = 0;
  DWORD bytes = capacity;
  std::memset(text, 0, capacity);
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes) != ERROR_SUCCESS) {
    std::memset(text, 0, capacity);
    return false;
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  // The value need not be terminated in the registry; a text filling the whole buffer is too long.
  return bytes <= capacity && strnlen(text, capacity) < capacity && text[0] != 0;
}

}  // namespace

int jmon_FindClient(char* libraryPath, DWORD capacity) {
  if (libraryPath == nullptr || capacity == 0) return 0;
  libraryPath[0] = 0;
  if (!IsSupportedPlatform()) return 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMonClientKey, 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) {
    return 0;
  }
  char client[MON_CLIENT_PATH_BYTES];
  char library[MON_LIBRARY_PATH_BYTES];
  const bool found = ReadStringValue(key, nullptr, client, sizeof client) &&
                     ReadStringValue(key, kMonClientLibraryValue, library, sizeof library);
  RegCloseKey(key);
  if (!found) return 0;
  // The library is loaded by exactly the path checked here: a bare name would be searched for and could
  // pick up a file planted in the search path.
  if (!IsAbsoluteWindowsPath(client) || !IsExistingFile(client)) return 0;
  if (!IsAbsoluteWindowsPath(library) || !IsExistingFile(library)) return 0;
  const size_t length = std::strlen(library);
  if (length >= capacity) return 0;
  std::memcpy(libraryPath, library, length + 1);
  return 1;
}

MonitorSession jmon_OpenSession(DWORD mode) {
  return jmon_OpenSessionEx(mode, nullptr);
}

MonitorSession jmon_OpenSessionEx(DWORD mode, int* status) {
  int ignored = 0;
  int& result = status != nullptr ? *status : ignored;
  result = MON_BIND_NO_CLIENT;
  char library[MON_LIBRARY_PATH_BYTES];
  std::lock_guard<std::mutex> guard(g_bindingLock);
  if (g_binding.useCount == 0) {
    if (!jmon_FindClient(library, sizeof library)) return nullptr;
    ClearBinding();
    g_binding.module = LoadLibraryA(library);
    if (g_binding.module == nullptr) return nullptr;
    for (int i = 0; i < EXP_COUNT; ++i) {
      g_binding.exports[i] = GetProcAddress(g_binding.module, kExportNames[i]);
      if (g_binding.exports[i] == nullptr && i < static_cast<int>(MON_REQUIRED_EXPORTS)) {
        Unbind();
        result = MON_BIND_MISSING_EXPORT;
        return nullptr;
      }
    }
  }
  g_binding.useCount += 1;
  const auto initialize = Typed<ZrmInitializeMarletProc>(g_binding.exports[EXP_INITIALIZE]);
  MonitorSession session = initialize(mode);
  if (session == nullptr) {
    g_binding.useCount -= 1;
    if (g_binding.useCount == 0) Unbind();
    return nullptr;
  }
  result = MON_BIND_OK;
  return session;
}

int jmon_CloseSession(MonitorSession session) {
  std::lock_guard<std::mutex> guard(g_bindingLock);
  if (g_binding.module == nullptr || g_binding.useCount == 0) return 0;
  const auto uninitialize = Typed<ZrmUnInitializeMarletProc>(g_binding.exports[EXP_UNINITIALIZE]);
  const int result = uninitialize(session);
  g_binding.useCount -= 1;
  if (g_binding.useCount == 0) Unbind();
  return result;
}

int jmon_ExecSession(MonitorSession session) {
  const auto exec = Typed<ZrmExecMarletProc>(ExportOf(EXP_EXEC));
  if (exec == nullptr || session == nullptr) return 0;
  return exec(session);
}

int jmon_CreateClientId(MonitorSession session, char* buffer) {
  const auto create = Typed<ZrmCreateIdProc>(ExportOf(EXP_CREATE_CLIENT_ID));
  if (create == nullptr || session == nullptr || buffer == nullptr) return 0;
  return create(session, buffer, MON_JOB_ID_BYTES);
}

int jmon_CreateJobId(MonitorSession session, char* buffer) {
  const auto create = Typed<ZrmCreateIdProc>(ExportOf(EXP_CREATE_JOB_ID));
  if (create == nullptr || session == nullptr || buffer == nullptr) return 0;
  return create(session, buffer, MON_JOB_ID_BYTES);
}

int jmon_SetJobRecord(MonitorSession session, const MonitorJobHeader* record) {
  if (session == nullptr || record == nullptr) return 0;
  const auto setEx = Typed<ZrmSetZrmDataProc>(ExportOf(EXP_SET_DATA_EX));
  if (setEx != nullptr) return setEx(session, record);
  const auto set = Typed<ZrmSetZrmDataProc>(ExportOf(EXP_SET_DATA));
  if (set == nullptr) return 0;

  const DWORD count = record->entryCount;
  if (count > kMaxOldEntries || (count > 0 && record->first.entries == nullptr)) return 0;
  const size_t bytes = MON_OLD_HEADER_BYTES + static_cast<size_t>(count) * MON_OLD_ENTRY_BYTES;
  auto* block = static_cast<BYTE*>(std::calloc(1, bytes));
  if (block == nullptr) return 0;
  MonitorOldJobHeader header = {};
  header.entryCount = count;
  header.word2 = MON_OLD_HEADER_WORD_2;
  header.word11 = MON_HEADER_WORD_11;
  std::memcpy(header.portName, record->portName, sizeof header.portName);
  std::memcpy(header.printerName, record->printerName, sizeof header.printerName);
  header.first.raw = 0;
  header.first.entries = reinterpret_cast<const MonitorOldJobEntry*>(block + MON_OLD_HEADER_BYTES);
  std::memcpy(block, &header, sizeof header);
  for (DWORD i = 0; i < count; ++i) {
    const MonitorJobEntry& from = record->first.entries[i];
    MonitorOldJobEntry to = {};
    to.size = MON_OLD_ENTRY_BYTES;
    to.classFlag = from.entryKind == MON_KIND_DELAYED_FAX ? 1 : 0;
    to.registeredAt = from.registeredAt;
    std::memcpy(to.portName, from.portName, sizeof to.portName);
    std::memcpy(to.jobId, from.jobId, sizeof to.jobId);
    std::memcpy(to.documentName, from.documentName, sizeof to.documentName);
    std::memcpy(to.faxRecipients, from.faxRecipients, sizeof to.faxRecipients);
    std::memcpy(to.faxNumbers, from.faxNumbers, sizeof to.faxNumbers);
    std::memcpy(block + MON_OLD_HEADER_BYTES + static_cast<size_t>(i) * MON_OLD_ENTRY_BYTES, &to, sizeof to);
  }
  const int result = set(session, block);
  std::free(block);
  return result;
}

int jmon_HasExtendedRecord() {
  return ExportOf(EXP_SET_DATA_EX) != nullptr ? 1 : 0;
}

DWORD jmon_GetBindingUseCount() {
  std::lock_guard<std::mutex> guard(g_bindingLock);
  return g_binding.useCount;
}
