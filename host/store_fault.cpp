// Messages for failures of the layer's store files: which file, in what state it was left, what to do next.
#include "host/store_fault.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "win/layer.h"
#include "win/windows.h"

namespace {

// Turns a failure code into one line on stderr. A fault recorded against a store file comes first:
// host_ReportStoreFault looks its code up in kFaultTexts and names the file, its state and the
// remedy. Only when no such fault is recorded, or its code has no row, does host_ReportFailure
// fall back on the general words of kErrorWords, or on the bare code. host_ReportFirstFailure puts
// one more attempt in front of this, with the earliest fault instead of the last. The answer of
// the reporting functions says whether a store file was named, not whether something was printed.
constexpr DWORD kStorePathBytes = 4096;

// The text is the middle of a sentence that runs on into the root's path, so it has to end where
// that path can follow, as in "instead of" or "check the root", and carries no closing full stop.
struct FaultText {
  DWORD code;
  const char* what;  // printed after the file name
};

// One row per kind of store failure; the file name comes before the text, the root after it.
constexpr FaultText kFaultTexts[] = {
    {ERROR_BADDB,
     "is damaged and was left as it is; move it aside to start that store afresh, or run with --root NEWDIR for "
     "a fresh root instead of"},
    {ERROR_CANTREAD, "cannot be read; check its permissions and those of its folder in the root"},
    {ERROR_CANTWRITE,
     "cannot be written (the root may be read-only, or its disk full); printing needs a writable root: run with "
     "--root NEWDIR instead of"},
    {ERROR_CANTOPEN, "cannot be locked (its .lock file cannot be opened); check the permissions of the root"},
    {ERROR_PATH_NOT_FOUND,
     "cannot be made: its folder is missing or is not a folder, or a file stands in its place; check the root"},
    {ERROR_ACCESS_DENIED, "cannot be made: its folder refuses it; check the permissions of the root"},
    {ERROR_DISK_FULL,
     "cannot be written: the disk is full. Free some space, or run with --root NEWDIR on another disk instead of"},
    {ERROR_WRITE_FAULT, "cannot be written: the disk refused the write. Check the disk of"},
    {ERROR_IO_DEVICE,
     "was written and is in place, but its folder could not be flushed to the disk, so a power cut may still take "
     "the change back. Check the disk of"},
    {ERROR_CANT_RESOLVE_FILENAME,
     "is a link; nothing of the root is reached through a link. Remove the link, or run with --root NEWDIR "
     "instead of"},
    {ERROR_FILE_EXISTS,
     "cannot be made: another file stands in its place (a link to a file elsewhere, or a file that is not the "
     "user's own); remove it from the root"},
};

// Some codes stand in both tables. The wording here has to do without a file name: ERROR_BADDB is
// "is damaged and was left as it is" after a known file, but "a store file is damaged" here.
struct ErrorWords {
  DWORD code;
  const char* words;
};

// What the common failures of files and stores mean to a person.
constexpr ErrorWords kErrorWords[] = {
    {ERROR_FILE_NOT_FOUND, "a file is missing"},
    {ERROR_PATH_NOT_FOUND, "a folder is missing"},
    {ERROR_ACCESS_DENIED, "access is denied"},
    {ERROR_NOT_ENOUGH_MEMORY, "out of memory"},
    {ERROR_OUTOFMEMORY, "out of memory"},
    {ERROR_WRITE_FAULT, "a write failed"},
    {ERROR_READ_FAULT, "a read failed"},
    {ERROR_DISK_FULL, "the disk is full"},
    {ERROR_BADDB, "a store file is damaged"},
    {ERROR_CANTREAD, "a store file cannot be read"},
    {ERROR_CANTWRITE, "a store file cannot be written (the root may be read-only, or its disk full)"},
    {ERROR_CANT_RESOLVE_FILENAME, "a file or folder of the root is a link"},
    {ERROR_CANCELLED, "the driver stopped it"},
};

// What a faulty file is to the user: a store (a hive), a job's spool file, a folder of the root, or another file
// of the root.
const char* FileKind(const char* file)
{
  const std::string name = file;
  const char* root = plat_GetRoot();
  // The whole path has to match, so only the listed folders themselves count. With the root "/r",
  // "/r/spool/jobs" is a folder, while "/r/spool/jobs/5.spl" passes this loop and is told by its
  // ending.
  for (const char* folder : kHostRootFolders) {
    if (root != nullptr && name == std::string(root) + "/" + folder) return "folder";
  }
  auto endsWith = [&](const char* tail) {
    const std::size_t n = std::strlen(tail);
    // The length test must come first: for a name shorter than the tail the unsigned subtraction
    // would wrap, and compare would throw for a position past the end.
    return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
  };
  if (endsWith(".hive")) return "store file";
  if (endsWith(".spl")) return "spool file";
  return "file";
}

}  // namespace

bool host_ReportStoreFault(const char* doing, DWORD code, const char* file)
{
  for (const FaultText& row : kFaultTexts) {
    if (row.code != code) continue;
    // The root may be null, and a null pointer must not reach %s, hence the substitute words in
    // the call below.
    const char* root = plat_GetRoot();
    std::fprintf(stderr, "mirelhost: %s: the %s %s %s %s\n", doing, FileKind(file), file, row.what,
                 root != nullptr ? root : "the root");
    return true;
  }
  return false;
}

bool host_ReportFailure(const char* doing, DWORD error)
{
  char file[kStorePathBytes] = {};
  const DWORD code = plat_GetStoreFault(file, sizeof file);
  // The recorded fault wins even when its code differs from `error`, which is then not printed. A
  // fault without a row has printed nothing, so the general message below still appears and the
  // user gets one line, not two.
  if (code != 0 && host_ReportStoreFault(doing, code, file)) return true;
  const char* words = host_ErrorWords(error);
  if (words != nullptr) {
    std::fprintf(stderr, "mirelhost: %s: %s (error %u)\n", doing, words, static_cast<unsigned>(error));
  } else {
    std::fprintf(stderr, "mirelhost: %s (error %u)\n", doing, static_cast<unsigned>(error));
  }
  return false;
}

bool host_ReportFirstFailure(const char* doing, DWORD error)
{
  char file[kStorePathBytes] = {};
  // Taking the fault also starts a new span for the next call, so the same first fault is not
  // reported again for a later failure.
  const DWORD code = plat_TakeFirstStoreFault(file, sizeof file);
  if (code != 0 && host_ReportStoreFault(doing, code, file)) return true;
  return host_ReportFailure(doing, error);
}

// The pointer leads to a string literal: it stays valid for the whole run and must not be freed.
const char* host_ErrorWords(DWORD error)
{
  for (const ErrorWords& row : kErrorWords) {
    if (row.code == error) return row.words;
  }
  return nullptr;
}
