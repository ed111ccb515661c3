// The fax page: entry fields, list buttons, sub-dialog buttons, delayed sending and the leave and apply checks.
#include "ui/fax/fax_page.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "joboutput/keyed_list.h"
#include "settings/driver_context.h"
#include "settings/extension_blocks.h"
#include "settings/printer_data_store.h"
#include "settings/process_services.h"
#include "settings/settings_records.h"
#include "settings/text_format.h"
#include "settings/version_conversion.h"
#include "ui/core/button_actions.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/edit_item.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_handlers.h"
#include "ui/core/page_registry.h"
#include "ui/core/pic_core.h"
#include "ui/core/prefs_window.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/uiu_values.h"
#include "ui/fax/fax_address_book.h"
#include "ui/fax/fax_cover_sheet.h"
#include "ui/core/chosen_edit_item.h"
#include "ui/fax/fax_dial_rules.h"
#include "ui/fax/fax_recipient_view.h"
#include "ui/fax/fax_send_block.h"
#include "ui/fax/fax_sender.h"
#include "ui/fax/fax_subdialog.h"
#include "ui/pages/page_items.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace {

constexpr WORD kSettingDocPropFile = 374;
constexpr WORD kSettingPerUserStore = 439;
constexpr DWORD kDocPropFileChars = 128;
constexpr DWORD kDestinationChars = 128;
constexpr int kMessageChars = 512;
// The settings that fax_ResetCurrentRecipient reports as changed in one go. RecordChanged receives
// the count separately, so this array carries no closing 0, unlike the list that gets recorded.
constexpr WORD kEntryIds[] = {FAX_SET_KIND, FAX_SET_NUMBER, FAX_SET_NAME, FAX_SET_COMPANY, FAX_SET_PREFIX};

SheetState* StateOf(const ItemContext* context) { return sheet_GetPageState(context->pageWindow); }

// Null when the session has no fax block. The leave and apply checks turn that into a count of -1,
// which keeps a missing list apart from an empty one, whose count is 0.
KeyedList* ListOf(HWND page)
{
  FaxSendBlock* block = fax_GetSessionFaxBlock(page);
  return block != nullptr ? block->recipients : nullptr;
}

// Compares the whole flag value and not single bits, so a sheet with one more flag set does not
// count as a fax send sheet.
bool IsFaxSendSheet(const SheetState* state)
{
  return state != nullptr && state->sheetFlags == SHEET_FLAGS_FAX_SEND;
}

void Focus(HWND page, int id)
{
  if (HWND control = GetDlgItem(page, id)) (void)SetFocus(control);
}

int Warn(HWND page, UINT id)
{
  return uiu_ShowMessage(page, FAX_IDS_CAPTION, nullptr, MB_OK | MB_ICONWARNING, static_cast<LONG>(id), nullptr);
}

// Hands back the box's own answer. fax_AddTypedRecipient treats everything but IDOK as a refusal,
// while fax_LeaveFaxPage also tells a negative answer apart and then lets the page be left.
int Ask(HWND page, UINT id)
{
  return uiu_ShowMessage(page, FAX_IDS_CAPTION, nullptr, MB_OKCANCEL | MB_ICONQUESTION, static_cast<LONG>(id),
                         nullptr);
}

// Adds the ids to the changes the context records for the page's refresh, keeping those recorded before.
void RecordChanged(ItemContext* context, const WORD* ids, size_t count, const PageItemRecord* item)
{
  std::vector<WORD> all;
  // The earlier list ends at its first 0. Its ids go in first, so they keep their order in front
  // of the new ones.
  if (const WORD* earlier = sheet_GetChangedIdList(context)) {
    for (; *earlier != 0; ++earlier) all.push_back(*earlier);
  }
  for (size_t i = 0; i < count; ++i) {
    // Testing against the growing list drops ids that were recorded before as well as repeats
    // within ids. With FAX_SET_NUMBER recorded and FAX_SET_KIND, FAX_SET_NUMBER passed in, the
    // result is FAX_SET_NUMBER, FAX_SET_KIND.
    bool present = false;
    for (WORD id : all) present = present || id == ids[i];
    if (!present) all.push_back(ids[i]);
  }
  // One WORD more than there are ids: GPTR zero-fills the block and the copy leaves that last WORD
  // alone, so it is the closing 0. The block is handed to sheet_RecordSettingChange and is not
  // freed here.
  auto* list = static_cast<WORD*>(GlobalAlloc(GPTR, (all.size() + 1) * sizeof(WORD)));
  // Without memory nothing new is recorded and the context keeps the change it had.
  if (list == nullptr) return;
  std::memcpy(list, all.data(), all.size() * sizeof(WORD));
  (void)sheet_RecordSettingChange(context, 1, list, item != nullptr ? item : context->changedItem);
}

bool ReadNumber(const ItemContext* context, WORD id, LONG* value)
{
  return ui_ReadSetting(context->settings, context->printerData, id, value);
}

// Keeps the destination code the check accepted in the sheet state, cut to the state's room.
void RememberAcceptedDestination(SheetState* state, const std::u16string& code)
{
  if (state == nullptr) return;
  // One place is held back for the terminator written below, so a code as long as the array loses
  // its last character instead of running past the end.
  const size_t n = std::min(code.size(), std::size(state->faxAcceptedDestination) - 1);
  std::memcpy(state->faxAcceptedDestination, code.data(), n * sizeof(WCHAR));
  state->faxAcceptedDestination[n] = 0;
}

// Empties the setting only. The text in the edit stays, so callers clear FAX_IDC_DESTINATION
// themselves to keep the two alike.
bool EmptyDestination(ItemContext* context)
{
  return ui_WriteTextSetting(context->settings, FAX_SET_NUMBER, u"", kDestinationChars);
}

// Returns a pointer into the page's item array, or null when the items cannot be had or none
// matches. PAGE_NONE as the control id finds the record of the page itself, the first row of
// kFaxPageItems.
const PageItemRecord* FindItem(HWND page, LONG pageIndex, LONG controlId)
{
  const PageItemRecord* items = nullptr;
  LONG count = 0;
  if (!sheet_GetPageItems(page, pageIndex, &items, &count)) return nullptr;
  for (LONG i = 0; items != nullptr && i < count; ++i) {
    if (items[i].controlId == controlId) return &items[i];
  }
  return nullptr;
}

// Asks every item of the page whether it may be left (message 2526); 1 when one refuses.
bool ItemsRefuse(ItemContext* context)
{
  const PageItemRecord* items = nullptr;
  LONG count = 0;
  // A page whose items cannot be read counts as one that nobody refuses to leave. The broadcast
  // below also reaches fax_NumberEditProc, which checks an abbreviated code on this message and
  // answers 1 when it refuses.
  if (!sheet_GetPageItems(context->pageWindow, context->pageIndex, &items, &count)) return false;
  return sheet_BroadcastToItems(context, PAGE_MSG_SUBDIALOG_OK, 0, 0, items, count, 0) != 0;
}

void ShowListSummary(HWND page, LPCWSTR separator)
{
  (void)fax_ShowSelectedSummary(page, FAX_IDC_RECIPIENT_LIST, FAX_IDC_SUMMARY, separator, ListOf(page));
}

// Resets the entry fields to the initial recipient of the sheet (an empty one when there is none).
void ResetToInitial(ItemContext* context)
{
  // Despite its name, faxList holds a single FaxRecipient: the block that fax_SaveInitialRecipient
  // allocated when the page was initialised.
  const SheetState* state = StateOf(context);
  FaxRecipient empty{};
  const auto* initial = state != nullptr && state->faxList != nullptr
                            ? static_cast<const FaxRecipient*>(state->faxList)
                            : &empty;
  (void)fax_ResetCurrentRecipient(context, initial, 1);
}

// The text in the system code page without any character replaced; false when it has no exact form.
bool ToSystemCodePage(const std::u16string& text, std::string* out)
{
  // The first call only measures, but it already reports through defaulted whether a character had
  // to be replaced. WC_NO_BEST_FIT_CHARS matters here: without it a similar-looking character
  // could be put in place of the real one without the flag being set.
  BOOL defaulted = FALSE;
  const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, &defaulted);
  // An empty text yields 0 bytes and is a success, with out left as it was. For other text, 0
  // bytes or a replaced character means there is no exact form.
  if (bytes <= 0 || defaulted) return text.empty();
  out->assign(static_cast<size_t>(bytes), '\0');
  defaulted = FALSE;
  // The length is passed explicitly, so no terminator is converted and the byte count must equal
  // the one measured. A different count or a replaced character makes the result false.
  return WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), static_cast<int>(text.size()), out->data(),
                             bytes, nullptr, &defaulted) == bytes &&
         !defaulted;
}

// The phone book expansion changes the message only in card mode, and only for the answer 1. Other
// answers, including a negative one, get the plain card message.
UINT CodeMessage(WORD mode, int phoneBookExpansion)
{
  if (mode == FAX_DIAL_MODE_MODEL) return FAX_IDS_CODE_INVALID_MODEL;
  if (mode == FAX_DIAL_MODE_CARD) {
    return phoneBookExpansion == 1 ? FAX_IDS_CODE_INVALID_CARD_EXP : FAX_IDS_CODE_INVALID_CARD;
  }
  return FAX_IDS_CODE_INVALID;
}

// The message refusing an abbreviated code, 0 when the code passes.
UINT CheckCode(HWND page, const std::u16string& code)
{
  WORD mode = 0;
  (void)fax_GetDialMode(page, &mode);
  // An empty code passes, so clearing the field is possible. Whether a recipient is missing
  // altogether is decided in fax_LeaveFaxPage.
  if (code.empty()) return 0;
  // Codes of one or two characters are refused here without asking fax_CheckAbbreviatedCode,
  // except in card mode. So "12" gives FAX_IDS_CODE_INVALID_MODEL in model mode, while in card
  // mode it goes on to the check below.
  if ((code.size() == 1 || code.size() == 2) && mode != FAX_DIAL_MODE_CARD) {
    return mode == FAX_DIAL_MODE_MODEL ? FAX_IDS_CODE_INVALID_MODEL : FAX_IDS_CODE_INVALID;
  }
  std::string ansi;
  // The check takes a narrow string. A code that cannot be converted exactly is refused at once,
  // since a replaced character would have a different code checked from the one typed.
  if (!ToSystemCodePage(code, &ansi)) return CodeMessage(mode, fax_HasPhoneBookExpansion(page));
  // Starts as 0, the value for a code that passes. The check's return value is ignored, and only
  // the message id it writes decides.
  UINT message = 0;
  (void)fax_CheckAbbreviatedCode(page, ansi.c_str(), &message);
  return message;
}

// ---- The destination edit's rule, chosen by the kind and the dial mode -------------------------------------

// The table's record: the longest destination and no character classes. The handler hands the edit class a copy
// with the rule of this sheet's kind and dial mode at every message.
const TextRule g_destinationRule{nullptr, nullptr, nullptr, nullptr, 5003};
// The moments at which the edit class checks a field. The destination, name, company, hour and
// minute edits all share them.
constexpr BYTE kEditEvents = EDIT_CHECK_ON_KILLFOCUS | EDIT_CHECK_ON_SUBDIALOG_OK | EDIT_CHECK_ON_LEAVE;
const EditSpec g_destinationSpec{EDIT_FLAG_TEXT | EDIT_FLAG_LENIENT, kDestinationChars, &g_destinationRule, nullptr,
                           kEditEvents, nullptr};
// The item table stores the address of this pointer as class data, not the spec's own address. The
// name, company and time edits further down have such a cell too.
const EditSpec* const g_destinationCell = &g_destinationSpec;

// The character classes of a destination rule and the TextRule over them. The dial rules are a handful of fixed
// rows, so each distinct row is kept once for the process and never changed after: sheets of every kind and
// thread read the same unchanging record, and none writes over another's (plain data: no destructor registered).
struct DestinationClasses {
  // These arrays must be at least as large as the matching ones in FaxDestinationRule, because
  // KeptDestinationRule copies by the size of the source array.
  LONG single[4];
  LONG doubles[3];
  LONG refused[3];
  // Points into the arrays of its own record. A copied record would still refer to the arrays of
  // the one it was copied from, so rows stay in place and are handed out by address.
  TextRule rule;
};
// When every row is taken, KeptDestinationRule returns null and DestinationSpec falls back to the
// table's general spec. More than 16 distinct rows would therefore loosen the check without a
// message.
constexpr size_t kDestinationRows = 16;
DestinationClasses gDestinationRows[kDestinationRows] = {};
// Counts the filled rows at the front of the array. It is read and raised under
// gDestinationRowsLock alone, and rows below it are not written again.
size_t gDestinationRowCount = 0;
std::mutex gDestinationRowsLock;

// The kept record of the rule's classes and warning, added at its first use; null when the room is spent.
const TextRule* KeptDestinationRule(const FaxDestinationRule& rule)
{
  // Zero-filled before the copies, so places that a shorter source array does not reach compare as
  // equal in the tests below.
  DestinationClasses wanted{};
  std::memcpy(wanted.single, rule.singleClasses, sizeof rule.singleClasses);
  std::memcpy(wanted.doubles, rule.doubleClasses, sizeof rule.doubleClasses);
  std::memcpy(wanted.refused, rule.refusedClasses, sizeof rule.refusedClasses);
  // maxChars is not compared because a row does not hold it. Two rules that differ only in their
  // length share one row, and DestinationSpec puts the length into its own copy of the spec.
  const auto same = [&](const DestinationClasses& kept) {
    return std::memcmp(kept.single, wanted.single, sizeof wanted.single) == 0 &&
           std::memcmp(kept.doubles, wanted.doubles, sizeof wanted.doubles) == 0 &&
           std::memcmp(kept.refused, wanted.refused, sizeof wanted.refused) == 0 &&
           kept.rule.warningId == static_cast<LONG>(rule.warning);
  };
  // Held over both the search and the adding. Otherwise two threads could both miss the same rule
  // and add it twice, or write into the same free row.
  const std::lock_guard<std::mutex> hold(gDestinationRowsLock);
  for (size_t i = 0; i < gDestinationRowCount; ++i) {
    // The pointer is used after the lock is released. That works because the array does not move
    // and a filled row does not change.
    if (same(gDestinationRows[i])) return &gDestinationRows[i].rule;
  }
  if (gDestinationRowCount == kDestinationRows) return nullptr;
  DestinationClasses& kept = gDestinationRows[gDestinationRowCount++];
  // The values go into the static row first, and only then is the rule built over that row's
  // arrays. A rule built over wanted would point to the stack once this function returns.
  kept = wanted;
  // A refused list that starts with 0 is empty and is passed as null, the same form the name and
  // company rules use for having none.
  kept.rule = TextRule{kept.single, kept.doubles, kept.refused[0] != 0 ? kept.refused : nullptr, nullptr,
                       static_cast<LONG>(rule.warning)};
  return &kept.rule;
}

// The destination edit's EditSpec for the sheet's kind and dial mode; the table's when the rule cannot be read.
EditSpec DestinationSpec(ItemContext* context)
{
  // Runs for each message of the edit, so a change of kind or dial mode takes effect at the next
  // message without anything having to be reset.
  LONG kind = 0;
  WORD mode = 0;
  HWND page = context->pageWindow;
  FaxDestinationRule rule{};
  (void)fax_GetDialMode(page, &mode);
  if (!ReadNumber(context, FAX_SET_KIND, &kind) ||
      !fax_GetDestinationRule(static_cast<WORD>(kind), mode, fax_HasPhoneBookExpansion(page) == 1, &rule)) {
    return g_destinationSpec;
  }
  const TextRule* kept = KeptDestinationRule(rule);
  if (kept == nullptr) return g_destinationSpec;
  // A copy, so the shared spec stays as the table has it. The copy lives only as long as the
  // caller's variable, but its textRule points to a kept row that lasts as long as the process.
  EditSpec spec = g_destinationSpec;
  spec.textRule = kept;
  spec.maxChars = rule.maxChars;
  return spec;
}

// ---- Printer defaults for the Printing Preferences window ---------------------------------------------------

// The stored extension block of the printer's defaults: the document-property file of setting 374, else the
// per-user or the printer-data store, else the model's defaults.
bool fax_LoadPrinterDefaultBlocks(SheetState* state, SettingsRecord* record)
{
  void* extension = &record->extension;
  const std::u16string file = ui_ReadTextSetting(record, kSettingDocPropFile, kDocPropFileChars);
  if (!file.empty()) {
    void* tmb = nullptr;
    void* sp = nullptr;
    DWORD tmbLength = 0;
    DWORD spLength = 0;
    // Only the extension block is wanted. The two other blocks come back as separate allocations
    // and are freed below whether or not the load worked.
    const int loaded = store_LoadDocPropBlocks(state->printer, state->driver, file.c_str(), STORE_CODE_PRINTER_DATA,
                                               nullptr, extension, &tmb, &tmbLength, &sp, &spLength);
    if (tmb != nullptr) GlobalFree(tmb);
    if (sp != nullptr) GlobalFree(sp);
    // When a file is named but cannot be loaded, the stores in the other branch are not tried.
    // Control goes straight to the model's defaults at the end.
    if (loaded) return true;
  } else {
    LONG perUser = 0;
    // The per-user store is tried only when the setting reads 1. If that load fails, the
    // printer-data store is still tried next.
    if (ui_ReadSetting(record, nullptr, kSettingPerUserStore, &perUser) && perUser == 1 &&
        store_LoadNDev(state->printer, state->driver, STORE_CODE_USER, extension, nullptr, nullptr)) {
      return true;
    }
    if (store_LoadNDev(state->printer, state->driver, STORE_CODE_PRINTER_DATA, extension, nullptr, nullptr)) {
      return true;
    }
  }
  return dmx_BuildDefaultExtensionBlock(state->printer, extension) != 0;
}

bool ReadPrinterDefaultRecipient(SheetState* state, FaxRecipient* recipient)
{
  // The call without a buffer is expected to fail and only reports the size needed. If it leaves
  // needed at 0, the size test below ends the function.
  DWORD needed = 0;
  (void)GetPrinterW(state->printer, 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2W)) return false;
  std::vector<BYTE> info(needed);
  if (!GetPrinterW(state->printer, 2, info.data(), needed, &needed)) return false;
  // The structure and the DEVMODE it points to lie inside info, so info must stay alive and
  // unchanged until dmx_UpgradeDevMode has read them.
  const auto* printer = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
  // A printer may have no default DEVMODE. Without one there is nothing to read, and the caller
  // gets false.
  if (printer->pDevMode == nullptr) return false;
  auto* record = static_cast<SettingsRecord*>(GlobalAlloc(GPTR, sizeof(SettingsRecord)));
  if (record == nullptr) return false;
  // The order matters: the upgrade fills the record, the next call reads settings 374 and 439 from
  // it to find the extension block, and only then is the recipient read. The first failure skips
  // the rest, and the record is freed in either case.
  const bool read = dmx_UpgradeDevMode(printer->pDevMode, record, state->printerName, state->driver) >= 0 &&
                    fax_LoadPrinterDefaultBlocks(state, record) && fax_ReadCurrentRecipient(record, recipient) != 0;
  GlobalFree(record);
  return read;
}

// ---- The sub-dialogs ----------------------------------------------------------------------------------------

constexpr LONG kDetailsTemplate = 4400;
constexpr LONG kDetailsModelTemplate = 4423;
constexpr LONG kNoticeTemplate = 3880;

// fax_SubDialogProc is made once for each page index. The index in its template argument and the
// one in the next field are the same in each definition and have to change together.
const DialogDefinition kFaxDetailsDialog = {kDetailsTemplate, fax_SubDialogProc<FAX_DETAILS_PAGE_INDEX>,
                                            FAX_DETAILS_PAGE_INDEX, PAGE_NONE, 0};
const DialogDefinition kFaxDetailsModelDialog = {kDetailsModelTemplate,
                                                 fax_SubDialogProc<FAX_DETAILS_MODEL_PAGE_INDEX>,
                                                 FAX_DETAILS_MODEL_PAGE_INDEX, PAGE_NONE, 0};
const DialogDefinition kFaxNoticeDialog = {kNoticeTemplate, fax_SubDialogProc<FAX_NOTICE_PAGE_INDEX>,
                                           FAX_NOTICE_PAGE_INDEX, PAGE_NONE, 0};

const SubDialogSpec kDetailsSpec{&kFaxDetailsDialog, 0, 0};
const SubDialogSpec kDetailsModelSpec{&kFaxDetailsModelDialog, 0, 0};
const SubDialogSpec kCoverSpec{&kFaxCoverSheetDialog, 0, 0};
const SubDialogSpec kNoticeSpec{&kFaxNoticeDialog, 0, 0};
// Chain of constant data: the button names its action and a SubDialogSpec, which names the dialog
// to open. The details dialog has two forms, and fax_DetailsButtonProc chooses between the first
// two buttons at run time.
const ButtonSpec kDetailsButton{BUTTON_ACTION_SUBDIALOG, &kDetailsSpec};
const ButtonSpec kDetailsModelButton{BUTTON_ACTION_SUBDIALOG, &kDetailsModelSpec};
const ButtonSpec kCoverButton{BUTTON_ACTION_SUBDIALOG, &kCoverSpec};
const ButtonSpec kNoticeButton{BUTTON_ACTION_SUBDIALOG, &kNoticeSpec};

}  // namespace

// ---- Flows --------------------------------------------------------------------------------------------------

FaxRecipient* fax_SaveInitialRecipient(ItemContext* context)
{
  if (context == nullptr) return nullptr;
  SheetState* state = StateOf(context);
  if (state == nullptr) return nullptr;
  // The caller owns the returned block and releases it with GlobalFree. The page keeps it in
  // state->faxList until the sheet is destroyed. When the recipient cannot be read, the block is
  // freed here and null is returned.
  auto* recipient = static_cast<FaxRecipient*>(GlobalAlloc(GPTR, sizeof(FaxRecipient)));
  if (recipient == nullptr) return nullptr;
  bool read = false;
  // Answer 1 of the window test: the entry fields start from the printer's own defaults.
  if (uiu_MatchPreferencesWindow(context->pageWindow, state->printerName, state->sheetFlags) ==
      PREFS_NOT_APPLICABLE) {
    read = ReadPrinterDefaultRecipient(state, recipient);
  } else {
    read = fax_ReadCurrentRecipient(context->settings, recipient) != 0;
  }
  if (!read) {
    GlobalFree(recipient);
    return nullptr;
  }
  return recipient;
}

// Stores the record in the settings first and shows it in the three edits afterwards. When the
// kind cannot be read or the store fails, it returns 0 and the edits keep their text. Passing 0
// for refresh leaves out the recorded change.
int fax_ResetCurrentRecipient(ItemContext* context, const FaxRecipient* record, int refresh)
{
  if (context == nullptr || record == nullptr) return 0;
  HWND page = context->pageWindow;
  LONG kind = 0;
  if (!ReadNumber(context, FAX_SET_KIND, &kind)) return 0;
  FaxRecipient shown = *record;
  // Works on a copy, so the saved initial recipient is not altered. Where the kind is fixed, the
  // one now in the settings wins over the record's.
  if (fax_HasFixedRecipientKind(page) == 1) shown.kind = static_cast<WORD>(kind);
  if (!fax_StoreCurrentRecipient(context, &shown)) return 0;
  (void)SetDlgItemTextW(page, FAX_IDC_DESTINATION, fax_FieldText(shown.number, FAX_NUMBER_CHARS).c_str());
  (void)SetDlgItemTextW(page, FAX_IDC_NAME, fax_FieldText(shown.name, FAX_NAME_CHARS).c_str());
  (void)SetDlgItemTextW(page, FAX_IDC_COMPANY, fax_FieldText(shown.company, FAX_COMPANY_CHARS).c_str());
  // The change is the page's own, so that every entry edit takes the text it now holds as its stored one: with
  // no item named the destination edit kept the number just added, and the same number typed again counted as
  // unchanged, was never stored and was not added.
  if (refresh != 0) {
    RecordChanged(context, kEntryIds, std::size(kEntryIds), FindItem(page, context->pageIndex, PAGE_NONE));
  }
  return 1;
}

void fax_EnableAddButton(ItemContext* context)
{
  if (context == nullptr) return;
  HWND page = context->pageWindow;
  // Compared with 1 because these queries can also answer with a negative number when they fail,
  // as fax_CorrectRecipientKind shows. A failed query thus leaves the button disabled unless the
  // other one answers 1.
  const bool option = fax_HasFaxKit(page) == 1 || fax_HasSipFax(page) == 1;
  // The text as typed: the edit stores it only when it is left.
  std::u16string destination = ui_ReadTextSetting(context->settings, FAX_SET_NUMBER, kDestinationChars);
  if (HWND edit = GetDlgItem(page, FAX_IDC_DESTINATION)) {
    WCHAR typed[kDestinationChars + 1] = {};
    (void)GetWindowTextW(edit, typed, static_cast<int>(std::size(typed)));
    // Replaces the stored value even when the edit is empty, so deleting the last character
    // disables the button at once although the setting may still hold the old text.
    destination = typed;
  }
  if (HWND add = GetDlgItem(page, FAX_IDC_ADD_BUTTON)) {
    EnableWindow(add, option && !fax_IsBlankText(destination.c_str()));
  }
}

// Moves the kind to one the printer's options support and returns 1 only when something was
// changed. With a negative answer about either option it changes nothing, since the options are
// then unknown.
int fax_CorrectRecipientKind(ItemContext* context)
{
  if (context == nullptr) return 0;
  HWND page = context->pageWindow;
  const int kit = fax_HasFaxKit(page);
  const int sip = fax_HasSipFax(page);
  LONG kind = 0;
  if (kit < 0 || sip < 0 || !ReadNumber(context, FAX_SET_KIND, &kind)) return 0;
  LONG corrected = kind;
  // A number needs the fax kit and an address needs SIP fax; each gives way to the other where
  // that is present, else to a code. For example, FAX_KIND_NUMBER with kit 0 and sip 1 becomes
  // FAX_KIND_ADDRESS, and with both 0 it becomes FAX_KIND_CODE.
  if (kind == FAX_KIND_NUMBER && kit != 1) corrected = sip == 1 ? FAX_KIND_ADDRESS : FAX_KIND_CODE;
  if (kind == FAX_KIND_ADDRESS && sip != 1) corrected = kit == 1 ? FAX_KIND_NUMBER : FAX_KIND_CODE;
  if (corrected == kind) return 0;
  // The old destination was entered for the old kind, and the rule that checks it depends on the
  // kind, so it is emptied together with the change.
  if (!ui_WriteSettingOwnType(context->settings, context->printerData, FAX_SET_KIND, corrected) ||
      !EmptyDestination(context)) {
    return 0;
  }
  (void)SetDlgItemTextW(page, FAX_IDC_DESTINATION, u"");
  constexpr WORD kChanged[] = {FAX_SET_KIND, FAX_SET_NUMBER};
  RecordChanged(context, kChanged, std::size(kChanged), FindItem(page, context->pageIndex, FAX_IDC_KIND_COMBO));
  return 1;
}

void fax_ShowTwoDigitValues(ItemContext* context)
{
  if (context == nullptr) return;
  constexpr struct {
    int edit;
    WORD setting;
  } kTimes[] = {{FAX_IDC_HOUR_EDIT, FAX_SET_SEND_HOUR}, {FAX_IDC_MINUTE_EDIT, FAX_SET_SEND_MINUTE}};
  for (const auto& time : kTimes) {
    LONG value = 0;
    // Only 0 to 9 need a leading zero: 7 becomes "07", while 10 and above already have two digits.
    // A value that cannot be read or is negative leaves the edit alone.
    if (!ReadNumber(context, time.setting, &value) || value < 0 || value >= 10) continue;
    const char16_t text[3] = {u'0', static_cast<char16_t>(u'0' + value), 0};
    (void)SetDlgItemTextW(context->pageWindow, time.edit, text);
  }
}

// A spin control stops at its ends, so a position at the end where the stored value already was
// means one more press in that direction. With a range of 0 to 23, position 0 and stored 0 give
// 23, while position 0 and stored 1 is an ordinary step and stays 0.
LONG fax_WrapSpinPosition(LONG position, LONG stored, LONG minimum, LONG maximum)
{
  if (position == minimum && stored == minimum) return maximum;
  if (position == maximum && stored == maximum) return minimum;
  return position;
}

int fax_AddTypedRecipient(ItemContext* context)
{
  if (context == nullptr) return 0;
  HWND page = context->pageWindow;
  // The record below is built from the settings and not from the edits, so each item first gets
  // the chance to check and store its text. A refusal here ends the add.
  if (ItemsRefuse(context)) return 0;
  FaxRecipient record{};
  if (!fax_BuildRecipientFromSettings(context, &record)) return 0;
  KeyedList* list = ListOf(page);
  int reason = FAX_REASON_NONE;
  if (!fax_CheckNewRecipient(page, list, &record, &reason)) {
    switch (reason) {
      case FAX_REASON_LIST_FULL: (void)Warn(page, FAX_IDS_LIST_FULL); break;
      case FAX_REASON_MODE1_NUMBERS: (void)Warn(page, FAX_IDS_MODE1_NUMBERS); break;
      case FAX_REASON_MODEL_LIMIT: (void)Warn(page, FAX_IDS_MODEL_LIMIT); break;
      case FAX_REASON_TOO_MANY: {
        // The weight of the list is the number that goes into the formatted message. It starts as
        // 0, and the result of the query is not tested.
        DWORD weight = 0;
        (void)fax_GetListWeight(page, list, &weight);
        const UINT format = fax_HasPhoneBookExpansion(page) == 1 ? FAX_IDS_TOO_MANY_EXPANDED : FAX_IDS_TOO_MANY;
        WCHAR* text = nullptr;
        // The formatted text is allocated for the caller and freed after the box is closed. If
        // formatting fails, no box appears, but the recipient is still refused below.
        if (uiu_FormatResourceString(nullptr, &text, kMessageChars, format, {static_cast<LONG>(weight)}) &&
            text != nullptr) {
          (void)uiu_ShowMessage(page, FAX_IDS_CAPTION, nullptr, MB_OK | MB_ICONWARNING, UIU_NO_STRING, text);
          GlobalFree(text);
        }
        break;
      }
      case FAX_REASON_DUPLICATE:
        // OK leaves the switch with reason still FAX_REASON_DUPLICATE. The test after the switch
        // lets exactly that reason through, so the duplicate is added.
        if (Ask(page, FAX_IDS_ASK_DUPLICATE_ADD) == IDOK) break;
        Focus(page, FAX_IDC_DESTINATION);
        return 0;
      case FAX_REASON_LINE_TOO_LONG:
        (void)Warn(page, FAX_IDS_LINE_TOO_LONG);
        // The focus goes to the Add button here, while the other refusals put it into the
        // destination.
        Focus(page, FAX_IDC_ADD_BUTTON);
        return 0;
      // An unknown reason refuses the recipient without a message and without moving the focus.
      default: return 0;
    }
    if (reason != FAX_REASON_DUPLICATE) {
      Focus(page, FAX_IDC_DESTINATION);
      return 0;
    }
  }
  // A failed add returns before the reset below, so the typed entry is still there for another
  // try.
  if (!fax_AddRecipient(page, FAX_IDC_RECIPIENT_LIST, list, &record)) return 0;
  ResetToInitial(context);
  ShowListSummary(page, u"\r\n");
  (void)fax_UpdateListButtons(page);
  Focus(page, FAX_IDC_DESTINATION);
  return 1;
}

// Answers 1 to keep the page and 0 to let it be left. The items are asked first, then the list
// count is stored, and after that an empty destination leads to the checks of the list, while a
// typed one leads to the question of adding or dropping it. Failures of the page's own reads and
// writes answer 0.
LONG_PTR fax_LeaveFaxPage(ItemContext* context)
{
  if (context == nullptr) return 0;
  HWND page = context->pageWindow;
  SheetState* state = StateOf(context);
  if (state == nullptr) return 0;
  if (ItemsRefuse(context)) return 1;
  const bool faxSend = IsFaxSendSheet(state);
  KeyedList* list = ListOf(page);
  // On a send sheet the printer data is loaded again, and the list is refilled against it. The
  // message to the kind combo makes fax_KindComboProc call fax_CorrectRecipientKind, which may
  // empty the destination. That is why the destination is read only further down.
  if (faxSend && store_LoadPrinterData(state->printer, context->printerData, state->driver)) {
    if (!fax_FillRecipientList(page, FAX_IDC_RECIPIENT_LIST, list)) return 0;
    (void)SendMessageW(page, PAGE_MSG_ITEM_2535, static_cast<WPARAM>(FAX_IDC_KIND_COMBO), 0);
  }
  const LONG count = list != nullptr ? lst_GetCount(list) : -1;
  // A missing list or a failed write does not hold the page here. fax_OnFaxPageApply writes the
  // count again and refuses to close the sheet if that fails.
  if (count < 0 || !ui_WriteSettingOwnType(context->settings, context->printerData, FAX_SET_RECIPIENT_COUNT, count)) {
    return 0;
  }
  // The details and cover sheet buttons set this mark when pressed. It excuses one leave from the
  // recipient checks and is cleared at once, so the next leave is checked in full. The count has
  // already been stored by now.
  if (state->faxSubDialogVisited != 0) {
    state->faxSubDialogVisited = 0;
    return 0;
  }
  const std::u16string destination = ui_ReadTextSetting(context->settings, FAX_SET_NUMBER, kDestinationChars);
  // Nothing is waiting to be added, so the list alone is judged. Only a send sheet insists on at
  // least one recipient and on the recipient options.
  if (fax_IsBlankText(destination.c_str())) {
    if (faxSend) {
      if (count == 0) {
        (void)Warn(page, FAX_IDS_NO_RECIPIENT);
        Focus(page, FAX_IDC_DESTINATION);
        return 1;
      }
      if (!fax_CheckRecipientOptions(page)) {
        Focus(page, FAX_IDC_DESTINATION);
        return 1;
      }
    }
    int reason = FAX_REASON_NONE;
    // This check runs for other sheets as well. Only FAX_REASON_MODE1_NUMBERS holds the page; for
    // another reason the page may be left.
    if (!fax_CheckRecipientList(page, list, &reason) && reason == FAX_REASON_MODE1_NUMBERS) {
      (void)Warn(page, FAX_IDS_MODE1_NUMBERS);
      Focus(page, FAX_IDC_DESTINATION);
      return 1;
    }
    return 0;
  }
  // A destination was typed but not added.
  const int kit = fax_HasFaxKit(page);
  const int sip = fax_HasSipFax(page);
  // A negative answer means that an option could not be determined, and the page is then let go
  // without a question.
  if (kit < 0 || sip < 0) return 0;
  // With neither option the typed destination cannot be added. A send sheet keeps the user on the
  // page, while other sheets may be left with the text still in the field.
  if (kit != 1 && sip != 1) {
    if (!faxSend) return 0;
    (void)Warn(page, FAX_IDS_NO_RECIPIENT);
    Focus(page, FAX_IDC_DESTINATION);
    return 1;
  }
  FaxRecipient record{};
  if (!fax_BuildRecipientFromSettings(context, &record)) return 0;
  int reason = FAX_REASON_NONE;
  if (list != nullptr && !fax_CheckNewRecipient(page, list, &record, &reason)) {
    // Each reason that can be settled by giving up the typed entry gets its own question. The mode
    // 1 conflict is the exception: it warns and stays on the page.
    UINT question = 0;
    switch (reason) {
      case FAX_REASON_MODE1_NUMBERS:
        (void)Warn(page, FAX_IDS_MODE1_NUMBERS);
        Focus(page, FAX_IDC_DESTINATION);
        return 1;
      case FAX_REASON_LIST_FULL: question = FAX_IDS_ASK_DROP_LIST_FULL; break;
      case FAX_REASON_DUPLICATE: question = FAX_IDS_ASK_DROP_DUPLICATE; break;
      case FAX_REASON_LINE_TOO_LONG: question = FAX_IDS_ASK_DROP_LINE_TOO_LONG; break;
      case FAX_REASON_MODEL_LIMIT: question = FAX_IDS_ASK_DROP_MODEL_LIMIT; break;
      case FAX_REASON_TOO_MANY: question = FAX_IDS_ASK_DROP_TOO_MANY; break;
      default: return 0;
    }
    const int answer = Ask(page, question);
    if (answer == IDOK) {
      // The typed destination is dropped.
      ResetToInitial(context);
      return 0;
    }
    // A negative answer is not a choice of the user, so the page is let go with the typed text in
    // place. A cancel falls through to the lines below and stays on the page.
    if (answer < 0) return 0;
    Focus(page, FAX_IDC_DESTINATION);
    return 1;
  }
  // The typed recipient passes the checks, so OK here means adding it, the opposite of the
  // questions above, where OK drops it.
  const int answer = Ask(page, FAX_IDS_ASK_ADD_TYPED);
  if (answer < 0) return 0;
  if (answer != IDOK) {
    Focus(page, FAX_IDC_DESTINATION);
    return 1;
  }
  // The count stored earlier was taken before this add. After it the count is written again, so
  // that 2 recipients and a typed one are stored as 3.
  if (!fax_AddRecipient(page, FAX_IDC_RECIPIENT_LIST, list, &record)) return 0;
  (void)ui_WriteSettingOwnType(context->settings, context->printerData, FAX_SET_RECIPIENT_COUNT,
                               lst_GetCount(list));
  ResetToInitial(context);
  ShowListSummary(page, u" ");
  if (HWND remove = GetDlgItem(page, FAX_IDC_DELETE_BUTTON)) EnableWindow(remove, TRUE);
  // The options are checked once more because the list now includes the recipient just added. On a
  // send sheet a failure keeps the page open although the add itself stays done.
  return faxSend && !fax_CheckRecipientOptions(page) ? 1 : 0;
}

// ---- The dialog procedure and its overrides ------------------------------------------------------------------

namespace {

// Refuses the apply: the sheet stays open on the page.
INT_PTR RefuseApply(HWND page, bool tell)
{
  if (tell) (void)Warn(page, FAX_IDS_APPLY_FAILED);
  // A dialog procedure cannot return a notification's result directly. The result goes into
  // DWLP_MSGRESULT, and returning 1 tells the dialog manager that the message was handled.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_INVALID_NOCHANGEPAGE);
  return 1;
}

INT_PTR fax_OnFaxPageApply(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex, DispatchFrame* frame)
{
  if (frame == nullptr || frame->context == nullptr) return sheet_OnApply(page, message, wParam, lParam, pageIndex, frame);
  ItemContext* context = frame->context;
  const SheetState* state = sheet_GetPageState(page);
  LONG perRecipient = 0;
  // The sender check runs only while the sheet is not yet done and FAX_SET_SEND_PER_RECIPIENT is
  // 1. If the setting cannot be read, the check is left out.
  if (state != nullptr && state->sheetDone == 0 && ReadNumber(context, FAX_SET_SEND_PER_RECIPIENT, &perRecipient) &&
      perRecipient == 1) {
    // The outcomes that come from not saving, declining or cancelling refuse the apply without a
    // further message. A failure is reported first, and the other outcomes go on to the count.
    switch (fax_CheckSenderBeforeSend(context, FAX_IDC_NOTICE_BUTTON)) {
      case FAX_SENDER_NOT_SAVED:
      case FAX_SENDER_DECLINED:
      case FAX_SENDER_CANCELLED: return RefuseApply(page, false);
      case FAX_SENDER_FAILED: return RefuseApply(page, true);
      default: break;
    }
  }
  // The recipients and their count go with the settings: without them the sheet does not close as OK.
  if (state != nullptr && state->sheetDone == 0) {
    KeyedList* list = ListOf(page);
    // fax_LeaveFaxPage stores this count too, but lets the page go when that fails. Here -1 or a
    // failed write stops the sheet from closing.
    const LONG count = list != nullptr ? lst_GetCount(list) : -1;
    if (count < 0 ||
        !ui_WriteSettingOwnType(context->settings, context->printerData, FAX_SET_RECIPIENT_COUNT, count)) {
      return RefuseApply(page, true);
    }
  }
  return sheet_OnApply(page, message, wParam, lParam, pageIndex, frame);
}

INT_PTR fax_OnFaxPageDestroy(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                         DispatchFrame* frame)
{
  // Releases the initial recipient saved at WM_INITDIALOG. Setting the pointer to null keeps a
  // later use or a second destroy from touching freed memory.
  if (SheetState* state = sheet_GetPageState(page); state != nullptr && state->faxList != nullptr) {
    GlobalFree(state->faxList);
    state->faxList = nullptr;
  }
  return sheet_OnDestroy(page, message, wParam, lParam, pageIndex, frame);
}

}  // namespace

INT_PTR fax_FaxPageDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  SlotHandler handler = nullptr;
  int slot = PAGE_SLOT_NONE;
  // Messages for which the lookup finds nothing end here with 0. The replacements below therefore
  // take effect only for messages the lookup accepts.
  if (!sheet_LookUpMessageHandler(message, wParam, lParam, PAGE_KIND_SHEET, &handler, &slot)) return 0;
  if (message == WM_DESTROY) {
    // The two replacements do the fax page's own work and then pass the message to sheet_OnDestroy
    // or sheet_OnApply, so the general handling still takes place.
    handler = fax_OnFaxPageDestroy;
  } else if (ctl_NotifyCode(message, lParam) == PSN_APPLY) {
    handler = fax_OnFaxPageApply;
  }
  return sheet_DispatchPageMessage(page, message, wParam, lParam, FAX_PAGE_INDEX, PAGE_KIND_SHEET, handler);
}

// ---- Item handlers ----------------------------------------------------------------------------------------------

LONG_PTR fax_FaxPageProc(ItemContext* context, UINT message, WPARAM, LPARAM lParam, const PageItemRecord*,
                         const void*)
{
  if (context == nullptr) return 0;
  HWND page = context->pageWindow;
  SheetState* state = StateOf(context);
  if (state == nullptr) return 0;
  switch (message) {
    case WM_INITDIALOG: {
      state->faxRecipientEditState = FAX_PROMPT_NONE;
      HWND company = GetDlgItem(page, FAX_IDC_COMPANY);
      (void)SendMessageW(company, EM_SETWORDBREAKPROC, 0, reinterpret_cast<LPARAM>(fax_NoWordBreakProc));
      // The owner is filled in only when the session has none, so an owner set earlier is kept.
      if (SheetSession* session = sheet_GetSession(page); session != nullptr && session->owner == nullptr) {
        session->owner = GetParent(page);
      }
      (void)sheet_LoadListColumnWidths(state, sys_GetResourceModule());
      (void)fax_InitRecipientColumns(page, FAX_IDC_RECIPIENT_LIST);
      (void)fax_SetTextFont(page, company);
      (void)fax_AdjustEditMargins(page, FAX_IDC_COMPANY);
      if (IsFaxSendSheet(state)) {
        HWND sheet = GetParent(page);
        WCHAR text[UIU_DEFAULT_TEXT_CHARS] = {};
        // The buttons belong to the sheet and not to the page, hence the parent window. A string
        // that cannot be loaded leaves the button's present text.
        if (uiu_LoadString(FAX_IDS_SEND_BUTTON, text, UIU_DEFAULT_TEXT_CHARS) > 0) SetDlgItemTextW(sheet, IDOK, text);
        if (uiu_LoadString(FAX_IDS_CANCEL_BUTTON, text, UIU_DEFAULT_TEXT_CHARS) > 0) {
          SetDlgItemTextW(sheet, IDCANCEL, text);
        }
        (void)SetActiveWindow(sheet);
      }
      // Frees a recipient left by an earlier initialisation before the pointer is overwritten, so
      // the block is not lost.
      if (state->faxList != nullptr) GlobalFree(state->faxList);
      state->faxList = fax_SaveInitialRecipient(context);
      if (state->faxList != nullptr) {
        (void)PostMessageW(page, PAGE_MSG_ITEM_2534, static_cast<WPARAM>(PAGE_NONE), 0);
      }
      return 0;
    }
    case PAGE_MSG_ITEM_2534:
      if (fax_HasFaxKit(page) != 1 && fax_HasSipFax(page) != 1) (void)Warn(page, FAX_IDS_NO_FAX_OPTION);
      return 0;
    case WM_NOTIFY:
      // The answer of the leave check becomes the result of the notification, where a nonzero
      // value keeps the page active.
      if (ctl_NotifyCode(message, lParam) == PSN_KILLACTIVE) return fax_LeaveFaxPage(context);
      return 0;
    default: return 0;
  }
}

LONG_PTR fax_RecipientListProc(ItemContext* context, UINT message, WPARAM, LPARAM lParam, const PageItemRecord* item,
                               const void*)
{
  if (context == nullptr || message != WM_NOTIFY || lParam == 0) return 0;
  HWND page = context->pageWindow;
  KeyedList* list = ListOf(page);
  switch (ctl_NotifyCode(message, lParam)) {
    // Showing the page rebuilds the rows from the session's list. The summary and the buttons
    // depend on the rows and the selection, so they are brought up to date after that.
    case PSN_SETACTIVE:
      (void)fax_FillRecipientList(page, FAX_IDC_RECIPIENT_LIST, list);
      ShowListSummary(page, u"\r\n");
      (void)fax_UpdateListButtons(page);
      return 0;
    case PSN_APPLY: (void)fax_SaveColumnWidths(page); return 0;
    case LVN_ITEMCHANGED:
      ShowListSummary(page, u"\r\n");
      (void)fax_UpdateListButtons(page);
      return 0;
    case NM_SETFOCUS: {
      HWND view = GetDlgItem(page, FAX_IDC_RECIPIENT_LIST);
      // Searching from -1 covers the whole list. The answer is -1 when no row has the focus, and
      // then row 0 is taken, so that keyboard users see where they are.
      LRESULT row = SendMessageW(view, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED);
      if (row < 0) row = 0;
      LVITEMW state{};
      // The mask names the focus bit alone, so the selection stays as it is and the summary keeps
      // showing the same recipients.
      state.stateMask = LVIS_FOCUSED;
      state.state = LVIS_FOCUSED;
      (void)SendMessageW(view, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
      return 0;
    }
    case NM_DBLCLK: (void)fax_EditSelectedRecipient(context, item, list); return 0;
    default: return 0;
  }
}

LONG_PTR fax_DeleteButtonProc(ItemContext* context, UINT message, WPARAM, LPARAM, const PageItemRecord*, const void*)
{
  if (context == nullptr || message != WM_COMMAND) return 0;
  HWND page = context->pageWindow;
  (void)fax_DeleteSelectedRecipients(page, FAX_IDC_RECIPIENT_LIST, ListOf(page));
  ShowListSummary(page, u"\r\n");
  (void)fax_UpdateListButtons(page);
  Focus(page, FAX_IDC_RECIPIENT_LIST);
  return 0;
}

// Does the same as a double click in the list. The list's own item record is looked up because the
// record passed in here is the button's.
LONG_PTR fax_EditButtonProc(ItemContext* context, UINT message, WPARAM, LPARAM, const PageItemRecord*, const void*)
{
  if (context == nullptr || message != WM_COMMAND) return 0;
  HWND page = context->pageWindow;
  (void)fax_EditSelectedRecipient(context, FindItem(page, context->pageIndex, FAX_IDC_RECIPIENT_LIST), ListOf(page));
  Focus(page, FAX_IDC_DESTINATION);
  return 0;
}

LONG_PTR fax_AddButtonProc(ItemContext* context, UINT message, WPARAM, LPARAM, const PageItemRecord*, const void*)
{
  if (context != nullptr && message == WM_COMMAND) (void)fax_AddTypedRecipient(context);
  return 0;
}

LONG_PTR fax_KindComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           const PageItemRecord* item, const void* classData)
{
  if (context == nullptr) return 0;
  if (message == WM_COMMAND && HIWORD(wParam) == CBN_SELENDOK) {
    // The stored destination is emptied before the combo takes the new kind, and the edit is
    // cleared afterwards. If emptying fails, control reaches the plain call at the end and the
    // kind still changes.
    if (EmptyDestination(context)) {
      const LONG_PTR result = ctl_ComboBoxProc(context, message, wParam, lParam, item, classData);
      (void)SetDlgItemTextW(context->pageWindow, FAX_IDC_DESTINATION, u"");
      constexpr WORD kChanged[] = {FAX_SET_NUMBER};
      // Recorded after the combo has run, so that ids it may have recorded for the same change are
      // kept by the merge in RecordChanged.
      RecordChanged(context, kChanged, std::size(kChanged), item);
      return result;
    }
  } else if (message == PAGE_MSG_ITEM_2535) {
    (void)fax_CorrectRecipientKind(context);
  }
  return ctl_ComboBoxProc(context, message, wParam, lParam, item, classData);
}

LONG_PTR fax_NumberEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            const PageItemRecord* item, const void* classData)
{
  if (context == nullptr) return 0;
  HWND page = context->pageWindow;
  const EditSpec spec = DestinationSpec(context);
  // With an item record the edit class runs under this sheet's rule. Without one it gets the class
  // data as it was passed in.
  const auto runEdit = [&] {
    return item != nullptr ? ctl_RunEditWithSpec(ctl_EditBoxProc, spec, context, message, wParam, lParam, item)
                           : ctl_EditBoxProc(context, message, wParam, lParam, item, classData);
  };
  const bool killFocus = message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS;
  // What the edit shows as the user enters it is the text a refused code gives way to, when it passes the check
  // itself: the focus also comes back here from the refusal's own message box, with the refused code still in it.
  if (message == WM_COMMAND && HIWORD(wParam) == EN_SETFOCUS) {
    const std::u16string shown = ui_ReadTextSetting(context->settings, FAX_SET_NUMBER, kDestinationChars);
    if (CheckCode(page, shown) == 0) RememberAcceptedDestination(sheet_GetPageState(page), shown);
  }
  LONG kind = 0;
  // Only abbreviated codes get this extra check. Numbers and addresses go on to the ordinary path
  // below, where the rule in the spec is all that is applied.
  if ((killFocus || message == PAGE_MSG_SUBDIALOG_OK) && ReadNumber(context, FAX_SET_KIND, &kind) &&
      kind == FAX_KIND_CODE) {
    // The text shown before the one refused is the code last accepted: by now the edit's every keystroke has
    // reached setting 1795, so reading it back would restore the refused code and refuse it again at every
    // focus change.
    SheetState* state = sheet_GetPageState(page);
    // The edit class runs first, so that the setting read in the next line holds the text as it
    // now stands.
    const LONG_PTR result = runEdit();
    const std::u16string code = ui_ReadTextSetting(context->settings, FAX_SET_NUMBER, kDestinationChars);
    const UINT refusal = CheckCode(page, code);
    // Example: the empty text was accepted last, and "12" is typed outside card mode. CheckCode
    // returns a message, the setting and the edit go back to empty, and the answer is 1. Had the
    // code passed, it would have become the text to return to next time.
    if (refusal == 0) {
      RememberAcceptedDestination(state, code);
      return result;
    }
    // The earlier text is back before the warning is shown: its box takes the focus, and the edit's second
    // EN_KILLFOCUS from inside it must find a text that passes, not warn a second time over the first.
    const std::u16string earlier = state != nullptr ? std::u16string(state->faxAcceptedDestination) : u"";
    (void)ui_WriteTextSetting(context->settings, FAX_SET_NUMBER, earlier, kDestinationChars);
    (void)ctl_RefuseField(page, FAX_IDC_DESTINATION, earlier.c_str(),
                          killFocus ? static_cast<LONG>(refusal) : UIU_NO_STRING, nullptr);
    // The 1 makes ItemsRefuse report a refusal, which stops both adding and leaving. For
    // PAGE_MSG_SUBDIALOG_OK no message id is passed on; only losing the focus brings the warning
    // text.
    return 1;
  }
  const LONG_PTR result = runEdit();
  // The Add button depends on the text in the edit, so it is judged after the edit class has
  // handled the message and may have changed that text.
  const UINT code = ctl_NotifyCode(message, lParam);
  if ((message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) ||
      (message == WM_NOTIFY && (code == PSN_KILLACTIVE || code == PSN_APPLY || code == PSN_SETACTIVE)) ||
      message == PAGE_MSG_REFRESH) {
    fax_EnableAddButton(context);
  }
  return result;
}

LONG_PTR fax_CompanyEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void* classData)
{
  if (context == nullptr) return 0;
  // What does not fit the company's two lines is undone, a paste of too much with the reason.
  if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
    (void)fax_KeepEditLines(context->pageWindow, FAX_IDC_COMPANY, 40, 2, FAX_IDS_COMPANY_TOO_LONG);
  }
  // Comes after the trimming above, so the edit class deals with a text that already fits.
  return ctl_EditBoxProc(context, message, wParam, lParam, item, classData);
}

LONG_PTR fax_SummaryLabelProc(ItemContext* context, UINT message, WPARAM, LPARAM lParam, const PageItemRecord*,
                              const void*)
{
  if (context == nullptr) return 0;
  // The label is renewed only when the page is refreshed or shown. If the recipient cannot be read
  // or formatted, the text already there stays.
  if (message != PAGE_MSG_REFRESH && ctl_NotifyCode(message, lParam) != PSN_SETACTIVE) return 0;
  HWND page = context->pageWindow;
  FaxRecipient record{};
  WORD mode = 0;
  WCHAR text[FAX_SUMMARY_CHARS] = {};
  (void)fax_GetDialMode(page, &mode);
  if (fax_ReadCurrentRecipient(context->settings, &record) &&
      fax_FormatEntrySummary(sys_GetResourceModule(), &record, mode, text, FAX_SUMMARY_CHARS)) {
    (void)SetDlgItemTextW(page, FAX_IDC_ENTRY_FOCUS, text);
  }
  return 0;
}

LONG_PTR fax_DetailsButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const PageItemRecord* item, const void*)
{
  if (context == nullptr) return 0;
  int modelForm = 0;
  if (message == WM_COMMAND) {
    // Opening the sub-dialog sets the mark that fax_LeaveFaxPage uses up to skip its recipient
    // checks once.
    if (SheetState* state = StateOf(context)) state->faxSubDialogVisited = 1;
  }
  (void)fax_GetModelDialModeFlag(context->pageWindow, &modelForm);
  // The class data of the item table is not used here. The flag is queried at each message, so the
  // button opens the form that fits the dial mode at that moment.
  return ctl_PushButtonProc(context, message, wParam, lParam, item,
                            modelForm != 0 ? &kDetailsModelButton : &kDetailsButton);
}

LONG_PTR fax_CoverButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void* classData)
{
  if (context == nullptr) return 0;
  if (message == WM_COMMAND) {
    if (SheetState* state = StateOf(context)) state->faxSubDialogVisited = 1;
  }
  // The cover sheet's settings mean nothing while no cover sheet is sent (376, the cover sheet box).
  return sheet_SwitchedItemProc(context, message, wParam, lParam, item, classData, ctl_PushButtonProc,
                                FAX_SET_SEND_PER_RECIPIENT);
}

LONG_PTR fax_TimeSpinProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return 0;
  // The wrap is settled before the switched handler below sees the message, so that handler finds
  // the corrected position in the control.
  if (message == WM_VSCROLL && LOWORD(wParam) == SB_THUMBPOSITION) {
    HWND spin = GetDlgItem(context->pageWindow, item->controlId);
    LONG minimum = 0;
    LONG maximum = 0;
    LONG stored = 0;
    const WORD setting = item->controlId == FAX_IDC_HOUR_SPIN ? FAX_SET_SEND_HOUR : FAX_SET_SEND_MINUTE;
    (void)SendMessageW(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&minimum), reinterpret_cast<LPARAM>(&maximum));
    const LONG position = static_cast<LONG>(SendMessageW(spin, UDM_GETPOS32, 0, 0));
    // The stored value stands for the time before this step and is what reveals a press beyond the
    // end. With a range of 0 to 59, position 59 with 59 stored is set to 0. An empty or reversed
    // range is not wrapped.
    if (minimum < maximum && ReadNumber(context, setting, &stored)) {
      const LONG wrapped = fax_WrapSpinPosition(position, stored, minimum, maximum);
      if (wrapped != position) (void)SendMessageW(spin, UDM_SETPOS32, 0, wrapped);
    }
  }
  const LONG_PTR result =
      sheet_SwitchedItemProc(context, message, wParam, lParam, item, classData, ctl_SpinProc, FAX_SET_DELAYED_SEND);
  if (message == WM_VSCROLL) fax_ShowTwoDigitValues(context);
  return result;
}

LONG_PTR fax_TimeEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || item == nullptr) return 0;
  const WORD setting = item->controlId == FAX_IDC_HOUR_EDIT ? FAX_SET_SEND_HOUR : FAX_SET_SEND_MINUTE;
  // Whether the field shows what its setting holds: the up-down beside it takes a typed time into the setting at
  // once.
  const auto showsSetting = [&] {
    LONG value = 0;
    BOOL read = FALSE;
    // read is FALSE for an empty field or one that is no number, and showsSetting is then false.
    // The comparison is by value, so "07" matches a setting of 7.
    const UINT shown = GetDlgItemInt(context->pageWindow, item->controlId, &read, FALSE);
    return ReadNumber(context, setting, &value) && read && static_cast<LONG>(shown) == value;
  };
  // OK pressed with the focus still in the field commits the typed time; when the setting holds it already the
  // commit finds nothing to change, which is no reason to keep the sheet open.
  const bool leaving = ctl_NotifyCode(message, lParam) == PSN_KILLACTIVE;
  // Taken before the edit class runs, because its commit can change the setting and make the two
  // equal only then.
  const bool taken = leaving && showsSetting();
  const LONG_PTR result = sheet_SwitchedItemProc(context, message, wParam, lParam, item, classData, ctl_EditBoxProc,
                                                 FAX_SET_DELAYED_SEND);
  const bool killFocus = message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS;
  if (killFocus || message == PAGE_MSG_REFRESH || ctl_NotifyCode(message, lParam) == PSN_SETACTIVE) {
    // Only an edit showing its setting's value gets the leading zero, never one holding a typed text.
    if (showsSetting()) fax_ShowTwoDigitValues(context);
  }
  // Example: the field shows 8 and the setting already holds 8 when the page is left. The result
  // of the commit is replaced by 0, and the sheet may close. If they differed, the edit's own
  // answer decides.
  return taken ? 0 : result;
}

// The combo is handled under the delayed sending setting, the same switch that governs the hour
// and minute fields.
LONG_PTR fax_DelayChoiceComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData)
{
  return sheet_SwitchedItemProc(context, message, wParam, lParam, item, classData, ctl_ComboBoxProc,
                                FAX_SET_DELAYED_SEND);
}

LONG_PTR fax_DefaultsButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const PageItemRecord* item, const void* classData)
{
  if (context == nullptr) return 0;
  if (message == WM_COMMAND) {
    // The recipients are kept in the session's fax block, so they are removed here separately,
    // before the button's own action restores the defaults. The summary, the address book button
    // and the column widths are reset along with them.
    HWND page = context->pageWindow;
    (void)fax_DeleteAllRecipients(page, FAX_IDC_RECIPIENT_LIST, ListOf(page));
    (void)SetDlgItemTextW(page, FAX_IDC_SUMMARY, u"");
    if (HWND read = GetDlgItem(page, FAX_IDC_READ_ADDRESS_BOOK)) EnableWindow(read, FALSE);
    (void)fax_UpdateListButtons(page);
    (void)fax_ResetColumnWidths(page);
  }
  return ctl_PushButtonProc(context, message, wParam, lParam, item, classData);
}

// ---- The item table ----------------------------------------------------------------------------------------

namespace {

constexpr WORD kEval = BIND_EVAL_ALL_OPTIONS | BIND_EVAL_CURRENT;
constexpr SettingBinding kBindKind[] = {{FAX_SET_KIND, kEval}};
constexpr SettingBinding kBindNumber[] = {{FAX_SET_NUMBER, kEval}};
constexpr SettingBinding kBindName[] = {{FAX_SET_NAME, kEval}};
constexpr SettingBinding kBindCompany[] = {{FAX_SET_COMPANY, kEval}};
constexpr SettingBinding kBindDetails[] = {{36871, kEval}};
constexpr SettingBinding kBindAddressBook[] = {{FAX_SET_ADDRESS_BOOK_FILE, kEval}};
constexpr SettingBinding kBindDelayed[] = {{FAX_SET_DELAYED_SEND, kEval}};
constexpr SettingBinding kBindHour[] = {{FAX_SET_SEND_HOUR, kEval}};
constexpr SettingBinding kBindMinute[] = {{FAX_SET_SEND_MINUTE, kEval}};
constexpr SettingBinding kBindDelayChoice[] = {{FAX_SET_DELAY_CHOICE, kEval}};
constexpr SettingBinding kBindCover[] = {{FAX_SET_SEND_PER_RECIPIENT, kEval}};
constexpr SettingBinding kBindCoverButton[] = {{36872, kEval}};

// Class lists end with a 0. The company accepts one class more than the name, the 9231 at the
// start of its list.
constexpr LONG kNameClasses[] = {9235, 9220, 9234, 9221, 0};
constexpr LONG kCompanyClasses[] = {9231, 9235, 9220, 9234, 9221, 0};
constexpr LONG kDoubleClasses[] = {9232, 0};
constexpr UINT kTextWarning = 5006;
const TextRule g_nameRule{kNameClasses, kDoubleClasses, nullptr, nullptr, kTextWarning};
const TextRule g_companyRule{kCompanyClasses, kDoubleClasses, nullptr, nullptr, kTextWarning};
const EditSpec g_nameSpec{EDIT_FLAG_TEXT | EDIT_FLAG_LENIENT, 40, &g_nameRule, nullptr, kEditEvents, nullptr};
const EditSpec g_companySpec{EDIT_FLAG_TEXT | EDIT_FLAG_LENIENT, 82, &g_companyRule, nullptr, kEditEvents, nullptr};
const NumberFormat g_timeFormat{0, 0};
const EditSpec g_hourSpec{EDIT_FLAG_NUMBER, 2, nullptr, &g_timeFormat, kEditEvents, nullptr};
const EditSpec g_minuteSpec{EDIT_FLAG_NUMBER, 2, nullptr, &g_timeFormat, kEditEvents, nullptr};
const EditSpec* const g_nameCell = &g_nameSpec;
const EditSpec* const g_companyCell = &g_companySpec;
const EditSpec* const g_hourCell = &g_hourSpec;
const EditSpec* const g_minuteCell = &g_minuteSpec;

const ListSpec kComboLayout{LIST_KIND_OPTIONS, 0, 0, 0, nullptr, nullptr, nullptr};
constexpr SpinSpec kSpin = {0};
const ButtonSpec kDefaultsButton{BUTTON_ACTION_DEFAULTS, nullptr};
// A constant with an address of its own, because the item table refers to its flags by pointer.
constexpr WORD kKeepEnabled = ITEM_FLAG_KEEP_ENABLED;
constexpr WORD kLabelFollows = ITEM_FLAG_LABEL_FOLLOWS;

// The page's own record stands first under PAGE_NONE, the id that FindItem is given after a reset.
// Each row gives the control, its number of bindings and the bindings, the class, the handler and
// the class data. The spin and the edit of a time share one binding, so both work on the same
// setting.
const PageItemRecord kFaxPageItems[] = {
    {PAGE_NONE, 0, nullptr, 0, fax_FaxPageProc, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {FAX_IDC_RECIPIENT_LIST, 0, nullptr, CTL_CLASS_LIST, fax_RecipientListProc, nullptr, PAGE_NONE, PAGE_NONE,
     nullptr},
    {FAX_IDC_SUMMARY, 0, nullptr, 0, nullptr, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {FAX_IDC_DELETE_BUTTON, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fax_DeleteButtonProc, nullptr, PAGE_NONE, PAGE_NONE,
     nullptr},
    {FAX_IDC_EDIT_BUTTON, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fax_EditButtonProc, nullptr, PAGE_NONE, PAGE_NONE,
     nullptr},
    {FAX_IDC_ADD_BUTTON, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fax_AddButtonProc, nullptr, PAGE_NONE, PAGE_NONE,
     nullptr},
    {FAX_IDC_KIND_COMBO, 1, kBindKind, CTL_CLASS_COMBO, fax_KindComboProc, &kComboLayout, 4030, 9159, nullptr},
    {FAX_IDC_DESTINATION, 1, kBindNumber, CTL_CLASS_EDIT, fax_NumberEditProc, &g_destinationCell, 4031, 9160,
     nullptr},
    {FAX_IDC_NAME, 1, kBindName, CTL_CLASS_EDIT, nullptr, &g_nameCell, 4033, 9162, nullptr},
    {FAX_IDC_COMPANY, 1, kBindCompany, CTL_CLASS_EDIT, fax_CompanyEditProc, &g_companyCell, 4034, 9163, nullptr},
    {FAX_IDC_ENTRY_FOCUS, 0, nullptr, 0, fax_SummaryLabelProc, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {FAX_IDC_DETAILS_BUTTON, 1, kBindDetails, CTL_CLASS_PUSH_BUTTON, fax_DetailsButtonProc, &kDetailsButton,
     PAGE_NONE, 9164, &kKeepEnabled},
    {FAX_IDC_READ_ADDRESS_BOOK, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fax_ReadAddressBookButtonProc, nullptr, PAGE_NONE,
     PAGE_NONE, nullptr},
    {FAX_IDC_ADDRESS_BOOK_COMBO, 1, kBindAddressBook, CTL_CLASS_COMBO, fax_AddressBookComboProc, nullptr, PAGE_NONE,
     9166, nullptr},
    {FAX_IDC_BROWSE_ADDRESS_BOOK, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fax_BrowseButtonProc, nullptr, PAGE_NONE,
     PAGE_NONE, nullptr},
    {FAX_IDC_DELAYED_SEND, 1, kBindDelayed, CTL_CLASS_CHECK_BOX, nullptr, nullptr, PAGE_NONE, 9168, nullptr},
    {FAX_IDC_HOUR_SPIN, 1, kBindHour, CTL_CLASS_SPIN, fax_TimeSpinProc, &kSpin, PAGE_NONE, PAGE_NONE, nullptr},
    {FAX_IDC_HOUR_EDIT, 1, kBindHour, CTL_CLASS_EDIT, fax_TimeEditProc, &g_hourCell, 4032, 9249, nullptr},
    {FAX_IDC_MINUTE_SPIN, 1, kBindMinute, CTL_CLASS_SPIN, fax_TimeSpinProc, &kSpin, PAGE_NONE, PAGE_NONE, nullptr},
    {FAX_IDC_MINUTE_EDIT, 1, kBindMinute, CTL_CLASS_EDIT, fax_TimeEditProc, &g_minuteCell, 4036, 9250, nullptr},
    {FAX_IDC_DELAY_COMBO, 1, kBindDelayChoice, CTL_CLASS_COMBO, fax_DelayChoiceComboProc, &kComboLayout, 4037, 9169, nullptr},
    {FAX_IDC_COVER_SHEET_CHECK, 1, kBindCover, CTL_CLASS_CHECK_BOX, nullptr, nullptr, PAGE_NONE, 9170, nullptr},
    {FAX_IDC_COVER_SHEET_BUTTON, 1, kBindCoverButton, CTL_CLASS_PUSH_BUTTON, fax_CoverButtonProc, &kCoverButton,
     PAGE_NONE, 9171, &kLabelFollows},
    {PAGE_CONTROL_DEFAULTS, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fax_DefaultsButtonProc, &kDefaultsButton, PAGE_NONE,
     PAGE_NONE, nullptr},
    {4027, 0, nullptr, 0, pic_HandlePictureItem, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {4026, 0, nullptr, 0, pic_HandlePictureItem, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {4028, 0, nullptr, 0, pic_HandlePictureItem, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {FAX_IDC_LAUNCH_PROGRAM, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fax_LaunchButtonProc, nullptr, PAGE_NONE, PAGE_NONE,
     nullptr},
    {FAX_IDC_NOTICE_BUTTON, 0, nullptr, CTL_CLASS_PUSH_BUTTON, nullptr, &kNoticeButton, PAGE_NONE, PAGE_NONE,
     nullptr},
};
// Stops the build when a row is added or lost unnoticed. The number has to be changed together
// with the table.
static_assert(std::size(kFaxPageItems) == 29);

// Pairs of control id and help id, closed by the 0, 0 pair. Several controls can share one help
// text: 4018 and 4031 both lead to 30800.
constexpr HelpMapEntry kFaxPageHelp[] = {
    {4018, 30800}, {4031, 30800}, {4019, 30110}, {4033, 30110}, {4021, 30120}, {4034, 30120}, {4008, 30150},
    {4035, 30150}, {4011, 30180}, {4012, 30180}, {4014, 30180}, {4015, 30180}, {4032, 30180}, {4036, 30180},
    {4013, 30190}, {4037, 30190}, {4002, 30100}, {4025, 30100}, {4038, 30100}, {4039, 30100}, {4040, 30100},
    {4016, 30700}, {4030, 30700}, {4022, 30130}, {4005, 30140}, {4009, 30160}, {4024, 32000}, {1090, 1540},
    {4006, 30300}, {4004, 30400}, {4003, 30500}, {4041, 33000}, {4010, 30170}, {4023, 31000}, {4007, 30200},
    {4020, 30200}, {4029, 30600}, {4042, 33100}, {0, 0}};

}  // namespace

const PageItemTable kPage00Items = {kFaxPageItems, static_cast<DWORD>(std::size(kFaxPageItems)), 9999, kFaxPageHelp,
                                    nullptr, 0};
