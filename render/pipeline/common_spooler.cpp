// The renderer's spooler members: forms by name, number and size, the driver's files, and the printer channels.
#include <cstring>

#include "render/pipeline/common_members.h"

#include "render/draw/cmp_binding.h"
#include "settings/driver_context.h"
#include "win/windows.h"

namespace {

// Wraps the spooler calls behind form lookup, driver file paths and raw printing. Answers of
// variable size go through QueryBlock, which asks for the size, allocates and asks again; its
// callers then pick a form, a folder or a printer name out of the block. Form records and paths
// are returned as global memory that the caller must release with GlobalFree. A raw channel is a
// separate printer handle with a document and page already started, so it has to be opened,
// written and closed in that order, while the engine channel is just the caller's own handle.
constexpr LONG kMicronsPerTenthMm = 100;
constexpr WCHAR kRawDatatype[] = u"RAW";
// Must stay upper case: the search folds the path's characters but not these.
constexpr WCHAR kDllExtension[] = u".DLL";
constexpr size_t kDllExtensionChars = 4;

// By-number lookup packs the record and a name of CFG_FORM_NAME_CHARS characters into one block of
// fixed size; this keeps that copy inside it.
static_assert(sizeof(FORM_INFO_1W) + CFG_FORM_NAME_CHARS * sizeof(WCHAR) <= CFG_FORM_BLOCK_BYTES);

// A Get/Enum answer of the spooler's size protocol as a new zero-filled block; null on failure, *error 3 for a
// spooler failure and 2 when the spooler does not know the name.
template <typename Call>
BYTE* QueryBlock(Call call, DWORD* needed, int* error)
{
  *needed = 0;
  // An empty buffer cannot take the answer: a first call that succeeds is a spooler fault too.
  if (call(nullptr, 0, needed)) {
    *error = CFG_FORM_SPOOLER_ERROR;
    return nullptr;
  }
  // The size request is expected to fail with this one error and a nonzero size; anything else
  // means there is no answer to fetch.
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || *needed == 0) {
    *error = GetLastError() == ERROR_INVALID_FORM_NAME ? CFG_FORM_NOT_FOUND : CFG_FORM_SPOOLER_ERROR;
    return nullptr;
  }
  // GPTR gives fixed memory, so the returned value is both the pointer to use and the one to pass
  // to GlobalFree. Running out of memory shares the bad-argument code.
  auto* block = static_cast<BYTE*>(GlobalAlloc(GPTR, *needed));
  if (block == nullptr) {
    *error = CFG_FORM_BAD_ARGUMENT;
    return nullptr;
  }
  // If the answer has outgrown the block since the size was asked, this call fails and the lookup
  // ends as a spooler error; there is no retry.
  if (!call(block, *needed, needed)) {
    GlobalFree(block);
    *error = CFG_FORM_SPOOLER_ERROR;
    return nullptr;
  }
  return block;
}

void FormSize(const FORM_INFO_1W& f, SHORT size[6])
{
  const LONG values[6] = {f.Size.cx, f.Size.cy, f.ImageableArea.left, f.ImageableArea.top, f.ImageableArea.right,
                          f.ImageableArea.bottom};
  // Form sizes arrive in thousandths of a millimetre and leave in tenths: an A4 width of 210000
  // becomes 2100. The division drops any remainder.
  for (int i = 0; i < 6; ++i) size[i] = static_cast<SHORT>(values[i] / kMicronsPerTenthMm);
}

WCHAR* NewText(LPCWSTR text, size_t chars)
{
  // The extra character stays zero from GPTR and terminates the copy, so text may be a slice of a
  // longer string.
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (chars + 1) * sizeof(WCHAR)));
  if (copy != nullptr) std::memcpy(copy, text, chars * sizeof(WCHAR));
  return copy;
}

// Folds ASCII letters only, which is enough for comparing with ".DLL" and does not depend on the
// locale.
WCHAR Upper(WCHAR c) { return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - u'a' + u'A') : c; }

// The position of the first ".DLL" (any case), or npos.
size_t FindDllExtension(LPCWSTR path)
{
  const size_t n = static_cast<size_t>(lstrlenW(path));
  // Adding on the left avoids an unsigned underflow: for a path of 3 characters, 0 + 4 <= 3 is
  // false and the loop does not run.
  for (size_t i = 0; i + kDllExtensionChars <= n; ++i) {
    size_t k = 0;
    while (k < kDllExtensionChars && Upper(path[i + k]) == kDllExtension[k]) ++k;
    if (k == kDllExtensionChars) return i;
  }
  return static_cast<size_t>(-1);
}

}  // namespace

// ---- Forms ---------------------------------------------------------------------------------------------------

int cfg_GetSpoolerFormByName(HANDLE printer, LPCWSTR name, FORM_INFO_1W** form)
{
  // Cleared before the checks, so the caller sees null on every failure that has a place to store
  // it.
  if (form != nullptr) *form = nullptr;
  if (printer == nullptr || name == nullptr || form == nullptr) return CFG_FORM_BAD_ARGUMENT;
  DWORD needed = 0;
  int error = 0;
  BYTE* block = QueryBlock(
      [&](BYTE* buffer, DWORD bytes, DWORD* need) { return GetFormW(printer, name, 1, buffer, bytes, need); },
      &needed, &error);
  if (block == nullptr) return error;
  *form = reinterpret_cast<FORM_INFO_1W*>(block);
  // The record's name pointer leads into the same block, so one GlobalFree releases both.
  return CFG_FORM_FOUND;
}

// Numbers are one-based positions in the spooler's enumeration; 0 is rejected as a bad argument.
int cfg_GetSpoolerFormByNumber(HANDLE printer, DWORD number, FORM_INFO_1W** form)
{
  if (form != nullptr) *form = nullptr;
  if (printer == nullptr || number == 0 || form == nullptr) return CFG_FORM_BAD_ARGUMENT;
  DWORD needed = 0;
  // Filled through the lambda's capture; the value that counts is the one from the second,
  // successful call.
  DWORD count = 0;
  int error = 0;
  BYTE* all = QueryBlock(
      [&](BYTE* buffer, DWORD bytes, DWORD* need) { return EnumFormsW(printer, 1, buffer, bytes, need, &count); },
      &needed, &error);
  // A "not found" from the enumeration itself says nothing about the requested number, so it is
  // reported as a spooler error.
  if (all == nullptr) return error == CFG_FORM_BAD_ARGUMENT ? error : CFG_FORM_SPOOLER_ERROR;
  int result = CFG_FORM_SPOOLER_ERROR;
  if (count == 0) {
    result = CFG_FORM_SPOOLER_ERROR;
  } else if (number > count) {
    result = CFG_FORM_NOT_FOUND;
  } else if (auto* block = static_cast<BYTE*>(GlobalAlloc(GPTR, CFG_FORM_BLOCK_BYTES)); block == nullptr) {
    result = CFG_FORM_BAD_ARGUMENT;
  } else {
    FORM_INFO_1W entry;
    // Number 3 reads the record at offset 2 * sizeof(FORM_INFO_1W). The copied pName still points
    // into the enumeration block, which is freed below, so the name has to be copied too.
    std::memcpy(&entry, all + static_cast<size_t>(number - 1) * sizeof(FORM_INFO_1W), sizeof entry);
    // The name goes right behind the record, cut to 31 characters so that its terminator stays in the block.
    auto* name = reinterpret_cast<WCHAR*>(block + sizeof(FORM_INFO_1W));
    for (DWORD i = 0; entry.pName != nullptr && i + 1 < CFG_FORM_NAME_CHARS && entry.pName[i] != 0; ++i) {
      name[i] = entry.pName[i];
    }
    // Redirects the record to its own copy of the name; a null source name becomes an empty
    // string, because the block is zero-filled.
    entry.pName = name;
    std::memcpy(block, &entry, sizeof entry);
    *form = reinterpret_cast<FORM_INFO_1W*>(block);
    result = CFG_FORM_FOUND;
  }
  GlobalFree(all);
  return result;
}

// A given name wins over the number. The six values are width, height, then left, top, right and
// bottom of the imageable area; size is left untouched on failure.
int cfg_GetSpoolerFormSize(HANDLE printer, LPCWSTR name, DWORD number, SHORT size[6])
{
  if (size == nullptr || (name == nullptr && number == 0)) return CFG_FORM_BAD_ARGUMENT;
  FORM_INFO_1W* form = nullptr;
  const int result = name != nullptr ? cfg_GetSpoolerFormByName(printer, name, &form)
                                     : cfg_GetSpoolerFormByNumber(printer, number, &form);
  if (result != CFG_FORM_FOUND) return result;
  FormSize(*form, size);
  GlobalFree(form);
  return CFG_FORM_FOUND;
}

// ---- Driver files --------------------------------------------------------------------------------------------

WCHAR* sys_GetDriverDirectory(HANDLE printer)
{
  if (printer == nullptr) return nullptr;
  DWORD needed = 0;
  int error = 0;
  BYTE* block = QueryBlock(
      [&](BYTE* buffer, DWORD bytes, DWORD* need) {
        return GetPrinterDriverW(printer, nullptr, 2, buffer, bytes, need);
      },
      &needed, &error);
  if (block == nullptr) return nullptr;
  DRIVER_INFO_2W info;
  std::memcpy(&info, block, sizeof info);
  WCHAR* directory = nullptr;
  if (info.pDriverPath != nullptr) {
    const size_t dll = FindDllExtension(info.pDriverPath);
    if (dll != static_cast<size_t>(-1)) {
      // Walks back from the extension to the character after the last backslash. For
      // "C:\DRV\3\M.DLL" the extension is at 10 and cut stops at 9, giving "C:\DRV\3\" with its
      // trailing backslash. A path without a folder ends at 0 and yields null.
      size_t cut = dll;
      while (cut > 0 && info.pDriverPath[cut - 1] != u'\\') --cut;
      if (cut > 0) directory = NewText(info.pDriverPath, cut);
    }
  }
  GlobalFree(block);
  return directory;
}

WCHAR* sys_GetDriverFilePath(HANDLE printer, WORD selector)
{
  WCHAR* directory = sys_GetDriverDirectory(printer);
  if (directory == nullptr) return nullptr;
  WCHAR* path = nullptr;
  DriverContext* context = mdb_OpenDriverContext(printer);
  WCHAR* file = nullptr;
  if (context != nullptr && mdb_GetModelFileName(context->model, selector, &file) == MDB_OK && file != nullptr) {
    // Only a bare file name of the driver folder is taken: a name with a folder or a drive would load a library
    // from elsewhere.
    const DWORD capacity = static_cast<DWORD>(lstrlenW(directory) + lstrlenW(file) + 2);
    // The capacity counts characters, with two beyond both names for a separator and the
    // terminator; the allocation needs bytes.
    path = static_cast<WCHAR*>(GlobalAlloc(GPTR, capacity * sizeof(WCHAR)));
    if (path != nullptr && !cmp_MakeLibraryPath(directory, file, path, capacity)) {
      GlobalFree(path);
      path = nullptr;
    }
  }
  // Freed on its own test, so a name that was handed out is released even when the lookup reported
  // an error.
  if (file != nullptr) mdb_FreeBlock(file);
  if (context != nullptr) (void)mdb_CloseDriverContext(context);
  GlobalFree(directory);
  return path;
}

// ---- Printer channel -----------------------------------------------------------------------------------------

HANDLE util_UseEngineChannel(HANDLE printer) { return printer; }

// Closes nothing: the channel is the caller's printer handle and remains the caller's to close.
BOOL util_ReleaseEngineChannel(HANDLE channel) { return channel != nullptr ? 1 : 0; }

HANDLE util_OpenRawChannel(HANDLE printer, void* unused, LPCWSTR documentName)
{
  (void)unused;
  DWORD needed = 0;
  int error = 0;
  BYTE* block = QueryBlock(
      [&](BYTE* buffer, DWORD bytes, DWORD* need) { return GetPrinterW(printer, 1, buffer, bytes, need); },
      &needed, &error);
  if (block == nullptr) return nullptr;
  PRINTER_INFO_1W info;
  std::memcpy(&info, block, sizeof info);
  HANDLE channel = nullptr;
  if (info.pName == nullptr || !OpenPrinterW(info.pName, &channel, nullptr)) channel = nullptr;
  // Must come after OpenPrinterW, since info.pName points into this block.
  GlobalFree(block);
  if (channel == nullptr) return nullptr;
  DOC_INFO_1W doc{};
  doc.pDocName = const_cast<LPWSTR>(documentName);
  doc.pOutputFile = nullptr;
  doc.pDatatype = const_cast<LPWSTR>(kRawDatatype);
  // A channel without a started document and page would lose every byte: close what was opened and fail.
  if (StartDocPrinterW(channel, 1, reinterpret_cast<LPBYTE>(&doc)) == 0) {
    ClosePrinter(channel);
    return nullptr;
  }
  if (!StartPagePrinter(channel)) {
    // Undoes the steps in reverse: the document was started but the page was not, so
    // EndPagePrinter is left out.
    EndDocPrinter(channel);
    ClosePrinter(channel);
    return nullptr;
  }
  return channel;
}

BOOL util_CloseRawChannel(HANDLE channel)
{
  if (channel == nullptr) return 0;
  // The three results are stored first so that a failed step does not skip the later ones; the
  // handle is closed even if ending the page fails.
  const BOOL page = EndPagePrinter(channel);
  const BOOL doc = EndDocPrinter(channel);
  const BOOL closed = ClosePrinter(channel);
  return page && doc && closed ? 1 : 0;
}

BOOL util_WriteChannel(HANDLE channel, const void* bytes, DWORD length, DWORD* written)
{
  if (written != nullptr) *written = 0;
  // A null buffer is accepted with length 0, which then succeeds without any write.
  if (channel == nullptr || (bytes == nullptr && length != 0)) return 0;
  const auto* p = static_cast<const BYTE*>(bytes);
  DWORD left = length;
  DWORD last = 0;
  while (left > 0) {
    const DWORD piece = left < UTIL_CHANNEL_PIECE_BYTES ? left : UTIL_CHANNEL_PIECE_BYTES;
    DWORD done = 0;
    // A short write counts as failure, even if WritePrinter reports success. Pieces sent before it
    // are not taken back.
    if (!WritePrinter(channel, const_cast<BYTE*>(p), piece, &done) || done != piece) return 0;
    p += piece;
    left -= piece;
    last = done;
  }
  if (written != nullptr) *written = last;
  return 1;
}
