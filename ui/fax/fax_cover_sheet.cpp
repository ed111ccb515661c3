// The cover-sheet dialog and the form dialog: their item handlers and tables, the form files with the user's
// recent ones, and the cover-sheet preview drawn through the cover layout of the job output.
#include "ui/fax/fax_cover_sheet.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <cstring>
#include <string>
#include <vector>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/option_lists.h"
#include "settings/process_services.h"
#include "ui/core/button_actions.h"
#include "ui/core/chosen_edit_item.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/ctl_shared.h"
#include "ui/core/item_binding.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_handlers.h"
#include "ui/core/page_registry.h"
#include "ui/core/pic_core.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/uiu_text_rules.h"
#include "ui/core/uiu_values.h"
#include "ui/fax/fax_dial_rules.h"
#include "ui/fax/fax_recipient_view.h"
#include "ui/fax/fax_registry_lists.h"
#include "ui/fax/fax_sample_print.h"
#include "ui/fax/fax_send_block.h"
#include "ui/fax/fax_sender.h"
#include "ui/fax/fax_subdialog.h"
#include "ui/fax/fax_user_keys.h"
#include "ui/pages/page_items.h"
#include "win/commctrl.h"
#include "win/gdi_print.h"
#include "win/gdi_raster.h"
#include "win/windows.h"

namespace {

constexpr UINT kCaptionString = 265;
constexpr LONG kCoverPageIndex = 30;
constexpr LONG kFormPageIndex = 33;
// The same limit bounds the recent list read from the user's key, the offered list and the entries
// FillFormCombo and the browse button leave in the combo. A change here has to suit all of them
// together.
constexpr int kFormEntries = FAX_LIST_MAX_ENTRIES;
constexpr LONG kTextSingleClasses[] = {9235, 9220, 9234, 9221, 0};
// Each class list ends with a 0 entry, so a new class goes in before it. The comment's list is the
// title's list plus 9231; the two edits share the double-byte list and the flags in
// CommitBlockText.
constexpr LONG kCommentSingleClasses[] = {9231, 9235, 9220, 9234, 9221, 0};
constexpr LONG kTextDoubleClasses[] = {9232, 0};
constexpr WORD kTextFlags = 0x202;
constexpr UINT kTextWarning = 5006;
// The cover number: digits; a blank where it is made of zeros alone.
constexpr LONG kCodeClasses[] = {9219, 0};
constexpr LONG kCodeBlankClasses[] = {9219, 9234, 0};
constexpr LONG kCodeDoubleClasses[] = {9233, 0};
constexpr BYTE kEditEvents = EDIT_CHECK_ON_KILLFOCUS | EDIT_CHECK_ON_SUBDIALOG_OK | EDIT_CHECK_ON_LEAVE;
const TextRule g_codeRule{kCodeClasses, kCodeDoubleClasses, nullptr, nullptr, 5037};
const TextRule g_codeBlankRule{kCodeBlankClasses, kCodeDoubleClasses, nullptr, nullptr, 5037};
// Differs from g_codeSpec further down only in its rule, which also takes class 9234.
// fax_CoverCode1805Proc switches to it for the one message in which the edit holds a lone blank,
// so ordinary input stays under the stricter rule.
const EditSpec g_codeBlankSpec{EDIT_FLAG_TEXT | EDIT_FLAG_LENIENT, 4, &g_codeBlankRule, nullptr, kEditEvents, nullptr};
// Preview geometry: the page drawn 7 pixels in, L millimetres as L x 203 / 202 pixels.
constexpr int kPreviewOffset = 7;
constexpr LONG kPreviewPageWidth = 203;
constexpr LONG kPreviewPageHeight = 293;
// Gives the horizontal and vertical scale alike: 202 mm of paper become 203 pixels, and
// kPreviewOffset is added afterwards. The page picture therefore spans columns 7 to 210 and rows 7
// to 300.
constexpr LONG kPreviewScaleDivisor = 202;
constexpr LONG kDefaultResolution = 600;
// Model header item naming the cover form file the driver ships in its folder.
constexpr WORD kShippedFormItem = 28;

void Warn(HWND owner, UINT id)
{
  (void)uiu_ShowMessage(owner, static_cast<LONG>(kCaptionString), nullptr, MB_ICONWARNING | MB_OK,
                        static_cast<LONG>(id), nullptr);
}

// Reads the control's current text, which may be newer than what the send block or the settings
// hold. A control that does not exist gives an empty text, the same as an empty edit.
std::u16string EditText(HWND dialog, int id)
{
  HWND edit = GetDlgItem(dialog, id);
  const int length = edit != nullptr ? GetWindowTextLengthW(edit) : 0;
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  if (length > 0) (void)GetWindowTextW(edit, text.data(), length + 1);
  // GetWindowTextLengthW may report more characters than are really copied, so the string is cut
  // at the first terminator. Without this, trailing zero characters would stay part of the text
  // and spoil comparisons and lengths.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

// Zeroes the whole field first, so no rest of a longer earlier text remains, then copies at most
// chars - 1 characters so the last one stays the terminator. With chars = 4, "12345" is kept as
// "123". The size counts characters, not bytes, and must be at least 1, since chars - 1 is
// unsigned.
void CopyToField(WCHAR* field, size_t chars, const std::u16string& text)
{
  std::memset(field, 0, chars * sizeof(WCHAR));
  std::memcpy(field, text.c_str(), std::min(text.size(), chars - 1) * sizeof(WCHAR));
}

// Gives 0 when the language cannot be read; callers then compare that 0 with FAX_LANGUAGE_JAPANESE
// like any other language.
WORD LanguageId()
{
  WORD language = 0;
  return sys_GetResourceLangId(&language) ? language : 0;
}

bool ReadNumber(void* settings, void* printerData, WORD id, LONG* value)
{
  return ui_ReadSetting(settings, printerData, id, value);
}

std::u16string FormKeyPath(HWND window) { return fax_UserKeyPath(window, FAX_USER_PATH_PRINTER, kFaxFormPathSubkey); }

// Reads the paths in their stored order, which FormOk keeps with the last chosen form in front. A
// missing key, or a list that yields no entries, gives an empty vector, and callers treat both as
// having no recent forms.
std::vector<std::u16string> ReadFormMru(HWND window)
{
  std::vector<std::u16string> mru;
  const std::u16string key = FormKeyPath(window);
  if (key.empty()) return mru;
  // The buffers are created at full count before their addresses are taken. Growing or shrinking
  // this vector afterwards could move the strings and leave the pointer array dangling while the
  // list is being read.
  std::vector<std::u16string> buffers(kFormEntries, std::u16string(FAX_FORM_PATH_CHARS, u'\0'));
  WCHAR* pointers[kFormEntries] = {};
  for (int i = 0; i < kFormEntries; ++i) pointers[i] = buffers[static_cast<size_t>(i)].data();
  const int read = fax_ReadStringList(key.c_str(), kFaxFormPathBase, pointers, FAX_FORM_PATH_BYTES, kFormEntries);
  for (int i = 0; i < read; ++i) mru.emplace_back(pointers[i]);
  return mru;
}

// ---- Cover block texts ----

FaxSendBlock* Block(HWND dialog) { return fax_GetSessionFaxBlock(dialog); }

// Whether the text has an exact form in the system code page.
bool HasExactForm(const std::u16string& text)
{
  char* ansi = nullptr;
  int length = 0;
  const bool exact = uiu_WideToAnsiExact(text.c_str(), &ansi, &length) != 0;
  // Only the yes or no of the conversion is wanted. The buffer is released whatever the verdict,
  // since the conversion may have handed one out.
  if (ansi != nullptr) GlobalFree(ansi);
  return exact;
}

// Checks an edit's text; valid text goes into the block's field. 1 valid.
bool CommitBlockText(HWND dialog, int editId, const LONG* singleClasses, WCHAR* field, size_t chars)
{
  const std::u16string text = EditText(dialog, editId);
  if (!uiu_ValidateTextChars(text.c_str(), singleClasses, kTextDoubleClasses, nullptr, nullptr, kTextFlags, 0))
    return false;
  CopyToField(field, chars, text);
  return true;
}

// ---- Sender combo of the cover-sheet dialog ----

void RecordChange(ItemContext* context, WORD id)
{
  (void)ctl_AppendChangedIds(context, &id, 1);
  (void)sheet_SetChangeStatus(context, 1);
}

// ---- Form combo ----

HWND FormCombo(HWND dialog) { return GetDlgItem(dialog, FAX_IDC_FORM_COMBO); }

// The pointer is owned by the combo entry, whose item data it is, and is valid until RemoveForm or
// FreeForms releases it. An index out of range yields nullptr, so callers test the result instead
// of the index.
WCHAR* FormItemPath(HWND dialog, int index)
{
  const LRESULT data = SendMessageW(FormCombo(dialog), CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  return data == CB_ERR ? nullptr : reinterpret_cast<WCHAR*>(data);
}

// Adds an entry that shows the bare name and carries the full path as its item data;
// "C:\\Forms\\cover.frm" is listed as "cover". CB_INSERTSTRING does not sort, so an index of -1
// appends and the caller's order stays. Returns the position taken, or -1 when memory or the combo
// fails.
int InsertForm(HWND dialog, int index, const std::u16string& path)
{
  // Each entry gets a zeroed block of the same fixed size, allocated with GlobalAlloc because
  // RemoveForm releases it with GlobalFree.
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, FAX_FORM_PATH_BYTES));
  if (copy == nullptr) return -1;
  CopyToField(copy, FAX_FORM_PATH_CHARS, path);
  std::u16string name, folder;
  fax_SplitFormPath(copy, &name, &folder);
  const LRESULT at = SendMessageW(FormCombo(dialog), CB_INSERTSTRING, static_cast<WPARAM>(index),
                                  reinterpret_cast<LPARAM>(name.c_str()));
  // Covers both CB_ERR (-1) and CB_ERRSPACE (-2). The copy has no owner yet at this point, so it
  // has to be freed here or it would be lost.
  if (at < 0) {
    GlobalFree(copy);
    return -1;
  }
  (void)SendMessageW(FormCombo(dialog), CB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(copy));
  return static_cast<int>(at);
}

// The path is fetched and freed before the entry is deleted, because the item data can no longer
// be read once the entry is gone.
void RemoveForm(HWND dialog, int index)
{
  if (WCHAR* path = FormItemPath(dialog, index); path != nullptr) GlobalFree(path);
  (void)SendMessageW(FormCombo(dialog), CB_DELETESTRING, static_cast<WPARAM>(index), 0);
}

void FreeForms(HWND dialog)
{
  // Runs from the last entry to the first so that deleting one does not shift those still to come.
  // On an empty combo the start value is -1 and nothing happens, which lets OK, cancel and
  // WM_DESTROY each call this without freeing a path twice.
  for (int i = static_cast<int>(SendMessageW(FormCombo(dialog), CB_GETCOUNT, 0, 0)) - 1; i >= 0; --i)
    RemoveForm(dialog, i);
}

int FormCount(HWND dialog) { return static_cast<int>(SendMessageW(FormCombo(dialog), CB_GETCOUNT, 0, 0)); }

// Selects an entry and shows its folder, but does not touch the setting; callers store the path
// themselves. An index of -1 clears the selection and empties the folder text.
void ChooseForm(HWND dialog, int index)
{
  (void)SendMessageW(FormCombo(dialog), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  std::u16string name, folder;
  const WCHAR* path = index >= 0 ? FormItemPath(dialog, index) : nullptr;
  if (path != nullptr) fax_SplitFormPath(path, &name, &folder);
  (void)SetDlgItemTextW(dialog, FAX_IDC_FORM_FOLDER, folder.c_str());
}

// Compares the full paths character by character, so two spellings that differ only in case count
// as different forms. The shown name is not used, since forms in different folders can share it.
int FindForm(HWND dialog, const std::u16string& path)
{
  for (int i = 0; i < FormCount(dialog); ++i) {
    const WCHAR* item = FormItemPath(dialog, i);
    if (item != nullptr && path == item) return i;
  }
  return -1;
}

std::u16string FormSetting(ItemContext* context)
{
  // The limit passed on leaves out the terminator. Reading and writing use the same one, so a
  // stored path fits the FAX_FORM_PATH_CHARS blocks of the combo entries.
  return ui_ReadTextSetting(context->settings, FAX_SET_FORM_PATH, FAX_FORM_PATH_CHARS - 1);
}

bool StoreFormSetting(ItemContext* context, const std::u16string& path)
{
  return ui_WriteTextSetting(context->settings, FAX_SET_FORM_PATH, path, FAX_FORM_PATH_CHARS - 1);
}

// The user's recent forms, then the form the driver ships when they do not name it and there is room: a fresh
// install, with no recent forms yet, still offers the sample's own form.
std::vector<std::u16string> OfferedForms(HWND dialog, const std::u16string& shipped)
{
  std::vector<std::u16string> forms = ReadFormMru(dialog);
  bool listed = false;
  for (const std::u16string& path : forms) listed = listed || path == shipped;
  // The shipped form goes to the end, behind the user's own choices, so it comes up as the first
  // offer only when there are no recent forms.
  if (!shipped.empty() && !listed && forms.size() < static_cast<size_t>(kFormEntries)) forms.push_back(shipped);
  return forms;
}

// A cover sheet drawn from a form with no form named yet takes the first form the form dialog offers that opens
// (the user's most recent, else the model's own), so that the kind chosen is one the dialog's OK accepts; a form
// the user named is kept as it is, and OK names it when it is gone.
void NameOfferedForm(ItemContext* context)
{
  LONG kind = 0;
  // Kinds 1 and 2 are the ones drawn from a file; fax_CoverOkProc applies the same test before it
  // demands a readable form. A change to the set of kinds has to be made in both places.
  if (!ReadNumber(context->settings, context->printerData, FAX_SET_COVER_KIND, &kind) || (kind != 1 && kind != 2) ||
      !FormSetting(context).empty()) {
    return;
  }
  HWND dialog = context->pageWindow;
  for (const std::u16string& path : OfferedForms(dialog, fax_GetShippedFormPath(dialog))) {
    // A recent form may have been deleted or moved since it was used, so paths that do not open
    // are passed over. When none opens the setting stays empty. The store is made without
    // RecordChange, so the offer alone does not mark the sheet as changed.
    if (fax_FileOpensForReading(path.c_str())) {
      (void)StoreFormSetting(context, path);
      return;
    }
  }
}

// Puts the current form first, followed by the offered ones without repeating it, and selects it.
// The form is listed even when its file is gone, so the user sees what is set.
void FillFormCombo(ItemContext* context)
{
  HWND dialog = context->pageWindow;
  // Entries from an earlier fill own allocated paths, so they are released before new ones are
  // added.
  FreeForms(dialog);
  const std::u16string shipped = fax_GetShippedFormPath(dialog);
  const std::vector<std::u16string> mru = OfferedForms(dialog, shipped);
  const std::u16string current = FormSetting(context);
  if (current.empty()) {
    for (const std::u16string& path : mru) (void)InsertForm(dialog, -1, path);
    // With no form chosen yet the most recent one is offered as the choice, so the combo does not stand empty
    // over the forms it holds; Cancel leaves the cover sheet's form as it was.
    const WCHAR* first = FormCount(dialog) > 0 ? FormItemPath(dialog, 0) : nullptr;
    if (first != nullptr && StoreFormSetting(context, first)) ChooseForm(dialog, 0);
    return;
  }
  // The size of the list serves as "not found", since no entry has that index.
  size_t found = mru.size();
  for (size_t i = 0; i < mru.size() && found == mru.size(); ++i) {
    if (mru[i] == current) found = i;
  }
  (void)InsertForm(dialog, -1, current);
  // The current form takes a place of its own. If it is not among a full list, the last offered
  // form is dropped: 1 + (kFormEntries - 1) entries. If it is among them, the loop skips that one
  // instead, and the total again stays at kFormEntries.
  const size_t keep = found == mru.size() && mru.size() >= static_cast<size_t>(kFormEntries) ? mru.size() - 1
                                                                                              : mru.size();
  for (size_t i = 0; i < keep; ++i) {
    if (i != found) (void)InsertForm(dialog, -1, mru[i]);
  }
  ChooseForm(dialog, 0);
}

// ---- Preview ----

LONG ResolutionOf(void* settings, void* printerData)
{
  LONG value = 0;
  // A failed read gives 0, which the preview's scaling functions replace with kDefaultResolution.
  if (!ReadNumber(settings, printerData, FAX_SET_RESOLUTION, &value)) return 0;
  return value;
}

}  // namespace

// ---- Form files ------------------------------------------------------------------------------------------

int fax_IsAcceptableFormName(LPCWSTR path)
{
  if (path == nullptr) return 0;
  const std::u16string name = uiu_GetFileName(path);
  const size_t dot = name.find(u'.');
  // Exactly one dot is required: a name with none, or with a second one such as "a.b.c", is
  // refused. Only the file name is looked at, so dots in folder names do not matter.
  if (dot == std::u16string::npos || name.find(u'.', dot + 1) != std::u16string::npos) return 0;
  // The dot's position equals the length of the part before it. "cover.frm" has its dot at 5 and
  // passes; "coversheet.frm" has it at 10 and fails. The length of the extension is not limited.
  return dot <= 8 ? 1 : 0;
}

// Splits at the last backslash and cuts the name at its first dot: "C:\\Forms\\cover.frm" gives
// "cover" and "C:\\Forms". Without a backslash the folder is empty and the whole text is taken as
// the file. Either output may be null when the caller does not need it.
void fax_SplitFormPath(LPCWSTR path, std::u16string* name, std::u16string* folder)
{
  const std::u16string whole = path != nullptr ? path : u"";
  const size_t slash = whole.rfind(u'\\');
  const std::u16string file = slash == std::u16string::npos ? whole : whole.substr(slash + 1);
  if (name != nullptr) *name = file.substr(0, file.find(u'.'));
  if (folder != nullptr) *folder = slash == std::u16string::npos ? std::u16string() : whole.substr(0, slash);
}

// Every step that fails ends in an empty path, which OfferedForms takes to mean that there is no
// shipped form to offer. A result that is not empty has just been opened for reading.
std::u16string fax_GetShippedFormPath(HWND page)
{
  const SheetState* state = sheet_GetPageState(page);
  if (state == nullptr || state->driver == nullptr) return {};
  WCHAR directory[SYS_MODULE_DIR_CHARS] = {};
  if (!sys_GetModuleDirectory(directory, sizeof directory)) return {};
  WCHAR* name = mdb_GetHeaderString(state->driver->model, kShippedFormItem, 0);
  if (name == nullptr) return {};
  // The name is copied before the model database block is freed; the bare string is all that is
  // used from here on.
  const std::u16string bare(name);
  mdb_FreeBlock(name);
  // Only a plain file name of the driver folder that the form dialog itself would accept.
  if (bare.empty() || bare.find_first_of(u"\\/:") != std::u16string::npos) return {};
  // The two parts are joined without adding a separator, so the directory must already end in one.
  const std::u16string path = std::u16string(directory) + bare;
  // The length test leaves room for the terminator. A longer path would be cut when InsertForm
  // copies it into its fixed block, and the entry would then name a different file.
  if (path.size() >= FAX_FORM_PATH_CHARS || !fax_IsAcceptableFormName(path.c_str()) ||
      !fax_FileOpensForReading(path.c_str())) {
    return {};
  }
  return path;
}

// Tries a real open instead of asking for attributes, so a file the user may not read counts as
// missing. Sharing is for reading only, which means a file that another program holds open for
// writing fails too. The answer holds for this moment and reserves nothing.
int fax_FileOpensForReading(LPCWSTR path)
{
  if (path == nullptr || path[0] == 0) return 0;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(file);
  return 1;
}

// ---- The preview ------------------------------------------------------------------------------------------

int fax_BuildCoverData(HWND dialog, void* settings, void* printerData, CoverRecipient* recipient,
                       CoverSheetFields* fields)
{
  // Both output records are zeroed before anything is read, so fields without a source are empty.
  // On a return of 0 they may be partly filled and are not to be used.
  if (settings == nullptr || recipient == nullptr || fields == nullptr) return 0;
  std::memset(recipient, 0, sizeof *recipient);
  std::memset(fields, 0, sizeof *fields);
  const FaxSendBlock* block = Block(dialog);
  // A missing block or list counts as no recipients, and the cover is still built, with an empty
  // recipient.
  const LONG count = block != nullptr && block->recipients != nullptr ? lst_GetCount(block->recipients) : 0;
  // The first recipient of the send list is the first one added.
  if (count > 0) {
    if (const auto* first = static_cast<const FaxRecipient*>(lst_GetAt(block->recipients, 0)); first)
      recipient->recipient = *first;
  }
  // Title and comment come from the edits and not from the send block. The block is updated only
  // when an edit is left or OK is pressed, while the preview has to follow the typing.
  CopyToField(recipient->subject, FAX_TITLE_CHARS, EditText(dialog, FAX_IDC_COVER_TITLE));
  CopyToField(recipient->comment, FAX_COMMENT_CHARS, EditText(dialog, FAX_IDC_COVER_COMMENT));

  LONG v1804 = 0, v379 = 0, v1807 = 0, v1808 = 0, v1809 = 0;
  // One setting that cannot be read fails the whole build, so the preview is not drawn from a
  // mixture of real and default values.
  if (!ReadNumber(settings, printerData, FAX_SET_COVER_1804, &v1804) ||
      !ReadNumber(settings, printerData, FAX_SET_COVER_ONLY, &v379) ||
      !ReadNumber(settings, printerData, FAX_SET_COVER_1807, &v1807) ||
      !ReadNumber(settings, printerData, FAX_SET_COVER_1808, &v1808) ||
      !ReadNumber(settings, printerData, FAX_SET_COVER_1809, &v1809)) {
    return 0;
  }
  fields->titleSelector = static_cast<WORD>(v1804);
  CopyToField(fields->title, COVER_TITLE_CHARS, ui_ReadTextSetting(settings, FAX_SET_COVER_1805, COVER_TITLE_CHARS - 1));
  // Hiding recipients applies only to a send list of at least two. With one recipient the field is
  // 0 even when the setting is on, and that recipient's data stays on the cover.
  fields->hideRecipient = count < 2 ? 0 : static_cast<WORD>(v379);
  CopyToField(fields->hiddenText, COVER_HIDDEN_TEXT_CHARS,
              ui_ReadTextSetting(settings, FAX_SET_COVER_1806, COVER_HIDDEN_TEXT_CHARS - 1));
  fields->kindA = static_cast<WORD>(v1807);
  fields->kindB = static_cast<WORD>(v1808);
  fields->prefixFlag = static_cast<WORD>(v1809);
  // Pairs each sender setting with its field. The character count includes the terminator, so the
  // loop reads at most one character less than the field holds.
  struct Text {
    WORD id;
    WCHAR* field;
    int chars;
  };
  const Text texts[] = {{FAX_SET_SENDER_1820, fields->senderA, COVER_SENDER_A_CHARS},
                        {FAX_SET_SENDER_1821, fields->senderB, COVER_SENDER_B_CHARS},
                        {FAX_SET_SENDER_1822, fields->senderC, COVER_SENDER_CD_CHARS},
                        {FAX_SET_SENDER_1823, fields->senderD, COVER_SENDER_CD_CHARS},
                        {FAX_SET_SENDER_1876, fields->senderE, COVER_SENDER_E_CHARS}};
  for (const Text& t : texts)
    CopyToField(t.field, static_cast<size_t>(t.chars), ui_ReadTextSetting(settings, t.id, static_cast<DWORD>(t.chars - 1)));
  return 1;
}

LONG fax_PreviewFontHeight(WORD sizeTenths, LONG resolution)
{
  // The upper bound also keeps the whole-number product in fax_PreviewPixel within a LONG: at most
  // 6553 x 65535 = 429450855.
  const LONG r = resolution > 0 && resolution <= 0xFFFF ? resolution : kDefaultResolution;
  const double pixelsPerDot = kPreviewPageWidth / (r * static_cast<double>(kPreviewScaleDivisor) / 25.4);
  return -static_cast<LONG>(MulDiv(sizeTenths / 10, r, 72) * pixelsPerDot);
}

// Goes from tenths of a millimetre to printer dots and from dots to preview pixels. For 1000 at
// 600 dpi: 100 mm is about 2362.2 dots, which gives 100.49 pixels, cut to 100, and the offset
// makes it 107. The resolution cancels out apart from rounding, so the picture hardly depends on
// it.
int fax_PreviewPixel(WORD tenths, LONG resolution)
{
  const LONG r = resolution > 0 && resolution <= 0xFFFF ? resolution : kDefaultResolution;
  const double dots = (tenths / 10) * r / 25.4;
  return static_cast<int>(dots * kPreviewPageWidth / (r * static_cast<double>(kPreviewScaleDivisor) / 25.4)) +
         kPreviewOffset;
}

int fax_LayoutPreviewTexts(HWND dialog, std::vector<PreviewText>* texts)
{
  if (texts == nullptr) return 0;
  // Cleared before the first check that can fail, so a return of 0 does not leave the texts of an
  // earlier call in the list.
  texts->clear();
  void* settings = nullptr;
  void* printerData = nullptr;
  SheetState* state = sheet_GetPageState(dialog);
  if (state == nullptr || sheet_GetSettingsStores(dialog, &settings, &printerData) != 1) return 0;
  auto* recipient = static_cast<CoverRecipient*>(GlobalAlloc(GPTR, sizeof(CoverRecipient)));
  CoverSheetFields fields{};
  DialPrefixRecord prefixes{};
  LONG kind = 0;
  CoverLayoutItem* items = nullptr;
  DWORD count = 0;
  // The chain stops at the first failure, so the layout sees only complete records. The items
  // pointer starts as nullptr, which lets the failure branch tell whether there is a list to free.
  const bool laidOut = recipient != nullptr && fax_BuildCoverData(dialog, settings, printerData, recipient, &fields) &&
                       fax_ReadDialPrefixes(dialog, &prefixes) &&
                       ReadNumber(settings, printerData, FAX_SET_COVER_KIND, &kind) &&
                       fjob_LayoutCoverSheet(recipient, &fields, &prefixes, &items, &count, static_cast<WORD>(kind),
                                             sheet_GetModelCapabilities(state));
  // The recipient record is needed only while the layout runs and is released before the outcome
  // is looked at, so both branches are covered by this one line.
  if (recipient != nullptr) GlobalFree(recipient);
  if (!laidOut) {
    if (items != nullptr) GlobalFree(items);
    return 0;
  }
  // A resolution that is not a positive 16-bit value draws with the default.
  const LONG resolution = ResolutionOf(settings, printerData);
  WCHAR faceMain[LF_FACESIZE] = {};
  WCHAR faceOther[LF_FACESIZE] = {};
  (void)uiu_LoadString(FAX_IDS_FACE_MAIN, faceMain, LF_FACESIZE);
  (void)uiu_LoadString(FAX_IDS_FACE_OTHER, faceOther, LF_FACESIZE);
  // Bounded by the reported count and by the size of the item table, whichever is smaller. The
  // texts keep the order of the layout items; later steps refer to them by index.
  for (DWORD i = 0; i < count && i < COVER_MAX_ITEMS; ++i) {
    const CoverLayoutItem& item = items[i];
    texts->push_back({fax_PreviewPixel(item.x, resolution), fax_PreviewPixel(item.y, resolution),
                      fax_PreviewFontHeight(item.fontSize, resolution), item.fontKind == 1 ? faceMain : faceOther,
                      fax_FieldText(item.text, COVER_ITEM_CHARS)});
  }
  GlobalFree(items);
  return 1;
}

int fax_InvalidateControl(HWND dialog, int controlId)
{
  HWND control = GetDlgItem(dialog, controlId);
  // Only marks the control for repainting, with its background erased; the drawing follows when
  // WM_PAINT arrives. Several calls before that are merged into one repaint.
  return control != nullptr && InvalidateRect(control, nullptr, TRUE) ? 1 : 0;
}

namespace {

// Carries the wanted face into the enumeration callback and the match back out, through the
// callback's LPARAM.
struct FontSearch {
  std::u16string face;
  bool japanese;
  LOGFONTW found;
  bool hit;
};

// A return of 1 asks for the next font and 0 ends the enumeration, so the first font that
// qualifies is the one taken.
int CALLBACK FindFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM data)
{
  auto* search = reinterpret_cast<FontSearch*>(data);
  if (font == nullptr || search->face != font->lfFaceName) return 1;
  // Outside Japanese only a font of character set 0 (ANSI) qualifies, so a face listed under
  // several character sets is not picked in another one. In Japanese the first entry with the
  // right name is taken, whatever its set.
  if (!search->japanese && font->lfCharSet != 0) return 1;
  search->found = *font;
  search->hit = true;
  return 0;
}

// The installed font of the face; false when none qualifies.
bool fax_FindFont(const std::u16string& face, LOGFONTW* font)
{
  FontSearch search{face, LanguageId() == FAX_LANGUAGE_JAPANESE, {}, false};
  HDC dc = GetDC(nullptr);
  (void)EnumFontFamiliesW(dc, face.c_str(), FindFace, reinterpret_cast<LPARAM>(&search));
  if (dc != nullptr) ReleaseDC(nullptr, dc);
  if (search.hit) *font = search.found;
  return search.hit;
}

// The preview's font: the installed face at the item's height in preview pixels, upright, of normal weight,
// without italic, underline or strike-out.
LOGFONTW fax_ScalePreviewFont(const LOGFONTW& installed, LONG height)
{
  // Starting from the installed font keeps its face, character set and pitch. A width of 0 lets
  // GDI choose the one that belongs to the height. The height is passed in negative, as character
  // height.
  LOGFONTW font = installed;
  font.lfHeight = height;
  font.lfWidth = 0;
  font.lfEscapement = 0;
  font.lfOrientation = 0;
  font.lfWeight = 400;  // normal
  font.lfItalic = font.lfUnderline = font.lfStrikeOut = 0;
  return font;
}

constexpr LONG kLeastPreviewEm = 8;  // pixels
constexpr LONG kSameLine = 4;        // texts whose tops differ by less stand on one line (a label and its value)

// One line of the preview: its texts (a label and its value, drawn with one top) and the top of the highest.
struct PreviewRow {
  LONG top = 0;
  LONG own = 0;  // the largest own height of its texts
  std::vector<size_t> texts;
};

// The texts by line, top down.
std::vector<PreviewRow> PreviewRows(const std::vector<PreviewText>& texts)
{
  // Indices are sorted instead of the texts, since placements are matched to texts by index. The
  // stable sort keeps texts with the same top in the order of the layout.
  std::vector<size_t> order(texts.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return texts[a].y < texts[b].y; });
  std::vector<PreviewRow> rows;
  for (size_t i : order) {
    // The distance is measured from the first text of the line, not from the previous one. Tops
    // 20, 23 and 25 give two lines: 23 is 3 below 20 and joins it, while 25 is 5 below and starts
    // a new line although it is only 2 below 23.
    if (rows.empty() || texts[i].y - rows.back().top >= kSameLine) rows.push_back(PreviewRow{texts[i].y, 0, {}});
    // Text heights are negative character heights, so they are negated to compare them as sizes.
    rows.back().own = std::max<LONG>(rows.back().own, -texts[i].height);
    rows.back().texts.push_back(i);
  }
  return rows;
}

// The rows of the page picture on `dc` that are rules drawn across it (the page's edges, the title bar and the
// lines between its parts): rows whose pixels at a quarter, half and three quarters of the page's width are of
// one colour other than the paper's white. Top down.
std::vector<LONG> PreviewRules(HDC dc)
{
  // Has to run while the canvas holds the background but no texts, since drawn letters could cover
  // the three sample columns and pass for a rule. PaintPreview places the texts before it draws
  // the first one.
  std::vector<LONG> rules;
  for (LONG y = kPreviewOffset; y <= kPreviewOffset + kPreviewPageHeight; ++y) {
    // The samples are taken in columns 57, 108 and 159 of the canvas: 7 plus 50, 101 and 152.
    const COLORREF a = GetPixel(dc, kPreviewOffset + kPreviewPageWidth / 4, y);
    const COLORREF b = GetPixel(dc, kPreviewOffset + kPreviewPageWidth / 2, y);
    const COLORREF c = GetPixel(dc, kPreviewOffset + kPreviewPageWidth * 3 / 4, y);
    // GetPixel gives CLR_INVALID outside the clipping area, and three of those would otherwise
    // agree with each other. A bar several pixels thick adds each of its rows, so the nearest one
    // found from a text is the bar's edge on that side.
    if (a == b && b == c && a != RGB(255, 255, 255) && a != CLR_INVALID) rules.push_back(y);
  }
  return rules;
}

// The extent in pixels of a text in the installed face at `em` pixels on `dc`; empty when the font cannot be made.
SIZE PreviewTextExtent(HDC dc, const LOGFONTW& installed, LONG em, const std::u16string& text)
{
  SIZE extent{};
  const LOGFONTW font = fax_ScalePreviewFont(installed, -em);
  HFONT handle = CreateFontIndirectW(&font);
  if (handle == nullptr) return extent;
  HGDIOBJ previous = SelectObject(dc, handle);
  (void)GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  // The old font is selected back first, because a font must not be deleted while it is selected
  // into a device context.
  if (previous != nullptr) SelectObject(dc, previous);
  DeleteObject(handle);
  return extent;
}

// The page picture, drawn masked over the button-face colour; the layers and palette go to the caller.
bool fax_DrawPreviewBackground(HWND dialog, HWND window, HDC dc, const RECT* area, UINT bitmap, PreviewLayer** layers,
                               HPALETTE* palette)
{
  HMODULE resource = sys_GetResourceModule();
  // Both calls report success as 0, and the drawing is tried only once the bitmap is loaded. If
  // the drawing fails, the layers and palette may already be set, so the caller releases them on
  // failure as well.
  return pic_LoadControlBitmap(resource, dialog, FAX_IDC_PREVIEW, bitmap, layers, palette) == 0 &&
         pic_DrawLayers(resource, window, dc, area, *layers, *palette, 1, PIC_FILL_BUTTON_FACE, 0) == 0;
}

// Composes the picture on a memory canvas and copies it to the window in one go, which avoids
// flicker. The copy is made only when background, layout and placement all succeeded, so a
// half-finished page does not reach the screen.
void PaintPreview(HWND window)
{
  PAINTSTRUCT paint{};
  HDC target = BeginPaint(window, &paint);
  if (target == nullptr) return;
  HWND dialog = GetParent(window);
  RECT client{};
  (void)GetClientRect(window, &client);
  // Each object is created only if the one before it exists, and the cleanup at the end tests each
  // one by itself. A failure at any step therefore runs through the same path to EndPaint.
  HDC memory = CreateCompatibleDC(target);
  HBITMAP canvas = memory != nullptr ? CreateCompatibleBitmap(target, client.right, client.bottom) : nullptr;
  HGDIOBJ oldCanvas = canvas != nullptr ? SelectObject(memory, canvas) : nullptr;
  HPALETTE palette = nullptr;
  PreviewLayer* layers = nullptr;
  std::vector<PreviewText> texts;
  bool complete = false;
  void* settings = nullptr;
  void* printerData = nullptr;
  LONG kind = 0;
  const SheetState* state = sheet_GetPageState(dialog);
  if (canvas != nullptr && state != nullptr && sheet_GetSettingsStores(dialog, &settings, &printerData) == 1 &&
      ReadNumber(settings, printerData, FAX_SET_COVER_KIND, &kind)) {
    // A cover drawn from a form has its own picture whatever the model. For the built-in cover the
    // model flag decides between the wide and the plain one.
    const UINT bitmap = kind != 0 ? FAX_IDB_COVER_FORM
                                  : (uiu_HasModelFlag(state, FAX_CAP_FIXED_RECIPIENT_KIND) ? FAX_IDB_COVER_WIDE
                                                                                           : FAX_IDB_COVER_PLAIN);
    if (fax_DrawPreviewBackground(dialog, window, memory, &client, bitmap, &layers, &palette) &&
        fax_LayoutPreviewTexts(dialog, &texts)) {
      complete = true;
      (void)SetBkMode(memory, TRANSPARENT);
      (void)SetTextColor(memory, RGB(0, 0, 0));
      std::vector<PreviewPlacement> placed;
      complete = fax_PlacePreviewTexts(memory, texts, &placed) != 0;
      // Placements and texts have the same length and order, so one index serves both.
      for (size_t i = 0; complete && i < placed.size(); ++i) {
        const PreviewText& text = texts[i];
        // The placement keeps the character height as a positive number, while a LOGFONT wants it
        // negative.
        const LOGFONTW font = fax_ScalePreviewFont(placed[i].font, -placed[i].em);
        HFONT handle = CreateFontIndirectW(&font);
        HGDIOBJ previous = handle != nullptr ? SelectObject(memory, handle) : nullptr;
        (void)TextOutW(memory, placed[i].x, placed[i].y, text.text.c_str(), static_cast<int>(text.text.size()));
        if (previous != nullptr) SelectObject(memory, previous);
        if (handle != nullptr) DeleteObject(handle);
      }
    }
  }
  if (complete) {
    // The palette is realized on the window before the copy so that the colours match on a palette
    // display. The old one is selected back before the cleanup deletes this one.
    HPALETTE oldPalette = palette != nullptr ? SelectPalette(target, palette, FALSE) : nullptr;
    if (palette != nullptr) (void)RealizePalette(target);
    (void)BitBlt(target, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    if (oldPalette != nullptr) SelectPalette(target, oldPalette, FALSE);
  }
  pic_FreeLayerList(layers);
  if (palette != nullptr) DeleteObject(palette);
  // The canvas has to leave the memory context before it is deleted, and the context goes last.
  if (oldCanvas != nullptr) SelectObject(memory, oldCanvas);
  if (canvas != nullptr) DeleteObject(canvas);
  if (memory != nullptr) DeleteDC(memory);
  EndPaint(window, &paint);
}

// The control's earlier procedure is kept in the state of the page, not with the control. When the
// state is gone this gives nullptr, and fax_PreviewWndProc falls back on DefWindowProcW.
WNDPROC SavedPreviewProc(HWND window)
{
  const SheetState* state = sheet_GetPageState(GetParent(window));
  return state != nullptr ? reinterpret_cast<WNDPROC>(state->faxPreviewSavedProc) : nullptr;
}

}  // namespace

// Chooses size and position for each text in three stages: fonts, then widths within a line, then
// heights between the rules of the page. The context must already show the background, because the
// rules are read from its pixels. Returns 0 when an argument is null or a face is not installed.
int fax_PlacePreviewTexts(HDC dc, const std::vector<PreviewText>& texts, std::vector<PreviewPlacement>* placed)
{
  if (dc == nullptr || placed == nullptr) return 0;
  placed->assign(texts.size(), PreviewPlacement{});
  const size_t count = texts.size();
  for (size_t i = 0; i < count; ++i) {
    // A face that is not installed leaves the control to its own painting.
    if (!fax_FindFont(texts[i].face, &(*placed)[i].font)) return 0;
  }
  const std::vector<PreviewRow> rows = PreviewRows(texts);
  std::vector<size_t> rowOf(count);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t i : rows[r].texts) rowOf[i] = r;
  }
  // Finds the right end of the widest-reaching text at its own small size. That end, but not past
  // the page edge at 210, is the margin that enlarged texts have to respect: if the farthest text
  // ends at 190, the others stop at 190 too.
  LONG farthest = kPreviewOffset;
  for (size_t i = 0; i < count; ++i) {
    const SIZE own = PreviewTextExtent(dc, (*placed)[i].font, -texts[i].height, texts[i].text);
    farthest = std::max<LONG>(farthest, texts[i].x + own.cx);
  }
  const LONG reach = std::min<LONG>(kPreviewOffset + kPreviewPageWidth, farthest);
  // Across: each text at the least height a person can read, or its own where that is larger, and smaller only to
  // end before the next text on its line. A text alone on its line may move left instead, as far as the page
  // allows (the right-aligned title).
  for (size_t i = 0; i < count; ++i) {
    PreviewPlacement& place = (*placed)[i];
    const LONG own = -texts[i].height;
    LONG limit = reach;
    const bool alone = rows[rowOf[i]].texts.size() == 1;
    for (size_t j : rows[rowOf[i]].texts) {
      // A text must end one pixel before the nearest text to its right on the same line. With a
      // label at 20 and its value at 60, the label's limit is 59.
      if (j != i && texts[j].x > texts[i].x) limit = std::min<LONG>(limit, texts[j].x - 1);
    }
    // Starts from the readable size. A 12-point text whose own height is 4 begins at 8, and one
    // whose own height is 12 stays at 12.
    place.em = std::max(own, kLeastPreviewEm);
    place.extent = PreviewTextExtent(dc, place.font, place.em, texts[i].text);
    // Takes off one pixel at a time and measures again, since widths do not shrink evenly with the
    // height. It stops at the text's own height even if the text is still too wide.
    while (place.em > own && !alone && texts[i].x + place.extent.cx > limit) {
      place.extent = PreviewTextExtent(dc, place.font, --place.em, texts[i].text);
    }
    // With a limit of 210, a lone text at 150 that is 70 wide moves to 140 so that it ends at the
    // margin. The outer maximum keeps a very wide one from starting left of the page.
    place.x = alone ? static_cast<int>(std::max<LONG>(kPreviewOffset, std::min<LONG>(texts[i].x, limit - place.extent.cx)))
                    : texts[i].x;
    place.y = texts[i].y;
  }
  // Down: the lines between two of the page's rules share the room the rules leave; lines too close for their
  // height move apart, and where the room is short the line of the smallest own height gives up a pixel of its
  // height first, never below its own.
  const std::vector<LONG> rules = PreviewRules(dc);
  // The height a line needs is that of its tallest text. Empty texts are left out, so a line made
  // of them alone takes no room. It is worked out anew on each call because the shrinking below
  // changes the extents.
  const auto pitch = [&](const PreviewRow& row) {
    LONG p = 0;
    for (size_t i : row.texts) {
      if (!texts[i].text.empty()) p = std::max<LONG>(p, (*placed)[i].extent.cy);
    }
    return p;
  };
  for (size_t first = 0; first < rows.size();) {
    // The rules are searched from the bottom up for the nearest one above the line's top, and the
    // room starts one pixel below it. With rules at 40 and 80, a line at 50 has the room from 41
    // up to 80, which is 39 pixels.
    const auto above = std::upper_bound(rules.rbegin(), rules.rend(), rows[first].top, std::greater<>());
    const LONG top = above != rules.rend() ? *above + 1 : kPreviewOffset;
    const auto below = std::upper_bound(rules.begin(), rules.end(), rows[first].top);
    const LONG bottom = below != rules.end() ? *below : kPreviewOffset + kPreviewPageHeight;
    size_t end = first;
    while (end < rows.size() && rows[end].top < bottom) ++end;
    // Each round adds up the heights, picks one line and takes one pixel off those of its texts
    // that are still above their own size. It ends when the lines fit or when none can shrink
    // further.
    for (;;) {
      LONG needed = 0;
      size_t shrink = rows.size();
      LONG widest = 0;
      for (size_t r = first; r < end; ++r) {
        const LONG p = pitch(rows[r]);
        needed += p;
        bool shrinkable = false;
        for (size_t i : rows[r].texts) shrinkable = shrinkable || (*placed)[i].em > -texts[i].height;
        // The line that is tallest at present gives way first; among equally tall ones it is the
        // one with the smaller own height, and the lower one if those agree too. With heights 12
        // and 12 and own heights 6 and 4, the second line shrinks.
        if (shrinkable && (shrink == rows.size() || p > widest || (p == widest && rows[r].own <= rows[shrink].own))) {
          widest = p;
          shrink = r;
        }
      }
      if (needed <= bottom - top || shrink == rows.size()) break;
      for (size_t i : rows[shrink].texts) {
        PreviewPlacement& place = (*placed)[i];
        if (place.em > -texts[i].height) place.extent = PreviewTextExtent(dc, place.font, --place.em, texts[i].text);
      }
    }
    // Each line as near its own place as the lines above and below it leave it.
    std::vector<LONG> at(end - first);
    // The first pass goes down and pushes each line below the one before it; the second goes up
    // and pulls lines back above the bottom. With room 41 to 80, heights of 10 and tops 60, 65 and
    // 70, the first pass gives 60, 70 and 80, and the second turns them into 50, 60 and 70.
    LONG next = top;
    for (size_t r = first; r < end; ++r) {
      at[r - first] = std::max(rows[r].top, next);
      next = at[r - first] + pitch(rows[r]);
    }
    LONG last = bottom;
    // The decrement inside the condition visits end - 1 down to first without taking the unsigned
    // counter below zero when first is 0.
    for (size_t r = end; r-- > first;) {
      // The top bound wins over the bottom one. If the lines do not fit even at their own heights,
      // the upper ones are held at the top of the room and may overlap there instead of crossing
      // the rule above.
      at[r - first] = std::max(top, std::min(at[r - first], last - pitch(rows[r])));
      last = at[r - first];
    }
    for (size_t r = first; r < end; ++r) {
      for (size_t i : rows[r].texts) (*placed)[i].y = static_cast<int>(at[r - first]);
    }
    first = end;
  }
  return 1;
}

LRESULT fax_PreviewWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  // The message goes on to the earlier procedure after the drawing as well, so the control's own
  // handling of it still takes place.
  if (message == WM_PAINT) PaintPreview(window);
  const WNDPROC saved = SavedPreviewProc(window);
  return saved != nullptr ? CallWindowProcW(saved, window, message, wParam, lParam)
                          : DefWindowProcW(window, message, wParam, lParam);
}

// ---- Cover-sheet dialog handlers ---------------------------------------------------------------------------

LONG_PTR fax_PreviewProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam, const PageItemRecord*,
                         const void*)
{
  if (context == nullptr) return 0;
  HWND dialog = context->pageWindow;
  HWND control = GetDlgItem(dialog, FAX_IDC_PREVIEW);
  SheetState* state = sheet_GetPageState(dialog);
  if (control == nullptr || state == nullptr) return 0;
  if (message == WM_INITDIALOG) {
    const auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control, GWLP_WNDPROC));
    // The earlier procedure is saved once, and not when the control already has this one. Saving
    // fax_PreviewWndProc as its own predecessor would make it call itself without end.
    if (state->faxPreviewSavedProc == nullptr && current != fax_PreviewWndProc)
      state->faxPreviewSavedProc = reinterpret_cast<void*>(current);
    state->faxPreviewProc = reinterpret_cast<void*>(fax_PreviewWndProc);
    (void)SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(fax_PreviewWndProc));
    return 0;
  }
  // Palette changes that the dialog or the control caused are ignored. PaintPreview realizes a
  // palette itself, and answering its own change with a repaint could go on in a circle.
  const bool repaint = message == PAGE_MSG_REFRESH || ctl_NotifyCode(message, lParam) == PSN_SETACTIVE ||
                       message == WM_QUERYNEWPALETTE ||
                       (message == WM_PALETTECHANGED && reinterpret_cast<HWND>(wParam) != dialog &&
                        reinterpret_cast<HWND>(wParam) != control);
  if (repaint) (void)fax_InvalidateControl(dialog, FAX_IDC_PREVIEW);
  return 0;
}

LONG_PTR fax_CoverTitleEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM, const PageItemRecord*,
                                const void*)
{
  if (context == nullptr) return 0;
  HWND dialog = context->pageWindow;
  FaxSendBlock* block = Block(dialog);
  // Without a send block there is nowhere to load the title from or keep it, so the edit is left
  // alone.
  if (block == nullptr) return 0;
  if (message == WM_INITDIALOG) {
    (void)SendDlgItemMessageW(dialog, FAX_IDC_COVER_TITLE, EM_LIMITTEXT, FAX_TITLE_BYTES, 0);
    (void)SetDlgItemTextW(dialog, FAX_IDC_COVER_TITLE,
                          fax_FieldText(block->title, FAX_TITLE_CHARS).c_str());
    return 0;
  }
  const bool subDialogOk = message == PAGE_MSG_SUBDIALOG_OK;
  if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
    // A character the code page lacks stays until the title is left, where it is refused with the reason: undone
    // while typing, it vanished without a word.
    if (!HasExactForm(EditText(dialog, FAX_IDC_COVER_TITLE)) ||
        uiu_LimitTextBytes(dialog, FAX_IDC_COVER_TITLE, FAX_TITLE_BYTES, nullptr, nullptr, UIU_CONTROL_EDIT) ==
            UIU_LIMIT_VALID) {
      (void)fax_InvalidateControl(dialog, FAX_IDC_PREVIEW);
    }
    return 0;
  }
  // Typing alone does not reach the block. The title is checked and kept at two moments: when the
  // edit loses the focus, and when OK is broadcast.
  if (!subDialogOk && !(message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS)) return 0;
  if (CommitBlockText(dialog, FAX_IDC_COVER_TITLE, kTextSingleClasses, block->title, FAX_TITLE_CHARS)) return 0;
  // On OK no warning is shown in this branch. Taking the focus off the title sends its
  // EN_KILLFOCUS if it held the focus, and that pass puts the kept text back and warns.
  if (subDialogOk) {
    (void)SetFocus(GetDlgItem(dialog, FAX_IDC_PREVIEW));
  } else {
    // The kept text goes back before the warning: the box takes the focus and gives it back, and an edit that
    // still held the refused text would warn again on every such move.
    (void)SetDlgItemTextW(dialog, FAX_IDC_COVER_TITLE, fax_FieldText(block->title, FAX_TITLE_CHARS).c_str());
    Warn(dialog, kTextWarning);
    (void)SetFocus(GetDlgItem(dialog, FAX_IDC_COVER_TITLE));
  }
  // A nonzero result reports the refusal; fax_CoverOkProc keeps the dialog open when its broadcast
  // comes back nonzero.
  return 1;
}

LONG_PTR fax_CoverCommentEditProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM, const PageItemRecord*,
                                  const void*)
{
  if (context == nullptr) return 0;
  HWND dialog = context->pageWindow;
  FaxSendBlock* block = Block(dialog);
  if (block == nullptr) return 0;
  HWND edit = GetDlgItem(dialog, FAX_IDC_COVER_COMMENT);
  if (message == WM_INITDIALOG) {
    (void)SendMessageW(edit, EM_LIMITTEXT, FAX_COMMENT_LIMIT, 0);
    (void)SendMessageW(edit, EM_SETWORDBREAKPROC, 0, reinterpret_cast<LPARAM>(fax_NoWordBreakProc));
    (void)SetWindowTextW(edit, fax_FieldText(block->comment, FAX_COMMENT_CHARS).c_str());
    (void)fax_SetTextFont(dialog, edit);
    (void)fax_AdjustEditMargins(dialog, FAX_IDC_COVER_COMMENT);
    return 0;
  }
  if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
    // What does not fit the comment's lines is undone, a paste of too much with the reason.
    (void)fax_KeepEditLines(dialog, FAX_IDC_COVER_COMMENT, FAX_COMMENT_LINE_BYTES, FAX_COMMENT_LINES,
                            FAX_IDS_COMMENT_TOO_LONG);
    (void)fax_InvalidateControl(dialog, FAX_IDC_PREVIEW);
    return 0;
  }
  // The comment is also taken when OK is pressed while it still has the focus.
  const bool subDialogOk = message == PAGE_MSG_SUBDIALOG_OK;
  // Unlike the title, the comment handles OK and the loss of focus alike: in both cases the kept
  // text returns, the warning is shown and the preview is redrawn from the restored edit.
  if (!subDialogOk && !(message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS)) return 0;
  if (CommitBlockText(dialog, FAX_IDC_COVER_COMMENT, kCommentSingleClasses, block->comment, FAX_COMMENT_CHARS))
    return 0;
  // Put back before the warning, as the title is.
  (void)SetWindowTextW(edit, fax_FieldText(block->comment, FAX_COMMENT_CHARS).c_str());
  Warn(dialog, kTextWarning);
  (void)fax_InvalidateControl(dialog, FAX_IDC_PREVIEW);
  (void)SetFocus(edit);
  return 1;
}

LONG_PTR fax_CoverCode1805Proc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const PageItemRecord* item, const void* classData)
{
  if (context == nullptr) return 0;
  const ItemHandler classHandler = sheet_GetClassDefaultHandler(context);
  if (classHandler == nullptr) return 0;
  if (item != nullptr &&
      (message == PAGE_MSG_SUBDIALOG_OK || (message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS))) {
    const std::u16string text = EditText(context->pageWindow, FAX_IDC_COVER_1805);
    // "000" counts as zeros alone; "0010" and an empty edit do not, and they go to the class
    // handler under the digits-only rule.
    const bool zeros = !text.empty() && text.find_first_not_of(u'0') == std::u16string::npos;
    if (zeros || text == u" ") {
      // Zeros alone stand for no number: the cover gets the blank, which the digits-only rule takes only here
      // (refused, it left the edit showing a blank over the number last kept, and OK refused it without a word).
      if (zeros) (void)SetDlgItemTextW(context->pageWindow, FAX_IDC_COVER_1805, u" ");
      // Runs the same class handler for this one message with the more lenient spec. The edit
      // already shows the blank, so the check reads the replaced text.
      return ctl_RunEditWithSpec(classHandler, g_codeBlankSpec, context, message, wParam, lParam, item);
    }
  }
  return classHandler(context, message, wParam, lParam, item, classData);
}

LONG_PTR fax_CoverText1806Proc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const PageItemRecord* item, const void* classData)
{
  if (context == nullptr) return 0;
  if (message == PAGE_MSG_REFRESH || ctl_NotifyCode(message, lParam) == PSN_SETACTIVE) {
    LONG cover379 = 0;
    LONG v1804 = 0;
    if (ReadNumber(context->settings, context->printerData, FAX_SET_COVER_ONLY, &cover379)) {
      // Only a refresh carries a list of changed setting ids in lParam; for PSN_SETACTIVE it
      // points to a notification and must not be read that way. Just the first id of the list is
      // looked at.
      const auto* changed = message == PAGE_MSG_REFRESH ? reinterpret_cast<const WORD*>(lParam) : nullptr;
      bool write = false;
      std::u16string text;
      // With the box clear the text is emptied. With it set, a standard text is loaded only when
      // the box or setting 1804 has just changed; on other refreshes and on page activation the
      // text the user typed is kept.
      if (cover379 == 0) {
        write = true;
      } else if (changed != nullptr && (changed[0] == FAX_SET_COVER_ONLY || changed[0] == FAX_SET_COVER_1804) &&
                 ReadNumber(context->settings, context->printerData, FAX_SET_COVER_1804, &v1804)) {
        WCHAR buffer[FAX_HIDDEN_TEXT_CHARS + 1] = {};
        (void)uiu_LoadString(v1804 == 0 ? FAX_IDS_HIDDEN_TEXT_0 : FAX_IDS_HIDDEN_TEXT_OTHER, buffer,
                             FAX_HIDDEN_TEXT_CHARS + 1);
        text = buffer;
        write = true;
      }
      // The setting is written first, the item then reloads its value from it, and the edit is
      // shown last. A failed step stops the sequence, so the edit does not show a value that was
      // not stored.
      if (write && ui_WriteTextSetting(context->settings, FAX_SET_COVER_1806, text, FAX_HIDDEN_TEXT_CHARS) &&
          sheet_ReloadItemValue(context, item)) {
        (void)ctl_ShowEditValue(context, item, ctl_GetItemEditSpec(item));
      }
    }
  }
  // The text stands for the hidden recipients: dimmed with its label while the box that hides them is clear.
  return sheet_SwitchedItemProc(context, message, wParam, lParam, item, classData,
                                sheet_GetClassDefaultHandler(context), FAX_SET_COVER_ONLY);
}

namespace {

LONG_PTR LanguageCombo(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam, const PageItemRecord* item,
                       const void* classData, bool optionOnly)
{
  if (context == nullptr || item == nullptr) return 0;
  const ItemHandler classHandler = sheet_GetClassDefaultHandler(context);
  // The hiding is repeated on each refresh and activation, and it runs before the class handler so
  // that the handler works with the display state already in place.
  if (message == PAGE_MSG_REFRESH || ctl_NotifyCode(message, lParam) == PSN_SETACTIVE)
    (void)fax_HideForLanguage(context->pageWindow, item, LanguageId(), optionOnly ? 1 : 0);
  return classHandler != nullptr ? classHandler(context, message, wParam, lParam, item, classData) : 0;
}

}  // namespace

// Changes nothing for Japanese. For other languages it hides either the whole setting or, with
// optionOnly, just the options whose eight value bytes are all zero. Returns 1 when at least one
// thing was hidden.
int fax_HideForLanguage(HWND dialog, const PageItemRecord* item, WORD language, int optionOnly)
{
  if (item == nullptr || item->bindingCount <= 0 || language == FAX_LANGUAGE_JAPANESE) return 0;
  const WORD id = item->bindings[0].settingId;
  if (!optionOnly) return sheet_SetSettingDisplayState(dialog, id, CTL_STATE_HIDDEN) ? 1 : 0;
  const OptionList* list = sheet_GetActiveOptionList(dialog, item);
  if (list == nullptr || list->items == nullptr) return 0;
  static const BYTE kZero[8] = {};
  int hidden = 0;
  // The loop goes on after a match, since more than one option may carry the zero value. The
  // option's index in the active list is what identifies it to the display state.
  for (LONG i = 0; i < list->count; ++i) {
    if (std::memcmp(list->items[i].value, kZero, sizeof kZero) == 0 &&
        sheet_SetOptionDisplayState(dialog, id, i, CTL_STATE_HIDDEN)) {
      hidden = 1;
    }
  }
  return hidden;
}

LONG_PTR fax_LanguageOptionComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     const PageItemRecord* item, const void* classData)
{
  return LanguageCombo(context, message, wParam, lParam, item, classData, true);
}

LONG_PTR fax_LanguageOnlyComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void* classData)
{
  return LanguageCombo(context, message, wParam, lParam, item, classData, false);
}

LONG_PTR fax_FormNameProc(ItemContext* context, UINT message, WPARAM, LPARAM lParam, const PageItemRecord*,
                          const void*)
{
  if (context == nullptr) return 0;
  if (message != PAGE_MSG_REFRESH && ctl_NotifyCode(message, lParam) != PSN_SETACTIVE) return 0;
  // Runs before the name is read, so a form that was just offered appears in the same refresh.
  NameOfferedForm(context);
  LONG kind = 0;
  std::u16string name;
  // For the built-in cover (kind 0), or when the kind cannot be read, the name stays empty and the
  // call below clears the control, though the form path itself remains in the settings.
  if (ReadNumber(context->settings, context->printerData, FAX_SET_COVER_KIND, &kind) && kind != 0)
    fax_SplitFormPath(FormSetting(context).c_str(), &name, nullptr);
  (void)SetDlgItemTextW(context->pageWindow, FAX_IDC_FORM_NAME, name.c_str());
  return 0;
}

LONG_PTR fax_CoverSenderComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord*, const void*)
{
  if (context == nullptr) return 0;
  HWND dialog = context->pageWindow;
  switch (message) {
    case WM_INITDIALOG:
      (void)fax_FillSenderCombo(context, FAX_IDC_COVER_SENDER, FAX_SENDER_COMBO_COVER);
      return 0;
    case WM_DRAWITEM:
      return fax_DrawSenderItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_DESTROY:
      // The combo is released here, on PSN_RESET in the next case and in fax_CoverOkProc, so each
      // way of leaving the dialog is covered.
      fax_FreeSenderCombo(dialog, FAX_IDC_COVER_SENDER);
      return 0;
    case WM_NOTIFY:
      if (ctl_NotifyCode(message, lParam) == PSN_RESET) fax_FreeSenderCombo(dialog, FAX_IDC_COVER_SENDER);
      return 0;
    case WM_COMMAND:
      break;
    default:
      return 0;
  }
  switch (HIWORD(wParam)) {
    case CBN_SELENDOK: {
      const int chosen = static_cast<int>(SendDlgItemMessageW(dialog, FAX_IDC_COVER_SENDER, CB_GETCURSEL, 0, 0));
      const FaxSenderInfo* record = fax_GetSenderItem(dialog, FAX_IDC_COVER_SENDER, chosen);
      if (record == nullptr) return 0;
      // The record belongs to the combo's entry. Working from a copy keeps the values valid if
      // storing them leads to the combo being filled again.
      const FaxSenderInfo copy = *record;
      (void)fax_StoreSenderSettings(context->settings, context->printerData, &copy);
      // A choice of sender writes a group of settings, but only the name's id is reported as
      // changed. fax_CoverClearProc reports it the same way.
      RecordChange(context, FAX_SET_SENDER_NAME);
      return 0;
    }
    case CBN_CLOSEUP:
      return fax_ChooseCurrentSender(context, FAX_IDC_COVER_SENDER, 1);
    default:
      return 0;
  }
}

LONG_PTR fax_SenderButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData)
{
  if (context == nullptr) return 0;
  HWND dialog = context->pageWindow;
  // The button action comes first: it opens the sender dialog, and the refill below then picks up
  // what was changed there. On a refresh, running it first also lets the dimming below have the
  // last word.
  const LONG_PTR result = ctl_PushButtonProc(context, message, wParam, lParam, item, classData);
  if (message == WM_COMMAND) {
    (void)fax_FillSenderCombo(context, FAX_IDC_COVER_SENDER, FAX_SENDER_COMBO_COVER);
    (void)fax_InvalidateControl(dialog, FAX_IDC_PREVIEW);
  } else if (message == PAGE_MSG_REFRESH || ctl_NotifyCode(message, lParam) == PSN_SETACTIVE) {
    const SheetState* state = sheet_GetPageState(dialog);
    // At integrity level 0 the button stays visible but cannot be pressed. A missing page state
    // leaves it as the class handler set it.
    if (state != nullptr && state->integrityLevel == 0)
      (void)ctl_ShowByState(GetDlgItem(dialog, FAX_IDC_SENDER_BUTTON), CTL_STATE_SHOWN_DISABLED);
  }
  return result;
}

LONG_PTR fax_CoverOkProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                         const PageItemRecord* item, const void* classData)
{
  if (context == nullptr || message != WM_COMMAND) return 0;
  HWND dialog = context->pageWindow;
  // The broadcast makes the edits check and keep their text even if one still has the focus. A
  // nonzero answer means that one refused, and the dialog stays open.
  const PageItemTable* table = sheet_GetPageTableCopy(dialog, context->pageIndex);
  if (table != nullptr &&
      sheet_BroadcastToItems(context, PAGE_MSG_SUBDIALOG_OK, 0, 0, table->items, static_cast<LONG>(table->itemCount),
                             0) != 0) {
    return 0;
  }
  LONG kind = 0;
  // Tested after the broadcast and before anything is released, so a missing form returns the user
  // to a dialog that still works. The built-in cover needs no file.
  if (ReadNumber(context->settings, context->printerData, FAX_SET_COVER_KIND, &kind) && (kind == 1 || kind == 2) &&
      !fax_FileOpensForReading(FormSetting(context).c_str())) {
    Warn(dialog, FAX_IDS_FORM_MISSING_COVER);
    return 0;
  }
  // Released only once nothing can stop the closing any more; an earlier return would otherwise
  // leave an open dialog with an emptied sender combo.
  fax_FreeSenderCombo(dialog, FAX_IDC_COVER_SENDER);
  return ctl_PushButtonProc(context, message, wParam, lParam, item, classData);
}

LONG_PTR fax_CoverClearProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            const PageItemRecord* item, const void* classData)
{
  if (context == nullptr) return 0;
  if (message == WM_COMMAND) {
    HWND dialog = context->pageWindow;
    fax_ChooseSenderPlaceholder(dialog, FAX_IDC_COVER_SENDER);
    // Storing an all-zero record empties the sender settings through the same function that stores
    // a chosen sender.
    const FaxSenderInfo zero{};
    (void)fax_StoreSenderSettings(context->settings, context->printerData, &zero);
    (void)SetDlgItemTextW(dialog, FAX_IDC_COVER_TITLE, u"");
    (void)SetDlgItemTextW(dialog, FAX_IDC_COVER_COMMENT, u"");
    // Setting the edits' text raises EN_CHANGE, which does not write to the block, so title and
    // comment are cleared there directly. Otherwise the old texts would come back the next time
    // the dialog loads them.
    if (FaxSendBlock* block = Block(dialog); block != nullptr) {
      std::memset(block->title, 0, sizeof block->title);
      std::memset(block->comment, 0, sizeof block->comment);
    }
    RecordChange(context, FAX_SET_SENDER_NAME);
  }
  return ctl_PushButtonProc(context, message, wParam, lParam, item, classData);
}

LONG_PTR fax_CoverStatusProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void* classData)
{
  if (context == nullptr) return 0;
  if (message == WM_WINDOWPOSCHANGED) {
    const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
    SheetState* state = sheet_GetPageState(context->pageWindow);
    // Acts when the dialog becomes visible and a sender prompt is pending; other moves and size
    // changes lack SWP_SHOWWINDOW.
    if (position != nullptr && (position->flags & SWP_SHOWWINDOW) != 0 && state != nullptr &&
        (state->faxRecipientEditState == FAX_PROMPT_SENDER || state->faxRecipientEditState == FAX_PROMPT_EDIT_SENDER)) {
      // FAX_PROMPT_SENDER is used up here, so showing the dialog again does not open the sender
      // dialog a second time. FAX_PROMPT_EDIT_SENDER is left standing. The click is posted, not
      // sent, so the sender dialog opens after this one has finished being shown.
      if (state->faxRecipientEditState == FAX_PROMPT_SENDER) state->faxRecipientEditState = FAX_PROMPT_NONE;
      HWND dialog = context->pageWindow;
      (void)PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(FAX_IDC_SENDER_BUTTON, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, FAX_IDC_SENDER_BUTTON)));
    }
  }
  const ItemHandler classHandler = sheet_GetClassDefaultHandler(context);
  return classHandler != nullptr ? classHandler(context, message, wParam, lParam, item, classData) : 0;
}

// ---- Form dialog handlers -----------------------------------------------------------------------------------

LONG_PTR fax_FormComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam, const PageItemRecord*,
                           const void*)
{
  if (context == nullptr) return 0;
  HWND dialog = context->pageWindow;
  switch (message) {
    case WM_INITDIALOG:
      FillFormCombo(context);
      return 0;
    case WM_DESTROY:
      FreeForms(dialog);
      return 0;
    case WM_NOTIFY:
      if (ctl_NotifyCode(message, lParam) == PSN_RESET) FreeForms(dialog);
      return 0;
    case WM_COMMAND:
      break;
    default:
      return 0;
  }
  switch (HIWORD(wParam)) {
    case CBN_CLOSEUP: {
      // The list can close with a different entry highlighted than the one accepted. Selecting the
      // stored path again brings the combo back in line with the setting.
      const int found = FindForm(dialog, FormSetting(context));
      if (found >= 0) (void)SendMessageW(FormCombo(dialog), CB_SETCURSEL, static_cast<WPARAM>(found), 0);
      return 0;
    }
    case CBN_SELENDOK: {
      const int chosen = static_cast<int>(SendMessageW(FormCombo(dialog), CB_GETCURSEL, 0, 0));
      const WCHAR* path = chosen >= 0 ? FormItemPath(dialog, chosen) : nullptr;
      if (path == nullptr) return 0;
      // The path is stored before the change is recorded, and a failed store records nothing.
      // ChooseForm then updates the folder text, which the combo itself does not do.
      if (StoreFormSetting(context, path)) RecordChange(context, FAX_SET_FORM_PATH);
      ChooseForm(dialog, chosen);
      return 0;
    }
    default:
      return 0;
  }
}

LONG_PTR fax_FormBrowseProc(ItemContext* context, UINT message, WPARAM, LPARAM, const PageItemRecord* item,
                            const void* classData)
{
  if (context == nullptr || message != WM_COMMAND) return 0;
  HWND dialog = context->pageWindow;
  // The file dialog writes its result straight into the form setting, so the earlier path is
  // remembered to detect a change and to undo a refused name.
  const std::u16string kept = FormSetting(context);
  const auto* spec = static_cast<const ButtonSpec*>(classData);
  if (spec == nullptr || ctl_RunFileDialog(dialog, context, item, spec) != BUTTON_DONE) return 0;
  const std::u16string chosen = FormSetting(context);
  if (chosen == kept) return 0;
  if (!fax_IsAcceptableFormName(chosen.c_str())) {
    Warn(dialog, FAX_IDS_FORM_BAD_NAME);
    (void)StoreFormSetting(context, kept);
    return 0;
  }
  int at = FindForm(dialog, chosen);
  if (at < 0) {
    // Makes room by dropping the last entry, the least recent one, before the new form goes to the
    // front. A form already listed is only selected, and moves forward when OK is pressed.
    if (FormCount(dialog) >= kFormEntries) RemoveForm(dialog, kFormEntries - 1);
    at = InsertForm(dialog, 0, chosen);
  }
  if (at >= 0) ChooseForm(dialog, at);
  RecordChange(context, FAX_SET_FORM_PATH);
  return 0;
}

LONG_PTR fax_FormClearProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           const PageItemRecord* item, const void* classData)
{
  if (context == nullptr) return 0;
  if (message == WM_COMMAND) {
    HWND dialog = context->pageWindow;
    (void)SetDlgItemTextW(dialog, FAX_IDC_FORM_FOLDER, u"");
    (void)SendMessageW(FormCombo(dialog), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    (void)SetWindowTextW(FormCombo(dialog), u"");
    // An empty path means that no form is chosen. The combo's entries stay, so one can still be
    // picked.
    if (StoreFormSetting(context, u"")) RecordChange(context, FAX_SET_FORM_PATH);
  }
  return ctl_PushButtonProc(context, message, wParam, lParam, item, classData);
}

LONG_PTR fax_FormOkProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam, const PageItemRecord* item,
                        const void* classData)
{
  if (context == nullptr || message != WM_COMMAND) return 0;
  HWND dialog = context->pageWindow;
  // An empty setting fails this test too, so OK cannot close the dialog without a readable form.
  if (!fax_FileOpensForReading(FormSetting(context).c_str())) {
    Warn(dialog, FAX_IDS_FORM_MISSING);
    return 0;
  }
  const int chosen = static_cast<int>(SendMessageW(FormCombo(dialog), CB_GETCURSEL, 0, 0));
  // The chosen form moves to the front, which makes the saved order one of most recent use. Entry
  // 0 is already there, and -1 means that nothing is selected.
  if (chosen > 0) {
    // The path is copied because RemoveForm frees the block that the entry points to.
    const std::u16string path = FormItemPath(dialog, chosen);
    RemoveForm(dialog, chosen);
    (void)InsertForm(dialog, 0, path);
    (void)SendMessageW(FormCombo(dialog), CB_SETCURSEL, 0, 0);
  }
  // These pointers lead into the combo's own blocks, so the list has to be written before
  // FreeForms runs.
  std::vector<const WCHAR*> paths;
  for (int i = 0; i < FormCount(dialog); ++i) {
    if (const WCHAR* path = FormItemPath(dialog, i); path != nullptr) paths.push_back(path);
  }
  const std::u16string key = FormKeyPath(dialog);
  if (!paths.empty() && !key.empty())
    (void)fax_WriteStringList(key.c_str(), kFaxFormPathBase, paths.data(), static_cast<int>(paths.size()));
  // Done ahead of the button action that closes the dialog. The FreeForms call on WM_DESTROY then
  // finds an empty combo.
  FreeForms(dialog);
  return ctl_PushButtonProc(context, message, wParam, lParam, item, classData);
}

// ---- Item tables ------------------------------------------------------------------------------------------

namespace {

const TextRule g_hiddenRule{kTextSingleClasses, kTextDoubleClasses, nullptr, nullptr, kTextWarning};
const EditSpec g_codeSpec{EDIT_FLAG_TEXT | EDIT_FLAG_LENIENT, 4, &g_codeRule, nullptr, kEditEvents, nullptr};
const EditSpec g_hiddenSpec{EDIT_FLAG_TEXT | EDIT_FLAG_LENIENT, FAX_HIDDEN_TEXT_CHARS, &g_hiddenRule, nullptr, kEditEvents,
                      nullptr};
// For the edit class the item table takes the address of a pointer to the spec, not of the spec
// itself, hence these two cells.
const EditSpec* const g_codeCell = &g_codeSpec;
const EditSpec* const g_hiddenCell = &g_hiddenSpec;
const ListSpec kComboLayout{LIST_KIND_OPTIONS, 0, 0, 0, nullptr, nullptr, nullptr};

constexpr SettingBinding kBindKind[] = {{FAX_SET_COVER_KIND, 0}};
constexpr SettingBinding kBindChooseForm[] = {{36873, 0}};
constexpr SettingBinding kBind1804[] = {{FAX_SET_COVER_1804, 0}};
constexpr SettingBinding kBind1805[] = {{FAX_SET_COVER_1805, 0}};
constexpr SettingBinding kBind379[] = {{FAX_SET_COVER_ONLY, 0}};
constexpr SettingBinding kBind1806[] = {{FAX_SET_COVER_1806, 0}};
constexpr SettingBinding kBind1807[] = {{FAX_SET_COVER_1807, 0}};
constexpr SettingBinding kBind1808[] = {{FAX_SET_COVER_1808, 0}};
constexpr SettingBinding kBind1809[] = {{FAX_SET_COVER_1809, 0}};
constexpr SettingBinding kBindForm[] = {{FAX_SET_FORM_PATH, 0}};

// Only the address of the dialog definition is taken here, so it does not matter that the
// definition itself stands at the end.
const SubDialogSpec kFormDialogSpec{&kFaxFormDialog, 0, 0};
const SubDialogSpec kSenderDialogSpec{&kFaxSenderDialog, 0, 0};
const ButtonSpec kChooseFormButton{BUTTON_ACTION_SUBDIALOG, &kFormDialogSpec};
const ButtonSpec kSenderButton{BUTTON_ACTION_SUBDIALOG, &kSenderDialogSpec};
constexpr ButtonSpec kOkButton{BUTTON_ACTION_OK, nullptr};
constexpr ButtonSpec kDefaultsButton{BUTTON_ACTION_DEFAULTS, nullptr};
// No limits of its own: the path is stored into what setting 1830 holds, and a longer one is named as unusable.
const FileDialogSpec kFormFileSpec = {PAGE_NONE, 1, 0, 0, 0, static_cast<LONG>(FILE_IDS_PATH), PAGE_NONE,
                                      FAX_SET_FORM_PATH, PAGE_NONE, 0, PAGE_NONE, -1, PAGE_NONE, nullptr, 0, 0,
                                      FAX_SET_FORM_PATH, 0, nullptr, nullptr};
const ButtonSpec kFormBrowseButton{BUTTON_ACTION_OPEN_FILE, &kFormFileSpec};
constexpr WORD kKeepEnabled = ITEM_FLAG_KEEP_ENABLED;

// The form button chooses the file a form cover sheet is drawn from: the built-in cover sheet (kind 0) has none,
// so the button is dimmed until a form cover sheet is chosen.
LONG_PTR ChooseFormButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const PageItemRecord* item, const void* classData)
{
  LONG kind = 0;
  // The kind is read only on a page refresh. For other messages, or when the read fails, -1 is
  // passed on in place of a yes or no.
  const bool known = context != nullptr && ctl_IsPageRefresh(message, lParam) &&
                     ReadNumber(context->settings, context->printerData, FAX_SET_COVER_KIND, &kind);
  return sheet_DependentItemProc(context, message, wParam, lParam, item, classData, ctl_PushButtonProc,
                                 known ? (kind != 0 ? 1 : 0) : -1);
}

// Title, comment and sender have no setting bound and class 0, so their handlers do all the work,
// the first two against the send block. Entries with a class and a handler can pass messages on to
// the class's default handler. The last entry has no control; it receives the messages of the
// dialog as a whole.
const PageItemRecord kCoverItems[] = {
    {FAX_IDC_COVER_KIND, 1, kBindKind, CTL_CLASS_COMBO, nullptr, &kComboLayout, 4102, 9182, nullptr},
    {FAX_IDC_FORM_NAME, 0, nullptr, 0, fax_FormNameProc, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {FAX_IDC_CHOOSE_FORM, 1, kBindChooseForm, CTL_CLASS_PUSH_BUTTON, ChooseFormButtonProc, &kChooseFormButton,
     PAGE_NONE, 9184, nullptr},
    {FAX_IDC_PREVIEW, 0, nullptr, 3, fax_PreviewProc, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {FAX_IDC_COVER_TITLE, 0, nullptr, 0, fax_CoverTitleEditProc, nullptr, 4122, PAGE_NONE, nullptr},
    {FAX_IDC_COVER_COMMENT, 0, nullptr, 0, fax_CoverCommentEditProc, nullptr, 4123, PAGE_NONE, nullptr},
    {FAX_IDC_COVER_SENDER, 0, nullptr, 0, fax_CoverSenderComboProc, nullptr, 4118, PAGE_NONE, nullptr},
    {FAX_IDC_COVER_1804, 1, kBind1804, CTL_CLASS_COMBO, fax_LanguageOptionComboProc, &kComboLayout, 4119, 9188,
     nullptr},
    {FAX_IDC_COVER_1805, 1, kBind1805, CTL_CLASS_EDIT, fax_CoverCode1805Proc, &g_codeCell, 4120, 9189, nullptr},
    {FAX_IDC_SENDER_BUTTON, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fax_SenderButtonProc, &kSenderButton, PAGE_NONE,
     PAGE_NONE, &kKeepEnabled},
    {FAX_IDC_COVER_379, 1, kBind379, CTL_CLASS_CHECK_BOX, nullptr, nullptr, PAGE_NONE, 9191, nullptr},
    {FAX_IDC_COVER_1806, 1, kBind1806, CTL_CLASS_EDIT, fax_CoverText1806Proc, &g_hiddenCell, 4125, 9192, nullptr},
    {FAX_IDC_COVER_1808, 1, kBind1808, CTL_CLASS_COMBO, fax_LanguageOnlyComboProc, &kComboLayout, 4126, 9193, nullptr},
    {FAX_IDC_COVER_1807, 1, kBind1807, CTL_CLASS_COMBO, fax_LanguageOnlyComboProc, &kComboLayout, 4127, 9194, nullptr},
    {FAX_IDC_COVER_1809, 1, kBind1809, CTL_CLASS_CHECK_BOX, nullptr, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
    {FAX_IDC_SAMPLE_PRINT, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fax_SamplePrintProc, nullptr, PAGE_NONE, PAGE_NONE,
     &kKeepEnabled},
    {PAGE_CONTROL_OK, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fax_CoverOkProc, &kOkButton, PAGE_NONE, PAGE_NONE,
     &kKeepEnabled},
    {PAGE_CONTROL_DEFAULTS, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fax_CoverClearProc, &kDefaultsButton, PAGE_NONE,
     PAGE_NONE, nullptr},
    {PAGE_NONE, 0, nullptr, CTL_CLASS_STATUS, fax_CoverStatusProc, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
};

// Pairs a control id with a help number, and several controls may share one: 4107 and 4122 both
// lead to 37100. No count goes with the list, so the pair of zeros has to remain last.
constexpr HelpMapEntry kCoverHelp[] = {
    {4107, 37100}, {4122, 37100}, {4108, 37200}, {4123, 37200}, {4116, 36600}, {4118, 36600}, {4110, 37500},
    {4125, 37500}, {4112, 37600}, {4126, 37600}, {4111, 37700}, {4127, 37700}, {4115, 36800}, {4119, 36800},
    {4114, 36900}, {4120, 36900}, {4121, 36900}, {4106, 36700}, {4109, 37400}, {4103, 39600}, {4105, 36400},
    {4113, 37800}, {4101, 37900}, {4129, 36300}, {4104, 36300}, {4117, 36500}, {4124, 37300}, {1092, 1520},
    {1091, 1530},  {1090, 1540},  {1341, 7777},  {0, 0}};

// The combo is bound to the form path but has class 0, so fax_FormComboProc alone loads and stores
// it. Clear and OK reuse the common page buttons with handlers of their own.
const PageItemRecord kFormItems[] = {
    {FAX_IDC_FORM_COMBO, 1, kBindForm, 0, fax_FormComboProc, nullptr, 4205, 9180, nullptr},
    {FAX_IDC_FORM_BROWSE, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fax_FormBrowseProc, &kFormBrowseButton, PAGE_NONE,
     PAGE_NONE, nullptr},
    {PAGE_CONTROL_OK, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fax_FormOkProc, &kOkButton, PAGE_NONE, PAGE_NONE,
     &kKeepEnabled},
    {PAGE_CONTROL_DEFAULTS, 0, nullptr, CTL_CLASS_PUSH_BUTTON, fax_FormClearProc, &kDefaultsButton, PAGE_NONE,
     PAGE_NONE, nullptr},
};

constexpr HelpMapEntry kFormHelp[] = {{4206, 34000}, {4203, 34000}, {4202, 37000}, {4205, 37000}, {4201, 35000},
                                      {4204, 35000}, {4209, 36000}, {1092, 1520},  {1091, 1530},  {1090, 1540},
                                      {1341, 7777},  {0, 0}};

}  // namespace

// The count is taken from the array, so a new entry needs no change here.
const PageItemTable kPage30Items = {kCoverItems, static_cast<DWORD>(std::size(kCoverItems)), 38100, kCoverHelp,
                                    nullptr, 0};
const PageItemTable kPage33Items = {kFormItems, static_cast<DWORD>(std::size(kFormItems)), 38000, kFormHelp, nullptr,
                                    0};
// The page index appears twice, as the template argument and as a field, and both must name the
// same page; the form dialog below follows the same pattern.
const DialogDefinition kFaxCoverSheetDialog = {4100, fax_SubDialogProc<kCoverPageIndex>, kCoverPageIndex, PAGE_NONE,
                                               0};
const DialogDefinition kFaxFormDialog = {4200, fax_SubDialogProc<kFormPageIndex>, kFormPageIndex, PAGE_NONE, 0};
