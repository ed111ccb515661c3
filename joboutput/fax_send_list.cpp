// The fax send list: checked load of send-list blocks, save to a file or printer data, and packing of a
// FaxSendBlock's recipients into a send list and back.
#include "joboutput/fax_send_list.h"

#include <cstring>

#include "win/files.h"
#include "win/handles.h"
#include "win/memory.h"

namespace {

// Copies a text into a field of `capacity` units, cut to fit and always terminated.
void CopyText(WCHAR* field, const WCHAR* text, size_t capacity) {
  size_t n = 0;
  // Stopping at n + 1 keeps the last unit for the terminator: a capacity of 41 takes at most 40
  // characters.
  while (n + 1 < capacity && text[n] != 0) {
    field[n] = text[n];
    ++n;
  }
  // Zeroes the whole rest of the field, not just one terminator, so nothing left over from a
  // longer earlier text stays behind the new one.
  for (; n < capacity; ++n) field[n] = 0;
}

// The header is copied out before the tag and size are checked, so its contents count only when
// the result is true. A block longer than its entries need is accepted, which matters because
// GlobalSize can report more than was requested.
bool ReadHeader(const void* block, SIZE_T length, FaxListHeader* header) {
  if (!block || length < FAX_HEADER_BYTES) return false;
  std::memcpy(header, block, FAX_HEADER_BYTES);
  if (std::memcmp(header->tag, kFaxListTag, sizeof(kFaxListTag)) != 0) return false;
  // 1442 + 65535 x 742 stays far below 2^32, so the product cannot wrap.
  return fjob_SendListBytes(header->count) <= length;
}

// GlobalSize needs the start of a global block, so the callers that rely on this cannot take a
// pointer into a larger buffer.
SIZE_T BlockSize(const void* block) {
  return block ? GlobalSize(const_cast<void*>(block)) : 0;
}

}  // namespace

int fjob_CheckSendList(const void* block, SIZE_T length) {
  FaxListHeader header;
  return ReadHeader(block, length, &header) ? 1 : 0;
}

// Either way the result is a global block that the caller releases with fjob_FreeSendList. A given
// source is copied and stays with the caller; without one the list comes from the printer's store.
BYTE* fjob_LoadSendList(HANDLE printer, const void* /*unused*/, DWORD length, const void* source, WORD* count) {
  BYTE* block = nullptr;
  SIZE_T size = 0;
  if (source) {
    if (length < FAX_HEADER_BYTES) return nullptr;
    block = static_cast<BYTE*>(GlobalAlloc(GPTR, length));
    if (!block) return nullptr;
    std::memcpy(block, source, length);
    size = length;
  } else {
    void* stored = nullptr;
    DWORD storedSize = 0;
    if (!store_LoadFaxSendList(printer, &stored, &storedSize) || !stored) return nullptr;
    block = static_cast<BYTE*>(stored);
    size = storedSize;
  }
  FaxListHeader header;
  // Both origins pass the same check, and a rejected block is freed here because the caller gets
  // only null.
  if (!ReadHeader(block, size, &header)) {
    GlobalFree(block);
    return nullptr;
  }
  if (count) *count = header.count;
  return block;
}

int fjob_FreeSendList(void* block) {
  if (block) GlobalFree(block);
  return 1;
}

int fjob_SaveSendList(HANDLE printer, const void* /*unused*/, LPCWSTR fileName, const void* block, DWORD bytes) {
  // A null block is accepted only together with zero bytes.
  if (!block && bytes != 0) return 0;
  if (!fileName) {
    return store_SaveFaxSendList(printer, block, bytes) ? 1 : 0;
  }
  // TRUNCATE_EXISTING opens only a file that is already there; a missing one gives 0.
  HANDLE file = CreateFileW(fileName, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, block, bytes, &written, nullptr);
  CloseHandle(file);
  // A short write leaves a cut list in the file: report it as the failure it is.
  return (ok && written == bytes) ? 1 : 0;
}

int fjob_GetSendListHeader(const void* block, FaxListHeader* header) {
  if (!header) return 0;
  return ReadHeader(block, BlockSize(block), header) ? 1 : 0;
}

int fjob_GetSendListEntry(const void* block, DWORD index, FaxRecipient* entry) {
  FaxListHeader header;
  // The index is compared last, once the header has been proved readable. After that check every
  // index below the count lies wholly inside the block.
  if (!entry || !ReadHeader(block, BlockSize(block), &header) || index >= header.count) return 0;
  // The size of a list of index entries is also the offset of entry index: entry 2 starts at 1442
  // + 2 x 742 = 2926.
  std::memcpy(entry, static_cast<const BYTE*>(block) + fjob_SendListBytes(index), FAX_RECIPIENT_BYTES);
  return 1;
}

int fjob_PackSendList(const FaxSendBlock* fax, BYTE** block, DWORD* bytes) {
  if (!fax || !block || !bytes) return 0;
  const LONG count = lst_GetCount(fax->recipients);
  // Bounding the count first keeps the casts to DWORD and WORD below from changing its value.
  if (count < 0 || count > FAX_MAX_RECIPIENTS) return 0;
  const DWORD size = fjob_SendListBytes(static_cast<DWORD>(count));
  auto* out = static_cast<BYTE*>(GlobalAlloc(GPTR, size));
  if (!out) return 0;

  FaxListHeader header{};
  std::memcpy(header.tag, kFaxListTag, sizeof(kFaxListTag));
  header.count = static_cast<WORD>(count);
  CopyText(header.title, fax->title, FAX_TITLE_CHARS);
  CopyText(header.comment, fax->comment, FAX_COMMENT_CHARS);
  std::memcpy(out, &header, FAX_HEADER_BYTES);

  // The walk yields the newest first; the newest goes last so that entry 0 is the oldest.
  KeyedListNode* next = nullptr;
  void* data = lst_GetFirst(fax->recipients, &next);
  for (LONG i = count - 1; i >= 0; --i) {
    // The walk ended before the count was reached. Failing here avoids handing out a list with
    // zeroed entries at its front.
    if (!data) {
      GlobalFree(out);
      return 0;
    }
    std::memcpy(out + fjob_SendListBytes(static_cast<DWORD>(i)), data, FAX_RECIPIENT_BYTES);
    // next is both the node to continue from and the place for the following one, so it is copied
    // before the call overwrites it.
    KeyedListNode* node = next;
    data = node ? lst_GetNext(node, &next) : nullptr;
  }
  *block = out;
  *bytes = size;
  // The outputs are set only on success; the block then belongs to the caller, who frees it with
  // GlobalFree.
  return 1;
}

// Adds to the recipients already in the list. After a failure part way, the new title and comment
// and the entries added so far remain.
int fjob_UnpackSendList(const void* block, SIZE_T length, FaxSendBlock* fax) {
  FaxListHeader header;
  if (!fax || !fax->recipients || !ReadHeader(block, length, &header)) return 0;
  CopyText(fax->title, header.title, FAX_TITLE_CHARS);
  CopyText(fax->comment, header.comment, FAX_COMMENT_CHARS);
  for (DWORD i = 0; i < header.count; ++i) {
    void* copy = GlobalAlloc(GPTR, FAX_RECIPIENT_BYTES);
    if (!copy) return 0;
    std::memcpy(copy, static_cast<const BYTE*>(block) + fjob_SendListBytes(i), FAX_RECIPIENT_BYTES);
    // Entry 0 is the oldest, so adding each at the head leaves the newest first again, the order
    // fjob_PackSendList expects. The copy is freed here only if the list does not take it.
    if (!lst_AddHead(fax->recipients, 0, LST_ANY_SUBKEY, copy)) {
      GlobalFree(copy);
      return 0;
    }
  }
  return 1;
}

#if !defined(MIREL_BUILD_RENDER)
// The document-property block stores belong to the user-interface and data-access builds.
int fjob_SaveBlocksWithSendList(HANDLE printer, DriverContext* context, LPCWSTR fileName, int storeCode,
                                const FaxSendBlock* fax, const void* extension, const void* tmbInfo,
                                DWORD tmbLength, const void* spInfo, DWORD spLength) {
  if ((!printer && !fileName) || !extension) return 0;
  BYTE* list = nullptr;
  DWORD listBytes = 0;
  // Without a fax block the store is given a null list of zero bytes.
  if (fax && !fjob_PackSendList(fax, &list, &listBytes)) return 0;
  const int saved = store_SaveDocPropBlocks(printer, context, fileName, storeCode, list, listBytes, extension,
                                            tmbInfo, tmbLength, spInfo, spLength);
  if (list) GlobalFree(list);
  return saved ? 1 : 0;
}

int fjob_LoadBlocksWithSendList(HANDLE printer, DriverContext* context, LPCWSTR fileName, int storeCode,
                                FaxSendBlock* fax, void* extension, void** tmbInfo, DWORD* tmbLength,
                                void** spInfo, DWORD* spLength) {
  if (!extension) return 0;
  void* list = nullptr;
  // A null fax asks the store for no list, so the unpacking below is skipped.
  if (!store_LoadDocPropBlocks(printer, context, fileName, storeCode, fax ? &list : nullptr, extension, tmbInfo,
                               tmbLength, spInfo, spLength)) {
    return 0;
  }
  // Stays 1 when the store returns no list, which is not an error; fax is then left untouched.
  int ok = 1;
  if (list) {
    ok = fjob_UnpackSendList(list, BlockSize(list), fax);
    GlobalFree(list);
  }
  if (!ok) {
    // The caller sees a failure and must not be left owning the blocks the store handed out.
    if (tmbInfo && *tmbInfo) {
      GlobalFree(*tmbInfo);
      *tmbInfo = nullptr;
    }
    if (spInfo && *spInfo) {
      GlobalFree(*spInfo);
      *spInfo = nullptr;
    }
  }
  return ok;
}
#endif
