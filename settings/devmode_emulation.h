// The DEVMODE-emulation map: how public DEVMODE values of other drivers map onto this driver's values, read
// from a section of the model configuration file.
#pragma once

#include <cstddef>

#include "win/records.h"
#include "win/types.h"

// Items in their fixed order.
enum : int {
  DME_ITEM_FIELDS = 0,
  DME_ITEM_COLLATE = 1,
  DME_ITEM_RESOLUTION = 2,
  DME_ITEM_BIN = 3,
  DME_ITEM_MEDIA = 4,
  DME_ITEM_COLOR = 5,
  DME_ITEM_COUNT = 6,
};

constexpr SHORT DME_NOT_SET = -1;
constexpr int DME_BAD_ITEM = -2;
constexpr int DME_ERR_SETTING = -5;
constexpr int DME_SECTION_NUMBER = 1;  // the section the driver context reads ("DME,1")

// Actions of the fields item's pairs.
constexpr LONG DME_FIELD_REMOVE = 1;
constexpr LONG DME_FIELD_ADD = 2;

struct DmePair {
  LONG driverValue;   // fields item: the dmFields bit
  LONG windowsValue;  // fields item: the action
  BYTE differs;
};
static_assert(sizeof(DmePair) == 12 && offsetof(DmePair, differs) == 8);

struct DmeItem {
  WORD settingId;
  LONG configured;
  SHORT merge;
  SHORT defaultValue;
  SHORT mode;
  SHORT windowsValueSwitch;
  WORD pairCount;
  DmePair* pairs;
};

struct DmeMap {
  LONG sectionPresent;
  BYTE formsDatabaseMode;
  DmeItem items[DME_ITEM_COUNT];
};

// The {driver value, Windows value} pairs handed out by dme_GetChangedPairs.
struct DmeValuePair {
  LONG driverValue;
  LONG windowsValue;
};
static_assert(sizeof(DmeValuePair) == 8);

// Null when the file does not exist or memory runs out; otherwise the built-in map with the section applied
// when the file has the section "DME,<number>".
DmeMap* dme_LoadMap(LPCWSTR path, int sectionNumber);
void dme_FreeMap(DmeMap* map);
int cfg_IsDmeActive(const DmeMap* map);
int dme_IsFormsDatabaseOn(const DmeMap* map);
// Merge of items 1-4, mode of items 2 and 5; DME_BAD_ITEM otherwise.
int dme_GetMerge(const DmeMap* map, int item);
int dme_GetMode(const DmeMap* map, int item);
// The driver value of an application value. Always 1.
int dme_MapValue(const DmeItem* item, LONG value, LONG* mapped);
// Maps collate, bin and media of a settings record in place; 1, DME_ERR_SETTING when a read or write fails.
int dme_ApplyToDevmode(const DmeMap* map, void* settings);
// The same on an application DEVMODE of `bytes` bytes: only the fields inside both dmSize and the buffer are
// read or written (dmMediaType stays untouched when dmSize does not reach it). 1, or DME_ERR_SETTING for a
// DEVMODE too short to hold dmSize.
int dme_ApplyToApplicationDevmode(const DmeMap* map, DEVMODEW* devmode, DWORD bytes);
// dmFields as the emulated driver reports it. 1, 0 for null arguments.
int dme_ComputeFields(const DmeMap* map, DWORD fields, LONG collate, DWORD* out);
// A new array (GlobalFree) of the item's pairs whose values differ. 1 (also with none: count 0, null array),
// 0 for null arguments or out of memory, DME_BAD_ITEM for items other than 1, 3 and 4.
int dme_GetChangedPairs(const DmeMap* map, int item, WORD* count, DmeValuePair** pairs);
