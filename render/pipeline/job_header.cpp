// The job prologue and epilogue, the PDL version of the job and the trace comments of the job stream.
#include "render/pipeline/job_header.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "joboutput/fax_send_list.h"
#include "joboutput/monitor_register.h"
#include "joboutput/pjl_header.h"
#include "joboutput/pjl_trailer.h"
#include "render/draw/cmd_context.h"
#include "render/pipeline/common_members.h"
#include "render/pipeline/job_collector.h"
#include "render/pipeline/job_facts.h"
#include "render/pipeline/lay_imposition.h"
#include "render/pipeline/render_pdev.h"
#include "render/pipeline/rset_snapshot.h"
#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/process_services.h"
#include "win/windows.h"

using jobfacts::Setting;
using jobfacts::TextSetting;

namespace {

// Settings read here.
constexpr WORD kSettingPrintQuality = 14;
constexpr WORD kSettingFormName = 338;
constexpr WORD kSettingOverlayName = 340;
constexpr WORD kSettingFaSource = 348;
constexpr WORD kSettingFaFromQuality = 386;
constexpr WORD kSettingMonitorJob = 1321;
constexpr WORD kSettingMonitorAllowed = 8201;
constexpr WORD kSettingPdlVersion = 8205;

// EA operands of the prologue.
constexpr BYTE kJobBeginA = 2;
constexpr BYTE kJobBeginB = 1;
constexpr BYTE kJobBeginC = 0;
constexpr BYTE kFaKind = 1;
constexpr WORD kFaDefault = 200;
// Form names travel with at most nine characters.
constexpr DWORD kFormNameChars = 9;

// The system line names this driver build: 2, 7, 16 and 1 read "2716.1".
constexpr int kDriverBuild[4] = {2, 7, 16, 1};
// Reported when GetVersionExW fails.
constexpr DWORD kFallbackOsMajor = 5;
constexpr DWORD kFallbackOsMinor = 0;
constexpr char kBuildTag[] = "02070202";

// Event texts by event number (1-8).
constexpr const char* kEventTexts[] = {
    "StartPage", "EndPage of Logical", "EndPage of Physical", "EndJob", "EndJob without EndPage",
    "EndJob with left Nup", "skip backface of duplex", "",
};
// Events are numbered from 1 and the table is indexed by event - 1, so its length must equal the
// highest number, JOB_EVENT_MARK = 8. A new event without a text here stops the build instead of
// reading past the table.
static_assert(sizeof kEventTexts / sizeof kEventTexts[0] == JOB_EVENT_MARK);

// Room of the small PJL pieces of the trailer: the UEL, the end-of-job line, the whole plain trailer.
constexpr DWORD kTrailerPieceBytes = 64;

// Null for a null PDEV as well as for one without a command context, so callers need a single test
// before they write.
CommandContext* Commands(RenderPdev* pdev) { return pdev != nullptr ? pdev->commands : nullptr; }

int Raw(RenderPdev* pdev, const void* bytes, DWORD length)
{
  CommandContext* ctx = Commands(pdev);
  if (ctx == nullptr) return -1;
  return pdl_WriteRawText(ctx, length, static_cast<const BYTE*>(bytes));
}


// The attribute has the compiler check the arguments from the second on against the format, which
// a plain variadic function would not get.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...)
{
  char buffer[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf answers the length the whole text would have needed, not what it stored. A text of
  // 600 characters gives n = 600 and is cut to the 511 that fit before the terminator; an error or
  // an empty text gives an empty string.
  if (n <= 0) return {};
  return std::string(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

bool OsVersion(OSVERSIONINFOW* info)
{
  std::memset(info, 0, sizeof *info);
  // GetVersionExW takes the structure's size as its version and fails unless it is set first. The
  // structure is zeroed before that, so a caller that ignores a failure prints zeros.
  info->dwOSVersionInfoSize = sizeof *info;
  return GetVersionExW(info) != FALSE;
}

// The printer's port name (GetPrinterW level 5), ANSI.
std::string PortName(HANDLE printer)
{
  if (printer == nullptr) return {};
  // The first call is meant to fail: it has no buffer and only reports the bytes needed. That
  // count covers the structure and the strings behind it, so less than one structure means the
  // query itself failed.
  DWORD needed = 0;
  (void)GetPrinterW(printer, 5, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_5W)) return {};
  std::string block(needed, '\0');
  if (!GetPrinterW(printer, 5, reinterpret_cast<BYTE*>(block.data()), needed, &needed)) return {};
  PRINTER_INFO_5W info{};
  // The structure is copied out because the string's bytes need not be aligned for it. Its
  // pPortName still points into `block`, which therefore has to live until the name is converted.
  std::memcpy(&info, block.data(), sizeof info);
  return job_ToAnsi(info.pPortName, kSnapshotTextChars);
}

// The file name of the model database, after its last backslash.
std::string ModelFileName(HANDLE printer)
{
  WCHAR* path = mdb_GetDataFilePath(printer);
  if (path == nullptr) return {};
  // Starting at the path itself makes a path without a backslash its own file name. With one,
  // `name` moves past each backslash in turn and ends behind the last.
  const WCHAR* name = path;
  for (const WCHAR* p = path; *p != 0; ++p) {
    if (*p == u'\\') name = p + 1;
  }
  // `name` points into `path`, so the conversion has to come before the GlobalFree.
  std::string out = job_ToAnsi(name, kSnapshotTextChars);
  GlobalFree(path);
  return out;
}

// Writes the text as EP operators of at most 255 bytes.
int WriteComment(RenderPdev* pdev, const std::string& text)
{
  CommandContext* ctx = Commands(pdev);
  if (ctx == nullptr) return -1;
  size_t at = 0;
  // The test stands at the end, so an empty text still goes out as one empty operator. A text of
  // 600 bytes leaves as pieces of 255, 255 and 90; a failure between them leaves the earlier
  // pieces in the stream.
  do {
    const size_t piece = text.size() - at < kJobCommentPiece ? text.size() - at : kJobCommentPiece;
    if (pdl_WriteComment(ctx, static_cast<BYTE>(piece), text.data() + at) != 0) return -1;
    at += piece;
  } while (at < text.size());
  return 0;
}

const PrintSettingsSnapshot& Snap(const RenderPdev* pdev) { return pdev->snapshot; }

// ---- PJL block ------------------------------------------------------------------------------------------

// Length of the run of blanks at `offset` within `length` header bytes.
DWORD BlankRun(const BYTE* header, DWORD length, DWORD offset)
{
  // The bound is tested before the byte is read, so an offset at or beyond `length` gives 0 and
  // touches nothing.
  DWORD n = 0;
  while (offset + n < length && header[offset + n] == ' ') ++n;
  return n;
}

// The per-copy header of slot `index`, checked against the table before a byte of it is used.
int WriteHeaderSlot(RenderPdev* pdev, DWORD index)
{
  JobHeaderTable table{};
  std::memcpy(&table, pdev->jobHeaderTable, sizeof table);
  if (index >= table.count || table.slots == nullptr || table.offsets == nullptr) return -1;
  // A slot smaller than its own length field would make the subtraction in the length check below
  // wrap to a huge room.
  if (table.slotSize < sizeof(DWORD)) return -1;
  // Widened before the multiplication, since index times slotSize can exceed 32 bits.
  BYTE* slot = table.slots + static_cast<size_t>(index) * table.slotSize;
  DWORD length = 0;
  std::memcpy(&length, slot, sizeof length);
  // The length comes from the sender and may not reach into the next slot: with slots of 1024
  // bytes at most 1020 are header.
  if (length > table.slotSize - sizeof(DWORD)) return -1;
  BYTE* header = slot + sizeof(DWORD);
  if (Snap(pdev).printerFolded) {
    DWORD offset = 0;
    std::memcpy(&offset, table.offsets + index, sizeof offset);
    if (offset != 0) {
      // The count replaces the blanks the header left for it, and nothing after them.
      if (offset >= length) return -1;
      // The count may fill just this run of blanks; the writer gets its length as the limit, so
      // the header keeps its size and the bytes behind the run stay put.
      const DWORD room = BlankRun(header, length, offset);
      char* text = reinterpret_cast<char*>(header);
      // This writer reports success as 1, unlike the 0 used by the functions of this file. The
      // count is written into the held slot itself, not into a copy.
      if (pjl_WriteBookletLine(pdev->model, pdev->linked, job_HeaderBookletSides(pdev), offset, text, room) != 1) {
        return -1;
      }
    }
  }
  return Raw(pdev, header, length);
}

// Registers the job with the document monitor when the settings ask for it; the id goes into the header.
void RegisterWithMonitor(RenderPdev* pdev, PjlHeaderContext* context)
{
  // Registration is optional: each early return leaves the context as it was, and the header is
  // then written without a monitor id. Nothing is reported to the caller.
  if (Setting(pdev, kSettingMonitorAllowed) == 0 || Setting(pdev, kSettingMonitorJob) == 0) return;
  if (!jmon_IsMonitorAvailable()) return;
  WCHAR owner[RJOB_OWNER_CHARS] = {};
  (void)rjob_GetJobOwner(pdev->printer, pdev->jobId, owner);
  MonitorJobSource source{};
  source.resources = sys_GetResourceModule();
  source.context = pdev->context;
  source.settings = &pdev->settings;
  source.printerData = pdev->printerData;
  source.printer = pdev->printer;
  source.userName = owner;
  source.documentName = Snap(pdev).documentName;
  MonitorSession session = jmon_RegisterJob(&source, context->monitorJobId, PJL_MONITOR_ID_BYTES);
  if (session == nullptr) return;
  // Set only once a session exists, so the header writer never takes an unfilled id for a real
  // one.
  context->monitorIdFlag = 1;
  pdev->jobBlock.monitor.registration = session;
}

// A header built now with the PJL writer, in a buffer of the PDEV heap freed once it is written.
int WriteBuiltHeader(RenderPdev* pdev, DWORD recipient)
{
  // The size is asked for with the same model, linked data and extra bytes that pjl_WriteHeader
  // gets below; the two calls have to stay in step, or the buffer no longer fits the header.
  const LONG size = pjl_GetHeaderSize(pdev->printer, &pdev->settings, pdev->model, pdev->linked,
                                      pdev->spInfo.bytes, pdev->spInfo.length);
  if (size <= 0 || pdev->heap == nullptr) return -1;
  auto* buffer = static_cast<char*>(HeapAlloc(pdev->heap, HEAP_ZERO_MEMORY, static_cast<SIZE_T>(size)));
  if (buffer == nullptr) return -1;
  PjlHeaderContext context{};
  context.settings = &pdev->settings;
  context.printerData = pdev->printerData;
  context.documentName = Snap(pdev).documentName;
  context.libraryLines = 1;
  context.printer = pdev->printer;
  if (Snap(pdev).printerFolded) {
    const DWORD sides = job_HeaderBookletSides(pdev);
    // The field holds 16 bits. Without the limit, 70000 sides would be stored as 4464.
    context.bookletCount = static_cast<WORD>(sides > 0xFFFF ? 0xFFFF : sides);
  }
  // A fax job names its recipients: the one of this job in a broadcast, else all of them.
  FaxDestinationRange range{};
  // A sample job (setting 381 = 1) holds only the records it prints, whatever setting 380 says of the real job.
  DWORD count = pdev->faxJob.recipientCount;
  FaxListHeader list{};
  if (pdev->faxJob.singlePage != 0 && fjob_GetSendListHeader(pdev->faxSendList, &list) != 0) count = list.count;
  // A count of 0 must not get past this test: count - 1 below would wrap to the largest DWORD.
  if (pdev->faxModel != 0 && pdev->faxSendList != nullptr && count != 0) {
    // Both ends of the range are included. With five recipients an ordinary job names 0 to 4,
    // while the broadcast job of recipient 3 names 3 to 3.
    const DWORD last = pdev->faxJob.broadcast != 0 ? recipient : count - 1;
    range.first = static_cast<WORD>(pdev->faxJob.broadcast != 0 ? recipient : 0);
    range.last = static_cast<WORD>(last > 0xFFFF ? 0xFFFF : last);
    range.sendList = pdev->faxSendList;
    range.listBytes = GlobalSize(pdev->faxSendList);
    // The context keeps a pointer to the local `range`, which is declared outside this block so
    // that it is still alive when the header is written.
    context.faxRange = &range;
  }
  // Must come before pjl_WriteHeader, because a successful registration puts the monitor's id into
  // the context that the header is built from.
  RegisterWithMonitor(pdev, &context);
  const LONG length = pjl_WriteHeader(pdev->model, pdev->linked, &context, pdev->spInfo.bytes, pdev->spInfo.length,
                                      buffer, static_cast<DWORD>(size));
  // A failure is kept in `result` rather than returned at once, so the buffer is freed on this
  // path too.
  const int result = length < 0 ? -1 : Raw(pdev, buffer, static_cast<DWORD>(length));
  HeapFree(pdev->heap, 0, buffer);
  return result;
}

// Two forms exist. Without the capability flag the PJL writer makes the whole trailer in one
// piece; with it the UEL, the job-information block and the end-of-job line go out separately, in
// that order. A failure in the second form can leave the first pieces already written.
int WriteTrailer(RenderPdev* pdev)
{
  char piece[kTrailerPieceBytes];
  if (!Snap(pdev).capabilityFlag) {
    const LONG size = pjl_GetTrailerSize(pdev->model, pdev->linked);
    if (size <= 0 || static_cast<DWORD>(size) > sizeof piece) return -1;
    const LONG n = pjl_WriteTrailer(pdev->model, pdev->linked, piece, sizeof piece);
    return n < 0 ? -1 : Raw(pdev, piece, static_cast<DWORD>(n));
  }
  LONG n = pjl_WriteUel(piece, sizeof piece);
  if (n < 0 || Raw(pdev, piece, static_cast<DWORD>(n)) != 0) return -1;
  char block[kJicBlockBytes];
  DWORD more = 0;
  // The block can be longer than one buffer: each round fetches and writes a piece, and `more`
  // says whether another follows.
  do {
    n = jic_WriteBlock(pdev, block, &more);
    // A piece that holds nothing while more remains would never end.
    if (n < 0 || (n == 0 && more != 0) || Raw(pdev, block, static_cast<DWORD>(n)) != 0) return -1;
  } while (more != 0);
  // The line has to fit the same 64-byte buffer, so its size is tested before it is written.
  if (pjl_GetEojSize(pdev->model, pdev->linked) > static_cast<LONG>(sizeof piece)) return -1;
  n = pjl_WriteEoj(pdev->model, pdev->linked, piece, sizeof piece);
  return n < 0 ? -1 : Raw(pdev, piece, static_cast<DWORD>(n));
}

}  // namespace

std::string job_ToAnsi(const WCHAR* text, size_t maxChars)
{
  if (text == nullptr) return {};
  size_t chars = 0;
  while (chars < maxChars && text[chars] != 0) ++chars;
  // WideCharToMultiByte treats a length of 0 as an error, so an empty text is answered here.
  if (chars == 0) return {};
  const int wide = static_cast<int>(chars);
  // The first call only measures. One character can take more than one byte in the ANSI code page,
  // so the character count would not do as the buffer size. With an explicit length no terminator
  // is counted or written.
  const int n = WideCharToMultiByte(CP_ACP, 0, text, wide, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  if (WideCharToMultiByte(CP_ACP, 0, text, wide, out.data(), n, nullptr, nullptr) != n) return {};
  return out;
}

// ---- PDL version ----------------------------------------------------------------------------------------

DWORD job_ClampPdlVersion(DWORD packed)
{
  // Packed versions order as plain numbers, so two comparisons are enough: 0 becomes 1.5.1, and
  // 2.1.0 (0x01020100) becomes 2.0.13.
  if (packed < kPdlVersionLowest) return kPdlVersionLowest;
  if (packed > kPdlVersionHighest) return kPdlVersionHighest;
  return packed;
}

DWORD job_GetPdlVersion(RenderPdev* pdev)
{
  if (pdev == nullptr) return kPdlVersionLowest;
  // The setting is limited before the choice is made, so rset_ChoosePdlVersion is handed a version
  // within the range whatever the setting holds.
  const DWORD version = job_ClampPdlVersion(static_cast<DWORD>(Setting(pdev, kSettingPdlVersion)));
  return rset_ChoosePdlVersion(version, &pdev->settings, pdev->printerData);
}

int job_IsPdlVersionAtLeast(const RenderPdev* pdev, DWORD gate)
{
  // Reads the version kept in the snapshot instead of working it out again, so the gates agree
  // with the version line of the prologue. A null PDEV answers 0, and the gated operators are left
  // out.
  return pdev != nullptr && util_IsAtLeast(Snap(pdev).pdlVersion, gate) ? 1 : 0;
}

// ---- Comments -------------------------------------------------------------------------------------------

int job_WriteTraceComment(RenderPdev* pdev, const char* text, DWORD flags)
{
  if (pdev == nullptr || text == nullptr) return -1;
  // Taken before the elapsed time is formed, so a comment with both flags reads about 0 ms.
  if (flags & JOB_COMMENT_START_TICK) pdev->job.startTick = GetTickCount();
  std::string time, names, elapsed;
  if (flags & JOB_COMMENT_STAMP) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    time = Printf("[%04d,%02d/%02d,%02d:%02d:%02d]", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                  now.wSecond);
    names = "[" + job_ToAnsi(Snap(pdev).documentName, kSnapshotTextChars) + "][" + PortName(pdev->printer) + "]";
  }
  if (flags & JOB_COMMENT_ELAPSED) {
    // The difference is taken on unsigned ticks and stays right when GetTickCount wraps after some
    // 49.7 days: from 0xFFFFFFF0 to 0x10 it gives 32 ms.
    elapsed = Printf("[%ldms]", static_cast<long>(GetTickCount() - pdev->job.startTick));
  }
  return WriteComment(pdev, "\"" + time + names + elapsed + text + "\"");
}

int job_WriteEventComment(RenderPdev* pdev, int event)
{
  // Guards the index below: the table has no entry for 0 or for numbers above 8.
  if (event < JOB_EVENT_START_PAGE || event > JOB_EVENT_MARK) return -1;
  return job_WriteTraceComment(pdev, kEventTexts[event - 1], JOB_COMMENT_ELAPSED);
}

int job_WriteIdentityComments(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  if (job_WriteTraceComment(pdev, "", JOB_COMMENT_STAMP) != 0) return -1;
  OSVERSIONINFOW os{};
  (void)OsVersion(&os);
  const DWORD modelVersion = pdev->model != nullptr ? pdev->model->packedVersion : 0;
  const DWORD linkedVersion = pdev->linked != nullptr ? pdev->linked->packedVersion : 0;
  // The last field is setting 8205 as stored, before any limit, so it can differ from the version
  // in the version lines. The temporary strings behind the c_str() calls live until Printf has
  // returned.
  const std::string identity =
      Printf("[%s:%lx:%lx][%lx:%lx:%lx:%lx:%s][%lx]", ModelFileName(pdev->printer).c_str(),
             static_cast<unsigned long>(modelVersion), static_cast<unsigned long>(linkedVersion),
             static_cast<unsigned long>(os.dwMajorVersion), static_cast<unsigned long>(os.dwMinorVersion),
             static_cast<unsigned long>(os.dwBuildNumber), static_cast<unsigned long>(os.dwPlatformId),
             job_ToAnsi(os.szCSDVersion, sizeof os.szCSDVersion / sizeof os.szCSDVersion[0]).c_str(),
             static_cast<unsigned long>(Setting(pdev, kSettingPdlVersion)));
  if (job_WriteTraceComment(pdev, identity.c_str(), JOB_COMMENT_ELAPSED) != 0) return -1;
  return job_WriteTraceComment(pdev, Printf("[PF%s][DRV-x64]", kBuildTag).c_str(), JOB_COMMENT_ELAPSED);
}

// ---- Prologue pieces ------------------------------------------------------------------------------------

int job_FormatVersionLines(DWORD pdlVersion, char* out, size_t capacity)
{
  if (out == nullptr) return -1;
  OSVERSIONINFOW os{};
  DWORD major = kFallbackOsMajor, minor = kFallbackOsMinor;
  if (OsVersion(&os)) {
    major = os.dwMajorVersion;
    minor = os.dwMinorVersion;
  }
  // Version 0x0102000D on Windows 10.0 gives "%QVMLQ-2.0.13%" and "%WINNT-a.0,MLQDRV-2716.1%",
  // each ended by a newline. The system's numbers are printed in hexadecimal, hence the "a"; the
  // percent signs come in as arguments so that they are not read as conversions.
  const int n = std::snprintf(out, capacity, "%sQVMLQ-%d.%d.%d%s%c%s%s%x.%x,%s%d%d%02d.%d%s%c", "%",
                              static_cast<int>((pdlVersion >> 16) & 0xFF), static_cast<int>((pdlVersion >> 8) & 0xFF),
                              static_cast<int>(pdlVersion & 0xFF), "%", '\n', "%", "WINNT-",
                              static_cast<unsigned>(major), static_cast<unsigned>(minor), "MLQDRV-", kDriverBuild[0],
                              kDriverBuild[1], kDriverBuild[2], kDriverBuild[3], "%", '\n');
  // snprintf answers the full length even when it had to cut, so a result equal to the capacity
  // already means that the last character was lost.
  return n < 0 || static_cast<size_t>(n) >= capacity ? -1 : n;
}

int job_WriteVersionLines(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  char lines[128];
  const int n = job_FormatVersionLines(Snap(pdev).pdlVersion, lines, sizeof lines);
  return n < 0 ? -1 : Raw(pdev, lines, static_cast<DWORD>(n));
}

int job_BeginPdlJob(RenderPdev* pdev)
{
  CommandContext* ctx = Commands(pdev);
  return ctx != nullptr ? pdl_BeginJob(ctx, kJobBeginA, kJobBeginB, kJobBeginC) : -1;
}

int job_BeginFormRegistration(RenderPdev* pdev)
{
  CommandContext* ctx = Commands(pdev);
  // The setting is looked up only when there is a context, which also keeps a null PDEV away from
  // TextSetting. A missing name fails the call.
  const WCHAR* name = ctx != nullptr ? TextSetting(pdev, kSettingFormName) : nullptr;
  return name != nullptr ? pdl_BeginFormRegistration(ctx, kFormNameChars, name) : -1;
}

int job_EndFormRegistration(RenderPdev* pdev)
{
  CommandContext* ctx = Commands(pdev);
  return ctx != nullptr ? pdl_EndFormRegistration(ctx) : -1;
}

int job_SelectOverlayForm(RenderPdev* pdev)
{
  CommandContext* ctx = Commands(pdev);
  const WCHAR* name = ctx != nullptr ? TextSetting(pdev, kSettingOverlayName) : nullptr;
  return name != nullptr ? pdl_SelectOverlayForm(ctx, kFormNameChars, name) : -1;
}

int job_DrawFormOverlay(RenderPdev* pdev)
{
  CommandContext* ctx = Commands(pdev);
  const WCHAR* name = ctx != nullptr ? TextSetting(pdev, kSettingOverlayName) : nullptr;
  if (name == nullptr) return -1;
  // Eg takes the name up to its terminator: a copy holds it to nine characters.
  WCHAR shortName[kFormNameChars + 1] = {};
  // The size passed counts the terminator: nine characters and the closing zero.
  util_CopyWideBounded(shortName, name, kFormNameChars + 1);
  return pdl_DrawForm(ctx, 0, shortName);
}

int job_EmitFaValue(RenderPdev* pdev)
{
  CommandContext* ctx = Commands(pdev);
  if (ctx == nullptr) return -1;
  // Setting 386 = 1 takes the value from setting 14, otherwise it comes from setting 348.
  // Whichever is chosen, 0 is replaced by 200.
  const LONG source = Setting(pdev, kSettingFaFromQuality) == 1 ? Setting(pdev, kSettingPrintQuality)
                                                                 : Setting(pdev, kSettingFaSource);
  const WORD value = source == 0 ? kFaDefault : static_cast<WORD>(source);
  return pdl_EmitFA(ctx, kFaKind, value);
}

DWORD job_HeaderBookletSides(const RenderPdev* pdev)
{
  // Without printed pages the last page, printedPages - 1, would wrap to the largest DWORD. With
  // eight pages the range asked about is 0 to 7.
  if (pdev == nullptr || pdev->job.printedPages == 0) return 0;
  return job_BookletSideCount(0, pdev->job.printedPages - 1, FALSE);
}

int job_WritePjlBlock(RenderPdev* pdev, int header, DWORD recipient)
{
  if (pdev == nullptr || Commands(pdev) == nullptr) return -1;
  // The trailer does not depend on the recipient; `recipient` matters to the two kinds of header
  // only.
  if (!header) return WriteTrailer(pdev);
  if (pdev->jobHeaderTable != nullptr) return WriteHeaderSlot(pdev, recipient);
  return WriteBuiltHeader(pdev, recipient);
}

int job_WriteJobHeader(RenderPdev* pdev, DWORD recipient)
{
  if (pdev == nullptr) return -1;
  const PrintSettingsSnapshot& s = Snap(pdev);
  // The order is fixed: the PJL header comes first, then the version lines, then the job-begin
  // operator, and only then operators that belong to the job. The first failure ends the prologue
  // with the earlier bytes already sent.
  if (job_WritePjlBlock(pdev, 1, recipient) != 0) return -1;
  if (job_WriteVersionLines(pdev) != 0) return -1;
  if (job_BeginPdlJob(pdev) != 0) return -1;
  // A form registration opens its form here and skips the FA value further down; other jobs do the
  // reverse.
  if (s.formRegistration && job_BeginFormRegistration(pdev) != 0) return -1;
  // Below version 1.9.2 the overlay selection is left out without an error, and the prologue goes
  // on.
  if (s.formOverlay && job_IsPdlVersionAtLeast(pdev, kPdlGateOverlayForm) && job_SelectOverlayForm(pdev) != 0) return -1;
  if (!s.formRegistration && job_EmitFaValue(pdev) != 0) return -1;
  return job_WriteIdentityComments(pdev);
}

int job_WriteJobEpilogue(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  // The comment is itself an operator of the page-description stream, so it has to go out before
  // pdl_EndJob closes the job.
  if (job_WriteEventComment(pdev, JOB_EVENT_END_JOB) != 0) return -1;
  CommandContext* ctx = Commands(pdev);
  if (ctx == nullptr || pdl_EndJob(ctx) != 0) return -1;
  // The items have to be set before the trailer, whose job-information block is written from the
  // PDEV in WriteTrailer.
  jic_SetJobItems(pdev);
  return job_WritePjlBlock(pdev, 0, 0);
}
