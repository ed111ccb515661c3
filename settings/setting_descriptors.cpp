// Setting descriptors: group tables, behaviours and handlers, default lookup, validation and reset by id.

#include "settings/setting_descriptors.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "settings/default_settings.h"
#include "settings/devmode_emulation.h"
#include "settings/driver_context.h"
#include "settings/model_config.h"
#include "settings/model_db.h"
#include "settings/paper_list.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "settings/stamps.h"
#include "settings/system_utils.h"
#include "win/memory.h"
#include "win/records.h"
#include "win/resource.h"

namespace {

// ---- Limits and ids ------------------------------------------------------------------------------------------

constexpr LONG kDeviceNameBytes = 64;       // dmDeviceName and dmFormName fields
constexpr LONG kDeviceNameChars = 31;       // characters kept from the printer name
// The public name fields hold 64 bytes, which is 32 characters of two bytes; one is kept for the
// terminator, so 31 remain for text.
constexpr LONG kFaceNameBytes = 64;         // 305, 358
constexpr LONG kStampNameBytes = 66;        // 298
constexpr int kResourceTextChars = 256;     // a resource text loaded for a list item or a font field
constexpr UINT kStringNoStamp = 426;        // item 0 of the stamp list

constexpr WORD kIdPaperSize = 8;
constexpr WORD kIdCopies = 12;
constexpr WORD kIdColourMode = 270;
constexpr WORD kIdColourSelect = 345;
constexpr WORD kIdFormsDatabaseOn = 5201;
// The three user paper id blocks lie back to back with 20 ids apiece: widths 5889 to 5908, lengths
// 5909 to 5928, names 5929 to 5948. BehaviourFor and HandleUserPaperSize tell them apart by these
// first ids alone, so the blocks must stay in this order and keep their size.
constexpr WORD kUserPaperWidthFirst = 5889;
constexpr WORD kUserPaperLengthFirst = 5909;
constexpr WORD kUserPaperNameFirst = 5929;
constexpr WORD kUserPaperSlots = 20;
constexpr WORD kUserPaperModelPaper = 9;    // the model paper whose size seeds the user paper slots

// Public DEVMODE field values.
constexpr LONG kOrientPortrait = 1, kOrientLandscape = 2;
constexpr LONG kColourMono = 1, kColourColour = 2;
constexpr LONG kDuplexFirst = 1, kDuplexLast = 3;

constexpr WORD kOsClassWin95 = 257;
constexpr WORD kOsClassNt4 = 513;

// HandleFixedWord receives these lists as bare pointers, which carry no length. The element count
// is typed by hand in the behaviour rows (3 here, 2 for the driver extra sizes), so adding or
// removing a value means changing the count there too.
constexpr DWORD kPublicSizes[] = {kPublicDevmodeSize, kPublicDevmodeSizeNoPanning, kDriverDevmodeSize};
constexpr DWORD kDriverExtraSizes[] = {kPrivateDevmodeSize, kHandoverDriverExtra};

// The second font record (headers, footers and page numbers of the annotation dialog, which offers no angle) starts
// from the level font of a new stamp, not from the default stamp's, which is turned by 45 degrees.
constexpr int kDefaultAnnotationFontPart = STAMP_NEW_FONT_PART;

// ---- Small helpers --------------------------------------------------------------------------------------------

LONG SlotInt(WORD type, const void* value) { return value ? ddm_TypedValueAsInt(type, value) : 0; }

// The number is stored into a zeroed local buffer and the whole slot is then overwritten, so bytes
// left over from an earlier, wider value do not survive behind a narrow one. The destination must
// therefore offer kDdmValueSlotBytes bytes, whatever the type.
void PutSlot(void* slot, WORD type, LONG number) {
  BYTE buffer[kDdmValueSlotBytes] = {};
  (void)ddm_StoreSettingValue(type, buffer, &number);
  std::memcpy(slot, buffer, sizeof buffer);
}

// The slot receives the address, not the text or font behind it, so whoever holds the slot holds
// the block. Copying bytes rather than casting keeps this valid for slots that are plain byte
// arrays without pointer alignment.
void PutPointer(void* slot, const void* pointer) {
  BYTE buffer[kDdmValueSlotBytes] = {};
  std::memcpy(buffer, &pointer, sizeof pointer);
  std::memcpy(slot, buffer, sizeof buffer);
}

// The result means something only when the slot's type is DDM_WSTR or DDM_LOGFONT; for a number
// the same bytes would be read as an address. Callers check the type first.
const void* GetPointer(const void* slot) {
  const void* pointer = nullptr;
  std::memcpy(&pointer, slot, sizeof pointer);
  return pointer;
}

// Stops at max without reading text[max], so a full field without a terminator can be measured. An
// answer equal to max means "max or more", which HandleModelName uses to notice a text that is too
// long.
LONG TextChars(const WCHAR* text, LONG max) {
  LONG n = 0;
  if (text == nullptr) return 0;
  while (n < max && text[n] != 0) ++n;
  return n;
}

// A new zero-filled global block of `bytes` holding at most the characters that fit with a terminator.
WCHAR* NewTextBlock(const WCHAR* text, LONG bytes, LONG maxChars) {
  auto* block = static_cast<WCHAR*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(bytes)));
  if (block == nullptr) return nullptr;
  // One character is held back for the terminator: 64 bytes give 64 / 2 - 1 = 31. The terminator
  // is not written explicitly, it is what remains of the zero fill of GPTR behind the copied
  // characters.
  const LONG room = bytes / static_cast<LONG>(sizeof(WCHAR)) - 1;
  const LONG n = TextChars(text, maxChars < room ? maxChars : room);
  // A null text counts as 0 characters and yields an empty block, not a failure; null from this
  // function means that the allocation failed.
  if (n > 0) std::memcpy(block, text, static_cast<size_t>(n) * sizeof(WCHAR));
  return block;
}

// A new global copy sized to the text.
WCHAR* NewTextCopy(const WCHAR* text) {
  // Text beyond 32767 characters is cut. A null text gives a block with just the terminator, so
  // callers that must tell "no text" from "empty text" test the pointer before calling.
  const LONG n = TextChars(text, 0x7FFF);
  return NewTextBlock(text, (n + 1) * static_cast<LONG>(sizeof(WCHAR)), n);
}

// Hands a text default to the caller through the handler's outputs.
int GiveText(const DdmDefaultArgs* a, WCHAR* text) {
  // Null stands for a failed allocation, which lets handlers pass the result of NewTextBlock
  // straight in. On success the block belongs to the caller, who gives it back through
  // ddm_FreeSettingDefault or ddm_FreeDescriptorDefault.
  if (text == nullptr) return 0;
  *a->type = DDM_WSTR;
  PutPointer(a->value, text);
  *a->size = (TextChars(text, 0x7FFF) + 1) * static_cast<LONG>(sizeof(WCHAR));
  return 1;
}

// The size is worked out after the slot is filled, from the stored value and its type. It cannot
// fail, so a handler can return its answer directly as "default given".
int GiveNumber(const DdmDefaultArgs* a, WORD type, LONG number) {
  *a->type = type;
  PutSlot(a->value, type, number);
  *a->size = ddm_GetValueSize(a->value, type, DDM_LENGTH_BY_TYPE);
  return 1;
}

// A default derived from something the model does not have counts as "not in the model".
void NoteAbsent(const DdmDefaultArgs* a, WORD error) {
  // The status already holds DDM_DEFAULT_FAILED when a handler runs. Raising it to "not in the
  // model" is what makes ddm_GetSettingDefault answer DDM_DEFAULT_ABSENT instead of
  // DDM_DEFAULT_ERROR after the handler returns 0.
  if (error == CTX_ERR_NOT_FOUND && a->status != nullptr) *a->status = DDM_DEFAULT_NOT_IN_MODEL;
}

bool OneOf(LONG value, const DWORD* list, size_t count) {
  // The comparison is unsigned: a negative value is turned into a large DWORD and matches only an
  // entry with the same 32 bits.
  for (size_t i = 0; i < count; ++i) {
    if (static_cast<DWORD>(value) == list[i]) return true;
  }
  return false;
}

void BuildDefaultFont(LOGFONTW* font) {
  // Cleared first because the answer of store_BuildStampFont is ignored; members it does not fill
  // are then zero rather than stack contents. Settings 357 and 358 both start from this font, so
  // the default face name agrees with the face in the default font.
  std::memset(font, 0, sizeof *font);
  (void)store_BuildStampFont(font, kDefaultAnnotationFontPart);
}

// The DEVMODE-emulation condition under which 13 and 18 accept any value.
bool EmulationAcceptsAny(DriverContext* context, void* printerData, int item) {
  // Each condition that is not met, including a setting that cannot be read, ends in false, and
  // HandleEmulated then falls back to its ordinary checks. The bypass needs active emulation,
  // printer data, a non-zero setting 5201 and a merge state of exactly 1 for the item.
  if (context == nullptr || !cfg_IsDmeActive(context->dme)) return false;
  if (printerData == nullptr) return false;
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  // Setting 5201 belongs to a group of the printer data area, which is why the settings pointer
  // can be null here.
  if (ddm_GetSettingById(kIdFormsDatabaseOn, nullptr, printerData, &type, &size, slot) != DDM_OK) return false;
  if (SlotInt(type, slot) == 0) return false;
  return dme_GetMerge(context->dme, item) == 1;
}

// The model's database default of an id as a number; false when it has none.
bool ModelDefaultNumber(DriverContext* context, WORD id, LONG* number) {
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  // Goes through the full default lookup, so an administrator's value for the id replaces the
  // database's number here as well. A text or font default still answers true, with the number 0,
  // and its block is released below. HandleColour calls this for 270 and 345, which have no
  // behaviour and so go to the database without coming back to a handler.
  if (ddm_GetSettingDefault(context, id, &type, &size, slot) != DDM_DEFAULT_FOUND) return false;
  *number = (type == DDM_WSTR || type == DDM_LOGFONT) ? 0 : SlotInt(type, slot);
  (void)ddm_FreeSettingDefault(id, slot, type);
  return true;
}

// ---- Handlers --------------------------------------------------------------------------------------------------
// Each answers the operations its row names and 0 for the others.

int HandleDeviceName(DriverContext*, WORD op, WORD, void* args) {
  if (op != DDM_OP_DEFAULT) return 0;
  auto* a = static_cast<DdmDefaultArgs*>(args);
  // Without a printer name the default is an empty name, not a failure, because NewTextBlock
  // accepts null. That is the case for calls through ddm_GetSettingDefault, which passes no name.
  return GiveText(a, NewTextBlock(a->printerName, kDeviceNameBytes, kDeviceNameChars));
}

// Fixed header words: the default and the only accepted values.
template <WORD kDefault, const DWORD* kAccepted, size_t kAcceptedCount>
int HandleFixedWord(DriverContext*, WORD op, WORD, void* args) {
  // The default is one value while validation may accept several: dmSize defaults to
  // kPublicDevmodeSize, yet the two other sizes in kPublicSizes pass as well. Both kinds of
  // validation use the same list.
  if (op == DDM_OP_DEFAULT) return GiveNumber(static_cast<DdmDefaultArgs*>(args), DDM_USHORT, kDefault);
  if (op == DDM_OP_VALIDATE || op == DDM_OP_VALIDATE_STRICT) {
    auto* a = static_cast<DdmValidateArgs*>(args);
    return OneOf(SlotInt(a->type, a->value), kAccepted, kAcceptedCount) ? 1 : 0;
  }
  return 0;
}
constexpr DWORD kSpecVersionOnly[] = {kDevmodeSpecVersion};
constexpr DWORD kDriverVersionOnly[] = {kDriverVersion};
constexpr DWORD kFormatVersionOnly[] = {kFormatVersion};

int HandleFields(DriverContext* context, WORD op, WORD, void* args) {
  if (op != DDM_OP_DEFAULT) return 0;
  DWORD mask = 0;
#if defined(MIREL_BUILD_RENDER)
  // The renderer builds no defaults (it has no dictionary to walk): no dmFields default either.
  (void)context;
  (void)args;
  return 0;
#endif
  (void)ddm_GetSupportedFields(context, &mask, DDM_FIELDS_FOR_DEFAULTS);
  // The mask starts at 0 and the answer of the call is ignored, so a call that writes nothing
  // yields a default of 0. The cast to LONG keeps the bits, and the type DDM_ULONG makes them
  // unsigned again for the reader.
  return GiveNumber(static_cast<DdmDefaultArgs*>(args), DDM_ULONG, static_cast<LONG>(mask));
}

// Validation against a small set of values (orientation, TrueType option, collate...).
template <LONG kLow, LONG kHigh>
int HandleRange(DriverContext*, WORD op, WORD, void* args) {
  if (op != DDM_OP_VALIDATE && op != DDM_OP_VALIDATE_STRICT) return 0;
  auto* a = static_cast<DdmValidateArgs*>(args);
  // Both ends are included. A missing value reads as 0, which the two ranges in use, 1 to 2 for
  // orientation and 1 to 4 for the TrueType option, refuse.
  const LONG v = SlotInt(a->type, a->value);
  return v >= kLow && v <= kHigh ? 1 : 0;
}

// The paper list has two sources. When the context has a paper form list, the count and the items
// come from it; otherwise they come from the model's options. Shape and items must test the same
// condition, or a page would ask for indexes that the other source does not have.
int HandlePaperSize(DriverContext* context, WORD op, WORD id, void* args) {
  if (context == nullptr) return 0;
  if (op == DDM_OP_LIST_SHAPE) {
    auto* a = static_cast<DdmListArgs*>(args);
    WORD shape = 0, count = 0, error = 0;
    const WCHAR* name = nullptr;
    ModelRecord* record = nullptr;
    // The model's feature is needed even with a paper form list, because the shape and the display
    // name are still taken from it; just the count is replaced.
    if (!mdb_GetFeatureInfo(context, id, &shape, &count, &name, &record, &error)) return 0;
    WCHAR* copy = name ? NewTextCopy(name) : nullptr;
    // Separates a feature without a name, which is fine, from a name that could not be copied,
    // which fails the list. The copy is made while the record is still held.
    const bool copied = name == nullptr || copy != nullptr;
    (void)mdb_ReleaseRecord(record);
    if (!copied) return 0;
    if (cfg_HasPaperFormList(context)) {
      WORD forms = 0;
      if (cfg_CountPaperFormItems(context, &forms, PFL_COUNT_ALL) != PFL_OK) {
        // The outputs are not filled until the end, so the caller does not know of the copy yet
        // and it has to be released here.
        if (copy) GlobalFree(copy);
        return 0;
      }
      count = forms;
    }
    a->shape = shape;
    a->count = count;
    a->name = copy;
    return 1;
  }
  if (op == DDM_OP_LIST_ITEM) {
    auto* a = static_cast<DdmListArgs*>(args);
    // The index is used as a WORD, and the option number below is index + 1: 65534 gives 65535,
    // while 65535 would wrap to 0.
    if (a->index < 0 || a->index > 0xFFFE) return 0;
    if (cfg_HasPaperFormList(context)) {
      WORD paper = 0;
      const WCHAR* name = nullptr;
      const auto index = static_cast<WORD>(a->index);
      if (cfg_GetPaperFormItemAt(context, index, PFL_FIELD_PAPER_ID, &paper) != PFL_OK) return 0;
      if (cfg_GetPaperFormItemAt(context, index, PFL_FIELD_NAME, &name) != PFL_OK) return 0;
      a->text = name ? NewTextBlock(name, (PFL_NAME_CHARS + 1) * sizeof(WCHAR), PFL_NAME_CHARS) : nullptr;
      if (name != nullptr && a->text == nullptr) return 0;
      a->valueType = DDM_SHORT;
      // The paper id is an unsigned WORD stored as a signed SHORT, so the bits stay but large ids
      // read as negative: 40000 becomes -25536. Comparisons with the list's value must use the
      // same type.
      PutSlot(a->value, DDM_SHORT, static_cast<SHORT>(paper));
      return 1;
    }
    ModelOptionValue* option = nullptr;
    WORD error = 0;
    // List indexes start at 0 and the model's options at 1, so the first list item reads option 1.
    if (!mdb_GetOptionValue(context, id, static_cast<WORD>(a->index + 1), &option, &error)) return 0;
    const void* value = nullptr;
    const WCHAR* text = nullptr;
    WORD type = 0;
    int ok = mdb_UnpackOptionValue(option, &value, &text, &type, nullptr);
    if (ok) {
      a->text = text ? NewTextCopy(text) : nullptr;
      if (text != nullptr && a->text == nullptr) ok = 0;
    }
    if (ok) {
      a->valueType = type;
      if (type == DDM_WSTR) {
        // A text value is handed over as the item text's own copy.
        WCHAR* copy = NewTextCopy(static_cast<const WCHAR*>(value));
        if (copy == nullptr) {
          ok = 0;
        } else {
          // From here text and value name the same block, which must be freed once. The display
          // text copied above is released first, as its pointer is about to be overwritten.
          if (a->text) GlobalFree(a->text);
          a->text = copy;
          PutPointer(a->value, copy);
        }
      } else {
        std::memset(a->value, 0, sizeof a->value);
        const LONG width = ddm_GetValueSize(value, type, DDM_LENGTH_BY_TYPE);
        // A value wider than the slot is not copied in part; the slot stays zero and the item is
        // still handed over with its type.
        if (value != nullptr && width > 0 && width <= static_cast<LONG>(sizeof a->value)) {
          std::memcpy(a->value, value, static_cast<size_t>(width));
        }
      }
    }
    // A failed item must not leave the caller a text to free. This also runs when unpacking failed
    // before the text was set, so the caller has to enter with text null.
    if (!ok && a->text) {
      GlobalFree(a->text);
      a->text = nullptr;
    }
    // The option is released last, since value and text were read out of it above. The release
    // takes the address of a base record pointer, hence the extra variable.
    ModelRecord* record = option;
    (void)mdb_ReleaseRecordRef(&record);
    return ok;
  }
  return 0;  // op 2 goes to the database by the mask; op 16 is never valid here
}

int HandlePaperDimension(DriverContext* context, WORD op, WORD id, void* args) {
  if (op != DDM_OP_DEFAULT || context == nullptr) return 0;
  WORD width = 0, length = 0, error = 0;
  // The sheet measures come from the default of the paper size feature, not from a default stored
  // under 9 or 10. When the model has no such default the reason is noted, so that the lookup can
  // answer "absent" instead of "error".
  if (!mdb_GetDefaultSize(context, kIdPaperSize, &width, &length, &error)) {
    NoteAbsent(static_cast<DdmDefaultArgs*>(args), error);
    return 0;
  }
  const WORD size = id == 9 ? length : width;  // 9 dmPaperLength, 10 dmPaperWidth
  return GiveNumber(static_cast<DdmDefaultArgs*>(args), DDM_SHORT, static_cast<SHORT>(size));
}

int HandleScale(DriverContext*, WORD op, WORD, void* args) {
  if (op != DDM_OP_VALIDATE && op != DDM_OP_VALIDATE_STRICT) return 0;
  auto* a = static_cast<DdmValidateArgs*>(args);
  // Only the sign is judged, there is no upper limit. A missing value reads as 0 and is refused.
  return SlotInt(a->type, a->value) > 0 ? 1 : 0;
}

// A list that a handler builds (copies, the stamp list, the face names) still takes the display name of the
// model's feature of the setting, so that the pages' labels and range messages name the setting rather than show
// their suffix alone. A name that cannot be copied fails the list; a missing feature leaves it unnamed.
bool FeatureName(DriverContext* context, WORD id, WCHAR** name) {
  *name = nullptr;
  WORD shape = 0, count = 0, error = 0;
  const WCHAR* text = nullptr;
  ModelRecord* record = nullptr;
  if (context == nullptr || !mdb_GetFeatureInfo(context, id, &shape, &count, &text, &record, &error)) {
    return true;
  }
  *name = text != nullptr ? NewTextCopy(text) : nullptr;
  (void)mdb_ReleaseRecord(record);
  return text == nullptr || *name != nullptr;
}

// The copies list is the model's copies feature: named by it (above), and its upper range record (option 2) is the
// list's maximum, the limit the pages' range check holds a typed count to. The header's maximum (item 4) judges
// DEVMODEs; it is the list's maximum only for a model without the feature.
// The value of the copies feature's upper range record; 0 when the model has none or it is no positive number.
LONG CopiesFeatureMaximum(DriverContext* context) {
  constexpr WORD kUpperRecord = 2;
  ModelOptionValue* option = nullptr;
  WORD error = 0;
  if (context == nullptr || !mdb_GetOptionValue(context, kIdCopies, kUpperRecord, &option, &error)) return 0;
  LONG maximum = 0;
  // A record that carries text or no value counts as "no maximum", the same as a missing record,
  // and HandleCopies then falls back to the header's number.
  if (option->valueType != DDM_WSTR && option->value.Present()) {
    BYTE slot[kDdmValueSlotBytes] = {};
    // The stored value may be shorter than the slot, so it is laid over zeros; the minimum keeps a
    // longer one from running past the slot.
    std::memcpy(slot, option->value.Data(), std::min<size_t>(option->value.size, sizeof slot));
    maximum = ddm_TypedValueAsInt(option->valueType, slot);
  }
  ModelRecord* record = option;
  (void)mdb_ReleaseRecordRef(&record);
  return maximum > 0 ? maximum : 0;
}

int HandleCopies(DriverContext* context, WORD op, WORD, void* args) {
  // Without a context the maximum is 0, so ordinary validation then refuses every count, while
  // strict validation, which does not look at the maximum, still accepts positive ones.
  const LONG maximum = context ? static_cast<LONG>(mdb_GetMaxCopies(&context->model)) : 0;
  switch (op) {
    case DDM_OP_DEFAULT: return GiveNumber(static_cast<DdmDefaultArgs*>(args), DDM_SHORT, 1);
    case DDM_OP_VALIDATE: {
      auto* a = static_cast<DdmValidateArgs*>(args);
      const LONG v = SlotInt(a->type, a->value);
      return v >= 1 && v <= maximum ? 1 : 0;
    }
    case DDM_OP_VALIDATE_STRICT: {
      auto* a = static_cast<DdmValidateArgs*>(args);
      // Strict validation asks just for a positive count. With a header maximum of 99, a count of
      // 100 fails the ordinary check above and passes here.
      return SlotInt(a->type, a->value) > 0 ? 1 : 0;
    }
    case DDM_OP_LIST_SHAPE: {
      auto* a = static_cast<DdmListArgs*>(args);
      if (!FeatureName(context, kIdCopies, &a->name)) return 0;
      a->shape = DDM_SHAPE_RANGE_STEP;
      // The range is given as three items, low, high and step, in the order of the indexes below:
      // a model with a maximum of 99 yields 1, 99, 1.
      a->count = 3;
      return 1;
    }
    case DDM_OP_LIST_ITEM: {
      auto* a = static_cast<DdmListArgs*>(args);
      static constexpr int kLow = 0, kHigh = 1, kStep = 2;
      LONG v = 0;
      switch (a->index) {
        case kLow:
        case kStep: v = 1; break;
        case kHigh: {
          // dmCopies is a SHORT: a larger maximum would wrap.
          const LONG feature = CopiesFeatureMaximum(context);
          // The feature's own limit goes before the header's, and the result is capped for the
          // SHORT. A feature value of 40000 gives 32767; a feature value of 0 with a header
          // maximum of 99 gives 99.
          v = std::min<LONG>(feature > 0 ? feature : maximum, SHRT_MAX);
          break;
        }
        default: return 0;
      }
      a->valueType = DDM_SHORT;
      PutSlot(a->value, DDM_SHORT, static_cast<SHORT>(v));
      return 1;
    }
    default: return 0;
  }
}

// 13 dmDefaultSource and 18 dmCollate.
int HandleEmulated(DriverContext* context, WORD op, WORD id, void* args) {
  if (op != DDM_OP_VALIDATE && op != DDM_OP_VALIDATE_STRICT) return 0;
  auto* a = static_cast<DdmValidateArgs*>(args);
  const bool isSource = id == 13;
  // Comes before the value is looked at: under the emulation condition even a source or collate
  // value that the model does not know is accepted.
  if (EmulationAcceptsAny(context, a->printerData, isSource ? DME_ITEM_BIN : DME_ITEM_COLLATE)) return 1;
  const LONG v = SlotInt(a->type, a->value);
  if (!isSource) return v == 0 || v == 1 ? 1 : 0;
  if (op == DDM_OP_VALIDATE_STRICT) return v > 0 ? 1 : 0;
  // The ordinary check asks the model whether it offers this source and refuses without a context;
  // the strict one above is content with a positive number.
  return context && mdb_IsValueOffered(context, id, a->value) ? 1 : 0;
}

int HandleColour(DriverContext* context, WORD op, WORD, void* args) {
  if (op == DDM_OP_DEFAULT) {
    LONG mode = 0, select = 0;
    // Monochrome needs both defaults to be found and both to be 1. A missing default, or a mode of
    // 1 with a select of 2, ends in colour. Either value may be the administrator's, as
    // ModelDefaultNumber applies the configured values.
    const bool mono = ModelDefaultNumber(context, kIdColourMode, &mode) &&
                      ModelDefaultNumber(context, kIdColourSelect, &select) && mode == 1 && select == 1;
    return GiveNumber(static_cast<DdmDefaultArgs*>(args), DDM_SHORT, mono ? kColourMono : kColourColour);
  }
  if (op == DDM_OP_VALIDATE || op == DDM_OP_VALIDATE_STRICT) {
    auto* a = static_cast<DdmValidateArgs*>(args);
    const LONG v = SlotInt(a->type, a->value);
    return v == kColourMono || v == kColourColour ? 1 : 0;
  }
  return 0;
}

int HandleDuplex(DriverContext*, WORD op, WORD, void* args) {
  // The row's mask names strict validation alone, so the ordinary check of a duplex value is
  // answered by the database and does not come here.
  if (op != DDM_OP_VALIDATE_STRICT) return 0;
  auto* a = static_cast<DdmValidateArgs*>(args);
  const LONG v = SlotInt(a->type, a->value);
  return v >= kDuplexFirst && v <= kDuplexLast ? 1 : 0;
}

int HandleFormName(DriverContext* context, WORD op, WORD, void* args) {
  if (op != DDM_OP_DEFAULT || context == nullptr) return 0;
  WORD error = 0;
  WCHAR* name = mdb_GetDefaultLinkedName(context, kIdPaperSize, &error);
  if (name == nullptr) {
    NoteAbsent(static_cast<DdmDefaultArgs*>(args), error);
    return 0;
  }
  // The linked name may be longer than the public field, so it is cut to 31 characters in a block
  // of the field's size. The full name is freed right after the copy, whether or not the new block
  // could be had; GiveText turns a null block into a failure.
  WCHAR* field = NewTextBlock(name, kDeviceNameBytes, kDeviceNameChars);
  GlobalFree(name);
  return GiveText(static_cast<DdmDefaultArgs*>(args), field);
}

// 22 dmICMMethod (with a default) and 23 dmICMIntent.
int HandleIcm(DriverContext*, WORD op, WORD id, void* args) {
  if (op == DDM_OP_DEFAULT) return id == 22 ? GiveNumber(static_cast<DdmDefaultArgs*>(args), DDM_ULONG, 1) : 0;
  if (op != DDM_OP_VALIDATE && op != DDM_OP_VALIDATE_STRICT) return 0;
  WORD osClass = 0;
  // On these two system classes every value passes. If the class cannot be determined, the range
  // check below applies.
  if (util_GetOsClass(&osClass) == 1 && (osClass == kOsClassWin95 || osClass == kOsClassNt4)) return 1;
  auto* a = static_cast<DdmValidateArgs*>(args);
  const LONG v = SlotInt(a->type, a->value);
  return v >= 1 && v <= 4 ? 1 : 0;
}

// 24 dmMediaType, 25 dmDitherType: the database answers all but strict validation, which accepts anything.
int HandleAcceptStrict(DriverContext*, WORD op, WORD, void*) { return op == DDM_OP_VALIDATE_STRICT ? 1 : 0; }

int HandleModelName(DriverContext* context, WORD op, WORD, void* args) {
  if (context == nullptr) return 0;
  if (op == DDM_OP_DEFAULT) {
    WORD error = 0;
    WCHAR* name = mdb_GetModelName(context, &error);
    if (name == nullptr) return 0;
    WCHAR* field = NewTextBlock(name, kDeviceNameBytes, kDeviceNameChars);
    GlobalFree(name);
    return GiveText(static_cast<DdmDefaultArgs*>(args), field);
  }
  if (op == DDM_OP_VALIDATE || op == DDM_OP_VALIDATE_STRICT) {
    auto* a = static_cast<DdmValidateArgs*>(args);
    if (a->type != DDM_WSTR) return 0;
    const auto* text = static_cast<const WCHAR*>(GetPointer(a->value));
    WORD error = 0;
    WCHAR* name = mdb_GetModelName(context, &error);
    if (name == nullptr || text == nullptr) {
      if (name) GlobalFree(name);
      return 0;
    }
    // The stored field holds at most 31 characters of the model name.
    const LONG n = TextChars(name, kDeviceNameChars);
    // The text is measured up to 32 characters, one more than the field can hold, so that a longer
    // text does not pass on its first 31. For a model name of 40 characters n is 31: a stored text
    // of exactly those 31 matches, one of 32 or more is measured as 32 and fails.
    const bool same = TextChars(text, kDeviceNameChars + 1) == n &&
                      std::memcmp(text, name, static_cast<size_t>(n) * sizeof(WCHAR)) == 0;
    GlobalFree(name);
    return same ? 1 : 0;
  }
  return 0;
}

// Item n of a zero-separated list of names; null past its count or past the buffer.
const WCHAR* NthName(const WCHAR* list, LONG count, LONG chars, LONG n) {
  // Walks the list name by name, with chars as the limit of the buffer in characters. For "A",
  // zero, "BC", zero, zero with count 2 and chars 6, item 1 skips to position 2, finds the closing
  // zero at 4 and returns the address of "BC". A name cut off by the end of the buffer is refused,
  // so the result is terminated inside it.
  if (list == nullptr || n < 0 || n >= count || chars <= 0) return nullptr;
  LONG at = 0;
  for (LONG i = 0; i < n; ++i) {
    while (at < chars && list[at] != 0) ++at;
    ++at;
    if (at >= chars) return nullptr;
  }
  // The name must end inside the buffer; an empty name ends the list.
  for (LONG end = at; end < chars; ++end) {
    if (list[end] == 0) return end > at ? list + at : nullptr;
  }
  return nullptr;
}

// Text and value share one block, which passes to the caller and is to be freed once. A null text
// is a failed copy and fails the item with the outputs untouched.
int GiveListText(DdmListArgs* a, WCHAR* text) {
  if (text == nullptr) return 0;
  a->text = text;
  a->valueType = DDM_WSTR;
  PutPointer(a->value, text);
  return 1;
}

int HandleStampName(DriverContext* context, WORD op, WORD id, void* args) {
  switch (op) {
    case DDM_OP_DEFAULT: {
      auto* a = static_cast<DdmDefaultArgs*>(args);
      // The block has the full 66 bytes of the field, but the size that GiveText reports covers
      // the text and its terminator, here 2 bytes.
      return GiveText(a, NewTextBlock(u"", kStampNameBytes, 0));
    }
    case DDM_OP_LIST_SHAPE: {
      auto* a = static_cast<DdmListArgs*>(args);
      // The count is tested first, so that a refused list does not leave a copied name behind.
      if (a->stampNameCount < 0 || !FeatureName(context, id, &a->name)) return 0;
      a->shape = DDM_SHAPE_ENUM;
      // Item 0 is the "no stamp" text from the resources, so the caller's names move up by one:
      // three names make four items, and item 3 is name 2.
      a->count = a->stampNameCount + 1;
      return 1;
    }
    case DDM_OP_LIST_ITEM: {
      auto* a = static_cast<DdmListArgs*>(args);
      if (a->index == 0) {
        WCHAR text[kResourceTextChars] = {};
        if (a->resource == nullptr || LoadStringW(a->resource, kStringNoStamp, text, kResourceTextChars) <= 0) {
          return 0;
        }
        return GiveListText(a, NewTextCopy(text));
      }
      const WCHAR* name = NthName(a->stampNames, a->stampNameCount, a->stampNameChars, a->index - 1);
      return name ? GiveListText(a, NewTextCopy(name)) : 0;
    }
    default: return 0;
  }
}

// Face-name lists of 305 and 358 enumerate the caller's names.
int FaceNameList(DriverContext* context, WORD op, WORD id, DdmListArgs* a) {
  if (op == DDM_OP_LIST_SHAPE) {
    if (a->nameCount < 0 || !FeatureName(context, id, &a->name)) return 0;
    a->shape = DDM_SHAPE_ENUM;
    a->count = a->nameCount;
    return 1;
  }
  // Reached for list items alone, as both callers pass on just the two list operations. A null
  // entry in the caller's array fails that item and leaves the others usable.
  if (a->names == nullptr || a->index < 0 || a->index >= a->nameCount || a->names[a->index] == nullptr) return 0;
  return GiveListText(a, NewTextCopy(a->names[a->index]));
}

int HandleFirstFaceName(DriverContext* context, WORD op, WORD id, void* args) {
  if (op == DDM_OP_DEFAULT) return GiveText(static_cast<DdmDefaultArgs*>(args), NewTextBlock(u"", kFaceNameBytes, 0));
  if (op == DDM_OP_LIST_SHAPE || op == DDM_OP_LIST_ITEM) {
    return FaceNameList(context, op, id, static_cast<DdmListArgs*>(args));
  }
  return 0;
}

int HandleSecondFont(DriverContext*, WORD op, WORD, void* args) {
  if (op != DDM_OP_DEFAULT) return 0;
  auto* a = static_cast<DdmDefaultArgs*>(args);
  // The slot carries a pointer to this block, as with text, so the default has to be released by
  // its type: ddm_FreeDescriptorDefault treats DDM_LOGFONT like DDM_WSTR.
  auto* font = static_cast<LOGFONTW*>(GlobalAlloc(GPTR, sizeof(LOGFONTW)));
  if (font == nullptr) return 0;
  BuildDefaultFont(font);
  *a->type = DDM_LOGFONT;
  PutPointer(a->value, font);
  *a->size = kDdmLogfontBytes;
  return 1;
}

int HandleSecondFaceName(DriverContext* context, WORD op, WORD id, void* args) {
  if (op == DDM_OP_DEFAULT) {
    LOGFONTW font;
    BuildDefaultFont(&font);
    return GiveText(static_cast<DdmDefaultArgs*>(args), NewTextBlock(font.lfFaceName, kFaceNameBytes, LF_FACESIZE - 1));
  }
  if (op == DDM_OP_LIST_SHAPE || op == DDM_OP_LIST_ITEM) {
    return FaceNameList(context, op, id, static_cast<DdmListArgs*>(args));
  }
  return 0;
}

int HandleUserPaperSize(DriverContext* context, WORD op, WORD id, void* args) {
  if (op != DDM_OP_DEFAULT || context == nullptr) return 0;
  MdbSizePair size;
  // The twenty slots share one seed, the size of the model paper above, until they are given sizes
  // of their own.
  const int found = mdb_ReadPaperSize(context->model, context->linked, kUserPaperModelPaper, &size);
  if (found != MDB_OK) {
    NoteAbsent(static_cast<DdmDefaultArgs*>(args), mdb_ErrorFromStatus(found));
    return 0;
  }
  // Ids below 5909 are widths: 5890 takes the width and 5910 the length, both for the second slot.
  const WORD value = id < kUserPaperLengthFirst ? size.width : size.length;
  return GiveNumber(static_cast<DdmDefaultArgs*>(args), DDM_USHORT, value);
}

int HandleUserPaperName(DriverContext*, WORD op, WORD id, void* args) {
  if (op != DDM_OP_DEFAULT) return 0;
  WCHAR name[USER_PAPER_NAME_CHARS + 1] = {};
  // The slot index is the distance from the first name id: 5929 is index 0, whose name ends in 1,
  // and 5948 is index 19, whose name ends in 20.
  if (!ddm_FormatUserPaperName(id - kUserPaperNameFirst, name)) return 0;
  return GiveText(static_cast<DdmDefaultArgs*>(args), NewTextCopy(name));
}

// Paired with a full mask, this refuses operations instead of letting them reach the database.
int HandleNothing(DriverContext*, WORD, WORD, void*) { return 0; }

// ---- Behaviours ----------------------------------------------------------------------------------------------

constexpr StaticDefault kPrinterDataSizeDefault = {DDM_STATIC_HAS_VALUE, DDM_USHORT, DDM_LENGTH_BY_TYPE, kPrinterDataSize};
constexpr StaticDefault kZeroByteDefault = {DDM_STATIC_HAS_VALUE, DDM_BYTE, DDM_LENGTH_BY_TYPE, 0};

// A set bit in a row's mask sends that operation to the row's static value or handler, a clear bit
// sends it to the database. Strict validation is the exception: ddm_ValidateSetting gives it to
// the handler, when there is one, whatever the mask says.
constexpr WORD kValidateOps = DDM_OP_VALIDATE | DDM_OP_VALIDATE_STRICT;
constexpr WORD kListOps = DDM_OP_LIST_SHAPE | DDM_OP_LIST_ITEM;

constexpr SettingBehaviour kBhDeviceName = {nullptr, HandleDeviceName, DDM_OP_ALL};
constexpr SettingBehaviour kBhSpecVersion = {
    nullptr, HandleFixedWord<kDevmodeSpecVersion, kSpecVersionOnly, 1>, DDM_OP_ALL};
constexpr SettingBehaviour kBhDriverVersion = {
    nullptr, HandleFixedWord<kDriverVersion, kDriverVersionOnly, 1>, DDM_OP_ALL};
constexpr SettingBehaviour kBhFormatVersion = {
    nullptr, HandleFixedWord<kFormatVersion, kFormatVersionOnly, 1>, DDM_OP_ALL};
constexpr SettingBehaviour kBhSize = {nullptr, HandleFixedWord<kPublicDevmodeSize, kPublicSizes, 3>, DDM_OP_ALL};
constexpr SettingBehaviour kBhDriverExtra = {
    nullptr, HandleFixedWord<kPrivateDevmodeSize, kDriverExtraSizes, 2>, DDM_OP_ALL};
constexpr SettingBehaviour kBhFields = {nullptr, HandleFields, DDM_OP_ALL};
constexpr SettingBehaviour kBhOrientation = {nullptr, HandleRange<kOrientPortrait, kOrientLandscape>, kValidateOps};
constexpr SettingBehaviour kBhPaperSize = {nullptr, HandlePaperSize, kListOps};
constexpr SettingBehaviour kBhPaperDimension = {nullptr, HandlePaperDimension, DDM_OP_ALL};
constexpr SettingBehaviour kBhScale = {nullptr, HandleScale, kValidateOps};
constexpr SettingBehaviour kBhCopies = {nullptr, HandleCopies, DDM_OP_ALL};
constexpr SettingBehaviour kBhEmulated = {nullptr, HandleEmulated, kValidateOps};
constexpr SettingBehaviour kBhColour = {nullptr, HandleColour, DDM_OP_ALL};
constexpr SettingBehaviour kBhDuplex = {nullptr, HandleDuplex, DDM_OP_VALIDATE_STRICT};
constexpr SettingBehaviour kBhTrueType = {nullptr, HandleRange<1, 4>, kValidateOps};
constexpr SettingBehaviour kBhFormName = {nullptr, HandleFormName, DDM_OP_ALL};
constexpr SettingBehaviour kBhIcmMethod = {nullptr, HandleIcm, DDM_OP_ALL};
constexpr SettingBehaviour kBhIcmIntent = {nullptr, HandleIcm, kValidateOps};
// The mask is 0, so defaults and ordinary validation go to the database. The handler is still
// reached for strict validation, which does not consult the mask.
constexpr SettingBehaviour kBhAcceptStrict = {nullptr, HandleAcceptStrict, 0};
constexpr SettingBehaviour kBhModelName = {nullptr, HandleModelName, DDM_OP_ALL};
constexpr SettingBehaviour kBhStampName = {nullptr, HandleStampName, DDM_OP_ALL};
constexpr SettingBehaviour kBhFirstFaceName = {nullptr, HandleFirstFaceName, DDM_OP_ALL};
constexpr SettingBehaviour kBhSecondFont = {nullptr, HandleSecondFont, DDM_OP_ALL};
constexpr SettingBehaviour kBhSecondFaceName = {nullptr, HandleSecondFaceName, DDM_OP_ALL};
constexpr SettingBehaviour kBhUserPaperSize = {nullptr, HandleUserPaperSize, DDM_OP_ALL};
constexpr SettingBehaviour kBhUserPaperName = {nullptr, HandleUserPaperName, DDM_OP_ALL};
// The static value answers the default before the handler is considered; the handler is there to
// refuse the remaining operations.
constexpr SettingBehaviour kBhPrinterDataSize = {&kPrinterDataSizeDefault, HandleNothing, DDM_OP_ALL};
// A static zero that is not used: the mask sends every operation to the database.
constexpr SettingBehaviour kBhDatabaseByte = {&kZeroByteDefault, nullptr, 0};

constexpr const SettingBehaviour* BehaviourFor(WORD id) {
  // The sizes take the widths and lengths together, 5889 to 5928, as one handler serves both. An
  // id that matches neither the ranges nor the switch gets null, which sends its operations to the
  // database.
  if (id >= kUserPaperWidthFirst && id < kUserPaperNameFirst) return &kBhUserPaperSize;
  if (id >= kUserPaperNameFirst && id < kUserPaperNameFirst + kUserPaperSlots) return &kBhUserPaperName;
  switch (id) {
    case 1: return &kBhDeviceName;
    case 2: return &kBhSpecVersion;
    case 3:
    case 257:
    case 1793:
    case 8204: return &kBhDriverVersion;
    case 258:
    case 8203: return &kBhFormatVersion;
    case 4: return &kBhSize;
    case 5: return &kBhDriverExtra;
    case 6: return &kBhFields;
    case 7: return &kBhOrientation;
    case 8: return &kBhPaperSize;
    case 9:
    case 10: return &kBhPaperDimension;
    case 11: return &kBhScale;
    case 12: return &kBhCopies;
    case 13:
    case 18: return &kBhEmulated;
    case 15: return &kBhColour;
    case 16: return &kBhDuplex;
    case 17: return &kBhTrueType;
    case 19: return &kBhFormName;
    case 22: return &kBhIcmMethod;
    case 23: return &kBhIcmIntent;
    case 24:
    case 25: return &kBhAcceptStrict;
    case 259: return &kBhModelName;
    case 298: return &kBhStampName;
    case 305: return &kBhFirstFaceName;
    case 357: return &kBhSecondFont;
    case 358: return &kBhSecondFaceName;
    case 439:
    case 463: return &kBhDatabaseByte;
    case 8202: return &kBhPrinterDataSize;
    default: return nullptr;
  }
}

// ---- Descriptor arrays -------------------------------------------------------------------------------------------
// Each group lists its ids as ascending spans; ids of a row that alias another described field (the font
// members beyond height and weight, 20 and 21 behind 14) or that the driver fills at run time carry no
// descriptor.

struct IdSpan {
  WORD first;
  WORD last;
};

template <size_t kSpans>
constexpr size_t SpanCount(const std::array<IdSpan, kSpans>& spans) {
  size_t n = 0;
  // Both ends of a span belong to it: {1, 19} and {22, 25} count 19 + 4 = 23.
  for (const IdSpan& s : spans) n += static_cast<size_t>(s.last - s.first + 1);
  return n;
}

template <size_t kCount, size_t kSpans>
constexpr std::array<SettingDescriptor, kCount> MakeDescriptors(const std::array<IdSpan, kSpans>& spans) {
  std::array<SettingDescriptor, kCount> out{};
  size_t k = 0;
  for (const IdSpan& s : spans) {
    // The counter is wider than a WORD, so a span ending at 65535 would still end the loop instead
    // of wrapping to 0.
    for (unsigned id = s.first; id <= s.last; ++id) {
      out[k++] = SettingDescriptor{static_cast<WORD>(id), BehaviourFor(static_cast<WORD>(id))};
    }
  }
  return out;
}

template <size_t kSpans>
constexpr bool SpansAscending(const std::array<IdSpan, kSpans>& spans) {
  // Demands spans that rise without touching the same id twice: {1, 19} followed by {19, 25}
  // fails. The binary search in ddm_FindSettingDescriptor relies on the order that this
  // guarantees.
  for (size_t i = 0; i < kSpans; ++i) {
    if (spans[i].first > spans[i].last) return false;
    if (i > 0 && spans[i].first <= spans[i - 1].last) return false;
  }
  return true;
}

// Builds one group's span table and descriptor array at compile time. The count is typed by hand
// next to the spans as a cross-check: changing a span without the count stops the build, and the
// same count sizes the array, so MakeDescriptors fills it exactly.
#define DDM_GROUP(name, count, ...)                                             \
  constexpr std::array kSpans##name = std::to_array<IdSpan>({__VA_ARGS__});     \
  static_assert(SpansAscending(kSpans##name));                                  \
  static_assert(SpanCount(kSpans##name) == (count));                            \
  constexpr std::array<SettingDescriptor, (count)> kDescriptors##name = MakeDescriptors<(count)>(kSpans##name);

DDM_GROUP(0, 81, {4097, 4160}, {4353, 4369})
DDM_GROUP(1, 32, {4609, 4640})
DDM_GROUP(2, 77, {5121, 5121}, {5123, 5123}, {5126, 5127}, {5129, 5132}, {5134, 5138}, {5141, 5150},
          {5152, 5153}, {5155, 5157}, {5159, 5207})
DDM_GROUP(3, 214, {5633, 5654}, {5889, 5948}, {6145, 6234}, {6295, 6324}, {8201, 8208}, {8210, 8212},
          {8214, 8214})
DDM_GROUP(4, 23, {1, 19}, {22, 25})
DDM_GROUP(5, 45, {257, 288}, {291, 303})
DDM_GROUP(6, 34, {304, 307}, {320, 336}, {338, 346}, {348, 351})
DDM_GROUP(7, 36, {352, 361}, {373, 377}, {379, 399})
// 400, the yellow shadow level, is described like the eleven other colour-balance levels: without a descriptor every
// value typed for it failed validation and the level fell back to its lowest.
DDM_GROUP(8, 28, {400, 414}, {435, 447})
DDM_GROUP(9, 30, {448, 477})
DDM_GROUP(10, 95, {1281, 1375})
DDM_GROUP(11, 84, {1793, 1876})
// 2490 is described although the dictionary stores no such id.
DDM_GROUP(12, 224, {2305, 2528})
#undef DDM_GROUP

constexpr DWORD kEndGroup = DDM_GROUP_COUNT;

}  // namespace

// ---- Group tables ----------------------------------------------------------------------------------------------

const SettingGroupRange g_ddmGroupRanges[DDM_GROUP_COUNT + 1] = {
    {5, 257, 303},   {6, 304, 351},   {7, 352, 399},   {8, 400, 447},   {9, 448, 477},
    {10, 1281, 1376}, {11, 1793, 1876}, {12, 2305, 2528}, {0, 4097, 4369}, {1, 4609, 4640},
    {2, 5121, 5207}, {3, 5633, 8214}, {4, 1, 25},      {kEndGroup, 0, 0},
};

// The group number is also the suffix of the array's name, so a row cannot pair a number with
// another group's array, and the count follows the array.
#define DDM_ROW(g, area) {g, kDescriptors##g.data(), static_cast<WORD>(kDescriptors##g.size()), area}
// The area tells which block holds the group's settings. Rows are found by their group number, so
// their order is free, but the end row must stay last because the search stops on it.
const SettingGroup g_ddmGroups[DDM_GROUP_COUNT + 1] = {
    DDM_ROW(5, DDM_AREA_DEVMODE),      DDM_ROW(6, DDM_AREA_DEVMODE),      DDM_ROW(7, DDM_AREA_DEVMODE),
    DDM_ROW(8, DDM_AREA_DEVMODE),      DDM_ROW(9, DDM_AREA_DEVMODE),      DDM_ROW(10, DDM_AREA_DEVMODE),
    DDM_ROW(11, DDM_AREA_EXTENSION),   DDM_ROW(12, DDM_AREA_EXTENSION),   DDM_ROW(0, DDM_AREA_PRINTERDATA),
    DDM_ROW(1, DDM_AREA_PRINTERDATA),  DDM_ROW(2, DDM_AREA_PRINTERDATA),  DDM_ROW(3, DDM_AREA_PRINTERDATA),
    DDM_ROW(4, DDM_AREA_DEVMODE),      {kEndGroup, nullptr, 0, 0},
};
#undef DDM_ROW

// ---- Lookup -------------------------------------------------------------------------------------------------------

int ddm_GetGroupDescriptors(DWORD group, const SettingDescriptor** descriptors, WORD* count, WORD* area) {
  // An unknown group stops on the end row, so the outputs become null, 0 and 0 and the answer is
  // 0. Callers may pass null for outputs they do not need.
  const SettingGroup* row = g_ddmGroups;
  while (row->group != kEndGroup && row->group != group) ++row;
  if (descriptors) *descriptors = row->descriptors;
  if (count) *count = row->count;
  if (area) *area = row->area;
  return row->group == kEndGroup ? 0 : 1;
}

const SettingDescriptor* ddm_FindSettingDescriptor(WORD id) {
  for (const SettingGroupRange* range = g_ddmGroupRanges; range->group != kEndGroup; ++range) {
    // A range is a first sieve and may be wider than the descriptors: 20 lies in the range 1 to 25
    // and 1376 in 1281 to 1376, yet neither has a descriptor. The search below then finds nothing
    // and the loop moves on to the remaining ranges.
    if (id < range->firstId || id > range->lastId) continue;
    const SettingDescriptor* descriptors = nullptr;
    WORD count = 0;
    if (!ddm_GetGroupDescriptors(range->group, &descriptors, &count, nullptr)) continue;
    // Arrays are ascending by id.
    size_t low = 0, high = count;
    // Narrows to the first descriptor whose id is not below the wanted one. In group 4, with 23
    // entries, id 22 goes through the middles 11, 17, 20, 19 and 18 and ends at index 19, which is
    // 22. Id 20 ends at the same index, where the final comparison rejects it.
    while (low < high) {
      const size_t mid = (low + high) / 2;
      if (descriptors[mid].id < id) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    // The bound is tested first, because low equals count when the wanted id is above the last
    // entry.
    if (low < count && descriptors[low].id == id) return &descriptors[low];
  }
  return nullptr;
}

// ---- Defaults -----------------------------------------------------------------------------------------------------

int ddm_GetDescriptorDefault(DriverContext* context, void* printerData, LPCWSTR printerName,
                             const SettingDescriptor* descriptor, void* value, WORD* type, LONG* size,
                             WORD* status) {
  WORD localStatus = DDM_DEFAULT_FAILED;
  if (status == nullptr) status = &localStatus;
  *status = DDM_DEFAULT_FAILED;
  if (descriptor == nullptr || value == nullptr || type == nullptr || size == nullptr) return 0;
  std::memset(value, 0, kDdmValueSlotBytes);
  *type = 0;
  *size = 0;

  const SettingBehaviour* behaviour = descriptor->behaviour;
  int ok = 0;
  // Picks one source: the database when there is no behaviour or its mask leaves defaults out,
  // then a static value, then the handler. ddm_FreeDescriptorDefault repeats this test to learn
  // who allocated a text or font, so the two conditions must change together.
  if (behaviour == nullptr || (behaviour->mask & DDM_OP_DEFAULT) == 0) {
    ULONG_PTR number = 0;
    WORD error = CTX_ERR_FAILED;
    if (context != nullptr && mdb_GetDefaultValue(context, descriptor->id, &number, type, &error)) {
      // The database hands every kind of value over in one pointer-sized number. For texts and
      // fonts these bits are the address, which the release later passes back in the same form.
      std::memcpy(value, &number, sizeof number);
      *size = ddm_GetValueSize(value, *type, DDM_LENGTH_BY_TYPE);
      *status = DDM_DEFAULT_OK;
      ok = 1;
    } else {
      *status = error == CTX_ERR_NONE ? DDM_DEFAULT_FAILED : error;
    }
  } else if (behaviour->staticDefault != nullptr && (behaviour->staticDefault->flags & DDM_STATIC_HAS_VALUE)) {
    const StaticDefault* fixed = behaviour->staticDefault;
    PutSlot(value, fixed->type, static_cast<LONG>(fixed->value));
    *type = fixed->type;
    *size = ddm_GetValueSize(value, fixed->type, fixed->length);
    *status = DDM_DEFAULT_OK;
    ok = 1;
  } else if (behaviour->handler != nullptr) {
    // The arguments point at the caller's own outputs, so a handler writes its result directly.
    // When it returns 0 the status keeps the failure set above or the "not in the model" that
    // NoteAbsent wrote.
    DdmDefaultArgs args = {printerData, printerName, type, value, size, status};
    if (behaviour->handler(context, DDM_OP_DEFAULT, descriptor->id, &args)) {
      *status = DDM_DEFAULT_OK;
      ok = 1;
    }
  }

  // The administrator's configured value wins over every source, in the id's own type.
  if (ok && context != nullptr && context->config != nullptr) {
    (void)cfg_GetAdminValue(descriptor->id, context->config, value, *type);
  }
  return ok;
}

int ddm_GetSettingDefault(DriverContext* context, WORD id, WORD* type, LONG* size, void* value) {
  const SettingDescriptor* descriptor = ddm_FindSettingDescriptor(id);
  if (descriptor == nullptr) return DDM_DEFAULT_ERROR;
  WORD status = DDM_DEFAULT_FAILED;
  // No printer data and no printer name are passed on, so handlers reached this way must manage
  // without them.
  if (ddm_GetDescriptorDefault(context, nullptr, nullptr, descriptor, value, type, size, &status)) {
    return DDM_DEFAULT_FOUND;
  }
  return status == DDM_DEFAULT_NOT_IN_MODEL ? DDM_DEFAULT_ABSENT : DDM_DEFAULT_ERROR;
}

int ddm_FreeDescriptorDefault(const SettingDescriptor* descriptor, void* value, WORD type) {
  if (descriptor == nullptr || value == nullptr) return 0;
  // Numbers live in the slot itself and own nothing, so there is nothing to release and the answer
  // is success.
  if (type != DDM_WSTR && type != DDM_LOGFONT) return 1;
  void* block = const_cast<void*>(GetPointer(value));
  const SettingBehaviour* behaviour = descriptor->behaviour;
  int ok = 1;
  // The same mask test as in ddm_GetDescriptorDefault: a default from a handler is a global block
  // and is freed as one, a default from the database goes back to the database's own release.
  // GlobalFree answers null on success.
  if (behaviour != nullptr && (behaviour->mask & DDM_OP_DEFAULT) != 0) {
    if (block != nullptr) ok = GlobalFree(block) == nullptr ? 1 : 0;
  } else {
    ok = mdb_FreeDefaultValue(reinterpret_cast<ULONG_PTR>(block), type);
  }
  // Cleared even when the release reported a failure, so the slot does not keep an address that
  // may no longer be valid.
  PutPointer(value, nullptr);
  return ok;
}

int ddm_FreeSettingDefault(WORD id, void* value, WORD type) {
  return ddm_FreeDescriptorDefault(ddm_FindSettingDescriptor(id), value, type);
}

// ---- Validation and reset -------------------------------------------------------------------------------------

int ddm_ValidateSetting(DriverContext* context, WORD id, void* settings, void* printerData, WORD op) {
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (ddm_GetSettingById(id, settings, printerData, &type, &size, slot) != DDM_OK) return 0;
  const SettingDescriptor* descriptor = ddm_FindSettingDescriptor(id);
  if (descriptor == nullptr) return 0;
  const SettingBehaviour* behaviour = descriptor->behaviour;
  // Strict validation bypasses the mask and goes to the handler if there is one, so a handler has
  // to answer it deliberately; returning 0 for it means "refused". Ordinary validation follows the
  // mask, and without a handler both kinds go to the database.
  const bool toDatabase = behaviour == nullptr || behaviour->handler == nullptr ||
                          (op != DDM_OP_VALIDATE_STRICT && (behaviour->mask & op) == 0);
  if (toDatabase) {
    if (context == nullptr) return 0;
    // For a text the database gets the text itself, for other types the address of the slot that
    // holds the value.
    const void* value = type == DDM_WSTR ? GetPointer(slot) : slot;
    return mdb_IsValueOffered(context, id, value) ? 1 : 0;
  }
  DdmValidateArgs args = {slot, type, settings, printerData};
  return behaviour->handler(context, op, id, &args) ? 1 : 0;
}

int ddm_ResetSettingToDefault(DriverContext* context, void* settings, WORD id, void* printerData) {
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  // Without a default the setting keeps its present value and the answer is still 1; 0 is left for
  // a default that was found but could not be written.
  if (ddm_GetSettingDefault(context, id, &type, &size, slot) != DDM_DEFAULT_FOUND) return 1;
  // The write comes before the release, because for a text or font the slot points into the block
  // that is freed next. The result is kept so that the block is released whether or not the write
  // succeeded.
  const BOOL written = ddm_SetSettingTyped(id, settings, printerData, DDM_LENGTH_BY_TYPE, type, slot);
  (void)ddm_FreeSettingDefault(id, slot, type);
  return written ? 1 : 0;
}

