// The fax data of a job: the send list the user interface hands over, one recipient at a time, the cover-sheet
// fields and dial prefixes from the settings, the cover paper, and the cover sheet's page-description bytes (the
// stored form by name, the form file copied raw, and the laid-out cover texts in a device font).
#pragma once

#include <cstddef>

#include "joboutput/fax_cover_layout.h"
#include "joboutput/fax_destination.h"
#include "joboutput/fax_send_list.h"
#include "render/draw/pdl_writer.h"
#include "render/pipeline/rfax_settings.h"
#include "win/records.h"
#include "win/types.h"

struct RenderPdev;

// The model paper of every cover sheet.
constexpr WORD RFAX_COVER_PAPER_ID = 9;
// Header items: the device fonts of the cover texts (font kind 1, 2) and the cover form file's name.
constexpr WORD RFAX_ITEM_COVER_FONTS = 27;
constexpr WORD RFAX_ITEM_COVER_FORM_FILE = 28;
// The form file is copied in pieces of this size, each read in reads of RFAX_FORM_READ_BYTES.
constexpr DWORD RFAX_FORM_PIECE_BYTES = 16384;
constexpr DWORD RFAX_FORM_READ_BYTES = 512;
// Bytes of the cover-text prologue (AR, AK, AL, AM) and of the operators ahead of each item's text.
constexpr DWORD RFAX_TEXT_PROLOGUE_BYTES = 19;
constexpr DWORD RFAX_FONT_SELECT_BYTES = 4;
constexpr DWORD RFAX_FONT_MATRIX_BYTES = 26;
constexpr DWORD RFAX_TEXT_ITEM_BYTES = 15;
// Eg of the cover form: opcode, length, name, six floats and the placement byte.
constexpr DWORD RFAX_FORM_REFERENCE_BYTES = 29;
constexpr DWORD RFAX_FORM_NAME_BYTES = 255;

// The cover paper in tenths of a millimetre.
struct CoverPaper {
  WORD paperId;       // RFAX_COVER_PAPER_ID
  WORD width;
  WORD length;
  WORD printWidth;    // the smallest printable size
  WORD printLength;
  WORD offsetX;       // (width - printWidth + 1) / 2
  WORD offsetY;       // (length - printLength + 1) / 2
  WORD zero[2];
  WORD marginLeft;
  WORD marginRight;
  WORD marginBottom;
  WORD marginTop;
};
static_assert(sizeof(CoverPaper) == 26);
static_assert(offsetof(CoverPaper, zero) == 14 && offsetof(CoverPaper, marginLeft) == 18);

// What the cover text needs of the device: the font id of each font kind and the width of a character code
// in that font (1000 units an em; -1 when the font has no width for the code).
using RfaxWidthFn = LONG (*)(void* context, WORD fontKind, DWORD code);
struct CoverTextDevice {
  WORD fontIds[2];          // font kind 1, font kind 2
  LONG resolutionX;         // dots per inch
  LONG resolutionY;
  FLOAT prefixShift;        // pixels taken off every x (the wide layout), else 0
  RfaxWidthFn width;
  void* widthContext;
  UINT codePages[2];        // the code page each font kind's device font reads its texts in; 0: the ANSI one
};

// ---- Send list ------------------------------------------------------------------------------------------

// Takes the payload of the send-list escape as the PDEV's send list (the old list must be gone). Only a list
// whose header count fits the payload is taken. 0, or -1.
[[nodiscard]] int rfax_LoadSendList(RenderPdev* pdev, DWORD length, const BYTE* payload);
// Frees the PDEV's send list and clears it; 0.
int rfax_FreeSendList(RenderPdev* pdev);
// The same; -1 when the free failed.
int rfax_DropSendList(RenderPdev* pdev);
// The recipient record of entry n of a send list (the entry, then the list's subject and comment). 1, or 0
// for a missing list or n not below its count.
[[nodiscard]] int rfax_ReadRecipient(const void* sendList, DWORD n, CoverRecipient* out);
// The same on the PDEV's list; 0 or -1.
[[nodiscard]] int rfax_GetRecipient(RenderPdev* pdev, DWORD n, CoverRecipient* out);
// The recipient count of the PDEV's list; 0 without one.
DWORD rfax_RecipientCount(RenderPdev* pdev);

// ---- Settings -------------------------------------------------------------------------------------------

// Copies a text setting of the PDEV into `out` of `bytes` bytes: never more than the setting holds, and always
// terminated within `out` (empty when the setting cannot be read).
void rfax_CopyTextSetting(RenderPdev* pdev, WORD id, WCHAR* out, DWORD bytes);

// Cover fields from settings 1804-1809, 379 (0 when 380 is below 2), 1820-1823 and 1876; 0.
int rfax_GetCoverFields(RenderPdev* pdev, CoverSheetFields* out);
// Dial prefixes from settings 4111 and 5141-5145; 0.
int rfax_GetDialPrefixes(RenderPdev* pdev, DialPrefixRecord* out);
// The cover paper (model paper 9), its PDL paper code and the printable origin (offsets) when wanted. 0, or
// -1 when the model has no such paper.
[[nodiscard]] int rfax_GetCoverPaper(RenderPdev* pdev, CoverPaper* out, SHORT* pdlCode, POINTL* origin);

// ---- Cover sheet bytes ----------------------------------------------------------------------------------

// The form name of a cover form path (the file name without folder and extension) in the ANSI code page,
// into `name` (RFAX_FORM_NAME_BYTES); its length, 0 when there is none.
DWORD rfax_CoverFormName(const WCHAR* path, char* name);
// Eg naming the form of `path` with the identity placement. Its length (name + 29), 0 when the path names no
// form (nothing written), -1 when the writer fails.
int rfax_BuildFormReference(const WCHAR* path, PdlWriter* writer);
// The file's bytes copied unchanged into the writer. 0; -1 for a file that cannot be opened, no memory, a
// failed write (the rest is still read, not written) or a read error (the copy ends there).
int rfax_CopyFormFile(const WCHAR* path, PdlWriter* writer);
// The bytes the cover texts take (prologue, font changes, the items): 0 when an item's text cannot be
// converted.
DWORD rfax_CoverTextSize(const CoverLayoutItem* items, DWORD count, const CoverTextDevice* device = nullptr);
// The cover texts as one fragment: prologue, then per item DA / Db when the font kind / size changes and Dd.
// The fragment's length, or -1 when a character has no width or the writer fails (then nothing is written).
LONG rfax_BuildCoverText(const CoverLayoutItem* items, DWORD count, const CoverTextDevice* device,
                         PdlWriter* writer);

// The three writers on the PDEV's job (bytes pass only while its pages have started). 0 or -1.
// Mode 2: the stored form named by setting 1830 (nothing and 0 when it names none).
[[nodiscard]] int rfax_WriteCoverFormReference(RenderPdev* pdev);
// Mode 1: the form file of header item 28 in the driver folder.
[[nodiscard]] int rfax_CopyCoverForm(RenderPdev* pdev);
// The cover texts of the recipient, laid out on the cover paper.
[[nodiscard]] int rfax_WriteCoverText(RenderPdev* pdev, const CoverRecipient* recipient);
