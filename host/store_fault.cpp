// Messages for failures of the layer's store files: which file, in what state it was left, what to do next.
#include "host/store_fault.h"

#include <cstdio>

#include "win/layer.h"
#include "win/windows.h"

namespace {

constexpr DWORD kStorePathBytes = 4096;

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
    {ERROR_PATH_NOT_FOUND, "cannot be made: its folder is missing or is not a folder; check the root"},
    {ERROR_ACCESS_DENIED, "cannot be made: its folder refuses it; check the permissions of the root"},
};

}  // namespace

bool host_ReportFailure(const char* doing, DWORD error)
{
  char file[kStorePathBytes] = {};
  const DWORD code = plat_GetStoreFault(file, sizeof file);
  if (code != 0) {
    for (const FaultText& row : kFaultTexts) {
      if (row.code != code) continue;
      const char* root = plat_GetRoot();
      std::fprintf(stderr, "mirelhost: %s: the store file %s %s %s\n", doing, file, row.what,
                   root != nullptr ? root : "the root");
      return true;
    }
  }
  std::fprintf(stderr, "mirelhost: %s (error %u)\n", doing, static_cast<unsigned>(error));
  return false;
}
