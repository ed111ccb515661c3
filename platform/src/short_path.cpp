// GetShortPathNameW: the layer keeps no 8.3 names, so an existing path is its own short form.
#include <algorithm>
#include <string>

#include "win/error.h"
#include "win/files.h"
#include "win/short_path.h"
#include "win/text.h"

WINBASEAPI DWORD GetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD capacity) {
  if (longPath == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (GetFileAttributesW(longPath) == INVALID_FILE_ATTRIBUTES) {
    return 0;  // the last error says which part is missing
  }
  // Copied first: the caller may pass one buffer for both paths.
  const std::u16string path(longPath);
  if (shortPath == nullptr || capacity <= path.size()) {
    return static_cast<DWORD>(path.size() + 1);
  }
  std::copy(path.begin(), path.end(), shortPath);
  shortPath[path.size()] = u'\0';
  return static_cast<DWORD>(path.size());
}
