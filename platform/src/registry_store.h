// Hives of the layer: a tree of keys and values kept in one file, shared by threads and processes through a
// file lock, reloaded when another process changed it. Used by the registry and by the spooler's store.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "win/types.h"

namespace regstore {

struct Value {
  std::u16string name;
  DWORD type = 0;
  std::vector<BYTE> data;
};

struct Key {
  std::u16string name;
  std::uint64_t serial = 0;     // unique within the hive, so that a handle notices a deleted and recreated key
  std::uint64_t lastWrite = 0;  // FILETIME ticks
  std::vector<Value> values;    // in creation order
  std::vector<std::unique_ptr<Key>> subkeys;  // in creation order
};

// Limits that bound what a hive file may ask for.
constexpr std::size_t kMaxNameChars = 16383;
constexpr std::size_t kMaxKeyNameChars = 255;
constexpr std::size_t kMaxValueBytes = 16u * 1024u * 1024u;
constexpr std::size_t kMaxHiveBytes = 256u * 1024u * 1024u;
constexpr std::size_t kMaxDepth = 512;

class Hive;

// The hive kept in `file` (created on first write); one object per file for the whole process.
[[nodiscard]] Hive* OpenHive(const std::string& file);

// The view a transaction works on.
struct View {
  Key& root;
  std::uint64_t (*newSerial)(void* hive);
  void* hive;
  bool modified = false;  // set by the transaction when it changed the tree
  std::uint64_t NewSerial() { return newSerial(hive); }
};

// Runs `fn` on a current view of the hive under the process lock and the file lock; a modified view is written
// back before the locks are dropped. Answers fn's code, or ERROR_BADDB for a corrupt file, ERROR_CANTWRITE
// when it cannot be written (the change is dropped then), ERROR_CANTOPEN when the lock cannot be had.
// A reading transaction takes the file lock shared and creates no file (a hive never written reads as empty,
// and a read-only root serves it); a change it makes is dropped.
LONG TransactRaw(Hive* hive, LONG (*fn)(View& view, void* context), void* context, bool reading = false);

// A batch: every transaction of this thread on `hive` from BeginBatch to EndBatch runs on one view under one
// hold of the locks, and the changes are written once, by EndBatch with `commit`, or dropped. Other threads and
// processes see all of the batch or none of it. A thread holds at most one batch per hive: a second BeginBatch
// of the hive answers ERROR_INVALID_FUNCTION. Batches of two hives may be open together when they are always
// begun in the same order (a user's registry hive before the spooler's store). EndBatch answers the write's code
// (ERROR_SUCCESS when nothing changed).
[[nodiscard]] LONG BeginBatch(Hive* hive);
LONG EndBatch(Hive* hive, bool commit);

// A transaction of the registry (the object of CreateTransaction, win/ktm.h). It holds one hive, from its first
// call to its end: the hive's file lock is then the transaction's, so the calls of other processes wait for its
// end, another transaction of this process is answered ERROR_TRANSACTIONAL_CONFLICT, and this process's other
// calls go on beside it on the hive as committed. Its own calls work on a copy of the hive taken when it began to
// hold it; its end writes what they changed there into the hive in one save (commit) or drops it.
class Transaction;
// A new active transaction; `deadline` (GetTickCount64 value, 0 for none) rolls it back at its first call after.
[[nodiscard]] std::shared_ptr<Transaction> NewTransaction(ULONGLONG deadline);
// Ends an active transaction: ERROR_SUCCESS, the save's store code (the changes are dropped then), or
// ERROR_TRANSACTION_ALREADY_COMMITTED / ERROR_TRANSACTION_ALREADY_ABORTED when it had ended (also by its
// deadline, for a commit).
LONG EndTransaction(Transaction* transaction, bool commit);

// The transaction of a handle of CreateTransaction; null with ERROR_INVALID_HANDLE as the last error otherwise.
[[nodiscard]] std::shared_ptr<Transaction> TransactionOfHandle(HANDLE handle);

// As TransactRaw, on the transaction's view when `transaction` is given: ERROR_TRANSACTION_NOT_ACTIVE once it has
// ended, ERROR_NOT_SUPPORTED for a second hive.
LONG TransactIn(Hive* hive, Transaction* transaction, LONG (*fn)(View& view, void* context), void* context,
                bool reading);

template <typename Fn>
LONG Transact(Hive* hive, Fn&& fn, bool reading = false, Transaction* transaction = nullptr)
{
  using F = std::remove_reference_t<Fn>;
  return TransactIn(
      hive, transaction, [](View& view, void* context) -> LONG { return (*static_cast<F*>(context))(view); },
      const_cast<void*>(static_cast<const void*>(std::addressof(fn))), reading);
}

template <typename Fn>
LONG TransactRead(Hive* hive, Fn&& fn, Transaction* transaction = nullptr)
{
  return Transact(hive, std::forward<Fn>(fn), true, transaction);
}

// The hive file and the code of this thread's last store failure (corrupt, unreadable, unwritable, unlockable);
// empty and 0 when the last transaction went well.
[[nodiscard]] LONG LastFault(std::string& file);
// Notes a file of the root that could not be made (a spool file: ERROR_PATH_NOT_FOUND or ERROR_ACCESS_DENIED) as
// this thread's last store failure, so that the message of whoever failed with it can name the file.
void NoteFileFault(const std::string& file, LONG code);

// Opens a folder of the layer's root without following a link at any depth below the root: each folder is
// opened with O_NOFOLLOW | O_DIRECTORY relative to the one above it, so a folder of the root replaced by a link
// is refused rather than followed out of the root. With `create` the missing folders are made (0700). The root
// itself is taken as named; a folder outside the root has only its last component kept from being a link.
// The descriptor, or -1 with errno (ELOOP or ENOTDIR where a link stands) and `where` set to the path of the
// component that failed.
[[nodiscard]] int OpenFolder(const std::string& folder, bool create, std::string* where = nullptr);
// The store code of an open or make that failed with `error` (errno) on a name of the root: ERROR_CANT_RESOLVE_FILENAME
// for a link, ERROR_PATH_NOT_FOUND for a missing folder, ERROR_DISK_FULL for a full disk, else ERROR_ACCESS_DENIED.
[[nodiscard]] LONG FolderErrorCode(int error);

// Names: equal ignoring case (ASCII, Latin-1 and the basic Greek and Cyrillic letters).
[[nodiscard]] bool NameEquals(std::u16string_view a, std::u16string_view b);
[[nodiscard]] Key* FindSubkey(Key& key, std::u16string_view name);
[[nodiscard]] Value* FindValue(Key& key, std::u16string_view name);
// Splits a path on '\', skipping empty elements; false for an element longer than kMaxKeyNameChars.
[[nodiscard]] bool SplitPath(std::u16string_view path, std::vector<std::u16string>& parts);
// Walks down `parts`; null when an element is missing.
[[nodiscard]] Key* Walk(Key& from, const std::vector<std::u16string>& parts);
// Walks down `parts`, creating what is missing; *created tells whether the last element was new.
Key* WalkCreate(View& view, Key& from, const std::vector<std::u16string>& parts, bool* created);
// Finds a key by its serial below `from` (depth first); null when gone.
[[nodiscard]] Key* FindBySerial(Key& from, std::uint64_t serial);
// Sets or replaces a value (keeps its place in the order when it exists).
void PutValue(View& view, Key& key, std::u16string_view name, DWORD type, const BYTE* data, std::size_t bytes);
// Removes a value; false when missing.
bool RemoveValue(View& view, Key& key, std::u16string_view name);
// Removes a direct subkey with everything below it; false when missing.
bool RemoveSubkey(View& view, Key& key, std::u16string_view name);
// The current time as FILETIME ticks.
[[nodiscard]] std::uint64_t NowFileTime();

// Text helpers shared by the registry and the spooler.
[[nodiscard]] std::u16string FromNullable(const WCHAR* text);
// ANSI code page (1252) conversions; unmappable characters become '?'.
[[nodiscard]] std::u16string AnsiToWide(std::string_view text);
[[nodiscard]] std::string WideToAnsi(std::u16string_view text);
// Converts the string bytes of a value (UTF-16LE, possibly odd in size) to ANSI bytes and back.
[[nodiscard]] std::vector<BYTE> WideBytesToAnsi(const BYTE* data, std::size_t bytes);
[[nodiscard]] std::vector<BYTE> AnsiBytesToWide(const BYTE* data, std::size_t bytes);
[[nodiscard]] std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace regstore
