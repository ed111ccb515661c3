// The PJL job trailer, the universal exit language, end of job, and the header size allowance.
#include "joboutput/pjl_trailer.h"

#include <cstring>

#include "joboutput/pjl_codes.h"
#include "joboutput/pjl_header.h"
#include "settings/model_db.h"
#include "settings/setting_dictionary.h"

namespace {

// Allowances of the header's fixed parts: {with JOBATTR, without}.
constexpr LONG kJobAttrLine = 20;
// Reserved on top of the model's own command bytes, whichever flags the model sets.
// pjl_GetHeaderSize adds it in both modes, while the pairs below it are picked by mode.
constexpr LONG kFixedLines = 84;
constexpr LONG kBookletLine[2] = {41, 23};
constexpr LONG kNupLine[2] = {37, 18};
constexpr LONG kHostAddressLine[2] = {67, 48};
constexpr LONG kHostNameLine[2] = {66, 47};
constexpr LONG kOwnerLine[2] = {66, 47};
constexpr LONG kCommandSlack = 178;
constexpr LONG kFaxLineWrap[2] = {91, 21};
constexpr LONG kMaxAllowance = 0x7FFFFFFF;

DWORD ModelFlags(ModelDatabase* model) { return mdb_GetHeaderItem(model, PJL_ITEM_MODEL_FLAGS, 4, 0); }
// Both the size functions and the writers take the text from here, so an allowance and the bytes
// written under it follow the same model flag. Picking the text anywhere else could let the two
// drift apart.
const char* EojText(ModelDatabase* model)
{
  return (ModelFlags(model) & PJL_FLAG_JOBATTR) ? kPjlEojJobAttr : kPjlEojPlain;
}

LONG Add(LONG total, LONG more) { return more > kMaxAllowance - total ? PJL_ERR_NO_SIZE : total + more; }

}  // namespace

LONG pjl_GetFaxLinesSize(ModelDatabase* model)
{
  const DWORD lines = mdb_GetHeaderItem(model, PJL_ITEM_FAX_LINES, 2, 0);
  const DWORD bytes = mdb_GetHeaderItem(model, PJL_ITEM_FAX_LINE_BYTES, 2, 0);
  if (lines == 0 || bytes == 0) return PJL_ERR_NO_SIZE;
  const int j = (ModelFlags(model) & PJL_FLAG_JOBATTR) ? 0 : 1;
  return static_cast<LONG>(lines * bytes) + kFaxLineWrap[j];  // both u16: the product fits
}

// Sums the model's command bytes, the job ticket and the fixed allowances. With none of the
// optional lines and no fax, the addition is 9 + 20 + 84 + 66 + 178 + 5 = 362 in JOBATTR mode and
// 9 + 84 + 47 + 178 + 5 = 323 without it.
LONG pjl_GetHeaderSize(HANDLE printer, SettingsRecord* settings, ModelDatabase* model, ModelDatabase* linked,
                       const BYTE* spInfo, DWORD spInfoLength)
{
  (void)linked;
  const auto commandBytes = static_cast<LONG>(mdb_GetHeaderItem(model, PJL_ITEM_HEADER_BYTES, 4, 0));
  // The cast turns an item of 0x80000000 or more into a negative number, so this one test refuses
  // such a value as well as a zero.
  if (commandBytes <= 0) return PJL_ERR_NO_SIZE;
  const LONG ticket = pjl_MakeJobTicket(printer, settings, model, spInfo, spInfoLength, nullptr);
  if (ticket < 0) return ticket;
  const DWORD flags = ModelFlags(model);
  const int j = (flags & PJL_FLAG_JOBATTR) ? 0 : 1;
  LONG total = Add(commandBytes, ticket);
  total = Add(total, static_cast<LONG>(PJL_UEL_BYTES));
  if (j == 0) total = Add(total, kJobAttrLine);
  total = Add(total, kFixedLines);
  if (flags & PJL_FLAG_BOOKLET_COUNT) total = Add(total, kBookletLine[j]);
  if (flags & PJL_FLAG_NUP_LINE) total = Add(total, kNupLine[j]);
  if (flags & PJL_FLAG_HOST_ADDRESS) total = Add(total, kHostAddressLine[j]);
  if (flags & PJL_FLAG_HOST_NAME) total = Add(total, kHostNameLine[j]);
  total = Add(total, kOwnerLine[j]);
  total = Add(total, kCommandSlack);
  if (mdb_GetModelType(model) == PJL_MODEL_TYPE_FAX) {
    const LONG fax = pjl_GetFaxLinesSize(model);
    // A fax model without usable line counts gets no header size at all, rather than one that
    // leaves out its destination lines.
    if (fax < 0) return fax;
    total = Add(total, fax);
  }
  if (total < 0) return total;
  return Add(total, PJL_SLACK_BYTES);
}

LONG pjl_GetTrailerSize(ModelDatabase* model, ModelDatabase* linked)
{
  (void)linked;
  // The leading 1 matches the line end that pjl_WriteTrailer puts after the text, so the 5 slack
  // bytes remain spare: 23 reserved for 18 written, or 20 for 15.
  return 1 + static_cast<LONG>(PJL_UEL_BYTES) + static_cast<LONG>(std::strlen(EojText(model))) + PJL_SLACK_BYTES;
}

LONG pjl_GetUelSize() { return static_cast<LONG>(PJL_UEL_BYTES) + PJL_SLACK_BYTES; }

// The trailer's allowance without the UEL: 14 in JOBATTR mode, where pjl_WriteEoj writes 9 bytes,
// and 11 otherwise, where it writes 6.
LONG pjl_GetEojSize(ModelDatabase* model, ModelDatabase* linked)
{
  (void)linked;
  return 1 + static_cast<LONG>(std::strlen(EojText(model))) + PJL_SLACK_BYTES;
}

LONG pjl_WriteUel(char* out, DWORD capacity)
{
  PjlOutput o = pjl_MakeOutput(out, capacity);
  return pjl_AppendBytes(&o, kPjlUel, PJL_UEL_BYTES);
}

LONG pjl_WriteEoj(ModelDatabase* model, ModelDatabase* linked, char* out, DWORD capacity)
{
  (void)linked;
  PjlOutput o = pjl_MakeOutput(out, capacity);
  LONG n = pjl_CopyAnsi(&o, EojText(model));
  if (n >= 0) n = pjl_CopyAnsi(&o, kPjlLineEnd);
  // A text without its line end must not be left behind, so a failure at either step empties the
  // output before the code is returned.
  if (n < 0) {
    pjl_Truncate(&o, 0);
    return n;
  }
  return static_cast<LONG>(o.length);
}

LONG pjl_WriteTrailer(ModelDatabase* model, ModelDatabase* linked, char* out, DWORD capacity)
{
  (void)linked;
  PjlOutput o = pjl_MakeOutput(out, capacity);
  LONG n = pjl_AppendBytes(&o, kPjlUel, PJL_UEL_BYTES);
  if (n >= 0) n = pjl_CopyAnsi(&o, EojText(model));
  if (n >= 0) n = pjl_CopyAnsi(&o, kPjlLineEnd);
  // Each step runs only while the earlier ones succeeded, so n holds the first failure's code. The
  // output is emptied with it, because a UEL without the end-of-job text is not a usable trailer.
  if (n < 0) {
    pjl_Truncate(&o, 0);
    return n;
  }
  return static_cast<LONG>(o.length);
}
