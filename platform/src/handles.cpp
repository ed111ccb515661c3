// The kernel handle table of the layer and CloseHandle.
// 64-bit file offsets and inode numbers on 32-bit hosts too: the file units share records holding them.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif
#include "handles.h"

#include <mutex>
#include <unordered_map>

#include "win/error.h"
#include "win/handles.h"

namespace {

// Handle values are multiples of 4 as on Windows, starting well clear of null and of small integers that a
// caller might confuse with a handle.
constexpr UINT_PTR kHandleStep = 4;
constexpr UINT_PTR kFirstHandle = 0x100;
const HANDLE kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));

std::mutex g_lock;
std::unordered_map<UINT_PTR, std::shared_ptr<KernelObject>> g_table;
UINT_PTR g_next = kFirstHandle;

}  // namespace

HANDLE hdl_Add(std::shared_ptr<KernelObject> object)
{
  std::lock_guard<std::mutex> guard(g_lock);
  const UINT_PTR value = g_next;
  g_next += kHandleStep;
  g_table.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> hdl_Get(HANDLE handle, DWORD kind)
{
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_table.find(reinterpret_cast<UINT_PTR>(handle));
    if (it != g_table.end() && it->second->kind == kind) return it->second;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

std::shared_ptr<KernelObject> hdl_Remove(HANDLE handle, DWORD kind)
{
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_table.find(reinterpret_cast<UINT_PTR>(handle));
    if (it != g_table.end() && (kind == 0 ? it->second->closableByCloseHandle : it->second->kind == kind)) {
      std::shared_ptr<KernelObject> object = std::move(it->second);
      g_table.erase(it);
      return object;
    }
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

WINBASEAPI BOOL CloseHandle(HANDLE object)
{
  if (object == kCurrentThreadPseudoHandle) return TRUE;
  // The object is released outside the table's lock: its destructor may take locks of its own family.
  std::shared_ptr<KernelObject> removed = hdl_Remove(object, 0);
  if (!removed) return FALSE;
  removed.reset();
  return TRUE;
}
