// Setting descriptors: the 13 id groups, the behaviours with static defaults and handlers, default lookup,
// validation and reset of one setting.
#pragma once

#include <cstddef>

#include "win/types.h"

struct DriverContext;

// Operations a behaviour may answer itself (bits of its mask, and the op argument of a handler).
constexpr WORD DDM_OP_DEFAULT = 1;
constexpr WORD DDM_OP_VALIDATE = 2;
constexpr WORD DDM_OP_LIST_SHAPE = 4;
constexpr WORD DDM_OP_LIST_ITEM = 8;
constexpr WORD DDM_OP_VALIDATE_STRICT = 16;
constexpr WORD DDM_OP_ALL = DDM_OP_DEFAULT | DDM_OP_VALIDATE | DDM_OP_LIST_SHAPE | DDM_OP_LIST_ITEM |
                            DDM_OP_VALIDATE_STRICT;

// Status of ddm_GetDescriptorDefault (the database's error number may stand in for 1).
constexpr WORD DDM_DEFAULT_OK = 0;
constexpr WORD DDM_DEFAULT_FAILED = 1;
constexpr WORD DDM_DEFAULT_NOT_IN_MODEL = 2;

// Answers of ddm_GetSettingDefault.
constexpr int DDM_DEFAULT_FOUND = 1;
constexpr int DDM_DEFAULT_ABSENT = 2;
constexpr int DDM_DEFAULT_ERROR = -1;

constexpr DWORD DDM_GROUP_COUNT = 13;  // groups 0-12; 13 ends both group tables

constexpr WORD DDM_STATIC_HAS_VALUE = 1;
constexpr LONG DDM_LENGTH_BY_TYPE = -1;

struct StaticDefault {
  WORD flags;   // DDM_STATIC_HAS_VALUE
  WORD type;
  LONG length;  // DDM_LENGTH_BY_TYPE: from the type
  DWORD value;
};

// Every handler: (context, op, id, the operation's argument block); non-zero on success or "valid".
using SettingHandler = int (*)(DriverContext* context, WORD op, WORD id, void* args);

struct SettingBehaviour {
  const StaticDefault* staticDefault;  // or null
  SettingHandler handler;              // or null
  WORD mask;                           // DDM_OP_* bits the program answers itself
};

struct SettingDescriptor {
  WORD id;
  const SettingBehaviour* behaviour;  // null: every answer comes from the model database
};

struct SettingGroupRange {
  DWORD group;
  WORD firstId;
  WORD lastId;
};

struct SettingGroup {
  DWORD group;
  const SettingDescriptor* descriptors;
  WORD count;
  WORD area;  // 0, 1 or 2 as in the dictionary
};

// The two static group tables, in search order, each ended by a row of group 13.
extern const SettingGroupRange g_ddmGroupRanges[DDM_GROUP_COUNT + 1];
extern const SettingGroup g_ddmGroups[DDM_GROUP_COUNT + 1];

// ---- Handler argument blocks -----------------------------------------------------------------------------

// Operation 1. Texts and font records come back as new global blocks (GlobalFree) held in the slot.
struct DdmDefaultArgs {
  void* printerData;     // in, may be null
  LPCWSTR printerName;   // in, may be null
  WORD* type;            // out
  void* value;           // out, 8-byte slot
  LONG* size;            // out
  WORD* status;          // out on failure: DDM_DEFAULT_NOT_IN_MODEL when the model lacks what the default
                         // derives from (the caller then skips the setting), else left at DDM_DEFAULT_FAILED
};

// Operations 2 and 16.
struct DdmValidateArgs {
  const void* value;  // the 8-byte slot as ddm_GetSettingById fills it (texts: the slot holds the pointer)
  WORD type;          // the type ddm_GetSettingById reported
  void* settings;
  void* printerData;
};

// Operations 4 and 8, shared by the option-list builder.
struct DdmListArgs {
  // Inputs.
  HMODULE resource;                // for resource texts of items (298: item 0 is string 426)
  void* settings;
  void* printerData;
  LONG nameCount;                  // face names for 305 and 358
  const WCHAR* const* names;
  const WCHAR* stampNames;         // 298: the stored stamp names, each with its terminator
  LONG stampNameCount;             // number of names in stampNames
  LONG stampNameChars;             // characters in the stampNames buffer (the walk never passes it)
  LONG index;                      // op 8: the item, from 0
  // Outputs of op 4.
  WORD shape;
  LONG count;
  WCHAR* name;                     // new global text (GlobalFree) or null; owned by the caller
  // Outputs of op 8.
  BYTE value[8];                   // the item's value; for type 6 it holds the pointer `text`
  WCHAR* text;                     // new global text (GlobalFree) or null; owned by the caller
  WORD valueType;
};

// Option-list shapes.
constexpr WORD DDM_SHAPE_ONOFF = 1;
constexpr WORD DDM_SHAPE_ENUM = 2;
constexpr WORD DDM_SHAPE_SINGLE = 3;
constexpr WORD DDM_SHAPE_RANGE_STEP = 4;
constexpr WORD DDM_SHAPE_RANGE = 6;

// ---- Lookup ------------------------------------------------------------------------------------------------

// The descriptor of an id: the first group (in table order) whose bounds hold it and whose array lists it.
const SettingDescriptor* ddm_FindSettingDescriptor(WORD id);
// 1 for a known group with its array, count and area; 0 otherwise (the outputs then give the end row).
int ddm_GetGroupDescriptors(DWORD group, const SettingDescriptor** descriptors, WORD* count, WORD* area);

// ---- Defaults ----------------------------------------------------------------------------------------------

// The default of an id: 1 found, 2 not in the model, -1 no descriptor or no default. Release the value with
// ddm_FreeSettingDefault.
int ddm_GetSettingDefault(DriverContext* context, WORD id, WORD* type, LONG* size, void* value);
// The worker: non-zero with status 0; 0 with status 2 (not in the model) or 1 / the database's error.
// The model configuration's value for the id is applied last.
int ddm_GetDescriptorDefault(DriverContext* context, void* printerData, LPCWSTR printerName,
                             const SettingDescriptor* descriptor, void* value, WORD* type, LONG* size,
                             WORD* status);
// Release a default; 1 when released (also for a scalar), 0 when the release failed.
int ddm_FreeSettingDefault(WORD id, void* value, WORD type);
int ddm_FreeDescriptorDefault(const SettingDescriptor* descriptor, void* value, WORD type);

// ---- Validation and reset ----------------------------------------------------------------------------------

// Judges the current value (op 2 or 16); non-zero when valid, 0 when not or on a failed read or lookup.
int ddm_ValidateSetting(DriverContext* context, WORD id, void* settings, void* printerData, WORD op);
// Writes the id's default back; 1 also when there is none, 0 when the write fails.
int ddm_ResetSettingToDefault(DriverContext* context, void* settings, WORD id, void* printerData);
