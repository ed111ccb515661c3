// Internal interface of the kernel handle table shared by every family of the layer.
//
// A family derives its object from KernelObject with a kind of its own, adds it with hdl_Add and finds it
// again with hdl_Get. Objects are reference counted: a call that looked one up keeps it alive while another
// thread closes its handle, and the object's destructor (closing a descriptor, say) runs when both are done.
#pragma once

#include <memory>

#include "win/types.h"

// Kinds of the families written so far; another family picks a value of its own from kHandleKindFirstFree up.
constexpr DWORD kHandleKindFile = 1;
constexpr DWORD kHandleKindMapping = 2;
constexpr DWORD kHandleKindFind = 3;
constexpr DWORD kHandleKindFirstFree = 16;

struct KernelObject {
  explicit KernelObject(DWORD objectKind, bool closable = true) : kind(objectKind), closableByCloseHandle(closable) {}
  virtual ~KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;

  const DWORD kind;
  // FALSE for objects that have a closer of their own (find handles: FindClose).
  const bool closableByCloseHandle;
};

// Adds an object and answers its new handle, never null or INVALID_HANDLE_VALUE; handle values are not reused.
HANDLE hdl_Add(std::shared_ptr<KernelObject> object);
// The object of a handle when it is of the kind; else null with ERROR_INVALID_HANDLE set.
std::shared_ptr<KernelObject> hdl_Get(HANDLE handle, DWORD kind);
// Removes the handle from the table and answers its object (null with ERROR_INVALID_HANDLE when the handle
// is unknown or of another kind). kind 0 removes any object that CloseHandle may close.
std::shared_ptr<KernelObject> hdl_Remove(HANDLE handle, DWORD kind);

template <typename T>
std::shared_ptr<T> hdl_GetAs(HANDLE handle, DWORD kind)
{
  return std::static_pointer_cast<T>(hdl_Get(handle, kind));
}
