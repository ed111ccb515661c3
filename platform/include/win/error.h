// The calling thread's last error, as every platform function and exported entry point sets it.
#pragma once

#include "win/types.h"

WINBASEAPI DWORD GetLastError();
WINBASEAPI void SetLastError(DWORD code);
