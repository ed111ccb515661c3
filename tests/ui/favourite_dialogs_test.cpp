// The save-favourite and manage-favourites dialogs on their own templates, on the sample printer's sheet with its
// favourites started and a user favourite "Mine" at the end of the list: the name rules and their messages, the
// full list, the save over a user favourite, deleting, moving, the preset lines, and the import and export
// through their scripted file choosers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "joboutput/keyed_list.h"
#include "settings/paper_margins.h"
#include "settings/user_store.h"
#include "tests/ui/colour_pages.h"
#include "tests/ui/favorites_fixture.h"
#include "tests/ui/resource_text.h"
#include "ui/core/button_actions.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_state.h"
#include "ui/pages/page_items.h"
#include "ui/print/favorites_file.h"
#include "ui/print/favorites_store.h"
#include "ui/print/favourite_dialogs.h"
#include "ui/print/favourite_items.h"
#include "win/commdlg.h"
#include "win/files.h"
#include "win/profile.h"
#include "win/registry.h"
#include "win/memory.h"

namespace { namespace MIREL_UNITY_ID {

constexpr DWORD kMine = 5;
constexpr WORD kCustomPaper = 256;
constexpr WORD kOrientation = 7;
constexpr LONG kLandscape = 2;
constexpr UINT kStringNameInUse = 4717;
constexpr UINT kStringFavourite = 4714;
constexpr UINT kStringName = 4712;
constexpr UINT kStringListFull = 482;
constexpr UINT kStringFileRefused = 4716;
constexpr UINT kStringImportRefused = 4760;  // the file and the reason
constexpr UINT kStringExportFailed = 4770;
constexpr UINT kStringNotCarried = 4724;  // a setting no favourites file may carry
constexpr UINT kStringNotOffered = 4725;  // a value the printer does not offer
constexpr UINT kStringImportCorrected = 4720;
constexpr UINT kStringDeleteFavourite = 4721;

// A message as ASCII for the failure output ('?' for other characters).
std::string Narrow(const std::u16string& text)
{
  std::string out;
  for (const char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

class FavouriteDialog : public uitest::ColourPages {
 protected:
  void SetUp() override
  {
    ColourPages::SetUp();
    ASSERT_EQ(fav_CreateFavoritesContext(state_), 1);
    favorites_ = sheet_GetFavoritesContext(state_);
    uitest::StartWithUserFavorite(state_->printer, state_->driver, Settings(), PrinterData(), favorites_, kMine,
                                  Settings());
    plat_ResetChoosers();
    CreateDirectoryW(u"C:\\fav", nullptr);
  }
  void TearDown() override
  {
    if (dialog_ != nullptr) Broadcast(WM_DESTROY);
    fav_DestroyFavoritesContext(state_);
    ColourPages::TearDown();
  }

  void* Settings() { return session_->current.settings; }
  void* PrinterData() { return session_->current.printerData; }
  // 110 mm kept on every side of the custom size for the whole printer: they do not fit its 210 x 297 mm, so the
  // device check of an import names them (and resets them, so each import needs them again).
  void StoreBadCustomMargins()
  {
    PaperMarginList* list = store_LoadPaperMargins(state_->printer);
    ASSERT_NE(list, nullptr);
    const LONG margins[4] = {1100, 1100, 1100, 1100};
    EXPECT_EQ(store_PutPaperMarginEntry(state_->printer, list, kCustomPaper, margins), MARGIN_OK);
    EXPECT_EQ(store_SavePaperMargins(state_->printer, list), MARGIN_OK);
    (void)store_FreePaperMargins(list);
  }
  // "UserIndex" as stored, capacity entries.
  std::vector<WORD> Index()
  {
    std::vector<WORD> index(static_cast<size_t>(favorites_->capacity), 0);
    EXPECT_EQ(fav_ReadIndexList(state_->printer, state_->driver, index.data(), favorites_->capacity), 1);
    return index;
  }
  // The numbers of the sheet's favourites list, position 0 first.
  std::vector<DWORD> Numbers()
  {
    std::vector<DWORD> numbers;
    for (LONG k = 0; k < lst_GetCount(favorites_->favorites); ++k) {
      numbers.push_back(static_cast<FavoriteEntry*>(lst_GetAt(favorites_->favorites, k))->number);
    }
    return numbers;
  }
  LONG PositionOf(DWORD number)
  {
    const std::vector<DWORD> numbers = Numbers();
    const auto at = std::find(numbers.begin(), numbers.end(), number);
    return at == numbers.end() ? -1 : static_cast<LONG>(at - numbers.begin());
  }

  // The dialog opened on its own template as the push button opens it.
  void OpenDialog(LONG templateId, const PageItemTable& table)
  {
    OpenPage(templateId, table);
    Broadcast(WM_INITDIALOG);
    NMHDR header{dialog_, 0, static_cast<UINT>(PSN_SETACTIVE)};
    Broadcast(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  }
  LONG_PTR Notice(LONG control, WORD code) { return Send(control, WM_COMMAND, MAKEWPARAM(control, code), 0); }
  LONG_PTR Click(LONG control, std::initializer_list<int> answers = {})
  {
    const std::vector<int> script(answers);
    if (!script.empty()) plat_SetMessageBoxScript(script.data(), static_cast<DWORD>(script.size()));
    return Notice(control, BN_CLICKED);
  }
  HWND Control(LONG id) { return GetDlgItem(dialog_, id); }
  std::u16string Text(LONG id)
  {
    WCHAR text[300] = {};
    GetWindowTextW(Control(id), text, 300);
    return text;
  }
  std::u16string Message(DWORD index)
  {
    WCHAR caption[64] = {};
    WCHAR text[1024] = {};
    UINT style = 0;
    HWND owner = nullptr;
    int answer = 0;
    if (!plat_GetMessageBox(index, caption, 64, text, 1024, &style, &owner, &answer)) return u"<none>";
    return text;
  }
  static std::u16string Label(UINT id)
  {
    WCHAR text[256] = {};
    EXPECT_GT(LoadStringW(sys_GetResourceModule(), id, text, 256), 0);
    return text;
  }

  // Manage dialog lines.
  LONG Lines() { return static_cast<LONG>(SendMessageW(Control(FAV_MANAGE_LIST), LB_GETCOUNT, 0, 0)); }
  const ManagedFavorite* Line(LONG line)
  {
    const LRESULT data = SendMessageW(Control(FAV_MANAGE_LIST), LB_GETITEMDATA, static_cast<WPARAM>(line), 0);
    return data == 0 || data == LB_ERR ? nullptr : reinterpret_cast<const ManagedFavorite*>(data);
  }
  std::vector<DWORD> LineNumbers()
  {
    std::vector<DWORD> numbers;
    for (LONG i = 0; i < Lines(); ++i) numbers.push_back(Line(i) != nullptr ? Line(i)->number : 0);
    return numbers;
  }
  void SelectLine(LONG line)
  {
    SendMessageW(Control(FAV_MANAGE_LIST), LB_SETCURSEL, static_cast<WPARAM>(line), 0);
    Notice(FAV_MANAGE_LIST, LBN_SELCHANGE);
  }
  LONG SelectedLine() { return static_cast<LONG>(SendMessageW(Control(FAV_MANAGE_LIST), LB_GETCURSEL, 0, 0)); }
  bool Enabled(LONG id) { return IsWindowEnabled(Control(id)) != FALSE; }
  // The control or its own edit field has the focus.
  bool HasFocus(LONG id)
  {
    HWND focus = GetFocus();
    return focus != nullptr && (focus == Control(id) || GetParent(focus) == Control(id));
  }

  // The chooser shown `index`-th: its title and its initial file name.
  static std::u16string ChooserInitial(DWORD index, std::u16string* title = nullptr)
  {
    WCHAR initial[300] = {};
    WCHAR shown[128] = {};
    if (!plat_GetChooser(index, nullptr, nullptr, shown, 128, initial, 300, nullptr, 0, nullptr)) return u"<none>";
    if (title != nullptr) *title = shown;
    return initial;
  }
  // The name a favourite file holds, read by the import's own checks; empty when the file is refused.
  std::u16string FileName(const std::u16string& path)
  {
    const FavoriteFileScope scope{state_->printer, state_->driver, Settings(), PrinterData(), favorites_->capacity,
                                  nullptr, 0};
    const auto* current = static_cast<const BYTE*>(Settings());
    std::vector<BYTE> settings(current, current + kSettingsRecordSize);
    WCHAR name[FAV_FILE_NAME_CHARS] = {};
    WCHAR comment[FAV_FILE_COMMENT_CHARS] = {};
    return fav_CheckFavoriteFile(&scope, path.c_str(), settings.data(), name, comment) == FAV_IMPORT_OK ? name : u"";
  }

  FavoritesContext* favorites_ = nullptr;
};

// ---- Save dialog ---------------------------------------------------------------------------------------------

// OK under the name of a user favourite replaces it: the old entry leaves the list and the new favourite stands
// first under the first free number with the sheet's settings; an empty comment is stored empty; the selection
// goes to position 0 and the modified mark is cleared.
TEST_F(FavouriteDialog, SaveOverAUserFavouriteWithAnEmptyComment)
{
  const std::vector<DWORD> before = Numbers();
  favorites_->modified = 1;
  favorites_->comment[0] = 0;
  OpenDialog(FAV_SAVE_TEMPLATE, kPage35Items);
  SetWindowTextW(Control(FAV_SAVE_NAME), u"Mine");
  Notice(FAV_SAVE_NAME, CBN_KILLFOCUS);
  EXPECT_EQ(std::u16string(favorites_->name), u"Mine");
  Click(FAV_DIALOG_OK);
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u) << Narrow(Message(0));

  std::vector<DWORD> expected = {4};  // number 5 was freed and 4 is the first number not in use
  for (const DWORD n : before) {
    if (n != kMine) expected.push_back(n);
  }
  EXPECT_EQ(Numbers(), expected);
  const std::vector<WORD> index = Index();
  EXPECT_EQ(std::vector<DWORD>(index.begin(), index.begin() + static_cast<LONG>(expected.size()) + 1),
            [&] {
              std::vector<DWORD> stored(expected);
              stored.push_back(0);
              return stored;
            }());
  WCHAR name[FAV_NAME_CHARS] = {};
  WCHAR comment[FAV_COMMENT_CHARS] = {u'x'};
  DWORD flag = 0;
  ASSERT_EQ(fav_ReadFavorite(state_->printer, state_->driver, nullptr, nullptr, expected[0], nullptr, name, comment,
                             &flag, nullptr, nullptr, favorites_->capacity),
            1);
  EXPECT_EQ(std::u16string(name), u"Mine");
  EXPECT_EQ(std::u16string(comment), u"");
  EXPECT_EQ(flag, FAV_FLAG_USER);
  EXPECT_EQ(Stored(FAV_ID_SELECTION), 0);
  EXPECT_EQ(favorites_->modified, 0u);
}

// The first favourite of an empty list becomes its head.
TEST_F(FavouriteDialog, SaveIntoAnEmptyListMakesItsHead)
{
  fav_FreeFavoriteList(favorites_);
  favorites_->favorites = lst_Create();
  ASSERT_NE(favorites_->favorites, nullptr);
  OpenDialog(FAV_SAVE_TEMPLATE, kPage35Items);
  SetWindowTextW(Control(FAV_SAVE_NAME), u"First");
  Notice(FAV_SAVE_NAME, CBN_KILLFOCUS);
  Click(FAV_DIALOG_OK);
  ASSERT_EQ(lst_GetCount(favorites_->favorites), 1);
  const auto* head = static_cast<FavoriteEntry*>(lst_GetAt(favorites_->favorites, 0));
  EXPECT_EQ(std::u16string(head->name), u"First");
  EXPECT_EQ(Index().front(), head->number);
}

// Leaving the name field: a preset's name shows 4717 and an invalid name 425, and either puts the last valid name
// back; with the focus on Cancel nothing is checked, and neither is shown.
TEST_F(FavouriteDialog, SaveNameRules)
{
  const std::u16string preset = static_cast<FavoriteEntry*>(lst_GetAt(favorites_->favorites, 0))->name;
  struct Case {
    const char* name;
    std::u16string typed;
    bool cancelFocused;
    std::u16string message;  // empty: none
    std::u16string kept;     // the context's name afterwards
  };
  const Case cases[] = {
      {"a preset's name", preset, false, uitest::FillResourceString(kStringNameInUse, {Label(kStringName), preset}),
       u"Last"},
      {"only blanks", u"   ", false, u"?", u"Last"},
      {"a preset's name while Cancel has the focus", preset, true, u"", u"Last"},
      {"a user favourite's name", u"Mine", false, u"", u"Mine"},
  };
  OpenDialog(FAV_SAVE_TEMPLATE, kPage35Items);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat_ResetMessageBoxes();
    std::u16string(u"Last").copy(favorites_->name, 5);
    favorites_->name[4] = 0;
    SetWindowTextW(Control(FAV_SAVE_NAME), c.typed.c_str());
    SetFocus(Control(c.cancelFocused ? FAV_DIALOG_CANCEL : FAV_SAVE_COMMENT));
    Notice(FAV_SAVE_NAME, CBN_KILLFOCUS);
    EXPECT_EQ(std::u16string(favorites_->name), c.kept);
    if (c.message.empty()) {
      EXPECT_EQ(plat_GetMessageBoxCount(), 0u) << Narrow(Message(0));
      EXPECT_EQ(Text(FAV_SAVE_NAME), c.typed);
    } else {
      ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
      if (c.message != u"?") {
        EXPECT_EQ(Message(0), c.message);
      }
      EXPECT_EQ(Text(FAV_SAVE_NAME), u"Last");
    }
  }
  // Cancel's kill-active moves the focus to Cancel, so that the name is not checked on the way out.
  SetFocus(Control(FAV_SAVE_COMMENT));
  ASSERT_EQ(sheet_SetContextAction(&context_, BUTTON_ACTION_CANCEL), 1);
  NMHDR header{dialog_, 0, static_cast<UINT>(PSN_KILLACTIVE)};
  Send(FAV_SAVE_NAME, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  EXPECT_TRUE(HasFocus(FAV_DIALOG_CANCEL));
}

// Typing beyond 32 ANSI bytes cuts the name, never in the middle of a double-byte character.
TEST_F(FavouriteDialog, SaveNameIsCutAt32BytesWithoutSplittingACharacter)
{
  struct Case {
    const char* name;
    std::u16string typed;
    std::u16string kept;
  };
  const std::u16string a30(30, u'a');
  const Case cases[] = {
      {"30 bytes and a double-byte character fit", a30 + u"あ", a30 + u"あ"},
      {"31 bytes and a double-byte character do not", a30 + u"bあ", a30 + u"b"},
      {"33 single bytes", a30 + u"bcd", a30 + u"bc"},
  };
  const UINT codePage = GetACP();
  ASSERT_TRUE(plat_SetACP(932));
  OpenDialog(FAV_SAVE_TEMPLATE, kPage35Items);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetWindowTextW(Control(FAV_SAVE_NAME), c.typed.c_str());
    Notice(FAV_SAVE_NAME, CBN_EDITCHANGE);
    EXPECT_EQ(Text(FAV_SAVE_NAME), c.kept);
  }
  (void)plat_SetACP(codePage);
}

// With capacity favourites stored OK shows 482 with the capacity and stores nothing: the stored list counts, not
// the sheet's, which may not know of favourites other sheets saved.
TEST_F(FavouriteDialog, SaveIntoAFullListIsRefused)
{
  std::vector<WORD> full = Index();
  const LONG listed = static_cast<LONG>(std::find(full.begin(), full.end(), WORD{0}) - full.begin());
  for (LONG n = listed; n < favorites_->capacity; ++n) full[static_cast<size_t>(n)] = static_cast<WORD>(100 + n);
  ASSERT_EQ(fav_WriteIndexList(state_->printer, state_->driver, full.data(), favorites_->capacity), 1);
  const std::vector<DWORD> numbers = Numbers();
  OpenDialog(FAV_SAVE_TEMPLATE, kPage35Items);
  SetWindowTextW(Control(FAV_SAVE_NAME), u"New");
  Notice(FAV_SAVE_NAME, CBN_KILLFOCUS);
  EXPECT_EQ(Click(FAV_DIALOG_OK), 1) << "the dialog stays open";
  ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
  const std::u16string text = Message(0);
  EXPECT_EQ(text.rfind(Label(kStringFavourite), 0), 0u) << "string " << kStringListFull;
  EXPECT_NE(text.find(u"27"), std::u16string::npos);
  EXPECT_EQ(Index(), full);
  EXPECT_EQ(Numbers(), numbers);
}

// Sheets of several processes that press OK at the same moment each store their favourite, and each first:
// none is lost, whatever the order. With one place left, one of three saves stores and the other two are told the
// list is full, and nothing is stored for them.
TEST_F(FavouriteDialog, SavesAtTheSameMomentKeepEveryFavourite)
{
  // The name of each listed favourite as the store holds it.
  const auto storedNames = [&] {
    std::vector<std::u16string> names;
    for (const WORD number : Index()) {
      if (number == 0) break;
      WCHAR name[FAV_NAME_CHARS] = {};
      DWORD flag = 0;
      names.push_back(fav_ReadFavorite(state_->printer, state_->driver, nullptr, nullptr, number, nullptr, name,
                                       nullptr, &flag, nullptr, nullptr, favorites_->capacity)
                          ? std::u16string(name)
                          : u"<unread>");
    }
    return names;
  };
  enum Outcome { kStored = 0, kFull = 1, kOther = 2 };
  const auto nameOf = [](const char16_t* prefix, int i) {
    return std::u16string(prefix) + std::u16string(1, static_cast<char16_t>(u'A' + i));
  };
  // Each child presses OK on the save dialog with its own name once the parent lets them all go.
  const auto saveAtOnce = [&](const char16_t* prefix, int sheets) {
    int go[2];
    EXPECT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < sheets; ++i) {
      const std::u16string name = nameOf(prefix, i);
      const pid_t child = fork();
      if (child == 0) {
        close(go[1]);
        SetWindowTextW(Control(FAV_SAVE_NAME), name.c_str());
        Notice(FAV_SAVE_NAME, CBN_KILLFOCUS);
        plat_ResetMessageBoxes();
        char byte = 0;
        if (read(go[0], &byte, 1) != 1) _exit(kOther);
        Click(FAV_DIALOG_OK);
        if (plat_GetMessageBoxCount() == 0) _exit(kStored);
        _exit(plat_GetMessageBoxCount() == 1 && Message(0).find(u"27") != std::u16string::npos ? kFull : kOther);
      }
      children.push_back(child);
    }
    close(go[0]);
    const std::string all(static_cast<size_t>(sheets), 'g');
    EXPECT_EQ(write(go[1], all.data(), all.size()), static_cast<ssize_t>(all.size()));
    close(go[1]);
    std::vector<int> outcomes;
    for (const pid_t child : children) {
      int status = 0;
      EXPECT_EQ(waitpid(child, &status, 0), child);
      outcomes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return outcomes;
  };

  OpenDialog(FAV_SAVE_TEMPLATE, kPage35Items);
  const std::vector<std::u16string> before = storedNames();
  constexpr int kSheets = 5;
  const std::vector<int> outcomes = saveAtOnce(u"Sheet", kSheets);
  EXPECT_EQ(outcomes, std::vector<int>(kSheets, kStored));
  const std::vector<std::u16string> names = storedNames();
  ASSERT_EQ(names.size(), before.size() + kSheets);
  for (int i = 0; i < kSheets; ++i) EXPECT_EQ(std::count(names.begin(), names.end(), nameOf(u"Sheet", i)), 1) << i;
  EXPECT_TRUE(std::equal(before.begin(), before.end(), names.end() - static_cast<LONG>(before.size())))
      << "the earlier favourites follow the new ones";

  // One place left.
  const LONG left = favorites_->capacity - static_cast<LONG>(names.size());
  ASSERT_GE(left, 1);
  std::vector<WORD> index = Index();
  LONG at = static_cast<LONG>(names.size());
  for (WORD number = 200; at < favorites_->capacity - 1; ++number) index[static_cast<size_t>(at++)] = number;
  ASSERT_EQ(fav_WriteIndexList(state_->printer, state_->driver, index.data(), favorites_->capacity), 1);
  const std::vector<int> crowded = saveAtOnce(u"Late", 3);
  EXPECT_EQ(std::count(crowded.begin(), crowded.end(), kStored), 1);
  EXPECT_EQ(std::count(crowded.begin(), crowded.end(), kFull), 2);
  const std::vector<WORD> after = Index();
  EXPECT_EQ(std::count(after.begin(), after.end(), WORD{0}), 0) << "the list is full";
  const std::vector<std::u16string> now = storedNames();
  for (int i = 0; i < 3; ++i) {
    const bool stored = crowded[static_cast<size_t>(i)] == kStored;
    EXPECT_EQ(std::count(now.begin(), now.end(), nameOf(u"Late", i)), stored ? 1 : 0) << i;
  }
}

// A save over "Mine" that meets a full disk or is killed at any write of the store leaves the stored list whole:
// as it was ("Mine" and every other favourite listed, each with its name) or, once the new store is in place, with
// the new favourite first. A failed save says so naming the favourite, keeps the dialog open and leaves the
// sheet's list as the store holds it; the next OK, with room on the disk, saves.
TEST_F(FavouriteDialog, ASaveThatFailsOrIsKilledAtAnyWriteLeavesEveryFavourite)
{
  // Each listed favourite's number and stored name, as a later sheet reads them.
  const auto stored = [&] {
    std::vector<std::pair<DWORD, std::u16string>> list;
    for (const WORD number : Index()) {
      if (number == 0) break;
      WCHAR name[FAV_NAME_CHARS] = {};
      DWORD flag = 0;
      const bool read = fav_ReadFavorite(state_->printer, state_->driver, nullptr, nullptr, number, nullptr, name,
                                         nullptr, &flag, nullptr, nullptr, favorites_->capacity) == 1;
      list.emplace_back(number, read ? std::u16string(name) : u"<unread>");
    }
    return list;
  };
  const auto before = stored();
  auto after = before;  // the new favourite first under the first free number, "Mine" gone
  after.erase(std::find(after.begin(), after.end(), std::make_pair(kMine, std::u16string(u"Mine"))));
  after.insert(after.begin(), {4, u"Mine"});
  const auto storedNumbers = [&] {
    std::vector<DWORD> numbers;
    for (const auto& [number, name] : stored()) numbers.push_back(number);
    return numbers;
  };

  OpenDialog(FAV_SAVE_TEMPLATE, kPage35Items);
  SetWindowTextW(Control(FAV_SAVE_NAME), u"Mine");
  Notice(FAV_SAVE_NAME, CBN_KILLFOCUS);
  for (DWORD step = 0;; ++step) {
    SCOPED_TRACE(step);
    ASSERT_LT(step, 20u);
    plat_ResetMessageBoxes();
    plat_InjectFileWriteFault(PLAT_WRITE_FAULT_FAIL, step, ERROR_DISK_FULL);
    Click(FAV_DIALOG_OK);
    const bool failed = plat_GetMessageBoxCount() != 0;
    plat_InjectFileWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
    const auto now = stored();
    if (!failed) {  // no write was left to fail: the save went well
      EXPECT_EQ(now, after);
      EXPECT_EQ(Numbers(), storedNumbers());
      break;
    }
    EXPECT_TRUE(now == before || now == after) << now.size() << " favourites stored";
    EXPECT_EQ(plat_GetMessageBoxCount(), 1u);
    EXPECT_NE(Message(0).find(u"「Mine」"), std::u16string::npos) << Narrow(Message(0));
    EXPECT_EQ(Numbers(), storedNumbers());
    if (now != before) continue;  // the failure came after the new store was in place

    // Killed at the same write: the stored list is whole as well.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      plat_InjectFileWriteFault(PLAT_WRITE_FAULT_KILL, step, 40);
      Click(FAV_DIALOG_OK);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_EQ(stored(), before) << "a kill before the new store is in place keeps the old one";
  }
}

// ---- Manage dialog -------------------------------------------------------------------------------------------

// A preset line disables the name and comment edits, delete and export; a user line enables them; the move
// buttons follow the line's place, and a single line disables both.
TEST_F(FavouriteDialog, ManageControlStatesFollowTheLine)
{
  OpenDialog(FAV_MANAGE_TEMPLATE, kPage36Items);
  const LONG last = Lines() - 1;
  ASSERT_EQ(Line(last)->number, kMine);
  struct Case {
    const char* name;
    LONG line;
    bool edits;
    bool up;
    bool down;
  };
  const Case cases[] = {
      {"the first preset", 0, false, false, true},
      {"the second preset", 1, false, true, true},
      {"the user favourite at the end", last, true, true, false},
  };
  const LONG edits[] = {FAV_MANAGE_NAME, FAV_MANAGE_COMMENT, FAV_MANAGE_DELETE, FAV_MANAGE_EXPORT};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectLine(c.line);
    for (const LONG id : edits) EXPECT_EQ(Enabled(id), c.edits) << id;
    EXPECT_EQ(Enabled(FAV_MANAGE_UP), c.up);
    EXPECT_EQ(Enabled(FAV_MANAGE_DOWN), c.down);
    EXPECT_TRUE(Enabled(FAV_MANAGE_IMPORT));
    EXPECT_EQ(Text(FAV_MANAGE_NAME), std::u16string(Line(c.line)->name));
  }
  EXPECT_EQ(Text(FAV_MANAGE_COMMENT), u"my comment");

  // One line only.
  Broadcast(WM_DESTROY);
  while (lst_GetCount(favorites_->favorites) > 1) {
    auto* entry = static_cast<FavoriteEntry*>(lst_GetAt(favorites_->favorites, 1));
    ASSERT_EQ(lst_RemoveAt(favorites_->favorites, 1), 1);
    if (entry->comment != nullptr) GlobalFree(entry->comment);
    GlobalFree(entry);
  }
  favorites_->manageSelection = 0;
  Broadcast(WM_INITDIALOG);
  ASSERT_EQ(Lines(), 1);
  SelectLine(0);
  EXPECT_FALSE(Enabled(FAV_MANAGE_UP));
  EXPECT_FALSE(Enabled(FAV_MANAGE_DOWN));
}

// Deleting the favourite chosen on page 1 removes it from "UserIndex" and the sheet's list at once and selects
// favourite 1's line; Cancel keeps the deletion and moves setting 442 to favourite 1.
TEST_F(FavouriteDialog, DeleteThenCancel)
{
  const LONG mine = PositionOf(kMine);
  SetStored(FAV_ID_SELECTION, mine);
  favorites_->manageSelection = static_cast<DWORD>(mine);
  OpenDialog(FAV_MANAGE_TEMPLATE, kPage36Items);
  ASSERT_EQ(SelectedLine(), mine);

  // Cancel of the question deletes nothing. The question names the favourite with a text of its own.
  EXPECT_EQ(Click(FAV_MANAGE_DELETE, {IDCANCEL}), 0);
  EXPECT_EQ(Lines(), mine + 1);
  EXPECT_EQ(Message(0), uitest::FillResourceString(kStringDeleteFavourite, {Label(kStringFavourite), u"Mine"}));
  EXPECT_EQ(Click(FAV_MANAGE_DELETE, {IDOK}), 1);
  EXPECT_EQ(plat_GetMessageBoxCount(), 2u);
  EXPECT_EQ(PositionOf(kMine), -1);
  // The whole key goes: settings, name and comment.
  WCHAR path[64] = {};
  ASSERT_EQ(fav_FormatFavoriteKey(kMine, 0, path, 64), 1);
  for (const char16_t* value : {u"DEVMODE", u"Name", u"Comment", u"Flag"}) {
    BYTE* stored = nullptr;
    DWORD size = 0;
    EXPECT_NE(store_ReadUserValueAlloc(state_->printer, state_->driver, &stored, &size, REG_BINARY, path, value), 0)
        << Narrow(value);
    if (stored != nullptr) GlobalFree(stored);
  }
  HKEY key = nullptr;
  EXPECT_EQ(store_OpenUserSubkey(state_->printer, state_->driver, nullptr, &key), 1);
  HKEY gone = nullptr;
  EXPECT_NE(RegOpenKeyExW(key, path, 0, KEY_READ, &gone), ERROR_SUCCESS);
  if (gone != nullptr) RegCloseKey(gone);
  RegCloseKey(key);
  const std::vector<WORD> index = Index();
  EXPECT_EQ(std::find(index.begin(), index.end(), WORD{kMine}), index.end());
  EXPECT_EQ(LineNumbers(), std::vector<DWORD>({1, 2, 3}));
  EXPECT_EQ(SelectedLine(), 0);
  EXPECT_EQ(Text(FAV_MANAGE_NAME), std::u16string(Line(0)->name));

  Click(FAV_DIALOG_CANCEL);
  EXPECT_EQ(Stored(FAV_ID_SELECTION), PositionOf(FAV_NUMBER_FALLBACK));
  EXPECT_EQ(PositionOf(kMine), -1) << "the deletion stays";
}

// Moving the favourite chosen on page 1 three lines down and OK: "UserIndex" holds the new order, the sheet's list
// is rebuilt in it, renames are stored, and setting 442 follows the favourite to its new line.
TEST_F(FavouriteDialog, MoveAndOkStoresTheOrder)
{
  SetStored(FAV_ID_SELECTION, 0);
  favorites_->manageSelection = 0;
  OpenDialog(FAV_MANAGE_TEMPLATE, kPage36Items);
  ASSERT_EQ(LineNumbers(), std::vector<DWORD>({1, 2, 3, kMine}));
  SelectLine(0);
  Click(FAV_MANAGE_DOWN);
  Click(FAV_MANAGE_DOWN);
  Click(FAV_MANAGE_DOWN);
  EXPECT_EQ(LineNumbers(), std::vector<DWORD>({2, 3, kMine, 1}));
  EXPECT_EQ(SelectedLine(), 3);
  EXPECT_FALSE(Enabled(FAV_MANAGE_DOWN));
  EXPECT_TRUE(Enabled(FAV_MANAGE_UP));
  // A rename of the user favourite, kept when the edit is left.
  SelectLine(2);
  SetWindowTextW(Control(FAV_MANAGE_NAME), u"Renamed");
  Notice(FAV_MANAGE_NAME, EN_KILLFOCUS);
  EXPECT_EQ(std::u16string(Line(2)->name), u"Renamed");

  Click(FAV_DIALOG_OK);
  const std::vector<WORD> index = Index();
  EXPECT_EQ(std::vector<WORD>(index.begin(), index.begin() + 5), std::vector<WORD>({2, 3, kMine, 1, 0}));
  EXPECT_EQ(Numbers(), std::vector<DWORD>({2, 3, kMine, 1}));
  EXPECT_EQ(Stored(FAV_ID_SELECTION), 3);
  EXPECT_EQ(std::u16string(static_cast<FavoriteEntry*>(lst_GetAt(favorites_->favorites, 2))->name), u"Renamed");
  WCHAR name[FAV_NAME_CHARS] = {};
  ASSERT_EQ(fav_ReadFavorite(state_->printer, state_->driver, nullptr, nullptr, kMine, nullptr, name, nullptr,
                             nullptr, nullptr, nullptr, favorites_->capacity),
            1);
  EXPECT_EQ(std::u16string(name), u"Renamed");
}

// A file of a favourite whose name is already listed: the import check appends it as a new last line, and OK is
// refused while that line's name is another line's; a new name lets OK store it.
TEST_F(FavouriteDialog, ADuplicateImportMustBeRenamedBeforeOk)
{
  const std::u16string path = u"C:\\fav\\mine.fav";
  const FavoriteFileScope scope{state_->printer, state_->driver, Settings(), PrinterData(), favorites_->capacity,
                                nullptr, 0};
  ASSERT_EQ(fav_ExportFavorite(&scope, kMine, Settings(), u"Mine", u"my comment", path.c_str()), 1);
  OpenDialog(FAV_MANAGE_TEMPLATE, kPage36Items);
  const LONG lines = Lines();
  ASSERT_EQ(fav_ImportFileCallback(&context_, path.c_str(), 0, 0), 1);
  ASSERT_EQ(Lines(), lines + 1);
  const ManagedFavorite* added = Line(lines);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(std::u16string(added->name), u"Mine");
  EXPECT_EQ(added->flag, FAV_FLAG_USER);
  EXPECT_EQ(std::u16string(added->comment), u"my comment");
  const std::vector<DWORD> before = LineNumbers();
  EXPECT_EQ(std::count(before.begin(), before.end(), added->number), 1) << "a number of its own";

  SelectLine(lines);
  const std::vector<WORD> index = Index();
  plat_ResetMessageBoxes();  // the import's device check
  EXPECT_EQ(Click(FAV_DIALOG_OK), 0) << "refused while two lines share the name";
  EXPECT_EQ(Index(), index);
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u) << "the OK query shows nothing";
  SetWindowTextW(Control(FAV_MANAGE_NAME), u"Imported");
  Notice(FAV_MANAGE_NAME, EN_KILLFOCUS);
  Click(FAV_DIALOG_OK);
  ASSERT_EQ(lst_GetCount(favorites_->favorites), lines + 1);
  EXPECT_EQ(std::u16string(static_cast<FavoriteEntry*>(lst_GetAt(favorites_->favorites, lines))->name), u"Imported");
  EXPECT_EQ(Index()[static_cast<size_t>(lines)], added->number);
}

// Export 1716 of the user line: the chooser opens in the print build (its folder default setting is not in the
// dictionary) proposing the name without \ / : , ; * ? " < > |; setting 375 carries only that name and is empty
// again afterwards; the chosen path is written, and a file that cannot be written is reported with 4716. The
// model's default favourites folder is made before the chooser opens.
TEST_F(FavouriteDialog, ExportProposesTheCleanedNameAndReportsAFailedWrite)
{
  constexpr char16_t kDefaultFolder[] = u"C:\\Mirel\\Favourites";
  OpenDialog(FAV_MANAGE_TEMPLATE, kPage36Items);
  const LONG mine = Lines() - 1;
  SelectLine(mine);
  SetWindowTextW(Control(FAV_MANAGE_NAME), u"a\\/:,;*?\"<>|b");
  Notice(FAV_MANAGE_NAME, EN_KILLFOCUS);
  ASSERT_EQ(std::u16string(Line(mine)->name), u"a\\/:,;*?\"<>|b");
  struct Case {
    const char* what;
    const char16_t* answer;  // null: cancelled
    bool written;
  };
  const Case cases[] = {
      {"a path in an existing folder", u"C:\\fav\\out.fav", true},
      {"cancelled", nullptr, false},
      {"a folder that does not exist", u"C:\\missing\\out.fav", false},
  };
  // The model's default favourites folder (36886) is made before the chooser opens in it.
  ASSERT_EQ(GetFileAttributesW(kDefaultFolder), INVALID_FILE_ATTRIBUTES);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat_ResetChoosers();
    plat_ResetMessageBoxes();
    plat_ScriptFileChooser(c.answer);
    Click(FAV_MANAGE_EXPORT);
    const DWORD attributes = GetFileAttributesW(kDefaultFolder);
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    ASSERT_EQ(plat_GetChooserCount(), 1u);
    std::u16string title;
    EXPECT_EQ(ChooserInitial(0, &title), u"ab");
    EXPECT_EQ(title, Label(4710));
    EXPECT_EQ(ui_ReadTextSetting(Settings(), FAV_SETTING_EXPORT_NAME), u"");
    const std::u16string path = c.answer != nullptr ? c.answer : u"";
    EXPECT_EQ(FileName(path), c.written ? u"a\\/:,;*?\"<>|b" : u"");
    if (c.written || c.answer == nullptr) {
      EXPECT_EQ(plat_GetMessageBoxCount(), 0u) << Narrow(Message(0));
    } else {
      ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
      EXPECT_EQ(Message(0), uitest::FillResourceString(kStringExportFailed, {path}));
    }
  }
}

// Import 1715 through its chooser: a refused file shows 4716 and the chooser asks again; a file whose favourite
// name is already listed is appended and shows 4717, its line selected with the focus in the name edit; a new
// name is appended without a message.
TEST_F(FavouriteDialog, ImportThroughTheChooser)
{
  const FavoriteFileScope scope{state_->printer, state_->driver, Settings(), PrinterData(), favorites_->capacity,
                                nullptr, 0};
  ASSERT_EQ(fav_ExportFavorite(&scope, kMine, Settings(), u"Mine", u"my comment", u"C:\\fav\\mine.fav"), 1);
  ASSERT_EQ(fav_ExportFavorite(&scope, kMine, Settings(), u"Fresh", u"", u"C:\\fav\\fresh.fav"), 1);
  ASSERT_TRUE(WritePrivateProfileStringW(u"Header", u"Model Name", u"Another model", u"C:\\fav\\other.fav"));
  // Files the import refuses, each for its own reason.
  ASSERT_EQ(fav_ExportFavorite(&scope, kMine, Settings(), u"Long", u"", u"C:\\fav\\long.fav"), 1);
  ASSERT_TRUE(WritePrivateProfileStringW(u"Header", u"Sel Name", std::u16string(40, u'x').c_str(),
                                         u"C:\\fav\\long.fav"));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Other", u"Key", u"1", u"C:\\fav\\headless.fav"));
  ASSERT_EQ(fav_ExportFavorite(&scope, kMine, Settings(), u"Nameless", u"", u"C:\\fav\\nameless.fav"), 1);
  ASSERT_TRUE(WritePrivateProfileStringW(u"Header", u"Sel Name", nullptr, u"C:\\fav\\nameless.fav"));
  ASSERT_EQ(fav_ExportFavorite(&scope, kMine, Settings(), u"Commented", u"a\r\nb", u"C:\\fav\\comment.fav"), 1);
  ASSERT_TRUE(WritePrivateProfileStringW(u"Sel Comment", u"Num", u"7", u"C:\\fav\\comment.fav"));
  HANDLE empty = CreateFileW(u"C:\\fav\\empty.fav", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
  ASSERT_NE(empty, INVALID_HANDLE_VALUE);
  CloseHandle(empty);
  const auto refused = [](const char16_t* path, UINT reason) {
    return uitest::FillResourceString(kStringImportRefused, {path, Label(reason)});
  };
  struct Case {
    const char* what;
    std::vector<const char16_t*> answers;  // null: cancelled
    std::vector<std::u16string> messages;
    const char16_t* added;  // the new last line's name; null: none
    bool selected;          // the new line selected, the name edit focused
  };
  const Case cases[] = {
      {"another model's, an empty, a header-less file, a long name, no name and a damaged comment, then cancelled",
       {u"C:\\fav\\other.fav", u"C:\\fav\\empty.fav", u"C:\\fav\\headless.fav", u"C:\\fav\\long.fav",
        u"C:\\fav\\nameless.fav", u"C:\\fav\\comment.fav", nullptr},
       {refused(u"C:\\fav\\other.fav", 4765), refused(u"C:\\fav\\empty.fav", 4761),
        refused(u"C:\\fav\\headless.fav", 4764), refused(u"C:\\fav\\long.fav", 4766),
        refused(u"C:\\fav\\nameless.fav", 4771), refused(u"C:\\fav\\comment.fav", 4772)},
       nullptr,
       false},
      {"a listed name",
       {u"C:\\fav\\mine.fav"},
       {uitest::FillResourceString(kStringNameInUse, {Label(kStringFavourite), u"Mine"})},
       u"Mine",
       true},
      {"a new name", {u"C:\\fav\\fresh.fav"}, {}, u"Fresh", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenDialog(FAV_MANAGE_TEMPLATE, kPage36Items);
    SelectLine(0);
    SetFocus(Control(FAV_MANAGE_LIST));
    const LONG lines = Lines();
    StoreBadCustomMargins();
    plat_ResetChoosers();
    plat_ResetMessageBoxes();
    for (const char16_t* answer : c.answers) plat_ScriptFileChooser(answer);
    Click(FAV_MANAGE_IMPORT);
    EXPECT_EQ(plat_GetChooserCount(), c.answers.size());
    std::u16string title;
    EXPECT_EQ(ChooserInitial(0, &title), u"");
    EXPECT_EQ(title, Label(4709));
    // An imported file is first checked against the device: the custom size's margins are named.
    const DWORD checked = c.added != nullptr ? 1 : 0;
    ASSERT_EQ(plat_GetMessageBoxCount(), c.messages.size() + checked);
    if (checked != 0) {
      const std::u16string head = uitest::FillResourceString(kStringImportCorrected, {Label(kStringFavourite),
                                                                                       c.added, u"@"});
      EXPECT_EQ(Message(0).substr(0, head.find(u'@')), head.substr(0, head.find(u'@')));
    }
    for (DWORD i = 0; i < c.messages.size(); ++i) EXPECT_EQ(Message(i + checked), c.messages[i]);
    ASSERT_EQ(Lines(), lines + (c.added != nullptr ? 1 : 0));
    if (c.added != nullptr) {
      EXPECT_EQ(std::u16string(Line(lines)->name), c.added);
    }
    EXPECT_EQ(SelectedLine(), c.selected ? lines : 0);
    EXPECT_EQ(HasFocus(FAV_MANAGE_NAME), c.selected);
    if (c.selected) {
      EXPECT_EQ(Text(FAV_MANAGE_NAME), std::u16string(c.added));
    }
    Broadcast(WM_DESTROY);
    // The engine frees the changed ids after each message; the dialog of the next case starts without them.
    if (context_.changedIds != nullptr) GlobalFree(context_.changedIds);
    context_.changedIds = nullptr;
  }
}

// A file of "Mine" with sections of its own added (key, then "Data" or a text's lines).
struct FileSection {
  const char16_t* key;
  const char16_t* data;  // a number; null for a text
  const char16_t* text;
};
void AddSections(const std::u16string& path, std::initializer_list<FileSection> sections)
{
  for (const FileSection& f : sections) {
    if (f.data != nullptr) {
      ASSERT_TRUE(WritePrivateProfileStringW(f.key, u"Data", f.data, path.c_str()));
      continue;
    }
    ASSERT_TRUE(WritePrivateProfileStringW(f.key, u"Size", u"64", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(f.key, u"String1", f.text, path.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(f.key, u"Num", u"1", path.c_str()));
  }
}

// Only document settings the model offers come from a file: a saved-copy folder (1829), a profile path (1832),
// a fax destination (1795) or a form name (19), and a list value the model does not offer, of any list shape,
// refuse the file with its name, and nothing is added.
TEST_F(FavouriteDialog, AnImportTakesOnlyDocumentSettingsTheModelOffers)
{
  const FavoriteFileScope scope{state_->printer, state_->driver, Settings(), PrinterData(), favorites_->capacity,
                                nullptr, 0};
  struct Case {
    const char* what;
    FileSection section;
  };
  const Case cases[] = {
      {"a saved-copy folder", {u"337", nullptr, u"C:\\Users\\Public\\copies"}},
      {"a profile path", {u"289", nullptr, u"\\\\server\\share\\profile.icc"}},
      {"a fax destination", {u"515", nullptr, u"0399999999"}},
      {"a form name", {u"19", nullptr, u"Evil"}},
      {"paper 999", {u"8", u"999", nullptr}},
      {"paper -1", {u"8", u"-1", nullptr}},
      {"a font size beyond its range", {u"385", u"9999", nullptr}},
  };
  const std::u16string good = u"C:\\fav\\good.fav";
  ASSERT_EQ(fav_ExportFavorite(&scope, kMine, Settings(), u"Good", u"", good.c_str()), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string bad = u"C:\\fav\\bad.fav";
    ASSERT_EQ(fav_ExportFavorite(&scope, kMine, Settings(), u"Bad", u"", bad.c_str()), 1);
    AddSections(bad, {c.section});
    OpenDialog(FAV_MANAGE_TEMPLATE, kPage36Items);
    plat_ResetMessageBoxes();
    const LONG before = Lines();
    EXPECT_EQ(fav_ImportFileCallback(&context_, bad.c_str(), 0, 0), 0);
    EXPECT_EQ(Lines(), before);
    ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
    // The refusal names the file, the setting (by the model's name, else its key) and the reason.
    const std::u16string text = Message(0);
    EXPECT_EQ(text.rfind(bad, 0), 0u) << c.what;
    const bool notCarried = text.find(uitest::FillResourceString(kStringNotCarried, {})) != std::u16string::npos;
    const bool notOffered = text.find(uitest::FillResourceString(kStringNotOffered, {})) != std::u16string::npos;
    EXPECT_TRUE(notCarried != notOffered) << c.what;
    EXPECT_NE(text.find(u"\u300C"), std::u16string::npos) << c.what;  // the setting's name in its brackets
    // The same file without the section is taken.
    EXPECT_EQ(fav_ImportFileCallback(&context_, good.c_str(), 0, 0), 1);
    EXPECT_EQ(Lines(), before + 1);
    Broadcast(WM_DESTROY);
    if (context_.changedIds != nullptr) GlobalFree(context_.changedIds);
    context_.changedIds = nullptr;
  }
}

// What the device would adjust in an imported favourite (the custom size's margins stored too wide) is shown with
// the favourite's name whichever answer is given; the file's own settings stay in the favourite.
TEST_F(FavouriteDialog, AnImportTheDeviceAdjustsIsStoredAdjustedOnlyWhenTheUserAgrees)
{
  std::vector<BYTE> turned(static_cast<const BYTE*>(Settings()),
                           static_cast<const BYTE*>(Settings()) + kSettingsRecordSize);
  uitest::SetSetting(turned.data(), kOrientation, kLandscape, PrinterData());
  const FavoriteFileScope scope{state_->printer, state_->driver, Settings(), PrinterData(), favorites_->capacity,
                                nullptr, 0};
  const std::u16string path = u"C:\\fav\\turned.fav";
  ASSERT_EQ(fav_ExportFavorite(&scope, kMine, turned.data(), u"Turned", u"", path.c_str()), 1);
  std::vector<std::vector<BYTE>> stored;
  for (const int answer : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(answer);
    OpenDialog(FAV_MANAGE_TEMPLATE, kPage36Items);
    StoreBadCustomMargins();
    plat_ResetMessageBoxes();
    plat_SetMessageBoxScript(&answer, 1);
    const LONG lines = Lines();
    ASSERT_EQ(fav_ImportFileCallback(&context_, path.c_str(), 0, 0), 1);
    ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
    const std::u16string shown = Message(0);
    const std::u16string head = uitest::FillResourceString(kStringImportCorrected, {Label(kStringFavourite),
                                                                                     u"Turned", u"@"});
    EXPECT_EQ(shown.substr(0, head.find(u'@')), head.substr(0, head.find(u'@'))) << Narrow(shown);
    std::vector<BYTE> record(kSettingsRecordSize);
    ASSERT_EQ(fav_ReadFavorite(state_->printer, state_->driver, Settings(), PrinterData(), Line(lines)->number,
                               record.data(), nullptr, nullptr, nullptr, nullptr, nullptr, favorites_->capacity),
              1);
    stored.push_back(record);
    Broadcast(WM_DESTROY);
    if (context_.changedIds != nullptr) GlobalFree(context_.changedIds);
    context_.changedIds = nullptr;
  }
  for (const std::vector<BYTE>& record : stored) {
    EXPECT_EQ(uitest::SettingOf(record.data(), kOrientation), kLandscape) << "the file's own settings stay";
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
