// Transactions of the Kernel Transaction Manager: kernel handles over the registry's transactions.
#include "handles.h"
#include "registry_store.h"
#include "win/error.h"
#include "win/ktm.h"
#include "win/system.h"

namespace {

// Exposes registry transactions as kernel handles. CreateTransaction wraps a new one in a
// TransactionObject and registers it; commit and rollback look the handle up again and end the
// transaction through regstore::EndTransaction. Registry status codes become a BOOL plus the
// thread's last error on the way out.
constexpr DWORD kHandleKindTransaction = kHandleKindFirstFree + 10;

struct TransactionObject : KernelObject {
  explicit TransactionObject(std::shared_ptr<regstore::Transaction> held)
      : KernelObject(kHandleKindTransaction), transaction(std::move(held))
  {
  }
  // Closing the last handle of an uncommitted transaction rolls it back.
  ~TransactionObject() override { (void)regstore::EndTransaction(transaction.get(), false); }
  std::shared_ptr<regstore::Transaction> transaction;
};

BOOL Answer(LONG rc)
{
  if (rc == static_cast<LONG>(ERROR_SUCCESS)) return TRUE;
  SetLastError(static_cast<DWORD>(rc));
  return FALSE;
}

}  // namespace

namespace regstore {

std::shared_ptr<Transaction> TransactionOfHandle(HANDLE handle)
{
  // The kind is passed along so that a handle to another sort of object yields null. The returned
  // shared_ptr keeps the transaction in memory while the caller uses it.
  auto object = hdl_GetAs<TransactionObject>(handle, kHandleKindTransaction);
  return object ? object->transaction : nullptr;
}

}  // namespace regstore

WINBASEAPI HANDLE CreateTransaction(LPSECURITY_ATTRIBUTES, LPGUID UOW, DWORD CreateOptions, DWORD IsolationLevel,
                                    DWORD IsolationFlags, DWORD Timeout, LPWSTR)
{
  if (UOW != nullptr || IsolationLevel != 0 || IsolationFlags != 0 ||
      (CreateOptions & ~TRANSACTION_DO_NOT_PROMOTE) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // The timeout in milliseconds becomes an absolute tick: 5000 at tick 100000 gives 105000. A
  // timeout of 0 is passed on as deadline 0.
  const ULONGLONG deadline = Timeout != 0 ? GetTickCount64() + Timeout : 0;
  return hdl_Add(std::make_shared<TransactionObject>(regstore::NewTransaction(deadline)));
}

WINBASEAPI BOOL CommitTransaction(HANDLE TransactionHandle)
{
  std::shared_ptr<regstore::Transaction> transaction = regstore::TransactionOfHandle(TransactionHandle);
  // The last error is left as the lookup left it.
  if (!transaction) return FALSE;
  return Answer(regstore::EndTransaction(transaction.get(), true));
}

WINBASEAPI BOOL RollbackTransaction(HANDLE TransactionHandle)
{
  std::shared_ptr<regstore::Transaction> transaction = regstore::TransactionOfHandle(TransactionHandle);
  if (!transaction) return FALSE;
  return Answer(regstore::EndTransaction(transaction.get(), false));
}
