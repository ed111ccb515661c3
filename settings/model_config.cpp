// The model configuration file: administrator defaults, locks, display flags and group switches.
#include "settings/model_config.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "settings/driver_context.h"
#include "settings/model_config_text.h"
#include "settings/model_db.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/trace_log.h"
#include "win/windows.h"

namespace {

// MakeKey cuts anything longer, which would lose the '='. The longest key the tables produce,
// "Option_FoldedPaperTray.enforced=", has 32 characters.
constexpr size_t kMaxKeyChars = 46;       // a key with its '='
constexpr size_t kWholeValueChars = 32;   // a longer value is cut to kCutValueChars
constexpr size_t kCutValueChars = 31;
// Counts the terminator, so a section name of up to 127 characters fits.
constexpr size_t kSectionChars = 128;
constexpr const char16_t* kDefaultSection = u"default";
constexpr const char16_t* kCommentKey = u"COMMENT";
constexpr const char16_t* kCfgExtension = u"cfg";

// The name is the part before the dot; cfg_LoadModelConfig looks for it with the suffixes
// "enforced", "default" and "display".
struct SettingKey {
  const char16_t* name;
  WORD setting;
};
// Row order matters: the loaded list is reversed, so cfg_ApplyAdminSettings writes the settings of
// the lower rows first and 5153 last. A new row also needs a row in kIdentityRows or kPairRows, or
// its value is refused when it is applied.
constexpr SettingKey kSettingKeys[] = {
    {u"Special1", 5153},
    {u"ColorMode", 270},
    {u"JobType", 334},
    {u"duplex", 16},
    {u"banner", 332},
    {u"BannerSheet", 458},
    {u"staple", 320},
    {u"punch", 341},
    {u"fonttype", 1335},
    {u"font_subst", 292},
    {u"AccountMode", 5163},
    {u"popup_admin", 5164},
    {u"popup_user", 5165},
    {u"Option_HiCapacityTray", 4362},
    {u"Option_SideTray", 4108},
    {u"Option_FoldedPaperTray", 4121},
    {u"Option_BookletTray", 4122},
    {u"Option_Interposer", 4110},
    {u"Punch_Hole", 4363},
    {u"Option_Duplex", 4103},
    {u"Option_OCT", 4098},
    {u"Option_HardDisk", 4099},
    {u"Option_MemorySelect", 4355},
    {u"Option_FaxKit", 4125},
    {u"Paper_Setting", 4356},
    {u"Paper_Switch_8K16K", 4358},
    {u"Option_Glossy", 4127},
    {u"Option_Exit2", 4126},
    {u"Option_PBExp", 4113},
    {u"Option_InTray", 4357},
    {u"Option_Finisher", 4359},
    {u"Option_HCS", 4368},
    {u"Option_FaxCardType", 4369},
    {u"Option_SIPFax", 4142},
};
static_assert(std::size(kSettingKeys) == 34);

constexpr SHORT kEnforcedShown = CFG_FLAG_ENFORCED | CFG_FLAG_SHOW;
constexpr SHORT kEnforcedDimmed = CFG_FLAG_ENFORCED | CFG_FLAG_DIMOUT;

struct FixedEntry {
  WORD setting;
  LONG value;
  SHORT flags;
};
// Only the first entryCount entries count; the others are zero fillers. The id is what a loaded
// CfgGroupEntry carries, so it links the two.
struct Group {
  const char16_t* name;
  LONG id;
  FixedEntry entries[2];
  int entryCount;
};
// Entry values are configured numbers that still pass through cfg_MapConfiguredValue:
// DUPLEX_PRINT_LONG gives setting 16 the value 1, which is stored as 2. LOG has no entries, so it
// is loaded as a group but changes no setting.
constexpr Group kGroups[] = {
    {u"USE_SPECIAL1", 0, {{5153, 1, kEnforcedShown}, {}}, 1},
    {u"MONOCOLOR_PRINT", 1, {{270, 1, kEnforcedDimmed}, {4129, 0, CFG_FLAG_ENFORCED}}, 2},
    {u"SECURE_PRINT", 2, {{334, 1, kEnforcedDimmed}, {4099, 1, CFG_FLAG_ENFORCED}}, 2},
    {u"BANNER_PRINT", 3, {{458, 1, kEnforcedDimmed}, {}}, 1},
    {u"DUPLEX_PRINT_LONG", 4, {{16, 1, kEnforcedDimmed}, {4103, 1, CFG_FLAG_DEFAULT}}, 2},
    {u"DUPLEX_PRINT_SHORT", 5, {{16, 2, kEnforcedDimmed}, {4103, 1, CFG_FLAG_DEFAULT}}, 2},
    {u"LOG", 999, {{}, {}}, 0},
};
static_assert(std::size(kGroups) == 7);
// Any other number, such as 2, is loaded with the group but leaves it off.
constexpr LONG kGroupOn = 1;

struct Keyword {
  const char16_t* word;
  LONG value;
};
// The words are not tied to a setting: "gray" and "on" both give 1 for every key. Whether the
// number suits the setting is decided later by cfg_MapConfiguredValue.
constexpr Keyword kKeywords[] = {
    {u"on", 1},           {u"off", 0},           {u"true", 1},
    {u"false", 0},        {u"auto_color", 0},    {u"gray", 1},
    {u"color", 2},        {u"hide", 0},          {u"dimout", 1},
    {u"show", 2},         {u"normal_print", 0},  {u"secure_print", 1},
    {u"sample_print", 2}, {u"box_print", 3},     {u"delay_print", 4},
    {u"hole2", 0},        {u"hole3", 1},         {u"ab13in_series", 0},
    {u"ab_series", 1},    {u"ab8k16k_series", 2}, {u"ab13in14in_series", 3},
    {u"inch_series", 4},  {u"trad", 0},          {u"simp", 1},
    {u"option0", 0},      {u"option1", 1},       {u"option2", 2},
    {u"option3", 3},      {u"option4", 4},       {u"option5", 5},
    {u"option6", 6},      {u"option7", 7},       {u"option8", 8},
    {u"option9", 9},      {u"LightFinisher", 1}, {u"FinisherA", 10},
    {u"FinisherB", 2},    {u"FinisherC", 3},     {u"FinisherD", 4},
    {u"FinisherC_Booklet", 5}, {u"FinisherD_CZFold", 6}, {u"FinisherSB", 7},
    {u"None", 0},         {u"FaxMini", 1},       {u"PCC", 2},
};
static_assert(std::size(kKeywords) == 45);

// Display values: hide, dim out, show.
constexpr SHORT kDisplayFlags[] = {CFG_FLAG_HIDE, CFG_FLAG_DIMOUT, CFG_FLAG_SHOW};

// Rows that accept the numbers lo..hi (and `extra` when not -1) unchanged.
struct IdentityRow {
  WORD setting;
  LONG lo;
  LONG hi;
  LONG extra;
};
// One row for each setting, because the lookup stops at the first match. Setting 4359 takes 0 to 7
// and also 10, the number of the keyword "FinisherA"; 8 and 9 are refused.
constexpr IdentityRow kIdentityRows[] = {
    {5153, 0, 1, -1}, {4129, 0, 1, -1}, {1335, 0, 1, -1}, {4108, 0, 1, -1}, {4121, 0, 1, -1},
    {4122, 0, 1, -1}, {4110, 0, 1, -1}, {4103, 0, 1, -1}, {4099, 0, 1, -1}, {4125, 0, 1, -1},
    {4098, 0, 1, -1}, {4127, 0, 1, -1}, {4126, 0, 1, -1}, {4113, 0, 1, -1}, {4142, 0, 1, -1},
    {5163, 0, 1, -1}, {5164, 0, 1, -1}, {5165, 0, 1, -1}, {4358, 0, 1, -1}, {270, 0, 2, -1},
    {332, 0, 2, -1},  {458, 0, 2, -1},  {4369, 0, 2, -1}, {334, 0, 4, -1},  {4356, 0, 4, -1},
    {341, 0, 5, -1},  {4357, 0, 5, -1}, {4362, 0, 5, -1}, {4368, 0, 5, -1}, {4363, 0, 3, -1},
    {4355, 0, 9, -1}, {4359, 0, 7, 10},
};

// Rows that change the number.
struct ValuePair {
  LONG configured;
  LONG stored;
};
// Configured numbers are one lower than the stored ones, so "off" (0) is stored as 1.
constexpr ValuePair kDuplexPairs[] = {{0, 1}, {1, 2}, {2, 3}};
constexpr ValuePair kFontSubstPairs[] = {{0, 2}, {1, 1}, {2, 0}};
// Only 9 and 10 change places. The unchanged numbers must be listed too, because a number without
// a pair is refused.
constexpr ValuePair kStaplePairs[] = {{0, 0}, {1, 1},  {2, 2},  {3, 3},  {4, 4},  {5, 5},  {6, 6},   {7, 7},
                                      {8, 8}, {9, 10}, {10, 9}, {11, 11}, {12, 12}, {13, 13}, {14, 14}, {15, 15}};
struct PairRow {
  WORD setting;
  const ValuePair* pairs;
  size_t count;
};
constexpr PairRow kPairRows[] = {
    {16, kDuplexPairs, std::size(kDuplexPairs)},
    {292, kFontSubstPairs, std::size(kFontSubstPairs)},
    {320, kStaplePairs, std::size(kStaplePairs)},
};
// The 34 settings of kSettingKeys plus 4129, which has no key and is set only by the group
// MONOCOLOR_PRINT.
static_assert(std::size(kIdentityRows) + std::size(kPairRows) == 35);

// Compile-time check that no identity row shares its setting with another identity row or with a
// pair row. cfg_MapConfiguredValue answers from the first row it finds, so a second one would
// never be reached.
constexpr bool RowsUnique()
{
  for (size_t i = 0; i < std::size(kIdentityRows); ++i) {
    for (size_t j = i + 1; j < std::size(kIdentityRows); ++j) {
      if (kIdentityRows[i].setting == kIdentityRows[j].setting) return false;
    }
    for (const PairRow& row : kPairRows) {
      if (row.setting == kIdentityRows[i].setting) return false;
    }
  }
  return true;
}
static_assert(RowsUnique());

// Folds A to Z only, so the result does not depend on the user's locale.
WCHAR FoldAscii(WCHAR c)
{
  return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c - u'A' + u'a') : c;
}

// The lengths must agree, so a keyword matches only as the whole value and never as its beginning.
bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b)
{
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// A value text: a keyword, or the number of its leading digits. False when it is neither.
bool ParseValue(const WCHAR* text, LONG* value)
{
  std::u16string_view v(text);
  // The cut comes before the trimming and jumps by two: 32 characters stay whole, while 33 become
  // 31.
  v = v.substr(0, v.size() > kWholeValueChars ? kCutValueChars : v.size());
  while (!v.empty() && (v.back() == u' ' || v.back() == u'\t' || v.back() == u'\r')) v.remove_suffix(1);
  for (const Keyword& k : kKeywords) {
    if (EqualIgnoringCase(v, k.word)) {
      *value = k.value;
      return true;
    }
  }
  // No sign is accepted, so "-1" fails here, as does a value that was empty or only blanks.
  if (v.empty() || v[0] < u'0' || v[0] > u'9') return false;
  long long n = 0;
  for (WCHAR c : v) {
    // Text after the digits is ignored: "2 sheets" gives 2.
    if (c < u'0' || c > u'9') break;
    n = n * 10 + (c - u'0');
    // Checked after each digit, so n is at most 0x7FFFFFFF before the next multiplication and
    // cannot overflow.
    if (n > 0x7FFFFFFF) return false;  // no number a row accepts
  }
  *value = static_cast<LONG>(n);
  return true;
}

// The value of the first line that begins with the key.
bool LookUp(const std::vector<std::u16string>& lines, const std::u16string& key, LONG* value)
{
  for (const std::u16string& line : lines) {
    // The first matching line decides even when its value cannot be parsed; a later line with the
    // same key is not tried.
    if (const WCHAR* text = cfg_MatchKey(line, key)) return ParseValue(text, value);
  }
  return false;
}

// Builds "duplex.enforced=" from a name and a suffix, or "LOG=" when the suffix is null.
std::u16string MakeKey(const char16_t* name, const char16_t* suffix)
{
  std::u16string key = name;
  if (suffix != nullptr) {
    key += u'.';
    key += suffix;
  }
  key += u'=';
  if (key.size() > kMaxKeyChars) key.resize(kMaxKeyChars);
  return key;
}

WCHAR* CopyText(std::u16string_view text)
{
  // GPTR zero-fills the block, so the extra character is already the terminator. The block must be
  // released with GlobalFree; null means the allocation failed.
  auto* out = static_cast<WCHAR*>(GlobalAlloc(GPTR, (text.size() + 1) * sizeof(WCHAR)));
  if (out != nullptr && !text.empty()) std::memcpy(out, text.data(), text.size() * sizeof(WCHAR));
  return out;
}

// CFG_APPLY_ENFORCED picks enforced entries only; any other mode picks defaults as well. An entry
// that has nothing but display flags is never picked, so its value 0 is not applied.
bool Selected(SHORT flags, int mode)
{
  const SHORT wanted = mode == CFG_APPLY_ENFORCED ? CFG_FLAG_ENFORCED : (CFG_FLAG_ENFORCED | CFG_FLAG_DEFAULT);
  return (flags & wanted) != 0;
}

// Finds the entry that a switched-on group holds for the setting, or null. The pointer leads into
// the constant table and must not be freed.
const FixedEntry* ActiveGroupEntry(WORD settingId, const ModelConfig* config)
{
  for (WORD g = 0; g < config->groupCount; ++g) {
    if (config->groups[g].value != kGroupOn) continue;
    for (const Group& group : kGroups) {
      if (group.id != config->groups[g].groupId) continue;
      for (int e = 0; e < group.entryCount; ++e) {
        if (group.entries[e].setting == settingId) return &group.entries[e];
      }
    }
  }
  return nullptr;
}

const CfgSettingEntry* SettingEntry(WORD settingId, const ModelConfig* config)
{
  for (WORD i = 0; i < config->settingCount; ++i) {
    // The id is kept as a SHORT; the cast back to WORD makes the comparison unsigned on both
    // sides.
    if (static_cast<WORD>(config->settings[i].settingId) == settingId) return &config->settings[i];
  }
  return nullptr;
}

// Reads the setting for its type and size and writes the mapped value back with them.
void WriteSetting(WORD settingId, LONG configured, void* settings, void* printerData)
{
  LONG stored = 0;
  // A number outside the setting's row ends here, before the settings are touched.
  if (!cfg_MapConfiguredValue(settingId, configured, &stored)) return;
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  // The current value itself is not needed; the call supplies the type and size that the write
  // below must pass on.
  if (ddm_GetSettingById(settingId, settings, printerData, &type, &size, slot) != DDM_OK) return;
  // Text and font settings cannot be made from a number.
  if (type == DDM_WSTR || type == DDM_LOGFONT) return;
  // Clears the old value, so that none of its bytes remain beside a new value of a narrower type.
  std::memset(slot, 0, sizeof slot);
  if (!ddm_StoreSettingValue(type, slot, &stored)) return;
  // A setting that cannot take the value keeps its own; the configuration is advice for that setting.
  (void)ddm_SetSettingById(settingId, settings, printerData, type, size, slot);
}

}  // namespace

// Turns a number from the configuration into the one the settings hold, first by range and then by
// pair. Setting 16 with 0 gives 1, setting 4359 with 10 gives 10, and setting 4359 with 8 fails.
// On failure the output is left alone.
int cfg_MapConfiguredValue(WORD settingId, LONG configured, LONG* stored)
{
  if (stored == nullptr) return 0;
  for (const IdentityRow& row : kIdentityRows) {
    if (row.setting != settingId) continue;
    if ((configured >= row.lo && configured <= row.hi) || (row.extra >= 0 && configured == row.extra)) {
      *stored = configured;
      return 1;
    }
    // The setting has its only row here, so a number out of range is final and the pair rows need
    // no search.
    return 0;
  }
  for (const PairRow& row : kPairRows) {
    if (row.setting != settingId) continue;
    for (size_t i = 0; i < row.count; ++i) {
      if (row.pairs[i].configured == configured) {
        *stored = row.pairs[i].stored;
        return 1;
      }
    }
    return 0;
  }
  return 0;
}

// Joins the module directory and the model's linked file name with its extension replaced:
// "abc.xyz" becomes "abc.cfg". No separator is added, so the directory text must already end in
// one. The caller owns the returned global block.
WCHAR* cfg_GetModelCfgPath(DriverContext* context)
{
  if (context == nullptr || context->model == nullptr) return nullptr;
  ModelHeader header;
  if (mdb_ReadHeader(context->model, &header) != MDB_OK) return nullptr;
  WCHAR directory[SYS_MODULE_DIR_CHARS] = {};
  if (!sys_GetModuleDirectory(directory, sizeof directory)) return nullptr;
  const std::u16string& linked = header.linkedName;
  // Only the last extension is replaced: "a.b.c" becomes "a.b.cfg".
  const size_t dot = linked.find_last_of(u'.');
  // No linked file, or one without an extension: no configuration file can be named.
  if (linked.empty() || dot == std::u16string::npos) return nullptr;
  std::u16string path = directory;
  path += linked.substr(0, dot + 1);
  path += kCfgExtension;
  // The limit includes the terminator, so a path of exactly CFG_PATH_CHARS characters is already
  // too long.
  if (path.size() >= CFG_PATH_CHARS) return nullptr;
  return CopyText(path);
}

// Spaces, slashes and hyphens become underscores before the search, so "AB 12/3-4" looks for the
// section "AB_12_3_4". Without such a section the answer is "default", which is not checked for
// existence here. A name that does not fit fails and leaves the buffer unwritten.
int cfg_ChooseSection(LPCWSTR modelName, LPCWSTR path, WCHAR* section, DWORD capacity)
{
  if (modelName == nullptr || path == nullptr || section == nullptr || capacity == 0) return 0;
  std::u16string name = modelName;
  std::replace_if(name.begin(), name.end(), [](WCHAR c) { return c == u' ' || c == u'/' || c == u'-'; }, u'_');
  const DWORD bytes = cfg_ConfigFileBytes(path);
  std::u16string found;
  const std::u16string chosen = cfg_HasSection(path, name.c_str(), bytes, &found) ? name : kDefaultSection;
  if (chosen.size() + 1 > capacity) return 0;
  std::memcpy(section, chosen.c_str(), (chosen.size() + 1) * sizeof(WCHAR));
  return 1;
}

// Reads the model's section once into lines, then searches them for each table key. Null means no
// file, an empty section or no memory; a section without known keys still gives a configuration,
// with both counts 0. Release the result with cfg_FreeModelConfig.
ModelConfig* cfg_LoadModelConfig(LPCWSTR modelName, LPCWSTR path)
{
  if (modelName == nullptr || path == nullptr) return nullptr;
  const DWORD bytes = cfg_ConfigFileBytes(path);
  if (bytes == 0) return nullptr;
  // A configuration file is there: the trace takes its settings afresh, whatever the model's section holds.
  (void)trc_ReloadSettings();
  WCHAR section[kSectionChars] = {};
  if (!cfg_ChooseSection(modelName, path, section, kSectionChars)) return nullptr;
  const std::vector<std::u16string> lines = cfg_ReadSectionLines(path, section, bytes);
  if (lines.empty()) return nullptr;

  std::vector<CfgSettingEntry> entries;
  for (const SettingKey& key : kSettingKeys) {
    CfgSettingEntry entry{static_cast<SHORT>(key.setting), 0, 0};
    LONG value = 0;
    // Enforced wins over default. The default is looked up only when the enforced key is absent or
    // its value cannot be parsed.
    if (LookUp(lines, MakeKey(key.name, u"enforced"), &value)) {
      entry.value = value;
      entry.flags = CFG_FLAG_ENFORCED;
    } else if (LookUp(lines, MakeKey(key.name, u"default"), &value)) {
      entry.value = value;
      entry.flags = CFG_FLAG_DEFAULT;
    }
    // Display is independent of the value: "duplex.default=1" with "duplex.display=dimout" gives
    // value 1 and the flags DEFAULT and DIMOUT. A number above 2 is ignored, which also keeps the
    // array index in range.
    if (LookUp(lines, MakeKey(key.name, u"display"), &value) && value >= 0 &&
        value < static_cast<LONG>(std::size(kDisplayFlags))) {
      entry.flags = static_cast<SHORT>(entry.flags | kDisplayFlags[value]);
    }
    // A setting without flags has nothing to tell, so it gets no entry.
    if (entry.flags != 0) entries.push_back(entry);
  }
  std::vector<CfgGroupEntry> groups;
  for (const Group& group : kGroups) {
    LONG value = 0;
    if (LookUp(lines, MakeKey(group.name, nullptr), &value)) groups.push_back({group.id, value});
  }
  std::reverse(entries.begin(), entries.end());
  std::reverse(groups.begin(), groups.end());

  // Zero-filled, so both list pointers start as null and cfg_FreeModelConfig can release a
  // half-built configuration.
  auto* config = static_cast<ModelConfig*>(GlobalAlloc(GPTR, sizeof(ModelConfig)));
  if (config == nullptr) return nullptr;
  // The spare element keeps the request above zero bytes when the list is empty.
  config->settings = static_cast<CfgSettingEntry*>(GlobalAlloc(GPTR, (entries.size() + 1) * sizeof(CfgSettingEntry)));
  config->groups = static_cast<CfgGroupEntry*>(GlobalAlloc(GPTR, (groups.size() + 1) * sizeof(CfgGroupEntry)));
  if (config->settings == nullptr || config->groups == nullptr) {
    cfg_FreeModelConfig(config);
    return nullptr;
  }
  if (!entries.empty()) std::memcpy(config->settings, entries.data(), entries.size() * sizeof(CfgSettingEntry));
  if (!groups.empty()) std::memcpy(config->groups, groups.data(), groups.size() * sizeof(CfgGroupEntry));
  // The tables limit the lists to 34 settings and 7 groups, so the counts fit a WORD.
  config->settingCount = static_cast<WORD>(entries.size());
  config->groupCount = static_cast<WORD>(groups.size());
  return config;
}

// Accepts null and a configuration whose lists were not both allocated. The lists go first,
// because their pointers are in the block freed last.
void cfg_FreeModelConfig(ModelConfig* config)
{
  if (config == nullptr) return;
  if (config->settings != nullptr) GlobalFree(config->settings);
  if (config->groups != nullptr) GlobalFree(config->groups);
  GlobalFree(config);
}

WCHAR* cfg_ReadModelComment(LPCWSTR modelName, LPCWSTR path)
{
  if (modelName == nullptr || path == nullptr) return nullptr;
  const DWORD bytes = cfg_ConfigFileBytes(path);
  if (bytes == 0) return nullptr;
  WCHAR section[kSectionChars] = {};
  if (!cfg_ChooseSection(modelName, path, section, kSectionChars)) return nullptr;
  // A file of that many bytes cannot hold more characters than bytes, so the value fits with its
  // terminator.
  std::vector<WCHAR> value(static_cast<size_t>(bytes) + 1);
  const DWORD n =
      GetPrivateProfileStringW(section, kCommentKey, u"", value.data(), static_cast<DWORD>(value.size()), path);
  if (n == 0 || value[0] == 0) return nullptr;
  return CopyText(std::u16string_view(value.data(), n));
}

// An active group's entry replaces the key's flags altogether, display flags included; they are
// not merged. With no entry the output is 0 and so is the answer; with a null configuration the
// output is not written.
int cfg_GetAdminFlags(WORD settingId, const ModelConfig* config, SHORT* flags)
{
  if (config == nullptr) return 0;
  SHORT found = 0;
  if (const FixedEntry* entry = ActiveGroupEntry(settingId, config)) {
    found = entry->flags;
  } else if (const CfgSettingEntry* setting = SettingEntry(settingId, config)) {
    found = setting->flags;
  }
  if (flags != nullptr) *flags = found;
  return found != 0 ? 1 : 0;
}

int cfg_IsSettingEnforced(WORD settingId, const ModelConfig* config)
{
  SHORT flags = 0;
  return cfg_GetAdminFlags(settingId, config, &flags) && (flags & CFG_FLAG_ENFORCED) != 0 ? 1 : 0;
}

// Gives the value to use for a setting, defaults included, without writing any settings. The slot
// must have room for kDdmValueSlotBytes, since the whole buffer is copied whatever the type. With
// DUPLEX_PRINT_LONG on, setting 16 takes 1 from the group and 2 ends up in the slot.
int cfg_GetAdminValue(WORD settingId, const ModelConfig* config, void* slot, WORD valueType)
{
  if (config == nullptr || slot == nullptr || valueType == DDM_WSTR || valueType == DDM_LOGFONT) return 0;
  LONG configured = 0;
  const FixedEntry* group = ActiveGroupEntry(settingId, config);
  const CfgSettingEntry* setting = SettingEntry(settingId, config);
  if (group != nullptr && Selected(group->flags, CFG_APPLY_DEFAULTS_AND_ENFORCED)) {
    configured = group->value;
  } else if (setting != nullptr && Selected(setting->flags, CFG_APPLY_DEFAULTS_AND_ENFORCED)) {
    configured = setting->value;
  } else {
    return 0;
  }
  LONG stored = 0;
  if (!cfg_MapConfiguredValue(settingId, configured, &stored)) return 0;
  // Built aside, so a failed conversion leaves the caller's slot unchanged.
  BYTE buffer[kDdmValueSlotBytes] = {};
  if (!ddm_StoreSettingValue(valueType, buffer, &stored)) return 0;
  std::memcpy(slot, buffer, sizeof buffer);
  return 1;
}

// Answers 1 whenever there is a configuration, even if individual settings refused their values.
int cfg_ApplyAdminSettings(const ModelConfig* config, void* settings, void* printerData, int mode)
{
  if (config == nullptr) return 0;
  for (WORD i = 0; i < config->settingCount; ++i) {
    const CfgSettingEntry& entry = config->settings[i];
    if (Selected(entry.flags, mode)) WriteSetting(static_cast<WORD>(entry.settingId), entry.value, settings, printerData);
  }
  // Groups come after the keys so that a group overrides a setting key.
  for (WORD g = 0; g < config->groupCount; ++g) {
    if (config->groups[g].value != kGroupOn) continue;
    for (const Group& group : kGroups) {
      if (group.id != config->groups[g].groupId) continue;
      for (int e = 0; e < group.entryCount; ++e) {
        // Each entry is picked by its own flags: with CFG_APPLY_ENFORCED, DUPLEX_PRINT_LONG writes
        // setting 16 but not 4103, which is only a default.
        if (Selected(group.entries[e].flags, mode)) {
          WriteSetting(group.entries[e].setting, group.entries[e].value, settings, printerData);
        }
      }
    }
  }
  return 1;
}
