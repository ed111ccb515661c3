// The renderer's model-record accessors, the booklet line of a per-copy header, monitor and job-owner helpers,
// the absent optional services and the custom-paper test handed to the job header writer.
#include <cstdio>
#include <cstring>
#include <vector>

#include "joboutput/monitor_binding.h"
#include "joboutput/pjl_codes.h"
#include "render/pipeline/common_members.h"
#include "settings/constraint_engine.h"
#include "settings/driver_context.h"
#include "settings/system_utils.h"
#include "win/spooler.h"
#include "win/text.h"

namespace {

// Reads fields out of model records, fills the booklet line, finds a job's owner and adapts the
// constraint engine to the job header writer. The record accessors test the record's type before
// they cast it, since the cast itself checks nothing. Each group reports failure with its own
// codes, so a result has to be compared with the constants of that group.
constexpr WORD kTrayRecord = 5;
constexpr WORD kOutputTrayRecord = 6;
constexpr WORD kPaperRecord = 10;
constexpr WORD kFontRecord = 11;
constexpr DWORD kFieldGateVersion = 512;  // trays' two-sided byte and papers' fourth range
constexpr DWORD kOwnerChars = RJOB_OWNER_CHARS - 1;
constexpr DWORD kUserNameChars = 128;
constexpr int kBookletLineBytes = 64;
constexpr WCHAR kSystemAccount[] = u"System";
constexpr WCHAR kIdeographicSpace = 0x3000;

constexpr int kServiceBadArgument = -1;
constexpr int kServiceModeOne = -7;
constexpr int kServiceOtherMode = -9;
constexpr int kServiceNoHandle = -10;

// The user the spooler recorded for the job, when it names one (neither blank nor the system account).
bool JobUserName(HANDLE printer, DWORD job, WCHAR* name)
{
  if (printer == nullptr || job == 0) return false;
  DWORD needed = 0;
  (void)GetJobW(printer, job, 1, nullptr, 0, &needed);
  // The first call passes no buffer and is expected to fail; only the size it reports counts. A
  // size below the fixed structure means there is no job to read.
  if (needed < sizeof(JOB_INFO_1W)) return false;
  std::vector<BYTE> buffer(needed);
  if (!GetJobW(printer, job, 1, buffer.data(), needed, &needed)) return false;
  JOB_INFO_1W info{};
  // The strings of the structure lie in `buffer`, so the user name has to be copied out before the
  // buffer goes.
  std::memcpy(&info, buffer.data(), sizeof info);
  const WCHAR* user = info.pUserName;
  if (user == nullptr || lstrcmpiW(user, kSystemAccount) == 0) return false;
  // An empty name stays blank too, as the loop then never runs. One character other than a space
  // or an ideographic space makes the name count.
  bool blank = true;
  for (const WCHAR* c = user; *c != 0; ++c) blank = blank && (*c == u' ' || *c == kIdeographicSpace);
  if (blank) return false;
  lstrcpynW(name, user, static_cast<int>(kUserNameChars));
  return true;
}

// The version tested belongs to the process, not to the record passed in, so gated fields appear
// or vanish for all records together.
bool Gated() { return mdb_GetProcessFormatVersion() >= kFieldGateVersion; }

}  // namespace

// ---- Model-database records ----------------------------------------------------------------------------------

int mdb_GetTrayPdlCode(const ModelRecord* record, WORD* code)
{
  if (record == nullptr || code == nullptr || record->type != kTrayRecord) return MDB_FIELD_UNAVAILABLE;
  *code = static_cast<const MdbTray*>(record)->word;
  return MDB_FIELD_OK;
}

int mdb_GetTrayDuplexFlag(const ModelRecord* record, BYTE* flag)
{
  if (record == nullptr || flag == nullptr) return MDB_FIELD_UNAVAILABLE;
  // Both tray types are read through the same MdbTray layout.
  if (record->type != kTrayRecord && record->type != kOutputTrayRecord) return MDB_FIELD_UNAVAILABLE;
  if (!Gated()) return MDB_FIELD_UNAVAILABLE;
  *flag = static_cast<const MdbTray*>(record)->byteKept;
  return MDB_FIELD_OK;
}

SHORT mdb_GetPaperPdlCode(const ModelRecord* record)
{
  if (record == nullptr || record->type != kPaperRecord) return 0;
  // The stored word is read as signed, so 0xFFFF comes back as -1.
  return static_cast<SHORT>(static_cast<const MdbPaper*>(record)->word1);
}

int mdb_GetPaperDuplexRange(const ModelRecord* record, WORD* value, MdbSizePair* first, MdbSizePair* second)
{
  if (record == nullptr || value == nullptr || first == nullptr || second == nullptr) return MDB_FIELD_UNAVAILABLE;
  if (record->type != kPaperRecord || !Gated()) return MDB_FIELD_UNAVAILABLE;
  const auto* paper = static_cast<const MdbPaper*>(record);
  *value = paper->byteKept2;
  *first = paper->fourth1;
  *second = paper->fourth2;
  return MDB_FIELD_OK;
}

LONG mdb_GetFontRecordSize(const ModelRecord* record)
{
  if (record == nullptr || record->type != kFontRecord) return 0;
  return static_cast<LONG>(static_cast<const MdbFont*>(record)->data.size());
}

// ---- Job output ----------------------------------------------------------------------------------------------

int pjl_WriteBookletLine(ModelDatabase* model, ModelDatabase* linked, DWORD value, DWORD offset, char* buffer,
                         DWORD room)
{
  (void)linked;
  // Tested before the buffer, so a header without a placeholder succeeds even with a null buffer.
  if (offset == 0) return 1;
  if (buffer == nullptr) return 0;
  const bool jobAttr = (mdb_GetHeaderItem(model, PJL_ITEM_MODEL_FLAGS, 4, 0) & PJL_FLAG_JOBATTR) != 0;
  char line[kBookletLineBytes];
  // The count 12 gives "@BKTP=12", 8 characters, and so needs a room of at least 8. The JOBATTR
  // form is longer by its prefix and two quotes.
  const int n = jobAttr ? std::snprintf(line, sizeof line, "%s\"@BKTP=%lu\"", kPjlJobAttrPrefix,
                                        static_cast<unsigned long>(value))
                        : std::snprintf(line, sizeof line, "@BKTP=%lu", static_cast<unsigned long>(value));
  // The line replaces blanks inside a header that goes on after them: it must not run past its slot.
  if (n <= 0 || static_cast<DWORD>(n) > room) return 0;
  // Copied without the terminator, which would otherwise cut the header off at this point.
  std::memcpy(buffer + offset, line, static_cast<size_t>(n));
  return 1;
}

int rjmon_EndRegistration(MonitorSession registration)
{
  if (registration == nullptr) return RJMON_NO_HANDLE;
  return jmon_CloseSession(registration) != 0 ? RJMON_ENDED : RJMON_FAILED;
}

void rjob_InitMonitorRecord(RjobMonitorRecord* record, void* unused, DWORD jobId)
{
  (void)unused;
  if (record == nullptr) return;
  record->jobId = jobId;
  // A null registration makes rjmon_EndRegistration answer RJMON_NO_HANDLE, so a record whose job
  // was never registered can still be ended.
  record->registration = nullptr;
}

int rjob_GetJobOwner(HANDLE printer, DWORD job, WCHAR* owner)
{
  if (owner == nullptr) return 0;
  WCHAR name[kUserNameChars] = {};
  // The spooler knows who sent the job; the renderer itself may run under the system account.
  if (!JobUserName(printer, job, name)) (void)util_GetUserName(name, kUserNameChars);
  DWORD i = 0;
  // The name buffer holds 127 characters but the owner only 64; a longer name is cut, and the
  // terminator lands at owner[64] at the latest.
  for (; i < kOwnerChars && name[i] != 0; ++i) owner[i] = name[i];
  owner[i] = 0;
  return 0;
}

// ---- Built-in rules and optional services ---------------------------------------------------------------------

int util_NoAuthComponent(ModelDatabase* reader, int* present)
{
  (void)reader;
  if (present == nullptr) return 0;
  *present = 0;
  return 1;
}

int util_ServiceRequestStub(void* service, int mode, void* data)
{
  // Null data is reported before a missing service, so with both absent the answer is -1, not -10.
  if (data == nullptr) return kServiceBadArgument;
  if (service == nullptr) return kServiceNoHandle;
  return mode == 1 ? kServiceModeOne : kServiceOtherMode;
}

int rset_PaperRangeTest(HANDLE printer, ModelDatabase* model, ModelDatabase* linked, const MdbCondition* condition,
                        void* settings, void* printerData)
{
  (void)printer;
  if (model == nullptr || condition == nullptr) return PJL_ERR_READ;
  // The context lives on the stack and only for this evaluation; the databases in it stay the
  // caller's.
  DriverContext context{};
  context.model = model;
  context.linked = linked;
  const ResolveContext rc{&context, settings, printerData};
  const int r = cst_EvalCondition(&rc, nullptr, *condition, nullptr);
  // Only the engine's 2 is translated, into the read error the header writer knows; any other
  // result passes through unchanged.
  return r == 2 ? PJL_ERR_READ : r;
}
