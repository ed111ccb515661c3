// The per-destination PJL line of a fax job ("@FANU=", "@FAEN=", "@SFNU=", "@SFEN=") and the destination lines
// of a job header.
#pragma once

#include <cstddef>

#include "joboutput/fax_send_list.h"
#include "win/types.h"

constexpr int FAX_PREFIX_CHARS = 6;  // settings 5141 and 5143: 12 bytes

// The dial prefixes of a job as the destination line and the cover layout read them.
#pragma pack(push, 2)
struct DialPrefixRecord {
  DWORD reserved;                     // zero in the user interface; setting 4111 in the renderer
  WCHAR prefixA[FAX_PREFIX_CHARS];    // setting 5141
  WORD optionA;                       // setting 5142
  WCHAR prefixB[FAX_PREFIX_CHARS];    // setting 5143
  WORD optionB;                       // setting 5144
  WORD noPrefixOption;                // setting 5145
};
#pragma pack(pop)
static_assert(sizeof(DialPrefixRecord) == 34);
static_assert(offsetof(DialPrefixRecord, prefixA) == 4 && offsetof(DialPrefixRecord, optionA) == 16);
static_assert(offsetof(DialPrefixRecord, prefixB) == 18 && offsetof(DialPrefixRecord, optionB) == 30);
static_assert(offsetof(DialPrefixRecord, noPrefixOption) == 32);

// Line kinds and the keys they write.
constexpr WORD FAX_LINE_NUMBER = 1;         // "@FANU="
constexpr WORD FAX_LINE_ENCODED = 2;        // "@FAEN=": box code and second extra text scrambled
constexpr WORD FAX_LINE_SIP_NUMBER = 4;     // "@SFNU="
constexpr WORD FAX_LINE_SIP_ENCODED = 5;    // "@SFEN="

// Limits of the device on the plain line body: part A (number and sub-fields) and part B (the extra texts).
constexpr DWORD FAX_PART_A_LIMIT = 128;
constexpr DWORD FAX_PART_B_LIMIT = 46;
constexpr LONG FAX_LENGTH_OVER_LIMIT = -1;
constexpr DWORD FAX_CODE_LIST_FILLED_LIMIT = 80;  // the code list after each item is filled to 4 characters
constexpr DWORD FAX_LINE_CAPACITY = 512;          // per line in a job header

// Model flags of the header writer.
constexpr DWORD FAX_MODEL_ENCODED_LINES = 0x40000000u;
constexpr DWORD FAX_MODEL_JOBATTR = 0x00040000u;

// Result of the header writer's fax hook for any bad range, read or entry.
constexpr LONG FJOB_ERR_DESTINATION = -610;

// 1 when the character may stand in a destination line: printable ASCII except the quotation marks and the
// braces that frame the line and its sub-fields.
[[nodiscard]] bool fjob_IsDialAddressChar(WCHAR c);

// Builds the ANSI destination line of one recipient (CR LF ended, no terminator counted; one is added when
// there is room). Without an output buffer only measures: *length = part A of the plain body, result 1.
// Result 0 on failure: *length = FAX_LENGTH_OVER_LIMIT when part A (not for kind 2) or part B is over its limit,
// 0 for a bad field (a character outside the dial and address set, an unterminated text, a bad code-list item
// or send option), an unknown line kind, a line longer than the capacity or a failed conversion.
[[nodiscard]] int fjob_FormatDestinationLine(WORD lineKind, const FaxRecipient* recipient,
                                             const DialPrefixRecord* prefixes, DWORD capacity, int jobAttr,
                                             int encoded, char* out, LONG* length, int quoteFlag);

// Why the recipient makes no destination line, in words for the person who gave the list; null when it makes
// one. The checks are the line writer's own, without the job's dial prefixes (those are the job's, not the list's).
[[nodiscard]] const char* fjob_RecipientFault(const FaxRecipient* recipient);

// Reads settings 5141-5145 into the record (reserved left 0). 1, 0 when a read fails.
[[nodiscard]] int fjob_ReadDialPrefixes(void* settings, void* printerData, DialPrefixRecord* prefixes);

// The destination lines of entries first..last of a send list of `listBytes` bytes, appended to `out` (null:
// measure only). Answers the bytes; FJOB_ERR_DESTINATION for a missing or malformed list, a range outside
// setting 380, a header count other than setting 380 (a sample job, setting 381 = 1, goes by the list's own
// count instead), a failed read or a failed line; PJL_ERR_COPY when a line
// does not fit in `out`, as with every other header writer.
[[nodiscard]] LONG pjl_WriteFaxDestinationLines(void* settings, void* printerData, const void* sendList,
                                                SIZE_T listBytes, DWORD first, DWORD last, DWORD modelFlags,
                                                char* out, DWORD capacity);
