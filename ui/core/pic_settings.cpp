// Setting pictures and icons: colour mode, colour balance, the model's pictures from its database, binding and
// setting icons, and the page-20 preview of the print build.
#include "ui/core/pic_settings.h"

#include <cstring>
#include <vector>

#include "joboutput/keyed_list.h"
#include "settings/colour_adjust.h"
#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "ui/core/page_registry.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "win/gdi.h"
#include "win/memory.h"
#include "win/resource.h"
#include "win/user.h"

namespace {

// Slot of the sheet state's picture pointers that holds the colour-balance image.
constexpr int kColorBalanceSlot = 1;
constexpr WORD kColorModeSetting = 270;
// Capacities count the empty entry that ends a layer list, so a first allocation of ten entries
// takes nine layers before pic_AppendDibLayer has to grow it.
constexpr LONG kLayerListStart = 10;
constexpr LONG kLayerListGrowth = 5;
constexpr DWORD kLayerCapabilityBit = 0x100000;  // header item 26: conditions on setting 4114 do not apply

// A picture id of 0 is not allowed in a table, because FindRow uses 0 to say that no row matches.
struct KeyedId {
  LONG key;
  UINT id;
};

// Scans from the top and returns the id of the first row with the key, so a repeated key further
// down would have no effect. Callers pass the 0 for an unknown key on as "no picture".
template <size_t N>
UINT FindRow(const KeyedId (&rows)[N], LONG key)
{
  for (const KeyedId& row : rows) {
    if (row.key == key) return row.id;
  }
  return 0;
}

// Keyed by setting 271. The other mode tables below are chosen by setting 271 and then keyed by
// setting 390.
constexpr KeyedId kMode1[] = {{1, 903}, {513, 901}, {769, 902}, {8, 902}, {264, 903}, {776, 902}, {257, 901}, {1288, 902}};
constexpr KeyedId kMode2Mono[] = {{0, 906}, {1, 912}, {4, 943}, {2, 936}, {8, 922}, {6, 931}};
constexpr KeyedId kMode2Colour[] = {{0, 905}, {1, 911}, {4, 942}, {2, 935}, {8, 921}, {6, 932}};
constexpr KeyedId kMode2Special[] = {{0, 907}, {1, 913}, {4, 944}, {2, 937}, {8, 923}, {6, 930}};
constexpr KeyedId kMode03A[] = {{0, 900}, {1, 909}, {4, 940}, {2, 926}, {8, 925}, {6, 947}, {9, 1015}, {3, 1333}};
constexpr KeyedId kMode03B[] = {{0, 898}, {1, 908}, {4, 939}, {2, 919}, {8, 918}, {6, 946}, {9, 1014}, {3, 1332}};
// There is no row for 1 or 8 here, unlike in most sibling tables, so those values of setting 390
// end in "no picture" when setting 271 is 257 or 513.
constexpr KeyedId kMode03C[] = {{0, 897}, {4, 938}, {2, 924}, {6, 945}, {9, 1013}, {3, 1331}};
constexpr KeyedId kMode03D[] = {{0, 899}, {1, 910}, {4, 941}, {2, 948}, {8, 920}, {6, 933}};
// The value 2 has no row in either of the setting 293 tables: pic_ColorModeBitmapId comes here
// just when setting 293 differs from 2, and 2 sends it on to the mode tables.
constexpr KeyedId kSetting293[] = {{1, 896}, {3, 915}, {4, 917}};
constexpr KeyedId kSetting293Colour[] = {{1, 895}, {3, 914}, {4, 916}};

// Reads the listed settings in order; false at the first that fails.
template <size_t N>
bool ReadNumbers(const WORD (&ids)[N], void* settings, void* printerData, LONG (&values)[N])
{
  // Values read before the failing one are already stored, so a caller has to drop the whole array
  // when the answer is false.
  for (size_t i = 0; i < N; ++i) {
    if (!ui_ReadSetting(settings, printerData, ids[i], &values[i])) return false;
  }
  return true;
}

// A one-layer list of the bitmap.
int OneLayer(HBITMAP bitmap, PreviewLayer** layers)
{
  // GPTR clears the memory, so the second entry stays empty and ends the list without being
  // written.
  auto* list = static_cast<PreviewLayer*>(GlobalAlloc(GPTR, 2 * sizeof(PreviewLayer)));
  if (list == nullptr) {
    // The function takes over the bitmap: it ends up in the list or is deleted here, and the
    // caller must not delete it in either case.
    DeleteObject(bitmap);
    return PIC_NO_MEMORY;
  }
  list[0] = PreviewLayer{bitmap, 0, 0};
  *layers = list;
  return PIC_OK;
}

// Whether the cached colour-mode option list offers colour; -1 when there is no cached list with a count.
int ColorOffered(HWND window)
{
  // The window passed in is the picture control, so the cache is looked up through its parent, the
  // page.
  const auto* entry = static_cast<const OptionCacheEntry*>(
      lst_FindData(sheet_GetOptionListCache(GetParent(window)), kColorModeSetting, LST_ANY_SUBKEY));
  const OptionList* list = entry != nullptr ? entry->list : nullptr;
  const LONG count = ddm_OptionListCount(list);
  // An empty or absent list is kept apart from a list without colour (0), since
  // pic_BuildColorModePicture fails on the first and draws on the second.
  if (count <= 0) return -1;
  for (LONG i = 0; i < count; ++i) {
    const void* value = ddm_OptionListItemValue(list, i);
    // One item whose value is 2 is enough. The stored value is converted by the list's own type
    // first, because the items are raw typed data.
    if (value != nullptr && ddm_TypedValueAsInt(list->valueType, value) == 2) return 1;
  }
  return 0;
}

}  // namespace

// ---- Colour mode ------------------------------------------------------------------------------------------

UINT pic_ColorModeBitmapId(LONG colorMode, LONG setting271, LONG setting390, LONG setting293, bool colorOffered)
{
  // The colour mode picks the group of tables, settings 293 and 271 pick the table, and the
  // remaining setting picks the row. For example, mode 2 with setting 293 at 2, setting 271 at 8
  // and setting 390 at 4 reaches kMode2Colour and gives 942. Any combination without a row gives
  // 0.
  if (colorMode == 1) return FindRow(kMode1, setting271);
  if (colorMode == 2) {
    if (setting293 != 2) return FindRow(kSetting293, setting293);
    if (setting271 == 1 || setting271 == 257) return FindRow(kMode2Mono, setting390);
    if (setting271 == 8 || setting271 == 769) return FindRow(kMode2Colour, setting390);
    if (setting271 == 1032) return FindRow(kMode2Special, setting390);
    return 0;
  }
  // Modes 0 and 3 share their tables, and they are the modes for which colorOffered matters, and
  // then just when setting 293 is not 2.
  if (colorMode != 0 && colorMode != 3) return 0;
  if (setting293 != 2) return colorOffered ? FindRow(kSetting293Colour, setting293) : FindRow(kSetting293, setting293);
  // Several values of setting 271 share one table: 776 with setting 390 at 3 gives 1332 from
  // kMode03B, and 8 gives the same picture.
  switch (setting271) {
    case 1: case 264: return FindRow(kMode03A, setting390);
    case 8: case 769: case 776: case 1288: return FindRow(kMode03B, setting390);
    case 257: case 513: return FindRow(kMode03C, setting390);
    case 1032: return FindRow(kMode03D, setting390);
    default: return 0;
  }
}

// Reads the four settings, turns them into one bitmap id and wraps the loaded bitmap in a list.
// *layers is null on every failure, so the caller has nothing to free then.
int pic_BuildColorModePicture(HMODULE module, HWND control, LONG, void* settings, void* printerData,
                              PreviewLayer** layers, HPALETTE* palette)
{
  if (module == nullptr || control == nullptr || settings == nullptr || layers == nullptr || palette == nullptr) {
    return PIC_BAD_ARGUMENTS;
  }
  *layers = nullptr;
  // The order must match the use of v below: v[0] to v[3] go to pic_ColorModeBitmapId as its first
  // four arguments.
  constexpr WORD kIds[] = {270, 271, 390, 293};
  LONG v[4] = {};
  if (!ReadNumbers(kIds, settings, printerData, v)) return PIC_READ_FAILED;
  bool offered = false;
  // The option list is consulted for modes 0 and 3 alone, so a cache that is not filled yet does
  // not stop the pictures of modes 1 and 2.
  if (v[0] == 0 || v[0] == 3) {
    const int colour = ColorOffered(control);
    if (colour < 0) return PIC_FAILED;
    offered = colour == 1;
  }
  const UINT id = pic_ColorModeBitmapId(v[0], v[1], v[2], v[3], offered);
  if (id == 0) return PIC_FAILED;
  HBITMAP bitmap = nullptr;
  const int result = pic_LoadBitmap(module, control, id, palette, &bitmap);
  // From here on OneLayer owns the bitmap, also when it runs out of memory.
  return result != PIC_OK ? result : OneLayer(bitmap, layers);
}

// ---- Colour balance ---------------------------------------------------------------------------------------

ColorBalanceImage* pic_GetColorBalanceImage(HWND page)
{
  const SheetState* state = sheet_GetPageState(page);
  return state != nullptr ? static_cast<ColorBalanceImage*>(state->pictures[kColorBalanceSlot]) : nullptr;
}

// Stores an image record in the sheet state: dib points at the bitmap resource as it is, and copy
// is a writable duplicate of its header and colour table without the pixels. Recolouring reads
// from dib and writes to copy, so repeated changes start from the original colours and do not add
// up.
int pic_LoadColorBalanceImage(HMODULE module, HWND page)
{
  if (module == nullptr || page == nullptr) return PIC_BAD_ARGUMENTS;
  SheetState* state = sheet_GetPageState(page);
  if (state == nullptr) return PIC_FAILED;
  // The previous image goes first, so after a failure below the slot is empty instead of holding
  // an old picture.
  pic_FreeColorBalanceImage(page);
  auto* image = static_cast<ColorBalanceImage*>(GlobalAlloc(GPTR, sizeof(ColorBalanceImage)));
  if (image == nullptr) return PIC_NO_MEMORY;
  if (pic_FindBitmapResource(module, PIC_COLOR_BALANCE_BITMAP, &image->dib, &image->dibSize) != PIC_OK) {
    GlobalFree(image);
    return PIC_MISSING;
  }
  image->colorCount = pic_DibColorCount(&image->dib->bmiHeader);
  // Header plus four bytes per colour: a 40-byte header with 256 colours takes 40 + 1024 = 1064
  // bytes. The allocation is at least a whole BITMAPINFO, so the structure can be accessed through
  // its type even with a short table.
  const size_t bytes = image->dib->bmiHeader.biSize + 4ull * image->colorCount;
  image->copy = static_cast<BITMAPINFO*>(GlobalAlloc(GPTR, bytes < sizeof(BITMAPINFO) ? sizeof(BITMAPINFO) : bytes));
  if (image->copy == nullptr) {
    GlobalFree(image);
    return PIC_NO_MEMORY;
  }
  std::memcpy(image->copy, image->dib, bytes);  // validated: header and colours lie inside the resource
  // The slot is set last, when the record is complete, so a half-built image is not reachable
  // through the page.
  state->pictures[kColorBalanceSlot] = image;
  return PIC_OK;
}

void pic_FreeColorBalanceImage(HWND page)
{
  pic_ReleaseColorBalanceImage(sheet_GetPageState(page));
}

void pic_ReleaseColorBalanceImage(SheetState* state)
{
  auto* image = state != nullptr ? static_cast<ColorBalanceImage*>(state->pictures[kColorBalanceSlot]) : nullptr;
  if (image == nullptr) return;
  // The record and the copy are freed, but not dib, which points into the resource.
  GlobalFree(image->copy);
  GlobalFree(image);
  // Clearing the slot makes a second release do nothing and lets pic_GetColorBalanceImage report
  // that there is no image.
  state->pictures[kColorBalanceSlot] = nullptr;
}

// Fills the adjustment values for one range kind; first and last are left for the caller. For
// example, kind 2 reads settings 277, 281 and 285, then the shared 270 and 271.
int pic_ReadColorBalanceValues(WORD kind, void* settings, void* printerData, ColorBalanceValues* values)
{
  if (settings == nullptr || values == nullptr) return PIC_BAD_ARGUMENTS;
  static constexpr WORD kSets[4][3] = {{275, 279, 283}, {276, 280, 284}, {277, 281, 285}, {274, 278, 282}};
  // Must come before the table lookup, which has four rows, 0 to 3.
  if (kind > 3) return PIC_FAILED;
  const WORD ids[5] = {kSets[kind][0], kSets[kind][1], kSets[kind][2], 270, 271};
  LONG v[5] = {};
  if (!ReadNumbers(ids, settings, printerData, v)) return PIC_READ_FAILED;
  values->brightness = static_cast<SHORT>(v[0]);
  values->saturation = static_cast<SHORT>(v[1]);
  values->contrast = static_cast<SHORT>(v[2]);
  values->colorMode = static_cast<SHORT>(v[3]);
  values->setting271 = static_cast<SHORT>(v[4]);
  return PIC_OK;
}

// Recolours the entries first to last of the copy's table from the source's table. Entries outside
// the range keep their colours, so several ranges can be applied to the same copy one after
// another.
int pic_RecolorPaletteRange(const ColorBalanceValues* values, BITMAPINFO* copy, DWORD copyColors,
                            const BITMAPINFO* source, DWORD sourceColors)
{
  if (values == nullptr || copy == nullptr || source == nullptr) return PIC_BAD_ARGUMENTS;
  // Only 8-bit samples with a real colour table are recoloured, and only entries both tables hold.
  if (source->bmiHeader.biBitCount != 8 || copy->bmiHeader.biBitCount != 8 || sourceColors < 128 ||
      copyColors < 128 || values->first > values->last || values->last >= copyColors || values->last >= sourceColors) {
    return PIC_BAD_ARGUMENTS;
  }
  // Both ends belong to the range: 2 to 97 gives 96 entries.
  const size_t n = static_cast<size_t>(values->last) - values->first + 1;
  // One allocation holds three buffers in a row: the old colours (3n bytes), the new colours (3n)
  // and the grey values (n). For n = 96 that is 288 + 288 + 96 = 672 bytes, and a single
  // GlobalFree releases them.
  auto* buffers = static_cast<BYTE*>(GlobalAlloc(GPTR, n * 3 * 2 + n));
  if (buffers == nullptr) return PIC_NO_MEMORY;
  BYTE* from = buffers;
  BYTE* to = buffers + n * 3;
  BYTE* grey = buffers + n * 6;
  const bool mono = values->colorMode == 1;
  // In mode 1 the result is turned to grey anyway, so saturation is left out of the matrix and
  // cannot by itself cause an adjustment.
  const SHORT saturation = mono ? 0 : values->saturation;
  const bool adjust = values->brightness != 0 || saturation != 0 || values->contrast != 0;
  ColorAdjustMatrix matrix{};
  if (adjust) (void)util_BuildColorAdjustMatrix(&matrix, values->brightness, saturation, values->contrast);
  const auto* sourceTable = reinterpret_cast<const BYTE*>(source) + source->bmiHeader.biSize;
  auto* copyTable = reinterpret_cast<BYTE*>(copy) + copy->bmiHeader.biSize;
  // A table entry is four bytes (blue, green, red, reserved) but the colour routines work on
  // packed triples, so three bytes are taken out here and put back at the end. The fourth byte of
  // the copy stays untouched.
  for (size_t i = 0; i < n; ++i) std::memcpy(from + i * 3, sourceTable + (values->first + i) * 4, 3);
  if (adjust) {
    util_ApplyColorMatrix(&matrix, from, to, n);
  } else {
    std::memcpy(to, from, n * 3);
  }
  if (mono) {
    // Grey is computed from the adjusted colours, so brightness and contrast still show in mode 1.
    // The grey value is then written to all three channels.
    util_RgbToGrey(to, grey, n, 1);
    for (size_t i = 0; i < n; ++i) std::memset(to + i * 3, grey[i], 3);
  }
  for (size_t i = 0; i < n; ++i) std::memcpy(copyTable + (values->first + i) * 4, to + i * 3, 3);
  GlobalFree(buffers);
  return PIC_OK;
}

// Runs one range: reads the settings of its kind, sets the bounds and recolours the page's image.
// pic_LoadColorBalanceImage must have succeeded for the page before, otherwise the answer is
// PIC_FAILED.
int pic_ApplyColorBalanceRange(const ColorRange* range, void* settings, void* printerData, ColorBalanceValues* values,
                               HWND page)
{
  if (range == nullptr || values == nullptr) return PIC_BAD_ARGUMENTS;
  ColorBalanceImage* image = pic_GetColorBalanceImage(page);
  if (image == nullptr) return PIC_FAILED;
  int result = pic_ReadColorBalanceValues(range->kind, settings, printerData, values);
  if (result != PIC_OK) return result;
  // The bounds come from the range and not from the settings, and they must be set before the
  // recolouring, which checks them against both tables.
  values->first = range->first;
  values->last = range->last;
  // The same count serves both tables, since the copy was made with all colours of the source.
  return pic_RecolorPaletteRange(values, image->copy, image->colorCount, image->dib, image->colorCount);
}

int pic_BuildColorBalancePreview(HMODULE module, HWND control, HWND page, LONG, void* settings, void* printerData,
                                 PreviewLayer** layers, HPALETTE* palette)
{
  if (module == nullptr || control == nullptr || page == nullptr || settings == nullptr || layers == nullptr ||
      palette == nullptr) {
    return PIC_BAD_ARGUMENTS;
  }
  *layers = nullptr;
  LONG split = 0;
  if (!ui_ReadSetting(settings, printerData, 1314, &split)) return PIC_READ_FAILED;
  // Without a sheet state the answer is PIC_OK with no layers, so the caller must allow for a null
  // list on success.
  if (sheet_GetPageState(page) == nullptr) return PIC_OK;
  // The three ranges follow each other without a gap (96 + 16 + 14 = 126 entries) and cover the
  // same entries 2 to 127 as the single range. Entries 0 and 1 are not recoloured. The first
  // number is the kind that pic_ReadColorBalanceValues uses to choose the settings.
  static constexpr ColorRange kThree[] = {{2, 2, 97}, {0, 98, 113}, {1, 114, 127}, {PIC_COLOR_RANGE_END, 0, 0}};
  static constexpr ColorRange kOne[] = {{3, 2, 127}, {PIC_COLOR_RANGE_END, 0, 0}};
  for (const ColorRange* range = split == 1 ? kThree : kOne; range->kind != PIC_COLOR_RANGE_END; ++range) {
    ColorBalanceValues values{};
    const int result = pic_ApplyColorBalanceRange(range, settings, printerData, &values, page);
    // Ranges done before the failing one stay recoloured in the copy; the next successful run
    // overwrites them from the source.
    if (result != PIC_OK) return result;
  }
  ColorBalanceImage* image = pic_GetColorBalanceImage(page);
  if (image == nullptr) return PIC_FAILED;
  // Made after the loop because it is built from the recoloured table, and just when the caller
  // has not brought a palette.
  if (*palette == nullptr) *palette = pic_CreateDibPalette(image->copy);
  if (*palette == nullptr) return PIC_FAILED;
  // The colours come from the copy and the pixels from the resource, which is why the copy needs
  // no pixels.
  HBITMAP bitmap = pic_DibToBitmap(control, image->copy, image->dib, *palette);
  if (bitmap == nullptr) return PIC_FAILED;
  return OneLayer(bitmap, layers);
}

// ---- Model pictures ---------------------------------------------------------------------------------------

int pic_LoadModelPicture(HMODULE module, HWND, HWND control, LONG, SheetState* state, PreviewLayer** layers,
                         HPALETTE* palette)
{
  if (layers == nullptr || palette == nullptr) return PIC_BAD_ARGUMENTS;
  *layers = nullptr;
  // Allocated before the picture is fetched, so nothing can fail once the bitmap exists and it
  // needs no cleanup path. The second, cleared entry ends the list.
  auto* list = static_cast<PreviewLayer*>(GlobalAlloc(GPTR, 2 * sizeof(PreviewLayer)));
  if (list == nullptr) return PIC_NO_MEMORY;
  HDC dc = control != nullptr ? GetDC(control) : nullptr;
  DriverContext* driver = state != nullptr ? state->driver : nullptr;
  DWORD size = 0;
  BYTE* block = dc != nullptr && driver != nullptr
                    ? mdb_GetHeaderDataBlock(driver->model, driver->linked, 1, nullptr, nullptr, &size)
                    : nullptr;
  int result = PIC_FAILED;
  if (block != nullptr) {
    HBITMAP bitmap = nullptr;
    result = pic_BitmapFromDib(module, control, block, size, palette, &bitmap);
    if (result == PIC_OK) list[0] = PreviewLayer{bitmap, 0, 0};
    // The block is released whether or not the conversion worked.
    mdb_FreeBlock(block);
  }
  if (dc != nullptr) ReleaseDC(control, dc);
  if (result != PIC_OK) {
    GlobalFree(list);
    return result;
  }
  *layers = list;
  return PIC_OK;
}

namespace {

// The width in bytes a setting type compares with; 0 for a type that does not compare by number.
LONG CompareWidth(WORD type)
{
  // pic_TestPictureCondition compares this many bytes and skips the comparison for width 0;
  // strings are handled apart.
  switch (type) {
    case 1: case 4: case 5: return 4;
    case 2: case 3: return 2;
    case 8: return 1;
    default: return 0;
  }
}

// Compares zero-terminated text with a fixed-width field that need not be terminated. With a width
// of 8, a field holding four characters matches a text of exactly those four, while a shorter
// field value ends at its own zero.
bool TextEquals(const WCHAR* text, const BYTE* element, WORD width)
{
  if (text == nullptr) return false;
  const size_t chars = width / 2;
  size_t i = 0;
  for (; i < chars; ++i) {
    WCHAR c = 0;
    // Copied bytewise because the element lies in raw data at an offset that need not be aligned
    // for WCHAR.
    std::memcpy(&c, element + i * 2, 2);
    if (c != text[i]) return false;
    if (c == 0) return true;
  }
  // The field was full without a zero, so the text must end here too; otherwise it is longer and
  // differs.
  return text[i] == 0;
}

}  // namespace

// Answers 0 when the condition holds, 1 when it does not, -1 when the setting or the values cannot
// be read and -2 for null arguments. Zero means "holds", which pic_WalkPictureConditions relies
// on.
int pic_TestPictureCondition(const MdbCondition* condition, LONG, void* settings, void* printerData,
                             ModelDatabase* reader)
{
  if (condition == nullptr || settings == nullptr) return -2;
  WORD type = 0;
  LONG size = 0;
  // Receives the setting's value: a number in the first bytes or, for a string type, a pointer to
  // the text, which is copied out below.
  BYTE slot[16] = {};
  if (ddm_GetSettingById(condition->settingId, settings, printerData, &type, &size, slot) != DDM_OK) return -1;
  MdbConditionValues values;
  // Values that cannot be resolved give no ground for drawing the layer.
  if (mdb_ResolveConditionValues(reader, *condition, &values) != MDB_OK) return 1;
  // With no values to compare, mode 1 does not hold and any other mode does; for mode 2 this fits
  // its meaning, as nothing in the list can match.
  if (values.count == 0) return condition->matchMode == 1 ? 1 : 0;
  if (values.elements == nullptr) return -1;
  const LONG width = CompareWidth(type);
  // An element narrower than the setting's type would make memcmp read past it into the next one,
  // so the condition counts as not met. Strings need room for at least one character.
  if (type != mdbfmt::kValueWString && (width == 0 || values.width < width)) return 1;
  if (type == mdbfmt::kValueWString && values.width < 2) return 1;
  bool found = false;
  for (WORD i = 0; i < values.count && !found; ++i) {
    const BYTE* element = values.elements + static_cast<size_t>(i) * values.width;
    if (type == mdbfmt::kValueWString) {
      const WCHAR* text = nullptr;
      std::memcpy(&text, slot, sizeof text);
      found = TextEquals(text, element, values.width);
    } else {
      found = std::memcmp(element, slot, static_cast<size_t>(width)) == 0;
    }
  }
  // Mode 2 is the negated test: it holds when none of the values equals the setting. The other
  // modes hold when one does.
  if (condition->matchMode == 2) return found ? 1 : 0;
  return found ? 0 : 1;
}

// Decides whether a layer is drawn: 1 yes, 0 no, or the negative answer of a test. Code 2 joins a
// condition to the next as an alternative, 3 and 4 close a set, and other codes demand the next
// condition as well. One set that holds is enough. With codes 2, 1, 3, 4 the layer is drawn for (A
// or B) and C, or else for D.
int pic_WalkPictureConditions(const BYTE* joinCodes, size_t count, PictureConditionTest test, void* context)
{
  // A layer without conditions is drawn in any case, which is why the null check on the codes
  // comes after this.
  if (count == 0) return 1;
  if (joinCodes == nullptr || test == nullptr) return -2;
  auto endsSet = [&](size_t at) { return joinCodes[at] == 3 || joinCodes[at] == 4; };
  bool held = false;
  size_t i = 0;
  while (i < count) {
    const int answer = test(context, i);
    // An error ends the walk at once, even if a later set could hold.
    if (answer < 0) return answer;
    held = answer == 0;
    if (held) {
      if (endsSet(i)) return 1;
      if (joinCodes[i] == 2) {
        // The rest of the alternatives and the condition after them are skipped.
        size_t last = i + 1;
        while (last < count && joinCodes[last] == 2) ++last;
        // The group of alternatives was the last part of its set, so the set holds. Otherwise the
        // walk goes on behind the group: for codes 2, 1, 3 with A true, last is 1 and C at index 2
        // is tested next.
        if (last >= count || endsSet(last)) return 1;
        i = last + 1;
        continue;
      }
      ++i;
      continue;
    }
    // A failed alternative decides nothing yet; the next one gets its turn.
    if (joinCodes[i] == 2) {
      ++i;
      continue;
    }
    // A required condition failed, so the rest of its set cannot help and the walk moves to the
    // condition after the closing code.
    size_t end = i;
    while (end < count && !endsSet(end)) ++end;
    i = end < count ? end + 1 : i + 1;
  }
  // Reached when no set was completed at a closing code; the last condition tested then decides,
  // so a final set without a closing code can still count.
  return held ? 1 : 0;
}

// Converts the bitmap data and adds it at the end of the list, which may move: *layers and
// *capacity change when it grows. A conversion failure gives PIC_MISSING and leaves the list as it
// was, so callers can tell it from PIC_NO_MEMORY.
int pic_AppendDibLayer(HMODULE module, HWND control, const void* data, DWORD size, LONG x, LONG y,
                       PreviewLayer** layers, LONG* capacity, LONG* count, HPALETTE* palette)
{
  if (layers == nullptr || capacity == nullptr || count == nullptr || palette == nullptr) return PIC_BAD_ARGUMENTS;
  HBITMAP bitmap = nullptr;
  if (pic_BitmapFromDib(module, control, data, size, palette, &bitmap) != PIC_OK) return PIC_MISSING;
  // Room is needed for the new layer and for the empty entry after it. With nine layers in ten
  // entries, 10 < 11 makes the list grow to 15.
  if (*capacity < *count + 2) {
    const LONG grown = *capacity + kLayerListGrowth;
    auto* list = static_cast<PreviewLayer*>(GlobalAlloc(GPTR, static_cast<size_t>(grown) * sizeof(PreviewLayer)));
    if (list == nullptr) {
      DeleteObject(bitmap);
      return PIC_NO_MEMORY;
    }
    // The old entries, with the bitmaps they own, move to the new list, so just the old memory is
    // freed and not the bitmaps.
    if (*layers != nullptr) {
      std::memcpy(list, *layers, static_cast<size_t>(*count) * sizeof(PreviewLayer));
      GlobalFree(*layers);
    }
    *layers = list;
    *capacity = grown;
  }
  (*layers)[*count] = PreviewLayer{bitmap, x, y};
  ++*count;
  (*layers)[*count] = PreviewLayer{};
  return PIC_OK;
}

namespace {

// The context that TestRecordCondition gets through its untyped pointer. One object serves the
// whole build; record changes for each database record and the rest stays fixed.
struct ConditionWalk {
  const MdbPictureLayer* record;
  LONG controlId;
  DWORD capabilities;
  void* settings;
  void* printerData;
};

// Limits which settings may decide for a control. The option-layer control accepts 4097 to 4369
// and 5123, so a condition on setting 270 does not apply there; other controls accept everything
// except 4114 when the model has the capability bit.
bool Applicable(const ConditionWalk& walk, WORD settingId)
{
  if (walk.controlId == PIC_CONTROL_OPTION_LAYERS) {
    return (settingId >= 4097 && settingId <= 4369) || settingId == 5123;
  }
  return !(settingId == 4114 && (walk.capabilities & kLayerCapabilityBit) != 0);
}

int TestRecordCondition(void* context, size_t index)
{
  const auto& walk = *static_cast<const ConditionWalk*>(context);
  const MdbCondition& condition = walk.record->conditions[index];
  // A condition that does not apply counts as not met rather than being passed over, so as a
  // required condition it rules out its set.
  if (!Applicable(walk, condition.settingId)) return 1;
  return pic_TestPictureCondition(&condition, walk.controlId, walk.settings, walk.printerData, walk.record->reader);
}

}  // namespace

// Goes through the model's picture records, tests each one's conditions against the current
// settings and collects the pictures of those that pass, in database order. The result can be an
// empty list with PIC_OK.
int pic_BuildModelLayerPicture(HMODULE module, HWND page, LONG controlId, PreviewLayer** layers, HPALETTE* palette)
{
  if (module == nullptr || page == nullptr || layers == nullptr || palette == nullptr) return PIC_BAD_ARGUMENTS;
  *layers = nullptr;
  HWND control = GetDlgItem(page, controlId);
  void* settings = nullptr;
  void* printerData = nullptr;
  const SheetState* state = sheet_GetPageState(page);
  DriverContext* driver = state != nullptr ? state->driver : nullptr;
  if (control == nullptr || !sheet_GetSettingsStores(page, &settings, &printerData) || driver == nullptr) {
    return PIC_FAILED;
  }
  HDC dc = GetDC(control);
  if (dc == nullptr) return PIC_FAILED;
  LONG capacity = kLayerListStart;
  LONG count = 0;
  auto* list = static_cast<PreviewLayer*>(GlobalAlloc(GPTR, static_cast<size_t>(capacity) * sizeof(PreviewLayer)));
  if (list == nullptr) {
    ReleaseDC(control, dc);
    return PIC_NO_MEMORY;
  }
  ConditionWalk walk{nullptr, controlId, mdb_GetHeaderItem(driver->model, 26, 4, 0), settings, printerData};
  int result = PIC_OK;
  const WORD records = mdb_GetRecordCount(driver->model, 9);
  // Record positions start at 1. The loop also stops as soon as an iteration has set an error.
  for (WORD position = 1; position <= records && result == PIC_OK; ++position) {
    ModelRecord* record = nullptr;
    if (mdb_GetRecordAt(MDB_FULL, driver->model, driver->linked, 9, position, &record) != MDB_OK) {
      result = PIC_DATABASE_FAILED;
      break;
    }
    walk.record = static_cast<const MdbPictureLayer*>(record);
    // The walk takes a plain array of codes, so they are gathered from the condition records,
    // index for index with the conditions the test looks up.
    std::vector<BYTE> joins;
    for (const MdbCondition& condition : walk.record->conditions) joins.push_back(condition.op);
    const int draw = pic_WalkPictureConditions(joins.data(), joins.size(), &TestRecordCondition, &walk);
    if (draw == -1) result = PIC_READ_FAILED;
    if (draw == -2) result = PIC_BAD_ARGUMENTS;
    if (draw == 1) {
      WORD x = 0;
      WORD y = 0;
      BYTE* data = nullptr;
      DWORD size = 0;
      const int got = mdb_GetPictureData(driver->model, driver->linked, record, &x, &y, &data, &size);
      // Any answer besides MDB_FAIL and MDB_OK leaves the layer out without making it an error.
      if (got == MDB_FAIL) {
        result = PIC_DATABASE_FAILED;
      } else if (got == MDB_OK) {
        // A layer that cannot be turned into a bitmap is left out.
        if (pic_AppendDibLayer(module, control, data, size, x, y, &list, &capacity, &count, palette) == PIC_NO_MEMORY) {
          result = PIC_NO_MEMORY;
        }
      }
      // Done for every answer, as the list holds bitmaps and not the database block.
      if (data != nullptr) mdb_FreeBlock(data);
    }
    mdb_FreeRecord(&record, MDB_TYPE_OWN);
  }
  ReleaseDC(control, dc);
  // On an error the layers gathered so far are given up, and *layers stays null.
  if (result != PIC_OK) {
    pic_FreeLayerList(list);
    return result;
  }
  *layers = list;
  return PIC_OK;
}

// ---- Icons ------------------------------------------------------------------------------------------------

int pic_GetBindingIconId(LONG setting437, LONG setting267, LONG controlId, UINT* iconId)
{
  static constexpr UINT kFirst[2][9] = {{363, 359, 360, 359, 361, 362, 362, 360, 361},
                                        {363, 364, 365, 364, 366, 367, 367, 365, 366}};
  static constexpr UINT kSecond[2][9] = {{363, 999, 997, 999, 996, 998, 998, 997, 996},
                                         {363, 369, 370, 369, 372, 371, 371, 370, 372}};
  // Setting 267 indexes rows of nine entries, so anything outside 0 to 8 is refused and *iconId
  // keeps its value.
  if (iconId == nullptr || setting267 < 0 || setting267 > 8) return 0;
  int row = 0;
  bool second = false;
  if (controlId == PIC_CONTROL_BINDING_ICON) {
    // Each control looks for its own value of setting 437, and 3 counts for both. For example, the
    // first control with setting 437 at 2 and setting 267 at 4 gives icon 996, while with 437 at 1
    // it gives 361.
    second = setting437 == 2 || setting437 == 3;
  } else if (controlId == PIC_CONTROL_BINDING_ICON_2) {
    row = 1;
    second = setting437 == 1 || setting437 == 3;
  } else {
    return 0;
  }
  *iconId = second ? kSecond[row][setting267] : kFirst[row][setting267];
  return 1;
}

namespace {

// The icon a setting-icon control shows, kept alive while it is shown.
constexpr WCHAR kShownIconProperty[] = u"MLQ_SETTINGICON";

}  // namespace

// Works out the icon id from the settings, loads it and swaps it into the control. Nothing on the
// control changes until the new icon has been loaded, so after a failure the old one stays
// visible.
int pic_SetSettingIcon(HMODULE module, HWND page, void* settings, void* printerData, LONG controlId)
{
  UINT iconId = 0;
  if (controlId == PIC_CONTROL_BINDING_ICON || controlId == PIC_CONTROL_BINDING_ICON_2) {
    constexpr WORD kIds[] = {437, 267};
    LONG v[2] = {};
    if (!ReadNumbers(kIds, settings, printerData, v)) return PIC_READ_FAILED;
    if (pic_GetBindingIconId(v[0], v[1], controlId, &iconId) == 0) return PIC_BAD_ARGUMENTS;
  } else {
    constexpr WORD kIds[] = {1291, 322};
    LONG v[2] = {};
    if (!ReadNumbers(kIds, settings, printerData, v)) return PIC_READ_FAILED;
    // Setting 1291 picks the half and setting 322 the entry in it: 1291 at 0 with 322 not 0 gives
    // row 2, which is icon 805 or 801.
    const int row = (v[0] != 0 ? 0 : 2) + (v[1] != 0 ? 0 : 1);
    static constexpr UINT kIcons1508[] = {803, 804, 805, 806};
    static constexpr UINT kIcons1531[] = {802, 808, 801, 807};
    if (controlId == PIC_CONTROL_SETTING_ICON) {
      iconId = kIcons1508[row];
    } else if (controlId == PIC_CONTROL_SETTING_ICON_2) {
      iconId = kIcons1531[row];
    } else {
      return PIC_BAD_ARGUMENTS;
    }
  }
  HWND control = GetDlgItem(page, controlId);
  HICON icon = LoadIconW(module, MAKEINTRESOURCEW(iconId));
  if (icon == nullptr) return PIC_MISSING;
  if (control == nullptr) {
    DestroyIcon(icon);
    return PIC_FAILED;
  }
  // The control shows the icon until the next one replaces it; only then is the previous one released.
  auto previous = static_cast<HICON>(GetPropW(control, kShownIconProperty));
  // The property remembers the handle for the next call and for pic_ReleaseSettingIcon. The old
  // handle has to be fetched before this line overwrites it.
  SetPropW(control, kShownIconProperty, icon);
  SendMessageW(control, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  if (previous != nullptr) DestroyIcon(previous);
  return PIC_OK;
}

// Taking the property away first makes a second call do nothing, and clearing the control before
// destroying the icon keeps it from painting with a dead handle.
void pic_ReleaseSettingIcon(HWND control)
{
  if (control == nullptr) return;
  auto icon = static_cast<HICON>(RemovePropW(control, kShownIconProperty));
  if (icon == nullptr) return;
  SendMessageW(control, STM_SETICON, 0, 0);
  DestroyIcon(icon);
}

// ---- Page 20 (print build) --------------------------------------------------------------------------------

void pic_Page20Terms(LONG orientation, LONG setting328, LONG paper, LONG setting342, LONG setting343,
                     LONG setting437, LONG setting1329, LONG setting445, Page20Terms* terms)
{
  // Reduces the settings to small terms that pic_Page20Indices can pack, so each term must stay
  // within its range: 0 to 3 for the binding and h, 0 to 2 for k, and 0 or 1 for the flags.
  if (terms == nullptr) return;
  Page20Terms t{};
  switch (paper) {
    case 1: t.paperClass = 2; t.large = 0; break;
    case 3: t.paperClass = 2; t.large = 1; break;
    case 8: t.paperClass = 0; t.large = 1; break;
    case 9: t.paperClass = 0; t.large = 0; break;
    case 12: t.paperClass = 1; t.large = 1; break;
    case 13: t.paperClass = 1; t.large = 0; break;
    case 257: case 282: t.paperClass = 3; t.large = 1; break;
    case 258: case 283: t.paperClass = 3; t.large = 0; break;
    // An unknown paper drops the layers that depend on the paper class, while the others are still
    // drawn as for large paper.
    default: t.paperClass = PIC_INDEX_NONE; t.large = 1; break;
  }
  const WORD portrait = orientation == 1 ? 1 : 0;
  const WORD turned = setting328 != 1 ? 1 : 0;
  // Orientation and setting 328 swap roles with the paper size. Portrait on large paper gives f1 =
  // 1 and f3 = 0, with f2 from setting 328; portrait on small paper gives f1 = f2 = 0, with f3
  // from setting 328. MakePage20Tables relies on this link to work f1 back out.
  if (t.large == 1) {
    t.f1 = portrait;
    t.f3 = static_cast<WORD>(1 - portrait);
    t.f2 = turned;
  } else {
    t.f1 = t.f2 = static_cast<WORD>(1 - portrait);
    t.f3 = turned;
  }
  t.binding = setting437 >= 1 && setting437 <= 3 ? static_cast<WORD>(setting437) : 0;
  t.joint = setting1329 != 0 ? 1 : 0;
  t.k = setting342 == 1 || setting342 == 2 ? static_cast<WORD>(setting342) : 0;
  if (setting343 == 0) {
    t.h = 0;
  } else {
    // The order 0, 2, 1 becomes 1, 2, 3 to match the columns of kPage20T7; column 0 is its empty
    // entry.
    t.h = setting445 == 0 ? 1 : setting445 == 2 ? 2 : setting445 == 1 ? 3 : 0;
  }
  *terms = t;
}

void pic_Page20Indices(const Page20Terms* t, Page20Indices* out)
{
  if (t == nullptr || out == nullptr) return;
  // Packs three flags into 0 to 7. Joint 1, large 0 and f1 1 give 5, which is picture 7738 in
  // kPage20T0.
  out->i[0] = static_cast<WORD>((t->joint * 2 + t->large) * 2 + t->f1);
  // The largest terms give ((((1 * 4 + 3) * 2 + 1) * 2 + 1) * 2 + 1) * 4 + 3 = 255, so the index
  // just fits the tables of 256. The lowest two bits are the binding, which MakePage20Tables takes
  // apart again.
  out->i[1] = t->paperClass == PIC_INDEX_NONE
                  ? PIC_INDEX_NONE
                  : static_cast<WORD>(((((t->joint * 4 + t->paperClass) * 2 + t->large) * 2 + t->f2) * 2 + t->f3) * 4 +
                                      t->binding);
  out->i[2] = t->joint == 1 && t->large == 1 && t->f3 == 1 ? 0 : PIC_INDEX_NONE;
  // Rows of three for k and, below, rows of four for h; the largest values are 11 and 15, the last
  // entries of kPage20T6 and kPage20T7.
  out->i[3] = static_cast<WORD>((t->large * 2 + t->f1) * 3 + t->k);
  out->i[4] = static_cast<WORD>((t->large * 2 + t->f1) * 4 + t->h);
}

namespace {

// Entries with this source kind are loaded from the module passed to pic_BuildPage20Preview.
constexpr BYTE kOwnModule = 1;  // LayerChoice source kind: the module handed to the builder

constexpr LayerChoice kPage20T0[8] = {{7733, 32, 31, kOwnModule}, {7734, 40, 19, kOwnModule}, {7735, 32, 31, kOwnModule},
                                      {7736, 40, 19, kOwnModule}, {7737, 32, 31, kOwnModule}, {7738, 40, 19, kOwnModule},
                                      {7735, 32, 31, kOwnModule}, {7736, 40, 19, kOwnModule}};
constexpr LayerChoice kPage20T2[8] = {{7735, 27, 26, kOwnModule}, {7736, 35, 14, kOwnModule}, {7819, 27, 26, kOwnModule},
                                      {7820, 35, 14, kOwnModule}, {7735, 27, 26, kOwnModule}, {7736, 35, 14, kOwnModule},
                                      {7821, 27, 14, kOwnModule}, {7822, 23, 14, kOwnModule}};
constexpr LayerChoice kPage20T5[1] = {{7855, 52, 39, kOwnModule}};
constexpr LayerChoice kPage20T6[12] = {{0, 0, 0, 0},           {7505, 29, 28, kOwnModule}, {7504, 29, 42, kOwnModule},
                                       {0, 0, 0, 0},           {7505, 37, 16, kOwnModule}, {7506, 51, 16, kOwnModule},
                                       {0, 0, 0, 0},           {7505, 30, 29, kOwnModule}, {7504, 32, 42, kOwnModule},
                                       {0, 0, 0, 0},           {7505, 38, 17, kOwnModule}, {7506, 51, 19, kOwnModule}};
constexpr LayerChoice kPage20T7[16] = {
    {0, 0, 0, 0}, {7522, 30, 53, kOwnModule}, {7526, 30, 36, kOwnModule}, {7524, 30, 36, kOwnModule},
    {0, 0, 0, 0}, {7527, 62, 17, kOwnModule}, {7531, 45, 17, kOwnModule}, {7529, 45, 17, kOwnModule},
    {0, 0, 0, 0}, {7522, 34, 53, kOwnModule}, {7526, 34, 36, kOwnModule}, {7524, 34, 36, kOwnModule},
    {0, 0, 0, 0}, {7527, 62, 21, kOwnModule}, {7531, 45, 21, kOwnModule}, {7529, 45, 21, kOwnModule}};

// The three tables indexed by I1 = ((((J, P), W), F2), F3) and N (two bits). The pictures are ours: the sheet
// body (T1) is chosen for every binding but none, the binding mark (T3) only without a binding, and the
// outline (T4) always. Each lies on the sheet in front (T2's picture for the same J, W and orientation), a few
// pixels in from its top left corner: a mark of the finished set drawn off the paper means nothing.
struct Page20Tables {
  LayerChoice t1[256];
  LayerChoice t3[256];
  LayerChoice t4[256];
};

// Fills the tables by undoing the packing of index 1 in pic_Page20Indices; a change to the order
// of the bits there has to be made here too. Entries not assigned stay zero, which stands for no
// picture.
constexpr Page20Tables MakePage20Tables()
{
  Page20Tables t{};
  for (int index = 0; index < 256; ++index) {
    const int n = index & 3;
    const int sheet = index >> 2;               // (J, P, W, F2, F3)
    const int joint = sheet >> 5;
    const int large = (sheet >> 2) & 1;
    // F1, which picks the front sheet's picture, is F2 for a small sheet and the opposite of F3 for a large one.
    const int f1 = large != 0 ? 1 - (sheet & 1) : (sheet >> 1) & 1;
    const LayerChoice& front = kPage20T2[(joint * 2 + large) * 2 + f1];
    const auto x = static_cast<BYTE>(front.x + 4);
    const auto y = static_cast<BYTE>(front.y + 4);
    // The remainder keeps the ids within 7739 to 7818. For index 255, sheet is 63 and n is 3, so
    // 191 % 80 = 31 gives 7770.
    if (n != 0) t.t1[index] = LayerChoice{7739 + (sheet * 3 + n - 1) % 80, x, y, kOwnModule};
    if (n == 0) t.t3[index] = LayerChoice{7823 + sheet % 16, x, y, kOwnModule};
    t.t4[index] = LayerChoice{7741 + index % 114, static_cast<BYTE>(x - 1), static_cast<BYTE>(y - 1), kOwnModule};
  }
  return t;
}

constexpr Page20Tables kPage20Tables = MakePage20Tables();

}  // namespace

// Copies the entry each table holds at its index and returns how many were taken. The choices
// follow the order of the picks, and the array must have room for eight.
LONG pic_PickPage20Layers(const Page20Indices* indices, LayerChoice* choices)
{
  if (indices == nullptr || choices == nullptr) return 0;
  struct Pick {
    const LayerChoice* table;
    WORD size;
    int index;
  };
  const Pick picks[] = {{kPage20T0, 8, 0},
                        {kPage20Tables.t1, 256, 1},
                        {kPage20T2, 8, 0},
                        {kPage20Tables.t3, 256, 1},
                        {kPage20Tables.t4, 256, 1},
                        {kPage20T5, 1, 2},
                        {kPage20T6, 12, 3},
                        {kPage20T7, 16, 4}};
  LONG count = 0;
  for (const Pick& pick : picks) {
    const WORD index = indices->i[pick.index];
    // Skips a layer whose index does not apply; the size test also keeps a value beyond the table
    // from being read.
    if (index == PIC_INDEX_NONE || index >= pick.size) continue;
    choices[count++] = pick.table[index];
  }
  return count;
}

int pic_BuildPage20Preview(HMODULE module, HWND page, LONG controlId, PreviewLayer** layers, HPALETTE* palette)
{
  if (module == nullptr || page == nullptr || layers == nullptr || palette == nullptr) return PIC_BAD_ARGUMENTS;
  *layers = nullptr;
  HWND control = GetDlgItem(page, controlId);
  void* settings = nullptr;
  void* printerData = nullptr;
  if (control == nullptr || !sheet_GetSettingsStores(page, &settings, &printerData)) return PIC_FAILED;
  // The order is that of the arguments of pic_Page20Terms, to which the values are passed by
  // position.
  constexpr WORD kIds[] = {7, 328, 8, 342, 343, 437, 1329, 445};
  LONG v[8] = {};
  if (!ReadNumbers(kIds, settings, printerData, v)) return PIC_READ_FAILED;
  Page20Terms terms{};
  pic_Page20Terms(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], &terms);
  Page20Indices indices{};
  pic_Page20Indices(&terms, &indices);
  // One place for each table in pic_PickPage20Layers; another table there needs a larger array
  // here.
  LayerChoice choices[8] = {};
  const LONG count = pic_PickPage20Layers(&indices, choices);
  return pic_LoadLayerChoices(module, control, choices, count, layers, palette);
}

// Uses the same class data as PIC_LAYOUT_PREVIEW_SPEC except for the builder.
const PictureSpec kPage20PictureSpec = {&pic_BuildPage20Preview, 0, nullptr, 0, 1, PIC_BACKGROUND_PATTERN, 0};
