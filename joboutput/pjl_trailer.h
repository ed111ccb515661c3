// The PJL job trailer, the universal exit language, end of job, and the header size allowance.
#pragma once

#include "joboutput/pjl_output.h"
#include "win/types.h"

struct ModelDatabase;
struct SettingsRecord;

constexpr LONG PJL_SLACK_BYTES = 5;  // every allowance carries this much spare room

// Upper bound of the header's bytes (terminator included): command lines, job ticket, UEL, the library lines
// and, on a fax model, the destination lines. PJL_ERR_NO_SIZE when the model gives no header size.
[[nodiscard]] LONG pjl_GetHeaderSize(HANDLE printer, SettingsRecord* settings, ModelDatabase* model,
                                     ModelDatabase* linked, const BYTE* spInfo, DWORD spInfoLength);
// 1 + 9 + end-of-job text + 5 (23 in JOBATTR mode, else 20).
[[nodiscard]] LONG pjl_GetTrailerSize(ModelDatabase* model, ModelDatabase* linked);
// UEL, end-of-job text, LF; the bytes (18 or 15) or a code.
[[nodiscard]] LONG pjl_WriteTrailer(ModelDatabase* model, ModelDatabase* linked, char* out, DWORD capacity);
// 14: the UEL with slack.
LONG pjl_GetUelSize();
[[nodiscard]] LONG pjl_WriteUel(char* out, DWORD capacity);
// 1 + end-of-job text + 5.
[[nodiscard]] LONG pjl_GetEojSize(ModelDatabase* model, ModelDatabase* linked);
[[nodiscard]] LONG pjl_WriteEoj(ModelDatabase* model, ModelDatabase* linked, char* out, DWORD capacity);
// Allowance of the fax destination lines: item 24 x item 25 plus 91 (JOBATTR) or 21; PJL_ERR_NO_SIZE when
// either item is 0.
[[nodiscard]] LONG pjl_GetFaxLinesSize(ModelDatabase* model);
