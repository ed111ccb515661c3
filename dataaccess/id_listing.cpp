// The listing of external ids by target (DMA_EnumDMAID_ByTargetInfo) and the record sizes of the entry types.
#include "dataaccess/dma_context.h"
#include "dataaccess/entry_fields.h"
#include "dataaccess/external_ids.h"
#include "settings/setting_dictionary.h"

namespace {

// Answers two size and content questions about entry types: how many bytes a record takes, and
// which external ids belong to a target. A listing walks either the whole settings dictionary or
// one entry type's field table and passes each setting to a shared collector, which translates the
// id, classifies the type and counts or stores the pair. The final step turns the collector's
// counters into the caller's count and status.
struct TypeSize {
  DWORD type;
  DWORD size;
};
static constexpr TypeSize kStructSizes[] = {
    {DMA_TYPE_STAMP, kDmaStampSize},
    {DMA_TYPE_FAX_SENDER, kDmaFaxSenderSize},
    {DMA_TYPE_PAPER_MARGIN, kDmaPaperMarginSize},
    {DMA_TYPE_FAX_RECIPIENT, kDmaFaxRecipientSize},
    {DMA_TYPE_FAX_LIST, kDmaFaxListHeaderSize},
    {DMA_TYPE_FAX_SENDER_EX, kDmaFaxSenderExSize},
};

// Collects the pairs of a listing: counts them, or writes them into the caller's array up to its capacity.
struct Listing {
  DmaIdInfo* ids;
  DWORD capacity;
  // Keeps counting after the array is full, so the caller can be told the size it needs.
  DWORD total = 0;
  DWORD written = 0;
  // Set only when a pair finds no room; an array that fits exactly leaves it false.
  bool full = false;
};

// Adds one setting: skipped without an external id; DMA_ERR_FAILED for a type that has no kind.
[[nodiscard]] LONG AddSetting(Listing* listing, WORD settingId, WORD type)
{
  const WORD externalId = dma_ExternalIdFromSetting(settingId);
  // Tested before the type, so a setting without an external id cannot fail the listing, whatever
  // its type.
  if (externalId == 0) return DMA_OK;
  DWORD kind = 0;
  switch (type) {
    case DDM_WSTR: kind = kDmaIdFlagText; break;
    case DDM_LOGFONT: kind = kDmaIdFlagFont; break;
    case DDM_BOOL: case DDM_SHORT: case DDM_USHORT: case DDM_LONG: case DDM_ULONG: case DDM_BYTE:
    case DDM_FLONG: break;
    default: return DMA_ERR_FAILED;
  }
  ++listing->total;
  if (listing->ids == nullptr) return DMA_OK;
  if (listing->written == listing->capacity) {
    listing->full = true;
    return DMA_OK;
  }
  DmaIdInfo& info = listing->ids[listing->written++];
  info.externalId = externalId;
  // Only the text and font bits are replaced; the other bits keep what the caller's array held
  // before the call.
  info.flags = (info.flags & ~(kDmaIdFlagText | kDmaIdFlagFont)) | kind;
  return DMA_OK;
}

}  // namespace

// An unknown type gives 0.
MIREL_EXPORT DMARESULT DMA_QueryStructSize(DWORD type)
{
  for (const TypeSize& row : kStructSizes) {
    if (row.type == type) return static_cast<DMARESULT>(row.size);
  }
  return 0;
}

MIREL_EXPORT DMARESULT DMA_EnumDMAID_ByTargetInfo(DmaContext* context, DWORD target, WORD* count, DmaIdInfo* ids)
{
  if (context == nullptr || count == nullptr) return DMA_ERR_FAILED;
  // On entry *count is the capacity of ids in elements; it is not read when ids is null.
  Listing listing{ids, ids != nullptr ? *count : 0u};

  if (target == DMA_TYPE_DICTIONARY) {
    // A range with null slots ends the outer walk, a slot with id 0 the inner one.
    for (const SettingRange* range = g_ddmSettingRanges; range->slots != nullptr; ++range) {
      for (const SettingSlot* slot = range->slots; slot->id != 0; ++slot) {
        if (const LONG status = AddSetting(&listing, static_cast<WORD>(slot->id), static_cast<WORD>(slot->type));
            status != DMA_OK) {
          return status;
        }
      }
    }
  } else {
    size_t fieldCount = 0;
    const DmaEntryField* fields = nullptr;
    if (target != DMA_TYPE_FAX_LIST) fields = dma_GetEntryFields(target, &fieldCount);
    if (fields == nullptr) return DMA_ERR_ENTRY_TYPE;
    for (size_t i = 0; i < fieldCount; ++i) {
      // Pairs come out in field order, not by rising id: paper margins give 0x0223, 0x0224,
      // 0x0222, 0x0221.
      if (const LONG status = AddSetting(&listing, fields[i].settingId, fields[i].type); status != DMA_OK) {
        return status;
      }
    }
  }

  // A null array always ends here, so this status is the normal answer to a size query. With room
  // for 3 of 5 pairs, the first 3 are written and *count becomes 5.
  if (ids == nullptr || listing.full) {
    *count = static_cast<WORD>(listing.total);
    return DMA_ERR_BUFFER;
  }
  *count = static_cast<WORD>(listing.written);
  return DMA_OK;
}
