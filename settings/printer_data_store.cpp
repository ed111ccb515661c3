// PrinterData load (user settings, printer id, upgrade, defaults, enforced values), save, the user-mode driver
// value, the GetUpgradedPrinterData export and the spooler forms helpers.
#include "settings/printer_data_store.h"

#include "settings/default_settings.h"
#include "settings/version_conversion.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "settings/driver_context.h"
#include "settings/model_config.h"
#include "settings/model_db.h"
#include "settings/printer_data_chunks.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "settings/trace_log.h"
#include "settings/user_store.h"
#include "win/error.h"
#include "win/memory.h"
#include "win/registry.h"
#include "win/spooler.h"

namespace {

constexpr DWORD kHeaderBytes = 6;  // record size, driver version, format version
// Byte offsets into a stored record, which opens with three 16-bit words: the record size at 0,
// then these two.
constexpr size_t kDriverVersionOffset = 2;
constexpr size_t kFormatVersionOffset = 4;
constexpr WORD kIdConvertUserSettings = 5163;
constexpr WORD kPaperSettingId = 8;

// Copies the word out instead of casting, so the offset need not be aligned. The caller must know
// that offset + 2 bytes exist; the load checks kHeaderBytes before any call.
WORD ReadWord(const BYTE* bytes, size_t offset)
{
  WORD v = 0;
  std::memcpy(&v, bytes + offset, sizeof v);
  return v;
}

// A second handle on the printer with full access; null when it cannot be opened.
HANDLE OpenWithFullAccess(HANDLE printer, DWORD* error)
{
  *error = ERROR_SUCCESS;
  // A second handle is opened by printer name, so the name is first asked of the spooler through
  // the handle at hand.
  BYTE* info = util_AllocPrinterInfo(printer, 1);
  if (info == nullptr) {
    *error = GetLastError();
    return nullptr;
  }
  PRINTER_INFO_1W p1;
  std::memcpy(&p1, info, sizeof p1);
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE second = nullptr;
  if (p1.pName == nullptr || !OpenPrinterW(p1.pName, &second, &all)) {
    *error = GetLastError();
    second = nullptr;
  }
  // p1.pName points into this block, so the block must outlive OpenPrinterW. The error code was
  // saved above, before this call could disturb it.
  GlobalFree(info);
  return second;
}

// Brings the stored record's user blocks in line with the per-user store (failures do not stop the load).
void MergeUserSettings(HANDLE printer, HANDLE writer, bool mayWrite, DriverContext* context, BYTE* stored)
{
  const WORD driverVersion = ReadWord(stored, kDriverVersionOffset);
  BYTE slot[kDdmValueSlotBytes] = {};
  WORD type = 0;
  LONG size = 0;
  // Conversion is asked for when two things hold: the record carries the current driver version,
  // and setting 5163 can be read from it with a first byte of 1. A failed read counts as not
  // flagged.
  const bool flagged = ddm_GetSettingById(kIdConvertUserSettings, nullptr, stored, &type, &size, slot) == DDM_OK &&
                       slot[0] == 1;
  const int convert = driverVersion == kDriverVersion && flagged ? 1 : 0;
  BYTE id[STORE_PRINTER_ID_BYTES];
  UserSettingInfo info{};
  if (driverVersion >= STORE_USER_SPLIT_VERSION) {
    // A missing printer id is made and stored before the user's blocks are loaded. Without write
    // access no id is made, as it could not be kept for the next load.
    if (!store_ReadPrinterId(printer, id) && mayWrite && store_MakePrinterId(printer, id))
      (void)store_WritePrinterId(writer, id);
    if (store_LoadUserSettingInfo(writer, context, &info, USI_ALL_BLOCKS, convert))
      (void)store_ApplyUserSettings(stored, &info, USI_ALL_BLOCKS);
    return;
  }
  // Records written before user settings were split out carry them: they seed the user's copy once.
  if (store_ReadPrinterId(printer, id) && store_HasUserSettingInfo(writer, context)) {
    // A user copy already exists, so it replaces the older blocks in the record; collecting again
    // here would overwrite the user's later choices with the record's.
    if (store_LoadUserSettingInfo(writer, context, &info, USI_ALL_BLOCKS, convert))
      (void)store_ApplyUserSettings(stored, &info, USI_ALL_BLOCKS);
    return;
  }
  // Here the data flows the other way: the blocks are read out of the record and saved for the
  // user, and the record needs no change.
  if (store_CollectUserSettings(writer, context, stored, &info))
    (void)store_SaveUserSettingInfo(writer, context, &info, USI_ALL_BLOCKS);
}

}  // namespace

int store_BuildDefaultPrinterData(DriverContext* context, void* printerData)
{
  if (context == nullptr || printerData == nullptr) return 0;
#if defined(MIREL_BUILD_RENDER)
  // The renderer carries no dictionary to build defaults from: it needs the printer's stored record.
  return 0;
#else
  // The defaults come from the builder of a whole settings record; only its PrinterData part is kept.
  std::vector<BYTE> settings(kSettingsRecordSize);
  return ddm_BuildDefaultSettings(context, settings.data(), printerData, u"DummyName") != 0 ? 1 : 0;
#endif
}

// Failure is -1 and any other value is success, so callers must compare with -1 and not test for
// zero.
int store_UpgradeStoredPrinterData(const BYTE* stored, DWORD storedBytes, void* output, DriverContext* context)
{
  if (stored == nullptr || output == nullptr) return -1;
#if defined(MIREL_BUILD_RENDER)
  // Converting an older record needs the dictionary, which the renderer does not carry.
  (void)storedBytes;
  (void)context;
  return -1;
#else
  return dmx_UpgradePrinterData(stored, storedBytes, output, context);
#endif
}

// Tries the sources in order: the stored record with the user's blocks merged in, copied if its
// format is current and converted if not, then the defaults. Enforced administrator values go on
// last, over whichever source won. Returns 1 with printerData filled, else 0.
int store_LoadPrinterData(HANDLE printer, void* printerData, DriverContext* context)
{
  if (printer == nullptr || printerData == nullptr || context == nullptr) return 0;
  int result = 0;
  DWORD storedBytes = 0;
  // The null buffer makes this a size query. A value too short for the six header bytes is treated
  // as absent, because the version words could not be read from it.
  if (store_GetChunkedData(printer, STORE_KIND_PRINTER_DATA, nullptr, &storedBytes) && storedBytes >= kHeaderBytes) {
    // The buffer covers at least a full current record, with zeros after a shorter one, because
    // the merge helpers are given no length. A longer record keeps its whole size for the upgrade.
    std::vector<BYTE> stored(storedBytes > kPrinterDataSize ? storedBytes : kPrinterDataSize);
    // The stored size is passed as the capacity. If the value grows between the two calls, the
    // read answers 0 and the defaults are used.
    DWORD read = storedBytes;
    if (store_GetChunkedData(printer, STORE_KIND_PRINTER_DATA, stored.data(), &read)) {
      DWORD openError = ERROR_SUCCESS;
      HANDLE second = OpenWithFullAccess(printer, &openError);
      // Only a refusal for lack of rights rules out writing. After any other failure the caller's
      // own handle stands in as the writer.
      const bool mayWrite = second != nullptr || openError != ERROR_ACCESS_DENIED;
      MergeUserSettings(printer, second != nullptr ? second : printer, mayWrite, context, stored.data());
      if (second != nullptr) ClosePrinter(second);
      // The format is tested after the merge, so the user's blocks are already in the record when
      // it is copied or converted.
      if (ReadWord(stored.data(), kFormatVersionOffset) == kFormatVersion) {
        // A current record shorter than its layout is damaged: the defaults take its place.
        if (storedBytes >= kPrinterDataSize) {
          std::memcpy(printerData, stored.data(), kPrinterDataSize);
          result = 1;
        }
      } else if (store_UpgradeStoredPrinterData(stored.data(), storedBytes, printerData, context) != -1) {
        result = 1;
      }
    }
  }
  // Reached with 0 when nothing is stored, the read fails, a current record is too short or the
  // upgrade answers -1.
  if (result == 0) result = store_BuildDefaultPrinterData(context, printerData);
  if (result == 1 && context->config != nullptr) {
    // The call takes a whole settings record as well; this zero-filled one is scratch and is
    // dropped. Its outcome does not change the result of the load.
    std::vector<BYTE> settings(kSettingsRecordSize);
    (void)cfg_ApplyAdminSettings(context->config, settings.data(), printerData, CFG_APPLY_ENFORCED);
  }
  return result;
}

// The driver value is written on every call, even with save FALSE, and its failure is ignored. The
// result speaks for the record alone, so 0 is also the normal answer when save is FALSE.
int store_SavePrinterData(HANDLE printer, void* printerData, DriverContext* context, BOOL save)
{
  (void)store_WriteUserModeDriverValue(printer);
  if (!save || printerData == nullptr || context == nullptr) return 0;
  UserSettingInfo defaults{};
  if (!store_DefaultUserSettings(printer, context, &defaults)) return 0;
  // The copy that every user can read holds the model's user blocks; the user's own go back afterwards.
  std::vector<BYTE> shared(static_cast<BYTE*>(printerData), static_cast<BYTE*>(printerData) + kPrinterDataSize);
  // The user blocks are replaced in the copy, so the caller's record stays as it was. If the
  // defaults cannot be applied nothing is written, which keeps one user's settings out of the
  // shared value.
  if (!store_ApplyUserSettings(shared.data(), &defaults, USI_ALL_BLOCKS)) return 0;
  DWORD openError = ERROR_SUCCESS;
  HANDLE writer = OpenWithFullAccess(printer, &openError);
  // Unlike the load, there is no falling back to the caller's handle: without full access the save
  // fails.
  if (writer == nullptr) return 0;
  const int written = store_PutChunkedData(writer, shared.data(), kPrinterDataSize, STORE_KIND_PRINTER_DATA);
  ClosePrinter(writer);
  return written;
}

// Opens a driver context of its own to learn the model's file name and closes it before writing.
// The name is a separate block, so it stays valid until mdb_FreeBlock.
int store_WriteUserModeDriverValue(HANDLE printer)
{
  DriverContext* context = mdb_OpenDriverContext(printer);
  if (context == nullptr) return 0;
  WCHAR* text = nullptr;
  const int status = mdb_GetModelFileName(context->model, STORE_MODEL_STRING_USER_MODE_DRIVER, &text);
  (void)mdb_CloseDriverContext(context);
  if (status != MDB_OK || text == nullptr) return 0;
  DWORD chars = 0;
  while (text[chars] != 0) ++chars;
  int written = 0;
  DWORD openError = ERROR_SUCCESS;
  if (HANDLE second = OpenWithFullAccess(printer, &openError)) {
    // The spooler call returns an error code, not a BOOL, hence the comparison. The byte count
    // includes the terminator: a name of 10 characters is written as 22 bytes.
    written = SetPrinterDataW(second, STORE_USER_MODE_DRIVER_VALUE, REG_SZ, reinterpret_cast<const BYTE*>(text),
                              (chars + 1) * sizeof(WCHAR)) == ERROR_SUCCESS;
    ClosePrinter(second);
  }
  mdb_FreeBlock(text);
  return written;
}

// An export of the user-interface DLLs only.
#if !defined(MIREL_BUILD_RENDER)
MIREL_EXPORT BOOL GetUpgradedPrinterData(HANDLE printer, LPBYTE buffer, LPDWORD size)
{
  trc_TraceIn(u"GetUpgradedPrinterData");
  // Held across the whole load; every path below runs on to the single release at the end, so an
  // early return must not be added in between.
  sys_AcquireResourceModule();
  BOOL result = FALSE;
  // The size query needs a null buffer and *size of 0; a null buffer with another size answers
  // FALSE. A real call needs room for the full record, and *size is left as the caller set it.
  if (size != nullptr && buffer == nullptr && *size == 0) {
    *size = kPrinterDataSize;
    result = TRUE;
  } else if (size != nullptr && buffer != nullptr && *size >= kPrinterDataSize) {
    if (DriverContext* context = mdb_OpenDriverContext(printer)) {
      result = store_LoadPrinterData(printer, buffer, context) == 1 ? TRUE : FALSE;
      (void)mdb_CloseDriverContext(context);
    }
  }
  sys_ReleaseResourceModule();
  trc_TraceOut(u"GetUpgradedPrinterData RetValue = %d", result);
  return result;
}
#endif  // !MIREL_BUILD_RENDER

// ---- Forms -----------------------------------------------------------------------------------------------------

namespace {

// The size the form list took the last time, so that the next listing (the page start asks at every page) is
// read in one call of the spooler rather than a size query and the read; a list grown meanwhile costs the
// query again. Shared by every printer and thread: it only ever sizes a first attempt.
std::atomic<DWORD> g_formListBytes{0};

}  // namespace

// On CFG_FORMS_OK the caller owns one global block holding the records and the strings they point
// to, so the names die with it. On failure *forms stays null. An empty list is reported as
// CFG_FORMS_SPOOLER.
int cfg_EnumFormsAlloc(HANDLE printer, FORM_INFO_1W** forms, DWORD* needed, DWORD* count)
{
  if (forms == nullptr || needed == nullptr || count == nullptr) return CFG_FORMS_BAD;
  *forms = nullptr;
  *needed = 0;
  *count = 0;
  FORM_INFO_1W* buffer = nullptr;
  // With a remembered 4000 bytes, a list that still fits is read at once. If it now needs 4400,
  // this attempt fails, and the size query and second read below fetch it and remember the new
  // size.
  if (const DWORD guess = g_formListBytes.load(std::memory_order_relaxed); guess != 0) {
    buffer = static_cast<FORM_INFO_1W*>(GlobalAlloc(GPTR, guess));
    if (buffer == nullptr) return CFG_FORMS_BAD;
    if (EnumFormsW(printer, 1, reinterpret_cast<BYTE*>(buffer), guess, needed, count)) {
      if (*count == 0) {
        GlobalFree(buffer);
        return CFG_FORMS_SPOOLER;
      }
      *forms = buffer;
      return CFG_FORMS_OK;
    }
    GlobalFree(buffer);
    buffer = nullptr;
    *needed = 0;
    *count = 0;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return CFG_FORMS_SPOOLER;
  }
  // With no buffer the expected answer is failure with ERROR_INSUFFICIENT_BUFFER and the size in
  // *needed. Success here means there was nothing to return.
  if (EnumFormsW(printer, 1, nullptr, 0, needed, count) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
      *needed == 0)
    return CFG_FORMS_SPOOLER;
  buffer = static_cast<FORM_INFO_1W*>(GlobalAlloc(GPTR, *needed));
  if (buffer == nullptr) return CFG_FORMS_BAD;
  if (!EnumFormsW(printer, 1, reinterpret_cast<BYTE*>(buffer), *needed, needed, count) || *count == 0) {
    GlobalFree(buffer);
    *count = 0;
    return CFG_FORMS_SPOOLER;
  }
  // Stored only after a complete read. Relaxed order is enough because no other data is published
  // with the number. A list that shrinks does not lower it, since the first attempt then succeeds
  // and returns earlier.
  g_formListBytes.store(*needed, std::memory_order_relaxed);
  *forms = buffer;
  return CFG_FORMS_OK;
}

// The index counts from 1, and 0 is refused. On success *name is a new global block for the caller
// to free.
int cfg_GetFormNameAtIndex(HANDLE printer, DWORD index, WCHAR** name)
{
  if (name == nullptr || index == 0) return CFG_FORMS_BAD;
  *name = nullptr;
  FORM_INFO_1W* forms = nullptr;
  DWORD needed = 0;
  DWORD count = 0;
  const int rc = cfg_EnumFormsAlloc(printer, &forms, &needed, &count) & 0xFFFF;
  if (rc != CFG_FORMS_OK) return rc;
  // Stands both for an index past the list and for a form without a name.
  int result = CFG_FORMS_BEYOND;
  if (index <= count && forms[index - 1].pName != nullptr) {
    const WCHAR* source = forms[index - 1].pName;
    DWORD chars = 0;
    while (source[chars] != 0) ++chars;
    // The name lies inside the forms block, which is freed below, so it is copied. The block is
    // zero-filled, which supplies the terminator: for 5 characters 12 bytes are allocated and 10
    // copied.
    auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (chars + 1) * sizeof(WCHAR)));
    if (copy == nullptr) {
      result = CFG_FORMS_BAD;
    } else {
      std::memcpy(copy, source, chars * sizeof(WCHAR));
      *name = copy;
      result = CFG_FORMS_OK;
    }
  }
  GlobalFree(forms);
  return result;
}

// Folds every failure into null, for callers that need no reason. The name is the caller's to free
// with GlobalFree.
WCHAR* cfg_FormNameAtIndex(HANDLE printer, DWORD index)
{
  WCHAR* name = nullptr;
  return cfg_GetFormNameAtIndex(printer, index, &name) == CFG_FORMS_OK ? name : nullptr;
}

int cfg_PaperIdFromFormIndex(HANDLE printer, void* settings, void* printerData, DWORD index, WORD* paperId)
{
  // With no open context passed, the lookup opens and closes one itself; a caller that already has
  // one saves that by using the other function.
  return cfg_PaperIdFromFormIndexIn(nullptr, printer, settings, printerData, index, paperId);
}

// Looks in three places in turn: the custom size in the settings, the names of the model's paper
// options, then the names on the paper records. *paperId is written only when CFG_PAPER_FOUND is
// returned.
int cfg_PaperIdFromFormIndexIn(DriverContext* openContext, HANDLE printer, void* settings, void* printerData,
                               DWORD index, WORD* paperId)
{
  if (paperId == nullptr) return CFG_PAPER_NO_FORM;
  if (index == CFG_CUSTOM_FORM_INDEX && settings != nullptr) {
    DEVMODEW devmode;
    std::memcpy(&devmode, settings, sizeof devmode);
    const DWORD both = DM_PAPERLENGTH | DM_PAPERWIDTH;
    // Both dimension bits must be set; a length without a width does not count as a custom size.
    // The custom index then goes on to the form lookup like any other.
    if (ddm_IsCustomSizeFromDevmode(settings, printerData) && (devmode.dmFields & both) == both) {
      *paperId = kDdmCustomPaper;
      return CFG_PAPER_FOUND;
    }
  }
  WCHAR* name = cfg_FormNameAtIndex(printer, index);
  if (name == nullptr) return CFG_PAPER_NO_FORM;
  DriverContext* context = openContext != nullptr ? openContext : mdb_OpenDriverContext(printer);
  if (context == nullptr) {
    GlobalFree(name);
    return CFG_PAPER_NO_FORM;
  }
  int result = CFG_PAPER_NOT_FOUND;
  WORD shape = 0;
  WORD count = 0;
  const WCHAR* featureName = nullptr;
  ModelRecord* feature = nullptr;
  WORD error = 0;
  if (mdb_GetFeatureInfo(context, kPaperSettingId, &shape, &count, &featureName, &feature, &error)) {
    // Only the option count is needed from here on, so the record is released at once.
    mdb_ReleaseRecord(feature);
    // Options are numbered from 1 and the first match ends the loop. One that cannot be read is
    // skipped, so it does not hide those after it.
    for (WORD n = 1; n <= count && result == CFG_PAPER_NOT_FOUND; ++n) {
      ModelOptionValue* option = nullptr;
      if (!mdb_GetOptionValue(context, kPaperSettingId, n, &option, &error)) continue;
      const void* value = nullptr;
      const WCHAR* text = nullptr;
      WORD type = 0;
      if (mdb_UnpackOptionValue(option, &value, &text, &type, nullptr) && text != nullptr && value != nullptr) {
        const WCHAR* a = text;
        const WCHAR* b = name;
        while (*a != 0 && *a == *b) {
          ++a;
          ++b;
        }
        // The loop stops at the first difference or at the end of the option's text, so equality
        // here means both strings ended together. "A4" against "A4 Small" stops at the terminator
        // and a space and does not match. Case counts.
        if (*a == *b) {
          std::memcpy(paperId, value, sizeof(WORD));
          result = CFG_PAPER_FOUND;
        }
      }
      // Released only now, after the text has been compared and the id copied out, and for
      // matching and non-matching options alike.
      ModelRecord* record = option;
      mdb_ReleaseRecordRef(&record);
    }
  }
  if (result == CFG_PAPER_NOT_FOUND) {
    // A paper shown by a name of the user's language ("レター") keeps the form's name on its paper record.
    const PaperKey key{0, 0, 0, name};
    PaperMatch match{};
    // Also tried when the feature information could not be read. The match is freed whether or not
    // a paper was found.
    if (mdb_FindPaper(context, kPaperSettingId, MDB_FIND_BY_NAME, &key, &match, &error)) {
      *paperId = match.paperId;
      result = CFG_PAPER_FOUND;
    }
    mdb_FreePaperMatch(&match);
  }
  // A context passed in belongs to the caller and stays open; one opened here is closed.
  if (context != openContext) (void)mdb_CloseDriverContext(context);
  GlobalFree(name);
  return result;
}
