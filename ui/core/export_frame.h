// The frame every printer-interface export shares: a trace line on entry, one use of the resource module for
// the length of the call, and the result traced on the way out.
#pragma once

#include "settings/process_services.h"
#include "settings/trace_log.h"
#include "win/error.h"
#include "win/types.h"

class ExportFrame {
 public:
  // A null name skips the entry line (written already by an export that checks its arguments first).
  explicit ExportFrame(LPCWSTR name)
  {
    if (name != nullptr) (void)trc_TraceIn(name);
    sys_AcquireResourceModule();
  }
  ExportFrame(const ExportFrame&) = delete;
  ExportFrame& operator=(const ExportFrame&) = delete;
  ~ExportFrame()
  {
    if (!left_) sys_ReleaseResourceModule();
  }

  // Releases the module and traces the result; `keepLastError` carries the thread's last error across both.
  template <typename T>
  T Leave(LPCWSTR resultFormat, T result, bool keepLastError = false)
  {
    const DWORD error = GetLastError();
    sys_ReleaseResourceModule();
    left_ = true;
    (void)trc_TraceOut(resultFormat, result);
    if (keepLastError) SetLastError(error);
    return result;
  }

 private:
  bool left_ = false;
};
