// The DEVMODE-emulation map: built-in items, the "DME,<n>" section of the configuration file, value mapping
// and the dmFields an emulated driver reports.
#include "settings/devmode_emulation.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "settings/model_config_text.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "win/windows.h"

namespace {

constexpr const char16_t* kSectionFormat = u"%s,%d";
constexpr const char16_t* kSectionName = u"DME";
// This key already ends in '=', so it goes to LastNumber as it stands, while item keys are put
// together by Key().
constexpr const char16_t* kFormsDbKey = u"formdb.mode=";
// "DME," with the longest int, "-2147483648", takes 15 characters and a terminator, so the
// formatted section name fits.
constexpr size_t kSectionChars = 32;

// The name is the second half of a configuration key; the value is the driver value it stands for,
// or the dmFields bit for the fields item.
struct NamedValue {
  const char16_t* name;
  LONG value;
};
constexpr NamedValue kFieldNames[] = {
    {u"ORIENTATION", 1},        {u"PAPERSIZE", 2},         {u"PAPERLENGTH", 4},       {u"PAPERWIDTH", 8},
    {u"SCALE", 16},             {u"COPIES", 256},          {u"DEFAULTSOURCE", 512},   {u"PRINTQUALITY", 1024},
    {u"COLOR", 2048},           {u"DUPLEX", 4096},         {u"YRESOLUTION", 8192},    {u"TTOPTION", 16384},
    {u"COLLATE", 32768},        {u"FORMNAME", 65536},      {u"ICMMETHOD", 8388608},   {u"ICMINTENT", 16777216},
    {u"MEDIATYPE", 33554432},   {u"DITHERTYPE", 67108864},
};
constexpr NamedValue kCollateNames[] = {{u"COLLATE_TRUE", 1}, {u"COLLATE_FALSE", 0}};
constexpr NamedValue kBinNames[] = {
    {u"AUTO", 7},           {u"TRAY1", 1},           {u"TRAY2", 3},            {u"TRAY3", 2},
    {u"TRAY4", 257},        {u"PRINTER", 259},       {u"MANUAL", 4},           {u"MANUAL_CONFIRM", 260},
    {u"LARGECAPACITY", 11}, {u"LARGECAPACITY2", 268}, {u"TRAY3_LARGE", 261},   {u"TRAY4_LARGE", 262},
    {u"INTERPORSER", 264},  {u"TRAY2-1", 265},       {u"TRAY2-2", 266},        {u"TRAY2-3", 267},
    {u"TRAY1_LCASSETTE", 269}, {u"TRAY2_LCASSETTE", 270}, {u"TRAY1_LARGE", 272}, {u"TRAY2_LARGE", 271},
};
constexpr NamedValue kMediaNames[] = {
    {u"PAPER_NORMAL", 0},  {u"PAPER_THICK", 1},   {u"PAPER_SUPERTHICK", 2}, {u"PAPER_OHP", 3},
    {u"PAPER_DEFINE1", 13}, {u"PAPER_DEFINE2", 14}, {u"PAPER_DEFINE3", 15},  {u"PAPER_DEFINE4", 16},
    {u"PAPER_DEFINE5", 17},
};

// Pairs are looked up by windowsValue, so one driver value may stand in several pairs: bins 14, 8
// and 9 all lead to driver bin 1.
struct WinPair {
  LONG driverValue;
  LONG windowsValue;
};
// Windows value 11 occurs twice, as {4, 11} and {11, 11}. dme_MapValue tries pairs with differing
// values first, so 11 becomes 4 while this table is in use.
constexpr WinPair kBinWindowsTable[] = {
    {7, 7},       {1, 14},      {1, 8},       {1, 9},       {3, 3},       {2, 2},       {257, 257},
    {259, 259},   {4, 4},       {4, 5},       {4, 6},       {4, 11},      {4, 10},      {260, 260},
    {11, 11},     {268, 268},   {261, 261},   {262, 262},   {264, 264},   {265, 265},   {266, 266},
    {267, 267},   {269, 269},   {270, 270},   {272, 272},   {271, 271},
};
static_assert(std::size(kBinWindowsTable) == 26);
// Windows value 2 occurs twice as well; {3, 2} differs and is found before {2, 2}, so 2 becomes
// driver value 3.
constexpr WinPair kMediaWindowsTable[] = {{0, 1}, {1, 3}, {2, 2}, {3, 2}, {13, 13}, {14, 14}, {15, 15}, {16, 16},
                                          {17, 17}};
static_assert(std::size(kMediaWindowsTable) == 9);

// Which of merge, mode, default and WindowsValue an item reads.
constexpr BYTE kKeyMerge = 1;
constexpr BYTE kKeyMode = 2;
constexpr BYTE kKeyDefault = 4;
constexpr BYTE kKeyWindowsValue = 8;

// One built-in item. In the SHORT members -1 means not set, and `keys` tells which of them the
// configuration section may override.
struct ItemRow {
  const char16_t* name;
  WORD setting;
  BYTE keys;
  SHORT merge;
  SHORT defaultValue;
  SHORT mode;
  SHORT windowsValueSwitch;
  const NamedValue* names;
  size_t nameCount;
  const WinPair* windowsTable;
  size_t windowsTableCount;
};
// The row order must follow the DME_ITEM_ numbers, because the same index picks the row here and
// the item in DmeMap.
constexpr ItemRow kItems[DME_ITEM_COUNT] = {
    {u"fields", 6, 0, -1, -1, -1, -1, kFieldNames, std::size(kFieldNames), nullptr, 0},
    {u"collate", 18, kKeyMerge | kKeyDefault, 1, 0, -1, -1, kCollateNames, std::size(kCollateNames), nullptr, 0},
    {u"resolution", 14, kKeyMerge | kKeyMode | kKeyDefault, 1, 0, 0, -1, nullptr, 0, nullptr, 0},
    {u"bin", 13, kKeyMerge | kKeyDefault | kKeyWindowsValue, 1, 0, -1, 0, kBinNames, std::size(kBinNames),
     kBinWindowsTable, std::size(kBinWindowsTable)},
    {u"media", 24, kKeyMerge | kKeyDefault | kKeyWindowsValue, 0, 0, -1, 0, kMediaNames, std::size(kMediaNames),
     kMediaWindowsTable, std::size(kMediaWindowsTable)},
    {u"color", 15, kKeyMode, -1, -1, 0, -1, nullptr, 0, nullptr, 0},
};

constexpr DWORD kDmCollate = 0x00008000;
constexpr DWORD kDmPrintQuality = 0x00000400;
constexpr DWORD kDmYResolution = 0x00002000;
constexpr DWORD kDmDefaultSource = 0x00000200;
constexpr DWORD kDmMediaType = 0x02000000;

constexpr WORD kSettingDefaultSource = 13;
constexpr WORD kSettingCollate = 18;
constexpr WORD kSettingMediaType = 24;

// Fills DmePair::differs, which gives a pair precedence in dme_MapValue and selects it for
// dme_GetChangedPairs.
BYTE Differs(LONG a, LONG b)
{
  return a != b ? 1 : 0;
}

// Replaces the item's pairs; false when memory runs out (the item keeps its old pairs).
bool SetPairs(DmeItem* item, const std::vector<DmePair>& pairs)
{
  // An empty list is stored as a null array with count 0, so no zero-byte block is allocated.
  DmePair* array = nullptr;
  if (!pairs.empty()) {
    array = static_cast<DmePair*>(GlobalAlloc(GPTR, pairs.size() * sizeof(DmePair)));
    if (array == nullptr) return false;
    std::memcpy(array, pairs.data(), pairs.size() * sizeof(DmePair));
  }
  // The old array is released only after the new one is filled; freeing it earlier would leave the
  // item without pairs when the allocation fails.
  if (item->pairs != nullptr) GlobalFree(item->pairs);
  item->pairs = array;
  // The count fits a WORD because the built-in tables are short and ApplySection stops adding
  // pairs at 0xFFFF.
  item->pairCount = static_cast<WORD>(pairs.size());
  return true;
}

// Returns a copy to edit, so the item's own array stays valid until SetPairs swaps it. An item
// without pairs gives an empty vector.
std::vector<DmePair> PairsOf(const DmeItem& item)
{
  return std::vector<DmePair>(item.pairs, item.pairs + item.pairCount);
}

// Expects a zeroed item: SetPairs frees whatever `pairs` points at, so it must start as null, and
// `configured` must start as 0.
bool BuildItem(int index, DmeItem* item)
{
  const ItemRow& row = kItems[index];
  item->settingId = row.setting;
  item->merge = row.merge;
  item->defaultValue = row.defaultValue;
  item->mode = row.mode;
  item->windowsValueSwitch = row.windowsValueSwitch;
  std::vector<DmePair> pairs;
  if (index == DME_ITEM_FIELDS) {
    // Action 0 is neither DME_FIELD_REMOVE nor DME_FIELD_ADD, so a bit the section does not name
    // passes through this step unchanged.
    for (size_t i = 0; i < row.nameCount; ++i) pairs.push_back({row.names[i].value, 0, 0});
  } else if (index == DME_ITEM_COLLATE) {
    // Both collate values map to themselves until the section says otherwise.
    pairs = {{0, 0, 0}, {1, 1, 0}};
  } else {
    // Each named value starts as a pair with itself. Resolution and color have no names and end up
    // with no pairs.
    for (size_t i = 0; i < row.nameCount; ++i) pairs.push_back({row.names[i].value, row.names[i].value, 0});
  }
  return SetPairs(item, pairs);
}

// Builds the full key with its '=', for example "bin.TRAY1=" from "bin" and "TRAY1".
std::u16string Key(const char16_t* item, const char16_t* field)
{
  return std::u16string(item) + u'.' + field + u'=';
}

// The number of the last line with the key; false when none parses.
bool LastNumber(const std::vector<std::u16string>& lines, const std::u16string& key, LONG* value)
{
  bool found = false;
  for (const std::u16string& line : lines) {
    const WCHAR* text = cfg_MatchKey(line, key);
    LONG v = 0;
    // A value with any character that is no digit of its form is ignored.
    if (text != nullptr && util_ParseNumber(text, &v)) {
      *value = v;
      // A later line that does not parse leaves the earlier result standing: "bin.merge=1"
      // followed by "bin.merge=x" still gives 1. When nothing parses, *value is not touched.
      found = true;
    }
  }
  return found;
}

void ApplySection(DmeMap* map, const std::vector<std::u16string>& lines)
{
  // For each item the switches are read first, then the Windows table may replace the built-in
  // pairs, and the name lines are applied last. The order matters, because the name lines must
  // edit the table that is finally in use.
  for (int index = 0; index < DME_ITEM_COUNT; ++index) {
    const ItemRow& row = kItems[index];
    DmeItem* item = &map->items[index];
    struct {
      BYTE bit;
      const char16_t* name;
      SHORT* field;
    } const fields[] = {
        {kKeyMerge, u"merge", &item->merge},
        {kKeyMode, u"mode", &item->mode},
        {kKeyDefault, u"default", &item->defaultValue},
        {kKeyWindowsValue, u"WindowsValue", &item->windowsValueSwitch},
    };
    for (const auto& f : fields) {
      LONG value = 0;
      // A key the row does not allow is ignored even when the section has it, such as
      // "collate.mode=".
      if ((row.keys & f.bit) != 0 && LastNumber(lines, Key(row.name, f.name), &value)) {
        *f.field = static_cast<SHORT>(value);
        item->configured = 1;
      }
    }
    // Only bin and media carry a Windows table; for the other items the switch has no effect.
    if (item->windowsValueSwitch == 1 && row.windowsTable != nullptr) {
      std::vector<DmePair> table;
      for (size_t i = 0; i < row.windowsTableCount; ++i) {
        const WinPair& p = row.windowsTable[i];
        table.push_back({p.driverValue, p.windowsValue, Differs(p.driverValue, p.windowsValue)});
      }
      (void)SetPairs(item, table);  // out of memory keeps the built-in pairs
    }
    // The edits are made on a copy and stored in one step below, so running out of memory leaves
    // the item with its previous complete list.
    std::vector<DmePair> pairs = PairsOf(*item);
    // Fields and collate hold one pair per driver value, so the last line for a name decides. For
    // the other items each line counts: "bin.TRAY1=8" and "bin.TRAY1=9" send both Windows bins to
    // driver bin 1.
    const bool lastLineWins = index == DME_ITEM_FIELDS || index == DME_ITEM_COLLATE;
    for (size_t n = 0; n < row.nameCount; ++n) {
      const NamedValue& name = row.names[n];
      const std::u16string key = Key(row.name, name.name);
      if (lastLineWins) {
        LONG w = 0;
        if (!LastNumber(lines, key, &w)) continue;
        item->configured = 1;
        for (DmePair& p : pairs) {
          if (p.driverValue == name.value) {
            // With "collate.COLLATE_TRUE=0" and "collate.COLLATE_FALSE=1" the pairs become {0, 1}
            // and {1, 0}, so an application's 0 is read as driver value 1.
            p.windowsValue = w;
            break;
          }
        }
        continue;
      }
      for (const std::u16string& line : lines) {
        const WCHAR* text = cfg_MatchKey(line, key);
        LONG w = 0;
        if (text == nullptr || !util_ParseNumber(text, &w)) continue;
        item->configured = 1;
        bool replaced = false;
        for (DmePair& p : pairs) {
          // A Windows value already in the list gets a new driver value instead of a second pair.
          // With the built-in pairs, "bin.TRAY2=1" turns {1, 1} into {3, 1}, while "bin.TRAY1=14"
          // finds no 14 and adds {1, 14}.
          if (p.windowsValue == w) {
            p.driverValue = name.value;
            p.differs = Differs(p.driverValue, p.windowsValue);
            replaced = true;
            break;
          }
        }
        // The limit keeps the list within the WORD pairCount; lines beyond it add nothing.
        if (!replaced && pairs.size() < 0xFFFF) pairs.push_back({name.value, w, Differs(name.value, w)});
      }
    }
    (void)SetPairs(item, pairs);
  }
  LONG mode = 0;
  if (LastNumber(lines, kFormsDbKey, &mode)) map->formsDatabaseMode = static_cast<BYTE>(mode);
}

// Reads a setting, maps it through the item and writes it back with its type and size.
bool MapSetting(const DmeItem& item, WORD id, void* settings)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (ddm_GetSettingById(id, settings, nullptr, &type, &size, slot) != DDM_OK) return false;
  LONG mapped = 0;
  (void)dme_MapValue(&item, ddm_TypedValueAsInt(type, slot), &mapped);
  // The slot is cleared so that no bytes of the old value remain beside the mapped one.
  std::memset(slot, 0, sizeof slot);
  if (!ddm_StoreSettingValue(type, slot, &mapped)) return false;
  return ddm_SetSettingById(id, settings, nullptr, type, size, slot) == DDM_OK;
}

}  // namespace

DmeMap* dme_LoadMap(LPCWSTR path, int sectionNumber)
{
  if (path == nullptr) return nullptr;
  const DWORD attributes = GetFileAttributesW(path);
  // A directory also has attributes, so it is excluded here along with a missing file.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return nullptr;
  // GPTR zeroes the block. BuildItem depends on the null pair pointers, and so does dme_FreeMap
  // when it releases a half-built map.
  auto* map = static_cast<DmeMap*>(GlobalAlloc(GPTR, sizeof(DmeMap)));
  if (map == nullptr) return nullptr;
  for (int i = 0; i < DME_ITEM_COUNT; ++i) {
    if (!BuildItem(i, &map->items[i])) {
      dme_FreeMap(map);
      return nullptr;
    }
  }
  WCHAR section[kSectionChars] = {};
  wnsprintfW(section, static_cast<int>(kSectionChars), kSectionFormat, kSectionName, sectionNumber);
  const DWORD bytes = cfg_ConfigFileBytes(path);
  // Without the section the caller still gets the built-in map, but cfg_IsDmeActive reports it as
  // inactive.
  if (!cfg_HasSection(path, section, bytes, nullptr)) return map;
  // Set by the presence of the section alone, even when none of its lines can be used.
  map->sectionPresent = 1;
  ApplySection(map, cfg_ReadSectionLines(path, section, bytes));
  return map;
}

void dme_FreeMap(DmeMap* map)
{
  if (map == nullptr) return;
  // The pair arrays are reached through the map, so they must be freed before it.
  for (DmeItem& item : map->items) {
    if (item.pairs != nullptr) GlobalFree(item.pairs);
  }
  GlobalFree(map);
}

int cfg_IsDmeActive(const DmeMap* map)
{
  return map != nullptr && map->sectionPresent != 0 ? 1 : 0;
}

int dme_IsFormsDatabaseOn(const DmeMap* map)
{
  // Only mode 1 switches the forms database on; any other number counts as off.
  return map != nullptr && map->formsDatabaseMode == 1 ? 1 : 0;
}

int dme_GetMerge(const DmeMap* map, int item)
{
  if (map == nullptr || item < DME_ITEM_COLLATE || item > DME_ITEM_MEDIA) return DME_BAD_ITEM;
  return map->items[item].merge;
}

int dme_GetMode(const DmeMap* map, int item)
{
  if (map == nullptr || (item != DME_ITEM_RESOLUTION && item != DME_ITEM_COLOR)) return DME_BAD_ITEM;
  return map->items[item].mode;
}

// Tries pairs with differing values, then the remaining pairs, then the item's default, and
// otherwise leaves the value as it is. With the bin Windows table 9 becomes 1; an unlisted 300
// stays 300 with default 0 and becomes 7 with default 7.
int dme_MapValue(const DmeItem* item, LONG value, LONG* mapped)
{
  if (mapped == nullptr) return 1;
  *mapped = value;
  if (item == nullptr) return 1;
  // This pass must come first, or an identity pair standing earlier in the list could hide a real
  // mapping of the same Windows value.
  for (WORD i = 0; i < item->pairCount; ++i) {
    if (item->pairs[i].differs != 0 && item->pairs[i].windowsValue == value) {
      *mapped = item->pairs[i].driverValue;
      return 1;
    }
  }
  for (WORD i = 0; i < item->pairCount; ++i) {
    if (item->pairs[i].windowsValue == value) {
      *mapped = item->pairs[i].driverValue;
      return 1;
    }
  }
  // Default 0 means there is no default, so an unlisted value passes through.
  if (item->defaultValue != 0) *mapped = item->defaultValue;
  return 1;
}

int dme_ApplyToDevmode(const DmeMap* map, void* settings)
{
  if (map == nullptr || settings == nullptr) return DME_ERR_SETTING;
  static constexpr struct {
    int item;
    WORD setting;
  } kMapped[] = {{DME_ITEM_COLLATE, kSettingCollate}, {DME_ITEM_BIN, kSettingDefaultSource},
                 {DME_ITEM_MEDIA, kSettingMediaType}};
  // dmMediaType exists only when the record's dmSize reaches past it.
  WORD dmSize = 0;
  std::memcpy(&dmSize, static_cast<const BYTE*>(settings) + offsetof(DEVMODEW, dmSize), sizeof dmSize);
  const bool hasMedia = dmSize >= offsetof(DEVMODEW, dmMediaType) + sizeof(DWORD);
  for (const auto& m : kMapped) {
    if (m.item == DME_ITEM_MEDIA && !hasMedia) continue;
    // Stops at the first failure, and items mapped before it stay mapped. MergeLoggedCopy
    // therefore runs this on a working copy and gives up the merge on an error.
    if (!MapSetting(map->items[m.item], m.setting, settings)) return DME_ERR_SETTING;
  }
  return 1;
}

int dme_ApplyToApplicationDevmode(const DmeMap* map, DEVMODEW* devmode, DWORD bytes)
{
  // The buffer must reach past dmSize itself before that member can be read.
  constexpr DWORD kSizeEnd = offsetof(DEVMODEW, dmSize) + sizeof(WORD);
  if (map == nullptr || devmode == nullptr || bytes < kSizeEnd) return DME_ERR_SETTING;
  WORD dmSize = 0;
  std::memcpy(&dmSize, reinterpret_cast<const BYTE*>(devmode) + offsetof(DEVMODEW, dmSize), sizeof dmSize);
  // Only what the application really handed over is read or written: the smaller of dmSize and the buffer.
  const DWORD limit = dmSize < bytes ? dmSize : bytes;
  auto* base = reinterpret_cast<BYTE*>(devmode);
  auto mapShort = [&](const DmeItem& item, size_t offset) {
    // A field that would cross the limit is skipped whole, so no half value is read or written.
    // dmCollate lies at offset 100 and takes 2 bytes, so a limit of 101 leaves it alone.
    if (offset + sizeof(SHORT) > limit) return;
    SHORT v = 0;
    std::memcpy(&v, base + offset, sizeof v);
    LONG mapped = 0;
    (void)dme_MapValue(&item, v, &mapped);
    v = static_cast<SHORT>(mapped);
    std::memcpy(base + offset, &v, sizeof v);
  };
  mapShort(map->items[DME_ITEM_COLLATE], offsetof(DEVMODEW, dmCollate));
  mapShort(map->items[DME_ITEM_BIN], offsetof(DEVMODEW, dmDefaultSource));
  const size_t mediaOffset = offsetof(DEVMODEW, dmMediaType);
  // dmMediaType is a DWORD, so it needs its own step with a four-byte check instead of mapShort.
  if (mediaOffset + sizeof(DWORD) <= limit) {
    DWORD v = 0;
    std::memcpy(&v, base + mediaOffset, sizeof v);
    LONG mapped = 0;
    (void)dme_MapValue(&map->items[DME_ITEM_MEDIA], static_cast<LONG>(v), &mapped);
    v = static_cast<DWORD>(mapped);
    std::memcpy(base + mediaOffset, &v, sizeof v);
  }
  return 1;
}

// Applies the fields item's actions first and the merge modes after them, so a merge mode
// overrides an action on the same bit. `fields` is a copy, so `out` may point at the caller's own
// variable, as MergeCopy does.
int dme_ComputeFields(const DmeMap* map, DWORD fields, LONG collate, DWORD* out)
{
  if (map == nullptr || out == nullptr) return 0;
  const DmeItem& fieldItem = map->items[DME_ITEM_FIELDS];
  for (WORD i = 0; i < fieldItem.pairCount; ++i) {
    const DWORD bit = static_cast<DWORD>(fieldItem.pairs[i].driverValue);
    if (fieldItem.pairs[i].windowsValue == DME_FIELD_REMOVE) fields &= ~bit;
    if (fieldItem.pairs[i].windowsValue == DME_FIELD_ADD) fields |= bit;
  }
  LONG mappedCollate = 0;
  (void)dme_MapValue(&map->items[DME_ITEM_COLLATE], collate, &mappedCollate);
  // Merge 1 sets the collate bit, 0 clears it, 2 lets the mapped collate value decide, and any
  // other number leaves the bit as the actions left it.
  switch (map->items[DME_ITEM_COLLATE].merge) {
    case 1: fields |= kDmCollate; break;
    case 2: fields = mappedCollate == 0 ? (fields | kDmCollate) : (fields & ~kDmCollate); break;
    case 0: fields &= ~kDmCollate; break;
    default: break;
  }
  // Unlike collate, every merge value other than 1 clears the bits. With the built-in map, fields
  // 0x02000001 become 0x0000A601: collate, both resolution bits and the source are added, and the
  // media type is removed.
  auto byMerge = [&](int item, DWORD bits) {
    fields = map->items[item].merge == 1 ? (fields | bits) : (fields & ~bits);
  };
  byMerge(DME_ITEM_RESOLUTION, kDmPrintQuality | kDmYResolution);
  byMerge(DME_ITEM_BIN, kDmDefaultSource);
  byMerge(DME_ITEM_MEDIA, kDmMediaType);
  *out = fields;
  return 1;
}

int dme_GetChangedPairs(const DmeMap* map, int item, WORD* count, DmeValuePair** pairs)
{
  if (map == nullptr || count == nullptr || pairs == nullptr) return 0;
  *count = 0;
  *pairs = nullptr;
  if (item != DME_ITEM_COLLATE && item != DME_ITEM_BIN && item != DME_ITEM_MEDIA) return DME_BAD_ITEM;
  const DmeItem& source = map->items[item];
  WORD n = 0;
  // Counting first gives the exact array size; the copy loop below uses the same test, so k ends
  // at n.
  for (WORD i = 0; i < source.pairCount; ++i) n = static_cast<WORD>(n + (source.pairs[i].differs != 0 ? 1 : 0));
  if (n == 0) return 1;
  auto* out = static_cast<DmeValuePair*>(GlobalAlloc(GPTR, n * sizeof(DmeValuePair)));
  if (out == nullptr) return 0;
  WORD k = 0;
  for (WORD i = 0; i < source.pairCount; ++i) {
    if (source.pairs[i].differs != 0) out[k++] = {source.pairs[i].driverValue, source.pairs[i].windowsValue};
  }
  *count = n;
  *pairs = out;
  return 1;
}
