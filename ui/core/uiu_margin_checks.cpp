// Margin checks, the reset of papers whose margins no longer fit, and the warning pair of an apply.
#include "ui/core/uiu_margin_checks.h"

#include <cstring>
#include <string>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/option_lists.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_validation.h"
#include "ui/core/page_tables.h"
#include "ui/core/prefs_window.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/uiu_values.h"
#include "win/windows.h"

namespace {

// Decides whether a paper's margins leave room to print, puts misfitting ones back to the defaults
// and words the warnings shown for it. One axis check serves both the test of a value being
// entered and the scan over the model's user and custom papers. The scan fills an array of paper
// codes in which 0 means an unused place, and the reset and the text builders read that array. The
// warning builder runs it all in order: validation, scan, reset or plain notice, then the poster
// check. Texts are handed out in GlobalAlloc memory that the receiver frees.
constexpr WORD kPaperRecord = 10;
constexpr WORD kPerUserRootItem = 30;
constexpr WORD kSettingByteType = 8;
constexpr int kLineFormatChars = 128;
constexpr int kUnitChars = 32;
constexpr int kValidationChanged = 4;
constexpr int kPosterWarning = 11;

// The per-user root of the model (header string item 30, index 0); freed with the guard.
struct PerUserRoot {
  // Stays null when there is no context or model, and the destructor then does nothing.
  WCHAR* text = nullptr;
  explicit PerUserRoot(const DriverContext* context)
  {
    if (context != nullptr && context->model != nullptr) text = mdb_GetHeaderString(context->model, kPerUserRootItem, 0);
  }
  // Copying is ruled out because two guards would free the same block.
  PerUserRoot(const PerUserRoot&) = delete;
  PerUserRoot& operator=(const PerUserRoot&) = delete;
  ~PerUserRoot()
  {
    if (text != nullptr) mdb_FreeBlock(text);
  }
};

// Frees the margin list on every way out of a function, early error returns included. A list that
// failed to load is null and is skipped.
struct ListGuard {
  PaperMarginList* list;
  ~ListGuard()
  {
    if (list != nullptr) (void)store_FreePaperMargins(list);
  }
};

bool IsPortrait(const ResolveContext* rc, bool* ok)
{
  // When the read fails `ok` is false and the result means nothing, so callers must look at `ok`
  // first. Every value other than MARGIN_PORTRAIT is treated as landscape.
  LONG orientation = 0;
  *ok = ui_ReadSetting(rc->settings, rc->printerData, MSG_SETTING_ORIENTATION, &orientation);
  return orientation == MARGIN_PORTRAIT;
}

// Edges 0 and 2 lie across the width in portrait, edges 1 and 3 in any other orientation.
bool AcrossWidth(int edge, bool portrait) { return (edge % 2 == 0) == portrait; }

WCHAR* CopyText(const std::u16string& text, size_t chars)
{
  // `chars` asks for a minimum buffer size. Text of 5 characters with `chars` 0 gets 6, and with
  // 100 it gets 100. Either way at least one zeroed character follows the text and ends it.
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (chars > text.size() ? chars : text.size() + 1) * sizeof(WCHAR)));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() * sizeof(WCHAR));
  return copy;
}

// `ok` is combined, not overwritten, so several loads can share one flag and be tested once at the
// end; the caller must start it at true. A string that is missing or empty counts as a failure.
// `chars` includes the terminator, so 32 yields at most 31 characters.
std::u16string LoadText(HMODULE resource, UINT id, int chars, bool* ok)
{
  std::u16string text(static_cast<size_t>(chars), u'\0');
  const int n = resource != nullptr ? LoadStringW(resource, id, text.data(), chars) : 0;
  *ok = *ok && n > 0;
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

// The positional format filled with the arguments as a string; false when it does not take them.
bool Format(std::u16string* out, const std::u16string& format, std::initializer_list<FormatArg> args)
{
  WCHAR* text = nullptr;
  if (!uiu_FormatTextList(&text, 0, format.c_str(), args.begin(), static_cast<int>(args.size()))) return false;
  *out = text;
  GlobalFree(text);
  return true;
}

std::u16string Decimal(DWORD value)
{
  std::u16string text;
  // The digits and sign of to_string are plain ASCII, so each char widens directly to one UTF-16
  // unit.
  for (const char c : std::to_string(value)) text += static_cast<char16_t>(c);
  return text;
}

bool HasListed(const SHORT flagged[MSG_FLAGGED_PAPERS])
{
  for (int i = 0; i < MSG_FLAGGED_PAPERS; ++i) {
    if (flagged[i] != 0) return true;
  }
  return false;
}

}  // namespace

// Adds up the two opposite margins of one axis and compares them with the paper's extent along it.
// In MSG_MARGIN_CHANGES mode `margins` holds all four edges and `index` names the edge that
// changed. In other modes the stored margins are read and `index` is 0 for the width or 1 for the
// length. Passing `dimensions` tests a size that need not be stored yet.
int msg_CheckMarginAxis(HANDLE printer, const ResolveContext* rc, WORD paper, int index, const LONG* margins,
                        const LONG* dimensions, const PaperMarginList* list, int perUser, int mode)
{
  if (rc == nullptr || rc->context == nullptr) return MSG_CHECK_ERROR;
  bool ok = false;
  const bool portrait = IsPortrait(rc, &ok);
  if (!ok) return MSG_CHECK_ERROR;
  LONG size[2] = {};
  if (dimensions != nullptr) {
    size[0] = dimensions[0];
    size[1] = dimensions[1];
  } else if (cst_GetPaperDimensions(rc, paper, &size[0], &size[1]) != CST_OK) {
    return MSG_CHECK_ERROR;
  }
  LONG record[MARGIN_SIDES] = {};
  int edge = 0;
  if (mode == MSG_MARGIN_CHANGES) {
    if (margins == nullptr || index < 0 || index >= MARGIN_SIDES) return MSG_CHECK_ERROR;
    std::memcpy(record, margins, sizeof record);
    edge = index;
  } else {
    if (index != 0 && index != 1) return MSG_CHECK_ERROR;
    const PerUserRoot root(rc->context);
    LONG stored[MARGIN_SIDES] = {};
    if (store_GetPaperMargins(printer, rc->context, paper, stored, root.text, list, perUser,
                              portrait ? MARGIN_PORTRAIT : MARGIN_LANDSCAPE) != MARGIN_OK) {
      return MSG_CHECK_ERROR;
    }
    // The store's order differs from the edge order used here. Stored values 3 and 2 become edges
    // 0 and 2, and stored values 0 and 1 become edges 1 and 3, so the margins that face each other
    // end up on edges of equal parity.
    const LONG reordered[MARGIN_SIDES] = {stored[3], stored[0], stored[2], stored[1]};
    std::memcpy(record, reordered, sizeof record);
    // Picks one edge that lies on the wanted axis; its partner is found in the loop below. For the
    // width that is edge 0 in portrait and edge 1 in landscape, for the length the other way
    // round.
    edge = index == 0 ? (portrait ? 0 : 1) : (portrait ? 1 : 0);
  }
  const bool acrossWidth = AcrossWidth(edge, portrait);
  // Wider than LONG so that two large margins cannot overflow the sum.
  LONGLONG sum = 0;
  for (int e = 0; e < MARGIN_SIDES; ++e) {
    if (AcrossWidth(e, portrait) != acrossWidth) continue;
    // A negative margin is a misfit by itself; otherwise -50 with 60 would pass as a sum of 10.
    if (record[e] < 0) return MSG_MISFIT;
    sum += record[e];
  }
  const LONG dimension = acrossWidth ? size[0] : size[1];
  // The comparison is strict, because margins that use up the whole extent leave nothing to print
  // on: 40 and 60 on an extent of 100 are a misfit, 40 and 59 fit.
  return sum < dimension ? MSG_FITS : MSG_MISFIT;
}

// Tries out a value without storing it. In MSG_MARGIN_CHANGES mode `value` replaces one of the
// four margins; otherwise it replaces the paper's width or length and is tested against the stored
// margins.
int msg_CheckMarginFits(const ItemContext* context, const LONG margins[4], WORD paper, int index, LONG value,
                        int mode)
{
  if (context == nullptr) return MSG_CHECK_ERROR;
  const SheetState* state = sheet_GetPageState(context->pageWindow);
  if (state == nullptr) return MSG_CHECK_ERROR;
  const ResolveContext rc{context->driver, context->settings, context->printerData};
  LONG perUser = 0;
  if (!ui_ReadSetting(rc.settings, rc.printerData, MSG_SETTING_MARGINS_PER_USER, &perUser)) return MSG_CHECK_ERROR;
  ListGuard list{store_LoadPaperMargins(state->printer)};
  if (list.list == nullptr) return MSG_CHECK_ERROR;
  if (mode == MSG_MARGIN_CHANGES) {
    if (margins == nullptr || index < 0 || index >= MARGIN_SIDES) return MSG_CHECK_ERROR;
    // Works on a copy, so the caller's margins keep their values whatever the answer is.
    LONG changed[MARGIN_SIDES] = {margins[0], margins[1], margins[2], margins[3]};
    changed[index] = value;
    return msg_CheckMarginAxis(state->printer, &rc, paper, index, changed, nullptr, list.list, perUser, mode);
  }
  if (index != 0 && index != 1) return MSG_CHECK_ERROR;
  LONG size[2] = {};
  if (cst_GetPaperDimensions(&rc, paper, &size[0], &size[1]) != CST_OK) return MSG_CHECK_ERROR;
  // Only the axis of the changed dimension needs a check, as the other extent stays what it was.
  size[index] = value;
  return msg_CheckMarginAxis(state->printer, &rc, paper, index, nullptr, size, list.list, perUser, mode);
}

int msg_FindPapersWithBadMargins(HANDLE printer, void* settings, void* printerData, DriverContext* context,
                                 int perUser, SHORT flagged[MSG_FLAGGED_PAPERS])
{
  if (context == nullptr || flagged == nullptr) return MSG_CHECK_ERROR;
  const ResolveContext rc{context, settings, printerData};
  WORD codes[MSG_FLAGGED_PAPERS] = {};
  LONG sizes[MSG_FLAGGED_PAPERS][2] = {};
  int candidates = 0;
  const WORD records = mdb_GetRecordCount(context->model, kPaperRecord);
  // Stopping at MSG_FLAGGED_PAPERS candidates protects the local arrays and `flagged`, since each
  // candidate adds at most one entry there.
  for (WORD i = 1; i <= records && candidates < MSG_FLAGGED_PAPERS; ++i) {
    ModelRecord* record = nullptr;
    if (mdb_GetRecordAt(MDB_HEAD_ONLY, context->model, context->linked, kPaperRecord, i, &record) != MDB_OK) {
      return MSG_CHECK_ERROR;
    }
    // The code is copied out because the record is released on the next line.
    const WORD code = record->id;
    (void)mdb_FreeRecord(&record, MDB_TYPE_OWN);
    if (!ddm_IsUserOrCustomPaper(code)) continue;
    if (cst_GetPaperDimensions(&rc, code, &sizes[candidates][0], &sizes[candidates][1]) != CST_OK) {
      return MSG_CHECK_ERROR;
    }
    // A paper without a size (a custom size never given, 0 x 0) has no margins to fit.
    if (sizes[candidates][0] == 0 || sizes[candidates][1] == 0) continue;
    codes[candidates++] = code;
  }
  // Cleared only after the candidates are collected. An error before this point leaves the
  // caller's array as it was, so callers that read it regardless have to zero it themselves.
  std::memset(flagged, 0, sizeof(SHORT) * MSG_FLAGGED_PAPERS);
  ListGuard list{store_LoadPaperMargins(printer)};
  if (list.list == nullptr) return MSG_CHECK_ERROR;
  int answer = MSG_FITS;
  int listed = 0;
  for (int c = 0; c < candidates; ++c) {
    bool misfit = false;
    // Both axes are always checked, and the paper is listed once even when both fail.
    for (int index = 0; index < 2; ++index) {
      const int fit = msg_CheckMarginAxis(printer, &rc, codes[c], index, nullptr, sizes[c], list.list, perUser, 1);
      if (fit != MSG_FITS) {
        // Keeps the last result other than MSG_FITS and goes on with the remaining papers. Which
        // papers misfit is told by the array, not by this answer.
        answer = fit;
        if (fit == MSG_MISFIT) misfit = true;
      }
    }
    // Codes above 32767 turn negative as SHORT, and the readers cast back to WORD to recover them:
    // 33000 is held as -32536 and read as 33000 again.
    if (misfit) flagged[listed++] = static_cast<SHORT>(codes[c]);
  }
  return answer;
}

// Writes the default margins for each listed paper, either under the user's own root or into the
// printer's shared list, and then records in the settings which of the two places is in use. The
// first failed write ends the function with 0 before that setting is changed; per-user entries
// written by then are not taken back.
int msg_ResetPaperMargins(HANDLE printer, const ResolveContext* rc, int perUser,
                          const SHORT flagged[MSG_FLAGGED_PAPERS])
{
  if (rc == nullptr || rc->context == nullptr || flagged == nullptr) return 0;
  LONG defaults[MARGIN_SIDES] = {};
  (void)store_GetDefaultPaperMargins(defaults);
  if (perUser != 0) {
    const PerUserRoot root(rc->context);
    for (int i = 0; i < MSG_FLAGGED_PAPERS; ++i) {
      if (flagged[i] == 0) continue;
      // The defaults are handed over as portrait margins whatever orientation the settings hold.
      if (store_WriteUserPaperMargin(printer, rc->context, static_cast<WORD>(flagged[i]), defaults, root.text,
                                     MARGIN_PORTRAIT) != MARGIN_OK) {
        return 0;
      }
    }
  } else {
    ListGuard list{store_LoadPaperMargins(printer)};
    if (list.list == nullptr) return 0;
    for (int i = 0; i < MSG_FLAGGED_PAPERS; ++i) {
      if (flagged[i] == 0) continue;
      if (store_PutPaperMarginEntry(printer, list.list, static_cast<WORD>(flagged[i]), defaults) != MARGIN_OK) {
        return 0;
      }
    }
    // All entries go into the loaded list first and it is saved once, after the last of them.
    if (list.list->count > 0 && store_SavePaperMargins(printer, list.list) != MARGIN_OK) return 0;
  }
  // Margin reads pick their place by this setting, so it has to follow the place just written.
  return ui_WriteSetting(rc->settings, rc->printerData, MSG_SETTING_MARGINS_PER_USER, kSettingByteType,
                         perUser != 0 ? 1 : 0)
             ? 1
             : 0;
}

int msg_FormatDefaultMarginText(HMODULE resource, WCHAR** out)
{
  if (out == nullptr) return 0;
  *out = nullptr;
  WCHAR* number = nullptr;
  if (!uiu_FormatNumber(&number, 1, 1, 4, MARGIN_DEFAULT)) return 0;
  bool ok = true;
  const std::u16string unit = LoadText(resource, MSG_STRING_MM, kUnitChars, &ok);
  std::u16string text;
  ok = ok && Format(&text, u"%s %s", {number, unit.c_str()});
  // Released before the result is tested, so success and failure share one path; `text` holds its
  // own copy by then.
  GlobalFree(number);
  if (!ok) return 0;
  *out = CopyText(text, 0);
  return *out != nullptr ? 1 : 0;
}

namespace {

// The custom paper's model name, or "name (W x L mm)" of a user paper, then the string of what befell it.
int DescribePaper(HMODULE resource, const ResolveContext* rc, WORD paper, UINT saying, WCHAR** out)
{
  if (out == nullptr || rc == nullptr || rc->context == nullptr) return 0;
  *out = nullptr;
  std::u16string description;
  // The custom paper is described by its model record's name alone. Other codes are user papers,
  // whose name and size come from the settings.
  if (paper == kDdmCustomPaper) {
    ModelRecord* record = nullptr;
    if (mdb_GetRecordById(MDB_FULL, rc->context->model, rc->context->linked, kPaperRecord, paper, 0, &record) !=
        MDB_OK) {
      return 0;
    }
    // Copied into a string of its own before the record that holds it is released.
    description = static_cast<const MdbPaper*>(record)->name;
    (void)mdb_FreeRecord(&record, MDB_TYPE_OWN);
  } else {
    const SHORT code = static_cast<SHORT>(paper);
    DdmPaperRecord record{};
    WCHAR nameBuffer[OPT_USER_PAPER_NAME_BUFFER_CHARS] = {};
    if (!ddm_GetUserPaperInfo(rc->settings, rc->printerData, &code, DDM_SHORT, &record, nameBuffer)) return 0;
    bool ok = true;
    const std::u16string times = LoadText(resource, MSG_STRING_SIZE_TIMES, kUnitChars, &ok);
    const std::u16string mm = LoadText(resource, MSG_STRING_MM, kUnitChars, &ok);
    const std::u16string name = record.name != nullptr ? record.name : u"";
    // Sizes are in tenths of a millimetre and the division drops the fraction, so a width of 2105
    // is shown as 210.
    description = name + u" (" + Decimal(static_cast<WORD>(record.width) / 10u) + times +
                  Decimal(static_cast<WORD>(record.length) / 10u) + mm + u")";
    if (!ok) return 0;
  }
  bool ok = true;
  const std::u16string said = LoadText(resource, saying, UIU_DEFAULT_TEXT_CHARS, &ok);
  std::u16string text;
  if (!ok || !Format(&text, u"%s %s", {description.c_str(), said.c_str()})) return 0;
  *out = CopyText(text, 0);
  return *out != nullptr ? 1 : 0;
}

}  // namespace

// Joins the shared description to the wording for margins that were reset; the misfit text uses
// the same description with another wording.
int msg_DescribeUserPaper(HMODULE resource, const ResolveContext* rc, WORD paper, WCHAR** out)
{
  return DescribePaper(resource, rc, paper, MSG_STRING_MARGINS_RESET, out);
}

int msg_BuildMarginMisfitText(HMODULE resource, const ResolveContext* rc, const SHORT flagged[MSG_FLAGGED_PAPERS],
                              WCHAR** text, int append)
{
  if (flagged == nullptr || text == nullptr) return 0;
  // With no paper listed this succeeds and leaves `text` alone, so a text already there survives.
  if (!HasListed(flagged)) return 1;
  std::u16string lines;
  for (int i = 0; i < MSG_FLAGGED_PAPERS; ++i) {
    if (flagged[i] == 0) continue;
    WCHAR* description = nullptr;
    if (!DescribePaper(resource, rc, static_cast<WORD>(flagged[i]), MSG_STRING_MARGINS_DO_NOT_FIT, &description)) {
      return 0;
    }
    // The break goes in front of every line but the first, so the block does not end with one.
    lines += (lines.empty() ? u"" : u"\n") + std::u16string(description);
    GlobalFree(description);
  }
  const std::u16string joined =
      append != 0 && *text != nullptr ? std::u16string(*text) + u"\n\n" + lines : lines;
  WCHAR* copy = CopyText(joined, 0);
  if (copy == nullptr) return 0;
  // The old text is freed only once its replacement exists, so a failed allocation leaves the
  // caller with a valid pointer. Without `append` the old pointer is simply overwritten, so the
  // caller must not still own anything through it.
  if (append != 0 && *text != nullptr) GlobalFree(*text);
  *text = copy;
  return 1;
}

// Lists each reset paper with the default margin and delivers the lines in one of three ways:
// added to the text already there, alone when `stringId` is UIU_NO_STRING, or as the argument of
// that string. With `append` set the string is not used.
int msg_BuildMarginWarningText(HMODULE resource, const ResolveContext* rc, LONG stringId,
                               const SHORT flagged[MSG_FLAGGED_PAPERS], WCHAR** text, int append)
{
  if (flagged == nullptr || text == nullptr) return 0;
  if (!HasListed(flagged)) return 1;
  WCHAR* margin = nullptr;
  if (!msg_FormatDefaultMarginText(resource, &margin)) return 0;
  bool ok = true;
  const std::u16string lineFormat = LoadText(resource, MSG_STRING_MARGIN_LINE, kLineFormatChars, &ok);
  std::u16string lines;
  for (int i = 0; ok && i < MSG_FLAGGED_PAPERS; ++i) {
    if (flagged[i] == 0) continue;
    WCHAR* description = nullptr;
    std::u16string line;
    // A failure clears `ok`, which ends the loop, while the description is still released below.
    ok = msg_DescribeUserPaper(resource, rc, static_cast<WORD>(flagged[i]), &description) &&
         Format(&line, lineFormat, {description, margin});
    if (description != nullptr) GlobalFree(description);
    // No separator is added here, so a break between papers can only come from the line format.
    lines += line;
  }
  GlobalFree(margin);
  if (!ok) return 0;

  if (append) {
    // The joined text is sized from its two parts.
    const std::u16string joined = std::u16string(*text != nullptr ? *text : u"") + lines;
    WCHAR* copy = CopyText(joined, 0);
    if (copy == nullptr) return 0;
    if (*text != nullptr) GlobalFree(*text);
    *text = copy;
    return 1;
  }
  if (stringId == UIU_NO_STRING) {
    // Allocated at the full limit, not at the length of the lines, because the append that follows
    // is given MSG_WARNING_CHARS as its bound.
    WCHAR* copy = CopyText(u"", MSG_WARNING_CHARS);
    if (copy == nullptr) return 0;
    (void)uiu_AppendTextLimited(copy, lines.c_str(), MSG_WARNING_CHARS);
    *text = copy;
    return 1;
  }
  std::u16string format = LoadText(resource, static_cast<UINT>(stringId), MSG_WARNING_CHARS, &ok);
  const FormatArg args[] = {lines.c_str()};
  return ok ? uiu_FormatTextList(text, MSG_WARNING_CHARS, format.c_str(), args, 1) : 0;
}

// An answer of 1 with a null `out` means that there is nothing to warn about; 0 means failure.
// When a pair is delivered the caller owns it and releases it with msg_FreeWarningPair.
int msg_BuildSettingsWarnings(HMODULE resource, HANDLE printer, DriverContext* context, void* settings, void* unused,
                              void* printerData, int kind, DWORD flags, int marginSwitch, LONG stringId,
                              const UnitFlags* units, HWND pageWindow, WarningPair** out)
{
  if (out == nullptr) return 0;
  *out = nullptr;
  auto* pair = static_cast<WarningPair*>(GlobalAlloc(GPTR, sizeof(WarningPair)));
  if (pair == nullptr) return 0;
  // Gives up the pair with any text already in it and yields 0, so each error exit stays a single
  // statement.
  const auto fail = [&pair] {
    (void)msg_FreeWarningPair(&pair);
    return 0;
  };
  if ((flags & MSG_WARN_VALIDATE) != 0) {
    WCHAR* text = nullptr;
    if (cst_ValidateAllSettings(kind, resource, printer, context, settings, unused, printerData,
                                static_cast<int>(stringId), units, &text) == kValidationChanged) {
      // The text is kept only when validation reports kValidationChanged; with any other answer a
      // text it may have produced is freed.
      pair->first = text;
    } else if (text != nullptr) {
      GlobalFree(text);
    }
  }
  LONG stored = 0;
  // Read after validation, so the checks below work with the value that validation left behind.
  if (!ui_ReadSetting(settings, printerData, MSG_SETTING_MARGINS_PER_USER, &stored)) return fail();

  int resetPerUser = 0;
  bool mayWrite = true;
  if (pageWindow != nullptr) {
    const SheetState* state = sheet_GetPageState(pageWindow);
    // A reset goes to the shared margins only when the state is known and the window match answers
    // 0; otherwise it goes to the user's own. With no state the value is 1, but `mayWrite` then
    // turns out false and nothing is written.
    resetPerUser = state != nullptr &&
                           uiu_MatchPreferencesWindow(pageWindow, state->printerName, state->sheetFlags) == 0
                       ? 0
                       : 1;
    // A sheet without the edit right leaves what is stored for every user as it is; the user's own margins
    // are written only when they are already kept per user.
    mayWrite = state != nullptr && (state->mayEdit != 0 || (resetPerUser == 1 && stored == 1));
  } else {
    resetPerUser = stored;
    // Without a page the margins are looked at only when they are kept per user; shared margins
    // are then neither checked nor reset.
    if (stored != 1) marginSwitch = 0;
  }

  if (marginSwitch != 0) {
    // Zeroed here because the scan can return early without touching the array. Its answer is
    // ignored: papers it managed to list are still dealt with.
    SHORT flagged[MSG_FLAGGED_PAPERS] = {};
    (void)msg_FindPapersWithBadMargins(printer, settings, printerData, context, stored, flagged);
    if (HasListed(flagged)) {
      const ResolveContext rc{context, settings, printerData};
      // When validation has left a text in the first slot, the margin lines join it, and the
      // second slot remains free for the poster warning.
      const bool append = pair->first != nullptr;
      if (mayWrite) {
        // The reset must come first, since the text says that it has happened; if it fails, no
        // text is built.
        if (!msg_ResetPaperMargins(printer, &rc, resetPerUser, flagged) ||
            !msg_BuildMarginWarningText(resource, &rc, stringId, flagged, &pair->first, append ? 1 : 0)) {
          return fail();
        }
      } else if (!msg_BuildMarginMisfitText(resource, &rc, flagged, &pair->first, append ? 1 : 0)) {
        // Nothing was reset: the user is told which papers' margins do not fit, not that they were reset.
        return fail();
      }
    }
  }

  if ((flags & MSG_WARN_POSTER) != 0) {
    WCHAR* text = nullptr;
    if (cst_BuildPosterWarningText(pageWindow, printer, context, settings, printerData, units, &text) ==
        kPosterWarning) {
      (pair->first == nullptr ? pair->first : pair->second) = text;
    } else if (text != nullptr) {
      GlobalFree(text);
    }
  }
  // An empty pair is released and, since `fail` yields 0, adding 1 reports success with no pair.
  if (pair->first == nullptr && pair->second == nullptr) return fail() + 1;
  *out = pair;
  return 1;
}

// The text still belongs to the pair and must not be freed by the caller. Null with `error` 0
// means that there is no pair or no text in that slot; only an index other than 0 or 1 sets
// `error` to 1.
LPCWSTR msg_GetWarningText(const WarningPair* pair, int index, int* error)
{
  if (error != nullptr) *error = 0;
  if (pair == nullptr) return nullptr;
  if (index < 0 || index > 1) {
    if (error != nullptr) *error = 1;
    return nullptr;
  }
  return index == 0 ? pair->first : pair->second;
}

// Takes the address of the pointer so that it can be cleared, which makes a second call on the
// same variable harmless. Only a null address gives 0.
int msg_FreeWarningPair(WarningPair** pair)
{
  if (pair == nullptr) return 0;
  if (*pair != nullptr) {
    if ((*pair)->first != nullptr) GlobalFree((*pair)->first);
    if ((*pair)->second != nullptr) GlobalFree((*pair)->second);
    GlobalFree(*pair);
    *pair = nullptr;
  }
  return 1;
}
