// The class data of an edit item, as far as the conflict messages read it: the flags and the number format.
// The edit box class itself fills in the rest of its use.
#pragma once

#include "win/types.h"

// EditSpec flags read outside the edit class.
constexpr WORD EDIT_FLAG_FIXED_POINT = 0x0040;  // fixed-point number with the format's decimal digits
constexpr WORD EDIT_FLAG_PAGE_UNIT = 0x0400;    // numbers follow the page's unit

struct TextRule;

struct NumberFormat {
  WORD decimalDigits;
  DWORD convert;  // 1: the value passes uiu_ConvertDisplayValue between stored and shown form
};

struct ItemContext;
struct PageItemRecord;
struct EditSpec;
using EditCheck = LONG (*)(ItemContext* context, UINT message, const PageItemRecord* item, const EditSpec* spec,
                           const void* value, LONG_PTR extra);

// An edit item's data field points to a cell holding the address of its EditSpec.
struct EditSpec {
  WORD flags;
  DWORD maxChars;
  const TextRule* textRule;          // text edits
  const NumberFormat* numberFormat;  // numeric edits
  BYTE eventMask;
  EditCheck check;
};

constexpr WORD PAGE_CLASS_EDIT = 4;
