// The fax job file reader: a bounded, checked read of the send list named by setting 375.
#include "ui/core/fax_job_file.h"

#include "joboutput/fax_send_list.h"
#include "settings/fax_temp_files.h"
#include "win/files.h"
#include "win/memory.h"

namespace {

// The longest send list a header can count: 1442 + 742 x 65535 bytes, about 46 MiB.
constexpr DWORD kLongestList = fjob_SendListBytes(FAX_MAX_RECIPIENTS);
// Read in pieces, so that one short read is seen for what it is.
constexpr DWORD kReadPiece = 1u << 20;

class FileHandle {
 public:
  explicit FileHandle(HANDLE h) : h_(h) {}
  ~FileHandle()
  {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE Get() const { return h_; }

 private:
  HANDLE h_;
};

}  // namespace

int doc_LoadFaxJobFile(LPCWSTR path, BYTE** bytes, DWORD* size)
{
  if (bytes == nullptr || size == nullptr) return FAXJOB_BAD_ARGUMENT;
  *bytes = nullptr;
  *size = 0;
  if (path == nullptr || path[0] == 0) return FAXJOB_BAD_ARGUMENT;
  // Setting 375 comes with the job's settings, which any application can hand in: only a file the user
  // interface made itself is read (and later deleted).
  if (!store_IsQvfTempPath(path)) return FAXJOB_NOT_OURS;
  const FileHandle file(
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE) return FAXJOB_MISSING;
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(file.Get(), &length)) return FAXJOB_READ_FAILED;
  if (length.QuadPart < static_cast<LONGLONG>(FAX_HEADER_BYTES) || length.QuadPart > static_cast<LONGLONG>(kLongestList)) {
    return FAXJOB_BAD_SIZE;
  }
  const auto total = static_cast<DWORD>(length.QuadPart);
  auto* block = static_cast<BYTE*>(GlobalAlloc(GPTR, total));
  if (block == nullptr) return FAXJOB_NO_MEMORY;
  DWORD done = 0;
  while (done < total) {
    const DWORD want = total - done < kReadPiece ? total - done : kReadPiece;
    DWORD got = 0;
    if (!ReadFile(file.Get(), block + done, want, &got, nullptr) || got == 0) break;
    done += got;
  }
  // A file that grew while it was read is not taken either: what was read would be a cut list.
  BYTE extra = 0;
  DWORD more = 0;
  const bool whole = done == total && ReadFile(file.Get(), &extra, 1, &more, nullptr) && more == 0;
  if (!whole || !fjob_CheckSendList(block, total)) {
    GlobalFree(block);
    return whole ? FAXJOB_NOT_A_LIST : FAXJOB_READ_FAILED;
  }
  *bytes = block;
  *size = total;
  return FAXJOB_OK;
}
