// Faults for tests: one pending fault for plain-file steps, one for job writes and one for the opens of the
// stores' lock files, each firing once.
#include "files_fault.h"

#include <signal.h>
#include <unistd.h>

#include <mutex>

#include "win/files.h"
#include "win/spooler.h"

namespace fault {

namespace {

struct Pending {
  DWORD kind = PLAT_WRITE_FAULT_NONE;
  DWORD skip = 0;
  DWORD value = 0;
  std::string only;  // the steps counted are those on files whose path holds this text; empty: every step
};

std::mutex g_lock;
Pending g_file;
Pending g_job;
Pending g_lockOpen;  // value: the host error the open meets

Hit Take(Pending& pending, const std::string& file = {})
{
  std::lock_guard<std::mutex> guard(g_lock);
  if (pending.kind == PLAT_WRITE_FAULT_NONE) return {};
  if (!pending.only.empty() && file.find(pending.only) == std::string::npos) return {};
  if (pending.skip > 0) {
    --pending.skip;
    return {};
  }
  const Hit hit{pending.kind, pending.value};
  pending = {};
  return hit;
}

// The way a power cut or `kill -9` ends the process: no handler, no flush of anything.
[[noreturn]] void Kill()
{
  for (;;) {
    ::kill(::getpid(), SIGKILL);
  }
}

}  // namespace

Hit TakeFileStep(Step step, const std::string& file)
{
  const Hit hit = Take(g_file, file);
  if (hit.kind == PLAT_WRITE_FAULT_KILL && step != Step::kData) Kill();
  if (hit.kind == PLAT_WRITE_FAULT_SHORT && step != Step::kData) return {};
  return hit;
}

Hit TakeJobWrite()
{
  return Take(g_job);
}

int TakeLockOpen()
{
  const Hit hit = Take(g_lockOpen);
  return hit.kind == PLAT_WRITE_FAULT_FAIL ? static_cast<int>(hit.value) : 0;
}

void AfterData(const Hit& hit)
{
  if (hit.kind == PLAT_WRITE_FAULT_KILL) Kill();
}

std::size_t DataLimit(const Hit& hit, std::size_t bytes)
{
  if ((hit.kind == PLAT_WRITE_FAULT_SHORT || hit.kind == PLAT_WRITE_FAULT_KILL) && hit.value < bytes) return hit.value;
  return bytes;
}

}  // namespace fault

WINBASEAPI void plat_InjectFileWriteFault(DWORD kind, DWORD skipSteps, DWORD value)
{
  std::lock_guard<std::mutex> guard(fault::g_lock);
  fault::g_file = {kind, skipSteps, value, {}};
}

WINBASEAPI void plat_InjectFileWriteFaultOn(const char* pathPart, DWORD kind, DWORD skipSteps, DWORD value)
{
  std::lock_guard<std::mutex> guard(fault::g_lock);
  fault::g_file = {kind, skipSteps, value, pathPart != nullptr ? pathPart : ""};
}

WINBASEAPI void plat_InjectStoreLockFault(DWORD skipOpens, int hostError)
{
  std::lock_guard<std::mutex> guard(fault::g_lock);
  fault::g_lockOpen = hostError != 0
                          ? fault::Pending{PLAT_WRITE_FAULT_FAIL, skipOpens, static_cast<DWORD>(hostError), {}}
                          : fault::Pending{};
}

WINBASEAPI void plat_SpoolerInjectWriteFault(DWORD kind, DWORD skipCalls, DWORD value)
{
  std::lock_guard<std::mutex> guard(fault::g_lock);
  fault::g_job = {kind, skipCalls, value, {}};
}
