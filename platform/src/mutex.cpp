// Mutexes: in the process a record per name with its owning thread and count; across the processes of the root a
// lock file per name in <root>/sync, whose first byte tells whether its owner released it.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "handles.h"
#include "registry_store.h"
#include "win/error.h"
#include "win/layer.h"
#include "win/sync.h"

namespace {

constexpr DWORD kHandleKindMutex = kHandleKindFirstFree + 11;
constexpr mode_t kLockFileMode = 0600;
constexpr int kPollMs = 5;  // a wait with a limit looks at another process's lock this often
constexpr char kHeld = 1;
constexpr char kReleased = 0;
constexpr std::u16string_view kNamespaces[] = {u"Global\\", u"Local\\"};

struct MutexState {
  std::u16string name;  // empty for an unnamed mutex
  std::mutex lock;
  std::condition_variable freed;
  DWORD owner = 0;  // thread id, 0 when no thread of this process owns it
  DWORD count = 0;
  int fd = -1;      // the lock file, open and locked while a thread of this process owns the mutex
  ~MutexState()
  {
    if (fd >= 0) close(fd);  // the last handle closed while owned: another process finds it abandoned
  }
};

struct MutexObject : KernelObject {
  explicit MutexObject(std::shared_ptr<MutexState> s) : KernelObject(kHandleKindMutex), state(std::move(s)) {}
  std::shared_ptr<MutexState> state;
};

std::mutex g_namesLock;
std::map<std::u16string, std::weak_ptr<MutexState>>& Names()
{
  static auto* names = new std::map<std::u16string, std::weak_ptr<MutexState>>();
  return *names;
}

// The lock file of a name: the name's UTF-16 code units in hexadecimal, so that any name makes a plain file name.
int OpenLockFile(const std::u16string& name)
{
  static constexpr char kHex[] = "0123456789abcdef";
  std::string file = "mutex-";
  for (const char16_t c : name) {
    for (int shift = 12; shift >= 0; shift -= 4) file += kHex[(c >> shift) & 0xF];
  }
  const char* root = plat_GetRoot();
  const int folder = regstore::OpenFolder(std::string(root != nullptr ? root : ".") + "/sync", true);
  if (folder < 0) return -1;
  const int fd = openat(folder, file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kLockFileMode);
  close(folder);
  return fd;
}

// Takes the lock file for the owner; -2 when the limit passed first, -1 when the file cannot be had. *abandoned
// tells that its last owner ended without releasing it.
int LockFile(const std::u16string& name, DWORD milliseconds, bool* abandoned)
{
  const int fd = OpenLockFile(name);
  if (fd < 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    if (flock(fd, milliseconds == INFINITE ? LOCK_EX : LOCK_EX | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
      const bool timedOut = errno == EWOULDBLOCK;
      close(fd);
      return timedOut ? -2 : -1;
    }
    Sleep(kPollMs);
  }
  char state = kReleased;
  *abandoned = pread(fd, &state, 1, 0) == 1 && state == kHeld;
  const char held = kHeld;
  if (pwrite(fd, &held, 1, 0) != 1) {
    flock(fd, LOCK_UN);
    close(fd);
    return -1;
  }
  return fd;
}

void UnlockFile(int fd)
{
  const char released = kReleased;
  (void)pwrite(fd, &released, 1, 0);
  flock(fd, LOCK_UN);
  close(fd);
}

DWORD Wait(MutexState& m, DWORD milliseconds)
{
  const DWORD self = GetCurrentThreadId();
  std::unique_lock<std::mutex> guard(m.lock);
  if (m.owner == self) {
    ++m.count;
    return WAIT_OBJECT_0;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (m.owner != 0) {
    if (milliseconds == INFINITE) {
      m.freed.wait(guard);
    } else if (m.freed.wait_until(guard, deadline) == std::cv_status::timeout && m.owner != 0) {
      return WAIT_TIMEOUT;
    }
  }
  m.owner = self;  // this thread's claim in the process while it waits for the other processes
  bool abandoned = false;
  if (!m.name.empty()) {
    guard.unlock();
    DWORD left = INFINITE;
    if (milliseconds != INFINITE) {
      const auto rest = deadline - std::chrono::steady_clock::now();
      left = static_cast<DWORD>(
          std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(rest).count()));
    }
    const int fd = LockFile(m.name, left, &abandoned);
    guard.lock();
    if (fd < 0) {
      m.owner = 0;
      m.freed.notify_one();
      if (fd == -2) return WAIT_TIMEOUT;
      SetLastError(ERROR_CANTOPEN);
      return WAIT_FAILED;
    }
    m.fd = fd;
  }
  m.count = 1;
  return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

}  // namespace

WINBASEAPI HANDLE CreateMutexW(const void*, BOOL initialOwner, LPCWSTR name)
{
  std::u16string key = name != nullptr ? std::u16string(name) : std::u16string();
  for (const std::u16string_view prefix : kNamespaces) {
    if (key.compare(0, prefix.size(), prefix) == 0) key.erase(0, prefix.size());
  }
  if (key.find(u'\\') != std::u16string::npos || (name != nullptr && key.empty())) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  std::shared_ptr<MutexState> state;
  bool existed = false;
  if (!key.empty()) {
    std::lock_guard<std::mutex> guard(g_namesLock);
    state = Names()[key].lock();
    existed = state != nullptr;
    if (!state) {
      state = std::make_shared<MutexState>();
      state->name = key;
      Names()[key] = state;
    }
  } else {
    state = std::make_shared<MutexState>();
  }
  if (initialOwner && Wait(*state, INFINITE) == WAIT_FAILED) return nullptr;
  HANDLE handle = hdl_Add(std::make_shared<MutexObject>(state));
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

WINBASEAPI BOOL ReleaseMutex(HANDLE mutex)
{
  auto object = hdl_GetAs<MutexObject>(mutex, kHandleKindMutex);
  if (!object) return FALSE;
  MutexState& m = *object->state;
  std::lock_guard<std::mutex> guard(m.lock);
  if (m.owner != GetCurrentThreadId() || m.count == 0) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  if (--m.count > 0) return TRUE;
  if (m.fd >= 0) UnlockFile(m.fd);
  m.fd = -1;
  m.owner = 0;
  m.freed.notify_one();
  return TRUE;
}

WINBASEAPI DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
  auto object = hdl_GetAs<MutexObject>(handle, kHandleKindMutex);
  if (!object) return WAIT_FAILED;
  return Wait(*object->state, milliseconds);
}
