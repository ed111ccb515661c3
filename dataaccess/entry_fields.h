// The field lists of the stored-entry types: which setting each field of an entry mirrors, and where.
#pragma once

#include <cstddef>

#include "win/types.h"

// One field of an entry: the setting it mirrors, the setting's value type (dictionary numbering), the byte
// offset in the entry and the field's byte size.
struct DmaEntryField {
  WORD settingId;
  WORD type;
  WORD offset;
  WORD size;
};

// The fields of an entry type (2, 3, 4, 5, 7) and their count; null with count 0 for any other type. The
// list of type 4 is its four margins in stored order (the paper id, its name, is the u16 at byte 0).
const DmaEntryField* dma_GetEntryFields(DWORD entryType, size_t* count);
// The name setting of an entry type: 297 for 2, 1819 for 3 and 7, 1824 for 4; 0 for 5 and any other type.
WORD dma_GetEntryNameSetting(DWORD entryType);
