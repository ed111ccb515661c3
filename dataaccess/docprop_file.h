// The document-property file and the one-time fax file: writing the caller's sections out, reading and
// splitting a file back into them. Both are QVF temporary files of the user interface.
#pragma once

#include <cstddef>

#include "dataaccess/dma_context.h"
#include "win/types.h"

// Windows path limit, the terminator included.
constexpr DWORD kDmaDocPropPathChars = 260;

constexpr WORD kDmaDocPropPathSetting = 374;
constexpr WORD kDmaOneTimePathSetting = 375;

// One caller buffer holding a whole section, header included, and its byte size.
struct DocPropPart {
  BYTE* buffer;
  DWORD size;
};

// The caller's four sections, in this order (the file holds them in the order N_Dev, TMBInfo, SPInfo, fax).
struct DocPropParts {
  DocPropPart nDev;
  DocPropPart tmbInfo;
  DocPropPart fax;
  DocPropPart spInfo;
};
#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(sizeof(DocPropPart) == 16 && sizeof(DocPropParts) == 64);
static_assert(offsetof(DocPropParts, tmbInfo) == 16 && offsetof(DocPropParts, fax) == 32 &&
              offsetof(DocPropParts, spInfo) == 48);
#else
static_assert(sizeof(DocPropPart) == 8 && sizeof(DocPropParts) == 32);
static_assert(offsetof(DocPropParts, tmbInfo) == 8 && offsetof(DocPropParts, fax) == 16 &&
              offsetof(DocPropParts, spInfo) == 24);
#endif

// Where each section of a file lies: byte offset and whole size (header included); size 0 for an absent one.
struct DocPropSection {
  size_t offset;
  size_t size;
};
struct DocPropLayout {
  DocPropSection nDev;
  DocPropSection tmbInfo;
  DocPropSection spInfo;
  DocPropSection fax;
};

// Splits the bytes of a document-property file by their headers. A file shorter than an N_Dev header has no
// sections; stray bytes after the last section are ignored. DMA_OK, or DMA_ERR_FILE_MALFORMED for a wrong tag or
// version, a length that runs past the end, or a file that ends inside a header (its bytes so far match the tag).
[[nodiscard]] LONG dma_SplitDocProp(const BYTE* data, size_t size, DocPropLayout* layout);

// The full path of the file named by a path setting: DMA_OK with the path, DMA_OK with an empty path when the
// setting is empty, DMA_ERR_FAILED when the setting cannot be read or does not name a QVF file
// (store_IsQvfTempPath) that fits.
[[nodiscard]] LONG dma_GetDocPropPath(const DmaContext* context, WORD settingId, WCHAR* path, DWORD capacity);

// Writes the N_Dev, TMBInfo, SPInfo and fax sections (each when its pointer and size are non-zero) to the file of
// setting 374, through a new file renamed over the old one. 1; -10 bad argument; -13 not created (also when the
// name is a folder or a link); -14 a write failed (the old file stays as it was).
MIREL_EXPORT DMARESULT DMA_ExtractDocPropEx(DmaContext* context, DocPropParts* parts);
MIREL_EXPORT DMARESULT DMA_ExtractDocProp(DmaContext* context, DocPropParts* parts);
// Writes the fax section to the one-time file of setting 375. 1; -10; -17 not created; -18 write failed.
MIREL_EXPORT DMARESULT DMA_ExtractOneTimeEx(DmaContext* context, DocPropParts* parts);
MIREL_EXPORT DMARESULT DMA_ExtractOneTime(DmaContext* context, DocPropParts* parts);
// Reads the file of setting 374 into the caller's section buffers. Size protocol: when a buffer is missing or
// smaller than its section, every size is set to its section's size (0 for an absent one) and the answer is
// DMA_ERR_BUFFER. 1; -10; -13 not opened; -15 not read; -16 malformed.
MIREL_EXPORT DMARESULT DMA_ReplaceDocProp(DmaContext* context, DocPropParts* parts);
