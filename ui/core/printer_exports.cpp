// The printer-interface exports that answer DEVMODE, capability and colour-profile requests, the property-sheet
// entry points with the saving of a document sheet's result, and the "DsDriver" capabilities.
#include <cstring>
#include <string>

#include "joboutput/fax_send_list.h"
#include "settings/fax_temp_files.h"
#include "settings/printer_data_chunks.h"
#include "settings/setting_dictionary.h"
#include "settings/user_store.h"
#include "ui/core/prefs_window.h"
#include "ui/core/sheet_callback.h"
#include "ui/core/sheet_pages.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"

#include "settings/device_capabilities.h"
#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/settings_records.h"
#include "ui/core/export_frame.h"
#include "ui/core/printer_interface.h"
#include "ui/core/setting_io.h"
#include "win/memory.h"
#include "win/registry.h"
#include "win/spooler.h"

namespace {

constexpr WCHAR kInvalidDevmodeText[] = u"Invalid DEVMODE structure.";
// The header item of the model that QueryColorProfile reads as the profile's file name.
constexpr WORD kColorProfileHeaderItem = 13;
constexpr WCHAR kDsDriverKey[] = u"DsDriver";
constexpr WCHAR kDuplexValue[] = u"printDuplexSupported";
constexpr WCHAR kStaplingValue[] = u"printStaplingSupported";
// Settings read from the printer's PrinterData, not from a document's settings;
// ui_PublishDsDriverCapabilities turns them into the two "DsDriver" values.
constexpr WORD kIdOptionDuplex = 4103;
constexpr WORD kIdOptionFinisher = 4359;
constexpr WORD kIdStaplerA = 4101;
constexpr WORD kIdStaplerB = 4116;
constexpr WORD kIdStapleUnit = 5134;
constexpr WCHAR kPermissionValue[] = u"Permission";

// Closes a driver context at scope end.
struct ContextGuard {
  DriverContext* p;
  // Takes ownership of the context, which may be null: the holder tests `p` after construction,
  // and the destructor skips a null.
  explicit ContextGuard(DriverContext* context) : p(context) {}
  ~ContextGuard()
  {
    if (p != nullptr) (void)mdb_CloseDriverContext(p);
  }
  // A copy would close the same context twice.
  ContextGuard(const ContextGuard&) = delete;
  ContextGuard& operator=(const ContextGuard&) = delete;
};

// Opens the printer with default access just long enough to make the context: the printer handle
// is closed before the return, so only the context is the caller's to close. Null when either step
// fails.
DriverContext* OpenContextByName(LPCWSTR printerName)
{
  HANDLE printer = nullptr;
  if (!OpenPrinterW(printerName, &printer, nullptr)) return nullptr;
  DriverContext* context = mdb_OpenDriverContext(printer);
  ClosePrinter(printer);
  return context;
}

// Answers with the name of the model's colour profile, not the profile's contents; QCP_PROFILEDISK
// tells the caller so. All pointers must be given, so a caller asking only for the size still
// passes a profile pointer, with a size that is too small. Any query mode but QCP_DEVICEPROFILE is
// refused.
LONG QueryColorProfile(HANDLE printer, PDEVMODEW devmode, ULONG queryMode, void* profile, ULONG* size,
                       ULONG* profileFlags)
{
  if (printer == nullptr || devmode == nullptr || profile == nullptr || size == nullptr || profileFlags == nullptr ||
      queryMode != QCP_DEVICEPROFILE) {
    return FALSE;
  }
  ContextGuard context(mdb_OpenDriverContext(printer));
  if (context.p == nullptr) return FALSE;
  WCHAR* name = nullptr;
  // The name can be set even when the read reports an error, so it is freed on that path too.
  if (mdb_ReadHeaderString(context.p->model, kColorProfileHeaderItem, 0, &name) != 0 || name == nullptr) {
    if (name != nullptr) GlobalFree(name);
    return FALSE;
  }
  size_t length = 0;
  while (name[length] != 0) ++length;
  // Bytes with the terminator counted: a name of 9 characters needs (9 + 1) * 2 = 20.
  const ULONG needed = static_cast<ULONG>((length + 1) * sizeof(WCHAR));
  BOOL result = FALSE;
  // Too small a buffer gets the needed byte count and is not written to; on success `*size` stays
  // as the caller gave it.
  if (*size < needed) {
    *size = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
  } else {
    std::memcpy(profile, name, needed);
    *profileFlags = QCP_PROFILEDISK;
    result = TRUE;
  }
  GlobalFree(name);
  return result;
}

// Checks the arguments and the size before opening the printer, so a caller asking how much room
// it needs gets the answer without a driver context. The conversion itself, chosen by `mode`, is
// left to dmx_ConvertDevmode.
BOOL ConvertDevMode(LPWSTR printerName, PDEVMODEW input, PDEVMODEW output, LONG* size, DWORD mode)
{
  if (printerName == nullptr || size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (*size < UI_DEVMODE_BYTES) {
    *size = UI_DEVMODE_BYTES;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // The guard closes the context on every way out. A printer that cannot be opened is reported as
  // an invalid parameter, whatever error the open left.
  ContextGuard context(OpenContextByName(printerName));
  if (context.p == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const LONG answer = dmx_ConvertDevmode(printerName, context.p, input, output, size, static_cast<LONG>(mode));
  // Only -1 and -2 count as failure; any other answer, 0 included, is TRUE.
  return answer == -1 || answer == -2 ? FALSE : TRUE;
}

// Reads the result the sheet host passes with SET_RESULT; a missing block counts as a cancel, so
// nothing is saved for it.
LRESULT SetResultValue(LPARAM lParam)
{
  const auto* result = reinterpret_cast<const SETRESULT_INFO*>(lParam);
  return result != nullptr ? result->Result : CPSUI_CANCEL;
}

// Where the extension blocks of an OK go, by the window the sheet runs in.
struct BlockStore {
  // Passed to fjob_SaveBlocksWithSendList as the target of the blocks; SHEET_STORE_FILE also makes
  // SaveDocumentResult find or make a file name.
  int code;
  BYTE userBlocks;     // setting 439
  WORD userInfoFlags;  // of the UserSettingInfo
  DWORD access;        // of the printer opened for the save; 0 default
};

// Maps the answer of uiu_MatchPreferencesWindow to one row of choices. A sheet outside the
// preferences windows saves to a file, a recognised preferences title to the user's registry, and
// anything else to the printer, unless the sheet flags mark one user's defaults.
BlockStore ChooseBlockStore(int windowAnswer, WORD sheetFlags)
{
  constexpr BlockStore kPerUser = {SHEET_STORE_USER_REGISTRY, 1, SHEET_USER_INFO_PER_USER, 0};
  switch (windowAnswer) {
    case PREFS_NOT_APPLICABLE: return {SHEET_STORE_FILE, 1, SHEET_USER_INFO_PER_USER, 0};
    case PREFS_RESOURCE_TITLE:
    case PREFS_TABLE_TITLE:
    case PREFS_SHELL_TITLE: return kPerUser;
    default:
      // A sheet of one user's defaults (DM_USER_DEFAULT) in a window of an unknown title keeps that user's
      // choices as his own: written printer-wide they would become every user's defaults.
      if (sheetFlags == SHEET_FLAGS_USER_DEFAULT) return kPerUser;
      // Printer-wide is the only choice that writes the printer's own data, so it alone asks for
      // full access; the others open the printer with the default.
      return {SHEET_STORE_PRINTER_DATA, 0, SHEET_USER_INFO_PRINTER_WIDE, PRINTER_ALL_ACCESS};
  }
}

// SET_RESULT of the document sheets with OK and DM_UPDATE or DM_COPY: the DEVMODE out, the blocks saved where
// the window says, the user's settings saved, the DEVMODE out again with settings 374 and 439.
LONG SaveDocumentResult(PROPSHEETUI_INFO* info, DOCUMENTPROPERTYHEADER* header, SheetSession* session, LPARAM lParam)
{
  if (header->pdmOut == nullptr) return UI_RESULT_FAILED;
  void* settings = session->current.settings;
  // The first of two copies: a failure further down still leaves the caller's DEVMODE with the
  // sheet's settings, though without the values written below.
  dmx_CopySettingsBuffer(header->pdmOut, settings, kBufferKindDevmode);
  SheetState* state = session->state;
  auto* info1 = reinterpret_cast<PRINTER_INFO_1W*>(util_AllocPrinterInfo(state->printer, 1));
  if (info1 == nullptr) return UI_RESULT_FAILED;
  const BlockStore store =
      ChooseBlockStore(uiu_MatchPreferencesWindow(session->owner, state->printerName, state->sheetFlags),
                       state->sheetFlags);
  std::u16string file;
  bool made = false;
  bool ok = true;
  if (store.code == SHEET_STORE_FILE) {
    // A file already named by the settings is used again; a new name is made only when there is
    // none, and `made` remembers that so a failure removes only a file created here.
    file = ui_ReadTextSetting(settings, SHEET_SETTING_DOCPROP_FILE);
    if (file.empty()) {
      WCHAR name[MAX_PATH + 1] = {};
      made = ui_MakeDocPropTempFileName(name, UI_TEMP_KIND_DOCUMENT) != FALSE;
      ok = made && ui_WriteTextSetting(settings, SHEET_SETTING_DOCPROP_FILE, name);
      if (made) file = name;
    }
  }
  // From here each step runs only while `ok` holds, so the first failure skips the remaining saves
  // and falls through to the common clean-up.
  ok = ok && ui_WriteSetting(settings, nullptr, SHEET_SETTING_USER_BLOCKS, DDM_BYTE, store.userBlocks);
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW access{nullptr, nullptr, store.access};
  if (ok && !OpenPrinterW(info1->pName, &printer, store.access != 0 ? &access : nullptr)) ok = false;
  // What the person is told names the file the blocks go to, else the printer whose data or user keys keep them.
  const std::u16string where = !file.empty() ? file : std::u16string(info1->pName != nullptr ? info1->pName : u"");
  // Freed only now because `pName` lies inside this block; `where` holds its own copy for the
  // failure message.
  GlobalFree(info1);
#if defined(MIREL_BUILD_FAX)
  const FaxSendBlock* fax = session->current.fax;
#else
  // Without fax support the block save gets no send list.
  constexpr FaxSendBlock* fax = nullptr;
#endif
  if (ok) {
    // Clears an older error so that a failed save does not report one left by an earlier call.
    SetLastError(ERROR_SUCCESS);
    // The extension block follows the DEVMODE in the settings buffer, hence the offset of
    // UI_DEVMODE_BYTES.
    ok = fjob_SaveBlocksWithSendList(printer, state->driver, file.empty() ? nullptr : file.c_str(), store.code, fax,
                                     static_cast<BYTE*>(settings) + UI_DEVMODE_BYTES, session->current.tmbInfo,
                                     session->current.tmbLength, session->current.spInfo,
                                     session->current.spLength) != 0;
  }
  // Registered only once the blocks are in it, and only for the file store, since `file` is empty
  // otherwise.
  if (ok && !file.empty()) {
    store_RegisterFaxTempFile(state->driver, session->owner, file.c_str(), UI_TEMP_KIND_DOCUMENT);
  }
  // A failed save of the blocks or of the user's settings fails the result.
  UserSettingInfo user{};
  ok = ok && store_CollectUserSettings(printer, state->driver, session->current.printerData, &user) &&
       store_SaveUserSettingInfo(printer, state->driver, &user, store.userInfoFlags);
  // Taken before ClosePrinter and DeleteFileW, either of which may change the last error.
  const DWORD error = GetLastError();
  if (printer != nullptr) ClosePrinter(printer);
  if (!ok) {
    // A file made for this OK holds nothing whole: it goes, and the settings no longer name it.
    if (made) {
      (void)DeleteFileW(file.c_str());
      (void)ui_WriteTextSetting(settings, SHEET_SETTING_DOCPROP_FILE, u"");
    }
    ui_ShowSaveFailure(GetActiveWindow(), SHEET_IDS_BLOCKS_NOT_SAVED, where.c_str(), error);
    return UI_RESULT_FAILED;
  }
  // Copied again because setting 439, and the file name if one was made, were written after the
  // first copy.
  dmx_CopySettingsBuffer(header->pdmOut, settings, kBufferKindDevmode);
  info->Result = static_cast<ULONG_PTR>(SetResultValue(lParam));
  return 1;
}

// The common callback sees every reason first. Its non-zero answer is final; 0 with SET_RESULT
// means the result is still to be handled here, and 0 for another reason is passed back as it is.
LONG DocumentSheets(PROPSHEETUI_INFO* info, LPARAM lParam)
{
  if (info->lParamInit == 0) return UI_RESULT_FAILED;
  const LONG answer =
      ui_PropertySheetCallback(SHEET_KIND_DOCUMENT, info, lParam, info->lParamInit, ui_KeepPageCallback);
  if (answer != 0 || info->Reason != PROPSHEETUI_REASON_SET_RESULT) return answer;
  auto* session = reinterpret_cast<SheetSession*>(info->UserData);
  if (session == nullptr) return UI_RESULT_FAILED;
  auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info->lParamInit);
  // A cancel, or a caller that asked for no output DEVMODE, saves nothing: the host's result is
  // handed on and the call still counts as handled.
  if (SetResultValue(lParam) != CPSUI_OK || (header->fMode & (DM_UPDATE | DM_COPY)) == 0) {
    info->Result = static_cast<ULONG_PTR>(SetResultValue(lParam));
    return 1;
  }
  return SaveDocumentResult(info, header, session, lParam);
}

}  // namespace

// Serves two kinds of call. With `info` it is the sheet callback; without it `lParam` is itself
// the document header, and the settings are merged with no sheet shown. Both null fails.
LONG DrvDocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam)
{
  ExportFrame frame(u"DrvDocumentPropertySheets");
  LONG result = UI_RESULT_FAILED;
  if (info != nullptr) {
    result = DocumentSheets(info, lParam);
  } else if (lParam != 0) {
    result = ui_MergeDocumentProperties(reinterpret_cast<DOCUMENTPROPERTYHEADER*>(lParam));
  }
  return frame.Leave(u"DrvDocumentPropertySheets RetValue = %ld", result);
}

LONG DrvDevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam)
{
  ExportFrame frame(u"DrvDevicePropertySheets");
  LONG result = UI_RESULT_FAILED;
  if (info != nullptr && info->lParamInit != 0) {
    result = ui_PropertySheetCallback(SHEET_KIND_DEVICE, info, lParam, info->lParamInit, ui_KeepPageCallback);
    if (result == 0 && info->Reason == PROPSHEETUI_REASON_SET_RESULT) {
      // The device settings are saved whatever result the host sets.
      auto* session = reinterpret_cast<SheetSession*>(info->UserData);
      // Failure is assumed until the save succeeds, so a missing session also ends as a failure.
      result = UI_RESULT_FAILED;
      if (session != nullptr && ui_SaveDeviceSettings(session)) {
        info->Result = static_cast<ULONG_PTR>(SetResultValue(lParam));
        result = 1;
      } else if (session != nullptr && session->state != nullptr) {
        // The sheet closes whatever the callback answers: the person is told that the change was not kept.
        ui_ShowSaveFailure(GetActiveWindow(), SHEET_IDS_DEVICE_NOT_SAVED, session->state->printerName, GetLastError());
        info->Result = static_cast<ULONG_PTR>(CPSUI_CANCEL);
      }
    }
  }
  return frame.Leave(u"DrvDevicePropertySheets RetValue = %ld", result);
}

// Shows the device sheets for an open printer handle and returns TRUE only when the sheet ran and
// left a non-zero result.
BOOL PrinterProperties(HWND owner, HANDLE printer)
{
  ExportFrame frame(u"PrinterProperties");
  // The device sheets are editable only when the printer's data can be written.
  const DWORD permission = 1;
  // The write itself is the test: when the spooler refuses it, DPS_NOPERMISSION goes into the
  // header.
  const bool writable = SetPrinterDataW(printer, kPermissionValue, REG_DWORD, reinterpret_cast<const BYTE*>(&permission),
                                        sizeof permission) == ERROR_SUCCESS;
  DEVICEPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.Flags = writable ? 0 : DPS_NOPERMISSION;
  header.hPrinter = printer;
  DWORD result = 0;
  const LONG answer = ui_RunCommonPropertySheet(owner, DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&header),
                                                &result);
  // A negative answer means `result` cannot be used, so it counts as 0.
  const LONG sheets = answer < 0 ? 0 : static_cast<LONG>(result);
  (void)frame.Leave(u"PrinterProperties RetValue = %d", sheets);
  return sheets != 0 ? TRUE : FALSE;
}

BOOL DrvConvertDevMode(LPWSTR printerName, PDEVMODEW input, PDEVMODEW output, LONG* size, DWORD mode)
{
  ExportFrame frame(u"DrvConvertDevMode");
  const BOOL result = ConvertDevMode(printerName, input, output, size, mode);
  return frame.Leave(u"DrvConvertDevMode RetValue = %d", result, true);
}

// Says whether a job may print with this DEVMODE. A request without a DEVMODE is accepted, as
// there is nothing to check; only a bad header refuses the job.
BOOL DevQueryPrintEx(DEVQUERYPRINT_INFO* info)
{
  ExportFrame frame(u"DevQueryPrintEx");
  BOOL result = FALSE;
  if (info != nullptr) {
    result = TRUE;
    if (info->pDevMode != nullptr && !dmx_CheckDevmodeHeader(info->pDevMode)) {
      // The text is built in (no resource string); without an error buffer only the needed count is told.
      DWORD needed = 0;
      (void)ui_FormatErrorText(nullptr, info->pszErrorStr, info->cchErrorStr, &needed, kInvalidDevmodeText);
      info->cchNeeded = needed;
      result = FALSE;
    }
  }
  return frame.Leave(u"DevQueryPrintEx RetValue = %d", result);
}

// The printer name is not used, since the handle identifies the printer. The signed answer is
// returned bit for bit, so -1 reaches the caller as 0xFFFFFFFF.
DWORD DrvDeviceCapabilities(HANDLE printer, LPWSTR, WORD capability, void* output, PDEVMODEW devmode)
{
  ExportFrame frame(u"DrvDeviceCapabilities");
  const LONG answer = cap_DispatchCapability(printer, nullptr, capability, output, devmode);
  return static_cast<DWORD>(frame.Leave(u"DrvDeviceCapabilities RetValue = 0x%08lX", answer));
}

BOOL DrvQueryColorProfile(HANDLE printer, PDEVMODEW devmode, ULONG queryMode, void* profile, ULONG* size,
                          ULONG* profileFlags)
{
  ExportFrame frame(u"DrvQueryColorProfile");
  const BOOL result = QueryColorProfile(printer, devmode, queryMode, profile, size, profileFlags);
  return frame.Leave(u"DrvQueryColorProfile RetValue = %d", result);
}

// Publishes duplex and stapling support as one-byte binary values under "DsDriver". Returns 1 only
// when both were written.
int ui_PublishDsDriverCapabilities(HANDLE printer, void* printerData)
{
  LONG duplex = 0;
  (void)ui_ReadSetting(nullptr, printerData, kIdOptionDuplex, &duplex);
  // Any non-zero setting becomes 1, as the value tells only whether duplex is there.
  const BYTE duplexByte = duplex != 0 ? 1 : 0;
  const bool duplexWritten =
      SetPrinterDataExW(printer, kDsDriverKey, kDuplexValue, REG_BINARY, &duplexByte, 1) == ERROR_SUCCESS;
  LONG finisher = 0;
  // Without the finisher setting stapling cannot be told, so its value is left untouched; the
  // duplex value has been written by then, though the answer is 0.
  if (!ui_ReadSetting(nullptr, printerData, kIdOptionFinisher, &finisher)) return 0;
  LONG staplerA = 0, staplerB = 0, unit = 0;
  (void)ui_ReadSetting(nullptr, printerData, kIdStaplerA, &staplerA);
  (void)ui_ReadSetting(nullptr, printerData, kIdStaplerB, &staplerB);
  (void)ui_ReadSetting(nullptr, printerData, kIdStapleUnit, &unit);
  // Needs a stapler or finisher and also a staple unit of exactly 1: finisher 2 with unit 1 gives
  // 1, the same finisher with unit 0 gives 0. Settings that cannot be read count as 0.
  const BYTE stapling = (staplerA != 0 || staplerB != 0 || finisher != 0) && unit == 1 ? 1 : 0;
  const bool staplingWritten =
      SetPrinterDataExW(printer, kDsDriverKey, kStaplingValue, REG_BINARY, &stapling, 1) == ERROR_SUCCESS;
  return duplexWritten && staplingWritten ? 1 : 0;
}
