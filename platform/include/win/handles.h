// Kernel handles of the layer: one table for files, mappings, find handles and other kernel objects.
#pragma once

#include "win/types.h"

// Closes a kernel handle. FALSE with ERROR_INVALID_HANDLE for a handle the table does not hold (null,
// INVALID_HANDLE_VALUE, an already closed handle, a find handle, which FindClose closes). The thread's pseudo
// handle (HANDLE)-2 closes as a no-op; (HANDLE)-1, the process's, is refused all the same, as it is also
// INVALID_HANDLE_VALUE and closing it is nearly always a failed open going unnoticed.
WINBASEAPI BOOL CloseHandle(HANDLE object);
