// Document properties without user interface: the merge of a caller's DEVMODE into the printer's defaults,
// the colour rule from Windows 8 on, the exports that reach it, and the name of the document-property file.
#include <cstring>

#include "settings/default_settings.h"
#include "settings/dependent_fields.h"
#include "settings/devmode_merge.h"
#include "settings/driver_context.h"
#include "settings/printer_data_store.h"
#include "settings/process_services.h"
#include "settings/setting_descriptors.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "settings/system_utils.h"
#include "settings/trace_log.h"
#include "ui/core/export_frame.h"
#include "ui/core/printer_interface.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_callback.h"
#include "win/files.h"
#include "win/memory.h"

namespace {

constexpr WORD kIdSpecVersion = 2;
constexpr WORD kIdDmSize = 4;
constexpr WORD kIdDriverExtra = 5;
constexpr WORD kIdFields = 6;
constexpr WORD kIdColor = 15;
constexpr WORD kIdUseBlockSize = 1341;
constexpr WORD kValidateOp = 2;
constexpr WCHAR kTempPrefix[] = u"QVF";
// "QVF", at most four hexadecimal digits and ".tmp": what GetTempFileNameW adds to the folder.
constexpr DWORD kTempNameChars = 3 + 4 + 4;

// The once-per-process flag of the merge, under lock 3.
BYTE g_mergedOnce;

// Closes and frees what the merge opened, whatever way it ends.
struct MergeResources {
  DriverContext* context = nullptr;
  void* settings = nullptr;
  void* printerData = nullptr;
  PRINTER_INFO_2W* printerInfo = nullptr;
  ~MergeResources()
  {
    if (printerInfo != nullptr) GlobalFree(printerInfo);
    if (printerData != nullptr) GlobalFree(printerData);
    if (settings != nullptr) dmx_FreeSettingsBuffer(settings);
    if (context != nullptr) (void)mdb_CloseDriverContext(context);
  }
};

// Bytes to hand out: 220 for an input without a private part (or a small block), else 1592.
LONG OutputLength(const DOCUMENTPROPERTYHEADER& header, void* merged, DriverContext* context, void* printerData)
{
  LONG useBlockSize = 0;
  if (ui_ReadSetting(merged, printerData, kIdUseBlockSize, &useBlockSize) && useBlockSize != 0) {
    const SIZE_T block = util_GetGlobalBlockSize(header.pdmOut);
    if (block != 0) return block < static_cast<SIZE_T>(UI_DEVMODE_BYTES) ? UI_PUBLIC_DEVMODE_BYTES : UI_DEVMODE_BYTES;
  }
  const CallerDevmode input(header.pdmIn);
  if (!input.Present() || !ddm_ValidateSetting(context, kIdSpecVersion, input.Record(), printerData, kValidateOp) ||
      !ddm_ValidateSetting(context, kIdDmSize, input.Record(), printerData, kValidateOp)) {
    return UI_DEVMODE_BYTES;
  }
  LONG extra = 0;
  return input.Read(kIdDriverExtra, &extra) && extra != 0 ? UI_DEVMODE_BYTES : UI_PUBLIC_DEVMODE_BYTES;
}

// Steps 3-8 of the merge; the output is written only at the end.
LONG MergeIntoOutput(DOCUMENTPROPERTYHEADER* header)
{
  MergeResources r;
  r.context = mdb_OpenDriverContext(header->hPrinter);
  // A whole working record: the merge may touch the extension block behind the DEVMODE.
  r.settings = dmx_AllocSettingsBuffer(kBufferKindRecord);
  r.printerData = GlobalAlloc(GPTR, UI_PRINTER_DATA_BYTES);
  if (r.context == nullptr || r.settings == nullptr || r.printerData == nullptr) return UI_RESULT_FAILED;
  LONG size = static_cast<LONG>(header->cbOut);
  LONG converted = 0;
  r.printerInfo = dmx_GetPrinterDefaultDevmode(header->hPrinter, r.context, static_cast<DEVMODEW*>(r.settings),
                                               &size, &converted);
  if (r.printerInfo == nullptr) return UI_RESULT_FAILED;
  if (!store_LoadPrinterData(header->hPrinter, r.printerData, r.context)) return UI_RESULT_FAILED;
  if (!ddm_UpdateCollateFlag(r.settings, r.printerData, r.context)) return UI_RESULT_FAILED;

  if (header->pdmIn != nullptr && (header->fMode & UI_DM_USER_DEFAULT) == 0) {
    const CallerDevmode input(header->pdmIn);
    if (input.Present() && ddm_ValidateSetting(r.context, kIdDmSize, input.Record(), r.printerData, kValidateOp)) {
      if (!ddm_MergeDevmode(r.context, static_cast<SettingsRecord*>(r.settings), header->pdmIn, r.printerData,
                            header->hPrinter, kValidateOp)) {
        return UI_RESULT_FAILED;
      }
      (void)ui_KeepInputColour(header->pdmIn, r.settings);
    }
  }

  LONG length = OutputLength(*header, r.settings, r.context, r.printerData);
  if (!ddm_ApplyApplicationSettings(r.context, r.settings, r.printerData)) return UI_RESULT_FAILED;
  // Never beyond the caller's block when its size can be known: a block too small for the public part gets
  // nothing.
  const SIZE_T block = util_GetGlobalBlockSize(header->pdmOut);
  if (block != 0 && block < static_cast<SIZE_T>(length)) {
    if (block < static_cast<SIZE_T>(UI_PUBLIC_DEVMODE_BYTES)) return UI_RESULT_FAILED;
    length = UI_PUBLIC_DEVMODE_BYTES;
  }
  std::memcpy(header->pdmOut, r.settings, static_cast<size_t>(length));
  if (length == UI_PUBLIC_DEVMODE_BYTES) header->pdmOut->dmDriverExtra = 0;
  return 1;
}

}  // namespace

LONG ui_MergeDocumentProperties(DOCUMENTPROPERTYHEADER* header)
{
  if (header == nullptr) return UI_RESULT_FAILED;
  header->cbOut = UI_DEVMODE_BYTES;
  if (header->fMode == 0 || header->pdmOut == nullptr) return UI_DEVMODE_BYTES;
  const LONG result = (header->fMode & (DM_UPDATE | DM_COPY)) == 0 ? UI_RESULT_FAILED : MergeIntoOutput(header);
  if (result == 1) {
    sys_LockGlobal(SYS_LOCK_MERGE_ONCE);
    g_mergedOnce = 1;
    sys_UnlockGlobal(SYS_LOCK_MERGE_ONCE);
  }
  // The dumps read working copies: either DEVMODE may be shorter than the settings record.
  const CallerDevmode input(header->pdmIn);
  if (input.Present()) (void)trc_DumpSettingValues(TRC_CAT_MERGE_NO_UI, u"<INPUT  DEVMODE>", input.Record(), nullptr);
  if (result == 1) {
    const size_t written = header->pdmOut->dmDriverExtra == 0 ? UI_PUBLIC_DEVMODE_BYTES : UI_DEVMODE_BYTES;
    const CallerDevmode output(header->pdmOut, written);
    if (output.Present()) {
      (void)trc_DumpSettingValues(TRC_CAT_MERGE_NO_UI, u"<OUTPUT DEVMODE>", output.Record(), nullptr);
    }
  }
  return result;
}

int ui_KeepInputColour(const DEVMODEW* input, void* merged)
{
  if (!util_IsWin8OrLater()) return 1;
  const CallerDevmode copy(input);
  LONG fields = 0;
  if (!copy.Read(kIdFields, &fields)) return 0;
  if ((static_cast<DWORD>(fields) & DM_COLOR) == 0) return 1;
  LONG color = 0;
  if (!copy.Read(kIdColor, &color)) return 0;
  return ui_WriteSetting(merged, nullptr, kIdColor, DDM_SHORT, color) ? 1 : 0;
}

LONG ui_DocumentPropertiesByHeader(HWND owner, HANDLE printer, LPWSTR deviceName, PDEVMODEW output, PDEVMODEW input,
                                   DWORD mode)
{
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.hPrinter = printer;
  header.pszPrinterName = deviceName;
  header.pdmIn = input;
  header.pdmOut = output;
  header.fMode = mode;
  if ((mode & DM_PROMPT) == 0) return ui_MergeDocumentProperties(&header);
  DWORD result = 0;
  const LONG answer =
      ui_RunCommonPropertySheet(owner, DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&header), &result);
  return answer < 0 ? UI_RESULT_FAILED : static_cast<LONG>(result);
}

LONG DrvDocumentProperties(HWND owner, HANDLE printer, LPWSTR deviceName, PDEVMODEW output, PDEVMODEW input,
                           DWORD mode)
{
  ExportFrame frame(u"DrvDocumentProperties");
  LONG result = UI_DEVMODE_BYTES;
  if (mode != 0 && output != nullptr) {
    result = ui_DocumentPropertiesByHeader(owner, printer, deviceName, output, input, mode);
    if (result > 0) result = UI_IDOK;
    else if (result == 0) result = UI_IDCANCEL;
  }
  return frame.Leave(u"DrvDocumentProperties RetValue = %ld", result);
}

LONG DrvAdvancedDocumentProperties(HWND owner, HANDLE printer, LPWSTR deviceName, PDEVMODEW output,
                                   PDEVMODEW input)
{
  ExportFrame frame(u"DrvAdvancedDocumentProperties");
  const LONG value = output == nullptr
                         ? UI_DEVMODE_BYTES
                         : ui_DocumentPropertiesByHeader(owner, printer, deviceName, output, input,
                                                         UI_DM_ADVANCED_MODE);
  (void)frame.Leave(u"DrvAdvancedDocumentProperties RetValue = %ld", value);
  return value > 0 ? TRUE : FALSE;
}

BOOL ui_MakeTempFileInFolder(LPCWSTR folder, WCHAR* path)
{
  if (folder == nullptr || path == nullptr) return FALSE;
  path[0] = 0;
  DWORD n = 0;
  while (folder[n] != 0 && n < MAX_PATH) ++n;
  if (n == 0 || n >= MAX_PATH) return FALSE;
  // Settings 374 and 375 must hold the path: refuse a folder that cannot give one before a file is made.
  const DWORD separator = folder[n - 1] == u'\\' ? 0 : 1;
  if (n + separator + kTempNameChars > UI_DOCPROP_PATH_CHARS) return FALSE;
  WCHAR made[MAX_PATH + 1] = {};
  if (GetTempFileNameW(folder, kTempPrefix, 0, made) == 0) return FALSE;
  DWORD length = 0;
  while (made[length] != 0) ++length;
  if (length > UI_DOCPROP_PATH_CHARS) {
    (void)DeleteFileW(made);
    return FALSE;
  }
  std::memcpy(path, made, (length + 1) * sizeof(WCHAR));
  return TRUE;
}

BOOL ui_MakeDocPropTempFileName(WCHAR* path, int)
{
  if (path == nullptr) return FALSE;
  path[0] = 0;
  WCHAR folder[MAX_PATH + 1] = {};
  DWORD n = GetTempPathW(MAX_PATH, folder);
  if (n == 0 || n >= MAX_PATH) n = GetWindowsDirectoryW(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) n = GetSystemDirectoryW(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) n = GetCurrentDirectoryW(MAX_PATH, folder);
  if (n == 0 || n >= MAX_PATH) return FALSE;
  // Without a temporary file the call fails: a fixed name on drive C would be shared by every job and user.
  return ui_MakeTempFileInFolder(folder, path);
}
