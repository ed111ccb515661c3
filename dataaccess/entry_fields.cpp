// The field lists of stamps, fax senders, paper margins and fax recipients.
#include "dataaccess/entry_fields.h"

#include <iterator>

#include "dataaccess/dma_context.h"
#include "settings/setting_dictionary.h"

namespace {

// Constant tables tell which setting each stretch of bytes in a stored entry mirrors, and two
// lookups serve them by entry type. One returns a table with its row count, the other the setting
// that names an entry; a caller finds the name's row by matching the two. Both fax sender types
// share one table and differ only in the count. Compile-time checks keep each row inside its
// record.
static constexpr DmaEntryField kStampFields[] = {
    {297, DDM_WSTR, 0, 66},    {299, DDM_WSTR, 66, 130}, {301, DDM_ULONG, 196, 4},
    {300, DDM_BYTE, 200, 1},   {1287, DDM_BOOL, 204, 4}, {302, DDM_BYTE, 208, 1},
    {303, DDM_USHORT, 210, 2}, {1288, DDM_BOOL, 212, 4}, {304, DDM_LOGFONT, 216, 92},
};

// New rows may only go after the fifth, because the shorter form reads a prefix of this table that
// ends at byte 644 + 62 = 706.
static constexpr DmaEntryField kFaxSenderFields[] = {
    {1819, DDM_WSTR, 0, 82},   {1820, DDM_WSTR, 82, 82},  {1821, DDM_WSTR, 164, 418},
    {1822, DDM_WSTR, 582, 62}, {1823, DDM_WSTR, 644, 62}, {1876, DDM_WSTR, 706, 258},
};
constexpr size_t kFaxSenderFieldCount = 5;  // the second form adds the last row

// The four 32-bit margins from byte 4; their stored order maps to these settings.
static constexpr DmaEntryField kPaperMarginFields[] = {
    {1827, DDM_LONG, 4, 4}, {1828, DDM_LONG, 8, 4}, {1826, DDM_LONG, 12, 4}, {1825, DDM_LONG, 16, 4},
};

static constexpr DmaEntryField kFaxRecipientFields[] = {
    {1794, DDM_USHORT, 0, 2},   {1795, DDM_WSTR, 2, 258},   {1796, DDM_USHORT, 260, 2},
    {1797, DDM_WSTR, 262, 82},  {1798, DDM_WSTR, 344, 166}, {1810, DDM_USHORT, 510, 2},
    {1811, DDM_USHORT, 512, 2}, {1812, DDM_USHORT, 514, 2}, {1813, DDM_WSTR, 516, 18},
    {1814, DDM_USHORT, 534, 2}, {1815, DDM_USHORT, 536, 2}, {1816, DDM_WSTR, 538, 120},
    {1817, DDM_WSTR, 658, 42},  {1818, DDM_WSTR, 700, 42},
};

// Takes n apart from the array size so that a prefix of a table can be checked against the smaller
// record.
template <size_t N>
constexpr bool FieldsFit(const DmaEntryField (&fields)[N], size_t n, DWORD entrySize)
{
  for (size_t i = 0; i < n; ++i) {
    if (fields[i].offset + fields[i].size > entrySize) return false;
  }
  return true;
}
static_assert(FieldsFit(kStampFields, std::size(kStampFields), kDmaStampSize));
static_assert(FieldsFit(kFaxSenderFields, kFaxSenderFieldCount, kDmaFaxSenderSize));
static_assert(FieldsFit(kFaxSenderFields, std::size(kFaxSenderFields), kDmaFaxSenderExSize));
static_assert(FieldsFit(kPaperMarginFields, std::size(kPaperMarginFields), kDmaPaperMarginSize));
static_assert(FieldsFit(kFaxRecipientFields, std::size(kFaxRecipientFields), kDmaFaxRecipientSize));

}  // namespace

const DmaEntryField* dma_GetEntryFields(DWORD entryType, size_t* count)
{
  size_t n = 0;
  const DmaEntryField* fields = nullptr;
  switch (entryType) {
    case DMA_TYPE_STAMP: fields = kStampFields; n = std::size(kStampFields); break;
    case DMA_TYPE_FAX_SENDER: fields = kFaxSenderFields; n = kFaxSenderFieldCount; break;
    case DMA_TYPE_PAPER_MARGIN: fields = kPaperMarginFields; n = std::size(kPaperMarginFields); break;
    case DMA_TYPE_FAX_RECIPIENT: fields = kFaxRecipientFields; n = std::size(kFaxRecipientFields); break;
    case DMA_TYPE_FAX_SENDER_EX: fields = kFaxSenderFields; n = std::size(kFaxSenderFields); break;
    default: break;
  }
  // An unknown type still sets the count to 0, so a caller's loop over the fields simply does not
  // run.
  if (count) *count = n;
  return fields;
}

// For paper margins the answer, 1824, has no row in the field table, so a search of that table for
// the name finds nothing.
WORD dma_GetEntryNameSetting(DWORD entryType)
{
  switch (entryType) {
    case DMA_TYPE_STAMP: return 297;
    case DMA_TYPE_FAX_SENDER:
    case DMA_TYPE_FAX_SENDER_EX: return 1819;
    case DMA_TYPE_PAPER_MARGIN: return 1824;
    default: return 0;
  }
}
