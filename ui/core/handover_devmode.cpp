// The HandoverDevmode: the job's full settings built from the printer's defaults and the application's DEVMODE,
// the paper and margins of the job, and the flags the renderer needs from the model configuration.
#include <cstring>

#include "joboutput/monitor_register.h"
#include "settings/devmode_merge.h"
#include "settings/driver_context.h"
#include "settings/model_config.h"
#include "settings/model_db.h"
#include "settings/paper_list.h"
#include "settings/paper_margins.h"
#include "settings/printer_data_store.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/system_utils.h"
#include "settings/trace_log.h"
#include "ui/core/document_events.h"
#include "ui/core/setting_io.h"
#include "win/memory.h"

namespace {

// Builds one block for the renderer in a fixed order: printer defaults first, the application's
// DEVMODE merged over them, then the corrections that need the merged result, and last the margins
// and model flags. The job state found from the printer handle supplies the driver context that
// the build needs, so without that state it fails. Printer data is loaded once per build and
// passed down to the steps as a second source beside the settings. The margin functions can also
// work on their own, since they look up the job state again.
constexpr WORD kIdDmSize = 4;
constexpr WORD kIdDriverExtra = 5;
constexpr WORD kIdFields = 6;
constexpr WORD kIdPaperSize = 8;
constexpr WORD kIdColor = 15;
constexpr WORD kIdOutputTray = 266;
constexpr WORD kIdColorMode = 270;
constexpr WORD kIdOutputTrayChoice = 331;
constexpr WORD kIdMonochromeDmColor = 345;
constexpr WORD kIdMarginsOn = 387;
constexpr WORD kIdMarginsPerUser = 463;
constexpr WORD kIdKeepDefaultTray = 1359;
constexpr WORD kIdMonitorRequest = 1321;
constexpr WORD kIdMonitorJob = 1333;
constexpr WORD kIdLanguageChoice = 5146;
constexpr WORD kIdMonitorDefault = 8201;
constexpr WORD kMergeOp = 2;
constexpr WORD kUserRootHeaderItem = 30;
constexpr LONG kMinColourDmSize = 212;
constexpr SHORT kDmColorMonochrome = 1;

// A setting that cannot be read counts as not passing the test, so callers treat a failed read
// like a switch that is off.
bool Holds(void* settings, void* printerData, WORD id, bool (*test)(LONG))
{
  LONG value = 0;
  return ui_ReadSetting(settings, printerData, id, &value) && test(value);
}

bool IsTray2To11(LONG v) { return v >= 2 && v <= 11; }

}  // namespace

// Returns 1 with a global block the caller then owns, or -1 with *out left as it was. The printer
// must already have a job state with a driver context.
int doc_BuildHandoverDevmode(HANDLE printer, const DEVMODEW* application, DEVMODEW** out)
{
  if (out == nullptr) return -1;
  DocumentJobState* state = doc_FindJobState(printer);
  if (state == nullptr || state->context == nullptr) return -1;
  DriverContext* context = state->context;
  void* printerData = GlobalAlloc(GPTR, kPrinterDataSize);
  // The block is zero-filled, so whatever the steps below leave unset reaches the reader as 0.
  auto* handover = static_cast<HandoverDevmode*>(GlobalAlloc(GPTR, DOC_HANDOVER_BYTES));
  int result = -1;
  if (printerData != nullptr && handover != nullptr && store_LoadPrinterData(printer, printerData, context) &&
      doc_MergeHandoverSettings(printer, context, printerData, application, &handover->settings) == 1) {
    (void)doc_GetHandoverMargins(printer, &handover->settings, printerData, &handover->margins);
    handover->formsDatabase = static_cast<DWORD>(cfg_IsPaperFormListEnabled(context, printerData));
    handover->colorModeEnforced = cfg_IsSettingEnforced(kIdColorMode, context->config) ? 1 : 0;
    handover->marker = DOC_HANDOVER_MARKER;
    // The size of the driver's extra part is written after the merge, which fills the same
    // settings and would overwrite it. Only this write sets the result to 1, so a failure in any
    // required step before it ends in the common cleanup below.
    if (ui_WriteSetting(&handover->settings, nullptr, kIdDriverExtra, DDM_USHORT, kHandoverDriverExtra)) result = 1;
  }
  if (printerData != nullptr) GlobalFree(printerData);
  if (result != 1) {
    if (handover != nullptr) GlobalFree(handover);
    return -1;
  }
  *out = reinterpret_cast<DEVMODEW*>(handover);
  return 1;
}

// `settings` must have room for kDriverDevmodeSize bytes, as the printer's defaults are placed
// there first. Returns 1 when the settings can be used and -1 when a required step fails; the
// buffer may then be partly filled.
int doc_MergeHandoverSettings(HANDLE printer, DriverContext* context, void* printerData,
                              const DEVMODEW* application, void* settings)
{
  LONG size = kDriverDevmodeSize;
  LONG converted = 0;
  PRINTER_INFO_2W* info =
      dmx_GetPrinterDefaultDevmode(printer, context, static_cast<DEVMODEW*>(settings), &size, &converted);
  if (info == nullptr) return -1;
  GlobalFree(info);

  // The paper-source rule keeps the default output tray against some trays an application names.
  LONG defaultTray = 0;
  // The default tray has to be read now, while the settings still hold only the printer's
  // defaults; after the merge the application's tray may stand in its place.
  const bool keepTray = Holds(settings, printerData, kIdKeepDefaultTray, [](LONG v) { return v == 1; }) &&
                        ui_ReadSetting(settings, printerData, kIdOutputTray, &defaultTray);

  const CallerDevmode input(application);
  if (application != nullptr) {
    // The colour adjustment comes second because it overrides what the merge has just written.
    if (!ddm_MergeDevmodeLogged(context, static_cast<SettingsRecord*>(settings), application, printerData, printer,
                                kMergeOp) ||
        !doc_AdjustApplicationColour(application, settings)) {
      return -1;
    }
  }

  // When no resolution fits, the return also skips the normalization, the tray rule and the trace
  // dumps.
  const int cap = ddm_CapResolutionStatus(settings);
  if (cap == DDM_CAP_FAILED) return -1;
  if (cap == DDM_CAP_NONE_FITS) return 1;  // a paper too long for every resolution: the job goes as merged
  (void)doc_NormalizeJobSettings(context, settings, printerData);

  LONG appTray = 0;
  // The default wins only if both trays belong to the rule. With default 3, an application asking
  // for tray 1, 23 or 5 gets 3 back, while one asking for 30 keeps 30. A default outside 2 to 11
  // is never restored.
  if (keepTray && input.Read(kIdOutputTray, &appTray) && appTray != defaultTray && IsTray2To11(defaultTray) &&
      (appTray == 1 || appTray == 23 || IsTray2To11(appTray))) {
    // The tray choice in setting 331 is cleared together with the tray, and a failure of either
    // write fails the merge.
    if (!ui_WriteSetting(settings, printerData, kIdOutputTray, DDM_USHORT, defaultTray) ||
        !ui_WriteSetting(settings, printerData, kIdOutputTrayChoice, DDM_USHORT, 0)) {
      return -1;
    }
  }
  if (input.Present()) (void)trc_DumpSettingValues(TRC_CAT_UI_MERGE, u"<INPUT  DEVMODE>", input.Record(), nullptr);
  (void)trc_DumpSettingValues(TRC_CAT_UI_MERGE, u"<OUTPUT DEVMODE>", settings, printerData);
  return 1;
}

// Turns an application's request for monochrome into colour mode 1 on Windows 8 and later. Returns
// 1 also when there is nothing to adjust; 0 means only that a write failed.
int doc_AdjustApplicationColour(const DEVMODEW* application, void* settings)
{
  if (!util_IsWin8OrLater() || application == nullptr || settings == nullptr) return 1;
  const CallerDevmode input(application);
  LONG colorMode = 0, dmSize = 0, fields = 0, color = 0;
  if (!ui_ReadSetting(settings, nullptr, kIdColorMode, &colorMode) || colorMode == 1) return 1;
  // The application's colour counts only if its structure is long enough and its DM_COLOR bit is
  // set. With size 220, the bit set and colour 1, setting 270 becomes 1; with size 188 the test
  // stops before the fields are read and nothing changes.
  if (!input.Read(kIdDmSize, &dmSize) || dmSize < kMinColourDmSize || !input.Read(kIdFields, &fields) ||
      (static_cast<DWORD>(fields) & DM_COLOR) == 0 || !input.Read(kIdColor, &color) ||
      color != kDmColorMonochrome) {
    return 1;
  }
  if (!ui_WriteSetting(settings, nullptr, kIdColorMode, DDM_USHORT, 1)) return 0;
  // The public colour field follows only when setting 345 is on; otherwise it keeps its merged
  // value.
  if (Holds(settings, nullptr, kIdMonochromeDmColor, [](LONG v) { return v != 0; }) &&
      !ui_WriteSetting(settings, nullptr, kIdColor, DDM_SHORT, kDmColorMonochrome)) {
    return 0;
  }
  return 1;
}

// Returns 1 in every case. A record left all zero tells the reader that no margins apply: they are
// switched off, or the paper could not be determined.
int doc_GetHandoverMargins(HANDLE printer, void* settings, void* printerData, HandoverMargins* out)
{
  if (out == nullptr) return 1;
  std::memset(out, 0, sizeof *out);
  LONG paperSize = 0;
  WORD paperId = 0;
  if (!Holds(settings, printerData, kIdMarginsOn, [](LONG v) { return v != 0; }) ||
      !ui_ReadSetting(settings, printerData, kIdPaperSize, &paperSize) ||
      cfg_PaperIdFromFormIndex(printer, settings, printerData, static_cast<DWORD>(paperSize), &paperId) != 1) {
    return 1;
  }
  // Stays 0 if the setting cannot be read, which selects the printer's own margins.
  LONG perUser = 0;
  (void)ui_ReadSetting(settings, printerData, kIdMarginsPerUser, &perUser);
  out->paperSize = static_cast<SHORT>(paperSize);
  out->paperId = static_cast<SHORT>(paperId);
  (void)doc_GetPaperMargins(printer, paperId, perUser != 0, out->margins);
  return 1;
}

// Looks for the user's margins first if asked, then the printer's list, then the defaults.
// `margins` must not be null: it is filled on every path, even when the answer is -1.
int doc_GetPaperMargins(HANDLE printer, WORD paperId, int perUser, SHORT margins[4])
{
  LONG stored[MARGIN_SIDES] = {MARGIN_DEFAULT, MARGIN_DEFAULT, MARGIN_DEFAULT, MARGIN_DEFAULT};
  // The stored order turned into left, right, top, bottom.
  auto hand = [&] {
    // With {10, 20, 30, 40} stored, the caller receives {30, 40, 10, 20}.
    const int order[4] = {2, 3, 0, 1};
    for (int i = 0; i < 4; ++i) margins[i] = static_cast<SHORT>(stored[order[i]]);
  };
  // Hands out the defaults before anything can fail, so the early return below still leaves usable
  // values.
  hand();
  DocumentJobState* state = doc_FindJobState(printer);
  if (state == nullptr || state->context == nullptr) return -1;
  if (perUser) {
    WCHAR* root = nullptr;
    if (mdb_ReadHeaderString(state->context->model, kUserRootHeaderItem, 0, &root) == 0 && root != nullptr) {
      // Read into an array of its own, so that a failed lookup cannot disturb `stored` before the
      // printer's list is tried.
      LONG user[MARGIN_SIDES] = {};
      const bool found = store_ReadUserPaperMargin(printer, state->context, root, paperId, user) == MARGIN_OK;
      GlobalFree(root);
      if (found) {
        std::memcpy(stored, user, sizeof stored);
        hand();
        return 0;
      }
    } else if (root != nullptr) {
      // The string is released even when the read reported a failure but still returned one.
      GlobalFree(root);
    }
  }
  PaperMarginList* list = store_LoadPaperMargins(printer);
  if (list == nullptr || store_GetPaperMarginEntry(printer, list, paperId, stored) != MARGIN_OK) {
    (void)store_GetDefaultPaperMargins(stored);
  }
  // The list can go before the values are handed out, because they are already in the local array.
  if (list != nullptr) (void)store_FreePaperMargins(list);
  hand();
  return 0;
}

// Settles the settings that depend on the monitor job, 1333, and does nothing when it is off or
// unreadable. The result is 1 even if a write fails.
int doc_NormalizeJobSettings(DriverContext* context, void* settings, void* printerData)
{
  if (!Holds(settings, printerData, kIdMonitorJob, [](LONG v) { return v != 0; })) return 1;
  const ModelConfig* config = context != nullptr ? context->config : nullptr;
  // Jobs the document monitor cannot follow drop setting 1333.
  const bool keep =
      !(Holds(settings, printerData, 334, [](LONG v) { return v != 0; }) ||
        Holds(settings, printerData, 5203, [](LONG v) { return v != 0; }) ||
        Holds(settings, printerData, 406, [](LONG v) { return v == 1; }) ||
        Holds(settings, printerData, 286, [](LONG v) { return v == 2; }) ||
        Holds(settings, printerData, 1332, [](LONG v) { return v == 1; }) ||
        Holds(settings, printerData, 336, [](LONG v) { return v != 0; }) ||
        Holds(settings, printerData, 339, [](LONG v) { return v != 0; }));
  if (keep) {
    // Choice 1 of setting 5146 is put back to 0 for a followed job, unless the model configuration
    // enforces that setting.
    if (Holds(settings, printerData, kIdLanguageChoice, [](LONG v) { return v == 1; }) &&
        !cfg_IsSettingEnforced(kIdLanguageChoice, config)) {
      (void)ui_WriteSettingOwnType(settings, printerData, kIdLanguageChoice, 0);
    }
    // The monitor request stays while a document-monitor client can take the job; registration needs 8201,
    // 1321 and 1333 together.
    if (Holds(settings, printerData, kIdMonitorDefault, [](LONG v) { return v != 0; }) &&
        Holds(settings, printerData, kIdMonitorRequest, [](LONG v) { return v != 0; }) &&
        jmon_IsMonitorAvailable() == 0) {
      (void)ui_WriteSettingOwnType(settings, printerData, kIdMonitorRequest, 0);
    }
  }
  // Any nonzero value becomes exactly 1 when the job is kept and 0 when it is not. An enforced
  // setting is left alone, even for a job that would otherwise lose it.
  if (!cfg_IsSettingEnforced(kIdMonitorJob, config)) {
    (void)ui_WriteSettingOwnType(settings, printerData, kIdMonitorJob, keep ? 1 : 0);
  }
  return 1;
}
