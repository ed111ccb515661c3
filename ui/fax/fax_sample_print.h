// The sample print of a fax cover sheet, started from the cover-sheet dialog.
#pragma once

#include <string>

#include "joboutput/fax_send_list.h"
#include "ui/core/page_tables.h"
#include "win/types.h"

// Settings the sample print sets in its copy of the settings.
constexpr WORD FAX_SET_RECIPIENT_COUNT = 380;
constexpr WORD FAX_SET_SAMPLE_JOB = 381;
constexpr UINT FAX_IDS_SAMPLE_QUESTION = 5029;
// Bytes each text of the question is fitted to, and the characters of the question.
constexpr int FAX_SAMPLE_FIELD_BYTES = 40;
constexpr int FAX_SAMPLE_QUESTION_CHARS = 512;
constexpr DWORD FAX_SAMPLE_LIST_BYTES = FAX_HEADER_BYTES + FAX_RECIPIENT_BYTES;

// The item handler of the sample-print button: 1 when a page was printed, else 0.
LONG_PTR fax_SamplePrintProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);

// Copies the window's current settings into `settings` (5848 bytes) and writes the sample recipient-list file, a
// new temporary file named in setting 375 of the copy: the block's texts, count 1 and the first recipient (a
// default one for an empty list). Answers the recipient and the printer's name and port. 1; 0 on failure, with
// no file left behind.
int fax_WriteSampleList(HWND dialog, BYTE* settings, FaxRecipient* recipient, std::u16string* port,
                        std::u16string* printer);
// The question of the sample print: string 5029 filled with the port, the destination and the name (each
// fitted to 40 bytes), the company's first line (at most 40 bytes) and the rest of the company. 1; 0 when the
// format cannot be filled.
int fax_FormatSampleQuestion(const FaxRecipient* recipient, const std::u16string& port, std::u16string* text);
// The text up to its first CR in the system code page, cut to `bytes` bytes with "..." when longer (".." when a
// double-byte character would straddle the dots), padded with spaces to `bytes` when `pad` is set.
std::u16string fax_FitTextToBytes(const std::u16string& text, int bytes, int pad);
