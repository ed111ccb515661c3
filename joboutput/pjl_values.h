// PJL value forms: each setting's value in the form the device expects, after a command's prefix.
#pragma once

#include <string>

#include <cstddef>

#include "joboutput/pjl_header.h"
#include "joboutput/pjl_output.h"
#include "win/types.h"

// Pseudo ids of forms that no stored setting has.
constexpr WORD PJL_ID_USER_NAME = 8193;
constexpr WORD PJL_ID_MONITOR_JOB = 8201;
constexpr WORD PJL_ID_DELAY_TIME = 32784;
constexpr WORD PJL_ID_JOB_NAME = 36902;

constexpr size_t PJL_JOB_NAME_SHORT = 12;   // without double-byte job names
constexpr size_t PJL_JOB_NAME_LONG = 64;    // with them
constexpr size_t PJL_USER_NAME_BYTES = 255;
constexpr DWORD PJL_USER_NAME_CHARS = 512;

// Writes `prefix` and the value form of setting `id`: bytes written (prefix included), 0 when nothing is
// written (the prefix neither), or a negative code. Texts set by users pass the allowed-character filter; a
// text that fails it writes nothing. In JOBATTR mode a text holding '"' writes nothing.
[[nodiscard]] LONG pjl_FormatSettingValue(ModelDatabase* model, ModelDatabase* linked, const char* prefix, WORD id,
                                          PjlHeaderContext* context, PjlWriterState* state, PjlOutput* out);
// Empties the one-time text (setting 329) once a header that wrote it is whole: 1, or PJL_ERR_COPY.
[[nodiscard]] int pjl_ClearOneTimeText(PjlHeaderContext* context);
// The form by value type.
[[nodiscard]] LONG pjl_WriteGenericValue(const char* prefix, WORD id, PjlHeaderContext* context,
                                         const PjlWriterState* state, PjlOutput* out);
// Reads setting `id` into an 8-byte slot (texts as a pointer into the record) with its type and size: 1, or
// PJL_ERR_NO_RANGE / PJL_ERR_READ.
[[nodiscard]] int pjl_GetSettingTyped(WORD id, const PjlHeaderContext* context, WORD* type, LONG* size, void* slot);
// A numeric setting widened (signed types sign-extended): 1, or a negative code.
[[nodiscard]] int pjl_GetSettingNumber(WORD id, const PjlHeaderContext* context, LONG* value);
// 1 when the numeric setting differs from `value`, 0 when equal, or a negative code.
[[nodiscard]] int pjl_TestSettingDiffers(WORD id, const PjlHeaderContext* context, LONG value);

// Allowed-character test of an ANSI text: single bytes 0x20-0x7E and 0xA1-0xDF; double-byte characters
// 0x8140-0xFCFC only with `allowDbcs`; a text of blanks only is refused. 1 accepted, 0 refused.
int pjl_CheckAllowedText(const char* text, size_t length, int allowDbcs);
// The longest prefix of whole characters within `maxBytes`.
size_t pjl_CutToBytes(const char* text, size_t length, size_t maxBytes);
// The filtered user name (at most maxBytes), or "UnknownUser" for a name with a byte outside the ranges, a
// blank or empty name. Writes a terminated text into `out` (capacity > maxBytes).
void pjl_FilterUserName(const char* name, size_t maxBytes, char* out, size_t capacity);
// True when every byte of the ANSI text may stand in a PJL line: printable single bytes, and double-byte
// characters only with `allowDbcs`; with `jobAttr` no quotation mark either (it would end a quoted value).
[[nodiscard]] bool pjl_IsTextSafe(const std::string& text, bool allowDbcs, bool jobAttr);
// The device name of a paper code; null when it has none (user paper slots map to 262).
const char* pjl_PaperNameOf(int paperCode);
