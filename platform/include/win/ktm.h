// Transactions of the Kernel Transaction Manager, as the registry's transacted calls (win/registry.h) take them.
// A transaction is a kernel handle: CloseHandle of an uncommitted one rolls it back.
#pragma once

#include "win/files.h"
#include "win/types.h"

constexpr DWORD TRANSACTION_DO_NOT_PROMOTE = 0x00000001;

// A new transaction. The unit of work, isolation level and flags are reserved (null and 0); `Timeout` in
// milliseconds (0: none) rolls the transaction back at its first call after it. INVALID_HANDLE_VALUE with
// ERROR_INVALID_PARAMETER for a reserved argument given or another option.
WINBASEAPI HANDLE CreateTransaction(LPSECURITY_ATTRIBUTES lpTransactionAttributes, LPGUID UOW,
                                    DWORD CreateOptions, DWORD IsolationLevel, DWORD IsolationFlags, DWORD Timeout,
                                    LPWSTR Description);
// Writes the transaction's changes. FALSE with ERROR_INVALID_HANDLE, ERROR_TRANSACTION_ALREADY_COMMITTED,
// ERROR_TRANSACTION_ALREADY_ABORTED (rolled back, or its time ran out), or the store's code (ERROR_CANTWRITE ...),
// the changes then dropped.
WINBASEAPI BOOL CommitTransaction(HANDLE TransactionHandle);
// Drops the transaction's changes. FALSE with ERROR_INVALID_HANDLE, ERROR_TRANSACTION_ALREADY_COMMITTED or
// ERROR_TRANSACTION_ALREADY_ABORTED.
WINBASEAPI BOOL RollbackTransaction(HANDLE TransactionHandle);
