// The stored-entry exports: load, store and delete entries by name or position, entry names, fax count.
#include "dataaccess/stored_entries.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "dataaccess/entry_fields.h"
#include "settings/paper_margins.h"
#include "settings/setting_dictionary.h"
#include "win/windows.h"

namespace {

constexpr WORD kOrientationSetting = 7;
constexpr WORD kFaxCountSetting = 380;
constexpr BYTE kLoadMask = 0xFD;   // a valid entry: empty (0) and deleted (2) are passed over
constexpr BYTE kAnyMask = 0xFF;    // any entry that was ever stored
constexpr size_t kLongestField = 418;  // the widest text field of an entry (fax sender 1821)
constexpr size_t kLongestNameBytes = 82;
// ANSI names of a field of n characters take at most 2n bytes in a double-byte code page.
constexpr size_t kLongestAnsiName = kLongestNameBytes + 1;
constexpr size_t kPaperNameChars = 5;  // "65535"
constexpr DWORD kHighestPaperId = 0xFFFF;
constexpr size_t kMarginOffset = offsetof(PaperMarginEntry, margins);

static constexpr WCHAR kFaxListTag[kDmaFaxTagBytes / 2] = u"FDRL001";

bool IsEntryType(DWORD type)
{
  return type == DMA_TYPE_STAMP || type == DMA_TYPE_FAX_SENDER || type == DMA_TYPE_PAPER_MARGIN ||
         type == DMA_TYPE_FAX_RECIPIENT || type == DMA_TYPE_FAX_SENDER_EX;
}

DmaEntryList* ListOf(DmaContext* context, DWORD type)
{
  switch (type) {
    case DMA_TYPE_STAMP: return &context->stamps;
    case DMA_TYPE_FAX_SENDER: return &context->faxSenders;
    case DMA_TYPE_PAPER_MARGIN: return &context->paperMargins;
    case DMA_TYPE_FAX_RECIPIENT: return &context->recipients;
    case DMA_TYPE_FAX_SENDER_EX: return &context->faxSendersEx;
    default: return nullptr;
  }
}

// The list must be of the type's record size (a list of another type would be read past its entries), and a
// list with entries needs its states and entries.
bool ListUsable(const DmaEntryList& list, DWORD type)
{
  if (list.entrySize != static_cast<DWORD>(DMA_QueryStructSize(type))) return false;
  return list.count == 0 || (list.states != nullptr && list.entries != nullptr);
}

BYTE* EntryAt(const DmaEntryList& list, DWORD index) { return list.entries + size_t{index} * list.entrySize; }

LONG NotFoundCode(DWORD type) { return type == DMA_TYPE_PAPER_MARGIN ? DMA_ERR_NO_MARGIN : DMA_ERR_NO_ENTRY; }

const DmaEntryField* NameField(DWORD type)
{
  size_t count = 0;
  const DmaEntryField* fields = dma_GetEntryFields(type, &count);
  const WORD nameId = dma_GetEntryNameSetting(type);
  for (size_t i = 0; i < count; ++i) {
    if (fields[i].settingId == nameId) return &fields[i];
  }
  return nullptr;
}

// The entry's name as ANSI text into name (room for capacity bytes): its name field converted, or the paper id in
// decimal for type 4. The length in bytes without terminator, or -1 when no name can be made.
int EntryName(const BYTE* entry, DWORD type, CHAR* name, size_t capacity)
{
  if (type == DMA_TYPE_PAPER_MARGIN) {
    WORD paperId = 0;
    std::memcpy(&paperId, entry, sizeof paperId);
    const int n = std::snprintf(name, capacity, "%u", static_cast<unsigned>(paperId));
    return n > 0 && static_cast<size_t>(n) < capacity ? n : -1;
  }
  const DmaEntryField* field = NameField(type);
  if (field == nullptr) return -1;
  WCHAR chars[kLongestNameBytes / 2 + 1] = {};
  const size_t fieldChars = field->size / 2;
  std::memcpy(chars, entry + field->offset, fieldChars * 2);
  int length = 0;
  while (static_cast<size_t>(length) < fieldChars && chars[length] != 0) ++length;
  if (length == 0) {
    name[0] = 0;
    return 0;
  }
  const int n = WideCharToMultiByte(CP_ACP, 0, chars, length, name, static_cast<int>(capacity - 1), nullptr,
                                    nullptr);
  if (n <= 0) return -1;
  name[n] = 0;
  return n;
}

// The index of the first entry whose name equals `name` byte for byte and whose state passes the mask; -1.
LONG FindByName(const DmaEntryList& list, DWORD type, const CHAR* name, BYTE mask)
{
  // A name longer than any entry's cannot match; it is not read further than that.
  const size_t nameLength = strnlen(name, kLongestAnsiName * 2);
  for (DWORD i = 0; i < list.count; ++i) {
    if ((list.states[i] & mask) == 0) continue;
    CHAR entryName[kLongestAnsiName * 2 + 1] = {};
    const int n = EntryName(EntryAt(list, i), type, entryName, sizeof entryName);
    if (n >= 0 && static_cast<size_t>(n) == nameLength && std::memcmp(entryName, name, nameLength) == 0) {
      return static_cast<LONG>(i);
    }
  }
  return -1;
}

DWORD PositionOf(LPCSTR name) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(name) & 0xFFFFu); }

[[nodiscard]] bool ReadOrientation(DmaContext* context, int* orientation)
{
  WORD type = 0;
  LONG size = 0;
  WORD area = 0;
  BYTE value[kDdmValueSlotBytes] = {};
  if (dma_GetValue(kOrientationSetting, context->settings, context->printerData, &type, &size, value, &area) !=
      DDM_OK) {
    return false;
  }
  *orientation = ddm_TypedValueAsInt(type, value);
  return true;
}

// Writes every field of the entry into the settings. The entry's texts are copied out with a terminator of
// their own, so an unterminated field is refused by the dictionary instead of being read past.
[[nodiscard]] LONG LoadFields(DmaContext* context, DWORD type, const BYTE* entry)
{
  size_t count = 0;
  const DmaEntryField* fields = dma_GetEntryFields(type, &count);
  for (size_t i = 0; i < count; ++i) {
    const DmaEntryField& f = fields[i];
    WORD status = DDM_OK;
    if (f.type == DDM_WSTR) {
      WCHAR text[kLongestField / 2 + 1] = {};
      const size_t chars = f.size / 2;
      std::memcpy(text, entry + f.offset, chars * 2);
      size_t length = 0;
      while (length < chars && text[length] != 0) ++length;
      const WCHAR* p = text;
      status = dma_SetValue(f.settingId, context->settings, context->printerData, DDM_WSTR,
                            static_cast<LONG>((length + 1) * 2), &p);
    } else if (f.type == DDM_LOGFONT) {
      BYTE font[kDdmLogfontBytes] = {};
      std::memcpy(font, entry + f.offset, sizeof font);
      const BYTE* p = font;
      status = dma_SetValue(f.settingId, context->settings, context->printerData, DDM_LOGFONT, kDdmLogfontBytes, &p);
    } else {
      BYTE value[kDdmValueSlotBytes] = {};
      std::memcpy(value, entry + f.offset, f.size);
      status = dma_SetValue(f.settingId, context->settings, context->printerData, f.type, f.size, value);
    }
    if (status != DDM_OK) return DMA_ERR_FAILED;
  }
  return DMA_OK;
}

// Fills the entry's fields from the settings. Numbers keep the field's own width; texts and fonts are copied
// from their slots, never more than the slot holds.
[[nodiscard]] LONG StoreFields(DmaContext* context, DWORD type, BYTE* entry)
{
  size_t count = 0;
  const DmaEntryField* fields = dma_GetEntryFields(type, &count);
  for (size_t i = 0; i < count; ++i) {
    const DmaEntryField& f = fields[i];
    if (f.type == DDM_WSTR || f.type == DDM_LOGFONT) {
      WORD slotType = 0, exchange = 0, area = 0;
      LONG width = 0, maxBytes = 0;
      BYTE* field = nullptr;
      ULONGLONG offset = 0;
      if (ddm_LookupSetting(f.settingId, &slotType, &exchange, &width, &maxBytes, context->settings,
                            context->printerData, &field, &offset, &area) != DDM_OK ||
          field == nullptr || slotType != f.type || maxBytes <= 0) {
        return DMA_ERR_FAILED;
      }
      const size_t bytes = static_cast<size_t>(maxBytes) < f.size ? static_cast<size_t>(maxBytes) : f.size;
      std::memset(entry + f.offset, 0, f.size);
      std::memcpy(entry + f.offset, field, bytes);
      continue;
    }
    WORD valueType = 0;
    LONG size = 0;
    WORD area = 0;
    BYTE value[kDdmValueSlotBytes] = {};
    if (dma_GetValue(f.settingId, context->settings, context->printerData, &valueType, &size, value, &area) !=
        DDM_OK) {
      return DMA_ERR_FAILED;
    }
    std::memcpy(entry + f.offset, value, f.size);
  }
  return DMA_OK;
}

// Reads the four margin settings (caller order) and writes them into the entry in stored order.
[[nodiscard]] LONG StoreMargins(DmaContext* context, BYTE* entry)
{
  size_t count = 0;
  const DmaEntryField* fields = dma_GetEntryFields(DMA_TYPE_PAPER_MARGIN, &count);
  LONG caller[MARGIN_SIDES] = {};
  for (size_t i = 0; i < count && i < MARGIN_SIDES; ++i) {
    WORD type = 0;
    LONG size = 0;
    WORD area = 0;
    BYTE value[kDdmValueSlotBytes] = {};
    if (dma_GetValue(fields[i].settingId, context->settings, context->printerData, &type, &size, value, &area) !=
        DDM_OK) {
      return DMA_ERR_FAILED;
    }
    caller[i] = ddm_TypedValueAsInt(type, value);
  }
  int orientation = 0;
  LONG stored[MARGIN_SIDES] = {};
  if (!ReadOrientation(context, &orientation) ||
      store_ConvertMarginOrder(MARGIN_TO_STORED, orientation, stored, caller) != MARGIN_OK) {
    return DMA_ERR_FAILED;
  }
  std::memcpy(entry + kMarginOffset, stored, sizeof stored);
  return DMA_OK;
}

// The name of a new or refreshed entry, checked before anything is written.
struct PreparedName {
  WCHAR wide[kLongestNameBytes / 2] = {};
  size_t chars = 0;
  WORD paperId = 0;
};

[[nodiscard]] LONG PrepareName(const DmaContext* context, DWORD type, LPCSTR name, PreparedName* out)
{
  if (type == DMA_TYPE_FAX_RECIPIENT) return context->faxList != nullptr ? DMA_OK : DMA_ERR_FAILED;
  if (name == nullptr) return DMA_ERR_FAILED;
  if (type == DMA_TYPE_PAPER_MARGIN) {
    const size_t length = strnlen(name, kPaperNameChars + 1);
    if (length > kPaperNameChars || name[0] < '0' || name[0] > '9') return DMA_ERR_FAILED;
    DWORD id = 0;
    for (size_t i = 0; i < length && name[i] >= '0' && name[i] <= '9'; ++i) id = id * 10 + (name[i] - '0');
    if (id < 1 || id > kHighestPaperId) return DMA_ERR_FAILED;
    out->paperId = static_cast<WORD>(id);
    return DMA_OK;
  }
  const DmaEntryField* field = NameField(type);
  if (field == nullptr) return DMA_ERR_FAILED;
  // A double-byte code page spends at most two bytes on a character: a longer text cannot fit the field.
  const size_t fieldChars = field->size / 2;
  const size_t bytes = strnlen(name, fieldChars * 2 + 1);
  if (bytes > fieldChars * 2) return DMA_ERR_FAILED;
  if (bytes == 0) return DMA_OK;
  const int needed = MultiByteToWideChar(CP_ACP, 0, name, static_cast<int>(bytes), nullptr, 0);
  if (needed <= 0 || static_cast<size_t>(needed) + 1 > fieldChars) return DMA_ERR_FAILED;
  const int n = MultiByteToWideChar(CP_ACP, 0, name, static_cast<int>(bytes), out->wide, needed);
  if (n != needed) return DMA_ERR_FAILED;
  out->chars = static_cast<size_t>(n);
  return DMA_OK;
}

void WriteName(DmaContext* context, DWORD type, BYTE* entry, const PreparedName& name)
{
  if (type == DMA_TYPE_FAX_RECIPIENT) {
    std::memcpy(context->faxList + kDmaFaxTagOffset, kFaxListTag, kDmaFaxTagBytes);
    return;
  }
  if (type == DMA_TYPE_PAPER_MARGIN) {
    std::memcpy(entry, &name.paperId, sizeof name.paperId);
    return;
  }
  const DmaEntryField* field = NameField(type);
  std::memset(entry + field->offset, 0, field->size);
  std::memcpy(entry + field->offset, name.wide, name.chars * 2);
}

}  // namespace

MIREL_EXPORT DMARESULT DMA_AccessibleData(DmaContext* context, DWORD type, LPCSTR name)
{
  if (context == nullptr) return DMA_ERR_FAILED;
  if (!IsEntryType(type)) return DMA_ERR_ENTRY_TYPE;
  const DmaEntryList& list = *ListOf(context, type);
  if (!ListUsable(list, type)) return DMA_ERR_FAILED;

  DWORD index = 0;
  if (type == DMA_TYPE_FAX_RECIPIENT) {
    const DWORD position = PositionOf(name);
    if (position < 1 || position > list.count) return DMA_ERR_RECIPIENT;
    index = position - 1;
    if (list.states[index] == kDmaEntryEmpty || list.states[index] == kDmaEntryDeleted) return DMA_ERR_RECIPIENT;
  } else {
    if (name == nullptr) return DMA_ERR_FAILED;
    const LONG found = FindByName(list, type, name, kLoadMask);
    if (found < 0) return NotFoundCode(type);
    index = static_cast<DWORD>(found);
  }

  const BYTE* entry = EntryAt(list, index);
  if (type != DMA_TYPE_PAPER_MARGIN) return LoadFields(context, type, entry);

  // Margins are kept in stored order; the settings hold them in the order of the current orientation.
  BYTE converted[kDmaPaperMarginSize];
  std::memcpy(converted, entry, sizeof converted);
  LONG stored[MARGIN_SIDES];
  LONG caller[MARGIN_SIDES] = {};
  std::memcpy(stored, entry + kMarginOffset, sizeof stored);
  int orientation = 0;
  if (!ReadOrientation(context, &orientation) ||
      store_ConvertMarginOrder(MARGIN_FROM_STORED, orientation, stored, caller) != MARGIN_OK) {
    return DMA_ERR_FAILED;
  }
  std::memcpy(converted + kMarginOffset, caller, sizeof caller);
  return LoadFields(context, type, converted);
}

MIREL_EXPORT DMARESULT DMA_ApplyData(DmaContext* context, DWORD type, DWORD mode, LPCSTR name)
{
  if (context == nullptr) return DMA_ERR_FAILED;
  if (!IsEntryType(type)) return DMA_ERR_ENTRY_TYPE;
  if (mode != kDmaApplyByName && mode != kDmaApplyLast) return DMA_ERR_APPLY_MODE;
  DmaEntryList& list = *ListOf(context, type);
  if (!ListUsable(list, type)) return DMA_ERR_FAILED;
  // The name is checked first: an entry is never filled, or marked valid, under a name it cannot carry.
  PreparedName entryName;
  if (const LONG status = PrepareName(context, type, name, &entryName); status != DMA_OK) return status;

  DWORD index = 0;
  if (mode == kDmaApplyLast) {
    if (list.count == 0) return type == DMA_TYPE_FAX_RECIPIENT ? DMA_ERR_RECIPIENT : DMA_ERR_FAILED;
    index = list.count - 1;
  } else if (type == DMA_TYPE_FAX_RECIPIENT) {
    const DWORD position = PositionOf(name);
    if (position < 1 || position > list.count || list.states[position - 1] == kDmaEntryEmpty) {
      return DMA_ERR_RECIPIENT;
    }
    index = position - 1;
  } else {
    const LONG found = FindByName(list, type, name, kAnyMask);
    if (found < 0) return NotFoundCode(type);
    index = static_cast<DWORD>(found);
  }

  BYTE* entry = EntryAt(list, index);
  const LONG filled = type == DMA_TYPE_PAPER_MARGIN ? StoreMargins(context, entry) : StoreFields(context, type, entry);
  if (filled != DMA_OK) return filled;
  WriteName(context, type, entry, entryName);
  list.states[index] = kDmaEntryValid;
  return DMA_OK;
}

MIREL_EXPORT DMARESULT DMA_DeleteData(DmaContext* context, DWORD type, LPCSTR name)
{
  if (context == nullptr) return DMA_ERR_FAILED;
  if (!IsEntryType(type) || type == DMA_TYPE_FAX_RECIPIENT) return DMA_ERR_ENTRY_TYPE;
  DmaEntryList& list = *ListOf(context, type);
  if (!ListUsable(list, type) || name == nullptr) return DMA_ERR_FAILED;
  const LONG found = FindByName(list, type, name, kAnyMask);
  if (found < 0) return NotFoundCode(type);
  list.states[found] = kDmaEntryDeleted;
  return DMA_OK;
}

MIREL_EXPORT DMARESULT DMA_GetNameFromInfo(const BYTE* entry, DWORD type, DWORD* length, LPSTR buffer)
{
  if (type != DMA_TYPE_STAMP && type != DMA_TYPE_FAX_SENDER && type != DMA_TYPE_FAX_SENDER_EX &&
      type != DMA_TYPE_PAPER_MARGIN) {
    return DMA_ERR_ENTRY_TYPE;
  }
  if (entry == nullptr || length == nullptr) return DMA_ERR_FAILED;
  CHAR name[kLongestAnsiName * 2 + 1] = {};
  const int n = EntryName(entry, type, name, sizeof name);
  if (n < 0) return DMA_ERR_FAILED;
  const DWORD needed = static_cast<DWORD>(n) + 1;
  if (buffer == nullptr || *length < needed) {
    *length = needed;
    return DMA_ERR_BUFFER;
  }
  std::memcpy(buffer, name, needed);
  return DMA_OK;
}

MIREL_EXPORT DMARESULT DMA_GetFaxAddressNum(const BYTE* faxList, WORD* count)
{
  if (faxList == nullptr || count == nullptr) return DMA_ERR_FAILED;
  if (std::memcmp(faxList + kDmaFaxTagOffset, kFaxListTag, kDmaFaxTagBytes) != 0) return DMA_ERR_FAILED;
  std::memcpy(count, faxList + kDmaFaxCountOffset, sizeof *count);
  return DMA_OK;
}

MIREL_EXPORT DMARESULT DMA_SetFaxAddressNum(DmaContext* context, LONG count, DWORD relative)
{
  if (context == nullptr || context->faxList == nullptr) return DMA_ERR_FAILED;
  LONGLONG total = count;
  if (relative != 0) {
    WORD type = 0;
    LONG size = 0;
    WORD area = 0;
    BYTE value[kDdmValueSlotBytes] = {};
    if (dma_GetValue(kFaxCountSetting, context->settings, context->printerData, &type, &size, value, &area) !=
        DDM_OK) {
      return DMA_ERR_FAILED;
    }
    total += ddm_TypedValueAsUInt(type, value);
  }
  // A count beyond the recipient entries would make every later reader of the list run past them.
  if (total < 0 || total > LONGLONG{context->recipients.count} || total > 0xFFFF) return DMA_ERR_FAILED;
  const WORD newCount = static_cast<WORD>(total);
  BYTE value[kDdmValueSlotBytes] = {};
  std::memcpy(value, &newCount, sizeof newCount);
  if (dma_SetValue(kFaxCountSetting, context->settings, context->printerData, DDM_USHORT, sizeof newCount, value) !=
      DDM_OK) {
    return DMA_ERR_FAILED;
  }
  std::memcpy(context->faxList + kDmaFaxCountOffset, &newCount, sizeof newCount);
  return DMA_OK;
}
