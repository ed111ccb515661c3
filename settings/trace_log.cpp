// Diagnostic trace log configured from "mirel.cfg" [LOG]: entry and exit lines, DEVMODE and setting dumps.
#include "settings/trace_log.h"

#include <cstdarg>
#include <cstring>
#include <mutex>

#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "settings/system_utils.h"
#include "settings/text_format.h"
#include "win/error.h"
#include "win/files.h"
#include "win/memory.h"
#include "win/profile.h"
#include "win/text.h"
#include "win/system.h"

namespace {

constexpr WCHAR kConfigFile[] = u"mirel.cfg";
constexpr WCHAR kSection[] = u"LOG";
constexpr WCHAR kMaskKey[] = u"Log";
constexpr WCHAR kExtraIdKey[] = u"LOGOUT.DDMID=";
// The equals sign counts as part of the key, because the section is read as whole "key=value"
// lines. The number starts at character 13.
constexpr int kExtraIdKeyChars = 13;
constexpr DWORD kMaskValueChars = 261;
constexpr int kMaxMaskDigits = 10;
constexpr int kRuleChars = 69;
constexpr DWORD kPathChars = MAX_PATH + 40;
// The line, a line feed, and room for the widest code page.
constexpr int kAnsiLineBytes = (TRC_MAX_LINE_CHARS + 2) * 4;
[[maybe_unused]] constexpr int kFieldNameWidth = 19;
// Must equal the number of ids listed below. A smaller count does not compile, and a larger one
// leaves zero entries at the end of the table.
constexpr int kMaskedIdCount = 12;
// Settings that hold passcodes and passwords: their values never reach the trace.
constexpr WORD kMaskedIds[kMaskedIdCount] = {436, 1858, 5130, 5148, 5152, 5159, 5160, 5161, 5175, 5181, 5182, 5185};
constexpr WCHAR kMaskedText[] = u"********";

// The process-wide trace state. The path is built once by the first open that needs it, and the
// configuration is read on first use and again on a reload.
struct TraceState {
  bool loaded = false;
  DWORD mask = 0;
  WORD extraIds[TRC_MAX_EXTRA_IDS] = {};
  int extraCount = 0;
  WCHAR path[kPathChars] = {};
  HANDLE file = nullptr;  // none, an open handle, or INVALID_HANDLE_VALUE after a failed open
  // Opens beyond the first one. Two opens leave 1 here, the first close takes it back to 0, and
  // only the second close releases the handle.
  int nesting = 0;
#if defined(MIREL_BUILD_RENDER)
  TraceDll dll = TraceDll::Renderer;
#elif defined(MIREL_BUILD_DM)
  TraceDll dll = TraceDll::DataAccess;
#elif defined(MIREL_BUILD_FAX)
  TraceDll dll = TraceDll::FaxUi;
#else
  TraceDll dll = TraceDll::PrintUi;
#endif
};

// Read and written under g_traceMutex. The mutex is recursive because a dump holds it while
// calling trc_OpenFile, trc_WriteLine and trc_CloseFile, which lock it again.
TraceState g_trace;
// Writers of one process are serialised; a dump holds the lock for all its lines.
std::recursive_mutex g_traceMutex;
using Guard = std::lock_guard<std::recursive_mutex>;

// The names begin with a backslash so that trc_OpenFile can append them directly to the trace
// directory. The return after the switch covers a value outside the listed enumerators.
const WCHAR* TraceFileName(TraceDll dll)
{
  switch (dll) {
    case TraceDll::FaxUi: return u"\\DDI_FAXUI_TRACE_LOG.txt";
    case TraceDll::PrintUi: return u"\\DDI_PRNUI_TRACE_LOG.txt";
    case TraceDll::Renderer: return u"\\DDI_UM_TRACE_LOG.txt";
    case TraceDll::DataAccess: return u"\\DDI_DM_TRACE_LOG.txt";
  }
  return u"\\DDI_PRNUI_TRACE_LOG.txt";
}

// Answers max when no terminator is found in the first max characters. Callers that must detect an
// overlong text pass their limit plus one and compare the answer with the limit.
int BoundedLength(LPCWSTR s, int max)
{
  int n = 0;
  while (n < max && s[n] != 0) ++n;
  return n;
}

// Appends the whole text or nothing. On entry *length must be the current length of dest. One
// place stays reserved for the terminator: with capacity 8 and length 5, two characters fit but
// three are refused and dest is left unchanged.
bool Append(WCHAR* dest, size_t capacity, size_t* length, LPCWSTR text)
{
  const size_t n = static_cast<size_t>(BoundedLength(text, static_cast<int>(capacity)));
  if (*length + n >= capacity) return false;
  std::memcpy(dest + *length, text, n * sizeof(WCHAR));
  *length += n;
  dest[*length] = 0;
  return true;
}

// Folds only the letters a to z, independent of the locale. A text shorter than the prefix differs
// at its terminator, so the comparison stops there and reads nothing behind it.
bool StartsWithIgnoringCase(LPCWSTR text, LPCWSTR prefix, int prefixChars)
{
  for (int i = 0; i < prefixChars; ++i) {
    WCHAR a = text[i];
    WCHAR b = prefix[i];
    if (a >= u'a' && a <= u'z') a = static_cast<WCHAR>(a - 32);
    if (b >= u'a' && b <= u'z') b = static_cast<WCHAR>(b - 32);
    if (a != b) return false;
  }
  return true;
}

bool IsMaskedId(WORD id)
{
  for (const WORD masked : kMaskedIds) {
    if (masked == id) return true;
  }
  return false;
}

// The caller must hold g_traceMutex. A failed load also counts as loaded, so the configuration is
// not read again for every line.
void EnsureLoaded()
{
  if (!g_trace.loaded) (void)trc_LoadSettings();
}

bool On() { return (g_trace.mask & TRC_ON) != 0; }

// Debugger output of a line. The Windows layer has no debugger channel (no OutputDebugStringW) yet, so the
// line is dropped here; the file stays untouched in this mode either way.
void SendToDebugger(LPCWSTR text) { (void)text; }

// Size of the configuration file in bytes; 0 when it cannot be read.
DWORD ConfigFileSize(LPCWSTR path)
{
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // A file of 4 GB or more has a high size word and is treated like an unreadable one.
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data) || data.nFileSizeHigh != 0) return 0;
  return data.nFileSizeLow;
}

// Reads the "LOGOUT.DDMID=" lines of the section into the extra id table.
void LoadExtraIds(LPCWSTR configPath)
{
  // A UTF-16 or ANSI file never holds more characters than bytes.
  const DWORD chars = ConfigFileSize(configPath) + 2;
  auto* section = static_cast<WCHAR*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(chars) * sizeof(WCHAR)));
  if (section == nullptr) return;
  // The section arrives as consecutive zero-terminated lines with an empty line at the end, which
  // is why the loop below stops at a zero in first position.
  const DWORD got = GetPrivateProfileSectionW(kSection, section, chars, configPath);
  int looked = 0;
  // The limit counts matching lines, including those with a bad or repeated number. The table
  // gains at most one id per matching line, so it cannot overflow as long as extraCount was 0 on
  // entry.
  for (DWORD pos = 0; pos < got && section[pos] != 0 && looked < TRC_MAX_EXTRA_IDS;) {
    LPCWSTR line = section + pos;
    const int length = BoundedLength(line, static_cast<int>(got - pos));
    // Steps over the line and its terminator before any of the continue statements can run.
    // "LOGOUT.DDMID=300" has 16 characters, so the position moves by 17.
    pos += static_cast<DWORD>(length) + 1;
    if (length <= kExtraIdKeyChars || !StartsWithIgnoringCase(line, kExtraIdKey, kExtraIdKeyChars)) continue;
    ++looked;
    LONG value = 0;
    if (!util_ParseNumber(line + kExtraIdKeyChars, &value)) continue;
    if (value < 0 || value > 0xFFFF) continue;  // not a setting id
    const auto id = static_cast<WORD>(value);
    bool known = false;
    // A repeated id is kept once, so the dump does not list it twice from this table.
    for (int i = 0; i < g_trace.extraCount; ++i) known = known || g_trace.extraIds[i] == id;
    if (!known) g_trace.extraIds[g_trace.extraCount++] = id;
  }
  GlobalFree(section);
}

// Writes a line of 69 dashes.
void WriteRule()
{
  WCHAR rule[kRuleChars + 1];
  for (int i = 0; i < kRuleChars; ++i) rule[i] = u'-';
  rule[kRuleChars] = 0;
  (void)trc_WriteLine(rule);
}

// Formats into a line buffer; false when the result does not fit a trace line.
bool FormatLine(WCHAR* line, LPCWSTR format, va_list args)
{
  // Formatting goes to a separate buffer first, so line is written only when the whole result
  // fits. The caller's buffer needs at least TRC_MAX_LINE_CHARS + 1 characters.
  WCHAR text[WSPRINTF_LIMIT] = {};
  const int n = wvnsprintfW(text, WSPRINTF_LIMIT, format, args);
  if (n < 0 || n > TRC_MAX_LINE_CHARS) return false;
  std::memcpy(line, text, (static_cast<size_t>(n) + 1) * sizeof(WCHAR));
  return true;
}

int WriteFormatted(LPCWSTR format, ...)
{
  WCHAR line[TRC_MAX_LINE_CHARS + 2];
  va_list args;
  va_start(args, format);
  const bool ok = FormatLine(line, format, args);
  va_end(args);
  return ok ? trc_WriteLine(line) : 0;
}

}  // namespace

// Has an effect on the file name only until trc_OpenFile has built the path. After that the stored
// path is kept, whatever is set here.
void trc_SetTraceDll(TraceDll dll)
{
  Guard guard(g_traceMutex);
  g_trace.dll = dll;
}

int trc_LoadSettings()
{
  Guard guard(g_traceMutex);
  // Set before anything can fail, so EnsureLoaded does not retry after an error. Each failing exit
  // below clears the mask, which turns the trace off.
  g_trace.loaded = true;
  WCHAR configPath[SYS_MODULE_DIR_CHARS + 16] = {};
  if (!sys_GetModuleDirectory(configPath, SYS_MODULE_DIR_MIN_BYTES)) {
    g_trace.mask = 0;
    return 0;
  }
  size_t length = static_cast<size_t>(BoundedLength(configPath, SYS_MODULE_DIR_CHARS));
  // No separator is inserted, so the module directory has to end with one.
  if (!Append(configPath, sizeof(configPath) / sizeof(WCHAR), &length, kConfigFile)) {
    g_trace.mask = 0;
    return 0;
  }
  WCHAR value[kMaskValueChars] = {};
  GetPrivateProfileStringW(kSection, kMaskKey, u"0", value, kMaskValueChars, configPath);
  LONG mask = 0;
  // A missing key yields the default "0". A value of more than 10 characters, or one that is not a
  // number, switches the trace off instead of leaving the previous mask in force.
  if (BoundedLength(value, kMaskValueChars) > kMaxMaskDigits || !util_ParseNumber(value, &mask)) {
    g_trace.mask = 0;
    return 0;
  }
  g_trace.mask = static_cast<DWORD>(mask);
  // Must come before LoadExtraIds, which appends to the table. Without it a reload would add to
  // the old ids and could run past the end of the array.
  g_trace.extraCount = 0;
  LoadExtraIds(configPath);
  return 1;
}

// Answers 1 even when the load fails; a failure shows only in the cleared mask.
int trc_ReloadSettings()
{
  (void)trc_LoadSettings();
  return 1;
}

int trc_IsEnabled()
{
  Guard guard(g_traceMutex);
  EnsureLoaded();
  return On() ? 1 : 0;
}

int trc_OpenFile()
{
  Guard guard(g_traceMutex);
  EnsureLoaded();
  // With the trace off or sent to the debugger no file is needed. The nesting count stays
  // untouched, and the matching trc_CloseFile finds no file and also answers 1.
  if (!On() || (g_trace.mask & TRC_DEBUGGER) != 0) return 1;
  if (g_trace.path[0] == 0) {
    WCHAR dir[TRACE_DIR_CHARS] = {};
    if (util_EnsureTraceDirectory(dir, TRACE_DIR_CHARS)) {
      size_t length = 0;
      if (!Append(g_trace.path, kPathChars, &length, dir) ||
          !Append(g_trace.path, kPathChars, &length, TraceFileName(g_trace.dll))) {
        // A directory without its file name must not remain, or it would pass for a complete path
        // below.
        g_trace.path[0] = 0;
      }
    }
  }
  // The marker of a failed open is not null either, so such an open is counted and answers 1. The
  // failure then appears in trc_WriteLine, which checks the handle itself.
  if (g_trace.file != nullptr) {
    ++g_trace.nesting;
    return 1;
  }
  HANDLE file = INVALID_HANDLE_VALUE;
  if (g_trace.path[0] != 0) {
    // Links are never followed: a planted link in place of the file refuses the open.
    file = CreateFileW(g_trace.path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  }
  // A failed open is final for the process: later lines find the marker and fail.
  g_trace.file = file;
  return file == INVALID_HANDLE_VALUE ? 0 : 1;
}

// Every successful trc_OpenFile needs one call here. The marker of a failed open answers 0 at the
// outermost level and stays in place, so the file is not tried again.
int trc_CloseFile()
{
  Guard guard(g_traceMutex);
  if (g_trace.file == nullptr) return 1;
  if (g_trace.nesting > 0) {
    --g_trace.nesting;
    return 1;
  }
  if (g_trace.file == INVALID_HANDLE_VALUE || !CloseHandle(g_trace.file)) return 0;
  g_trace.file = nullptr;
  return 1;
}

int trc_WriteLine(LPCWSTR line)
{
  if (line == nullptr) return 0;
  // One character beyond the limit is enough to recognise an overlong line without scanning it to
  // its end. Such a line is refused even when the trace is off.
  const int chars = BoundedLength(line, TRC_MAX_LINE_CHARS + 1);
  if (chars > TRC_MAX_LINE_CHARS) return 0;
  Guard guard(g_traceMutex);
  EnsureLoaded();
  if (!On()) return 1;
  if ((g_trace.mask & TRC_DEBUGGER) != 0) {
    WCHAR text[TRC_MAX_LINE_CHARS + 2];
    std::memcpy(text, line, static_cast<size_t>(chars) * sizeof(WCHAR));
    text[chars] = u'\n';
    text[chars + 1] = 0;
    SendToDebugger(text);
    return 1;
  }
  char bytes[kAnsiLineBytes];
  // WideCharToMultiByte treats a length of 0 as an error, so an empty line skips the conversion
  // and consists of the line feed alone. The size passed is one byte short to leave room for that
  // line feed.
  int n = chars == 0 ? 0 : WideCharToMultiByte(CP_ACP, 0, line, chars, bytes, kAnsiLineBytes - 1, nullptr, nullptr);
  if (chars > 0 && n <= 0) return 0;
  bytes[n++] = '\n';

  // A line written outside a dump opens and closes the file for itself. Inside a dump the handle
  // is already there and stays open for the next line.
  const bool held = g_trace.file != nullptr;
  if (!held && !trc_OpenFile()) return 0;
  DWORD written = 0;
  bool ok = g_trace.file != nullptr && g_trace.file != INVALID_HANDLE_VALUE;
  // INVALID_SET_FILE_POINTER can also be a real position, so GetLastError decides whether the move
  // failed. A short write counts as a failure.
  if (ok) {
    // Other processes may append to the same file: every write goes to its current end.
    ok = SetFilePointer(g_trace.file, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER || GetLastError() == NO_ERROR;
    ok = ok && WriteFile(g_trace.file, bytes, static_cast<DWORD>(n), &written, nullptr) &&
         written == static_cast<DWORD>(n);
  }
  if (!held && !trc_CloseFile()) return 0;
  return ok ? 1 : 0;
}

// Formats before looking at the trace switch: a text that does not fit answers 0 even with the
// trace off, while a fitting one then answers 1 without being written.
int trc_Printf(LPCWSTR format, ...)
{
  if (format == nullptr) return 0;
  WCHAR line[TRC_MAX_LINE_CHARS + 2];
  va_list args;
  va_start(args, format);
  const bool fits = FormatLine(line, format, args);
  va_end(args);
  if (!fits) return 0;
  if (!trc_IsEnabled()) return 1;
  return trc_WriteLine(line);
}

int trc_TraceIn(LPCWSTR functionName)
{
  Guard guard(g_traceMutex);
  EnsureLoaded();
  // The switch is tested before the name, so a null or overlong name is reported only while entry
  // and exit lines are on. trc_TraceOut checks its text first and answers 0 in either state.
  if (!On() || (g_trace.mask & TRC_INOUT) == 0) return 1;
  if (functionName == nullptr) return 0;
  const int n = BoundedLength(functionName, TRC_MAX_NAME_CHARS + 1);
  if (n > TRC_MAX_NAME_CHARS) return 0;
  WCHAR line[TRC_MAX_LINE_CHARS + 2] = u"IN <<";
  size_t length = 5;
  (void)Append(line, TRC_MAX_LINE_CHARS + 2, &length, functionName);
  return trc_WriteLine(line);
}

int trc_TraceOut(LPCWSTR format, ...)
{
  if (format == nullptr) return 0;
  WCHAR text[WSPRINTF_LIMIT] = {};
  va_list args;
  va_start(args, format);
  const int n = wvnsprintfW(text, WSPRINTF_LIMIT, format, args);
  va_end(args);
  if (n < 0 || n > TRC_MAX_NAME_CHARS) return 0;
  Guard guard(g_traceMutex);
  EnsureLoaded();
  if (!On() || (g_trace.mask & TRC_INOUT) == 0) return 1;
  // "OUT>>", the text and a line feed: the line feed that ends the line leaves an empty line after it. A text
  // of 508 characters makes the line one too long.
  WCHAR line[TRC_MAX_LINE_CHARS + 8] = u"OUT>>";
  // The length of "OUT>>" already in the buffer. The buffer is wider than a trace line, so a line
  // over the limit reaches trc_WriteLine in full and is refused there rather than cut.
  size_t length = 5;
  (void)Append(line, sizeof(line) / sizeof(WCHAR), &length, text);
  (void)Append(line, sizeof(line) / sizeof(WCHAR), &length, u"\n");
  return trc_WriteLine(line);
}

// ---- DEVMODE dumps -----------------------------------------------------------------------------------------

#if !defined(MIREL_BUILD_RENDER)

namespace {

// "name" padded to 19 characters, "=" and the value.
int WriteField(LPCWSTR name, LPCWSTR format, ...)
{
  WCHAR value[WSPRINTF_LIMIT] = {};
  va_list args;
  va_start(args, format);
  // The result is not checked. A value too long for the rest of the line is left out by Append,
  // and the line then ends after the equals sign.
  wvnsprintfW(value, WSPRINTF_LIMIT, format, args);
  va_end(args);
  WCHAR line[TRC_MAX_LINE_CHARS + 2] = {};
  size_t length = 0;
  (void)Append(line, TRC_MAX_LINE_CHARS + 1, &length, name);
  while (length < kFieldNameWidth) line[length++] = u' ';
  // Restores the end of the text after the padding. "dmScale" has 7 characters and gets 12 blanks,
  // so the equals sign is the twentieth character.
  line[length] = 0;
  (void)Append(line, TRC_MAX_LINE_CHARS + 1, &length, u"=");
  (void)Append(line, TRC_MAX_LINE_CHARS + 1, &length, value);
  return trc_WriteLine(line);
}

// A name field of the DEVMODE, which need not be terminated.
void CopyName(WCHAR* out, const WCHAR* field, int chars)
{
  // Stops at a zero or after chars characters, so out must have room for chars + 1.
  int i = 0;
  for (; i < chars && field[i] != 0; ++i) out[i] = field[i];
  out[i] = 0;
}

struct FlagName {
  DWORD flag;
  const WCHAR* name;
};
// The flags of dmFields with the names the trace has always used.
constexpr FlagName kFieldFlags[] = {
    {0x1, u"dmOrientation"},       {0x2, u"dmPaperSize"},        {0x4, u"dmPaperLength"},
    {0x8, u"dmPaperWidth"},        {0x10, u"dmScale"},           {0x20, u"dmPosition"},
    {0x40, u"dmNup"},              {0x100, u"dmCopies"},         {0x200, u"dmDefaultSource"},
    {0x400, u"dmPrintQuality"},    {0x800, u"dmColor"},          {0x1000, u"dmDuplex"},
    {0x2000, u"dmYResolution"},    {0x4000, u"dmTTOption"},      {0x8000, u"dmCollate"},
    {0x10000, u"dmFormName"},      {0x20000, u"dmLogPixels"},    {0x40000, u"dmBitsPerPel"},
    {0x80000, u"dmPelsWidth"},     {0x100000, u"dmPelsheight"},  {0x200000, u"dmDisplayFlags"},
    {0x400000, u"dmDisplayFrequen"}, {0x800000, u"dmICMMetHod"}, {0x1000000, u"dmICMintent"},
    {0x2000000, u"dmMediaType"},   {0x4000000, u"dmDitherType"}, {0x8000000, u"dmPanningWidth"},
    {0x10000000, u"dmPanningHeight"},
};
// The table covers bits 0 to 28 except 0x80, which has no entry: 29 bits less one.
static_assert(sizeof(kFieldFlags) / sizeof(kFieldFlags[0]) == 28);

// A category bit has no effect without TRC_ON. The caller holds g_traceMutex.
bool Wants(DWORD bit)
{
  EnsureLoaded();
  return On() && (g_trace.mask & bit) != 0;
}

}  // namespace

int trc_DumpPublicDevmode(LPCWSTR heading, const DEVMODEW* devmode)
{
  Guard guard(g_traceMutex);
  if (!Wants(TRC_DEVMODE)) return 1;
  if (devmode == nullptr) {
    (void)trc_WriteLine(u"lpdevmode = NULL");
    return 0;
  }
  DEVMODEW dm;
  // Copies the whole public structure without consulting dmSize, so all of sizeof(DEVMODEW) must
  // be readable. The byte copy also allows a pointer that is not aligned.
  std::memcpy(&dm, devmode, sizeof(dm));
  // Serves both name fields, since CCHDEVICENAME and CCHFORMNAME are both 32; the extra character
  // is for the terminator.
  WCHAR name[CCHDEVICENAME + 1];
  (void)trc_OpenFile();
  (void)trc_WriteLine(heading != nullptr ? heading : u"\n<PublicDevmode>");
  CopyName(name, dm.dmDeviceName, CCHDEVICENAME);
  WriteField(u"dmDeviceName", u"%s", name);
  WriteField(u"dmSpecVersion", u"%d", static_cast<int>(dm.dmSpecVersion));
  WriteField(u"dmDriverVersion", u"%d", static_cast<int>(dm.dmDriverVersion));
  WriteField(u"dmSize", u"%d", static_cast<int>(dm.dmSize));
  WriteField(u"dmDriverExtra", u"%d", static_cast<int>(dm.dmDriverExtra));
  WriteField(u"dmFields", u"%X", dm.dmFields);
  WriteField(u"dmOrientation", u"%d", static_cast<int>(dm.dmOrientation));
  WriteField(u"dmPaperSize", u"%d", static_cast<int>(dm.dmPaperSize));
  WriteField(u"dmPaperLength", u"%d", static_cast<int>(dm.dmPaperLength));
  WriteField(u"dmPaperWidth", u"%d", static_cast<int>(dm.dmPaperWidth));
  WriteField(u"dmScale", u"%d", static_cast<int>(dm.dmScale));
  WriteField(u"dmCopies", u"%d", static_cast<int>(dm.dmCopies));
  WriteField(u"dmDefaultSource", u"%d", static_cast<int>(dm.dmDefaultSource));
  WriteField(u"dmPrintQuality", u"%d", static_cast<int>(dm.dmPrintQuality));
  WriteField(u"dmColor", u"%d", static_cast<int>(dm.dmColor));
  WriteField(u"dmDuplex", u"%d", static_cast<int>(dm.dmDuplex));
  WriteField(u"dmYResolution", u"%d", static_cast<int>(dm.dmYResolution));
  WriteField(u"dmTTOption", u"%d", static_cast<int>(dm.dmTTOption));
  WriteField(u"dmCollate", u"%d", static_cast<int>(dm.dmCollate));
  CopyName(name, dm.dmFormName, CCHFORMNAME);
  WriteField(u"dmFormName", u"%s", name);
  WriteField(u"dmLogPixels", u"%d", static_cast<int>(dm.dmLogPixels));
  WriteField(u"dmBitsPerPel", u"%d", dm.dmBitsPerPel);
  WriteField(u"dmPelsWidth", u"%d", dm.dmPelsWidth);
  WriteField(u"dmPelsHeight", u"%d", dm.dmPelsHeight);
  // dmNup and dmDisplayFlags share a union in DEVMODEW, so this is the same value under its other
  // name.
  WriteField(u"dmDisplayFlags", u"%d", dm.dmNup);
  WriteField(u"dmDisplayFrequency", u"%d", dm.dmDisplayFrequency);
  WriteField(u"dmICMMethod", u"%d", dm.dmICMMethod);
  WriteField(u"dmICMIntent", u"%d", dm.dmICMIntent);
  WriteField(u"dmMediaType", u"%d", dm.dmMediaType);
  WriteField(u"dmDitherType", u"%d", dm.dmDitherType);
  WriteField(u"dmReserved1", u"%d", dm.dmReserved1);
  WriteField(u"dmReserved2", u"%d", dm.dmReserved2);
  WriteField(u"dmPanningWidth", u"%d", dm.dmPanningWidth);
  WriteField(u"dmPanningHeight", u"%d", dm.dmPanningHeight);
  (void)trc_CloseFile();
  return 1;
}

int trc_DumpPrivateSetting(LPCWSTR heading, const DEVMODEW* devmode, WORD id)
{
  Guard guard(g_traceMutex);
  if (!Wants(TRC_DEVMODE)) return 1;
  if (devmode == nullptr) {
    (void)trc_WriteLine(u"lpdevmode = NULL");
    return 0;
  }
  (void)trc_OpenFile();
  (void)trc_WriteLine(heading != nullptr ? heading : u"\n<PrivateDevmode>");
  // The setting services take a pointer that is not const; this function itself writes nothing
  // through it.
  auto* settings = const_cast<DEVMODEW*>(devmode);
  // Only a field inside the DEVMODE as its own sizes give it may be read: a bare DEVMODE has no extension
  // block behind it.
  WORD type = 0;
  WORD exchange = 0;
  WORD area = 0;
  LONG width = 0;
  LONG maxBytes = 0;
  BYTE* field = nullptr;
  ULONGLONG offset = 0;
  const auto extent = static_cast<DWORD>(dmx_DeclaredDevmodeBytes(devmode->dmSize, devmode->dmDriverExtra));
  // The setting must be known, live in the DEVMODE and end within its declared size, measured with
  // the larger of its two sizes. At offset 1000 with width 4 and maxBytes 64, the extent must be
  // at least 1064. The sum is formed in 64 bits so that it cannot wrap.
  const bool inside = ddm_LookupSetting(id, &type, &exchange, &width, &maxBytes, settings, nullptr, &field, &offset,
                                        &area) == DDM_OK &&
                      area == DDM_AREA_DEVMODE &&
                      offset + static_cast<ULONGLONG>(maxBytes > width ? maxBytes : width) <= extent;
  BYTE slot[kDdmValueSlotBytes] = {};
  LONG size = 0;
  // The order matters: the value is fetched only after the bounds test has passed. On failure the
  // heading is already written, and the file must be closed to keep the nesting balanced.
  if (!inside || ddm_GetSettingById(id, settings, nullptr, &type, &size, slot) != DDM_OK) {
    (void)trc_CloseFile();
    return 0;
  }
  if (IsMaskedId(id)) {
    (void)WriteFormatted(u"FunctionID:%d(0x%X)       = %s", id, id, kMaskedText);
  } else if (type == DDM_WSTR) {
    // For a text the slot holds a pointer, not the characters. It is copied out bytewise because
    // the slot is a plain byte array.
    const void* text = nullptr;
    std::memcpy(&text, slot, sizeof(text));
    WCHAR copy[TRC_MAX_LINE_CHARS - 40];
    // The size is in bytes, hence the division by 2. Longer texts are cut to a buffer 40
    // characters short of a line, which leaves room for the prefix even with the largest id.
    util_CopyFieldText(copy, TRC_MAX_LINE_CHARS - 40, text, size / 2);
    (void)WriteFormatted(u"FunctionID:%d(0x%X)       = %s", id, id, copy);
  } else {
    (void)WriteFormatted(u"FunctionID:%d(0x%X)       = %d", id, id, ddm_TypedValueAsInt(type, slot));
  }
  (void)trc_CloseFile();
  return 1;
}

int trc_DumpDmFields(LPCWSTR heading, const DEVMODEW* devmode)
{
  Guard guard(g_traceMutex);
  if (!Wants(TRC_DMFIELDS)) return 1;
  if (devmode == nullptr) {
    (void)trc_WriteLine(u"lpDevmode = NULL");
    return 0;
  }
  DWORD fields = 0;
  // Reads only the four bytes of dmFields, so nothing behind that field has to be readable, and
  // the pointer may be unaligned.
  std::memcpy(&fields, reinterpret_cast<const BYTE*>(devmode) + offsetof(DEVMODEW, dmFields), sizeof(fields));
  // Opens the file only if nobody holds it, and closes it only in that case. A file held by a
  // caller stays open and its nesting count does not change.
  const bool opened = g_trace.file == nullptr;
  if (opened) (void)trc_OpenFile();
  (void)trc_WriteLine(heading != nullptr ? heading : u"\n<dmFields>");
  for (const FlagName& f : kFieldFlags) {
    (void)WriteFormatted(u"%s = %s", f.name, (fields & f.flag) != 0 ? u"ON" : u"OFF");
  }
  if (opened) (void)trc_CloseFile();
  return 1;
}

#endif  // !MIREL_BUILD_RENDER

// ---- Setting dumps -----------------------------------------------------------------------------------------

int trc_DumpSettingValue(WORD id, void* settings, void* printerData)
{
  // Id 0 names no setting and counts as done, without a line.
  if (id == 0) return 1;
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (ddm_GetSettingById(id, settings, printerData, &type, &size, slot) != DDM_OK) return 0;
  // Comes before the switch so that no type can print a masked value. A masked setting that cannot
  // be read has already returned 0 above, without a line.
  if (IsMaskedId(id)) return WriteFormatted(u"[0x%04x] = [%s]", id, kMaskedText);
  DWORD u32 = 0;
  // Serves the four-byte types only. The narrower types copy their own width from the slot
  // instead.
  std::memcpy(&u32, slot, sizeof(u32));
  switch (type) {
    case DDM_BOOL:
    case DDM_FLONG:
      return WriteFormatted(u"[0x%04x] = [%d]", id, static_cast<LONG>(u32));
    case DDM_SHORT: {
      SHORT v = 0;
      // Two bytes read as SHORT keep the sign: FF FF prints as -1, where the zero-filled four-byte
      // value would print 65535.
      std::memcpy(&v, slot, sizeof(v));
      return WriteFormatted(u"[0x%04x] = [%d]", id, static_cast<int>(v));
    }
    case DDM_USHORT: {
      WORD v = 0;
      std::memcpy(&v, slot, sizeof(v));
      return WriteFormatted(u"[0x%04x] = [0x%02x]", id, static_cast<unsigned>(v));
    }
    case DDM_LONG:
      return WriteFormatted(u"[0x%04x] = [%ld]", id, static_cast<LONG>(u32));
    case DDM_ULONG:
      return WriteFormatted(u"[0x%04x] = [0x%04x]", id, u32);
    case DDM_WSTR: {
      const void* text = nullptr;
      std::memcpy(&text, slot, sizeof(text));
      // The 16 characters held back cover the 13 that surround the text, 12 for "[0x1234] = [" and
      // one for the closing bracket.
      WCHAR copy[TRC_MAX_LINE_CHARS - 16];
      util_CopyFieldText(copy, TRC_MAX_LINE_CHARS - 16, text, size / 2);
      return WriteFormatted(u"[0x%04x] = [%s]", id, copy);
    }
    case DDM_BYTE:
      return WriteFormatted(u"[0x%04x] = [0x%x]", id, static_cast<unsigned>(slot[0]));
    default:
      return trc_WriteLine(u"???");
  }
}

int trc_DumpSettingValues(DWORD category, LPCWSTR heading, void* settings, void* printerData)
{
  Guard guard(g_traceMutex);
  EnsureLoaded();
  if ((settings == nullptr && printerData == nullptr) || !On()) return 1;
  const DWORD mask = g_trace.mask;
  // With no id range selected and no extra ids there is nothing to list, so not even the heading
  // and rules are written.
  if ((mask & (TRC_PUBLIC_IDS | TRC_PRIVATE_IDS)) == 0 && g_trace.extraCount == 0) return 1;
  // Category bits in the mask act as a filter: the dump must share at least one of them. A mask
  // without category bits lets every category through.
  if ((mask & TRC_CATEGORY_MASK) != 0 && (category & mask & TRC_CATEGORY_MASK) == 0) return 1;

  (void)trc_OpenFile();
  if (heading != nullptr) (void)trc_WriteLine(heading);
  WriteRule();
  // Both ranges include their last id, which makes 25 public and 221 private ids. An id that
  // cannot be read leaves no line and does not stop the loop.
  constexpr WORD kPublicFirst = 1, kPublicLast = 25, kPrivateFirst = 257, kPrivateLast = 477;
  if ((mask & TRC_PUBLIC_IDS) != 0) {
    for (WORD id = kPublicFirst; id <= kPublicLast; ++id) (void)trc_DumpSettingValue(id, settings, printerData);
  }
  if ((mask & TRC_PRIVATE_IDS) != 0) {
    for (WORD id = kPrivateFirst; id <= kPrivateLast; ++id) (void)trc_DumpSettingValue(id, settings, printerData);
  }
  // Extra ids are listed whatever the two range bits say. One that also lies in a selected range
  // appears a second time.
  for (int i = 0; i < g_trace.extraCount; ++i) (void)trc_DumpSettingValue(g_trace.extraIds[i], settings, printerData);
  WriteRule();
  (void)trc_CloseFile();
  return 1;
}

// ---- Diagnostics -------------------------------------------------------------------------------------------

DWORD trc_GetMask()
{
  // Does not trigger loading, so the answer is 0 until another call has read the configuration.
  Guard guard(g_traceMutex);
  return g_trace.mask;
}

// Answers the full number of ids even when fewer were copied, so a call with null and capacity 0
// tells the size needed.
int trc_GetExtraIds(WORD* ids, int capacity)
{
  Guard guard(g_traceMutex);
  const int n = g_trace.extraCount < capacity ? g_trace.extraCount : capacity;
  for (int i = 0; i < n && ids != nullptr; ++i) ids[i] = g_trace.extraIds[i];
  return g_trace.extraCount;
}

int trc_GetFilePath(WCHAR* path, DWORD capacity)
{
  Guard guard(g_traceMutex);
  if (path == nullptr || capacity == 0) return 0;
  // A path longer than the buffer is cut and terminated, and still answers 1. The path is empty,
  // and the answer 0, until an open has built it.
  lstrcpynW(path, g_trace.path, static_cast<int>(capacity));
  return path[0] != 0 ? 1 : 0;
}

void trc_ResetForTest()
{
  Guard guard(g_traceMutex);
  // The handle must be closed before the state is overwritten, or it would be lost. Only the
  // chosen dll survives; the next traced call loads the configuration and builds the path again.
  if (g_trace.file != nullptr && g_trace.file != INVALID_HANDLE_VALUE) CloseHandle(g_trace.file);
  const TraceDll dll = g_trace.dll;
  g_trace = TraceState{};
  g_trace.dll = dll;
}
