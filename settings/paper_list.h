// The merged list of model papers and spooler forms a driver context offers when the forms database is on.
#pragma once

#include <cstddef>

#include "win/records.h"
#include "win/types.h"

struct DriverContext;

constexpr int PFL_OK = 1;
constexpr int PFL_NO_CONTEXT = -1;
constexpr int PFL_NO_LIST = -2;
constexpr int PFL_NOT_FOUND = -3;
constexpr int PFL_FAILED = -100;

constexpr int PFL_NAME_CHARS = 64;
constexpr WORD PFL_FIRST_FORM_PAPER_ID = 512;  // paper id of the first spooler form taken
constexpr WORD PFL_CUSTOM_PAPER_ID = 256;
constexpr WORD PFL_RANGE_PAPER_ID = 262;       // paper record giving the custom-size limits

struct PaperFormItem {
  WORD formNumber;               // 1-based position in EnumFormsW; 0 for the custom paper
  WCHAR name[PFL_NAME_CHARS];
  LONG width;                    // 1/1000 mm
  LONG length;
  WORD paperId;
  WORD reserved;
  RECTL imageableArea;           // 1/1000 mm
};
static_assert(sizeof(PaperFormItem) == 160);
static_assert(offsetof(PaperFormItem, name) == 2 && offsetof(PaperFormItem, width) == 132 &&
              offsetof(PaperFormItem, paperId) == 140 && offsetof(PaperFormItem, imageableArea) == 144);

struct PaperFormList {
  PaperFormItem* items;
  WORD modelPapers;
  WORD formsTaken;
};

// Kinds of cfg_CountPaperFormItems.
constexpr int PFL_COUNT_MODEL = 1;
constexpr int PFL_COUNT_FORMS = 2;
constexpr int PFL_COUNT_ALL = 3;
constexpr int PFL_COUNT_ALL_BUT_CUSTOM = 4;

// Key kinds and fields of the lookups.
constexpr int PFL_KEY_PAPER_ID = 1;
constexpr int PFL_KEY_FORM_NUMBER = 2;
constexpr int PFL_KEY_NAME = 3;
constexpr int PFL_FIELD_PAPER_ID = 1;     // out WORD
constexpr int PFL_FIELD_FORM_NUMBER = 2;  // out WORD
constexpr int PFL_FIELD_NAME = 3;         // out const WCHAR* (array: 64 characters each)
constexpr int PFL_FIELD_SIZE = 4;         // out ULONGLONG (length / 100) << 32 | (width / 100); array: two LONG

// Printer-data setting 5201 when the emulation map's forms-database mode is 1, else 0.
int cfg_IsPaperFormListEnabled(DriverContext* context, void* printerData);
// Clears the context's list and, when enabled, builds it: 1 (also when disabled, without a list), -1 null
// context, -100 on any failure (no list kept).
int cfg_BuildPaperFormList(HANDLE printer, DriverContext* context, void* printerData);
int cfg_FreePaperFormList(DriverContext* context);
int cfg_HasPaperFormList(const DriverContext* context);
int cfg_CountPaperFormItems(const DriverContext* context, WORD* count, int kind);
// The first item whose key matches (a number for kinds 1 and 2, a text pointer for kind 3).
int cfg_FindPaperFormItem(const DriverContext* context, int keyKind, ULONG_PTR key, int field, void* out);
int cfg_GetPaperFormItemAt(const DriverContext* context, WORD index, int field, void* out);
// A new array (GlobalFree) of one field over all items, or all but the custom paper; *customSlot points at
// the custom paper's element when it is included (else null).
int cfg_GetPaperFormArray(const DriverContext* context, int field, void** array, DWORD* bytes, int includeCustom,
                          void** customSlot);
// Sizes of a paper id in 0.1 mm: size, imageable size, left and bottom margins, right and top margins.
int cfg_GetPaperFormGeometry(const DriverContext* context, WORD paperId, LONG size[2], LONG imageable[2],
                             LONG leftBottom[2], LONG rightTop[2]);
