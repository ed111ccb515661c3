// The sheets command: the printer's document or device sheets opened through its interface module and the
// property-sheet host as an application opens them, the script played in them, and what came out.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/install.h"
#include "host/job.h"
#include "host/options.h"
#include "host/sheets.h"
#include "host/store_fault.h"
#include "host/wide_text.h"
#include "settings/setting_dictionary.h"
#include "ui/core/interface_records.h"
#include "win/compstui.h"
#include "win/layer.h"
#include "win/ui_driver.h"
#include "win/windows.h"

namespace {

// The Windows folder the snapshot folder is mounted at while the sheet runs.
constexpr char16_t kSnapshotMount[] = u"C:\\mirelhost\\snapshots";
constexpr DWORD kStorePathBytes = 4096;
constexpr WORD kDocumentHeaderBytes = sizeof(DOCUMENTPROPERTYHEADER);
constexpr WORD kDeviceHeaderBytes = sizeof(DEVICEPROPERTYHEADER);

template <typename F>
F Function(HMODULE module, const char* name)
{
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Loaded modules freed at scope end, the printer closed.
struct Session {
  HANDLE printer = nullptr;
  HMODULE driver = nullptr;
  HMODULE host = nullptr;
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session()
  {
    if (host != nullptr) FreeLibrary(host);
    if (driver != nullptr) FreeLibrary(driver);
    if (printer != nullptr) ClosePrinter(printer);
  }
};

}  // namespace

bool host_MountSnapshots(const std::string& folder, std::u16string* mounted)
{
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string absolute = ec ? std::string() : std::filesystem::absolute(folder, ec).string();
  if (ec || !plat_Mount(kSnapshotMount, absolute.c_str())) {
    std::fprintf(stderr, "mirelhost: cannot use the snapshot folder %s\n", folder.c_str());
    return false;
  }
  *mounted = kSnapshotMount;
  return true;
}

namespace {

bool WriteDevmode(const std::string& file, const BYTE* devmode, DWORD bytes, const std::string& note)
{
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(devmode), static_cast<std::streamsize>(bytes));
  out.close();
  if (!out) {
    std::fprintf(stderr, "mirelhost: cannot write the DEVMODE file %s: %s\n", file.c_str(), std::strerror(errno));
    return false;
  }
  std::printf("devmode: %u bytes written to %s%s\n", static_cast<unsigned>(bytes), file.c_str(), note.c_str());
  return true;
}

// The document's settings blocks a DEVMODE names (the document-property file of setting 374, which every Apply of
// the sheet writes again) copied to a temporary file of their own, and the DEVMODE made to name the copy. A DEVMODE
// that names no file is left as it is. "" or what went wrong.
std::string KeepOwnBlocks(std::vector<BYTE>& devmode)
{
  constexpr WORD kDocumentPropertyFile = 374;
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (ddm_GetSettingById(kDocumentPropertyFile, devmode.data(), nullptr, &type, &size, slot) != DDM_OK ||
      type != DDM_WSTR) {
    return "the DEVMODE's document-property file cannot be read";
  }
  const WCHAR* named = nullptr;
  std::memcpy(&named, slot, sizeof named);
  const std::u16string path = named != nullptr ? std::u16string(named) : std::u16string();
  if (path.empty()) return {};
  WCHAR folder[MAX_PATH + 1] = {};
  WCHAR copy[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH, folder);
  if (n == 0 || n > MAX_PATH || GetTempFileNameW(folder, u"QVF", 0, copy) == 0 ||
      !CopyFileW(path.c_str(), copy, FALSE)) {
    return "the document-property file " + host_Narrow(path.c_str()) + " cannot be copied";
  }
  const WCHAR* text = copy;
  std::memcpy(slot, &text, sizeof text);
  const LONG bytes = static_cast<LONG>((std::char_traits<char16_t>::length(copy) + 1) * sizeof(WCHAR));
  if (ddm_SetSettingById(kDocumentPropertyFile, devmode.data(), nullptr, DDM_WSTR, bytes, slot) != DDM_OK) {
    return "the copy of the document-property file cannot be named in the DEVMODE";
  }
  return {};
}

// The DEVMODE the sheets gave at their last Apply, with settings blocks of its own, written to the file; the line
// says how many message boxes were shown before it, so that a reader can tell which change showed which.
std::string WriteAppliedDevmode(const std::vector<BYTE>& given, DWORD bytes, const std::string& file)
{
  std::vector<BYTE> devmode = given;
  if (std::string problem = KeepOwnBlocks(devmode); !problem.empty()) return problem;
  const std::string note = " after " + std::to_string(plat_GetMessageBoxCount()) + " messages";
  if (!WriteDevmode(file, devmode.data(), bytes, note)) return "the DEVMODE could not be written to " + file;
  return {};
}

}  // namespace

bool host_ReadSheetActionsFile(const std::string& file, std::vector<SheetAction>& actions)
{
  if (file.empty()) return true;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mirelhost: cannot read the actions file %s: %s\n", file.c_str(), std::strerror(errno));
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  if (!host_ReadSheetActions(text, actions, error)) {
    std::fprintf(stderr, "mirelhost: %s: %s\n", file.c_str(), error.c_str());
    return false;
  }
  return true;
}

bool host_RunSheets(const HostOptions& options)
{
  std::vector<SheetAction> actions;
  if (!host_ReadSheetActionsFile(options.actions, actions)) return false;
  const bool document = options.sheets == "document";
  std::u16string printerName = host_Widen(options.printer, CP_ACP);

  Session session;
  // The device sheets edit the printer: they are opened by an administrator, as the printer folder does.
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(printerName.c_str(), &session.printer, document ? nullptr : &all)) {
    const std::string doing = "cannot open printer \"" + options.printer + "\"";
    host_ReportFailure(doing.c_str(), GetLastError());
    return false;
  }
  session.driver = host_LoadInterfaceModule(session.printer, options.printer.c_str());
  if (session.driver == nullptr) return false;
  const auto sheets = Function<PFNPROPSHEETUI>(
      session.driver, document ? "DrvDocumentPropertySheets" : "DrvDevicePropertySheets");
  session.host = LoadLibraryW(u"compstui.dll");
  const auto run = session.host != nullptr
                       ? Function<PFNCOMMONPROPERTYSHEETUIW>(session.host, "CommonPropertySheetUIW")
                       : nullptr;
  if (sheets == nullptr || run == nullptr) {
    std::fprintf(stderr, "mirelhost: %s\n",
                 sheets == nullptr ? "the interface module has no sheets entry" : "the property-sheet host is missing");
    return false;
  }

  // The output DEVMODE is as large as the driver says (a header without a mode asks for the size).
  DOCUMENTPROPERTYHEADER documentHeader{};
  documentHeader.cbSize = kDocumentHeaderBytes;
  documentHeader.hPrinter = session.printer;
  documentHeader.pszPrinterName = printerName.data();
  std::vector<BYTE> devmode;
  if (document) {
    const LONG size = sheets(nullptr, reinterpret_cast<LPARAM>(&documentHeader));
    if (size <= 0) {
      std::fprintf(stderr, "mirelhost: the driver gave no DEVMODE size (answer %ld)\n", static_cast<long>(size));
      return false;
    }
    devmode.assign(static_cast<size_t>(size), 0);
    documentHeader.pdmOut = reinterpret_cast<PDEVMODEW>(devmode.data());
    documentHeader.cbOut = static_cast<DWORD>(size);
    documentHeader.fMode = DM_PROMPT | DM_COPY;
  }
  // An application that opens the sheets again hands over the DEVMODE they gave it last time.
  std::vector<BYTE> given;
  if (document && !options.jobDevmode.empty()) {
    if (!host_ReadDevmodeFile(options.jobDevmode, given)) return false;
    documentHeader.pdmIn = reinterpret_cast<PDEVMODEW>(given.data());
    documentHeader.fMode |= DM_IN_BUFFER;
  }
  DEVICEPROPERTYHEADER deviceHeader{kDeviceHeaderBytes, 0, session.printer, printerName.data()};

  std::u16string snapshotFolder;
  if (!options.snapshot.empty() && !host_MountSnapshots(options.snapshot, &snapshotFolder)) return false;
  plat_ClearUiSteps();
  plat_ClearUiFaults();
  plat_ResetMessageBoxes();
  plat_RequireScriptedBoxes(TRUE);
  (void)plat_TakeFirstStoreFault(nullptr, 0);
  SheetRunLog log;
  if (document) {
    log.writeDevmode = [&devmode, &documentHeader](const std::string& file) {
      return WriteAppliedDevmode(devmode, documentHeader.cbOut, file);
    };
  }
  host_QueueSheetActions(actions, snapshotFolder, options.snapshot, &log);
  DWORD result = 0;
  const LPARAM header = document ? reinterpret_cast<LPARAM>(&documentHeader) : reinterpret_cast<LPARAM>(&deviceHeader);
  const LONG answer = run(nullptr, sheets, header, &result);
  const DWORD unused = plat_GetPendingUiSteps();
  plat_ClearUiSteps();
  plat_RequireScriptedBoxes(FALSE);
  // A standing answer, an accept action's answers and a painting action's pause end with the sheets.
  plat_SetMessageBoxHandler(nullptr, nullptr);
  plat_SetPainting(TRUE);

  unsigned problems = host_PrintSheetMessages(stdout, log);
  // The sheets keep the user's choices and favourites in the stores without telling of a failure: a store the
  // sheets could not read or write (a damaged per-user hive) is named here, and the run fails.
  char storeFile[kStorePathBytes] = {};
  const DWORD storeFault = plat_TakeFirstStoreFault(storeFile, sizeof storeFile);
  // A store whose change is in place but whose folder could not be flushed kept the settings: that is told, and
  // is no failure of the run.
  // Sheets that did not open for want of a store say that, naming the store, and nothing of settings kept.
  const bool kept = storeFault == ERROR_IO_DEVICE;
  const std::string notOpened = "the " + options.sheets + " sheets did not open";
  bool toldWhy = false;
  if (storeFault != 0) {
    const char* doing = answer < 0 ? notOpened.c_str()
                        : kept     ? "the sheets kept the settings"
                                   : "the sheets could not keep the settings";
    toldWhy = host_ReportStoreFault(doing, storeFault, storeFile);
    if (!toldWhy) {
      std::fprintf(stderr, "mirelhost: the sheets met a store failure on %s (error %u)\n", storeFile,
                   static_cast<unsigned>(storeFault));
    }
    if (!kept) ++problems;
  }
  if (unused != 0) {
    std::printf("fault: %u actions were left when the sheets closed\n", static_cast<unsigned>(unused));
    ++problems;
  }
  if (answer < 0) {
    if (!toldWhy) std::fprintf(stderr, "mirelhost: %s (answer %ld)\n", notOpened.c_str(), static_cast<long>(answer));
    return false;
  }
  std::printf("sheets: %s (result %ld)\n", answer == CPSUI_OK ? "ok" : "cancelled", static_cast<long>(result));
  if (document && answer == CPSUI_OK && !WriteDevmode(options.devmode, devmode.data(), documentHeader.cbOut, {})) {
    return false;
  }
  return problems == 0;
}
