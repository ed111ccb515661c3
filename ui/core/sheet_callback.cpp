// The property-sheet callback of the device, document and fax-send sheets, the start and end of a sheet's
// state and session, the driver's forms, the saving of the device settings and the binding of the host.
#include "ui/core/sheet_callback.h"

#include <cstring>
#include <string>

#include "joboutput/fax_send_list.h"
#include "joboutput/monitor_register.h"
#include "settings/devmode_merge.h"
#include "settings/driver_context.h"
#include "settings/extension_blocks.h"
#include "settings/fax_temp_files.h"
#include "settings/model_db.h"
#include "settings/paper_list.h"
#include "settings/printer_data_chunks.h"
#include "settings/printer_data_store.h"
#include "settings/process_services.h"
#include "settings/setting_descriptors.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "settings/user_store.h"
#include "ui/core/page_registry.h"
#include "ui/core/pic_settings.h"
#include "ui/core/pic_summary.h"
#include "ui/core/printer_interface.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_pages.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/uiu_margin_checks.h"
#include "ui/core/uiu_values.h"
#include "ui/pages/paper_tooltips.h"
#include "win/shell.h"
#include "win/spooler.h"
#include "win/windows.h"
#if defined(MIREL_BUILD_FAX)
#include "ui/fax/fax_send_block.h"
#else
#include "ui/print/favorites_store.h"
#endif

namespace {

constexpr WORD kValidateOp = 2;
constexpr WORD kIdDmSize = 4;
// 2100 by 2970 tenths is 210 by 297 mm, the same sheet as the 210000 by 297000 thousandths below.
// The settings count in tenths and the spooler's forms in thousandths, so the two pairs differ by
// a factor of 100 and must be changed together.
constexpr LONG kDefaultUserPaperWidth = 2100;   // tenths of a millimetre
constexpr LONG kDefaultUserPaperLength = 2970;
constexpr LONG kUserSlotFormWidth = 210000;     // thousandths of a millimetre
constexpr LONG kUserSlotFormLength = 297000;
constexpr WORD kPaperRecordType = 10;
constexpr WORD kCustomPaperCode = 256;
// The second value is the first with bit 4 added. ui_SaveDeviceSettings passes it when the resync
// of the user identity reports a change.
constexpr WORD kUserInfoFlagsDevice = 1;
constexpr WORD kUserInfoFlagsDeviceChanged = 5;
constexpr int kChunkedPrinterData = 2;
constexpr WCHAR kHostLibrary[] = u"compstui.dll";
// The size value of the chunked PrinterData record: absent means nothing is stored.
constexpr WCHAR kPrinterDataSizeValue[] = u"PrinterDataSize";
constexpr LONG kIdsWarningCaption = 265;
constexpr int kSaveFailureChars = 1024;  // room for a full path and the reason

// Why a save failed, in words: the failures a person can do something about; any other code (the stores do not
// always leave theirs as the last error) is told as a store that cannot be written.
constexpr UINT kIdsReasonCannotWrite = 9417;
// One row maps a Win32 error to the string that explains it. ui_ShowSaveFailure starts from
// kIdsReasonCannotWrite and replaces it when a row matches, so a new reason needs just a row here
// and its string.
struct SaveFailureReason {
  DWORD error;
  UINT stringId;
};
// Several errors may share a string, but each error stands in one row. The search does not stop at
// a match, so with a duplicate the later row would win.
constexpr SaveFailureReason kSaveFailureReasons[] = {
    {ERROR_DISK_FULL, 9413}, {ERROR_ACCESS_DENIED, 9414}, {ERROR_FILE_EXISTS, 9415}, {ERROR_ALREADY_EXISTS, 9415},
    {ERROR_CANTWRITE, 9417}, {ERROR_WRITE_FAULT, 9418},   {ERROR_CANTOPEN, 9419},    {ERROR_CANTREAD, 9419},
    {ERROR_BADDB, 9420},
};
// A narrow string, unlike the library name above, because GetProcAddress takes export names as
// char text.
constexpr char kHostEntry[] = "CommonPropertySheetUIW";

// What a sheet's start allocates, freed however it ends.
struct BeginResources {
  DriverContext* context = nullptr;
  SessionSnapshot snapshot{};
  PRINTER_INFO_2W* printerInfo = nullptr;
  SheetState* state = nullptr;
  // Runs on success as well as on failure. ui_BeginSheetSession sets a pointer to null once it has
  // freed it or handed it on, and such a pointer is skipped here; forgetting that step would free
  // it twice.
  ~BeginResources()
  {
    if (printerInfo != nullptr) GlobalFree(printerInfo);
    (void)ui_FreeSnapshot(&snapshot);
    if (state != nullptr) {
#if defined(MIREL_BUILD_PRINT)
      // This also runs for a state whose start failed before fav_CreateFavoritesContext was
      // reached, so it has to accept a state without favorites. It comes before the state itself
      // is freed.
      fav_DestroyFavoritesContext(state);
#endif
      (void)sheet_FreeSheetState(&state);
    }
    if (context != nullptr) (void)mdb_CloseDriverContext(context);
  }
};

// The spooler's size of a form in thousandths of a millimetre; false when the form does not exist.
bool FormSize(HANDLE printer, LPCWSTR name, SIZEL* size)
{
  // The first call has no buffer and so fails on purpose; it is made for the byte count it leaves
  // in needed. A form that does not exist leaves the count at 0.
  DWORD needed = 0;
  (void)GetFormW(printer, name, 1, nullptr, 0, &needed);
  if (needed == 0) return false;
  auto* buffer = static_cast<BYTE*>(GlobalAlloc(GPTR, needed));
  if (buffer == nullptr) return false;
  const bool found = GetFormW(printer, name, 1, buffer, needed, &needed) != FALSE;
  // The size is copied out before the buffer goes. On failure the caller's size stays as it was.
  if (found) *size = reinterpret_cast<FORM_INFO_1W*>(buffer)->Size;
  GlobalFree(buffer);
  return found;
}

// Step 6 of the start: each user-defined paper's size from its spooler form, else A4.
bool LoadUserPaperSizes(HANDLE printer, void* printerData)
{
  // One missing form does not end the loop, it just leaves that slot at the default size. A name
  // that cannot be built or a setting that cannot be written fails the whole start.
  for (int slot = 0; slot < SHEET_USER_PAPER_SLOTS; ++slot) {
    WCHAR name[USER_PAPER_NAME_CHARS] = {};
    if (!ddm_FormatUserPaperName(slot, name)) return false;
    LONG width = kDefaultUserPaperWidth;
    LONG length = kDefaultUserPaperLength;
    SIZEL size{};
    if (FormSize(printer, name, &size)) {
      // From thousandths to tenths of a millimetre: a form 148000 wide is stored as 1480. The
      // division drops anything below a tenth.
      width = size.cx / 100;
      length = size.cy / 100;
    }
    // The slot number is added to the base id, so slot 2 writes base + 2 for the width and for the
    // length. The ids of the slots must therefore stay consecutive in both ranges.
    if (!ui_WriteSetting(nullptr, printerData, static_cast<WORD>(SHEET_SETTING_USER_PAPER_WIDTH + slot), DDM_USHORT,
                         width) ||
        !ui_WriteSetting(nullptr, printerData, static_cast<WORD>(SHEET_SETTING_USER_PAPER_LENGTH + slot),
                         DDM_USHORT, length)) {
      return false;
    }
  }
  return true;
}

// Step 12 of the start: the stored blocks from the document-property file, else from the user's registry or the
// printer data, else the defaults. Only one of our own temporary files is read as the document-property file.
bool LoadStoredBlocks(HANDLE printer, DriverContext* context, SessionSnapshot* snapshot)
{
  // The extension block lies directly behind the UI_DEVMODE_BYTES of the DEVMODE, in the same
  // settings buffer, so the loaders below fill it in place.
  void* extension = static_cast<BYTE*>(snapshot->settings) + UI_DEVMODE_BYTES;
#if defined(MIREL_BUILD_FAX)
  FaxSendBlock* fax = snapshot->fax;
#else
  // The print build has no send list; a null constant of the same name lets both builds share the
  // calls below.
  constexpr FaxSendBlock* fax = nullptr;
#endif
  const std::u16string file = ui_ReadTextSetting(snapshot->settings, SHEET_SETTING_DOCPROP_FILE);
  if (!file.empty() && store_IsQvfTempPath(file.c_str()) &&
      fjob_LoadBlocksWithSendList(printer, context, file.c_str(), SHEET_STORE_DOCPROP_FILE, fax, extension,
                                  &snapshot->tmbInfo, &snapshot->tmbLength, &snapshot->spInfo,
                                  &snapshot->spLength)) {
    return true;
  }
  // The named file was not one of ours or could not be loaded. Its name is cleared so that the
  // settings do not carry it further; an empty name needs no write.
  if (!file.empty() && !ui_WriteTextSetting(snapshot->settings, SHEET_SETTING_DOCPROP_FILE, u"")) return false;
  // Only a stored value of exactly 1 selects the user's registry. A setting that cannot be read,
  // or any other value, selects the printer data.
  LONG perUser = 0;
  const int store = ui_ReadSetting(snapshot->settings, nullptr, SHEET_SETTING_USER_BLOCKS, &perUser) && perUser == 1
                        ? SHEET_STORE_USER_REGISTRY
                        : SHEET_STORE_PRINTER_DATA;
  if (fjob_LoadBlocksWithSendList(printer, context, nullptr, store, fax, extension, &snapshot->tmbInfo,
                                  &snapshot->tmbLength, &snapshot->spInfo, &snapshot->spLength)) {
    return true;
  }
  // The last resort fills the extension block alone; the send list and the two info blocks are not
  // passed to it.
  return dmx_BuildDefaultExtensionBlock(printer, extension) != 0;
}

// The PROPSHEETUI_INFO_HEADER of GET_INFO_HEADER. The title is written into the host's title buffer.
void FillInfoHeader(int kind, LPARAM header, PROPSHEETUI_INFO_HEADER* out)
{
  if (out == nullptr) return;
  const HMODULE resource = sys_GetResourceModule();
  out->hInst = resource;
  LPCWSTR printerName = nullptr;
  // The header's type follows from the kind: the device sheet gets a DEVICEPROPERTYHEADER, the
  // others a DOCUMENTPROPERTYHEADER. Reading it as the wrong one would take the name from the
  // wrong offset.
  if (kind == SHEET_KIND_DEVICE) {
    if (const auto* device = reinterpret_cast<const DEVICEPROPERTYHEADER*>(header)) printerName = device->pszPrinterName;
  } else if (const auto* document = reinterpret_cast<const DOCUMENTPROPERTYHEADER*>(header)) {
    printerName = document->pszPrinterName;
  }
  std::u16string title;
#if defined(MIREL_BUILD_FAX)
  if (kind == SHEET_KIND_FAX_SEND) {
    out->Flags = SHEET_HEADER_FLAGS_FAX_SEND;
    // hIcon and IconID share a union in the header, so each kind of sheet sets just one of them,
    // to match its flags.
    out->hIcon = nullptr;
  } else {
    out->Flags = SHEET_HEADER_FLAGS;
    out->IconID = SHEET_ICON_ID;
  }
  WCHAR prefix[SHEET_TITLE_CHARS + 1] = {};
  // The buffer length given to LoadStringW includes the terminator, hence the extra character. If
  // the string cannot be loaded, the title is the printer name alone.
  if (resource != nullptr && LoadStringW(resource, SHEET_IDS_TITLE, prefix, SHEET_TITLE_CHARS + 1) > 0) title = prefix;
#else
  out->Flags = SHEET_HEADER_FLAGS;
  out->IconID = SHEET_ICON_ID;
#endif
  if (printerName != nullptr) title += printerName;
  // The cut keeps the copy below within SHEET_TITLE_CHARS characters and a terminator. Prefix and
  // name are joined first, so a long printer name loses its end and the prefix stays.
  if (title.size() > SHEET_TITLE_CHARS) title.resize(SHEET_TITLE_CHARS);
  // The host offers its own buffer for the title; without one the title is left to the host.
  if (out->pTitle != nullptr && !IS_INTRESOURCE(out->pTitle)) {
    // c_str() ends in a zero, and the + 1 copies it too: a title of 10 characters moves 22 bytes.
    std::memcpy(out->pTitle, title.c_str(), (title.size() + 1) * sizeof(WCHAR));
  }
}

// The pages of INIT: built, created and added in list order. False on any failure, a page the host refused
// included.
bool AddPages(int kind, PROPSHEETUI_INFO* info, SheetSession* session, LPFNPSPCALLBACKW pageCallback)
{
  SheetState* state = session->state;
  LONG noFaxPage = 0;
  // The fax page is wanted when the setting cannot be read, when it is 0, or when a document sheet
  // edits the user defaults, whatever the setting says. Only the fax build acts on the result.
  const bool faxPageFlag =
      !ui_ReadSetting(session->current.settings, nullptr, SHEET_SETTING_NO_FAX_PAGE, &noFaxPage) || noFaxPage == 0 ||
      (kind == SHEET_KIND_DOCUMENT && (state->sheetFlags & SHEET_FLAG_USER_DEFAULT_BIT) != 0);
#if defined(MIREL_BUILD_FAX)
  const int faxPage = faxPageFlag ? 1 : 0;
#else
  (void)faxPageFlag;
  const int faxPage = 0;
#endif
  const int modelType = mdb_GetModelType(state->driver->model);
  int capacity = 0;
  // The array belongs to this function and is freed at its end. capacity is the room in it, count
  // the descriptors that sheet_BuildPageList really put there, and tabs the property pages made
  // from those.
  const PageDescriptor** pages = sheet_CountPageList(kind, state, &capacity, faxPage, modelType);
  if (pages == nullptr) return false;
  int count = 0;
  int tabs = 0;
  PROPSHEETPAGEW* records = nullptr;
  bool ok = sheet_BuildPageList(kind, state, pages, capacity, faxPage, modelType, &count) != 0;
  if (ok) records = sheet_BuildPropertyPages(pages, state, count, &tabs);
  // A sheet without a single tab counts as a failure, so the allocation below is not asked for
  // zero bytes.
  ok = ok && records != nullptr && tabs > 0;
  if (ok) {
    // One zeroed handle for each tab, kept in the state. If adding stops halfway, the remaining
    // entries stay null.
    state->pageHandles = static_cast<HANDLE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(tabs) * sizeof(HANDLE)));
    ok = state->pageHandles != nullptr;
  }
  const auto host = reinterpret_cast<PFNCOMPROPSHEET>(info->pfnComPropSheet);
  ok = ok && host != nullptr;
  for (int i = 0; ok && i < tabs; ++i) {
    PROPSHEETPAGEW& record = records[i];
    record.dwFlags |= PSP_USECALLBACK;
    record.hInstance = sys_GetResourceModule();
    // Each page receives the same session through lParam, so all tabs work on one set of current
    // settings. The session must outlive the pages.
    record.lParam = reinterpret_cast<LPARAM>(session);
    record.pfnCallback = pageCallback;
    HPROPSHEETPAGE page = CreatePropertySheetPageW(&record);
    if (page == nullptr) {
      ok = false;
      break;
    }
    const LONG_PTR added = host(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE, reinterpret_cast<LPARAM>(page), 0);
    // The host's answer is stored before it is tested, so a refused page leaves a null entry.
    // Pages added before it belong to the host and are not destroyed here.
    state->pageHandles[i] = reinterpret_cast<HANDLE>(added);
    if (added == 0) {
      // Not the host's: released here.
      DestroyPropertySheetPage(page);
      ok = false;
    }
  }
  if (ok) {
    (void)sheet_LoadHelpFilePath(state);
    // The registry takes descriptors by value.
    auto* copies = static_cast<PageDescriptor*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(count) * sizeof(PageDescriptor)));
    // The copies are counted by count, not by tabs, because the registry holds descriptors and not
    // property pages.
    ok = copies != nullptr;
    // pages holds pointers, so each descriptor is copied out into one flat array for the registry.
    for (int i = 0; ok && i < count; ++i) copies[i] = *pages[i];
    if (ok) state->registry = sheet_CreatePageRegistry(copies, count);
    ok = ok && state->registry != nullptr;
    if (copies != nullptr) GlobalFree(copies);
  }
  // CreatePropertySheetPageW has made its own copy of each record, so the array can go although
  // the pages live on.
  if (records != nullptr) GlobalFree(records);
  GlobalFree(pages);
  return ok;
}

// Takes over the session: on failure it is destroyed here and the caller must not touch it again,
// on success info->UserData holds it until DESTROY.
LONG InitSheet(int kind, PROPSHEETUI_INFO* info, SheetSession* session, LPARAM header, LPFNPSPCALLBACKW pageCallback)
{
  sys_AcquireResourceModule();
  SheetState* state = session->state;
  bool ok = true;
  bool comStarted = false;
  // ui_BeginSheetSession has closed the context it loaded with, so the sheet opens one of its own
  // for the pages to use.
  if (state->driver == nullptr) {
    state->driver = mdb_OpenDriverContext(state->printer);
    ok = state->driver != nullptr;
  }
  if (ok) {
    // The host's function and handle are kept in the state, so that code running after INIT can
    // reach the host without the info record.
    state->hostFunction = info->pfnComPropSheet;
    state->hostHandle = info->hComPropSheet;
    if (kind == SHEET_KIND_DEVICE) {
      const auto* device = reinterpret_cast<const DEVICEPROPERTYHEADER*>(header);
      state->sheetFlags = SHEET_FLAGS_DEVICE;
      // The no-permission flag is turned round into mayEdit. ui_SaveDeviceSettings later reads it
      // to decide what it may write.
      state->mayEdit = (device->Flags & DPS_NOPERMISSION) == 0 ? 1 : 0;
    } else {
      const auto* document = reinterpret_cast<const DOCUMENTPROPERTYHEADER*>(header);
      state->mayEdit = (document->fMode & UI_DM_NOPERMISSION) == 0 ? 1 : 0;
      if (kind == SHEET_KIND_FAX_SEND) state->sheetFlags = SHEET_FLAGS_FAX_SEND;
      else state->sheetFlags = (document->fMode & UI_DM_USER_DEFAULT) != 0 ? SHEET_FLAGS_USER_DEFAULT : SHEET_FLAGS_DOCUMENT;
    }
    ok = sheet_LoadModelCapabilities(state, state->driver->model) != 0;
  }
  if (ok) {
    (void)sheet_LoadMeasurementSystem(state);
    (void)sheet_ClearStartupCheckDone(state);
    (void)sheet_DetectAuthComponent(state, state->driver->model);
    // The result is kept because CoUninitialize must balance each successful call. S_FALSE, for a
    // thread already initialized, is also not negative and needs its balance too.
    state->comResult = CoInitialize(nullptr);
    comStarted = state->comResult >= 0;
#if defined(MIREL_BUILD_PRINT)
    // A forms list that cannot be built (a model paper whose spooler form was deleted, forms that cannot be read)
    // leaves the sheets with the model's own papers, as with the forms database off: the device settings never
    // keep the document sheets from opening.
    if (kind == SHEET_KIND_DOCUMENT) {
      (void)cfg_BuildPaperFormList(state->printer, state->driver, session->current.printerData);
    }
#endif
  }
  ok = ok && AddPages(kind, info, session, pageCallback);
  if (!ok) {
    // Every failure frees the session; the host destroys the pages it was given.
    if (state->registry != nullptr) (void)sheet_FreePageRegistry(state->registry);
    state->registry = nullptr;
    // The local flag is used because a failure before CoInitialize has nothing to balance.
    if (comStarted) CoUninitialize();
    ui_DestroySheetSession(session);
    sys_ReleaseResourceModule();
    return UI_RESULT_FAILED;
  }
  // Set on success alone. Later reasons read the session from here, so this pointer is the link
  // between INIT and DESTROY.
  info->UserData = reinterpret_cast<ULONG_PTR>(session);
  info->Result = 0;
  return 1;
}

// Undoes InitSheet. Whatever reads the settings or the state has to run first, since
// ui_DestroySheetSession frees both. Callers must clear info->UserData afterwards.
void DestroySheet(SheetSession* session)
{
  SheetState* state = session->state;
#if defined(MIREL_BUILD_PRINT)
  // Needs the settings, the printer data and the state still alive, so it comes before everything
  // else.
  fav_StoreLastAppliedSettings(state, session->current.settings, session->current.printerData,
                               session->current.spInfo, session->current.spLength, state->applied);
#endif
  (void)sheet_FreePageRegistry(state->registry);
  state->registry = nullptr;
  // Copied out now, because the state that holds comResult is gone by the time COM is closed.
  const bool com = state->comResult >= 0;
  ui_DestroySheetSession(session);
  if (com) CoUninitialize();
  sys_ReleaseResourceModule();
}

}  // namespace

// The window and the message are ignored. For PSPCB_CREATE a nonzero answer lets the page be
// created and zero would keep it off the sheet.
UINT ui_KeepPageCallback(HWND, UINT, PROPSHEETPAGEW* page)
{
  return static_cast<UINT>(util_StubTrue(page));
}

// Builds the settings in layers: the printer's default DEVMODE, the stored PrinterData, the
// caller's DEVMODE merged over them, then the user paper sizes and the stored blocks. Returns null
// on any failure, with everything allocated so far freed. The mode argument is not used.
SheetSession* ui_BeginSheetSession(HANDLE printer, const DEVMODEW* input, DWORD)
{
  BeginResources r;
  r.context = mdb_OpenDriverContext(printer);
  if (r.context == nullptr || !ui_InitSnapshot(&r.snapshot)) return nullptr;
  LONG size = UI_DEVMODE_BYTES;
  LONG converted = 0;
  r.printerInfo = dmx_GetPrinterDefaultDevmode(printer, r.context, static_cast<DEVMODEW*>(r.snapshot.settings), &size,
                                               &converted);
  if (r.printerInfo == nullptr) return nullptr;
  // The name is copied because the printer info is freed shortly after. Until the state takes the
  // copy, no line may return early: the one exit in between, where the state is missing, frees it
  // by hand.
  WCHAR* printerName = sheet_CopyText(r.printerInfo->pPrinterName);
  if (printerName == nullptr) return nullptr;
  // The result is only remembered here, so that the printer info is freed on both outcomes.
  const bool loaded = store_LoadPrinterData(printer, r.snapshot.printerData, r.context) != 0;
  GlobalFree(r.printerInfo);
  r.printerInfo = nullptr;
  // The sheet is refused rather than opened on an empty PrinterData.
  bool ok = loaded;
  if (ok && input != nullptr) {
    // The caller's DEVMODE is read only within the bytes it declares.
    const CallerDevmode copy(input);
    // A DEVMODE that is absent or whose dmSize does not pass is ignored, and the sheet opens on
    // the printer's defaults. Once accepted, a merge that fails refuses the sheet.
    if (copy.Present() && ddm_ValidateSetting(r.context, kIdDmSize, copy.Record(), r.snapshot.printerData, kValidateOp)) {
      ok = ddm_MergeDevmode(r.context, static_cast<SettingsRecord*>(r.snapshot.settings),
                            reinterpret_cast<const DEVMODEW*>(copy.Record()), r.snapshot.printerData, printer,
                            kValidateOp) != 0;
    }
  }
  // Runs before LoadUserPaperSizes, which looks the forms up by name. The result is ignored,
  // because adding forms needs rights that a plain user may not have, and missing ones fall back
  // to the default size.
  if (ok) (void)ui_AddDriverForms(printer, r.context);
  ok = ok && LoadUserPaperSizes(printer, r.snapshot.printerData);
  WORD type = 0;
  LONG valueSize = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  // True only when a default exists, is of the BOOL type and is not 0; without the type check the
  // bytes in the slot could be read as something else.
  const bool monitorDefault = ok &&
                              ddm_GetSettingDefault(r.context, SHEET_SETTING_MONITOR_DEFAULT, &type, &valueSize, slot) ==
                                  DDM_DEFAULT_FOUND &&
                              type == DDM_BOOL && ddm_TypedValueAsInt(type, slot) != 0;
  WCHAR* root = nullptr;
  ok = ok && mdb_ReadHeaderString(r.context->model, SHEET_MODEL_REGISTRY_ROOT_ITEM, 0, &root) == MDB_OK && root != nullptr;
  if (ok) r.state = sheet_CreateSheetState();
  // Catches every earlier failure as well as a failed creation, since the state is created only
  // while ok holds.
  if (r.state == nullptr) {
    GlobalFree(printerName);
    if (root != nullptr) mdb_FreeBlock(root);
    return nullptr;
  }
  r.state->printer = printer;
  // From here the name goes with the state, so the returns below do not free it separately.
  r.state->printerName = printerName;
  // jmon_IsMonitorAvailable is asked only when the model's default allows a monitor.
  r.state->monitorAvailable = monitorDefault && jmon_IsMonitorAvailable() ? 1 : 0;
  r.state->registryRoot = sheet_CopyText(root);
  mdb_FreeBlock(root);
  if (r.state->registryRoot == nullptr) return nullptr;
  if (sheet_CachePortName(r.state) != SHEET_PORT_CACHED) return nullptr;
#if defined(MIREL_BUILD_PRINT)
  if (!fav_CreateFavoritesContext(r.state)) return nullptr;
#endif
  store_CleanFaxTempFiles(r.context, nullptr, nullptr);
  if (!LoadStoredBlocks(printer, r.context, &r.snapshot)) return nullptr;
  (void)mdb_CloseDriverContext(r.context);
  // Cleared so that the destructor does not close the context a second time.
  r.context = nullptr;
  SheetSession* session = ui_CreateSheetSession(nullptr, r.state, &r.snapshot, nullptr);
  // The new session now owns the state. If no session came back, the pointer stays set and the
  // destructor frees the state.
  if (session != nullptr) r.state = nullptr;
  return session;
}

// Accepts null, and a session whose state is null. The tooltips, warnings and images hang on the
// state, so they are released before it, and the session itself goes last.
void ui_DestroySheetSession(SheetSession* session)
{
  if (session == nullptr) return;
  if (session->state != nullptr) {
#if defined(MIREL_BUILD_PRINT)
    fav_DestroyFavoritesContext(session->state);
#endif
    (void)msg_FreeWarningPair(&session->state->warnings);
    (void)pic_FreeSummaryTooltips(session->state);
    (void)dlg_FreeTrayTooltips(session->state);
    pic_ReleaseColorBalanceImage(session->state);
    (void)sheet_FreeSheetState(&session->state);
  }
  (void)ui_FreeSheetSession(&session);
}

// Shared by the sheets: INIT creates the session and the other reasons find it in info->UserData.
// It answers 1 when handled, UI_RESULT_FAILED on failure, and 0 for SET_RESULT, which leaves the
// result to the calling wrapper.
LONG ui_PropertySheetCallback(int kind, PROPSHEETUI_INFO* info, LPARAM lParam, LPARAM header,
                              LPFNPSPCALLBACKW pageCallback)
{
  if (info == nullptr) return UI_RESULT_FAILED;
  SheetSession* session = nullptr;
  if (info->Reason == PROPSHEETUI_REASON_INIT) {
    if (header == 0) return UI_RESULT_FAILED;
    if (kind == SHEET_KIND_DEVICE) {
      // The device sheet has no caller's DEVMODE to merge, so null is passed and the printer's own
      // defaults stand.
      session = ui_BeginSheetSession(reinterpret_cast<const DEVICEPROPERTYHEADER*>(header)->hPrinter, nullptr, 0);
    } else {
      const auto* document = reinterpret_cast<const DOCUMENTPROPERTYHEADER*>(header);
      session = ui_BeginSheetSession(document->hPrinter, document->pdmIn, document->fMode);
    }
  } else {
    session = reinterpret_cast<SheetSession*>(info->UserData);
  }
  // Covers a start that failed as well as a call that comes after DESTROY has cleared UserData.
  if (session == nullptr) return UI_RESULT_FAILED;
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT:
      return InitSheet(kind, info, session, header, pageCallback);
    case PROPSHEETUI_REASON_GET_INFO_HEADER:
      FillInfoHeader(kind, header, reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam));
      return 1;
    case PROPSHEETUI_REASON_DESTROY:
      DestroySheet(session);
      // Without this a later call would find a pointer to the freed session.
      info->UserData = 0;
      return 1;
    case PROPSHEETUI_REASON_SET_RESULT:
      return 0;
    default:
      return UI_RESULT_FAILED;
  }
}

// Adds a spooler form for each model paper that has none yet. One form that cannot be added turns
// the result to 0, but the remaining papers are still tried.
int ui_AddDriverForms(HANDLE printer, DriverContext* context)
{
  if (context == nullptr) return 0;
  int result = 1;
  // Positions count from 1, and the first one that gives no record ends the list.
  for (WORD position = 1;; ++position) {
    ModelRecord* record = nullptr;
    if (mdb_GetRecordAt(MDB_FULL, context->model, context->linked, kPaperRecordType, position, &record) != MDB_OK ||
        record == nullptr) {
      break;
    }
    const auto* paper = static_cast<const MdbPaper*>(record);
    const int code = paper->id;
    // The custom paper has no form of its own and is passed over.
    if (code != kCustomPaperCode) {
      const bool userSlot = ddm_IsUserPaperSlot(code) != FALSE;
      WCHAR userName[USER_PAPER_NAME_CHARS] = {};
      if (userSlot) (void)ddm_FormatUserPaperName(ddm_UserPaperSlotIndex(code), userName);
      // User slots take their name from the same formatter that LoadUserPaperSizes uses, so the
      // form added here is the one it finds.
      const std::u16string name = userSlot ? std::u16string(userName) : paper->name;
      SIZEL existing{};
      // A form that already exists is left alone. That keeps the size a user slot was given
      // earlier, instead of setting it back to A4 each time a sheet opens.
      if (!name.empty() && !FormSize(printer, name.c_str(), &existing)) {
        MdbSizePair size{}, first{}, second{};
        (void)mdb_GetPaperSize(record, &size);
        (void)mdb_GetPaperMargins(record, &first, &second);
        FORM_INFO_1W form{};
        form.Flags = FORM_PRINTER;
        form.pName = const_cast<LPWSTR>(name.c_str());
        // The model's tenths become the spooler's thousandths: a width of 2159 gives 215900. User
        // slots start at A4.
        form.Size.cx = userSlot ? kUserSlotFormWidth : static_cast<LONG>(size.width) * 100;
        form.Size.cy = userSlot ? kUserSlotFormLength : static_cast<LONG>(size.length) * 100;
        form.ImageableArea.left = static_cast<LONG>(first.width) * 100;
        form.ImageableArea.top = static_cast<LONG>(second.length) * 100;
        // Right and bottom are positions measured from the left and top edges, not margin widths.
        // With a form 210000 wide and a right margin of 42 tenths, right is 210000 - 4200 =
        // 205800.
        form.ImageableArea.right = form.Size.cx - static_cast<LONG>(second.width) * 100;
        form.ImageableArea.bottom = form.Size.cy - static_cast<LONG>(first.length) * 100;
        if (!AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&form))) result = 0;
      }
    }
    // Each record is freed before the next is fetched, also for papers that were skipped. The form
    // name is a separate copy.
    mdb_FreeRecord(&record, MDB_TYPE_OWN);
  }
  return result;
}

// Returns TRUE when nothing failed, otherwise FALSE with the first failure as the last error,
// ready for ui_ShowSaveFailure. The order is check of the stored version, user settings, printer
// data, directory service; each save runs only if those before it succeeded.
BOOL ui_SaveDeviceSettings(SheetSession* session)
{
  if (session == nullptr || session->state == nullptr) return FALSE;
  SheetState* state = session->state;
  void* printerData = session->current.printerData;
  // The first step that failed, with its error: the message the person sees says what was not saved and why.
  BOOL ok = TRUE;
  DWORD firstError = ERROR_SUCCESS;
  const auto failed = [&](DWORD error) {
    // Later failures do not replace the first. An error of 0 becomes ERROR_WRITE_FAULT, so a
    // failure is not reported with a success code.
    if (ok) firstError = error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT;
    ok = FALSE;
  };
  auto* info1 = reinterpret_cast<PRINTER_INFO_1W*>(util_AllocPrinterInfo(state->printer, 1));
  if (info1 == nullptr) {
    // Without the printer's name nothing can be saved, but what the directory service shows is still published
    // through the sheet's own handle.
    failed(GetLastError());
    if (state->mayEdit != 0) (void)ui_PublishDsDriverCapabilities(state->printer, printerData);
  } else {
    HANDLE opened = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    // The sheet's own handle may carry fewer rights, so one with full access is tried first. When
    // that is refused, the work goes on with the sheet's handle and each save shows for itself
    // whether it may write.
    if (!OpenPrinterW(info1->pName, &opened, &all)) opened = nullptr;
    HANDLE printer = opened != nullptr ? opened : state->printer;
    // A PrinterData stored by a newer driver is left as it is, and so is everything else. A store that cannot
    // be read now may hold one: nothing is written over what was not read.
    bool newerStored = false;
    DWORD sizeValue = 0;
    DWORD needed = 0;
    const DWORD sizeRead = GetPrinterDataW(printer, kPrinterDataSizeValue, nullptr,
                                           reinterpret_cast<BYTE*>(&sizeValue), sizeof sizeValue, &needed);
    // No stored value means nothing can be overwritten, and ERROR_MORE_DATA means a value is there
    // and readable but larger than a DWORD. Any other error, such as ERROR_ACCESS_DENIED, counts
    // as unread and stops the saving.
    const bool unread = sizeRead != ERROR_SUCCESS && sizeRead != ERROR_FILE_NOT_FOUND && sizeRead != ERROR_MORE_DATA;
    if (unread) failed(sizeRead);
    DWORD size = UI_PRINTER_DATA_BYTES;
    void* stored = GlobalAlloc(GPTR, UI_PRINTER_DATA_BYTES);
    if (!unread && stored != nullptr && store_GetChunkedData(printer, kChunkedPrinterData, stored, &size)) {
      LONG storedVersion = 0, ownVersion = 0;
      // Both versions must be readable for the comparison to count. Stored 5 against own 4 skips
      // the saving; equal versions go on. Skipping is not a failure, so the function then returns
      // TRUE with nothing written.
      newerStored = ui_ReadSetting(nullptr, stored, SHEET_SETTING_DRIVER_VERSION, &storedVersion) &&
                    ui_ReadSetting(nullptr, printerData, SHEET_SETTING_DRIVER_VERSION, &ownVersion) &&
                    storedVersion > ownVersion;
    }
    if (stored != nullptr) GlobalFree(stored);
    if (!newerStored && !unread) {
      int changed = 0;
      const WORD flags = store_ResyncUserIdentity(printer, state->driver, printerData, &changed) && changed != 0
                             ? kUserInfoFlagsDeviceChanged
                             : kUserInfoFlagsDevice;
      // The first save that fails ends the saving: the person is told that the change was not kept, and no
      // part of it is kept behind that message.
      UserSettingInfo user{};
      // Clears what an earlier call left behind. If the stores fail without setting an error,
      // failed() then sees 0 and puts in its own code, not a stale one.
      SetLastError(ERROR_SUCCESS);
      if (!store_CollectUserSettings(printer, state->driver, printerData, &user) ||
          !store_SaveUserSettingInfo(printer, state->driver, &user, flags)) {
        failed(GetLastError());
      }
      // A read-only sheet writes only the driver's marker value, so only an editable one can fail here.
      const BOOL save = state->mayEdit != 0 ? TRUE : FALSE;
      SetLastError(ERROR_SUCCESS);
      // The printer data is passed on in both modes, but its failure counts only when save is
      // TRUE.
      if (ok && !store_SavePrinterData(printer, printerData, state->driver, save) && save) failed(GetLastError());
      // A read-only sheet publishes nothing for the directory service either.
      SetLastError(ERROR_SUCCESS);
      if (ok && state->mayEdit != 0 && !ui_PublishDsDriverCapabilities(state->printer, printerData)) {
        failed(GetLastError());
      }
    }
    // Only the handle opened here is closed; the sheet's own stays open for the sheet.
    if (opened != nullptr) ClosePrinter(opened);
    GlobalFree(info1);
  }
  // Done last, because the cleanup calls above may change the last error.
  if (!ok) SetLastError(firstError);
  return ok;
}

// Builds the message in two steps: the reason is loaded first and then set into the main text
// behind the name of what was not saved. If either text cannot be built, no message appears.
void ui_ShowSaveFailure(HWND owner, UINT stringId, LPCWSTR what, DWORD error)
{
  UINT reason = kIdsReasonCannotWrite;
  for (const SaveFailureReason& row : kSaveFailureReasons) {
    if (row.error == error) reason = row.stringId;
  }
  WCHAR* because = nullptr;
  WCHAR* text = nullptr;
  if (uiu_FormatResourceString(nullptr, &because, kSaveFailureChars, reason, {}) != 0 &&
      because != nullptr &&
      uiu_FormatResourceString(nullptr, &text, kSaveFailureChars, stringId, {what != nullptr ? what : u"", because}) !=
          0 &&
      text != nullptr) {
    (void)uiu_ShowMessage(owner, kIdsWarningCaption, nullptr, MB_ICONWARNING, UIU_NO_STRING, text);
  }
  if (because != nullptr) GlobalFree(because);
  if (text != nullptr) GlobalFree(text);
}

// Binds the host at run time and returns its answer, or UI_RESULT_FAILED when the library or its
// entry is missing. In those two cases *result is left untouched.
LONG ui_RunCommonPropertySheet(HWND owner, PFNPROPSHEETUI callback, LPARAM lParam, DWORD* result)
{
  HMODULE host = LoadLibraryW(kHostLibrary);
  if (host == nullptr) return UI_RESULT_FAILED;
  const auto entry =
      reinterpret_cast<PFNCOMMONPROPERTYSHEETUIW>(reinterpret_cast<void*>(GetProcAddress(host, kHostEntry)));
  LONG answer = UI_RESULT_FAILED;
  if (entry != nullptr) {
    DWORD local = 0;
    // The host writes into a local, so the caller may pass null for result.
    answer = entry(owner, callback, lParam, &local);
    if (result != nullptr) *result = local;
  }
  // The library is released only after the entry has returned, since its code runs for as long as
  // the sheet is open.
  FreeLibrary(host);
  return answer;
}

#if defined(MIREL_BUILD_FAX)

// With DM_PROMPT it shows the sheet, without it the documents' properties are merged silently. A
// negative answer is a failure; otherwise the return is the sheet's result, such as CPSUI_OK.
LONG ui_ShowFaxSendSheet(HWND owner, HANDLE printer, LPCWSTR title, void* output, DEVMODEW* input, DWORD mode)
{
  WCHAR name[UI_DOCPROP_PATH_CHARS + 1] = {};
  // A longer title is cut at UI_DOCPROP_PATH_CHARS; the zeroed array has one more place, so the
  // name stays terminated. A null title gives an empty name.
  for (DWORD i = 0; title != nullptr && i < UI_DOCPROP_PATH_CHARS && title[i] != 0; ++i) name[i] = title[i];
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.hPrinter = printer;
  header.pszPrinterName = name;
  header.pdmIn = input;
  header.pdmOut = static_cast<PDEVMODEW>(output);
  header.fMode = mode;
  if ((mode & DM_PROMPT) == 0) return ui_MergeDocumentProperties(&header);
  // cbOut tells whether an OK wrote the settings (and the recipients) out.
  header.cbOut = 0;
  DWORD result = 0;
  // The header lives on this stack frame and the callback reads and writes it through lParamInit,
  // which holds because the call returns only when the sheet has closed.
  const LONG answer =
      ui_RunCommonPropertySheet(owner, ui_FaxSendSheetCallback, reinterpret_cast<LPARAM>(&header), &result);
  if (answer < 0) return answer;
  // An OK that was to deliver settings but did not fill cbOut is turned into a failure, so the
  // caller does not use an output buffer that was not written.
  if (static_cast<LONG>(result) == CPSUI_OK && (mode & (DM_UPDATE | DM_COPY)) != 0 &&
      header.cbOut != SESSION_SETTINGS_BYTES) {
    return UI_RESULT_FAILED;
  }
  return static_cast<LONG>(result);
}

// Serves two uses: with a null info, lParam is a document header to merge without a sheet;
// otherwise it is the host's callback. The common callback runs first, and SET_RESULT, which it
// answers with 0, is completed here.
LONG ui_FaxSendSheetCallback(PROPSHEETUI_INFO* info, LPARAM lParam)
{
  if (info == nullptr) {
    return lParam != 0 ? ui_MergeDocumentProperties(reinterpret_cast<DOCUMENTPROPERTYHEADER*>(lParam))
                       : UI_RESULT_FAILED;
  }
  if (info->lParamInit == 0) return UI_RESULT_FAILED;
  const LONG answer =
      ui_PropertySheetCallback(SHEET_KIND_FAX_SEND, info, lParam, info->lParamInit, ui_KeepPageCallback);
  if (answer != 0 || info->Reason != PROPSHEETUI_REASON_SET_RESULT) return answer;
  auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info->lParamInit);
  auto* session = reinterpret_cast<SheetSession*>(info->UserData);
  const auto* result = reinterpret_cast<const SETRESULT_INFO*>(lParam);
  // A missing result record is taken as a cancel. Anything but OK skips the writing and is just
  // passed on.
  const LRESULT value = result != nullptr ? result->Result : CPSUI_CANCEL;
  if (value == CPSUI_OK && (header->fMode & (DM_UPDATE | DM_COPY)) != 0) {
    if (header->pdmOut == nullptr) {
      // This path ends the session at once. Clearing UserData makes a later DESTROY find no
      // session, so it is not freed twice.
      DestroySheet(session);
      info->UserData = 0;
      return UI_RESULT_FAILED;
    }
    WCHAR path[MAX_PATH + 1] = {};
    // OK fails, and the file goes, when the recipients cannot be written: the person is told which file could
    // not be written and why, and the fax is not sent (the start of the document fails; it was not cancelled).
    if (!ui_MakeDocPropTempFileName(path, UI_TEMP_KIND_FAX_SEND)) {
      // Taken before GetTempPathW, which may change the last error.
      const DWORD error = GetLastError();
      WCHAR folder[MAX_PATH + 1] = {};
      // The return is a length. 0 is a failure and a value of MAX_PATH or more means that the path
      // did not fit; in both cases the message names no folder.
      const DWORD n = GetTempPathW(MAX_PATH, folder);
      ui_ShowSaveFailure(GetActiveWindow(), SHEET_IDS_SEND_LIST_NOT_SAVED, n != 0 && n < MAX_PATH ? folder : u"",
                         error);
      return UI_RESULT_FAILED;
    }
    SetLastError(ERROR_SUCCESS);
    // The path is written into the settings before they are copied to pdmOut below, so the
    // settings handed to the caller name the file that holds the recipients.
    if (!ui_WriteTextSetting(session->current.settings, SHEET_SETTING_FAX_JOB_FILE, path) ||
        !fax_SaveRecipientList(session->state->printer, nullptr, path, session->current.fax)) {
      // Read before the file is deleted, since DeleteFileW may replace the error that the message
      // has to explain.
      const DWORD error = GetLastError();
      (void)DeleteFileW(path);
      ui_ShowSaveFailure(GetActiveWindow(), SHEET_IDS_SEND_LIST_NOT_SAVED, path, error);
      return UI_RESULT_FAILED;
    }
    // Reached only once the file is complete; the failed paths above delete it or never had it, so
    // they register nothing.
    store_RegisterFaxTempFile(session->state->driver, session->owner, path, UI_TEMP_KIND_FAX_SEND);
    // pdmOut must have room for all SESSION_SETTINGS_BYTES, the DEVMODE and the extension block
    // behind it; nothing here checks the size of the caller's buffer.
    std::memcpy(header->pdmOut, session->current.settings, SESSION_SETTINGS_BYTES);
    // Set after the copy, as the sign that ui_ShowFaxSendSheet looks for when the sheet returns
    // OK.
    header->cbOut = SESSION_SETTINGS_BYTES;
  }
  info->Result = static_cast<ULONG_PTR>(value);
  return 1;
}

#endif
