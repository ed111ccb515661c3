// Get and set by setting id over the dictionary's tables, their follow-up rules and the access layer on top.

#include "settings/setting_dictionary.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <cstdio>

#include "settings/model_db.h"
#include "settings/placement_geometry.h"

namespace {

// Fields the primitives touch directly (area 0 offsets).
constexpr size_t kPrintQualityOffset = 90;    // dmPrintQuality, the high half of id 14
constexpr size_t kYResolutionOffset = 96;     // dmYResolution, the low half of id 14
constexpr size_t kFont1Escapement = 596;
constexpr size_t kFont1Orientation = 600;
// Setting 364 also keeps its rotation in two members. Only the second needs an offset here,
// because the first is reached through the slot table.
constexpr size_t kFont2Orientation = 828;

constexpr WORD kIdResolutionPair = 14;
constexpr WORD kIdOrientation = 7;
constexpr WORD kIdPrintQuality = 20;
constexpr WORD kIdEdgeDevice = 267;
constexpr WORD kIdEdgePosition = 325;
constexpr WORD kIdStaplePage = 326;
constexpr WORD kIdPunchPage = 344;
constexpr WORD kIdPagesPerSheet = 295;
constexpr WORD kIdFont1Rotation = 311;
constexpr WORD kIdFont2Rotation = 364;
constexpr WORD kIdInvertedBit = 1284;
constexpr WORD kIdFirstLane = 392;
constexpr WORD kIdLastLane = 403;
constexpr WORD kIdColourMode = 270;
constexpr WORD kIdLayoutMode = 293;
constexpr WORD kIdQualityMode = 271;
constexpr WORD kIdHighQualityFlag = 346;
constexpr WORD kIdJobTypeFlag = 336;
constexpr WORD kIdPdlVersion = 8205;
constexpr WORD kIdCustomWidth = 1863;
constexpr WORD kIdCustomLength = 1864;
constexpr WORD kIdPaperLength = 9;
constexpr WORD kIdPaperWidth = 10;
constexpr WORD kIdCustomFromDevmode = 5200;

constexpr WORD kIdJobType = 334;
constexpr WORD kModelTypeItem = 23;
// Both model types are results of mdb_GetModelType, so they are one above the header byte: 2
// stands for byte 1 and 4 for byte 3.
constexpr int kModelTypeFax = 2;
constexpr int kModelTypeMixed = 4;
constexpr LONG kJobTypeFax = 5;

constexpr LONG kHighQualityDpi = 600;
constexpr DWORD kForcedPdlVersion = 0x01010802;

// The renderer carries no dictionary; its get and set by id go through the data-access library.
#if !defined(MIREL_BUILD_RENDER)
// The four runs of bit-flag ids (a bit id's value is its bit, whatever its exchange type).
bool IsBitId(WORD id) {
  return (id >= 1281 && id <= 1376) || (id >= 2305 && id <= 2528) || (id >= 4097 && id <= 4160) ||
         (id >= 4609 && id <= 4640);
}

// The twelve ids form groups of three, and LaneMask uses the position in the group: 397 gives (397
// - 392) % 3 = 2, so its mask is 0xFF0000.
bool IsLaneId(WORD id) { return id >= kIdFirstLane && id <= kIdLastLane; }

// Lanes 392/395/398/401 hold bits 0-7 of their word, the next id bits 8-15, the third bits 16-23.
DWORD LaneMask(WORD id) { return 0xFFu << (8 * ((id - kIdFirstLane) % 3)); }

// Texts and font records count 8 because their slot carries an offset or a pointer, not the
// content. A width of 0 means an unknown type, which ddm_LookupSetting turns into a failure.
LONG TypeWidth(WORD type) {
  switch (type) {
    case DDM_BOOL:
    case DDM_LONG:
    case DDM_ULONG:
    case DDM_FLONG: return 4;
    case DDM_SHORT:
    case DDM_USHORT: return 2;
    case DDM_WSTR:
    case DDM_LOGFONT: return 8;
    case DDM_BYTE: return 1;
    default: return 0;
  }
}

#endif  // !MIREL_BUILD_RENDER

// Copies through memcpy because a field may sit at an offset that is not aligned for T, where a
// plain typed read would be undefined.
template <typename T>
T Load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void Store(void* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

#if !defined(MIREL_BUILD_RENDER)
// Characters before the first zero, counting at most limit characters (texts may sit at odd offsets).
LONG TextLength(const void* text, LONG limit) {
  const BYTE* p = static_cast<const BYTE*>(text);
  LONG n = 0;
  while (n < limit && Load<WCHAR>(p + 2 * n) != 0) ++n;
  // A result equal to limit means no terminator was found; dma_GetValue relies on this to spot a
  // text that fills its field.
  return n;
}

BYTE* AreaBase(WORD area, void* settings, void* printerData) {
  switch (area) {
    case DDM_AREA_DEVMODE: return static_cast<BYTE*>(settings);
    // The null test must come before the addition, otherwise a missing buffer would yield a
    // non-null address and pass the caller's check.
    case DDM_AREA_EXTENSION: return settings ? static_cast<BYTE*>(settings) + kDdmExtensionBase : nullptr;
    case DDM_AREA_PRINTERDATA: return static_cast<BYTE*>(printerData);
    default: return nullptr;
  }
}

#endif  // !MIREL_BUILD_RENDER

// Reads a setting as a plain integer through the access layer; false when the read fails.
bool ReadInt(WORD id, void* settings, void* printerData, LONG* out) {
  // On failure *out keeps its old value. A text or font setting reads successfully as 0, since
  // ddm_TypedValueAsInt has no number for those types.
  BYTE slot[kDdmValueSlotBytes] = {};
  WORD type = 0;
  LONG size = 0;
  if (ddm_GetSettingById(id, settings, printerData, &type, &size, slot) != DDM_OK) return false;
  *out = ddm_TypedValueAsInt(type, slot);
  return true;
}

#if !defined(MIREL_BUILD_RENDER)
// The follow-up of 320 and 341: the page-relative position of the new device code goes to 326 or 344.
WORD SyncFinishingPage(WORD id, void* settings, void* printerData, WORD deviceCode) {
  // dma_SetValue has already stored the device code when it calls this, so an error returned from
  // here leaves that code in place and the page setting as it was.
  BYTE slot[kDdmValueSlotBytes] = {};
  WORD type = 0;
  WORD area = 0;
  LONG size = 0;
  if (dma_GetValue(kIdPagesPerSheet, settings, printerData, &type, &size, slot, &area) != DDM_OK) {
    return DDM_ERR_FAILED;
  }
  const WORD pages = static_cast<WORD>(ddm_TypedValueAsUInt(type, slot));
  std::memset(slot, 0, sizeof slot);
  if (dma_GetValue(kIdOrientation, settings, printerData, &type, &size, slot, &area) != DDM_OK) {
    return DDM_ERR_FAILED;
  }
  const PositionRecord record{static_cast<WORD>(ddm_TypedValueAsUInt(type, slot)), pages, deviceCode, 0};
  WORD pageCode = 0;
  if (ddm_FinishingPositionFromDevice(id, &record, &pageCode) != 0) return DDM_ERR_FAILED;
  BYTE out[kDdmValueSlotBytes] = {};
  Store<WORD>(out, pageCode);
  // This nested set goes no deeper, because neither 326 nor 344 has a follow-up rule in
  // dma_SetValue.
  return dma_SetValue(id == kStapleDeviceId ? kIdStaplePage : kIdPunchPage, settings, printerData, DDM_USHORT, 2,
                      out);
}

#endif  // !MIREL_BUILD_RENDER

}  // namespace

#if !defined(MIREL_BUILD_RENDER)
// Resolves an id in steps: index entry, range row, slot, then the base of the row's area. Each
// output pointer may be null, and outputs are filled as the steps succeed, so after an error some
// may be set and others not; width comes last.
WORD ddm_LookupSetting(WORD id, WORD* type, WORD* exchangeType, LONG* width, LONG* maxBytes, void* settings,
                       void* printerData, BYTE** field, ULONGLONG* offset, WORD* area) {
  const SettingIndexEntry entry = ddm_IndexOf(id);
  if (entry.row < 0) return DDM_ERR_NO_RANGE;
  const SettingRange& range = g_ddmSettingRanges[entry.row];
  if (area) *area = range.area;
  if (!range.slots) return DDM_ERR_NO_RANGE;
  // A hole inside a known range answers 16, while an id outside the ranges answers 1, so callers
  // can tell the two apart.
  if (entry.slot == kDdmNoSlot) return DDM_ERR_FAILED;
  const SettingSlot& slot = range.slots[entry.slot];
  if (type) *type = static_cast<WORD>(slot.type);
  if (exchangeType) *exchangeType = static_cast<WORD>(slot.exchangeType);
  if (maxBytes) *maxBytes = slot.maxBytes;
  if (offset) *offset = slot.offset;
  BYTE* base = AreaBase(range.area, settings, printerData);
  // With the buffer missing, the field is set to null before the failure is returned, so no stale
  // address is left behind.
  if (field) *field = base ? base + slot.offset : nullptr;
  if (!base) return DDM_ERR_FAILED;
  const LONG w = TypeWidth(static_cast<WORD>(slot.type));
  if (w == 0) return DDM_ERR_FAILED;
  if (width) *width = w;
  return DDM_OK;
}

// The id plays no part in the result. For a type without width, *width is left untouched.
BOOL ddm_GetTypeWidth(WORD id, WORD type, LONG* width) {
  const LONG w = TypeWidth(type);
  if (w == 0) return 0;
  if (width) *width = w;
  return 1;
}

// Looks the id up, builds the value in a local slot according to the kind of id, then hands it out
// in the exchange type if there is one. The caller's value needs the full 8 bytes, because the
// bytes copied follow the field's width and not just the reported one.
extern "C" WORD dma_GetValue(WORD id, void* settings, void* printerData, WORD* type, LONG* size, void* value,
                             WORD* area) {
  if (!type || !size || !value || !area) return DDM_ERR_FAILED;
  WORD slotType = 0;
  WORD exchange = 0;
  LONG width = 0;
  LONG maxBytes = 0;
  BYTE* field = nullptr;
  ULONGLONG offset = 0;
  const WORD status =
      ddm_LookupSetting(id, &slotType, &exchange, &width, &maxBytes, settings, printerData, &field, &offset, area);
  if (status != DDM_OK) return status;

  // Ids 14 and 311 read at fixed offsets from settings instead of through field. For an id stored
  // in the settings buffer the lookup has already failed on a null pointer.
  const BYTE* record = static_cast<const BYTE*>(settings);
  // The rotation is one value kept in two members; a record where they differ has no valid rotation.
  if (id == kIdFont1Rotation && Load<LONG>(record + kFont1Escapement) != Load<LONG>(record + kFont1Orientation)) {
    return DDM_ERR_FAILED;
  }

  BYTE own[kDdmValueSlotBytes] = {};
  LONG ownWidth = width;
  if (id == kIdResolutionPair) {
    // (quality << 16) + y with both halves signed: a negative y borrows from the quality's half, and writing
    // the value back gives the same two fields.
    const int64_t sum = static_cast<int64_t>(Load<SHORT>(record + kPrintQualityOffset)) * 65536 +
                        Load<SHORT>(record + kYResolutionOffset);
    // Quality 600 with y 600 gives 600 * 65536 + 600 = 39322200. Quality 600 with y -1 gives
    // 0x0257FFFF, where the upper half reads 599 because of the borrow.
    const auto pair = static_cast<DWORD>(static_cast<uint64_t>(sum) & 0xFFFFFFFFu);
    Store<DWORD>(own, pair);
    ownWidth = 4;
  } else if (IsLaneId(id)) {
    // The lane is masked but not shifted down: with the word 0x00123456, id 393 reads as 0x3400,
    // not 0x34. dma_SetValue expects the same position.
    Store<DWORD>(own, Load<DWORD>(field) & LaneMask(id));
    ownWidth = 4;
  } else if (IsBitId(id)) {
    DWORD mask = 0;
    if (!ddm_LookupSettingBit(id, &mask)) return DDM_ERR_FAILED;
    bool set = (Load<DWORD>(field) & mask) != 0;
    // This flag is stored the other way round: a set bit reads as 0 and a clear bit as 1. The
    // write branch inverts it as well.
    if (id == kIdInvertedBit) set = !set;
    Store<DWORD>(own, set ? 1u : 0u);
    ownWidth = 4;
  } else if (slotType == DDM_WSTR || slotType == DDM_LOGFONT) {
    // Only the offset goes out here; ddm_GetSettingById adds the area base to make it an address,
    // which is why the area is returned too.
    Store<ULONGLONG>(own, offset);
    ownWidth = 8;
  } else {
    std::memcpy(own, field, static_cast<size_t>(width));
  }

  const WORD reportedType = exchange ? exchange : slotType;
  const LONG reportedWidth = TypeWidth(reportedType);
  // Clearing the reported width first fills a narrower field up with zeros, not with its sign: a
  // SHORT of -1 handed out as LONG reads as 65535.
  std::memset(value, 0, static_cast<size_t>(reportedWidth));
  std::memcpy(value, own, static_cast<size_t>(ownWidth));
  *type = reportedType;
  *size = reportedWidth;
  if (slotType == DDM_WSTR) {
    // A text without a terminator inside its field reports the field's size, never bytes beyond it.
    const LONG chars = TextLength(field, maxBytes / 2);
    *size = chars < maxBytes / 2 ? 2 * chars + 2 : maxBytes;
  } else if (slotType == DDM_LOGFONT) {
    *size = kDdmLogfontBytes;
  }
  return DDM_OK;
}

// Type, size and pointer are checked before the first write, so a refused value changes nothing.
// After the main field is stored, the switch at the end updates dependent fields, some of them by
// calling this function again.
extern "C" WORD dma_SetValue(WORD id, void* settings, void* printerData, WORD type, LONG size, const void* value) {
  if (!value) return DDM_ERR_FAILED;
  WORD slotType = 0;
  WORD exchange = 0;
  LONG width = 0;
  LONG maxBytes = 0;
  BYTE* field = nullptr;
  ULONGLONG offset = 0;
  WORD area = 0;
  const WORD status =
      ddm_LookupSetting(id, &slotType, &exchange, &width, &maxBytes, settings, printerData, &field, &offset, &area);
  if (status != DDM_OK) return status;

  // For a bit flag without an exchange type the caller's size is ignored, as its value is a flag
  // and not the width of a field.
  if (IsBitId(id) && exchange == 0) size = 4;
  LONG expected = 0;
  if (type == slotType) {
    expected = TypeWidth(slotType);
  } else if (exchange != 0 && type == exchange) {
    expected = TypeWidth(exchange);
  } else {
    return DDM_ERR_TYPE;
  }

  const void* source = nullptr;  // text or font record
  LONG bytes = width;
  if (type == DDM_WSTR) {
    source = Load<const void*>(value);
    if (!source) return DDM_ERR_FAILED;
    // The stated size alone can refuse a text, however short it is: for a 64-byte field, size 66
    // fails even if the text has three characters.
    if (size > maxBytes) return DDM_ERR_TOO_LONG;
    // Never read the caller's text past the size it states.
    const LONG limit = (size < 0 ? 0 : size) / 2;
    // The terminator must lie within the stated size. Three characters with size 8 give a limit of
    // 4 and a length of 8, which fits; with size 6 the limit is 3, the length is still 8, and the
    // text is refused.
    const LONG length = 2 * TextLength(source, limit < maxBytes / 2 ? limit : maxBytes / 2) + 2;
    if (length > maxBytes || length > size) return DDM_ERR_TOO_LONG;
    bytes = length;
  } else if (type == DDM_LOGFONT) {
    source = Load<const void*>(value);
    if (!source) return DDM_ERR_FAILED;
    if (size > kDdmLogfontBytes) return DDM_ERR_TOO_LONG;
    if (size < 0) return DDM_ERR_SIZE;
    // A shorter record is accepted; only its own bytes are copied, the rest of the field stays.
    bytes = size;
  } else if (size != expected) {
    return DDM_ERR_SIZE;
  }

  // Low 32 bits of the value as stated (a narrower stated type contributes only its own bytes).
  DWORD scalar = 0;
  if (source == nullptr) std::memcpy(&scalar, value, static_cast<size_t>(expected < 4 ? expected : 4));

  BYTE* record = static_cast<BYTE*>(settings);
  if (id == kIdResolutionPair) {
    // The inverse of the sum: take y's signed half off before the quality is shifted down.
    const auto y = static_cast<int64_t>(static_cast<SHORT>(scalar & 0xFFFFu));
    // For 0x0257FFFF the low half is -1; taking it off gives 0x02580000, and the shift returns
    // quality 600. Shifting without the subtraction would store 599.
    Store<WORD>(record + kPrintQualityOffset, static_cast<WORD>((static_cast<int64_t>(scalar) - y) >> 16));
  } else if (IsLaneId(id)) {
    const DWORD mask = LaneMask(id);
    // The value must already sit in its lane, and the other lanes survive: id 393 with 0x9900
    // turns 0x00123456 into 0x00129956.
    Store<DWORD>(field, (Load<DWORD>(field) & ~mask) | (scalar & mask));
  } else if (IsBitId(id)) {
    DWORD mask = 0;
    if (!ddm_LookupSettingBit(id, &mask)) return DDM_ERR_FAILED;
    // Only the low byte decides, so 0x100 clears the flag.
    bool set = (scalar & 0xFFu) != 0;
    // The inverted flag looks at bit 0 alone: 1 clears the stored bit, while 0 or 2 sets it.
    if (id == kIdInvertedBit) set = (scalar & 1u) == 0;
    const DWORD word = Load<DWORD>(field);
    Store<DWORD>(field, set ? (word | mask) : (word & ~mask));
  } else if (source) {
    // For a text, bytes covers the characters and the terminator; whatever the field held after
    // that stays.
    std::memcpy(field, source, static_cast<size_t>(bytes));
  } else {
    // The count is the field's own width even when the value came in the exchange type, so value
    // must have that many readable bytes. A zeroed 8-byte slot meets this.
    std::memcpy(field, value, static_cast<size_t>(width));
  }

  switch (id) {
    case kIdResolutionPair:
      // The branch above stored only the quality half of id 14; this line completes the pair.
      Store<WORD>(record + kYResolutionOffset, static_cast<WORD>(scalar & 0xFFFFu));
      return DDM_OK;
    case kIdFont1Rotation:
      // Both members must stay equal, because dma_GetValue refuses to read 311 when they differ.
      std::memcpy(record + kFont1Orientation, value, 4);
      return DDM_OK;
    case kIdFont2Rotation:
      std::memcpy(record + kFont2Orientation, value, 4);
      return DDM_OK;
    case kIdEdgeDevice: {
      WORD position = 0;
      // The new device code is already stored at this point, so a code without a matching position
      // returns an error but stays in the field.
      if (ddm_EdgePositionFromDevice(static_cast<WORD>(scalar & 0xFFFFu), &position) != 0) return DDM_ERR_FAILED;
      BYTE out[kDdmValueSlotBytes] = {};
      Store<WORD>(out, position);
      return dma_SetValue(kIdEdgePosition, settings, printerData, DDM_USHORT, 2, out);
    }
    case kStapleDeviceId:
    case kPunchDeviceId:
      return SyncFinishingPage(id, settings, printerData, static_cast<WORD>(scalar & 0xFFFFu));
    default:
      return DDM_OK;
  }
}

WORD ddm_GetSettingById(WORD id, void* settings, void* printerData, WORD* type, LONG* size, void* value) {
  if (id == kDdmAlwaysOnId) {
    if (!type || !size || !value) return DDM_ERR_FAILED;
    // This id has no storage, so it is answered before any lookup and works with both buffers
    // null.
    std::memset(value, 0, kDdmValueSlotBytes);
    Store<BOOL>(value, 1);
    *type = DDM_BOOL;
    *size = 4;
    return DDM_OK;
  }
  WORD area = 0;
  const WORD status = dma_GetValue(id, settings, printerData, type, size, value, &area);
  if (status == DDM_OK && (*type == DDM_WSTR || *type == DDM_LOGFONT)) {
    // The base cannot be null here, since dma_GetValue succeeded with the same two buffers. The
    // address points into the caller's record and is valid only as long as that record is.
    BYTE* address = AreaBase(area, settings, printerData) + Load<ULONGLONG>(value);
    std::memset(value, 0, kDdmValueSlotBytes);
    Store<BYTE*>(value, address);
  }
  return status;
}

WORD ddm_SetSettingById(WORD id, void* settings, void* printerData, WORD type, LONG size, const void* value) {
  // Texts and fonts travel as pointers here and in ddm_GetSettingById alike, so a slot filled by a
  // get can be passed straight to a set, as ddm_SyncCustomPaperSize does.
  return dma_SetValue(id, settings, printerData, type, size, value);
}

#endif  // !MIREL_BUILD_RENDER

ULONGLONG ddm_GetSettingValue(void* settings, void* printerData, WORD id, WORD expectedType) {
  if (!settings) return 0;
  LONG expectedSize = 0;
  switch (expectedType) {
    case DDM_BOOL:
    case DDM_LONG:
    case DDM_ULONG: expectedSize = 4; break;
    case DDM_SHORT:
    case DDM_USHORT: expectedSize = 2; break;
    case DDM_BYTE: expectedSize = 1; break;
    // A text has no fixed size, so -1 switches the size check off.
    case DDM_WSTR: expectedSize = -1; break;
    default: return 0;
  }
  BYTE slot[kDdmValueSlotBytes] = {};
  WORD type = 0;
  LONG size = 0;
  if (ddm_GetSettingById(id, settings, printerData, &type, &size, slot) != DDM_OK) return 0;
  // Only sizes are compared, not types: a caller that expects LONG also gets a ULONG or BOOL
  // setting.
  if (expectedSize >= 0 && size != expectedSize) return 0;
  // The slot started zeroed, so narrow values are widened with zeros: a SHORT of -1 comes back as
  // 0xFFFF. For a text the result is its address.
  return Load<ULONGLONG>(slot);
}

#if !defined(MIREL_BUILD_RENDER)
int ddm_SetSettingArgs(void* settings, void* printerData, WORD id, WORD type, LONG size, ...) {
  if (!settings) return -1;
  BYTE slot[kDdmValueSlotBytes] = {};
  va_list args;
  va_start(args, size);
  if (type == DDM_WSTR || type == DDM_LOGFONT) {
    // The slot must hold the pointer itself, because dma_SetValue loads the text or record address
    // from it.
    Store<const void*>(slot, va_arg(args, const void*));
  } else {
    // Every scalar type is passed promoted to int; its low bytes are the value.
    Store<int>(slot, va_arg(args, int));
  }
  va_end(args);
  return dma_SetValue(id, settings, printerData, type, size, slot) == DDM_OK ? 0 : -1;
}

BOOL ddm_SetSettingTyped(WORD id, void* settings, void* printerData, LONG size, WORD type, const void* value) {
  if (!value) return 0;
  // For a text this counts the characters, so the slot must point to a terminated string. A null
  // text gives size 0 and is then refused by dma_SetValue.
  if (size == -1) size = ddm_GetValueSize(value, type, -1);
  return dma_SetValue(id, settings, printerData, type, size, value) == DDM_OK ? 1 : 0;
}

#endif  // !MIREL_BUILD_RENDER

LONG ddm_GetValueSize(const void* value, WORD type, LONG length) {
  switch (type) {
    case DDM_BOOL:
    case DDM_LONG:
    case DDM_ULONG:
    case DDM_FLONG: return 4;
    case DDM_SHORT:
    case DDM_USHORT: return 2;
    case DDM_BYTE: return 1;
    case DDM_LOGFONT: return kDdmLogfontBytes;
    case DDM_WSTR: {
      // A given length is returned unchanged, so it must be in bytes with the terminator included.
      // Other types ignore it.
      if (length != -1) return length;
      const WCHAR* text = value ? Load<const WCHAR*>(value) : nullptr;
      if (!text) return 0;
      LONG n = 0;
      while (text[n] != 0) ++n;
      // Two characters give 2 * 2 + 2 = 6 bytes.
      return 2 * n + 2;
    }
    default: return 0;
  }
}

LONG ddm_TypedValueAsInt(WORD type, const void* value) {
  return static_cast<LONG>(ddm_TypedValueAsUInt(type, value));
}

DWORD ddm_TypedValueAsUInt(WORD type, const void* value) {
  if (!value) return 0;
  switch (type) {
    case DDM_BOOL:
    case DDM_LONG:
    case DDM_ULONG:
    case DDM_FLONG: return Load<DWORD>(value);
    // SHORT keeps its sign through the widening, so -1 becomes 0xFFFFFFFF and ddm_TypedValueAsInt
    // returns -1 again; a USHORT of 0xFFFF stays 65535.
    case DDM_SHORT: return static_cast<DWORD>(static_cast<LONG>(Load<SHORT>(value)));
    case DDM_USHORT: return Load<WORD>(value);
    case DDM_BYTE: return Load<BYTE>(value);
    default: return 0;
  }
}

BOOL ddm_StoreSettingValue(WORD type, void* slot, const void* value) {
  if (!slot || !value) return 0;
  LONG width = 0;
  switch (type) {
    case DDM_SHORT:
    case DDM_USHORT: width = 2; break;
    case DDM_BYTE: width = 1; break;
    case DDM_BOOL:
    case DDM_LONG:
    case DDM_ULONG:
    case DDM_FLONG: width = 4; break;
    case DDM_WSTR:
      std::memset(slot, 0, 4);
      // Here value is the text pointer itself, whereas for the number types it points to the
      // number. The slot therefore needs 8 bytes for a text on a 64-bit build, but 4 for a number.
      Store<const void*>(slot, value);
      return 1;
    default: return 0;
  }
  // All four bytes are cleared first so that a BYTE or SHORT leaves no remains of an earlier value
  // above it.
  std::memset(slot, 0, 4);
  std::memcpy(slot, value, static_cast<size_t>(width));
  return 1;
}

// The result 2 means not comparable, so a caller must not take any positive result as greater.
// Signedness follows the type: 0x80000000 against 1 is greater as ULONG but smaller as LONG.
int ddm_CompareSettingValue(WORD type, const void* a, const void* b) {
  if (!a || !b) return 2;
  auto order = [](auto x, auto y) { return x == y ? 0 : (x > y ? 1 : -1); };
  switch (type) {
    case DDM_BOOL:
    case DDM_LONG:
    case DDM_FLONG: return order(Load<LONG>(a), Load<LONG>(b));
    case DDM_SHORT: return order(Load<SHORT>(a), Load<SHORT>(b));
    case DDM_USHORT: return order(Load<WORD>(a), Load<WORD>(b));
    case DDM_ULONG: return order(Load<DWORD>(a), Load<DWORD>(b));
    case DDM_BYTE: return order(Load<BYTE>(a), Load<BYTE>(b));
    case DDM_WSTR: {
      const WCHAR* x = Load<const WCHAR*>(a);
      const WCHAR* y = Load<const WCHAR*>(b);
      if (!x || !y) return 2;
      for (;; ++x, ++y) {
        // The terminator takes part in the comparison, so a prefix sorts first: "AB" against "ABC"
        // compares 0 with 'C' and gives -1.
        if (*x != *y) return order(static_cast<WORD>(*x), static_cast<WORD>(*y));
        if (*x == 0) return 0;
      }
    }
    default: return 2;
  }
}

WCHAR* ddm_FormatValueText(WORD type, const void* value, WCHAR* text, size_t capacity) {
  if (!text || !value || capacity == 0) return nullptr;
  if (type == DDM_WSTR) {
    const WCHAR* source = Load<const WCHAR*>(value);
    if (!source) return nullptr;
    size_t n = 0;
    while (source[n] != 0) {
      // One place is kept for the terminator, so capacity 3 takes two characters. On this failure
      // the buffer already holds copied characters without a terminator and must not be used as
      // text.
      if (n + 1 >= capacity) return nullptr;
      text[n] = source[n];
      ++n;
    }
    text[n] = 0;
    return text;
  }
  LONG number = 0;
  switch (type) {
    case DDM_BOOL:
    case DDM_FLONG:
    case DDM_SHORT:
    case DDM_USHORT:
    case DDM_BYTE:
    case DDM_LONG:
    case DDM_ULONG: number = ddm_TypedValueAsInt(type, value); break;
    default: return nullptr;
  }
  // Decimal of a 32-bit value, as "%d" writes it (ULONG values above 0x7FFFFFFF come out negative, as on
  // a system whose long is 32 bits).
  char digits[16];
  const int n = std::snprintf(digits, sizeof digits, "%d", static_cast<int>(number));
  // n excludes the terminator: "-600" has n = 4 and needs capacity 5. Unlike the text branch, a
  // failure here leaves the buffer untouched.
  if (n <= 0 || static_cast<size_t>(n) >= capacity) return nullptr;
  for (int i = 0; i <= n; ++i) text[i] = static_cast<WCHAR>(digits[i]);
  return text;
}

// Sorts the id into at most one group, each tied to the layout, colour or quality setting it
// depends on. An id in no group needs no read and is reported as in force.
int ddm_GetFeatureAvailability(WORD id, void* settings, void* printerData) {
  auto in = [id](WORD first, WORD last) { return id >= first && id <= last; };
  const bool needsLayout = in(273, 277) || in(282, 288) || id == 1303 || id == 1304 || id == 1832 || id == 1833;
  const bool needsColourAndLayout = in(278, 281) || id == 291;
  const bool needsColour = in(392, 400) || id == 1317;
  const bool needsMono = id == 454 || id == 1308 || id == 1311 || id == 1318;
  const bool needsQuality = id == 1307;
  LONG value = 0;
  auto layoutOn = [&](bool* on) {
    if (!ReadInt(kIdLayoutMode, settings, printerData, &value)) return false;
    *on = value == 2 || value == 4;
    return true;
  };
  auto colourOn = [&](bool* on) {
    if (!ReadInt(kIdColourMode, settings, printerData, &value)) return false;
    *on = value != 1;  // colour mode 1 is black and white
    return true;
  };
  bool on = true;
  if (needsLayout) {
    if (!layoutOn(&on)) return 3;
  } else if (needsColourAndLayout) {
    bool colour = false;
    // Both conditions must be readable before they are combined, so a failed read gives 3 even if
    // the other one alone would rule the feature out.
    if (!colourOn(&colour) || !layoutOn(&on)) return 3;
    on = on && colour;
  } else if (needsColour) {
    if (!colourOn(&on)) return 3;
  } else if (needsMono) {
    if (!colourOn(&on)) return 3;
    on = !on;
  } else if (needsQuality) {
    if (!ReadInt(kIdQualityMode, settings, printerData, &value)) return 3;
    // Only the low byte of setting 271 counts, so 0x0108 passes as 8.
    on = (value & 0xFF) == 8;
  }
  return on ? 1 : 2;
}

int ddm_QueryEffectiveSetting(WORD id, void* settings, void* printerData, WORD* type, LONG* size, void* value) {
  if (!type || !size || !value) return 3;
  if (ddm_GetSettingById(id, settings, printerData, type, size, value) != DDM_OK) return 3;
  LONG other = 0;
  if (id == kIdHighQualityFlag) {
    // The flag holds only at print quality 600; any other quality turns it into 0. If the quality
    // cannot be read, the stored flag is returned as it is.
    if (ReadInt(kIdPrintQuality, settings, printerData, &other) && other != kHighQualityDpi) {
      std::memset(value, 0, kDdmValueSlotBytes);
    }
    return 0;
  }
  if (id == kIdPdlVersion) {
    // When setting 336 is 1, the stored version is replaced by the fixed one. A failed read of 336
    // keeps the stored version and still returns 0.
    if (ReadInt(kIdJobTypeFlag, settings, printerData, &other) && other == 1) {
      std::memset(value, 0, kDdmValueSlotBytes);
      Store<DWORD>(value, kForcedPdlVersion);
    }
    return 0;
  }
  switch (ddm_GetFeatureAvailability(id, settings, printerData)) {
    case 1: return 0;
    case 3: return 3;
    default: break;
  }
  // The off value in the width of the setting.
  size_t width = 0;
  // These ids must cover the groups in ddm_GetFeatureAvailability. An id added there but not here
  // keeps width 0, and its stored value would go out although it is unavailable.
  if (id == 273 || (id >= 392 && id <= 400) || id == 1303 || id == 1304 || id == 1307 || id == 1308 || id == 1311 ||
      id == 1317 || id == 1318) {
    width = 4;
  } else if ((id >= 274 && id <= 288) || id == 291) {
    width = 2;
  } else if (id == 454) {
    width = 1;
  } else if (id == 1832 || id == 1833) {
    width = sizeof(void*);
  }
  // Only the value is cleared; type and size still describe the stored setting. For 1832 and 1833
  // the slot becomes a null pointer, so check the pointer before using the size.
  std::memset(value, 0, width);
  return 0;
}

ULONGLONG ddm_GetEffectiveSetting(void* settings, void* printerData, WORD id, int unused) {
  BYTE slot[kDdmValueSlotBytes] = {};
  WORD type = 0;
  LONG size = 0;
  // A 4-byte setting with all bits set gives the same result as a failure;
  // ddm_QueryEffectiveSetting tells them apart.
  if (ddm_QueryEffectiveSetting(id, settings, printerData, &type, &size, slot) == 3) return 0xFFFFFFFFull;
  return Load<ULONGLONG>(slot);
}

int mdb_GetModelType(ModelDatabase* reader) {
  if (!reader) return 0;
  BYTE type = 0xFF;
  if (mdb_ReadHeaderItem(reader, kModelTypeItem, 1, 0, &type) != 0) return 0;
  return type <= 3 ? type + 1 : 0;
}

BOOL mdb_IsModelType3Or4(ModelDatabase* reader) {
  const int type = mdb_GetModelType(reader);
  return type == 3 || type == 4;
}

BOOL ddm_IsFaxJob(ModelDatabase* reader, void* settings) {
  const int type = mdb_GetModelType(reader);
  if (type == kModelTypeFax) return 1;
  if (type != kModelTypeMixed) return 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  WORD valueType = 0;
  LONG size = 0;
  // The printer data is passed as null, so this works only while setting 334 is stored in the
  // settings buffer. A failed read counts as no fax job.
  if (ddm_GetSettingById(kIdJobType, settings, nullptr, &valueType, &size, slot) != DDM_OK) return 0;
  return ddm_TypedValueAsInt(valueType, slot) == kJobTypeFax ? 1 : 0;
}

BOOL ddm_IsUserPaperSlot(int paperCode) {
  return (paperCode >= 262 && paperCode <= 266) || (paperCode >= 287 && paperCode <= 301);
}

BOOL ddm_IsUserOrCustomPaper(int paperCode) {
  return ddm_IsUserPaperSlot(paperCode) || paperCode == kDdmCustomPaper;
}

WORD ddm_UserPaperSlotIndex(int paperCode) {
  if (paperCode >= 262 && paperCode <= 266) return static_cast<WORD>(paperCode - 262);
  // The second range continues the numbering after slot 4: 287 gives 5 and 301 gives 19.
  // ddm_UserPaperCodeFromSlot is the exact inverse and must change together with it.
  if (paperCode >= 287 && paperCode <= 301) return static_cast<WORD>(paperCode - 282);
  return 0xFFFF;
}

WORD ddm_UserPaperCodeFromSlot(int slotIndex) {
  if (slotIndex >= 0 && slotIndex <= 4) return static_cast<WORD>(262 + slotIndex);
  if (slotIndex >= 5 && slotIndex <= 19) return static_cast<WORD>(282 + slotIndex);
  return 0xFFFF;
}

BOOL ddm_IsUserPaperSizeId(WORD id) { return id >= 5889 && id <= 5928; }

BOOL ddm_GetCustomPaperSize(void* settings, void* printerData, SHORT* width, SHORT* length) {
  if (!settings || !printerData || !width || !length) return 0;
  LONG l = 0;
  LONG w = 0;
  // Both reads finish before either output is written, so on failure the caller's width and length
  // keep their values.
  if (!ReadInt(kIdCustomLength, settings, printerData, &l) || !ReadInt(kIdCustomWidth, settings, printerData, &w)) {
    return 0;
  }
  *length = static_cast<SHORT>(l);
  *width = static_cast<SHORT>(w);
  return 1;
}

BOOL ddm_SyncCustomPaperSize(int direction, void* settings, void* printerData) {
  if (direction != 0 && direction != 1) return 0;
  auto copy = [&](WORD from, WORD to) {
    BYTE slot[kDdmValueSlotBytes] = {};
    WORD type = 0;
    LONG size = 0;
    if (ddm_GetSettingById(from, settings, printerData, &type, &size, slot) != DDM_OK) return false;
    // The value is written with the type and size it was read with, so the target must accept the
    // source's type as its own or its exchange type.
    return ddm_SetSettingById(to, settings, printerData, type, size, slot) == DDM_OK;
  };
  // Length goes first, and a failure stops the chain: if the width copy fails, the length has
  // already been changed.
  if (direction == 0) return copy(kIdCustomLength, kIdPaperLength) && copy(kIdCustomWidth, kIdPaperWidth);
  return copy(kIdPaperLength, kIdCustomLength) && copy(kIdPaperWidth, kIdCustomWidth);
}

BOOL ddm_IsCustomSizeFromDevmode(void* settings, void* printerData) {
  if (!settings || !printerData) return 0;
  LONG value = 0;
  if (!ReadInt(kIdCustomFromDevmode, settings, printerData, &value)) return 0;
  // The stored number is returned as it is, so test for non-zero and do not compare with 1.
  return value;
}

