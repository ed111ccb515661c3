// Paper resolution: turns the paper code, size and form name of a DEVMODE into one paper that both the
// spooler's forms and the printer model accept, within the model's custom-size limits.
#pragma once

#include "settings/option_lists.h"
#include "win/types.h"

struct DriverContext;

// Search keys.
constexpr DWORD PAPER_KEY_NAME = 1;
constexpr DWORD PAPER_KEY_SIZE = 2;
constexpr DWORD PAPER_KEY_CODE = 4;

// DEVMODE fields that ask for a paper (DM_PAPERSIZE, DM_PAPERLENGTH, DM_PAPERWIDTH, DM_FORMNAME).
constexpr DWORD PAPER_REQUEST_FIELDS = 0x1000E;

constexpr WORD PAPER_RANGE_ID = 262;              // the model paper giving the custom-size limits
constexpr WORD PAPER_SETTING_ID = 8;              // dmPaperSize, whose options are the model's papers
constexpr int PAPER_FORM_NAME_CHARS = 32;         // dmFormName with its terminator
constexpr LONG FORM_UNITS_PER_TENTH_MM = 100;     // FORM_INFO_1 sizes are in 0.001 mm

// One spooler form, sizes in 0.1 mm; `code` is its position from 1.
struct DdmForm {
  WORD code;
  LONG width;
  LONG length;
  LPCWSTR name;  // into the table's buffer
};
// The spooler's forms (EnumFormsW level 1). Forms whose number would be the custom code 256 or a user paper
// code are left out, so a form code never stands for another paper.
struct DdmFormTable {
  DWORD count;
  DdmForm* forms;
  BYTE* buffer;
};
// 1 with the table (free it with ddm_FreeSpoolerForms), 0 when the spooler answers no table.
int ddm_EnumSpoolerForms(HANDLE printer, DdmFormTable* table);
void ddm_FreeSpoolerForms(DdmFormTable* table);

// Frees a result record's name and clears it.
void ddm_FreePaperRecord(DdmPaperRecord* paper);

// Resolves the paper of `input` (a DEVMODE or SettingsRecord) and writes ids 9, 10, 8, 19 and dmFields into
// `output`, or into `input` when output is null. 1 on success, 0 on failure. A paper that cannot be resolved
// leaves the output's paper as it was; in place, the printer's default paper is taken instead.
int ddm_ResolveDevmodePaper(DriverContext* context, void* output, void* input, void* printerData, HANDLE printer,
                            DWORD fields);
// 1 with the resolved paper in `result` (its name a new text, ddm_FreePaperRecord); 0 when none was found,
// then `result` holds a copy of the input.
int ddm_ResolvePaper(DriverContext* context, void* devmode, void* printerData, HANDLE printer,
                     const DdmPaperRecord* input, DdmPaperRecord* result, DWORD fields, int codeFirst);
// Searches the spooler forms by size (with the code and name keys choosing among forms of that size); falls
// back to the custom size when the size lies within the custom limits. 1 found.
int ddm_FindFormBySize(DriverContext* context, void* devmode, void* printerData, HANDLE printer, DWORD keys,
                       const DdmPaperRecord* key, DdmPaperRecord* result);
// Searches the spooler forms by one key (PAPER_KEY_NAME or PAPER_KEY_CODE). 1 found.
int ddm_FindFormByKey(DriverContext* context, void* devmode, void* printerData, HANDLE printer, DWORD keyKind,
                      const DdmPaperRecord* key, DdmPaperRecord* result);
// Chooses among size-matched forms (candidate indices into the table) by name or code; 1 found.
int ddm_PickMatchingForm(DriverContext* context, void* devmode, void* printerData, const DdmFormTable* forms,
                         const DWORD* candidates, DWORD count, DWORD keyKind, const DdmPaperRecord* key,
                         DdmPaperRecord* result);
// 1 when the model knows the candidate by name, or knows a paper of its size whose name is a spooler form
// (the candidate then becomes that form).
int ddm_ConfirmFormWithModel(DriverContext* context, void* devmode, void* printerData, HANDLE printer,
                             DdmPaperRecord* candidate);
// 1 when the text begins with the (non-empty) name of one of the 20 user paper slots.
int ddm_IsUserPaperName(void* settings, void* printerData, LPCWSTR text);
// The custom-size limits of a model paper (0.1 mm): smallest and largest printable size plus both margins.
// 1, or 0 when the record or its parts are missing.
int ddm_GetPaperSizeRange(DriverContext* context, WORD paperId, LONG* minWidth, LONG* minLength, LONG* maxWidth,
                          LONG* maxLength);
// Sets dmFormName from the current paper code and resolves the paper in place; 1 ok, 0 on failure.
int ddm_UpdateFormName(DriverContext* context, HANDLE printer, void* settings, void* printerData);
