// Work files: temporary files with a tracked position and written size, and the retry box of a failed write.
#include "render/pipeline/work_file.h"

#include <climits>

#include "win/windows.h"

namespace {

constexpr UINT kRetryTextId = 5;
constexpr UINT kRetryCaptionId = 6;
constexpr int kCaptionChars = 256;
constexpr int kTextChars = 1024;
constexpr WCHAR kBuiltInCaption[] = u"警告";
constexpr WCHAR kBuiltInText[] =
    u"印刷作業ファイルに書き込めませんでした。\n%cドライブに十分な空きがあるかどうか確認してください。\n\n"
    u"[OK]を押すと再試行します。\n[キャンセル]を押すと印刷を中止します。";
constexpr UINT kRetryStyle = MB_OKCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND;

bool IsOpen(const WorkFile* file) { return file != nullptr && file->handle != INVALID_HANDLE_VALUE; }
bool IsReady(const WorkFile* file) { return IsOpen(file) && file->usable == 1; }

void Reset(WorkFile* file) {
  file->handle = INVALID_HANDLE_VALUE;
  file->name[0] = u'\0';
  file->size = 0;
  file->position = 0;
  file->usable = 0;
}

WCHAR DriveLetter(LPCWSTR name) {
  if (name[0] == u'\0' || name[1] != u':') return u' ';
  const WCHAR c = name[0];
  return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - u'a' + u'A') : c;
}

// Puts the drive letter in place of the first "%c" of the template; nothing else of it is read as a format,
// so a resource text with other '%' sequences cannot pull arguments that were never passed.
void FillDriveLetter(LPCWSTR from, WCHAR drive, LPWSTR to, int capacity) {
  int n = 0;
  bool placed = false;
  for (int i = 0; from[i] != u'\0' && n < capacity - 1; ++i) {
    if (!placed && from[i] == u'%' && from[i + 1] == u'c') {
      to[n++] = drive;
      placed = true;
      ++i;
    } else {
      to[n++] = from[i];
    }
  }
  to[n] = u'\0';
}

}  // namespace

int out_InitWorkFile(WorkFile* file, int cleanUp, HMODULE resourceModule) {
  if (file == nullptr) return -1;
  if (cleanUp != 0) (void)out_RemoveLeftoverTempFiles();  // a failed clean-up does not stop the job
  Reset(file);
  file->resourceModule = resourceModule;
  return 0;
}

int out_CreateWorkFile(WorkFile* file) {
  if (file == nullptr) return -1;
  if (file->handle != INVALID_HANDLE_VALUE || file->name[0] != u'\0') (void)out_DeleteWorkFile(file);
  util_MakeTempFileName(file->name);
  file->handle = util_OpenFile(file->name, UTIL_FILE_CREATE_ALWAYS);
  if (file->handle == INVALID_HANDLE_VALUE) {
    // The name's empty file was made by the name maker; it would stay behind unregistered.
    DeleteFileW(file->name);
    file->name[0] = u'\0';
    return -1;
  }
  (void)out_RegisterTempFile(file->name);  // without the entry only a crash's clean-up loses the file
  file->size = 0;
  file->position = 0;
  file->usable = 1;
  return 0;
}

int out_DeleteWorkFile(WorkFile* file) {
  if (file == nullptr) return -1;
  int result = 0;
  if (file->handle != INVALID_HANDLE_VALUE && util_CloseFile(file->handle) == 0) result = -1;
  if (file->name[0] != u'\0') {
    if (DeleteFileW(file->name)) {
      (void)out_UnregisterTempFile(file->name);
    } else {
      result = -1;  // the entry stays, so the next job start removes the file
    }
  }
  Reset(file);
  return result;
}

int out_EmptyWorkFile(WorkFile* file) {
  if (!IsReady(file)) return -1;
  // The file keeps its blocks: the next page writes over them instead of the system freeing a page's worth of
  // them here and clearing as many again for it. Nothing past the written size is ever read.
  if (util_SeekFile(file->handle, 0) != 0) return -1;
  file->size = 0;
  file->position = 0;
  return 0;
}

int out_CheckWorkFile(const WorkFile* file) { return IsReady(file) ? 1 : -1; }

int out_WriteWorkFile(WorkFile* file, const void* bytes, DWORD length) {
  if (!IsReady(file) || (bytes == nullptr && length != 0) || length > INT_MAX) return -1;
  if (length == 0) return 0;
  // Offsets and the size are 32-bit: a write that would end beyond them is refused before any byte goes.
  if (static_cast<ULONGLONG>(file->position) + length > UINT32_MAX) return -1;
  const BYTE* p = static_cast<const BYTE*>(bytes);
  DWORD done = 0;
  while (true) {
    DWORD written = 0;
    const int ok = util_WriteFile(file->handle, p + done, length - done, &written);
    done += written;
    file->position += written;
    if (file->position > file->size) file->size = file->position;
    if (ok != 0 && done == length) return static_cast<int>(length);
    if (out_ShowWorkFileRetryBox(file) != IDOK) {
      file->usable = 0;
      return -1;
    }
    if (util_SeekFile(file->handle, file->position) != file->position) return -1;
  }
}

int out_ReadWorkFile(WorkFile* file, void* buffer, DWORD length) {
  if (!IsReady(file) || length > INT_MAX) return -1;
  if (static_cast<ULONGLONG>(file->position) + length > file->size) return -1;
  if (length == 0) return 0;
  DWORD read = 0;
  if (util_ReadFile(file->handle, buffer, length, &read) == 0) return -1;
  file->position += read;
  return static_cast<int>(read);
}

LONGLONG out_SeekWorkFile(WorkFile* file, LONGLONG offset) {
  if (!IsReady(file) || offset < 0 || offset > file->size) return -1;
  const LONGLONG position = util_SeekFile(file->handle, offset);
  if (position != offset) return -1;
  file->position = static_cast<DWORD>(position);
  return position;
}

LONGLONG out_SeekWorkFileEnd(WorkFile* file) {
  if (!IsReady(file)) return -1;
  // The file was made under a fresh name and opened without sharing, and every write to it comes through
  // out_WriteWorkFile: its end is the size written, so the page store's appends need not ask the system for it.
  const LONGLONG position = util_SeekFile(file->handle, file->size);
  if (position != static_cast<LONGLONG>(file->size)) return -1;
  file->position = file->size;
  return position;
}

LONGLONG out_GetWorkFileSize(const WorkFile* file) { return IsReady(file) ? static_cast<LONGLONG>(file->size) : -1; }

int out_ShowWorkFileRetryBox(const WorkFile* file) {
  if (file == nullptr) return IDCANCEL;
  WCHAR caption[kCaptionChars];
  WCHAR pattern[kTextChars];
  WCHAR text[kTextChars];
  if (file->resourceModule == nullptr || LoadStringW(file->resourceModule, kRetryCaptionId, caption, kCaptionChars) <= 0) {
    lstrcpynW(caption, kBuiltInCaption, kCaptionChars);
  }
  if (file->resourceModule == nullptr || LoadStringW(file->resourceModule, kRetryTextId, pattern, kTextChars) <= 0) {
    lstrcpynW(pattern, kBuiltInText, kTextChars);
  }
  FillDriveLetter(pattern, DriveLetter(file->name), text, kTextChars);
  return MessageBoxW(GetActiveWindow(), text, caption, kRetryStyle);
}
