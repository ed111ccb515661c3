// Other processes: OpenProcess, their creation time and whether they still run, read from /proc.
#include "process_state.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "handles.h"
#include "win/windows.h"

namespace {

// Field of /proc/<pid>/stat holding the start time, counted from the state field (field 3) as 0.
constexpr std::size_t kStartTimeField = 22 - 3;
constexpr DWORD kHandleKindProcess = kHandleKindFirstFree + 9;
constexpr std::uint64_t kTicksPer100ns = 10000000ull;
constexpr std::uint64_t kUnixEpochIn100ns = 116444736000000000ull;  // 1970-01-01 as FILETIME

struct ProcessObject : KernelObject {
  ProcessObject() : KernelObject(kHandleKindProcess) {}
  DWORD pid = 0;
  std::uint64_t start = 0;
};

// The boot time in seconds since 1970, from /proc/stat's "btime" line; 0 when unknown.
std::uint64_t BootTime()
{
  std::ifstream in("/proc/stat");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("btime ", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// The process a handle names (the current process for its pseudo handle); false with ERROR_INVALID_HANDLE.
bool Lookup(HANDLE process, DWORD& pid, std::uint64_t& start)
{
  if (process == GetCurrentProcess()) {
    pid = GetCurrentProcessId();
    ProcessState state;
    start = proc_ReadState(pid, state) ? state.start : 0;
    return true;
  }
  const auto object = hdl_GetAs<ProcessObject>(process, kHandleKindProcess);
  if (object == nullptr) return false;
  pid = object->pid;
  start = object->start;
  return true;
}

void PutFileTime(LPFILETIME out, std::uint64_t value)
{
  if (out == nullptr) return;
  out->dwLowDateTime = static_cast<DWORD>(value);
  out->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

}  // namespace

bool proc_ReadState(DWORD pid, ProcessState& out)
{
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  // The command name is in parentheses and may hold spaces or parentheses itself: the fields follow the last ')'.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  for (std::size_t i = 0; i <= kStartTimeField && fields >> field; ++i) {
    if (i == 0) out.state = field.empty() ? 0 : field[0];
    if (i == kStartTimeField) {
      out.start = std::strtoull(field.c_str(), nullptr, 10);
      return true;
    }
  }
  return false;
}

bool proc_Gone(DWORD pid, std::uint64_t start)
{
  if (pid == 0) return true;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
  ProcessState state;
  if (!proc_ReadState(pid, state)) return false;  // there but unreadable: take it as alive
  return state.state == 'Z' || state.state == 'X' || (start != 0 && state.start != start);
}

WINBASEAPI HANDLE OpenProcess(DWORD /*access*/, BOOL /*inheritHandle*/, DWORD processId)
{
  ProcessState state;
  if (processId == 0 || proc_Gone(processId, 0) || !proc_ReadState(processId, state)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<ProcessObject>();
  object->pid = processId;
  object->start = state.start;
  return hdl_Add(std::move(object));
}

WINBASEAPI BOOL GetProcessTimes(HANDLE process, LPFILETIME creationTime, LPFILETIME exitTime, LPFILETIME kernelTime,
                                LPFILETIME userTime)
{
  DWORD pid = 0;
  std::uint64_t start = 0;
  if (!Lookup(process, pid, start)) return FALSE;
  const long ticks = sysconf(_SC_CLK_TCK);
  const std::uint64_t perTick = ticks > 0 ? kTicksPer100ns / static_cast<std::uint64_t>(ticks) : 0;
  PutFileTime(creationTime, kUnixEpochIn100ns + BootTime() * kTicksPer100ns + start * perTick);
  PutFileTime(exitTime, 0);
  PutFileTime(kernelTime, 0);
  PutFileTime(userTime, 0);
  return TRUE;
}

WINBASEAPI BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode)
{
  DWORD pid = 0;
  std::uint64_t start = 0;
  if (exitCode == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!Lookup(process, pid, start)) return FALSE;
  *exitCode = proc_Gone(pid, start) ? 0 : STILL_ACTIVE;
  return TRUE;
}
