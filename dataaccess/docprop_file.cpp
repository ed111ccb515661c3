// The document-property file exports: extract to, replace from, and split by section headers.
#include "dataaccess/docprop_file.h"

#include <cstring>
#include <iterator>

#include "settings/extension_blocks.h"
#include "settings/fax_temp_files.h"
#include "settings/setting_dictionary.h"
#include "win/windows.h"

namespace {

constexpr size_t kTagBytes = STORE_TAG_BYTES;
// "SPINFO" is compared with its terminator only: 7 characters.
constexpr size_t kSpInfoTagCompareBytes = 14;

static constexpr WCHAR kNDevTag[kTagBytes / 2] = u"NDEV001";
static constexpr WCHAR kTmbInfoTag[kTagBytes / 2] = u"TMBINFO";
static constexpr WCHAR kSpInfoTag[kTagBytes / 2] = u"SPINFO";
static constexpr WCHAR kFaxTag[kTagBytes / 2] = u"FDRL001";

// New files are written under a temporary name with this prefix, then renamed.
static constexpr WCHAR kTempPrefix[] = u"dpf";

DWORD ReadU32(const BYTE* p)
{
  DWORD v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

WORD ReadU16(const BYTE* p)
{
  WORD v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Writes every byte; FALSE on any failure or short write.
bool WriteAll(HANDLE file, const BYTE* data, DWORD size)
{
  DWORD written = 0;
  return WriteFile(file, data, size, &written, nullptr) && written == size;
}

// Writes the parts in order (parts with a null pointer or size 0 skipped) to a new file in the same folder,
// flushes it and renames it over the file named: whenever the process stops, the name holds the old file whole
// or the new one whole. A failed step removes the new file and leaves the old one as it was.
[[nodiscard]] LONG WriteParts(const WCHAR* path, const DocPropPart* const* parts, size_t count, LONG createError,
                              LONG writeError)
{
  // Only a file is replaced: a folder or a link under that name stays.
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() != ERROR_FILE_NOT_FOUND
                                            : (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return createError;
  }
  // The new file goes beside the old one, so that the rename stays within one folder.
  WCHAR folder[MAX_PATH] = {};
  const WCHAR* slash = nullptr;
  for (const WCHAR* c = path; *c != 0; ++c) {
    if (*c == u'\\' || *c == u'/') slash = c;
  }
  if (slash == nullptr || static_cast<size_t>(slash - path) >= std::size(folder)) return createError;
  std::memcpy(folder, path, static_cast<size_t>(slash - path) * sizeof(WCHAR));
  WCHAR temp[MAX_PATH] = {};
  if (GetTempFileNameW(folder, kTempPrefix, 0, temp) == 0) return createError;
  HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    (void)DeleteFileW(temp);
    return createError;
  }
  bool ok = true;
  for (size_t i = 0; ok && i < count; ++i) {
    const DocPropPart& part = *parts[i];
    if (part.buffer != nullptr && part.size != 0) ok = WriteAll(file, part.buffer, part.size);
  }
  ok = ok && FlushFileBuffers(file);
  ok = CloseHandle(file) && ok;
  ok = ok && MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) {
    (void)DeleteFileW(temp);  // best effort: the write failure is what the caller hears of
    return writeError;
  }
  return DMA_OK;
}

// A fax section to be written must hold the recipients its count announces.
bool FaxPartConsistent(const DocPropPart& fax)
{
  if (fax.buffer == nullptr || fax.size == 0) return true;
  if (fax.size < FAX_LIST_HEADER_BYTES) return false;
  const ULONGLONG needed =
      ULONGLONG{FAX_LIST_HEADER_BYTES} + ULONGLONG{ReadU16(fax.buffer + FAX_LIST_COUNT_OFFSET)} * FAX_LIST_RECIPIENT_BYTES;
  return needed <= fax.size;
}

// Reads the whole file into a new global block (GlobalFree). DMA_OK, -13 or -15.
[[nodiscard]] LONG ReadWholeFile(const WCHAR* path, BYTE** data, size_t* size)
{
  *data = nullptr;
  *size = 0;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return DMA_ERR_FILE_OPEN;
  LARGE_INTEGER fileSize{};
  if (!GetFileSizeEx(file, &fileSize) || fileSize.QuadPart < 0 ||
      static_cast<ULONGLONG>(fileSize.QuadPart) > STORE_MAX_DOCPROP_FILE_BYTES) {
    CloseHandle(file);
    return DMA_ERR_FILE_READ;
  }
  const DWORD bytes = static_cast<DWORD>(fileSize.QuadPart);
  // One spare byte so that an empty file still gets a block.
  auto* buffer = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, SIZE_T{bytes} + 1));
  if (buffer == nullptr) {
    CloseHandle(file);
    return DMA_ERR_FILE_READ;
  }
  DWORD read = 0;
  const bool ok = bytes == 0 || (ReadFile(file, buffer, bytes, &read, nullptr) && read == bytes);
  CloseHandle(file);
  if (!ok) {
    GlobalFree(buffer);
    return DMA_ERR_FILE_READ;
  }
  *data = buffer;
  *size = bytes;
  return DMA_OK;
}

// Whether the `rest` bytes left before the end are the start of a header cut short: fewer than a whole header,
// beginning with (part of) the tag expected there. Other short remains are stray bytes and are ignored.
bool CutHeader(const BYTE* rest, ULONGLONG restBytes, size_t headerBytes, const WCHAR* tag, size_t compareBytes)
{
  if (restBytes == 0 || restBytes >= headerBytes) return false;
  const size_t compared = restBytes < compareBytes ? static_cast<size_t>(restBytes) : compareBytes;
  return std::memcmp(rest, tag, compared) == 0;
}

bool PartHolds(const DocPropPart& part, size_t sectionSize)
{
  return part.buffer != nullptr && part.size >= sectionSize;
}

}  // namespace

LONG dma_SplitDocProp(const BYTE* data, size_t size, DocPropLayout* layout)
{
  if (layout == nullptr) return DMA_ERR_FAILED;
  *layout = DocPropLayout{};
  if (data == nullptr && size != 0) return DMA_ERR_FAILED;
  // Sizes are summed in 64 bits: a stated length near 4 GB must not wrap around the bounds check.
  const ULONGLONG total = size;
  ULONGLONG at = 0;
  if (total < NDEV_HEADER_BYTES) {
    return CutHeader(data, total, NDEV_HEADER_BYTES, kNDevTag, kTagBytes) ? DMA_ERR_FILE_MALFORMED : DMA_OK;
  }

  if (std::memcmp(data, kNDevTag, kTagBytes) != 0) return DMA_ERR_FILE_MALFORMED;
  if (ReadU32(data + offsetof(NDevHeader, version)) != NDEV_VERSION) return DMA_ERR_FILE_MALFORMED;
  const ULONGLONG nDevSize = ULONGLONG{ReadU32(data + offsetof(NDevHeader, length))} + NDEV_HEADER_BYTES;
  if (nDevSize > total) return DMA_ERR_FILE_MALFORMED;
  layout->nDev = {0, static_cast<size_t>(nDevSize)};
  at = nDevSize;

  struct InfoSection {
    const WCHAR* tag;
    size_t compareBytes;
    DocPropSection* out;
  };
  const InfoSection infos[] = {
      {kTmbInfoTag, kTagBytes, &layout->tmbInfo},
      {kSpInfoTag, kSpInfoTagCompareBytes, &layout->spInfo},
  };
  for (const InfoSection& info : infos) {
    if (total - at < INFO_HEADER_BYTES) {
      return CutHeader(data + at, total - at, INFO_HEADER_BYTES, info.tag, info.compareBytes) ? DMA_ERR_FILE_MALFORMED
                                                                                              : DMA_OK;
    }
    const BYTE* header = data + at;
    if (std::memcmp(header, info.tag, info.compareBytes) != 0) return DMA_ERR_FILE_MALFORMED;
    const ULONGLONG sectionSize =
        ULONGLONG{ReadU32(header + offsetof(InfoBlockHeader, length))} + INFO_HEADER_BYTES;
    if (sectionSize > total - at) return DMA_ERR_FILE_MALFORMED;
    *info.out = {static_cast<size_t>(at), static_cast<size_t>(sectionSize)};
    at += sectionSize;
  }

  if (total - at < FAX_LIST_HEADER_BYTES) {
    return CutHeader(data + at, total - at, FAX_LIST_HEADER_BYTES, kFaxTag, kTagBytes) ? DMA_ERR_FILE_MALFORMED
                                                                                      : DMA_OK;
  }
  const BYTE* fax = data + at;
  if (std::memcmp(fax, kFaxTag, kTagBytes) != 0) return DMA_ERR_FILE_MALFORMED;
  const ULONGLONG faxSize =
      ULONGLONG{ReadU16(fax + FAX_LIST_COUNT_OFFSET)} * FAX_LIST_RECIPIENT_BYTES + FAX_LIST_HEADER_BYTES;
  if (faxSize > total - at) return DMA_ERR_FILE_MALFORMED;
  layout->fax = {static_cast<size_t>(at), static_cast<size_t>(faxSize)};
  return DMA_OK;
}

LONG dma_GetDocPropPath(const DmaContext* context, WORD settingId, WCHAR* path, DWORD capacity)
{
  if (context == nullptr || path == nullptr || capacity == 0) return DMA_ERR_FAILED;
  path[0] = 0;
  WORD type = 0, exchangeType = 0, area = 0;
  LONG width = 0, maxBytes = 0;
  BYTE* field = nullptr;
  ULONGLONG offset = 0;
  if (ddm_LookupSetting(settingId, &type, &exchangeType, &width, &maxBytes, context->settings,
                        context->printerData, &field, &offset, &area) != DDM_OK ||
      field == nullptr || type != DDM_WSTR || maxBytes < 2 || area > DDM_AREA_PRINTERDATA) {
    return DMA_ERR_FAILED;
  }
  // The field is copied first: a record may sit at any alignment.
  WCHAR name[kDmaDocPropPathChars] = {};
  const size_t fieldChars = static_cast<size_t>(maxBytes) / 2;
  if (fieldChars > kDmaDocPropPathChars) return DMA_ERR_FAILED;
  std::memcpy(name, field, fieldChars * 2);
  size_t length = 0;
  while (length < fieldChars && name[length] != 0) ++length;
  if (length == fieldChars) return DMA_ERR_FAILED;  // no terminator inside the field
  if (length == 0) return DMA_OK;
  // Only a QVF file of the user interface, never a path of the caller's choosing.
  if (!store_IsQvfTempPath(name) || length + 1 > capacity) return DMA_ERR_FAILED;
  std::memcpy(path, name, (length + 1) * 2);
  return DMA_OK;
}

MIREL_EXPORT DMARESULT DMA_ExtractDocPropEx(DmaContext* context, DocPropParts* parts)
{
  if (context == nullptr || parts == nullptr || parts->nDev.buffer == nullptr || parts->tmbInfo.buffer == nullptr ||
      parts->spInfo.buffer == nullptr) {
    return DMA_ERR_FAILED;
  }
  WCHAR path[kDmaDocPropPathChars] = {};
  if (const LONG status = dma_GetDocPropPath(context, kDmaDocPropPathSetting, path, kDmaDocPropPathChars);
      status != DMA_OK) {
    return status;
  }
  if (path[0] == 0) return DMA_OK;
  if (!FaxPartConsistent(parts->fax)) return DMA_ERR_FAILED;
  const DocPropPart* order[] = {&parts->nDev, &parts->tmbInfo, &parts->spInfo, &parts->fax};
  return WriteParts(path, order, std::size(order), DMA_ERR_FILE_OPEN, DMA_ERR_FILE_WRITE);
}

MIREL_EXPORT DMARESULT DMA_ExtractDocProp(DmaContext* context, DocPropParts* parts)
{
  return DMA_ExtractDocPropEx(context, parts);
}

MIREL_EXPORT DMARESULT DMA_ExtractOneTimeEx(DmaContext* context, DocPropParts* parts)
{
  if (context == nullptr || parts == nullptr || parts->fax.buffer == nullptr) return DMA_ERR_FAILED;
  WCHAR path[kDmaDocPropPathChars] = {};
  if (const LONG status = dma_GetDocPropPath(context, kDmaOneTimePathSetting, path, kDmaDocPropPathChars);
      status != DMA_OK) {
    return status;
  }
  if (path[0] == 0) return DMA_OK;
  if (!FaxPartConsistent(parts->fax)) return DMA_ERR_FAILED;
  const DocPropPart* order[] = {&parts->fax};
  return WriteParts(path, order, std::size(order), DMA_ERR_ONETIME_CREATE, DMA_ERR_ONETIME_WRITE);
}

MIREL_EXPORT DMARESULT DMA_ExtractOneTime(DmaContext* context, DocPropParts* parts)
{
  return DMA_ExtractOneTimeEx(context, parts);
}

MIREL_EXPORT DMARESULT DMA_ReplaceDocProp(DmaContext* context, DocPropParts* parts)
{
  if (context == nullptr || parts == nullptr) return DMA_ERR_FAILED;
  WCHAR path[kDmaDocPropPathChars] = {};
  if (const LONG status = dma_GetDocPropPath(context, kDmaDocPropPathSetting, path, kDmaDocPropPathChars);
      status != DMA_OK) {
    return status;
  }
  if (path[0] == 0) return DMA_OK;

  BYTE* data = nullptr;
  size_t size = 0;
  if (const LONG status = ReadWholeFile(path, &data, &size); status != DMA_OK) return status;
  DocPropLayout layout;
  const LONG split = dma_SplitDocProp(data, size, &layout);
  if (split != DMA_OK) {
    GlobalFree(data);
    return split;
  }

  const bool fits = PartHolds(parts->nDev, layout.nDev.size) && PartHolds(parts->tmbInfo, layout.tmbInfo.size) &&
                    PartHolds(parts->spInfo, layout.spInfo.size) &&
                    (layout.fax.size == 0 || PartHolds(parts->fax, layout.fax.size));
  if (!fits) {
    parts->nDev.size = static_cast<DWORD>(layout.nDev.size);
    parts->tmbInfo.size = static_cast<DWORD>(layout.tmbInfo.size);
    parts->spInfo.size = static_cast<DWORD>(layout.spInfo.size);
    parts->fax.size = static_cast<DWORD>(layout.fax.size);
    GlobalFree(data);
    return DMA_ERR_BUFFER;
  }
  struct Copy {
    DocPropPart* part;
    const DocPropSection* section;
  };
  const Copy copies[] = {{&parts->nDev, &layout.nDev},
                         {&parts->tmbInfo, &layout.tmbInfo},
                         {&parts->spInfo, &layout.spInfo},
                         {&parts->fax, &layout.fax}};
  for (const Copy& c : copies) {
    if (c.section->size != 0) std::memcpy(c.part->buffer, data + c.section->offset, c.section->size);
  }
  GlobalFree(data);
  return DMA_OK;
}
