// Jobs: a document's bytes go to a spool file under the root, its record to the store; jobs whose writer died
// are reclaimed.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "../src/files_fault.h"
#include "../src/process_state.h"
#include "spooler_internal.h"
#include "win/layer.h"
#include "win/registry.h"

extern "C" BOOL plat_MapPath(LPCWSTR windowsPath, char* hostPath, DWORD capacity) __attribute__((weak));

namespace {

using spool::Fail;
using spool::Packer;
using spool::PrinterHandle;

constexpr char16_t kNextIdValue[] = u"NextId";
constexpr DWORD kFirstJobId = 1;
constexpr DWORD kDefaultPriority = 1;
constexpr DWORD kHostPathBytes = 4096;
constexpr char16_t kRawDatatype[] = u"RAW";
// Finished jobs stay readable (GetJobW, their spool file) until this many newer ones have finished.
constexpr std::size_t kKeptFinishedJobs = 64;
// Spool files hold the user's documents: readable by nobody else.
constexpr mode_t kSpoolFileMode = 0600;
// A job's progress goes to the store at most this often while it spools: rewriting the store (an open, a lock,
// the whole store written and renamed) at each page cost more than many pages' output. This process's own
// readers see each page as it ends (LiveProgress); others see the store's count, at most this late.
constexpr std::uint64_t kProgressIntervalMs = 1000;

std::uint64_t NowMs()
{
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
}

std::u16string JobKeyName(DWORD id)
{
  std::string digits = std::to_string(id);
  return std::u16string(digits.begin(), digits.end());
}

SYSTEMTIME NowSystemTime()
{
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm utc{};
  gmtime_r(&ts.tv_sec, &utc);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(utc.tm_year + 1900);
  st.wMonth = static_cast<WORD>(utc.tm_mon + 1);
  st.wDayOfWeek = static_cast<WORD>(utc.tm_wday);
  st.wDay = static_cast<WORD>(utc.tm_mday);
  st.wHour = static_cast<WORD>(utc.tm_hour);
  st.wMinute = static_cast<WORD>(utc.tm_min);
  st.wSecond = static_cast<WORD>(utc.tm_sec);
  st.wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
  return st;
}

// The job values that name the process writing it: its id and its start time, so that a later process under
// the same id is not taken for the writer.
constexpr char16_t kWriterPidValue[] = u"WriterPid";
constexpr char16_t kWriterStartValue[] = u"WriterStart";
std::uint64_t ProcessStart(DWORD pid)
{
  ProcessState state;
  return proc_ReadState(pid, state) ? state.start : 0;
}

bool WriterGone(DWORD pid, std::uint64_t start)
{
  return proc_Gone(pid, start);
}

std::uint64_t GetQword(regstore::Key& key, std::u16string_view name)
{
  regstore::Value* v = regstore::FindValue(key, name);
  if (v == nullptr || v->data.size() != sizeof(std::uint64_t)) return 0;
  std::uint64_t out = 0;
  std::memcpy(&out, v->data.data(), sizeof out);
  return out;
}

bool InProgress(regstore::Key& job)
{
  return (spool::GetDword(job, u"Status") & JOB_STATUS_SPOOLING) != 0;
}

// Makes a new spool file in the job folder. No folder from the root down nor the file is followed as a link,
// and the file is created afresh: a name already there (a planted file, a hard link to a file elsewhere, a
// FIFO) is never written through, so a job cannot overwrite anything outside its own file. -1 otherwise, with
// the last error and the store fault naming what stood in the way: ERROR_CANT_RESOLVE_FILENAME for a link (the
// folder or the file), ERROR_FILE_EXISTS for another file in the spool file's place, ERROR_PATH_NOT_FOUND
// where a folder is missing or not a folder, ERROR_DISK_FULL, else ERROR_ACCESS_DENIED.
int OpenSpoolFile(const std::string& file)
{
  const std::string name = file.substr(file.rfind('/') + 1);
  std::string where;
  const int dir = spool::OpenJobFolder(true, &where);
  if (dir < 0) {
    const LONG code = regstore::FolderErrorCode(errno);
    regstore::NoteFileFault(code == static_cast<LONG>(ERROR_CANT_RESOLVE_FILENAME) ? where : file, code);
    SetLastError(static_cast<DWORD>(code));
    return -1;
  }
  // An earlier spool file of the id (a root whose job list was reset) goes first; anything but a plain file
  // of our own with no other name is left alone and refuses the job.
  struct stat old {};
  const bool there = fstatat(dir, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (there && S_ISREG(old.st_mode) && old.st_nlink == 1 && old.st_uid == geteuid()) {
    (void)unlinkat(dir, name.c_str(), 0);
  }
  const int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kSpoolFileMode);
  const int error = errno;
  close(dir);
  if (fd < 0) {
    LONG code = regstore::FolderErrorCode(error);
    if (error == EEXIST || error == ELOOP) {
      code = static_cast<LONG>(there && S_ISLNK(old.st_mode) ? ERROR_CANT_RESOLVE_FILENAME : ERROR_FILE_EXISTS);
    }
    regstore::NoteFileFault(file, code);
    SetLastError(static_cast<DWORD>(code));
    return -1;
  }
  return fd;
}

// Drops the oldest finished jobs (printed, failed or reclaimed) beyond kKeptFinishedJobs; their spool files go
// to `files`.
void PruneFinishedJobs(regstore::View& view, regstore::Key& jobs, std::vector<std::string>& files)
{
  std::vector<std::u16string> finished;
  for (auto& job : jobs.subkeys) {
    if (!InProgress(*job)) finished.push_back(job->name);
  }
  for (std::size_t i = 0; i + kKeptFinishedJobs < finished.size(); ++i) {
    regstore::Key* job = regstore::FindSubkey(jobs, finished[i]);
    if (job == nullptr) continue;
    files.push_back(spool::GetJobFile(*job));
    (void)regstore::RemoveSubkey(view, jobs, finished[i]);
  }
}

// Writes the job's progress (pages, bytes, status) to the store.
LONG UpdateJob(DWORD id, DWORD status, DWORD pages, std::uint64_t bytes)
{
  return regstore::Transact(spool::Store(), [&](regstore::View& view) -> LONG {
    regstore::Key* jobs = regstore::FindSubkey(view.root, spool::kJobsKey);
    regstore::Key* job = jobs != nullptr ? regstore::FindSubkey(*jobs, JobKeyName(id)) : nullptr;
    if (job == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    spool::PutDword(view, *job, u"Status", status);
    spool::PutDword(view, *job, u"Pages", pages);
    spool::PutDword(view, *job, u"Size", bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(bytes));
    return 0;
  });
}

// The host path of a DOC_INFO output file; empty when it cannot be mapped.
std::string OutputPath(LPCWSTR windowsPath)
{
  if (plat_MapPath == nullptr) return {};
  std::string host(kHostPathBytes, '\0');
  if (!plat_MapPath(windowsPath, host.data(), kHostPathBytes)) return {};
  host.resize(std::char_traits<char>::length(host.c_str()));
  return host;
}

// A write of the job failed with `error`: the job is marked failed in the store (its record stays in progress
// until its end removes it), the file is noted as the store fault, and FALSE answers with `error`. The file is
// noted before the store is touched: on a full disk the store's write fails too, and the fault to tell is the
// one that came first.
BOOL FailJob(PrinterHandle& handle, DWORD error)
{
  handle.failure = error;
  regstore::NoteFileFault(handle.file, static_cast<LONG>(error));
  (void)UpdateJob(handle.jobId, JOB_STATUS_SPOOLING | JOB_STATUS_ERROR, handle.pages, handle.written);
  regstore::NoteFileFault(handle.file, static_cast<LONG>(error));
  return Fail(error);
}

PrinterHandle* DocumentHandle(HANDLE hPrinter)
{
  PrinterHandle* handle = spool::LookupHandle(hPrinter);
  if (handle == nullptr) return nullptr;
  if (handle->server) {
    Fail(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (handle->jobId == 0) {
    Fail(ERROR_SPL_NO_STARTDOC);
    return nullptr;
  }
  return handle;
}

// The file of a job that is no longer spooling; false with ERROR_INVALID_PARAMETER for an unknown job,
// ERROR_INVALID_PRINTER_STATE for one still spooling.
bool FinishedJobFile(DWORD jobId, std::string& file)
{
  DWORD status = 0;
  LONG rc = regstore::TransactRead(spool::Store(), [&](regstore::View& view) -> LONG {
    regstore::Key* jobs = regstore::FindSubkey(view.root, spool::kJobsKey);
    regstore::Key* job = jobs != nullptr ? regstore::FindSubkey(*jobs, JobKeyName(jobId)) : nullptr;
    if (job == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    file = spool::GetJobFile(*job);
    status = spool::GetDword(*job, u"Status");
    return 0;
  });
  if (rc != 0) return Fail(static_cast<DWORD>(rc)) != FALSE;
  if ((status & JOB_STATUS_SPOOLING) != 0) return Fail(ERROR_INVALID_PRINTER_STATE) != FALSE;
  return true;
}

}  // namespace

namespace spool {

void ReclaimDeadJobs()
{
  struct Writer {
    std::u16string job;
    DWORD pid;
    std::uint64_t start;
  };
  std::vector<Writer> writers;
  // A finished job's file is its writer's to copy out and remove; a writer killed after the job was marked
  // printed but before its copy left it behind, and nobody else takes it.
  std::vector<std::pair<Writer, std::string>> finished;
  if (regstore::TransactRead(Store(), [&](regstore::View& view) -> LONG {
        regstore::Key* jobs = regstore::FindSubkey(view.root, kJobsKey);
        if (jobs == nullptr) return 0;
        for (auto& job : jobs->subkeys) {
          const Writer w{job->name, GetDword(*job, kWriterPidValue), GetQword(*job, kWriterStartValue)};
          if (InProgress(*job)) {
            writers.push_back(w);
          } else {
            finished.emplace_back(w, GetJobFile(*job));
          }
        }
        return 0;
      }) != 0) {
    return;
  }
  for (const auto& [w, file] : finished) {
    struct stat st {};
    if (!file.empty() && lstat(file.c_str(), &st) == 0 && WriterGone(w.pid, w.start)) (void)RemoveSpoolFile(file);
  }
  std::vector<Writer> dead;
  for (const Writer& w : writers) {
    if (WriterGone(w.pid, w.start)) dead.push_back(w);
  }
  if (dead.empty()) return;
  // Marked failed, they count against the cap of kept jobs and leave as newer jobs finish; their spool files,
  // half a document each, go now. A root that cannot be written keeps them as they are.
  std::vector<std::string> files;
  const LONG rc = regstore::Transact(Store(), [&](regstore::View& view) -> LONG {
    files.clear();
    regstore::Key* jobs = regstore::FindSubkey(view.root, kJobsKey);
    if (jobs == nullptr) return 0;
    for (const Writer& w : dead) {
      regstore::Key* job = regstore::FindSubkey(*jobs, w.job);
      // Checked again under the lock: another process may have reclaimed or reused it meanwhile.
      if (job == nullptr || !InProgress(*job) || GetDword(*job, kWriterPidValue) != w.pid) continue;
      PutDword(view, *job, u"Status", JOB_STATUS_ERROR);
      files.push_back(GetJobFile(*job));
    }
    return 0;
  });
  if (rc != 0) return;
  for (const std::string& file : files) (void)RemoveSpoolFile(file);
}

BOOL FinishDocument(PrinterHandle& handle, bool abort)
{
  if (handle.jobId == 0) return Fail(ERROR_SPL_NO_STARTDOC);
  const DWORD id = handle.jobId;
  bool closed = true;
  if (handle.fd >= 0) closed = close(handle.fd) == 0;
  const int closeError = errno;
  handle.fd = -1;
  handle.jobId = 0;
  handle.inPage = false;
  // A job that lost bytes (a write failed, or its last bytes did not reach the disk) is no job: it goes as an
  // aborted one does, never marked printed, and its end fails naming the file and the reason.
  DWORD failure = handle.failure;
  if (failure == 0 && !closed) failure = closeError == ENOSPC || closeError == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
  handle.failure = 0;
  if (abort || failure != 0) {
    std::string file;
    LONG rc = regstore::Transact(Store(), [&](regstore::View& view) -> LONG {
      regstore::Key* jobs = regstore::FindSubkey(view.root, kJobsKey);
      regstore::Key* job = jobs != nullptr ? regstore::FindSubkey(*jobs, JobKeyName(id)) : nullptr;
      if (job == nullptr) return 0;
      file = GetJobFile(*job);
      (void)regstore::RemoveSubkey(view, *jobs, job->name);
      return 0;
    });
    // A caller's named output file is the caller's to remove; a spool file goes even when the store could not
    // drop the job (the record is reclaimed later, and its file must not hold half a document meanwhile).
    (void)RemoveSpoolFile(file.empty() ? handle.file : file);
    if (failure != 0) {
      regstore::NoteFileFault(handle.file, static_cast<LONG>(failure));
      return Fail(failure);
    }
    return rc == 0 ? TRUE : Fail(static_cast<DWORD>(rc));
  }
  LONG rc = UpdateJob(id, JOB_STATUS_PRINTED, handle.pages, handle.written);
  return rc == 0 ? TRUE : Fail(static_cast<DWORD>(rc));
}

}  // namespace spool

WINBASEAPI DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo)
{
  PrinterHandle* handle = spool::LookupHandle(hPrinter);
  if (handle == nullptr) return 0;
  if (handle->server) return Fail(ERROR_INVALID_HANDLE);
  if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (pDocInfo == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (handle->jobId != 0) return Fail(ERROR_INVALID_PRINTER_STATE);
  DOC_INFO_1W info{};
  std::memcpy(&info, pDocInfo, sizeof info);
  std::string outputFile;
  if (info.pOutputFile != nullptr && *info.pOutputFile != 0) {
    outputFile = OutputPath(info.pOutputFile);
    if (outputFile.empty()) return Fail(ERROR_BAD_PATHNAME);
  }
  const std::u16string document = regstore::FromNullable(info.pDocName);
  const std::u16string datatype =
      info.pDatatype != nullptr && *info.pDatatype != 0 ? std::u16string(info.pDatatype) : kRawDatatype;
  const std::u16string user = spool::UserName();
  const std::string folder = spool::JobFolder();
  const SYSTEMTIME submitted = NowSystemTime();
  const auto writerPid = static_cast<DWORD>(getpid());
  const std::uint64_t writerStart = ProcessStart(writerPid);
  DWORD id = 0;
  std::string file;
  std::vector<std::string> pruned;
  LONG rc = regstore::Transact(spool::Store(), [&](regstore::View& view) -> LONG {
    regstore::Key* printer = spool::HandlePrinterKey(view, *handle);
    if (printer == nullptr) return static_cast<LONG>(ERROR_INVALID_HANDLE);
    regstore::Key* jobs = regstore::WalkCreate(view, view.root, {spool::kJobsKey}, nullptr);
    if (jobs == nullptr) return static_cast<LONG>(ERROR_NOT_ENOUGH_MEMORY);
    PruneFinishedJobs(view, *jobs, pruned);
    id = spool::GetDword(*jobs, kNextIdValue, kFirstJobId);
    if (id == 0) id = kFirstJobId;
    spool::PutDword(view, *jobs, kNextIdValue, id + 1);
    file = outputFile.empty() ? folder + "/" + std::to_string(id) + ".spl" : outputFile;
    regstore::Key* job = regstore::WalkCreate(view, *jobs, {JobKeyName(id)}, nullptr);
    if (job == nullptr) return static_cast<LONG>(ERROR_NOT_ENOUGH_MEMORY);
    job->values.clear();
    spool::PutString(view, *job, u"Printer", handle->name);
    spool::PutString(view, *job, u"Document", document);
    spool::PutString(view, *job, u"Datatype", datatype);
    spool::PutString(view, *job, u"User", user);
    spool::PutJobFile(view, *job, file);
    spool::PutDword(view, *job, u"Status", JOB_STATUS_SPOOLING);
    spool::PutDword(view, *job, u"Pages", 0);
    spool::PutDword(view, *job, u"Size", 0);
    BYTE time[sizeof(SYSTEMTIME)];
    std::memcpy(time, &submitted, sizeof time);
    regstore::PutValue(view, *job, u"Submitted", REG_BINARY, time, sizeof time);
    spool::PutDword(view, *job, kWriterPidValue, writerPid);
    BYTE start[sizeof writerStart];
    std::memcpy(start, &writerStart, sizeof start);
    regstore::PutValue(view, *job, kWriterStartValue, REG_BINARY, start, sizeof start);
    return 0;
  });
  if (rc != 0) return Fail(static_cast<DWORD>(rc));
  for (const auto& old : pruned) spool::RemoveSpoolFile(old);
  int fd = -1;
  DWORD openError = 0;
  if (outputFile.empty()) {
    fd = OpenSpoolFile(file);
    openError = GetLastError();
  } else {
    fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kSpoolFileMode);
    openError = errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED;
    regstore::NoteFileFault(file, static_cast<LONG>(openError));
  }
  if (fd < 0) {
    std::string fault;
    const LONG code = regstore::LastFault(fault);
    handle->jobId = id;
    handle->file = file;
    handle->failure = 0;
    (void)spool::FinishDocument(*handle, true);
    regstore::NoteFileFault(code != 0 ? fault : file, code != 0 ? code : static_cast<LONG>(openError));
    return Fail(openError);
  }
  handle->jobId = id;
  handle->fd = fd;
  handle->pages = 0;
  handle->written = 0;
  handle->recordedAt = NowMs();
  handle->inPage = false;
  handle->file = file;
  handle->failure = 0;
  return id;
}

WINBASEAPI BOOL StartPagePrinter(HANDLE hPrinter)
{
  PrinterHandle* handle = DocumentHandle(hPrinter);
  if (handle == nullptr) return FALSE;
  handle->inPage = true;
  return TRUE;
}

WINBASEAPI BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten)
{
  if (pcWritten != nullptr) *pcWritten = 0;
  PrinterHandle* handle = DocumentHandle(hPrinter);
  if (handle == nullptr) return FALSE;
  if (pcWritten == nullptr || (pBuf == nullptr && cbBuf != 0)) return Fail(ERROR_INVALID_PARAMETER);
  // After a failed write the job has a hole: nothing more goes into it, and its end fails.
  if (handle->failure != 0) return Fail(handle->failure);
  const fault::Hit hit = fault::TakeJobWrite();
  if (hit.kind == PLAT_WRITE_FAULT_FAIL) return FailJob(*handle, hit.value);
  const auto toWrite = static_cast<DWORD>(fault::DataLimit(hit, cbBuf));
  const BYTE* p = static_cast<const BYTE*>(pBuf);
  DWORD done = 0;
  while (done < toWrite) {
    ssize_t n = write(handle->fd, p + done, toWrite - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      handle->written += done;
      *pcWritten = done;
      return FailJob(*handle, n < 0 && (errno == ENOSPC || errno == EDQUOT) ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
    }
    done += static_cast<DWORD>(n);
  }
  handle->written += done;
  *pcWritten = done;
  fault::AfterData(hit);
  return TRUE;
}

WINBASEAPI BOOL EndPagePrinter(HANDLE hPrinter)
{
  PrinterHandle* handle = DocumentHandle(hPrinter);
  if (handle == nullptr) return FALSE;
  if (handle->failure != 0) return Fail(handle->failure);
  handle->inPage = false;
  ++handle->pages;
  const std::uint64_t now = NowMs();
  if (now - handle->recordedAt < kProgressIntervalMs) return TRUE;
  handle->recordedAt = now;
  LONG rc = UpdateJob(handle->jobId, JOB_STATUS_SPOOLING, handle->pages, handle->written);
  return rc == 0 ? TRUE : Fail(static_cast<DWORD>(rc));
}

WINBASEAPI BOOL EndDocPrinter(HANDLE hPrinter)
{
  PrinterHandle* handle = DocumentHandle(hPrinter);
  if (handle == nullptr) return FALSE;
  return spool::FinishDocument(*handle, false);
}

WINBASEAPI BOOL AbortPrinter(HANDLE hPrinter)
{
  PrinterHandle* handle = DocumentHandle(hPrinter);
  if (handle == nullptr) return FALSE;
  return spool::FinishDocument(*handle, true);
}

WINBASEAPI BOOL GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded)
{
  PrinterHandle* handle = spool::LookupHandle(hPrinter);
  if (handle == nullptr) return FALSE;
  if (handle->server) return Fail(ERROR_INVALID_HANDLE);
  if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
  JOB_INFO_1W info{};
  std::u16string printer;
  std::u16string user;
  std::u16string document;
  std::u16string datatype;
  bool found = false;
  LONG rc = regstore::TransactRead(spool::Store(), [&](regstore::View& view) -> LONG {
    regstore::Key* jobs = regstore::FindSubkey(view.root, spool::kJobsKey);
    if (jobs == nullptr) return 0;
    DWORD position = 0;
    for (auto& job : jobs->subkeys) {
      if (!spool::SameName(spool::GetString(*job, u"Printer"), handle->name)) continue;
      ++position;
      if (job->name != JobKeyName(JobId)) continue;
      printer = spool::GetString(*job, u"Printer");
      user = spool::GetString(*job, u"User");
      document = spool::GetString(*job, u"Document");
      datatype = spool::GetString(*job, u"Datatype");
      info.JobId = JobId;
      info.Status = spool::GetDword(*job, u"Status");
      info.Priority = kDefaultPriority;
      info.Position = position;
      info.TotalPages = spool::GetDword(*job, u"Pages");
      info.PagesPrinted = (info.Status & JOB_STATUS_PRINTED) != 0 ? info.TotalPages : 0;
      if (regstore::Value* t = regstore::FindValue(*job, u"Submitted"); t != nullptr && t->data.size() == sizeof(SYSTEMTIME)) {
        std::memcpy(&info.Submitted, t->data.data(), sizeof(SYSTEMTIME));
      }
      found = true;
      return 0;
    }
    return 0;
  });
  if (rc != 0) return Fail(static_cast<DWORD>(rc));
  if (!found) return Fail(ERROR_INVALID_PARAMETER);
  // A job this process is spooling counts its pages as they end, ahead of the store's record.
  std::uint64_t bytes = 0;
  if ((info.Status & JOB_STATUS_SPOOLING) != 0) (void)spool::LiveProgress(JobId, info.TotalPages, bytes);
  return spool::PackAnswer(sizeof info, pJob, cbBuf, pcbNeeded, [&](Packer& packer, BYTE* base) {
    JOB_INFO_1W out = info;
    out.pPrinterName = packer.String(printer);
    out.pMachineName = packer.String(u"");
    out.pUserName = packer.String(user);
    out.pDocument = packer.String(document);
    out.pDatatype = packer.String(datatype);
    out.pStatus = nullptr;
    if (base != nullptr) std::memcpy(base, &out, sizeof out);
  });
}

WINBASEAPI BOOL plat_GetOwnJobs(DWORD firstJobId, LPDWORD jobIds, DWORD capacity, LPDWORD count)
{
  if (count == nullptr || (jobIds == nullptr && capacity != 0)) return Fail(ERROR_INVALID_PARAMETER);
  const DWORD pid = static_cast<DWORD>(getpid());
  const std::uint64_t start = ProcessStart(pid);
  std::vector<DWORD> own;
  const LONG rc = regstore::TransactRead(spool::Store(), [&](regstore::View& view) -> LONG {
    regstore::Key* jobs = regstore::FindSubkey(view.root, spool::kJobsKey);
    if (jobs == nullptr) return 0;
    for (auto& job : jobs->subkeys) {
      const DWORD id = static_cast<DWORD>(std::strtoul(regstore::Utf16ToUtf8(job->name).c_str(), nullptr, 10));
      if (id < firstJobId || spool::GetDword(*job, kWriterPidValue) != pid ||
          GetQword(*job, kWriterStartValue) != start)
        continue;
      own.push_back(id);
    }
    return 0;
  });
  if (rc != 0) return Fail(static_cast<DWORD>(rc));
  std::sort(own.begin(), own.end());
  *count = static_cast<DWORD>(own.size());
  if (capacity < own.size()) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::copy(own.begin(), own.end(), jobIds);
  return TRUE;
}

WINBASEAPI BOOL plat_GetJobFilePath(DWORD jobId, char* hostPath, DWORD capacity)
{
  std::string file;
  LONG rc = regstore::TransactRead(spool::Store(), [&](regstore::View& view) -> LONG {
    regstore::Key* jobs = regstore::FindSubkey(view.root, spool::kJobsKey);
    regstore::Key* job = jobs != nullptr ? regstore::FindSubkey(*jobs, JobKeyName(jobId)) : nullptr;
    if (job == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    file = spool::GetJobFile(*job);
    return 0;
  });
  if (rc != 0) return Fail(static_cast<DWORD>(rc));
  if (hostPath == nullptr || capacity < file.size() + 1) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(hostPath, file.c_str(), file.size() + 1);
  return TRUE;
}

WINBASEAPI BOOL plat_DeleteJobFile(DWORD jobId)
{
  std::string file;
  if (!FinishedJobFile(jobId, file)) return FALSE;
  (void)spool::RemoveSpoolFile(file);
  return TRUE;
}

WINBASEAPI BOOL plat_MoveJobFile(DWORD jobId, const char* hostPath, unsigned long long* bytes)
{
  if (hostPath == nullptr || *hostPath == 0 || bytes == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *bytes = 0;
  std::string file;
  if (!FinishedJobFile(jobId, file)) return FALSE;
  const std::string name = spool::SpoolFileName(file);
  if (name.empty()) return Fail(ERROR_FILE_NOT_FOUND);
  // The spool file is taken as itself, by name inside the job folder reached without links: a link or a file of
  // several names planted in its place is not handed over (the caller's copy then refuses it as it always has).
  const int folder = spool::OpenJobFolder(false, nullptr);
  if (folder < 0) return Fail(ERROR_FILE_NOT_FOUND);
  const int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat spooled {};
  if (fd < 0 || fstat(fd, &spooled) != 0) {
    const bool gone = fd < 0 && errno == ENOENT;
    if (fd >= 0) close(fd);
    close(folder);
    return Fail(gone ? ERROR_FILE_NOT_FOUND : ERROR_NOT_SUPPORTED);
  }
  // A new file of the caller's is made as fopen makes it; a plain file in the way keeps its own mode.
  struct stat target {};
  const bool there = lstat(hostPath, &target) == 0;
  const mode_t mask = umask(0);
  umask(mask);
  const mode_t mode = there ? target.st_mode & 07777 : 0666 & ~mask;
  DWORD error = 0;
  if (!S_ISREG(spooled.st_mode) || spooled.st_nlink != 1 || spooled.st_uid != geteuid() ||
      (there && (!S_ISREG(target.st_mode) || target.st_nlink != 1 || target.st_uid != geteuid()))) {
    error = ERROR_NOT_SUPPORTED;
  } else if (there && target.st_dev != spooled.st_dev) {
    error = ERROR_NOT_SAME_DEVICE;
  } else if (fchmod(fd, mode) != 0) {
    error = ERROR_ACCESS_DENIED;
  } else if (renameat(folder, name.c_str(), AT_FDCWD, hostPath) != 0) {
    error = errno == EXDEV ? ERROR_NOT_SAME_DEVICE : errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                                                      : ERROR_ACCESS_DENIED;
    (void)fchmod(fd, kSpoolFileMode);  // it stays a spool file, readable by nobody else
  }
  close(fd);
  close(folder);
  if (error != 0) return Fail(error);
  *bytes = static_cast<unsigned long long>(spooled.st_size);
  return TRUE;
}
