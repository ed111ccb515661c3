// The model configuration file: administrator defaults, locks and display flags per setting, the group
// switches, the model comment, and writing the configured values into settings.
#pragma once

#include <cstddef>

#include "win/types.h"

struct DriverContext;

// Administrator flags of a setting.
constexpr SHORT CFG_FLAG_DEFAULT = 0x01;
constexpr SHORT CFG_FLAG_ENFORCED = 0x02;
constexpr SHORT CFG_FLAG_HIDE = 0x04;
constexpr SHORT CFG_FLAG_DIMOUT = 0x08;
constexpr SHORT CFG_FLAG_SHOW = 0x10;

// Modes of cfg_ApplyAdminSettings.
constexpr int CFG_APPLY_DEFAULTS_AND_ENFORCED = 0;
constexpr int CFG_APPLY_ENFORCED = 1;

constexpr DWORD CFG_PATH_CHARS = 260;

struct CfgSettingEntry {
  SHORT settingId;
  LONG value;   // as configured, before the mapping row
  SHORT flags;
};
static_assert(sizeof(CfgSettingEntry) == 12 && offsetof(CfgSettingEntry, value) == 4 &&
              offsetof(CfgSettingEntry, flags) == 8);

struct CfgGroupEntry {
  LONG groupId;
  LONG value;  // 1 = on
};
static_assert(sizeof(CfgGroupEntry) == 8);

// Entries are kept in reverse table order.
struct ModelConfig {
  WORD settingCount;
  WORD groupCount;
  CfgSettingEntry* settings;
  CfgGroupEntry* groups;
};

// Driver directory + linked file name (header offset 160) with its extension replaced by "cfg", as a new
// string (GlobalFree). Null when the header or the directory cannot be had, the model names no linked file
// or one without an extension, or the path passes CFG_PATH_CHARS characters.
WCHAR* cfg_GetModelCfgPath(DriverContext* context);
// Null when the file is missing or empty or the chosen section is missing or empty; otherwise the record
// (possibly without entries). Makes the trace log re-read its settings.
ModelConfig* cfg_LoadModelConfig(LPCWSTR modelName, LPCWSTR path);
void cfg_FreeModelConfig(ModelConfig* config);
// The "COMMENT" value of the model's section as a new string (GlobalFree); null when absent or empty.
WCHAR* cfg_ReadModelComment(LPCWSTR modelName, LPCWSTR path);
// The section a model uses: its name with blanks, '/' and '-' turned into '_' when the file has that section
// (ignoring case), else "default". 1 with the name, 0 for null arguments or no room.
int cfg_ChooseSection(LPCWSTR modelName, LPCWSTR path, WCHAR* section, DWORD capacity);

// Flags of the first active group's fixed entry for the setting, else of its setting entry; 1 when configured.
int cfg_GetAdminFlags(WORD settingId, const ModelConfig* config, SHORT* flags);
int cfg_IsSettingEnforced(WORD settingId, const ModelConfig* config);
// The configured default or enforced value (group first), mapped through its row and stored into the 8-byte
// slot by the value type; 1 when done.
int cfg_GetAdminValue(WORD settingId, const ModelConfig* config, void* slot, WORD valueType);
// Writes the configured values (mode 0: defaults and enforced; mode 1: enforced only) into the settings:
// setting entries first, then the fixed entries of each group that is on. Texts and fonts are never written.
// 1; 0 for no configuration.
int cfg_ApplyAdminSettings(const ModelConfig* config, void* settings, void* printerData, int mode);

// The mapping row of a setting: 1 with the stored value when the row accepts the configured number.
int cfg_MapConfiguredValue(WORD settingId, LONG configured, LONG* stored);
