// Option lists of settings: building them from descriptors and the model database, relabelling paper items
// with their sizes, the accessors of the pages, user paper slots and the icons of option pictures.
#include "settings/option_lists.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/paper_list.h"
#include "settings/process_services.h"
#include "settings/setting_descriptors.h"
#include "settings/setting_dictionary.h"
#include "settings/stamps.h"
#include "settings/system_utils.h"
#include "settings/text_format.h"
#include "win/gdi.h"
#include "win/windows.h"

namespace {

// Builds the list of choices offered for one setting and keeps it until ddm_FreeOptionList. A list
// starts with its descriptor and, for the stamp setting, the stored stamp names; BuildHead then
// finds shape, name and option count, BuildItem fills one item per index, and RelabelPaperItems
// rewrites paper texts with their sizes. Shape and items come either from the setting's handler or
// from the model database, and one DdmListArgs block carries the handler's input and answers
// through these calls. ddm_BuildOptionListHead stops after the head, so its list has a count but
// no items. The remaining functions read finished lists, resolve user paper slots, and turn packed
// bitmaps into icons and palettes.
constexpr WORD kStampSettingId = 298;
constexpr WORD kPaperSizeId = 8;
constexpr WORD kOutputPaperId = 262;
constexpr WORD kCustomPaperListId = 1824;
// Both tray ranges are inclusive and hold 15 ids each.
constexpr WORD kTrayPaperFirst = 6145;
constexpr WORD kTrayPaperLast = 6159;
constexpr WORD kTrayPaperFirst2 = 6220;
constexpr WORD kTrayPaperLast2 = 6234;
// The three user paper ids start blocks of 20 consecutive settings, one per slot, so slot 3 uses
// 5892 for width, 5912 for length and 5932 for the name. The blocks adjoin, so raising
// kUserPaperSlots would make them overlap.
constexpr WORD kUserPaperWidthId = 5889;
constexpr WORD kUserPaperLengthId = 5909;
constexpr WORD kUserPaperNameId = 5929;
constexpr int kUserPaperSlots = 20;
constexpr LONG kMaxItems = 0x8000;  // far above any model; bounds the item array
// Enough for the ten digits of the largest DWORD, and for two WORD numbers joined by a point, each
// with the terminating zero.
constexpr int kNumberChars = 16;

// Option pictures are small icons: one 32-bit mask word per row.
constexpr LONG kMaxPictureSide = 32;
// The sizes of BITMAPCOREHEADER and BITMAPINFOHEADER; the first DWORD of a packed bitmap holds one
// of them or a larger size, and so tells which layout follows.
constexpr DWORD kCoreHeaderBytes = 12;
constexpr DWORD kInfoHeaderBytes = 40;
constexpr WORD kPaletteBits = 8;

// COLORREF keeps red in the lowest byte, so 0x0033FF is red 255, green 51, blue 0.
constexpr COLORREF kPresetColours[] = {0x0033FF, 0x3399FF, 0x00CCFF, 0x658963, 0xCC6633, 0x93518D, 0x000000};
constexpr int kPresetValues = 8;  // values 1-8; value 8 is the user's own colour, without a preset

// Null in gives null out, so a caller that must notice a failed allocation has to compare the
// result with its source. The copy is released with FreeText.
WCHAR* CopyText(LPCWSTR text)
{
  if (text == nullptr) return nullptr;
  const size_t n = std::char_traits<WCHAR>::length(text);
  // GPTR zero-fills the block, which supplies the terminator that the copy below leaves out.
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (n + 1) * sizeof(WCHAR)));
  if (copy != nullptr) std::memcpy(copy, text, n * sizeof(WCHAR));
  return copy;
}

void FreeText(WCHAR* text)
{
  if (text != nullptr) GlobalFree(text);
}

bool IsTextType(WORD type) { return type == DDM_WSTR; }

// Writes an unsigned decimal number; answers the characters written (the buffer holds kNumberChars).
int WriteUnsigned(WCHAR* out, DWORD value, int minDigits)
{
  WCHAR digits[kNumberChars];
  int n = 0;
  // Digits are collected from the lowest up, padded with zeros to minDigits and reversed at the
  // end: 5 with minDigits 2 gathers 5, 0 and comes out as "05". The do loop makes 0 yield one
  // digit.
  do {
    digits[n++] = static_cast<WCHAR>(u'0' + value % 10);
    value /= 10;
  } while (value != 0 && n < kNumberChars - 1);
  while (n < minDigits && n < kNumberChars - 1) digits[n++] = u'0';
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  out[n] = 0;
  return n;
}

// One size as shown in a paper label: "%u.%02u" or "%u.%u" in inches, "%u" in millimetres.
void FormatSize(SHORT tenthMm, const UnitFlags& units, WCHAR* out)
{
  const int value = tenthMm < 0 ? 0 : tenthMm;
  if (units.inch == 0) {
    // Whole millimetres only; the tenth is cut off, not rounded, so 2159 shows as 215.
    WriteUnsigned(out, static_cast<DWORD>(value / 10), 1);
    return;
  }
  WORD whole = 0;
  WORD fraction = 0;
  const int hundredths = util_TenthMmToHundredthIn(value);
  (void)util_SplitHundredths(units.oneDecimal != 0 ? 1 : 0, static_cast<WORD>(hundredths), &whole, &fraction);
  int n = WriteUnsigned(out, whole, 1);
  out[n++] = u'.';
  // Two-digit fractions need the leading zero: a fraction of 5 hundredths must read ".05", since
  // ".5" would mean ten times as much.
  WriteUnsigned(out + n, fraction, units.oneDecimal != 0 ? 1 : 2);
}

// A resource text used as a format must hold nothing but text references to the arguments it is given.
bool FormatTakesOnlyTexts(LPCWSTR format, int argumentCount)
{
  FormatPiece pieces[FMT_MAX_PIECES];
  int references = 0;
  const int count = util_ParsePositionalFormat(format, pieces, &references);
  // This must come before the loop, which would otherwise read beyond the pieces array when the
  // parser reports more pieces than fit.
  if (count <= 0 || count > FMT_MAX_PIECES) return false;
  for (int i = 0; i < count; ++i) {
    if (pieces[i].kind == FMT_PIECE_LITERAL) continue;
    // Arguments count from 0, so with two arguments only references 0 and 1 pass.
    if (pieces[i].kind != FMT_PIECE_STRING || pieces[i].argument >= argumentCount) return false;
  }
  return true;
}

// Releases everything the items own, then the array. A list with only a head leaves at the first
// test although its count is positive, because it has no array. Items that were only partly filled
// are fine, since the array starts zeroed and null members are skipped.
void FreeItems(OptionList* list)
{
  if (list->items == nullptr) return;
  const LONG count = list->count > 0 ? list->count : 0;
  for (LONG i = 0; i < count; ++i) {
    OptionItem& item = list->items[i];
    FreeText(item.text);
    if (item.icon != nullptr) DestroyIcon(item.icon);
    if (item.palette != nullptr) DeleteObject(item.palette);
    if (list->ownsValueTexts != 0) {
      // In a list of texts the value slot holds a pointer to the list's own copy, not the
      // characters themselves.
      WCHAR* valueText = nullptr;
      std::memcpy(&valueText, item.value, sizeof(valueText));
      FreeText(valueText);
    }
  }
  GlobalFree(list->items);
  list->items = nullptr;
}

// Replaces an item's text by a new label; false when no label could be made.
bool Relabel(OptionItem& item, WCHAR* label)
{
  if (label == nullptr) return false;
  // The old text is released only once the label exists: labels are made from that text, and after
  // a failure the item still has it for FreeItems to release.
  FreeText(item.text);
  item.text = label;
  return true;
}

LONG ItemValue(const OptionList* list, const OptionItem& item)
{
  // The list stores one value type for all its items, so this is right only while every item was
  // built with the same type.
  return ddm_TypedValueAsInt(list->valueType, item.value);
}

// The custom-size item (value 256) shows the current custom width and length under its own name.
bool RelabelCustomItem(OptionList* list, HMODULE resource, void* settings, void* printerData,
                       const UnitFlags& units)
{
  for (LONG i = 0; i < list->count; ++i) {
    OptionItem& item = list->items[i];
    // Only the first item with this value is relabelled; a list without one is left as it is and
    // counts as success.
    if (ItemValue(list, item) != kDdmCustomPaper) continue;
    SHORT width = 0;
    SHORT length = 0;
    if (!ddm_GetCustomPaperSize(settings, printerData, &width, &length)) return false;
    // The record borrows the item's text. ddm_FormatPaperLabel copies it into the new label before
    // Relabel frees it.
    const DdmPaperRecord paper{kDdmCustomPaper, width, length, item.text};
    return Relabel(item, ddm_FormatPaperLabel(resource, settings, printerData, &paper, &units));
  }
  return true;
}

// Items of user-defined papers show their slot's stored size and name.
bool RelabelUserPapers(OptionList* list, HMODULE resource, void* settings, void* printerData,
                       const UnitFlags& units)
{
  // At most OPT_USER_PAPER_LABELS items are relabelled; user papers beyond that keep the text they
  // were built with.
  int done = 0;
  for (LONG i = 0; i < list->count && done < OPT_USER_PAPER_LABELS; ++i) {
    OptionItem& item = list->items[i];
    if (!ddm_IsUserPaperSlot(ItemValue(list, item))) continue;
    DdmPaperRecord paper{};
    WCHAR nameBuffer[USER_PAPER_NAME_CHARS] = {};
    if (!ddm_GetUserPaperInfo(settings, printerData, item.value, list->valueType, &paper, nameBuffer)) return false;
    if (!Relabel(item, ddm_FormatPaperLabel(resource, settings, printerData, &paper, &units))) return false;
    ++done;
  }
  return true;
}

// The tray's own paper item (value 275) shows the two size settings of that tray, without a name.
bool RelabelTrayPaper(OptionList* list, HMODULE resource, void* settings, void* printerData,
                      const UnitFlags& units)
{
  WORD widthId = 0;
  WORD lengthId = 0;
  // Paper lists that do not belong to a tray have no pair of size settings and pass through
  // unchanged.
  if (!util_GetTrayLabelIds(list->id, &widthId, &lengthId)) return true;
  for (LONG i = 0; i < list->count; ++i) {
    OptionItem& item = list->items[i];
    if (ItemValue(list, item) != OPT_TRAY_PAPER_VALUE) continue;
    WORD type = 0;
    LONG size = 0;
    BYTE slot[kDdmValueSlotBytes] = {};
    if (ddm_GetSettingById(widthId, settings, printerData, &type, &size, slot) != DDM_OK) return false;
    const LONG width = ddm_TypedValueAsInt(type, slot);
    // Cleared between the reads so that a shorter second value cannot be mixed with bytes left
    // from the first.
    std::memset(slot, 0, sizeof(slot));
    if (ddm_GetSettingById(lengthId, settings, printerData, &type, &size, slot) != DDM_OK) return false;
    const LONG length = ddm_TypedValueAsInt(type, slot);
    WCHAR empty[1] = {0};
    const DdmPaperRecord paper{OPT_TRAY_PAPER_VALUE, static_cast<SHORT>(width), static_cast<SHORT>(length), empty};
    return Relabel(item, ddm_FormatPaperLabel(resource, settings, printerData, &paper, &units));
  }
  return true;
}

bool IsPaperListId(WORD id)
{
  return id == kPaperSizeId || id == kCustomPaperListId || id == kOutputPaperId ||
         (id >= kTrayPaperFirst && id <= kTrayPaperLast) || (id >= kTrayPaperFirst2 && id <= kTrayPaperLast2);
}

bool RelabelPaperItems(OptionList* list, DriverContext* context, HMODULE resource, void* settings,
                       void* printerData, const UnitFlags& units)
{
  // Every other setting leaves here, so the relabelling functions may take item values to be paper
  // codes.
  if (!IsPaperListId(list->id)) return true;
  bool ok = true;
  // The main paper size list gets its custom label only when the context has no paper form list;
  // the custom paper list gets it in either case.
  if ((list->id == kPaperSizeId && !cfg_HasPaperFormList(context)) || list->id == kCustomPaperListId) {
    ok = RelabelCustomItem(list, resource, settings, printerData, units);
  }
  // After a failure the later steps are skipped, and BuildList then discards the whole list.
  ok = ok && RelabelUserPapers(list, resource, settings, printerData, units);
  ok = ok && RelabelTrayPaper(list, resource, settings, printerData, units);
  return ok;
}

// Fills one item from the handler or the database; false on any failure.
bool BuildItem(OptionList* list, LONG index, DriverContext* context, const SettingBehaviour* behaviour,
               DdmListArgs& args, HMODULE resource)
{
  OptionItem& item = list->items[index];
  const void* value = nullptr;
  WORD type = 0;
  const MdbPicture* picture = nullptr;
  ModelOptionValue* option = nullptr;
  WCHAR* handlerText = nullptr;
  if (behaviour != nullptr && (behaviour->mask & DDM_OP_LIST_ITEM) != 0) {
    // The same args block serves every item, so the answer fields are reset first; otherwise a
    // handler that sets only some of them would pass on the previous item's answer.
    args.index = index;
    args.text = nullptr;
    args.valueType = 0;
    std::memset(args.value, 0, sizeof(args.value));
    if (behaviour->handler == nullptr || behaviour->handler(context, DDM_OP_LIST_ITEM, list->id, &args) == 0) {
      // A handler may have set a text before it reported failure, and nothing else would release
      // it.
      FreeText(args.text);
      return false;
    }
    // The text now belongs to the item. Clearing args.text keeps the block from holding a second
    // reference to it.
    handlerText = args.text;
    args.text = nullptr;
    type = args.valueType;
    value = args.value;
    // For texts the slot contains a pointer; taking it out makes value point at the characters, as
    // the shared code below expects.
    if (IsTextType(type)) std::memcpy(&value, args.value, sizeof(value));
  } else {
    WORD error = 0;
    const WCHAR* text = nullptr;
    // The database counts options from 1, so index 0 asks for option 1. The limit kMaxItems keeps
    // index + 1 within a WORD.
    if (!mdb_GetOptionValue(context, list->id, static_cast<WORD>(index + 1), &option, &error) ||
        !mdb_UnpackOptionValue(option, &value, &text, &type, &picture)) {
      mdb_ReleaseRecordRef(reinterpret_cast<ModelRecord**>(&option));
      return false;
    }
    // The item needs a text of its own, because the database record is given back before the list
    // is used.
    handlerText = CopyText(text);
    // An option without a text is accepted; only a failed copy of an existing text is an error.
    if (text != nullptr && handlerText == nullptr) {
      mdb_ReleaseRecordRef(reinterpret_cast<ModelRecord**>(&option));
      return false;
    }
  }
  // Stored before any later step can fail. The item is already counted, so ddm_FreeOptionList
  // releases the text with it.
  item.text = handlerText;
  // Written again for each item, so the type of the last one built stands for the whole list.
  list->valueType = type;
  bool ok = true;
  // The third item of a plain range has no value.
  const bool dropValue = list->shape == DDM_SHAPE_RANGE && index == 2;
  if (!dropValue && value != nullptr) {
    if (IsTextType(type)) {
      // A range of texts has no meaning; such values are left out rather than kept without an owner.
      if (list->shape != DDM_SHAPE_RANGE) {
        WCHAR* copy = CopyText(static_cast<LPCWSTR>(value));
        // Stored even when the copy failed: the slot then holds null, which FreeItems skips
        // although ownsValueTexts is set.
        std::memcpy(item.value, &copy, sizeof(copy));
        ok = copy != nullptr;
        list->ownsValueTexts = 1;
      }
    } else {
      ok = ddm_StoreSettingValue(type, item.value, value) != 0;
    }
  }
  // A picture that is no sound icon bitmap leaves the item without an icon; the choice itself stays offered.
  if (ok && picture != nullptr && !picture->data.empty() &&
      !util_CreateIconFromDib(resource, picture->data.data(), static_cast<DWORD>(picture->data.size()), &item.icon,
                              &item.palette)) {
    // The conversion can fail after it has already made the palette, so that palette must be
    // deleted here.
    if (item.palette != nullptr) DeleteObject(item.palette);
    item.icon = nullptr;
    item.palette = nullptr;
  }
  // Held until now because value and picture were obtained from this record and are read in the
  // steps above.
  if (option != nullptr) mdb_ReleaseRecordRef(reinterpret_cast<ModelRecord**>(&option));
  return ok;
}

// The stored stamp names for the list of setting 298 (other settings need none); freed with the holder.
struct StampNames {
  WCHAR* names = nullptr;
  DWORD count = 0;
  DWORD bytes = 0;
  StampNames() = default;
  // Copying is ruled out because two holders would free the same block.
  StampNames(const StampNames&) = delete;
  StampNames& operator=(const StampNames&) = delete;
  ~StampNames()
  {
    if (names != nullptr) GlobalFree(names);
  }
};

DdmListArgs ListArgs(HMODULE resource, LONG nameCount, const WCHAR* const* names, const StampNames& stamps,
                     void* settings, void* printerData);
// OPT_HEAD_BUILT when the names are loaded (or none are needed), else OPT_HEAD_NONE or OPT_HEAD_FAILED.
int LoadStampNames(HANDLE printer, DriverContext* context, WORD id, StampNames* stamps);
// The list's id, shape, name and option count; OPT_HEAD_* (on OPT_HEAD_BUILT *out holds the list).
int BuildHead(DriverContext* context, WORD id, const SettingDescriptor* descriptor, DdmListArgs* args,
              OptionList** out, LONG* count);
OptionList* BuildList(HANDLE printer, DriverContext* context, WORD id, const SettingDescriptor* descriptor,
                      HMODULE resource, LONG nameCount, const WCHAR* const* names, const StampNames& stamps,
                      void* settings, void* printerData, const UnitFlags* units);

}  // namespace

// Returns a complete list, to be released with ddm_FreeOptionList, or null. Null covers an unknown
// setting, a setting without choices and a failure alike; ddm_BuildOptionListHead tells these
// apart.
OptionList* ddm_BuildOptionList(HANDLE printer, DriverContext* context, WORD id, HMODULE resource, LONG nameCount,
                                const WCHAR* const* names, void* settings, void* printerData,
                                const UnitFlags* units)
{
  const SettingDescriptor* descriptor = ddm_FindSettingDescriptor(id);
  if (descriptor == nullptr) return nullptr;
  // Must outlive the build, since the handler arguments point into its names.
  StampNames stamps;
  if (LoadStampNames(printer, context, id, &stamps) != OPT_HEAD_BUILT) return nullptr;
  return BuildList(printer, context, id, descriptor, resource, nameCount, names, stamps, settings, printerData,
                   units);
}

// Finds out whether a setting has a list, and its shape, name and count, without building items.
// OPT_HEAD_NONE means there is nothing to offer, OPT_HEAD_FAILED that the attempt went wrong;
// *head is null in both cases. The caller releases a built head with ddm_FreeOptionList.
int ddm_BuildOptionListHead(HANDLE printer, DriverContext* context, WORD id, HMODULE resource, void* settings,
                            void* printerData, OptionList** head)
{
  if (head == nullptr) return OPT_HEAD_FAILED;
  *head = nullptr;
  const SettingDescriptor* descriptor = ddm_FindSettingDescriptor(id);
  if (descriptor == nullptr) return OPT_HEAD_NONE;
  StampNames stamps;
  const int loaded = LoadStampNames(printer, context, id, &stamps);
  if (loaded != OPT_HEAD_BUILT) return loaded;
  DdmListArgs args = ListArgs(resource, 0, nullptr, stamps, settings, printerData);
  LONG count = 0;
  const int status = BuildHead(context, id, descriptor, &args, head, &count);
  if (status == OPT_HEAD_BUILT) (*head)->count = count;  // the head holds no items
  return status;
}

namespace {

// The block only borrows the names, settings and stamp texts, so these must stay alive as long as
// it is used. Members not set here start at zero, including the name and text that handlers fill
// in.
DdmListArgs ListArgs(HMODULE resource, LONG nameCount, const WCHAR* const* names, const StampNames& stamps,
                     void* settings, void* printerData)
{
  DdmListArgs args{};
  args.resource = resource;
  args.settings = settings;
  args.printerData = printerData;
  args.nameCount = nameCount;
  args.names = names;
  args.stampNames = stamps.names;
  args.stampNameCount = static_cast<LONG>(stamps.count);
  // The stored size is in bytes while handlers receive characters: 40 bytes make 20 characters.
  args.stampNameChars = static_cast<LONG>(stamps.bytes / sizeof(WCHAR));
  return args;
}

int LoadStampNames(HANDLE printer, DriverContext* context, WORD id, StampNames* stamps)
{
  // The stamp list enumerates the stored stamp names: asked for their size, then fetched. None stored, or
  // none that can be read, is no list.
  if (id != kStampSettingId) return OPT_HEAD_BUILT;
  if (store_ListStampNames(printer, nullptr, nullptr, &stamps->bytes, context) != STAMP_OK || stamps->bytes == 0) {
    return OPT_HEAD_NONE;
  }
  // One extra zeroed character ends the block with a terminator even if the stored names fill it
  // completely.
  stamps->names = static_cast<WCHAR*>(GlobalAlloc(GPTR, stamps->bytes + sizeof(WCHAR)));
  if (stamps->names == nullptr) return OPT_HEAD_FAILED;
  // A separate variable for the second call, so that stamps->bytes keeps the size from the first
  // one, from which ListArgs derives the character count.
  DWORD size = stamps->bytes;
  if (store_ListStampNames(printer, stamps->names, &stamps->count, &size, context) != STAMP_OK) return OPT_HEAD_NONE;
  return OPT_HEAD_BUILT;
}

int BuildHead(DriverContext* context, WORD id, const SettingDescriptor* descriptor, DdmListArgs* args,
              OptionList** out, LONG* count)
{
  auto* list = static_cast<OptionList*>(GlobalAlloc(GPTR, sizeof(OptionList)));
  if (list == nullptr) return OPT_HEAD_FAILED;
  // Marks the list as having no items until BuildList or ddm_BuildOptionListHead sets a real
  // count.
  list->count = OPT_ITEMS_NOT_BUILT;
  list->id = id;
  const SettingBehaviour* behaviour = descriptor->behaviour;
  if (behaviour != nullptr && (behaviour->mask & DDM_OP_LIST_SHAPE) != 0) {
    // A handler that answers no shape offers no list for the current settings.
    if (behaviour->handler == nullptr || behaviour->handler(context, DDM_OP_LIST_SHAPE, id, args) != 1) {
      // A handler that refuses may still have allocated a name, and the list has not taken it over
      // yet.
      FreeText(args->name);
      args->name = nullptr;
      ddm_FreeOptionList(list);
      return OPT_HEAD_NONE;
    }
    list->shape = args->shape;
    // Ownership of the name moves to the list; clearing the argument leaves a single owner.
    list->name = args->name;
    args->name = nullptr;
    *count = args->count;
  } else {
    WORD shape = 0;
    WORD options = 0;
    const WCHAR* name = nullptr;
    ModelRecord* feature = nullptr;
    WORD error = 0;
    if (!mdb_GetFeatureInfo(context, id, &shape, &options, &name, &feature, &error)) {
      ddm_FreeOptionList(list);
      // A setting the model has no feature for has no list; anything else is a failure.
      return error == CTX_ERR_NOT_FOUND ? OPT_HEAD_NONE : OPT_HEAD_FAILED;
    }
    list->shape = shape;
    list->name = CopyText(name);
    // A feature without a name is valid, so a null copy counts as failure only when there was a
    // name to copy.
    const bool copied = name == nullptr || list->name != nullptr;
    // Released only after the name has been copied out of it.
    mdb_ReleaseRecord(feature);
    if (!copied) {
      ddm_FreeOptionList(list);
      return OPT_HEAD_FAILED;
    }
    *count = options;
  }
  // An empty list, or one above 32768 options, is reported as no list rather than as a failure.
  // *out stays untouched, so a caller's null remains null.
  if (*count <= 0 || *count > kMaxItems) {
    ddm_FreeOptionList(list);
    return OPT_HEAD_NONE;
  }
  *out = list;
  return OPT_HEAD_BUILT;
}

OptionList* BuildList(HANDLE printer, DriverContext* context, WORD id, const SettingDescriptor* descriptor,
                      HMODULE resource, LONG nameCount, const WCHAR* const* names, const StampNames& stamps,
                      void* settings, void* printerData, const UnitFlags* units)
{
  (void)printer;
  DdmListArgs args = ListArgs(resource, nameCount, names, stamps, settings, printerData);
  OptionList* list = nullptr;
  LONG count = 0;
  if (BuildHead(context, id, descriptor, &args, &list, &count) != OPT_HEAD_BUILT) return nullptr;
  const SettingBehaviour* behaviour = descriptor->behaviour;
  // Zero-filled, so that an item whose building stops halfway has null in the members not yet
  // reached and can still be freed.
  list->items = static_cast<OptionItem*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(count) * sizeof(OptionItem)));
  if (list->items == nullptr) {
    ddm_FreeOptionList(list);
    return nullptr;
  }
  // Items are counted as they are built so that a failure frees exactly what exists.
  list->count = 0;
  for (LONG i = 0; i < count; ++i) {
    ++list->count;
    // One item that cannot be built discards the whole list; callers never receive a shortened
    // one.
    if (!BuildItem(list, i, context, behaviour, args, resource)) {
      ddm_FreeOptionList(list);
      return nullptr;
    }
  }
  const UnitFlags noUnits{0, 0};
  // Runs after all items exist because it looks them up by value and reuses their texts. Without
  // unit flags the sizes are shown in millimetres.
  if (!RelabelPaperItems(list, context, resource, settings, printerData, units != nullptr ? *units : noUnits)) {
    ddm_FreeOptionList(list);
    return nullptr;
  }
  return list;
}

}  // namespace

// Accepts lists in any state of building, head only or partly filled, and frees the items before
// the list that points to them. Texts, values, icons and palettes obtained through the accessors
// are invalid afterwards. Returns 0 only for null.
int ddm_FreeOptionList(OptionList* list)
{
  if (list == nullptr) return 0;
  FreeText(list->name);
  FreeItems(list);
  GlobalFree(list);
  return 1;
}

const WCHAR* ddm_OptionListName(const OptionList* list) { return list != nullptr ? list->name : nullptr; }

WORD ddm_OptionListShape(const OptionList* list) { return list != nullptr ? list->shape : 0; }

// Changes the stored shape alone. Items were built under the earlier shape and are not adjusted,
// so a third value left out for a range stays missing.
int ddm_SetOptionListShape(OptionList* list, WORD shape)
{
  if (list == nullptr) return 0;
  list->shape = shape;
  return 1;
}

LONG ddm_OptionListCount(const OptionList* list)
{
  // A null list answers the same as a list whose items have not been built, so callers need only
  // one test.
  return list != nullptr ? list->count : OPT_ITEMS_NOT_BUILT;
}

// The common bounds check behind the text, value, icon and palette accessors. The test for items
// matters for a list with only a head, where the index can be below the count while no array
// exists. The item returned still belongs to the list.
OptionItem* ddm_OptionListItem(const OptionList* list, LONG index)
{
  if (list == nullptr || list->items == nullptr || index < 0 || index >= list->count) return nullptr;
  return &list->items[index];
}

const WCHAR* ddm_OptionListText(const OptionList* list, LONG index)
{
  const OptionItem* item = ddm_OptionListItem(list, index);
  return item != nullptr ? item->text : nullptr;
}

// Points at the value slot inside the item, to be read according to the list's value type. In a
// list of texts the slot holds a pointer to the text.
void* ddm_OptionListItemValue(const OptionList* list, LONG index)
{
  OptionItem* item = ddm_OptionListItem(list, index);
  return item != nullptr ? item->value : nullptr;
}

// The icon stays the list's property and is destroyed with it, so callers must not destroy it or
// keep it longer.
HICON ddm_OptionListIcon(const OptionList* list, LONG index)
{
  const OptionItem* item = ddm_OptionListItem(list, index);
  return item != nullptr ? item->icon : nullptr;
}

HPALETTE ddm_OptionListPalette(const OptionList* list, LONG index)
{
  const OptionItem* item = ddm_OptionListItem(list, index);
  return item != nullptr ? item->palette : nullptr;
}

// Finds the first item whose text begins with the given one, respecting case. It is a prefix
// match: searching for "A4" also accepts "A4 Small" if that comes first.
OptionItem* ddm_OptionListFindText(const OptionList* list, LPCWSTR text)
{
  if (list == nullptr || text == nullptr || list->items == nullptr) return nullptr;
  const size_t n = std::char_traits<WCHAR>::length(text);
  for (LONG i = 0; i < list->count; ++i) {
    const WCHAR* itemText = list->items[i].text;
    // Empty search text picks the first item, even one that has no text, which is why this
    // precedes the null test.
    if (n == 0) return &list->items[i];
    if (itemText == nullptr) continue;
    size_t k = 0;
    while (k < n && itemText[k] != 0 && itemText[k] == text[k]) ++k;
    if (k == n) return &list->items[i];
  }
  return nullptr;
}

// Makes "name, separator, size" as a new text that the caller must free with GlobalFree. Returns
// null when the size format cannot be loaded or is refused, or when memory runs out; a missing
// separator is tolerated and simply left out.
WCHAR* ddm_FormatPaperLabel(HMODULE resource, void* settings, void* printerData, const DdmPaperRecord* paper,
                            const UnitFlags* units)
{
  (void)settings;
  (void)printerData;
  if (paper == nullptr || units == nullptr) return nullptr;
  WCHAR separator[OPT_RESOURCE_TEXT_CHARS] = {};
  WCHAR format[OPT_RESOURCE_TEXT_CHARS] = {};
  (void)LoadStringW(resource, IDS_PAPER_LABEL_SEPARATOR, separator, OPT_RESOURCE_TEXT_CHARS);
  if (LoadStringW(resource, units->inch != 0 ? IDS_PAPER_SIZE_INCH : IDS_PAPER_SIZE_MM, format,
                  OPT_RESOURCE_TEXT_CHARS) <= 0) {
    return nullptr;
  }
  // A translated format may reorder the two sizes but may not ask for anything else.
  if (!FormatTakesOnlyTexts(format, 2)) return nullptr;
  WCHAR width[kNumberChars];
  WCHAR length[kNumberChars];
  // Both sizes are turned into text first, because the check above admits only text references in
  // the format.
  FormatSize(paper->width, *units, width);
  FormatSize(paper->length, *units, length);

  const LPCWSTR name = paper->name != nullptr ? paper->name : u"";
  const size_t nameChars = std::char_traits<WCHAR>::length(name);
  const size_t capacity = nameChars + OPT_LABEL_EXTRA_CHARS + 1;
  auto* label = static_cast<WCHAR*>(GlobalAlloc(GPTR, capacity * sizeof(WCHAR)));
  if (label == nullptr) return nullptr;
  std::memcpy(label, name, nameChars * sizeof(WCHAR));
  size_t at = nameChars;
  // Stops one short of the capacity to keep room for the terminator. With a two-character name and
  // a one-character separator, the size then starts at position 3 with capacity - 3 characters
  // left.
  for (const WCHAR* s = separator; *s != 0 && at + 1 < capacity; ++s) label[at++] = *s;
  const FormatArg args[] = {FormatArg(static_cast<LPCWSTR>(width)), FormatArg(static_cast<LPCWSTR>(length))};
  util_FormatPositionalList(label + at, static_cast<int>(capacity - at), format, args, 2);
  label[capacity - 1] = 0;
  return label;
}

// Finds the slot whose code equals the value and reports the ids of its three settings. Each
// output may be null. Returns 0 without writing to any of them when the value is no user paper.
int ddm_FindUserPaperSlot(const void* value, WORD type, WORD* widthId, WORD* lengthId, WORD* nameId, WCHAR* name,
                          int nameChars)
{
  // Texts and LOGFONT values are not integers and cannot be a paper code.
  if (value == nullptr || IsTextType(type) || type == DDM_LOGFONT) return 0;
  const LONG code = ddm_TypedValueAsInt(type, value);
  for (int slot = 0; slot < kUserPaperSlots; ++slot) {
    if (ddm_UserPaperCodeFromSlot(slot) != code) continue;
    if (widthId != nullptr) *widthId = static_cast<WORD>(kUserPaperWidthId + slot);
    if (lengthId != nullptr) *lengthId = static_cast<WORD>(kUserPaperLengthId + slot);
    if (nameId != nullptr) *nameId = static_cast<WORD>(kUserPaperNameId + slot);
    if (name != nullptr && nameChars > 0) {
      // Formatted in full here, then cut to the caller's buffer.
      WCHAR full[USER_PAPER_NAME_CHARS] = {};
      (void)ddm_FormatUserPaperName(slot, full);
      int i = 0;
      // Leaves room for the terminator: a buffer of 5 receives at most 4 characters.
      for (; i < nameChars - 1 && i < USER_PAPER_NAME_CHARS - 1 && full[i] != 0; ++i) name[i] = full[i];
      name[i] = 0;
    }
    return 1;
  }
  return 0;
}

// Reads width, length and name of a user paper from the settings of its slot. The record is
// written only after all three reads succeed, but nameBuffer is filled earlier and may have
// changed even when 0 is returned.
int ddm_GetUserPaperInfo(void* settings, void* printerData, const void* value, WORD type, DdmPaperRecord* paper,
                         WCHAR* nameBuffer)
{
  if (paper == nullptr) return 0;
  WORD widthId = 0;
  WORD lengthId = 0;
  WORD nameId = 0;
  if (!ddm_FindUserPaperSlot(value, type, &widthId, &lengthId, &nameId, nameBuffer,
                             nameBuffer != nullptr ? OPT_USER_PAPER_NAME_BUFFER_CHARS : 0)) {
    return 0;
  }
  WORD readType = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (ddm_GetSettingById(widthId, settings, printerData, &readType, &size, slot) != DDM_OK) return 0;
  const LONG width = ddm_TypedValueAsInt(readType, slot);
  std::memset(slot, 0, sizeof(slot));
  if (ddm_GetSettingById(lengthId, settings, printerData, &readType, &size, slot) != DDM_OK) return 0;
  const LONG length = ddm_TypedValueAsInt(readType, slot);
  std::memset(slot, 0, sizeof(slot));
  // The type must be text before the slot is read as a pointer; any other type would turn a number
  // into an address.
  if (ddm_GetSettingById(nameId, settings, printerData, &readType, &size, slot) != DDM_OK || readType != DDM_WSTR) {
    return 0;
  }
  WCHAR* name = nullptr;
  std::memcpy(&name, slot, sizeof(name));
  paper->code = static_cast<WORD>(ddm_TypedValueAsInt(type, value));
  paper->width = static_cast<SHORT>(width);
  paper->length = static_cast<SHORT>(length);
  // The pointer read from the setting is passed on without a copy; the text placed in nameBuffer
  // is a separate one.
  paper->name = name;
  return 1;
}

HPALETTE ddm_CreatePaletteFromDib(const BITMAPINFO* info, DWORD size)
{
  if (info == nullptr || size < kInfoHeaderBytes) return nullptr;
  BITMAPINFOHEADER header{};
  std::memcpy(&header, info, sizeof(header));
  DWORD count = header.biClrUsed;
  // A colour count of 0 stands for the full table of the bit depth: 4 bits give 16 entries, 8 bits
  // 256. Deeper pictures have no implied table and yield no palette.
  if (count == 0) count = header.biBitCount <= kPaletteBits ? (1u << header.biBitCount) : 0;
  // The header size is compared with the block size before the subtraction, which could otherwise
  // wrap. Dividing the remaining bytes avoids a product that might overflow.
  if (count == 0 || count > 256 || header.biSize < kInfoHeaderBytes || header.biSize > size ||
      (size - header.biSize) / sizeof(RGBQUAD) < count) {
    return nullptr;
  }
  // LOGPALETTE declares a single entry, so the block is sized by hand: 256 colours need 4 + 256 *
  // 4 = 1028 bytes.
  std::vector<BYTE> block(offsetof(LOGPALETTE, palPalEntry) + count * sizeof(PALETTEENTRY));
  const WORD version = PALETTE_VERSION;
  const WORD entries = static_cast<WORD>(count);
  std::memcpy(block.data(), &version, sizeof(version));
  std::memcpy(block.data() + sizeof(version), &entries, sizeof(entries));
  const BYTE* table = reinterpret_cast<const BYTE*>(info) + header.biSize;
  for (DWORD i = 0; i < count; ++i) {
    RGBQUAD q{};
    std::memcpy(&q, table + i * sizeof(RGBQUAD), sizeof(q));
    // RGBQUAD stores blue first and PALETTEENTRY red first, so the channels are matched by name
    // instead of copying the bytes.
    const PALETTEENTRY e{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
    std::memcpy(block.data() + offsetof(LOGPALETTE, palPalEntry) + i * sizeof(e), &e, sizeof(e));
  }
  // CreatePalette reads palNumEntries entries from the block itself.
  return CreatePalette(reinterpret_cast<const LOGPALETTE*>(block.data()));
}

// Turns a packed icon bitmap (header, colour table, colour rows, mask rows) into an icon.
// Everything is checked against size before the rows are read. On success the caller owns the icon
// and, for 8-bit pictures, the palette. A palette can also be left in *palette when 0 is returned,
// so the caller must delete it then too.
int util_CreateIconFromDib(HMODULE resource, const BYTE* dib, DWORD size, HICON* icon, HPALETTE* palette)
{
  (void)resource;
  if (icon == nullptr || palette == nullptr) return 0;
  *icon = nullptr;
  *palette = nullptr;
  if (dib == nullptr || size < kCoreHeaderBytes) return 0;
  DWORD headerBytes = 0;
  std::memcpy(&headerBytes, dib, sizeof(headerBytes));

  // The header is copied (never changed in place) into a BITMAPINFO of our own with an RGBQUAD table.
  BITMAPINFOHEADER header{};
  DWORD colours = 0;
  DWORD tableBytes = 0;
  bool core = false;
  if (headerBytes == kCoreHeaderBytes) {
    BITMAPCOREHEADER c{};
    std::memcpy(&c, dib, sizeof(c));
    header = BITMAPINFOHEADER{kInfoHeaderBytes, c.bcWidth, c.bcHeight, c.bcPlanes, c.bcBitCount, BI_RGB, 0, 0, 0,
                              0, 0};
    colours = c.bcBitCount <= kPaletteBits ? (1u << c.bcBitCount) : 0;
    // The old header's table has three-byte entries. The pixel offset must be computed from these,
    // not from the four-byte entries of the table built later.
    tableBytes = colours * sizeof(RGBTRIPLE);
    core = true;
  } else if (headerBytes >= kInfoHeaderBytes && headerBytes <= size) {
    std::memcpy(&header, dib, sizeof(header));
    colours = header.biClrUsed;
    if (colours == 0) colours = header.biBitCount <= kPaletteBits ? (1u << header.biBitCount) : 0;
    // Only uncompressed rows have the fixed length calculated below, and the limit of 256 keeps
    // the table size small enough not to overflow.
    if (header.biCompression != BI_RGB || colours > 256) return 0;
    tableBytes = colours * sizeof(RGBQUAD);
  } else {
    return 0;
  }
  const WORD bits = header.biBitCount;
  // A table may not be larger than the bit depth can address: a 4-bit picture with 17 colours is
  // refused.
  if (header.biPlanes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
      (bits <= kPaletteBits && colours > (1u << bits))) {
    return 0;
  }
  const LONG width = header.biWidth;
  const LONG fullHeight = header.biHeight;
  // The height covers the colour rows and the mask rows together, so it must be even, and 64
  // describes an icon 32 high. Negative heights, which mark top-down bitmaps, are refused because
  // the rows are read as bottom-up.
  if (width <= 0 || width > kMaxPictureSide || fullHeight <= 0 || fullHeight % 2 != 0 ||
      fullHeight / 2 > kMaxPictureSide) {
    return 0;
  }
  const LONG height = fullHeight / 2;
  // DIB rows are padded to 4 bytes: 20 pixels at 4 bits are 80 bits, giving (80 + 31) / 32 * 4 =
  // 12 bytes, and the mask row takes 4.
  const DWORD colourRow = static_cast<DWORD>((width * bits + 31) / 32 * 4);
  const DWORD maskRow = static_cast<DWORD>((width + 31) / 32 * 4);
  // In 64 bits: a header size near the end of the range must not wrap the sum.
  const std::uint64_t bitsAt = static_cast<std::uint64_t>(headerBytes) + tableBytes;
  // For 32 by 32 at 4 bits with a 40-byte header: 40 + 64 bytes of header and table, plus (16 + 4)
  // * 32 of rows, make 744.
  const std::uint64_t needed = bitsAt + static_cast<std::uint64_t>(colourRow + maskRow) * static_cast<DWORD>(height);
  if (needed > size) return 0;

  header.biSize = kInfoHeaderBytes;
  // From here on the header describes the colour part alone, so the height is halved.
  header.biHeight = height;
  header.biClrUsed = colours;
  header.biSizeImage = 0;
  std::vector<BYTE> info(kInfoHeaderBytes + colours * sizeof(RGBQUAD));
  std::memcpy(info.data(), &header, sizeof(header));
  for (DWORD i = 0; i < colours; ++i) {
    RGBQUAD q{};
    if (core) {
      RGBTRIPLE t{};
      std::memcpy(&t, dib + headerBytes + i * sizeof(RGBTRIPLE), sizeof(t));
      q = RGBQUAD{t.rgbtBlue, t.rgbtGreen, t.rgbtRed, 0};
    } else {
      std::memcpy(&q, dib + headerBytes + i * sizeof(RGBQUAD), sizeof(q));
    }
    std::memcpy(info.data() + kInfoHeaderBytes + i * sizeof(RGBQUAD), &q, sizeof(q));
  }
  // BITMAPINFO includes one table entry, so a picture without a table would leave the block 4
  // bytes shorter than the structure it is read as.
  if (info.size() < sizeof(BITMAPINFO)) info.resize(sizeof(BITMAPINFO));
  const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());

  HDC dc = GetDC(nullptr);
  if (dc == nullptr) return 0;
  HPALETTE previous = nullptr;
  if (bits == kPaletteBits) {
    *palette = ddm_CreatePaletteFromDib(bmi, static_cast<DWORD>(info.size()));
    if (*palette == nullptr) {
      ReleaseDC(nullptr, dc);
      return 0;
    }
    // The palette has to be in the device context before the pixels are converted, so that they
    // are matched against its colours.
    previous = SelectPalette(dc, *palette, FALSE);
    RealizePalette(dc);
  }
  int ok = 0;
  const BYTE* colourBits = dib + bitsAt;
  const BYTE* maskBits = colourBits + colourRow * static_cast<DWORD>(height);
  HBITMAP bitmap = CreateDIBitmap(dc, &header, 0, nullptr, nullptr, DIB_RGB_COLORS);
  BITMAP bm{};
  // All rows must have been converted, and GetObjectW then reports the real row length and depth
  // of the device bitmap, which can differ from those of the picture.
  if (bitmap != nullptr && SetDIBits(dc, bitmap, 0, static_cast<UINT>(height), colourBits, bmi, DIB_RGB_COLORS) == height &&
      GetObjectW(bitmap, sizeof(bm), &bm) == sizeof(bm) && bm.bmWidthBytes > 0 && bm.bmHeight == height) {
    std::vector<BYTE> xorBits(static_cast<size_t>(bm.bmWidthBytes) * static_cast<size_t>(bm.bmHeight));
    // The icon's AND mask is top-down with rows padded to a WORD; the DIB's mask is bottom-up.
    const DWORD andRow = static_cast<DWORD>((width + 15) / 16 * 2);
    std::vector<BYTE> andBits(static_cast<size_t>(andRow) * static_cast<size_t>(height));
    // Rows are reversed: at height 32, mask row 0 comes from stored row 31. Only andRow bytes are
    // taken from each stored row, so a width of 16 copies 2 of its 4 bytes and drops the padding.
    for (LONG r = 0; r < height; ++r) {
      std::memcpy(andBits.data() + static_cast<size_t>(r) * andRow,
                  maskBits + static_cast<size_t>(height - 1 - r) * maskRow, andRow);
    }
    if (GetBitmapBits(bitmap, static_cast<LONG>(xorBits.size()), xorBits.data()) ==
        static_cast<LONG>(xorBits.size())) {
      *icon = CreateIcon(nullptr, bm.bmWidth, bm.bmHeight, static_cast<BYTE>(bm.bmPlanes),
                         static_cast<BYTE>(bm.bmBitsPixel), andBits.data(), xorBits.data());
      ok = *icon != nullptr ? 1 : 0;
    }
  }
  if (bitmap != nullptr) DeleteObject(bitmap);
  // Puts the former palette back before the context is released; a palette still selected could
  // not be deleted by the caller.
  if (previous != nullptr) SelectPalette(dc, previous, FALSE);
  ReleaseDC(nullptr, dc);
  return ok;
}

// With index -1 the colour is chosen by value, otherwise by the zero-based index and value is
// ignored. Value 3 becomes index 2 and gives 0x00CCFF. Value 8 passes the first check but becomes
// index 7, beyond the seven presets, so it returns 0 and leaves *colour unchanged.
int ddm_GetPresetColorRgb(int value, COLORREF* colour, int index)
{
  if (colour == nullptr) return 0;
  if (index == -1) {
    if (value < 1 || value > kPresetValues) return 0;
    index = value - 1;
  }
  if (index < 0 || index >= static_cast<int>(sizeof(kPresetColours) / sizeof(kPresetColours[0]))) return 0;
  *colour = kPresetColours[index];
  return 1;
}

