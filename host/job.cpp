// The host's job: a document printed through the driver, the job file copied out and listed.
#include "host/job.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "host/document_sheet.h"
#include "host/install.h"
#include "host/script.h"
#include "host/store_fault.h"
#include "joboutput/fax_destination.h"
#include "joboutput/fax_send_list.h"
#include "joboutput/pjl_codes.h"
#include "joboutput/pjl_header.h"
#include "joboutput/pjl_trailer.h"
#include "settings/default_settings.h"
#include "settings/devmode_merge.h"
#include "settings/driver_context.h"
#include "settings/extension_blocks.h"
#include "settings/model_db.h"
#include "settings/printer_data_chunks.h"
#include "settings/printer_data_store.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "settings/process_services.h"
#include "settings/stamps.h"
#include "tools/jobdump/job_reader.h"
#include "win/layer.h"
#include "win/windows.h"

namespace {

constexpr char16_t kDocumentName[] = u"sample";
constexpr char16_t kDatatype[] = u"RAW";
constexpr DWORD kJobPathBytes = 4096;
constexpr size_t kCopyPieceBytes = 256 * 1024;
constexpr WORD kIdAccountLines = 5203;  // authentication at print time: the header carries the job owner

std::u16string Widen(const std::string& text)
{
  std::u16string out;
  const int count = MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
  if (count > 0) {
    out.resize(static_cast<size_t>(count));
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), out.data(), count);
  }
  return out;
}

bool Fail(const char* what, long code)
{
  std::fprintf(stderr, "mirelhost: %s failed (%ld)\n", what, code);
  return false;
}

bool CopyJobFileOut(DWORD job, const std::string& output);

bool ReportWritten(DWORD job, unsigned long long bytes, const std::string& output)
{
  std::fprintf(stderr, "mirelhost: job %u, %llu bytes, written to %s\n", static_cast<unsigned>(job), bytes,
               output.c_str());
  return true;
}

// Copies the spooled job's file to `output` and lets the spool file go, whether the copy was written or not: a
// job that cannot be delivered is dropped as a printer that fails it would drop it, and its document does not
// stay behind in the root. False with a message on stderr.
bool CopyJobFile(DWORD job, const std::string& output)
{
  const bool copied = CopyJobFileOut(job, output);
  (void)plat_DeleteJobFile(job);
  return copied;
}

// Copies the spooled job's file to `output` in pieces of a fixed size, so that a job of any length costs the
// host the same memory. False with a message on stderr.
bool CopyJobFileOut(DWORD job, const std::string& output)
{
  // Where the output lies on the spool file's file system the spooler hands the file over as it lies; into
  // anything else (another file system, a device, a pipe, a link) its bytes are copied.
  unsigned long long moved = 0;
  if (plat_MoveJobFile(job, output.c_str(), &moved)) return ReportWritten(job, moved, output);
  char jobPath[kJobPathBytes] = {};
  if (!plat_GetJobFilePath(job, jobPath, sizeof jobPath)) {
    host_ReportFailure("cannot find the job file", GetLastError());
    return false;
  }
  // The spool file is read as itself: a link planted in its place is not followed.
  const int inFd = open(jobPath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  std::FILE* in = inFd >= 0 ? fdopen(inFd, "rb") : nullptr;
  if (in == nullptr) {
    if (inFd >= 0) close(inFd);
    std::fprintf(stderr, "mirelhost: cannot read the job file %s: %s\n", jobPath, std::strerror(errno));
    return false;
  }
  std::FILE* out = std::fopen(output.c_str(), "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "mirelhost: cannot write the job file %s: %s\n", output.c_str(), std::strerror(errno));
    std::fclose(in);
    return false;
  }
  std::uint64_t total = 0;
  bool written = true;
  // The kernel copies the file without bringing it through this process; where it cannot (another file
  // system, an old kernel) the copy goes in pieces.
  bool inKernel = true;
  while (inKernel) {
    const ssize_t n = copy_file_range(fileno(in), nullptr, fileno(out), nullptr, kCopyPieceBytes * 16, 0);
    if (n > 0) {
      total += static_cast<std::uint64_t>(n);
    } else if (n == 0) {
      break;
    } else if (total == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
      inKernel = false;
    } else {
      written = false;
      break;
    }
  }
  std::vector<char> piece(inKernel ? 0 : kCopyPieceBytes);
  while (!inKernel && written) {
    const size_t n = std::fread(piece.data(), 1, piece.size(), in);
    if (n > 0 && std::fwrite(piece.data(), 1, n, out) != n) {
      written = false;
      break;
    }
    total += n;
    if (n < piece.size()) break;
  }
  const bool readOk = std::ferror(in) == 0;
  std::fclose(in);
  if (std::fclose(out) != 0) written = false;
  if (!readOk) {
    std::fprintf(stderr, "mirelhost: cannot read the job file %s\n", jobPath);
    return false;
  }
  if (!written) {
    std::fprintf(stderr, "mirelhost: cannot write the job file %s: %s\n", output.c_str(), std::strerror(errno));
    return false;
  }
  return ReportWritten(job, total, output);
}

// The printer with every right a job needs; null with the reason on stderr.
HANDLE OpenForJob(const HostOptions& options, const std::u16string& printerName)
{
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(printerName.c_str(), &printer, &access)) {
    const std::string doing = "cannot open printer \"" + options.printer + "\"";
    host_ReportFailure(doing.c_str(), GetLastError());
    return nullptr;
  }
  return printer;
}

// What the spooler's store holds of the printer's device settings.
enum class StoredSettings { kWhole, kAbsent, kUnreadable };

// Whether the printer's device settings are stored, read whole. Absent only when the store, read well, has no
// record: a read that failed (the store's lock, a file that cannot be read) or a record cut short is told on
// stderr, naming the store, as unreadable.
StoredSettings ReadStoredDeviceSettings(HANDLE printer)
{
  // The size value of the chunked record ("PrinterData" with its size value, as the settings store keeps it).
  constexpr char16_t kSizeValue[] = u"PrinterDataSize";
  DWORD needed = 0;
  DWORD size = 0;
  const DWORD rc = GetPrinterDataW(printer, kSizeValue, nullptr, reinterpret_cast<BYTE*>(&size), sizeof size, &needed);
  char store[kJobPathBytes] = {};
  if (rc == ERROR_FILE_NOT_FOUND && plat_GetStoreFault(store, sizeof store) == 0) return StoredSettings::kAbsent;
  bool whole = rc == ERROR_SUCCESS;
  std::vector<BYTE> record;
  if (whole) {
    DWORD stored = 0;
    whole = store_GetChunkedData(printer, STORE_KIND_PRINTER_DATA, nullptr, &stored) && stored != 0;
    record.resize(stored);
    whole = whole && store_GetChunkedData(printer, STORE_KIND_PRINTER_DATA, record.data(), &stored) != 0;
  }
  if (whole) return StoredSettings::kWhole;
  constexpr char kDoing[] = "cannot read the printer's device settings";
  const DWORD storeFault = plat_GetStoreFault(store, sizeof store);
  const bool told = storeFault != 0 && host_ReportStoreFault(kDoing, storeFault, store);
  if (told || (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND && rc != ERROR_MORE_DATA)) {
    if (!told) (void)host_ReportFailure(kDoing, rc);
    std::fprintf(stderr,
                 "mirelhost: the printer's stored device settings were left as they are; nothing was printed\n");
    return StoredSettings::kUnreadable;
  }
  // The store reads, but the record in it does not: its size value is malformed or a chunk is missing.
  std::fprintf(stderr,
               "mirelhost: the printer's device settings in the spooler's store %s/spool/spooler.hive are damaged "
               "(the record of %u bytes its size value names cannot be read whole); they were left as they are and "
               "nothing was printed: open the device sheets (mirelhost sheets device) and press OK to store them "
               "afresh\n",
               plat_GetRoot(), static_cast<unsigned>(size));
  return StoredSettings::kUnreadable;
}

// The printer's device settings stored as its installation stores them, when none are: the graphics module
// builds no defaults of its own and reads the stored record. Only a store that holds none gets the defaults: a
// record that cannot be read now is never written over.
bool StoreDeviceSettings(const HostOptions& options, const std::u16string& printerName)
{
  HANDLE printer = OpenForJob(options, printerName);
  if (printer == nullptr) return false;
  const StoredSettings stored = ReadStoredDeviceSettings(printer);
  bool ok = stored == StoredSettings::kWhole;
  if (stored == StoredSettings::kAbsent) {
    DriverContext* context = mdb_OpenDriverContext(printer);
    std::vector<BYTE> settings(kSettingsRecordSize);
    std::vector<BYTE> printerData(kPrinterDataSize);
    // Every record of the model file was read at install: defaults that cannot be built from it come from
    // values the records hold, and it is the file that is named.
    const bool built = context != nullptr &&
                       ddm_BuildDefaultSettings(context, settings.data(), printerData.data(), printerName.c_str()) != 0;
    const DWORD error = GetLastError();
    ok = built && store_PutChunkedData(printer, printerData.data(), kPrinterDataSize, STORE_KIND_PRINTER_DATA) == 1;
    if (context != nullptr) (void)mdb_CloseDriverContext(context);
    if (context == nullptr) {
      std::fprintf(stderr, "mirelhost: the model file %s in %s cannot be opened for the printer (error %u)\n",
                   options.model.c_str(), options.driverDir.c_str(), static_cast<unsigned>(error));
    } else if (!built) {
      std::fprintf(stderr,
                   "mirelhost: the model file %s in %s is damaged: the printer's default settings cannot be built "
                   "from its values (error %u); put an undamaged copy in its place\n",
                   options.model.c_str(), options.driverDir.c_str(), static_cast<unsigned>(error));
    } else if (!ok) {
      host_ReportFailure("cannot store the printer's device settings", GetLastError());
    }
  }
  ClosePrinter(printer);
  return ok;
}

// The application's DEVMODE for the document: the printer's defaults with the --set settings changed. Settings
// of the device record are stored with the printer (the graphics module reads them from there); the extension
// block does not travel in a DEVMODE: with one of its settings the whole record goes in `record`, to be handed
// over as the user interface's document events hand it. False with the reason on stderr.
// The settings' extension block saved in a document-property file of the user interface's own kind (a "QVF"
// temporary file) named by setting 374, as the printing-preferences sheet leaves it for the job: the start of the
// document loads the job's blocks from there. The file's path, empty when it cannot be made.
std::u16string SaveDocumentPropertyFile(HANDLE printer, DriverContext* context, std::vector<BYTE>& settings)
{
  constexpr WORD kDocumentPropertyFile = 374;
  constexpr int kFileStore = 1;
  WCHAR folder[MAX_PATH + 1] = {};
  WCHAR path[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH, folder);
  if (n == 0 || n > MAX_PATH) return {};
  if (GetTempFileNameW(folder, u"QVF", 0, path) == 0) return {};
  const WCHAR* text = path;
  BYTE slot[kDdmValueSlotBytes] = {};
  std::memcpy(slot, &text, sizeof text);
  const LONG size = static_cast<LONG>((std::char_traits<char16_t>::length(path) + 1) * sizeof(WCHAR));
  if (ddm_SetSettingById(kDocumentPropertyFile, settings.data(), nullptr, DDM_WSTR, size, slot) != DDM_OK ||
      store_SaveDocPropBlocks(printer, context, path, kFileStore, nullptr, 0, settings.data() + kDriverDevmodeSize,
                              nullptr, 0, nullptr, 0) != 1) {
    (void)DeleteFileW(path);
    return {};
  }
  return path;
}

}  // namespace

bool host_ReadDevmodeFile(const std::string& file, std::vector<BYTE>& devmode)
{
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mirelhost: cannot read the DEVMODE file %s\n", file.c_str());
    return false;
  }
  devmode.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DEVMODEW head{};
  if (devmode.size() >= sizeof head) std::memcpy(&head, devmode.data(), sizeof head);
  if (devmode.size() < sizeof head || devmode.size() > kDriverDevmodeSize || head.dmSize != sizeof head ||
      static_cast<size_t>(head.dmSize) + head.dmDriverExtra != devmode.size()) {
    std::fprintf(stderr, "mirelhost: %s holds no DEVMODE of this driver (%zu bytes)\n", file.c_str(), devmode.size());
    return false;
  }
  return true;
}

namespace {

// Writes a setting held behind a pointer (a text or a font).
bool SetPointerSetting(std::vector<BYTE>& settings, WORD id, WORD type, const void* value, LONG size)
{
  BYTE slot[kDdmValueSlotBytes] = {};
  std::memcpy(slot, &value, sizeof value);
  return ddm_SetSettingById(id, settings.data(), nullptr, type, size, slot) == DDM_OK;
}

// Built-in stamp `row` (1-6) chosen in the settings as the stamp page chooses a stamp: its name, text, colour,
// frame, position, font and switches. Its texts and font come from the driver's own strings, read through the
// printer's interface module. False with the reason on stderr.
bool ChooseBuiltinStamp(HANDLE printer, const HostOptions& options, std::vector<BYTE>& settings)
{
  char* end = nullptr;
  const long row = std::strtol(options.stamp.c_str(), &end, 10);
  if (*end != 0 || row < 1 || row > STAMP_BUILTIN_COUNT) {
    std::fprintf(stderr, "mirelhost: --stamp takes a built-in stamp 1-%d, not %s\n", STAMP_BUILTIN_COUNT,
                 options.stamp.c_str());
    return false;
  }
  const HMODULE module = host_LoadInterfaceModule(printer, options.printer.c_str());
  if (module == nullptr) return false;
  const HINSTANCE previous = sys_GetModuleInstance();
  sys_SetModuleInstance(module);
  StampRecord stamp{};
  const bool built = store_BuildBuiltinStamp(&stamp, static_cast<int>(row)) == STAMP_OK;
  sys_SetModuleInstance(previous);
  FreeLibrary(module);
  constexpr WORD kName = 297, kText = 299, kColourChoice = 300, kColour = 301, kFrame = 302, kPosition = 303,
                 kFont = 304, kPattern = 1287, kTiled = 1288;
  const auto number = [&](WORD id, LONG value) {
    WORD type = 0;
    LONG size = 0;
    BYTE slot[kDdmValueSlotBytes] = {};
    return ddm_GetSettingById(id, settings.data(), nullptr, &type, &size, slot) == DDM_OK &&
           ddm_SetSettingTyped(id, settings.data(), nullptr, -1, type, &value);
  };
  const auto text = [&](WORD id, const WCHAR* value) {
    return SetPointerSetting(settings, id, DDM_WSTR, value,
                             static_cast<LONG>((std::char_traits<char16_t>::length(value) + 1) * sizeof(WCHAR)));
  };
  const bool ok = built && text(kName, stamp.name) && text(kText, stamp.text) &&
                  number(kColourChoice, stamp.layoutB) && number(kColour, stamp.layoutA) &&
                  number(kFrame, stamp.layoutD) && number(kPosition, stamp.layoutE) &&
                  number(kPattern, stamp.layoutC) && number(kTiled, stamp.layoutF) &&
                  SetPointerSetting(settings, kFont, DDM_LOGFONT, &stamp.font, sizeof stamp.font);
  if (!ok) std::fprintf(stderr, "mirelhost: built-in stamp %ld cannot be chosen\n", row);
  return ok;
}

// The fax job file of setting 375, as the fax-send sheet leaves it for the job: the start of the document finds
// the recipients chosen and its end deletes the file.
bool SetFaxJobFile(std::vector<BYTE>& settings, const std::u16string& path, bool& extensionChanged)
{
  constexpr WORD kFaxJobFile = 375;
  const SettingIndexEntry entry = ddm_IndexOf(kFaxJobFile);
  const LONG size = static_cast<LONG>((path.size() + 1) * sizeof(WCHAR));
  if (entry.row < 0 || !SetPointerSetting(settings, kFaxJobFile, DDM_WSTR, path.c_str(), size)) {
    std::fprintf(stderr, "mirelhost: the fax list cannot be named in the document's settings\n");
    return false;
  }
  if (g_ddmSettingRanges[entry.row].area == DDM_AREA_EXTENSION) extensionChanged = true;
  return true;
}

bool BuildDevmode(const HostOptions& options, const std::u16string& printerName, const std::u16string& faxJobFile,
                  std::vector<BYTE>& devmode, std::vector<BYTE>& record, std::u16string& propertyFile)
{
  HANDLE printer = OpenForJob(options, printerName);
  if (printer == nullptr) return false;
  DriverContext* context = mdb_OpenDriverContext(printer);
  std::vector<BYTE> settings(kSettingsRecordSize);
  std::vector<BYTE> printerData(kPrinterDataSize);
  bool ok = context != nullptr &&
            ddm_BuildDefaultSettings(context, settings.data(), printerData.data(), printerName.c_str()) != 0 &&
            store_LoadPrinterData(printer, printerData.data(), context) != 0;
  if (!ok) host_ReportFailure("cannot build the printer's settings", GetLastError());
  // The values the user changed are judged against these before the graphics module sees them.
  std::vector<BYTE> defaults = settings;
  // The DEVMODE the sheets left replaces the defaults' DEVMODE part; the stamp goes over it.
  std::vector<BYTE> given;
  if (ok && !options.jobDevmode.empty()) {
    ok = host_ReadDevmodeFile(options.jobDevmode, given);
    if (ok) std::memcpy(settings.data(), given.data(), given.size());
  }
  if (ok && !options.stamp.empty()) ok = ChooseBuiltinStamp(printer, options, settings);
  bool deviceChanged = false;
  bool extensionChanged = false;
  for (size_t i = 0; ok && i < options.settings.size(); ++i) {
    unsigned short id = 0;
    long value = 0;
    ok = host_ParseSetting(options.settings[i], &id, &value);
    const SettingIndexEntry entry = ddm_IndexOf(id);
    WORD type = 0;
    LONG size = 0;
    BYTE slot[kDdmValueSlotBytes] = {};
    if (ok && (entry.row < 0 ||
               ddm_GetSettingById(id, settings.data(), printerData.data(), &type, &size, slot) != DDM_OK ||
               type == DDM_WSTR || type == DDM_LOGFONT)) {
      std::fprintf(stderr, "mirelhost: setting %u is no number setting\n", id);
      ok = false;
    }
    const WORD area = ok ? g_ddmSettingRanges[entry.row].area : 0;
    if (ok && area == DDM_AREA_EXTENSION) extensionChanged = true;
    const LONG typed = static_cast<LONG>(value);
    if (ok && !ddm_SetSettingTyped(id, settings.data(), printerData.data(), -1, type, &typed)) {
      std::fprintf(stderr, "mirelhost: setting %u cannot take the value %ld\n", id, value);
      ok = false;
    }
    if (ok && area == DDM_AREA_PRINTERDATA) deviceChanged = true;
  }
  if (ok && !faxJobFile.empty()) ok = SetFaxJobFile(settings, faxJobFile, extensionChanged);
  // A value the printer cannot print with would pass the device's creation and fail at the first page: it is
  // refused here, by name, before anything is stored.
  WORD refusedId = 0;
  LONG refusedValue = 0;
  if (ok && ddm_FindRefusedPrivateValue(context, settings.data(), defaults.data(), printerData.data(), &refusedId,
                                        &refusedValue)) {
    std::fprintf(stderr, "mirelhost: setting %u cannot take the value %ld: the printer does not offer it\n",
                 static_cast<unsigned>(refusedId), static_cast<long>(refusedValue));
    ok = false;
  }
  if (ok && deviceChanged &&
      store_PutChunkedData(printer, printerData.data(), kPrinterDataSize, STORE_KIND_PRINTER_DATA) != 1) {
    host_ReportFailure("cannot store the printer's device settings", GetLastError());
    ok = false;
  }
  if (ok && extensionChanged) {
    propertyFile = SaveDocumentPropertyFile(printer, context, settings);
    if (propertyFile.empty()) {
      host_ReportFailure("cannot save the document's settings blocks", GetLastError());
      ok = false;
    }
  }
  if (context != nullptr) (void)mdb_CloseDriverContext(context);
  ClosePrinter(printer);
  if (ok) devmode.assign(settings.begin(), settings.begin() + kDriverDevmodeSize);
  if (ok && extensionChanged) record = settings;
  return ok;
}

// The jobs this process made from `first` on, `first` itself leading; false with the reason on stderr.
bool OwnJobsFrom(DWORD first, std::vector<DWORD>& jobs)
{
  DWORD count = 0;
  while (true) {
    jobs.resize(count);
    if (plat_GetOwnJobs(first, jobs.data(), count, &count)) break;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      host_ReportFailure("cannot list the document's spool jobs", GetLastError());
      return false;
    }
  }
  jobs.resize(count);
  if (jobs.empty() || jobs[0] != first) {
    std::fprintf(stderr, "mirelhost: the document's spool job %u is gone\n", static_cast<unsigned>(first));
    return false;
  }
  return true;
}

// The fax job file, read whole. False with the reason on stderr.
bool ReadFaxList(const std::string& file, std::string& bytes)
{
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mirelhost: cannot read the fax list %s\n", file.c_str());
    return false;
  }
  bytes.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return true;
}

// The send list of --fax-list checked before the document starts, so that a list the driver would refuse is
// named with what is wrong with it: the header's tag, a count its bytes do not hold, or a count other than the
// recipients setting 380 of the job asks for. False with the reason on stderr.
bool CheckFaxList(const HostOptions& options)
{
  constexpr char kRecipientCount[] = "380=";
  std::ifstream in(options.faxList, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mirelhost: cannot read the fax list %s\n", options.faxList.c_str());
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const char* file = options.faxList.c_str();
  if (bytes.size() < FAX_HEADER_BYTES) {
    std::fprintf(stderr, "mirelhost: the fax list %s is no send list: %zu bytes, fewer than its header's %u\n", file,
                 bytes.size(), static_cast<unsigned>(FAX_HEADER_BYTES));
    return false;
  }
  FaxListHeader header{};
  std::memcpy(&header, bytes.data(), sizeof header);
  if (std::memcmp(header.tag, kFaxListTag, sizeof header.tag) != 0) {
    std::fprintf(stderr, "mirelhost: the fax list %s is no send list: it does not begin with the tag FDRL001\n", file);
    return false;
  }
  if (bytes.size() < fjob_SendListBytes(header.count)) {
    std::fprintf(stderr,
                 "mirelhost: the fax list %s is damaged: its header counts %u recipients, which take %u bytes, but "
                 "it has %zu\n",
                 file, static_cast<unsigned>(header.count), static_cast<unsigned>(fjob_SendListBytes(header.count)),
                 bytes.size());
    return false;
  }
  // Every entry must make its destination line: a damaged one would stop the job part-way with a code that names
  // neither the list nor the entry.
  for (WORD entry = 0; entry < header.count; ++entry) {
    FaxRecipient recipient{};
    std::memcpy(&recipient, bytes.data() + fjob_SendListBytes(entry), sizeof recipient);
    const char* fault = fjob_RecipientFault(&recipient);
    if (fault == nullptr) continue;
    std::fprintf(stderr, "mirelhost: the fax list %s is damaged: entry %u of its %u: %s\n", file,
                 static_cast<unsigned>(entry) + 1, static_cast<unsigned>(header.count), fault);
    return false;
  }
  for (const std::string& setting : options.settings) {
    if (setting.rfind(kRecipientCount, 0) != 0) continue;
    const long asked = std::strtol(setting.c_str() + sizeof kRecipientCount - 1, nullptr, 10);
    if (asked != header.count) {
      std::fprintf(stderr,
                   "mirelhost: the fax list %s holds %u recipients, but setting 380 (the number of recipients) is "
                   "%ld: give --set 380=%u\n",
                   file, static_cast<unsigned>(header.count), asked, static_cast<unsigned>(header.count));
      return false;
    }
  }
  return true;
}

// The file of the model's PJL string library (the device's own, which the header's library lines come from) and
// whether the driver folder holds it; "" when the model names none.
std::string StringLibraryFile(const HostOptions& options, DriverContext* context, bool* present)
{
  constexpr WORD kStringLibrary = 3;
  WCHAR* name = nullptr;
  if (mdb_GetModelFileName(context->model, kStringLibrary, &name) != MDB_OK || name == nullptr) return {};
  std::string file;
  for (const WCHAR* c = name; *c != 0; ++c) file += *c < 0x80 ? static_cast<char>(*c) : '?';
  mdb_FreeBlock(name);
  std::error_code error;
  *present = std::filesystem::exists(std::filesystem::path(options.driverDir) / file, error);
  return file;
}

// The job's PJL header and trailer with these settings, as the graphics module writes them. False with the
// reason on stderr, naming the file to blame where one is: a damaged model, or a string library the header
// needs that is missing or gives no line.
bool BuildJobHeader(const HostOptions& options, HANDLE printer, DriverContext* context, BYTE* settings,
                    BYTE* printerData, std::string& headerBytes, std::string& trailerBytes)
{
  PjlHeaderContext header{};
  header.settings = reinterpret_cast<SettingsRecord*>(settings);
  header.printerData = printerData;
  header.documentName = kDocumentName;
  header.libraryLines = 1;
  header.printer = printer;
  const LONG headerSize = pjl_GetHeaderSize(printer, header.settings, context->model, context->linked, nullptr, 0);
  const LONG trailerSize = pjl_GetTrailerSize(context->model, context->linked);
  if (headerSize <= 0) return Fail("the header allowance", headerSize);
  if (trailerSize <= 0) return Fail("the trailer allowance", trailerSize);
  std::vector<char> buffer(static_cast<size_t>(headerSize));
  const LONG n = pjl_WriteHeader(context->model, context->linked, &header, nullptr, 0, buffer.data(),
                                 static_cast<DWORD>(buffer.size()));
  if (n == PJL_ERR_MODEL_TEXT) {
    std::fprintf(stderr, "mirelhost: the model %s holds a damaged command text (%ld); install an undamaged copy\n",
                 options.model.c_str(), static_cast<long>(n));
    return false;
  }
  if (n == PJL_ERR_LIBRARY) {
    bool present = false;
    const std::string library = StringLibraryFile(options, context, &present);
    WORD type = 0;
    LONG size = 0;
    BYTE slot[kDdmValueSlotBytes] = {};
    const bool account = ddm_GetSettingById(kIdAccountLines, settings, printerData, &type, &size, slot) == DDM_OK &&
                         std::any_of(slot, slot + sizeof slot, [](BYTE b) { return b != 0; });
    std::fprintf(stderr, "mirelhost: the job's PJL header needs lines of the model's PJL string library %s%s, which %s\n",
                 library.empty() ? "(the model names none)" : library.c_str(),
                 account ? " (setting 5203, authentication at print time, asks for its job-owner line)" : "",
                 present ? "does not give them" : ("is not in the driver folder " + options.driverDir).c_str());
    return false;
  }
  if (n < 0) return Fail("the PJL header", n);
  std::vector<char> trailer(static_cast<size_t>(trailerSize));
  const LONG t = pjl_WriteTrailer(context->model, context->linked, trailer.data(), static_cast<DWORD>(trailer.size()));
  if (t < 0) return Fail("the PJL trailer", t);
  headerBytes.assign(buffer.data(), static_cast<size_t>(n));
  trailerBytes.assign(trailer.data(), static_cast<size_t>(t));
  return true;
}

// After a document that did not print: when the job's header cannot be written with the printer's settings and
// the document's, says why by name (the graphics module can only fail the page that carries it).
void ExplainJobHeader(const HostOptions& options, const std::u16string& printerName, const std::vector<BYTE>& devmode,
                      const std::vector<BYTE>& record)
{
  HANDLE printer = OpenForJob(options, printerName);
  if (printer == nullptr) return;
  DriverContext* context = mdb_OpenDriverContext(printer);
  std::vector<BYTE> settings(kSettingsRecordSize);
  std::vector<BYTE> printerData(kPrinterDataSize);
  if (context != nullptr &&
      ddm_BuildDefaultSettings(context, settings.data(), printerData.data(), printerName.c_str()) != 0 &&
      store_LoadPrinterData(printer, printerData.data(), context) != 0) {
    if (record.size() == settings.size()) {
      settings = record;
    } else if (!devmode.empty() && devmode.size() <= settings.size()) {
      std::memcpy(settings.data(), devmode.data(), devmode.size());
    }
    std::string header;
    std::string trailer;
    (void)BuildJobHeader(options, printer, context, settings.data(), printerData.data(), header, trailer);
  }
  if (context != nullptr) (void)mdb_CloseDriverContext(context);
  ClosePrinter(printer);
}

}  // namespace

bool host_RunDocumentJob(const HostOptions& options)
{
  const std::u16string printer = Widen(options.printer);
  if (!StoreDeviceSettings(options, printer)) return false;
  std::vector<BYTE> devmode;
  HostDocumentData data;
  std::u16string propertyFile;
  // The fax build's document events read the send list from the job file of setting 375; the print build's
  // take it by escape after the document started.
  std::u16string faxJobFile;
  if (!options.faxList.empty() && !CheckFaxList(options)) return false;
  if (!options.faxList.empty() && options.interfaceModule == "fax") {
    faxJobFile = host_StageFaxJobFile(options.faxList);
    if (faxJobFile.empty()) return false;
  } else if (!options.faxList.empty() && !ReadFaxList(options.faxList, data.faxList)) {
    return false;
  }
  const bool changed = !options.settings.empty() || !options.jobDevmode.empty() || !options.stamp.empty() ||
                       !faxJobFile.empty();
  DocumentSheetRun sheet;
  bool ran = (!changed || BuildDevmode(options, printer, faxJobFile, devmode, data.settings, propertyFile)) &&
             host_QueueDocumentSheetActions(options, sheet);
  const DEVMODEW* application = devmode.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(devmode.data());
  bool printed = false;
  DWORD job = 0;
  if (ran) ran = host_PrintScript(printer, options.script, printed, &job, application, &data);
  const bool sheetWell = host_EndDocumentSheetActions(sheet);
  if (!propertyFile.empty()) (void)DeleteFileW(propertyFile.c_str());
  // A job that printed took the job file with it; one that did not leaves it to the host.
  if (!printed && !faxJobFile.empty()) (void)DeleteFileW(faxJobFile.c_str());
  // A document that printed with a drawing call refused (ran false, printed true) is still written out; the
  // run fails afterwards.
  // A started document that did not print failed on a page or at its end: the header the graphics module wrote
  // there may be to blame, by a file it can only fail the page for.
  if (!printed && job != 0) ExplainJobHeader(options, printer, devmode, data.settings);
  // The settings a document was printed with came from a DEVMODE file the host cannot vouch for: it is named.
  if (!printed && job != 0 && !options.jobDevmode.empty()) {
    std::fprintf(stderr,
                 "mirelhost: the document's settings came from the DEVMODE file %s: unless the document sheets wrote "
                 "it, it may hold a value the graphics module cannot print (a damaged byte); print with one the "
                 "sheets write (mirelhost sheets document --devmode FILE)\n",
                 options.jobDevmode.c_str());
  }
  if (!ran && !printed) return false;
  if (!printed) {
    std::fprintf(stderr, "mirelhost: the document %s could not be printed\n", options.script.c_str());
    return false;
  }
  // A fax broadcast makes one spool job per recipient, the first on the document's own job and the others
  // after it: each is copied and listed in turn. Other processes printing on the root meanwhile have jobs among
  // them; only this one's are taken.
  std::vector<DWORD> jobs;
  if (!OwnJobsFrom(job, jobs)) return false;
  bool ok = true;
  for (DWORD n = 0; n < jobs.size(); ++n) {
    const std::string output = n == 0 ? options.output : options.output + "." + std::to_string(n + 1);
    if (!CopyJobFile(jobs[n], output)) {
      // The recipients' jobs after it are not delivered either: their files go with it.
      for (DWORD rest = n + 1; rest < jobs.size(); ++rest) (void)plat_DeleteJobFile(jobs[rest]);
      return false;
    }
    if (!options.listing) continue;
    if (n > 0) std::printf("-------- spool job %u --------\n", static_cast<unsigned>(jobs[n]));
    std::fflush(stdout);
    // The listing is read back from the copy by the job reader, which shares nothing with the writer.
    const int status = jobdump_DumpFile(output.c_str(), stdout);
    std::fflush(stdout);
    if (status != 0) {
      std::fprintf(stderr, "mirelhost: the job in %s is not a whole stream\n", output.c_str());
      ok = false;
    }
  }
  return ok && sheetWell && ran;
}
