// The map between the external ids of the data-access exports and the dictionary's setting ids.
#pragma once

#include "win/types.h"

// The two external ids that name the fax list's header texts instead of a setting.
constexpr DWORD kDmaIdFaxHeader1 = 0xA001;
constexpr DWORD kDmaIdFaxHeader2 = 0xA002;

constexpr size_t kDmaIdRangeCount = 15;
constexpr size_t kDmaIdPairCount = 1060;

struct DmaIdPair {
  WORD externalId;
  WORD settingId;
};
struct DmaIdRange {
  WORD first;   // bounds of the external ids the range answers for
  WORD last;
  const DmaIdPair* pairs;
  WORD pairCount;
};
extern const DmaIdRange g_dmaIdRanges[kDmaIdRangeCount];

// The setting id of an external id: the first range whose bounds hold it, searched in that range's list only;
// 0 when the id is in no range or not in its range's list.
WORD dma_SettingIdFromExternal(DWORD externalId);
// The first external id, scanning the ranges in order, that names the setting; 0 when none.
WORD dma_ExternalIdFromSetting(WORD settingId);
