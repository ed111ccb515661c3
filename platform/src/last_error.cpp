// The calling thread's last error.
#include "win/error.h"

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

WINBASEAPI DWORD GetLastError()
{
  return t_lastError;
}

WINBASEAPI void SetLastError(DWORD code)
{
  t_lastError = code;
}
