// What the spooler's files share: the store (one hive under <root>/spool), printer handles, the printer
// record read from the store, and the packer that lays records and their strings into a caller's buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../src/registry_store.h"
#include "win/registry.h"
#include "win/spooler.h"

namespace spool {

// Layout of the store:
//   Printers\<key name>           values kValue* below; key name = printer name with '\' as ','
//   Printers\<key name>\Data\...  printer data keys ("PrinterDriverData", "DsDriver", ...)
//   Forms\<name>                  user and printer forms, value "Form" (7 DWORDs)
//   Jobs                          value "NextId"; Jobs\<id> one key per job
inline constexpr char16_t kPrintersKey[] = u"Printers";
inline constexpr char16_t kDataKey[] = u"Data";
inline constexpr char16_t kFormsKey[] = u"Forms";
inline constexpr char16_t kJobsKey[] = u"Jobs";

constexpr DWORD kPrinterMagic = 0x50524E54;  // "PRNT"

struct PrinterHandle {
  DWORD magic = kPrinterMagic;
  bool server = false;          // opened with a null name: forms and enumeration only
  std::u16string name;          // as stored
  std::uint64_t serial = 0;     // the printer key's serial, to notice a deleted printer
  ACCESS_MASK access = 0;
  // The document in progress.
  DWORD jobId = 0;
  bool inPage = false;
  int fd = -1;
  DWORD pages = 0;
  std::uint64_t written = 0;
  std::uint64_t recordedAt = 0;  // when the job's progress last went to the store (monotonic ms)
  std::string file;   // the job's spool or output file
  DWORD failure = 0;  // the error of a write that failed: the job is lost and goes at its end
};

// A printer as stored.
struct PrinterRecord {
  std::u16string name;
  std::u16string port;
  std::u16string driver;
  std::u16string driverPath;
  std::u16string dataFile;
  std::u16string configFile;
  std::u16string helpFile;
  std::u16string dependentFiles;  // names separated by zeros, without the final zero
  std::u16string comment;
  std::u16string location;
  std::u16string share;
  DWORD attributes = 0;
  DWORD status = 0;
  DWORD jobs = 0;
  std::vector<BYTE> devMode;
  std::uint64_t serial = 0;
};

// The store's hive for the current root (its folder made at the first call for the root).
[[nodiscard]] regstore::Hive* Store();
// The path of <root>/spool/jobs.
[[nodiscard]] std::string JobFolder();
// Opens the job folder without following a link at any depth below the root, making it (and <root>/spool) when
// missing with `create`: regstore::OpenFolder's descriptor, errno and `where`.
[[nodiscard]] int OpenJobFolder(bool create, std::string* where);

// The key name of a printer name.
[[nodiscard]] std::u16string PrinterKeyName(std::u16string_view printerName);
// The printer's key in a view; null when missing.
[[nodiscard]] regstore::Key* FindPrinterKey(regstore::View& view, std::u16string_view printerName);
// The key of a handle's printer; null when the printer was deleted since the handle was opened.
[[nodiscard]] regstore::Key* HandlePrinterKey(regstore::View& view, const PrinterHandle& handle);
void ReadPrinterRecord(regstore::Key& key, PrinterRecord& out);
// Counts the jobs of a printer (in progress or kept).
[[nodiscard]] DWORD CountJobs(regstore::View& view, std::u16string_view printerName);

// Value helpers.
[[nodiscard]] std::u16string GetString(regstore::Key& key, std::u16string_view name);
[[nodiscard]] DWORD GetDword(regstore::Key& key, std::u16string_view name, DWORD fallback = 0);
void PutString(regstore::View& view, regstore::Key& key, std::u16string_view name, std::u16string_view text,
               DWORD type = REG_SZ);
void PutDword(regstore::View& view, regstore::Key& key, std::u16string_view name, DWORD v);

// Handles: registered on open, checked on every call. Lookup answers null (and sets ERROR_INVALID_HANDLE)
// for anything else.
[[nodiscard]] PrinterHandle* LookupHandle(HANDLE h);
HANDLE RegisterHandle(PrinterHandle* handle);
// Removes the handle from the table; false when it was not there.
[[nodiscard]] bool UnregisterHandle(PrinterHandle* handle);
// The pages and bytes of job `jobId` as a handle of this process writing it has them; false when none does.
[[nodiscard]] bool LiveProgress(DWORD jobId, DWORD& pages, std::uint64_t& bytes);

// Whether the caller is an administrator (system family's seam; TRUE without it).
[[nodiscard]] bool IsAdministrator();
// The current user's name ("user" without the system family).
[[nodiscard]] std::u16string UserName();
// Whether a handle may change the printer or the machine's forms.
[[nodiscard]] bool MayAdminister(const PrinterHandle& handle);

// Lays records at the front of a buffer and their strings and blobs after them. Run once with a null base to
// measure, then with the real base when it is large enough.
class Packer {
 public:
  Packer(BYTE* base, std::size_t fixedBytes) : base_(base), pos_(fixedBytes) {}
  // A zero-terminated copy of `text` (which may hold inner zeros); null when `nullIfEmpty` and it is empty.
  LPWSTR String(std::u16string_view text, bool nullIfEmpty = false);
  BYTE* Blob(const void* data, std::size_t bytes, std::size_t align);
  [[nodiscard]] std::size_t Size() const { return pos_; }
  [[nodiscard]] bool Writing() const { return base_ != nullptr; }

 private:
  BYTE* base_;
  std::size_t pos_;
};

// Runs `fill(packer, base)` twice: to measure, then to write when cbBuf is enough. Sets *pcbNeeded; FALSE with
// ERROR_INSUFFICIENT_BUFFER when the buffer is null or too small.
template <typename Fill>
BOOL PackAnswer(std::size_t fixedBytes, LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded, Fill&& fill);

// Ends the handle's document: keeps the job as printed, or with `abort` deletes it and its file. FALSE with
// ERROR_SPL_NO_STARTDOC when no document is in progress.
BOOL FinishDocument(PrinterHandle& handle, bool abort);

// Marks failed the jobs still spooling whose writing process is gone (killed mid-job); they then count
// against the cap of kept jobs like finished ones. Failures to read or write the store are left to later calls.
void ReclaimDeadJobs();

// A job's host file path, kept as one byte per UTF-16 unit so that any host path reads back exactly.
[[nodiscard]] std::string GetJobFile(regstore::Key& job);
void PutJobFile(regstore::View& view, regstore::Key& job, const std::string& hostPath);

// Deletes a job's file when it lies in the job folder (an output file named by the caller stays); true when it
// was removed.
bool RemoveSpoolFile(const std::string& hostPath);
// The name of a job's file inside the job folder; empty for a file elsewhere (an output file named by the caller).
[[nodiscard]] std::string SpoolFileName(const std::string& hostPath);

// Sets the last error and answers FALSE.
BOOL Fail(DWORD error);

// Case-insensitive name comparison of the store.
[[nodiscard]] inline bool SameName(std::u16string_view a, std::u16string_view b)
{
  return regstore::NameEquals(a, b);
}

}  // namespace spool

#include "win/error.h"

namespace spool {

template <typename Fill>
BOOL PackAnswer(std::size_t fixedBytes, LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded, Fill&& fill)
{
  if (pcbNeeded == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  Packer measure(nullptr, fixedBytes);
  fill(measure, static_cast<BYTE*>(nullptr));
  if (measure.Size() > 0xFFFFFFFFu) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  *pcbNeeded = static_cast<DWORD>(measure.Size());
  if (cbBuf < measure.Size() || (buffer == nullptr && measure.Size() != 0)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  if (measure.Size() != 0) std::memset(buffer, 0, measure.Size());
  Packer write(buffer, fixedBytes);
  fill(write, buffer);
  return TRUE;
}

}  // namespace spool
