// Stored jobs printed again: the payload finder, the fresh framing, the monitor's registration and the copy
// through the spooler.
#include "ui/core/job_resubmit.h"

#include "joboutput/job_info.h"
#include "joboutput/monitor_binding.h"
#include "joboutput/monitor_register.h"
#include "joboutput/pjl_header.h"
#include "joboutput/pjl_trailer.h"
#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "settings/system_utils.h"
#include "settings/text_format.h"
#include "ui/core/print_auth.h"
#include "ui/core/setting_io.h"
#include "win/spooler.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kPlSwitch = "@PL>";
constexpr std::string_view kEnterLanguage = "@PJL ENTER LANGUAGE=";
constexpr std::string_view kJobInfoEnd = "@PJL COMMENT QVJOBINFO END";
// These are the bytes of a UEL after its ESC. The tail scan finds the ESC first and then compares
// the rest.
constexpr std::string_view kUelTail = "%-12345X";
constexpr char kEsc = 0x1B;

// Reads a file forwards through a buffer, keeping the position of the next byte.
class ForwardReader {
 public:
  explicit ForwardReader(HANDLE file) : file_(file) {}
  // 1 with the byte, 0 at the end of the file, -1 when a read fails.
  int Next(char* byte)
  {
    // The buffer is refilled only once it is used up. A failed read leaves at_ and filled_ equal,
    // so a later call tries the read again.
    if (at_ == filled_) {
      DWORD read = 0;
      if (!ReadFile(file_, buffer_, sizeof buffer_, &read, nullptr)) return -1;
      if (read == 0) return 0;
      at_ = 0;
      filled_ = read;
    }
    *byte = buffer_[at_++];
    // Counts bytes handed out, not bytes read. The handle's own file pointer runs ahead by up to a
    // buffer, so code that uses the handle afterwards must seek first.
    ++position_;
    return 1;
  }
  // The next byte without taking it.
  int Peek(char* byte)
  {
    // Stepping back stays inside the buffer even when Next has just refilled it, because a
    // successful Next leaves at_ at 1 or more. At the end of the file or on an error nothing was
    // taken, so nothing is undone.
    const int got = Next(byte);
    if (got == 1) {
      --at_;
      --position_;
    }
    return got;
  }
  DWORD Position() const { return position_; }

 private:
  HANDLE file_;
  char buffer_[4096] = {};
  DWORD at_ = 0;
  DWORD filled_ = 0;
  DWORD position_ = 0;
};

// The kind of the first language-switch line and the position after it; 0 when there is none or a line of 1024
// bytes is not ended by LF or CR LF.
int FindLanguageSwitch(HANDLE file, DWORD* payloadStart)
{
  // The reader counts from 0, so its positions are file offsets only if the handle starts at the
  // beginning of the file.
  if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return 0;
  ForwardReader reader(file);
  std::string line;
  for (;;) {
    line.clear();
    char byte = 0;
    int got = 0;
    bool ended = false;
    // The size test comes first, so a line that fills up leaves got at 1 with ended false. That
    // pair tells a full line from the end of the file (0) and a failed read (-1).
    while (line.size() < JOBFILE_LINE_BYTES && (got = reader.Next(&byte)) == 1) {
      if (byte == '\n') {
        ended = true;
        break;
      }
      // The CR of a CR LF ending stays in the line. This does no harm, since only the start of the
      // line is compared.
      line.push_back(byte);
    }
    if (got < 0) return 0;
    if (!ended && got == 1) {
      // A full line: only LF or CR LF may follow.
      if (reader.Peek(&byte) != 1) return 0;
      if (byte == '\r') {
        (void)reader.Next(&byte);
        if (reader.Peek(&byte) != 1 || byte != '\n') return 0;
      } else if (byte != '\n') {
        return 0;
      }
      (void)reader.Next(&byte);
      ended = true;
    }
    const std::string_view text(line);
    int kind = 0;
    // The switch must stand at the very start of a line; one that follows a UEL on the same line
    // is not recognised.
    if (text.starts_with(kPlSwitch)) kind = JOBFILE_KIND_PL;
    if (text.starts_with(kEnterLanguage)) kind = JOBFILE_KIND_ENTER_LANGUAGE;
    // The payload begins after the line end, so a switch line cut off by the end of the file does
    // not count. For a file starting "@PL>" LF, the payload starts at 5.
    if (kind != 0 && ended) {
      *payloadStart = reader.Position();
      return kind;
    }
    if (!ended) return 0;  // end of file
  }
}

}  // namespace

// Works in two passes: forwards to the language switch for the payload start, then backwards
// through the tail for the last UEL. The four results are written together on success and stay
// untouched when 0 is returned. The file pointer is moved, so callers must seek before reading.
int doc_FindJobPayload(HANDLE file, DWORD* fileSize, DWORD* payloadStart, int* kind, DWORD* uelPosition)
{
  if (file == nullptr || file == INVALID_HANDLE_VALUE || fileSize == nullptr || payloadStart == nullptr ||
      kind == nullptr || uelPosition == nullptr) {
    return 0;
  }
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  // Offsets are kept in DWORDs, so a file whose size needs the high part is refused.
  if (size == INVALID_FILE_SIZE || high != 0) return 0;
  DWORD start = 0;
  int found = FindLanguageSwitch(file, &start);
  if (found == 0) return 0;

  // A file shorter than the window is read whole, with tailStart 0. Otherwise an index i in the
  // window stands for file offset tailStart + i.
  const DWORD tailBytes = size < JOBFILE_TAIL_BYTES ? size : JOBFILE_TAIL_BYTES;
  const DWORD tailStart = size - tailBytes;
  std::vector<char> tail(tailBytes);
  DWORD read = 0;
  if (SetFilePointer(file, static_cast<LONG>(tailStart), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      !ReadFile(file, tail.data(), tailBytes, &read, nullptr) || read != tailBytes) {
    return 0;
  }
  const std::string_view view(tail.data(), tail.size());
  for (DWORD i = tailBytes; i-- > 0;) {
    const char byte = view[i];
    // Going backwards, a zero byte met before a UEL means the file does not end in plain trailer
    // text, and the file is refused.
    if (byte == 0) return 0;
    // An ESC as the very last byte is harmless: substr at the end of the view gives an empty text,
    // which does not match.
    if (byte != kEsc || !view.substr(i + 1).starts_with(kUelTail)) continue;
    // The final UEL; one inside the language-switch lines ends no payload.
    if (tailStart + i < start) return 0;
    // A job-information block ends before the final UEL.
    const size_t end = view.substr(0, i).rfind(std::string("\n").append(kJobInfoEnd));
    // The match begins at the LF, so adding 1 gives the offset of the '@': tailStart 1000 and end
    // 200 give 1201. The LF may be the one ending the switch line, in which case the sum equals
    // start and still counts. A block found here replaces the kind taken from the switch line.
    if (end != std::string_view::npos && tailStart + end + 1 >= start) found = JOBFILE_KIND_JOBINFO;
    *fileSize = size;
    *payloadStart = start;
    *kind = found;
    *uelPosition = tailStart + i;
    return 1;
  }
  return 0;
}

namespace {

constexpr DWORD kFramingJobInfoBit = 0x40000;
constexpr WORD kStoredJobNameSetting = 338;
constexpr WORD kMonitorSetting = 8201;
constexpr WORD kMonitorJobSetting = 1321;
constexpr DWORD kCopyChunkBytes = 512;
constexpr DWORD kJobInfoBlockBytes = 1025;

// WritePrinter of every byte.
bool WriteAll(HANDLE printer, const void* bytes, DWORD count)
{
  DWORD written = 0;
  // A short write counts as a failure and is not continued. The cast is needed because
  // WritePrinter takes a non-const pointer.
  return WritePrinter(printer, const_cast<void*>(bytes), count, &written) && written == count;
}

// A piece sized by `size` and written by `write` into a buffer of that size, then sent whole.
template <typename Write>
bool SendPiece(HANDLE printer, LONG size, Write write)
{
  // Also catches a negative size, which would otherwise turn into a huge allocation.
  if (size <= 0) return false;
  std::vector<char> buffer(static_cast<size_t>(size));
  const LONG bytes = write(buffer.data(), static_cast<DWORD>(size));
  // The writer may use less than the size it was given; just the bytes it reports are sent,
  // without the zero padding behind them. A negative count or one above the size fails the piece.
  return bytes >= 0 && bytes <= size && WriteAll(printer, buffer.data(), static_cast<DWORD>(bytes));
}

// A stored job file is read only when it is a local regular file: no network or device path, no link, no
// directory, nothing but a disk file.
HANDLE OpenStoredJobFile(LPCWSTR path)
{
  if (path == nullptr || path[0] == 0 || (path[0] == '\\' && path[1] == '\\')) return INVALID_HANDLE_VALUE;
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return INVALID_HANDLE_VALUE;
  }
  // Share mode 0 keeps others from opening the file while it is held, so the offsets found by the
  // scan still fit when the payload is copied. The open fails if another process already has the
  // file open.
  HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE && GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

// Copies [from, to) of the file to the printer in reads of at most 512 bytes.
bool CopyPayload(HANDLE file, HANDLE printer, DWORD from, DWORD to)
{
  if (SetFilePointer(file, static_cast<LONG>(from), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
  char chunk[kCopyChunkBytes];
  // The subtraction is unsigned, so `from` must not exceed `to`. An empty range copies nothing and
  // succeeds. 1300 bytes go out as 512, 512 and 276.
  for (DWORD left = to - from; left > 0;) {
    const DWORD want = left < kCopyChunkBytes ? left : kCopyChunkBytes;
    DWORD read = 0;
    if (!ReadFile(file, chunk, want, &read, nullptr) || read != want || !WriteAll(printer, chunk, read)) return false;
    left -= read;
  }
  return true;
}

// A wide text in the system code page, cut to `fieldBytes` bytes with its terminator.
std::string AnsiField(const std::u16string& text, int fieldBytes)
{
  std::string field(static_cast<size_t>(fieldBytes), '\0');
  if (!text.empty()) {
    char* ansi = util_WideToCodePageAlloc(CP_ACP, text.c_str());
    if (ansi != nullptr) {
      // The field starts at its full width to give the copy room, then shrinks to the length the
      // copy answers.
      field.resize(static_cast<size_t>(jmon_CopyAnsiCut(field.data(), fieldBytes, ansi)));
      util_FreeBuffer(ansi);
      return field;
    }
  }
  // An empty text and a failed conversion both end as an empty field, so neither stops the
  // registration.
  field.clear();
  return field;
}

// The stored job's name (setting 338); false when it cannot be read.
bool StoredJobName(SettingsRecord* settings, void* printerData, std::u16string* name)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (ddm_GetSettingById(kStoredJobNameSetting, settings, printerData, &type, &size, slot) != DDM_OK ||
      type != DDM_WSTR) {
    return false;
  }
  const WCHAR* text = nullptr;
  // The slot holds a pointer to the text, not the text itself; memcpy takes it out of the byte
  // array without an aligned or typed read.
  std::memcpy(&text, slot, sizeof text);
  if (text == nullptr) return false;
  // The size is in bytes and bounds the search for the terminator: 20 bytes allow at most 10
  // characters. The text is copied into the caller's string.
  name->assign(text, static_cast<size_t>(util_WcsLenBounded(text, size / static_cast<LONG>(sizeof(WCHAR)))));
  return true;
}

}  // namespace

// Returns a session the caller must launch or close, or null when the name cannot be read or the
// submission fails. The jobId buffer must hold RESUBMIT_JOB_ID_BYTES and is written only on
// success.
MonitorSession doc_RegisterResubmittedJob(char* jobId, SettingsRecord* settings, void* printerData,
                                          LPCWSTR printerName, LPCWSTR portName)
{
  if (jobId == nullptr || settings == nullptr) return nullptr;
  std::u16string name;
  if (!StoredJobName(settings, printerData, &name)) return nullptr;
  WCHAR user[MON_USER_BYTES] = {};
  (void)util_GetUserName(user, MON_USER_BYTES);
  // Every text is cut to its field, as the registration of a printed job does, so that a long name shortens
  // the entry instead of failing it.
  const std::string port = AnsiField(portName != nullptr ? portName : u"", MON_PORT_BYTES);
  const std::string document = AnsiField(name, MON_DOCUMENT_BYTES);
  const std::string kindText = AnsiField(name, MON_KIND_TEXT_BYTES);
  const std::string printer = AnsiField(printerName != nullptr ? printerName : u"", MON_PRINTER_BYTES);
  const std::string userName = AnsiField(user, MON_USER_BYTES);
  MonitorJobParams params{};
  params.jobClass = MON_CLASS_PRINT;
  params.entryKind = MON_KIND_STORED_JOB;
  // The parameters merely point into the local strings, which must therefore outlive the
  // jmon_SubmitJob call.
  params.portName = port.c_str();
  params.documentName = document.c_str();
  params.kindText = kindText.c_str();
  params.printerName = printer.c_str();
  params.userName = userName.c_str();
  MonitorSession session = nullptr;
  char combined[MON_COMBINED_ID_BYTES] = {};
  if (jmon_SubmitJob(&session, combined, &params) != MON_OK) return nullptr;
  std::memset(jobId, 0, RESUBMIT_JOB_ID_BYTES);
  std::memcpy(jobId, combined, sizeof combined);
  return session;
}

// Answers only the job-information or the PL kind. A file whose kind is
// JOBFILE_KIND_ENTER_LANGUAGE thus never matches the framing, and its ending is always replaced.
int doc_GetFramingKind(DriverContext* context)
{
  if (context == nullptr || context->model == nullptr) return JOBFILE_KIND_PL;
  return (mdb_GetHeaderItem(context->model, 26, 4, 0) & kFramingJobInfoBit) != 0 ? JOBFILE_KIND_JOBINFO
                                                                                  : JOBFILE_KIND_PL;
}

// Part 0 sends the header; any other part sends the ending for framingKind. Only the header uses
// the jobId, and null there leaves the monitor id out. Answers 1, or 0 on failure, when some
// pieces may already have reached the printer.
int doc_WriteResubmitFraming(DriverContext* context, SettingsRecord* settings, void* printerData, HANDLE printer,
                             const char* jobId, int part, int framingKind)
{
  if (context == nullptr || settings == nullptr || printer == nullptr) return 0;
  ModelDatabase* model = context->model;
  ModelDatabase* linked = context->linked;
  if (part == 0) {
    const LONG size = pjl_GetHeaderSize(printer, settings, model, linked, nullptr, 0);
    if (size < 0) return 0;
    // The three settings below are changed for this header alone, so they are written to a copy
    // and the caller's record keeps its values.
    auto copy = std::make_unique<SettingsRecord>(*settings);
    if (!ui_WriteSetting(copy.get(), printerData, 336, DDM_USHORT, 1) ||
        !ui_WriteSetting(copy.get(), printerData, 321, DDM_USHORT, 0) ||
        !ui_WriteSetting(copy.get(), printerData, 295, DDM_USHORT, 1)) {
      return 0;
    }
    PjlHeaderContext header{};
    header.settings = copy.get();
    header.printerData = printerData;
    header.printer = printer;
    header.libraryLines = 1;
    if (jobId != nullptr) {
      header.monitorIdFlag = 1;
      // Reads PJL_MONITOR_ID_BYTES whatever the length of the id, so the caller's buffer must be
      // at least that long. The last byte is then forced to zero to end the text.
      std::memcpy(header.monitorJobId, jobId, PJL_MONITOR_ID_BYTES);
      header.monitorJobId[PJL_MONITOR_ID_BYTES - 1] = 0;
    }
    return SendPiece(printer, size, [&](char* out, DWORD capacity) {
             return pjl_WriteHeader(model, linked, &header, nullptr, 0, out, capacity);
           })
               ? 1
               : 0;
  }
  if (framingKind != JOBFILE_KIND_JOBINFO) {
    return SendPiece(printer, pjl_GetTrailerSize(model, linked),
                     [&](char* out, DWORD capacity) { return pjl_WriteTrailer(model, linked, out, capacity); })
               ? 1
               : 0;
  }
  // The job-information ending goes out in a fixed order: UEL, the information block, then the end
  // of job. A failure at one piece stops the following ones.
  if (!SendPiece(printer, pjl_GetUelSize(), [](char* out, DWORD capacity) { return pjl_WriteUel(out, capacity); })) {
    return 0;
  }
  JobInfoWriter* writer = jinf_Create(1, 1);
  if (writer == nullptr) return 0;
  jinf_SetLineEnd(writer, 0);
  char version[JINF_PDL_VERSION_CHARS + 1] = {};
  std::snprintf(version, sizeof version, "%d.%d.%d", 1, 8, 2);
  jinf_SetPdlType(writer, 1, version);
  jinf_SetJobType(writer, 3);
  const bool block = SendPiece(printer, static_cast<LONG>(kJobInfoBlockBytes), [&](char* out, DWORD capacity) {
    DWORD more = 0;
    WORD status = 0;
    return jinf_WriteBlock(writer, out, capacity, &more, &status);
  });
  // Destroyed before the result is tested, so the writer is released on the failure path too.
  jinf_Destroy(writer);
  if (!block) return 0;
  return SendPiece(printer, pjl_GetEojSize(model, linked),
                   [&](char* out, DWORD capacity) { return pjl_WriteEoj(model, linked, out, capacity); })
             ? 1
             : 0;
}

// Answers 0 when the job was spooled, -2 when the file cannot be opened as a stored job, and -1
// for a later failure. After both handles are open, each step runs only while ok holds, and the
// cleanup at the end is shared by success and failure.
int doc_ResubmitJobFile(DriverContext* context, SettingsRecord* settings, void* printerData, LPCWSTR path,
                        LPCWSTR printerName, LPCWSTR portName, int authenticate)
{
  HANDLE file = OpenStoredJobFile(path);
  if (file == INVALID_HANDLE_VALUE) return -2;
  HANDLE printer = nullptr;
  // OpenPrinterW is tested last, so on this path no printer handle is open and just the file needs
  // closing.
  if (context == nullptr || settings == nullptr || !OpenPrinterW(printerName, &printer, nullptr)) {
    CloseHandle(file);
    return -1;
  }
  bool ok = authenticate == 0 || ui_PromptPrintAuthentication(printer, settings, printerData, context, 0) == 1;
  bool started = false;
  if (ok) {
    const WCHAR* name = path;
    for (const WCHAR* at = path; *at != 0; ++at) {
      // Leaves the part after the last backslash as the document name: C:\jobs\a.prn gives a.prn.
      // A path without one is used whole.
      if (*at == '\\') name = at + 1;
    }
    DOC_INFO_1W info{const_cast<LPWSTR>(name), nullptr, nullptr};
    // Kept apart from ok, because a document that started must be aborted even if StartPagePrinter
    // then fails.
    started = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info)) != 0;
    ok = started && StartPagePrinter(printer);
  }
  const int framing = doc_GetFramingKind(context);
  DWORD size = 0;
  DWORD start = 0;
  DWORD uel = 0;
  int kind = 0;
  LONG monitor = 0;
  LONG monitorJob = 0;
  ok = ok && doc_FindJobPayload(file, &size, &start, &kind, &uel) == 1 &&
       ui_ReadSetting(settings, printerData, kMonitorSetting, &monitor) &&
       ui_ReadSetting(settings, printerData, kMonitorJobSetting, &monitorJob);
  MonitorSession session = nullptr;
  char jobId[RESUBMIT_JOB_ID_BYTES] = {};
  // Registration waits until the payload has been found. A null session is no failure; the job is
  // then printed without a monitor id.
  if (ok && monitor != 0 && monitorJob != 0 && jmon_IsMonitorAvailable() == 1) {
    session = doc_RegisterResubmittedJob(jobId, settings, printerData, printerName, portName);
  }
  ok = ok && doc_WriteResubmitFraming(context, settings, printerData, printer, session != nullptr ? jobId : nullptr,
                                      0, framing) == 1;
  // When the stored kind matches the framing, the file's own ending is copied with it; otherwise
  // the copy stops at the final UEL and a new ending follows. With start 300, UEL at 90000 and
  // size 90040, a match copies 300 to 90040, a mismatch 300 to 90000.
  ok = ok && CopyPayload(file, printer, start, kind == framing ? size : uel);
  ok = ok && (kind == framing || doc_WriteResubmitFraming(context, settings, printerData, printer, nullptr, 1,
                                                          framing) == 1);
  ok = ok && EndPagePrinter(printer) && EndDocPrinter(printer);
  // Must come before ClosePrinter, while the handle is still valid. It drops the partly written
  // document instead of leaving it to print.
  if (!ok && started) (void)AbortPrinter(printer);
  ClosePrinter(printer);
  CloseHandle(file);
  if (session != nullptr) {
    // The monitor follows only a job that was spooled; a registration of an aborted job is given back.
    if (ok) {
      (void)jmon_LaunchMonitor(session);
    } else {
      (void)jmon_CloseSession(session);
    }
  }
  // The monitor's own result is ignored: a job that was spooled counts as done even if the monitor
  // does not start.
  return ok ? 0 : -1;
}
