// Address books on the sample printer's sheet: the combo of recent files, the library's records both ways, the
// calls of the stand-in library by its answers, its own address-book file, and the program a registry value
// names.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "settings/model_db.h"
#include "tests/settings/services_fixture.h"
#include "tests/ui/resource_text.h"
#include "tests/ui/sheet_fixture.h"
#include "tests/ui_fax/fax_dialog_fixture.h"
#include "ui/core/setting_io.h"
#include "ui/core/sheet_accessors.h"
#include "ui/fax/fax_address_book.h"
#include "ui/fax/fax_dial_rules.h"
#include "ui/fax/fax_registry_lists.h"
#include "ui/fax/fax_send_block.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

using U16 = std::u16string;

// Builds a recipient whose other fields are all zero. The copies leave out the terminator and rely
// on the zeroed record to end each text, so a text must be shorter than its field.
FaxRecipient Entry(const U16& destination, const U16& name, WORD sendOption = 0)
{
  FaxRecipient r{};
  std::memcpy(r.number, destination.c_str(), destination.size() * sizeof(WCHAR));
  std::memcpy(r.name, name.c_str(), name.size() * sizeof(WCHAR));
  r.sendOption = sendOption;
  return r;
}

// Splits at line feeds and keeps a last line that has none. "a\n\nb" gives "a", "" and "b", while
// an empty text gives no line at all, so a missing log line shows up as a smaller count.
std::vector<std::string> Lines(const std::string& text)
{
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

class AddressBook : public uitest::SheetOnSample {
 protected:
  void SetUp() override
  {
    SheetOnSample::SetUp();
    // A fatal failure in the base set-up only returns from that function. Without this check the
    // lines below would go on with a session that may not exist.
    if (HasFatalFailure()) return;
    combo_ = Child(u"COMBOBOX", FAX_IDC_ADDRESS_BOOK_COMBO, WS_CHILD | WS_VISIBLE | CBS_DROPDOWN);
    read_ = Child(u"BUTTON", FAX_IDC_READ_ADDRESS_BOOK, WS_CHILD | WS_VISIBLE);
    // The list belongs to the session. A library run changes its entries but not the list itself,
    // so this pointer is still read after each run.
    list_ = session_->current.fax->recipients;
    WCHAR* root = nullptr;
    ASSERT_EQ(mdb_GetUserRegistryPath(state_->driver->model, 1, &root), MDB_OK);
    // The path comes back in a block of the model database. It is copied before the block is
    // released, and the history key is built from the copy.
    root_ = root;
    mdb_FreeBlock(root);
    mruKey_ = root_ + u"Fendral\\AddressBookFiles";
    (void)RegDeleteTreeW(HKEY_CURRENT_USER, root_.c_str());
    Set(FAX_SET_CARD_TYPE, 0);
    context_.pageWindow = page_;
    context_.settings = session_->current.settings;
    context_.printerData = session_->current.printerData;
    plat_ResetMessageBoxes();
    plat_ResetShellExecute();
  }
  void TearDown() override
  {
    // Calls made with this context may leave a list of changed ids in it, which is a global block
    // and is released here.
    if (context_.changedIds != nullptr) GlobalFree(context_.changedIds);
    (void)RegDeleteTreeW(HKEY_CURRENT_USER, root_.c_str());
    plat_ResetMessageBoxes();
    SheetOnSample::TearDown();
  }
  HWND Child(LPCWSTR cls, int id, DWORD style)
  {
    HWND w = CreateWindowExW(0, cls, u"", style, 0, 0, 200, 100, page_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    EXPECT_NE(w, nullptr);
    return w;
  }
  void Set(WORD id, LONG value)
  {
    // A fatal assertion ends only this helper, not the calling test. The streamed id tells which
    // setting failed.
    ASSERT_TRUE(ui_WriteSettingOwnType(session_->current.settings, session_->current.printerData, id, value)) << id;
  }
  LONG Get(WORD id)
  {
    // Starts at -1 so that a failed read gives a fixed value. The check is a non-fatal one because
    // fatal assertions cannot stand in a function that returns a value.
    LONG value = -1;
    EXPECT_TRUE(ui_ReadSetting(session_->current.settings, session_->current.printerData, id, &value)) << id;
    return value;
  }
  void SetFile(const U16& file)
  {
    ASSERT_TRUE(ui_WriteTextSetting(session_->current.settings, FAX_SET_ADDRESS_BOOK_FILE, file, 260));
  }
  U16 File() { return ui_ReadTextSetting(session_->current.settings, FAX_SET_ADDRESS_BOOK_FILE, 261); }
  void WriteMru(const std::vector<U16>& entries)
  {
    // The array only points into the strings of `entries`, which must stay unchanged until the
    // list is written.
    std::vector<const WCHAR*> texts;
    for (const U16& e : entries) texts.push_back(e.c_str());
    ASSERT_EQ(fax_WriteStringList(mruKey_.c_str(), kFaxAddressBookBase, texts.data(), static_cast<int>(texts.size())),
              1);
  }
  std::vector<U16> ReadMru()
  {
    // Ten buffers of 261 units each, zeroed so that an unwritten one reads as empty. The 522
    // passed below is the same buffer size in bytes, 261 * 2, so the two must change together.
    std::vector<U16> buffers(10, U16(261, u'\0'));
    WCHAR* pointers[10] = {};
    for (int i = 0; i < 10; ++i) pointers[i] = buffers[static_cast<size_t>(i)].data();
    const int n = fax_ReadStringList(mruKey_.c_str(), kFaxAddressBookBase, pointers, 522, 10);
    std::vector<U16> out;
    for (int i = 0; i < n; ++i) out.emplace_back(pointers[i]);
    return out;
  }
  std::vector<U16> ComboEntries()
  {
    std::vector<U16> out;
    for (LRESULT i = 0; i < SendMessageW(combo_, CB_GETCOUNT, 0, 0); ++i) {
      // CB_GETLBTEXT takes no buffer size, so an entry has to stay below 300 units with its
      // terminator.
      WCHAR text[300] = {};
      SendMessageW(combo_, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out.emplace_back(text);
    }
    return out;
  }
  void Add(const FaxRecipient& r)
  {
    // The list keeps the pointer it is given, so each record needs a global block of its own. The
    // tests release entries with GlobalFree, which would not work on a local or static record.
    auto* copy = static_cast<FaxRecipient*>(GlobalAlloc(GPTR, sizeof r));
    *copy = r;
    ASSERT_TRUE(lst_AddHead(list_, 0, 0xFFFF, copy));
  }
  // Names in insertion order (oldest first).
  std::vector<U16> Names() const
  {
    std::vector<U16> names;
    for (LONG i = 0; i < lst_GetCount(list_); ++i)
      names.emplace_back(static_cast<const FaxRecipient*>(lst_GetAt(list_, i))->name);
    return names;
  }
  const FaxRecipient* Oldest() const
  {
    // Index 0 is the oldest entry although records are added at the head. The pointer belongs to
    // the list and is good only until the list is changed or refilled.
    return static_cast<const FaxRecipient*>(lst_GetAt(list_, 0));
  }
  void InstallStandin(const char* name = "MIRELAB.so")
  {
    std::error_code ec;
    std::filesystem::copy_file(std::string(ADDRESS_BOOK_STANDIN_DIR) + name, driver_.Host() + "/MIRELAB.so",
                               std::filesystem::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
  }
  void Script(const std::string& text) const
  {
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // the library runs. The old log is removed next, so that Log() shows only the calls made after
    // this script.
    std::ofstream(driver_.Host() + "/abscript.txt", std::ios::binary | std::ios::trunc) << text;
    std::filesystem::remove(driver_.Host() + "/abstandin.log");
  }
  std::vector<std::string> Log() const { return Lines(svc_test::ReadFile(driver_.Host() + "/abstandin.log")); }
  std::vector<U16> Boxes() const { return faxtest::MessageBoxTexts(); }
  std::string BookPath() const { return driver_.Host() + "/book.mab"; }
  U16 BookPathWide() const
  {
    // Widens the path byte by byte, which is right for ASCII paths only.
    const std::string path = BookPath();
    return U16(path.begin(), path.end());
  }

  HWND combo_ = nullptr;
  HWND read_ = nullptr;
  KeyedList* list_ = nullptr;
  U16 root_;
  U16 mruKey_;
  ItemContext context_{};
};

// ---- The combo of recent files -------------------------------------------------------------------------------

TEST_F(AddressBook, FillPutsTheMostRecentFileFirstAndMakesItCurrent)
{
  struct Case {
    const char* name;
    std::vector<U16> mru;
    U16 current;
    std::vector<U16> entries;
    U16 fileAfter;
    bool readEnabled;
  };
  // The first history entry stays first and becomes the file setting. A current file the list
  // lacks goes second: B, C with A gives B, A, C. One that is further down keeps its place. Two
  // kinds of current file do lead: one with a leading colon, and one that equals the first entry
  // apart from case, whose spelling then replaces it (b for B). A blank current file adds no
  // entry.
  const Case cases[] = {
      {"current not in the list", {u"B", u"C"}, u"A", {u"B", u"A", u"C"}, u"B", true},
      {"a marked file stays first", {u"B", u"C"}, u":X", {u":X", u"B", u"C"}, u":X", true},
      {"current already first", {u"B", u"C"}, u"b", {u"b", u"C"}, u"b", true},
      {"current later in the list", {u"B", u"C"}, u"C", {u"B", u"C"}, u"B", true},
      {"no current file", {u"B", u"C"}, u"", {u"B", u"C"}, u"B", true},
      {"nothing at all", {}, u"  ", {}, u"  ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)RegDeleteTreeW(HKEY_CURRENT_USER, mruKey_.c_str());
    // With no history the key stays deleted, so the last case reads a missing key rather than an
    // empty list.
    if (!c.mru.empty()) WriteMru(c.mru);
    SetFile(c.current);
    // Enabled again for each case, so that the state checked below comes from this case's
    // selection and not from the one before.
    EnableWindow(read_, TRUE);
    ASSERT_EQ(fax_FillAddressBookCombo(&context_), 1);
    EXPECT_EQ(ComboEntries(), c.entries);
    EXPECT_EQ(File(), c.fileAfter);
    // An empty combo has no current selection, so index 0 is expected only when there are entries.
    if (!c.entries.empty()) {
      EXPECT_EQ(SendMessageW(combo_, CB_GETCURSEL, 0, 0), 0);
    }
    ASSERT_EQ(fax_SelectAddressBookEntry(&context_), 1);
    EXPECT_EQ(IsWindowEnabled(read_) != FALSE, c.readEnabled);
  }
}

// F0 to F9 already fill the list. NEW goes in second and F9 drops off the end, which leaves F0,
// NEW, F1 to F8: ten entries again.
TEST_F(AddressBook, FillKeepsTenEntries)
{
  std::vector<U16> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(U16(u"F") + static_cast<char16_t>(u'0' + i));
  WriteMru(ten);
  SetFile(u"NEW");
  ASSERT_EQ(fax_FillAddressBookCombo(&context_), 1);
  std::vector<U16> expected = {u"F0", u"NEW"};
  expected.insert(expected.end(), ten.begin() + 1, ten.begin() + 9);
  EXPECT_EQ(ComboEntries(), expected);
}

TEST_F(AddressBook, SaveWritesTheCurrentFileBeforeTheCombo)
{
  std::vector<U16> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(U16(u"F") + static_cast<char16_t>(u'0' + i));
  WriteMru(ten);
  SetFile(u"F0");
  ASSERT_EQ(fax_FillAddressBookCombo(&context_), 1);

  // A typed file that is not in the combo goes first, the combo's first nine follow.
  SetFile(u"D");
  // Clears the selection, as when the name was typed. The saved list is then D, F0 to F8, and F9
  // falls out at the limit of ten.
  SendMessageW(combo_, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  ASSERT_EQ(fax_SaveAddressBookMru(&context_), 1);
  std::vector<U16> expected = {u"D"};
  expected.insert(expected.end(), ten.begin(), ten.begin() + 9);
  EXPECT_EQ(ReadMru(), expected);

  // A chosen entry moves to the top.
  SetFile(u"F4");
  // Index 4 is F4, since the combo was filled with F0 to F9 in order. Moving it to the top pushes
  // F0 to F3 down by one, so F3 lands at index 4 and the count stays ten.
  SendMessageW(combo_, CB_SETCURSEL, 4, 0);
  ASSERT_EQ(fax_SaveAddressBookMru(&context_), 1);
  const std::vector<U16> mru = ReadMru();
  ASSERT_EQ(mru.size(), 10u);
  EXPECT_EQ(mru[0], u"F4");
  EXPECT_EQ(mru[4], u"F3");
}

// ---- Records both ways -----------------------------------------------------------------------------------------

TEST(AddressBookRecords, SendOptionsAndTextsTranslateBothWays)
{
  struct Case {
    WORD driverOption;
    uint16_t libraryOption;
  };
  // The driver and the library number two of the send options the other way round: 1 becomes 2, 2
  // becomes 1, and 0 stays. A round trip has to give back the driver's number.
  for (const Case& c : {Case{0, 0}, Case{1, 2}, Case{2, 1}}) {
    SCOPED_TRACE(c.driverOption);
    FaxRecipient in = Entry(u"0312345678", u"Sato", c.driverOption);
    std::memcpy(in.company, u"Fendral", 7 * sizeof(WCHAR));
    std::memcpy(in.boxCode, u"12345678", 8 * sizeof(WCHAR));  // longer than the library's field
    in.boxMode = 1;
    in.codeListNumber = 7;
    AddressBookRecipient library{};
    ASSERT_EQ(fax_RecipientToLibrary(&in, &library), 1);
    const uint16_t sent = library.sendOption;
    EXPECT_EQ(sent, c.libraryOption);
    EXPECT_STREQ(library.destination, "0312345678");
    EXPECT_STREQ(library.boxCode, "1234");
    // The reserved bytes go to the library as zero and not as leftovers of the conversion.
    EXPECT_EQ(std::memcmp(library.reserved, "\0\0\0\0", 4), 0);
    FaxRecipient back{};
    ASSERT_EQ(fax_RecipientFromLibrary(&library, &back), 1);
    EXPECT_EQ(back.sendOption, c.driverOption);
    EXPECT_EQ(U16(back.company), u"Fendral");
    EXPECT_EQ(U16(back.boxCode), u"1234");
    EXPECT_EQ(back.boxMode, 1u);
    EXPECT_EQ(back.codeListNumber, 7);
  }
  // Option 3 has no counterpart on either side. Both directions refuse it with 0 instead of
  // passing the number through.
  FaxRecipient bad = Entry(u"1", u"x", 3);
  AddressBookRecipient library{};
  EXPECT_EQ(fax_RecipientToLibrary(&bad, &library), 0);
  library.sendOption = 3;
  FaxRecipient back{};
  EXPECT_EQ(fax_RecipientFromLibrary(&library, &back), 0);
}

TEST(AddressBookRecipientTexts, DoubleByteTextIsCutAtACharacterBoundary)
{
  // The library's texts are bytes in the active code page, so it has to be set before the
  // conversion.
  ASSERT_TRUE(plat_SetACP(932));
  FaxRecipient in{};
  const U16 name(30, u'\u3042');  // 60 bytes in code page 932
  std::memcpy(in.name, name.c_str(), name.size() * sizeof(WCHAR));
  AddressBookRecipient library{};
  ASSERT_EQ(fax_RecipientToLibrary(&in, &library), 1);
  // Each character takes two bytes, so the 40 bytes that remain are exactly 20 whole characters of
  // the 30. Half a character at the cut would spoil the last one on the way back.
  EXPECT_EQ(std::strlen(library.name), 40u);
  FaxRecipient back{};
  ASSERT_EQ(fax_RecipientFromLibrary(&library, &back), 1);
  EXPECT_EQ(U16(back.name), U16(20, u'\u3042'));
  (void)plat_SetACP(932);
}

TEST(AddressBookImport, AFailedImportLeavesTheListAsItWas)
{
  KeyedList* list = lst_Create();
  ASSERT_NE(list, nullptr);
  auto* old = static_cast<FaxRecipient*>(GlobalAlloc(GPTR, sizeof(FaxRecipient)));
  *old = Entry(u"1", u"old");
  ASSERT_TRUE(lst_AddHead(list, 0, 0xFFFF, old));
  // The first record is good and the second cannot be translated. Importing both must therefore
  // fail without touching the list, even though one record converted; importing the first alone
  // replaces the old entry.
  AddressBookRecipient array[2] = {};
  std::strcpy(array[0].name, "a");
  array[1].sendOption = 9;  // no translation
  EXPECT_EQ(fax_ImportRecipientList(list, array, 2), 0);
  ASSERT_EQ(lst_GetCount(list), 1);
  EXPECT_EQ(U16(static_cast<FaxRecipient*>(lst_GetAt(list, 0))->name), u"old");
  EXPECT_EQ(fax_ImportRecipientList(list, array, 1), 1);
  ASSERT_EQ(lst_GetCount(list), 1);
  EXPECT_EQ(U16(static_cast<FaxRecipient*>(lst_GetAt(list, 0))->name), u"a");
  // The record is released while index 0 still leads to it. Once the entry is removed, the list no
  // longer gives its address.
  GlobalFree(lst_GetAt(list, 0));
  (void)lst_RemoveAt(list, 0);
  (void)lst_Destroy(&list);
}

// ---- The library --------------------------------------------------------------------------------------------

TEST_F(AddressBook, LibraryIsTheModelsBareNameInTheDriverFolder)
{
  WCHAR path[300] = {};
  ASSERT_EQ(fax_GetAddressBookLibraryPath(page_, path, 300), 1);
  const U16 text(path);
  ASSERT_GE(text.size(), 11u);
  // 11 is the length of "MIRELAB.dll". Only the end is compared because the folder differs from
  // run to run.
  EXPECT_EQ(text.substr(text.size() - 11), u"MIRELAB.dll");
  // Ten units cannot hold even the bare name, so the call has to fail and not return a shortened
  // path.
  EXPECT_EQ(fax_GetAddressBookLibraryPath(page_, path, 10), 0);
}

TEST_F(AddressBook, AnswersOfTheLibrary)
{
  InstallStandin();
  struct Case {
    const char* name;
    std::string script;
    int answer;
    std::vector<U16> names;  // the list afterwards, oldest first
    LONG count380;           // -1: untouched
    std::vector<U16> boxes;
  };
  // Code 0 replaces the list and sets the count. Cancel (-1) and the refusals 1 and 3 also return
  // 1 but leave both alone, and a refusal adds its own message. Code 7 and a negative count return
  // 0, change nothing and show no box. The last case leaves `names` empty because only its number
  // of entries is compared: 5000 claimed, 50 kept.
  const Case cases[] = {
      {"code 0 replaces the list", "clear\nadd 0 0 111 P\nadd 0 0 222 Q\n", 1, {u"P", u"Q"}, 2, {}},
      {"cancel", "clear\nadd 0 0 111 P\ncode -1\n", 1, {u"A", u"B"}, -1, {}},
      {"refusal 1", "code 1\n", 1, {u"A", u"B"}, -1, {uitest::FillResourceString(FAX_IDS_ADDRESS_BOOK_REFUSED_1, {})}},
      {"refusal 3", "code 3\n", 1, {u"A", u"B"}, -1, {uitest::FillResourceString(FAX_IDS_ADDRESS_BOOK_REFUSED_3, {})}},
      {"another code fails", "code 7\n", 0, {u"A", u"B"}, -1, {}},
      {"count 0 empties the list", "count 0\n", 1, {}, 0, {}},
      {"a negative count fails", "count -4\n", 0, {u"A", u"B"}, -1, {}},
      {"a count beyond the room is cut to it", "clear\nfill 50\ncount 5000\n", 1, {}, 50, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Always takes index 0, since the remaining entries move up after each removal. The record is
    // released before its entry goes.
    while (lst_GetCount(list_) > 0) {
      GlobalFree(lst_GetAt(list_, 0));
      (void)lst_RemoveAt(list_, 0);
    }
    Add(Entry(u"100", u"A"));
    Add(Entry(u"200", u"B"));
    // No case produces 77, so finding it afterwards proves that the count was not written.
    Set(FAX_SET_RECIPIENT_COUNT, 77);
    plat_ResetMessageBoxes();
    Script(c.script);
    EXPECT_EQ(fax_RunAddressBook(page_, u"book.mab"), c.answer);
    if (c.count380 == 50) {
      EXPECT_EQ(lst_GetCount(list_), 50);
    } else {
      EXPECT_EQ(Names(), c.names);
    }
    EXPECT_EQ(Get(FAX_SET_RECIPIENT_COUNT), c.count380 < 0 ? 77 : c.count380);
    EXPECT_EQ(Boxes(), c.boxes);
  }
}

TEST_F(AddressBook, LibraryReceivesTheListFlagsAndBlock)
{
  InstallStandin();
  Set(FAX_SET_FAX_KIT, 1);
  Set(FAX_SET_SIP_FAX, 0);
  Set(FAX_SET_SEND_OPTION_TWO, 1);
  Add(Entry(u"100", u"A", 1));
  Add(Entry(u"200", u"B", 2));
  Script("");
  ASSERT_EQ(fax_RunAddressBook(page_, u"C:\\books\\team.mab"), 1);
  const std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 3u);
  // Flags: 4112 on and the fax kit; the maximum 50; two recipients, the first added first, options translated.
  EXPECT_EQ(log[0].rfind("call 17 50 2 1041 C:\\books\\team.mab|", 0), 0u) << log[0];
  EXPECT_NE(log[0].find("Fendral\\AddressBook"), std::string::npos) << log[0];
  // The driver's option 1 reaches the library as 2, and the 2 of the next recipient as 1.
  EXPECT_EQ(log[1], "in 0 2 100 A");
  EXPECT_EQ(log[2], "in 0 1 200 B");
  // Handed back unchanged, they come back with the driver's options.
  ASSERT_EQ(Names(), (std::vector<U16>{u"A", u"B"}));
  EXPECT_EQ(Oldest()->sendOption, 1);
}

TEST_F(AddressBook, TextsWithoutTerminatorStayInTheirFields)
{
  InstallStandin();
  Script("clear\nadd 0 0 1 x\nunterminated\n");
  ASSERT_EQ(fax_RunAddressBook(page_, u"book.mab"), 1);
  ASSERT_EQ(lst_GetCount(list_), 1);
  const FaxRecipient* r = Oldest();
  EXPECT_EQ(U16(r->number), U16(128, u'7'));
  EXPECT_EQ(U16(r->name), U16(40, u'N'));
  EXPECT_EQ(U16(r->company), U16(82, u'C'));
  EXPECT_EQ(U16(r->boxCode), U16(5, u'B'));
  EXPECT_EQ(U16(r->codeList), U16(59, u'L'));
  EXPECT_EQ(U16(r->extraText1), U16(20, u'X'));
}

TEST_F(AddressBook, AMissingLibraryOrExportFailsAndKeepsTheList)
{
  Add(Entry(u"100", u"A"));
  // Removing a file that is not there is no error, so this holds whether or not a library was in
  // the folder. The second half then installs one that loads but lacks the export.
  std::filesystem::remove(driver_.Host() + "/MIRELAB.so");
  EXPECT_EQ(fax_RunAddressBook(page_, u"book.mab"), 0);
  InstallStandin("noexport/MIRELAB.so");
  EXPECT_EQ(fax_RunAddressBook(page_, u"book.mab"), 0);
  EXPECT_EQ(Names(), std::vector<U16>{u"A"});
}

TEST_F(AddressBook, TheLibrarysFileIsWrittenWholeAndAMalformedOneRefused)
{
  InstallStandin();
  Add(Entry(u"100", u"A"));
  Add(Entry(u"200", u"B", 1));
  Script("save\n");
  ASSERT_EQ(fax_RunAddressBook(page_, BookPathWide().c_str()), 1);
  // No temporary file may be left beside the finished book.
  EXPECT_FALSE(std::filesystem::exists(BookPath() + ".tmp"));
  // The file holds the library's numbers: B was added with the driver's option 1 and is written as
  // 2. Fields are separated by tabs.
  EXPECT_EQ(svc_test::ReadFile(BookPath()), "MIRELAB 1\n0\t0\t100\tA\n0\t2\t200\tB\n");

  // Read back into an empty list.
  while (lst_GetCount(list_) > 0) {
    GlobalFree(lst_GetAt(list_, 0));
    (void)lst_RemoveAt(list_, 0);
  }
  // Z is not in the saved file, so its absence after the load shows that the list was replaced and
  // not added to.
  Add(Entry(u"9", u"Z"));
  Script("load\n");
  ASSERT_EQ(fax_RunAddressBook(page_, BookPathWide().c_str()), 1);
  EXPECT_EQ(Names(), (std::vector<U16>{u"A", u"B"}));
  EXPECT_EQ(Oldest()->sendOption, 0);

  // The heading is right but the record is not. The call still returns 1, shows the text of
  // refusal 3 and leaves the list loaded before as it was.
  std::ofstream(BookPath(), std::ios::binary | std::ios::trunc) << "MIRELAB 1\nnot a record\n";
  plat_ResetMessageBoxes();
  ASSERT_EQ(fax_RunAddressBook(page_, BookPathWide().c_str()), 1);
  EXPECT_EQ(Names(), (std::vector<U16>{u"A", u"B"}));
  EXPECT_EQ(Boxes(), std::vector<U16>{uitest::FillResourceString(FAX_IDS_ADDRESS_BOOK_REFUSED_3, {})});
}

TEST_F(AddressBook, ReadButtonPassesTheFileWithoutItsMark)
{
  InstallStandin();
  SetFile(u":C:\\books\\x.mab");
  ASSERT_EQ(fax_FillAddressBookCombo(&context_), 1);
  Script("");
  ASSERT_EQ(fax_ReadAddressBookButtonProc(&context_, WM_COMMAND, 0, 0, nullptr, nullptr), 1);
  const std::vector<std::string> log = Log();
  ASSERT_FALSE(log.empty());
  // The space in front and the bar behind enclose the whole path. A colon mark still on it would
  // stand between the space and the C, and the search would fail.
  EXPECT_NE(log[0].find(" C:\\books\\x.mab|"), std::string::npos) << log[0];
}

// ---- The registered program ----------------------------------------------------------------------------------

TEST_F(AddressBook, RegisteredProgramStartsOnlyFromATerminatedText)
{
  // These two resource texts are the key and value names; the launch below gets the same ids, so
  // the test writes just where it reads.
  const U16 key = uitest::FillResourceString(4626, {});
  const U16 value = uitest::FillResourceString(4630, {});
  struct Case {
    const char* name;
    DWORD type;
    std::vector<char16_t> data;
    int started;
  };
  const U16 program = u"C:\\Program Files\\ab.exe /x";
  // The registry stores REG_SZ data as given and does not add a terminator. The two vectors differ
  // only in the final zero, which is counted in the size written below.
  std::vector<char16_t> terminated(program.begin(), program.end());
  terminated.push_back(0);
  std::vector<char16_t> open(program.begin(), program.end());
  const Case cases[] = {
      {"terminated text", REG_SZ, terminated, 1},
      {"no terminator", REG_SZ, open, 0},
      {"another type", REG_EXPAND_SZ, terminated, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat_ResetShellExecute();
    HKEY k = nullptr;
    // Opens the key if an earlier case created it, and the value is then overwritten, so each case
    // sees only its own data.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, value.c_str(), 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()),
                             static_cast<DWORD>(c.data.size() * sizeof(char16_t))),
              ERROR_SUCCESS);
    RegCloseKey(k);
    EXPECT_EQ(fax_LaunchRegisteredProgram(sys_GetResourceModule(), 4626, 4630, 4628), c.started);
    ASSERT_EQ(plat_GetShellExecuteCount(), static_cast<DWORD>(c.started));
    if (c.started) {
      WCHAR verb[20] = {}, file[300] = {}, parameters[100] = {};
      int show = 0;
      ASSERT_TRUE(plat_GetShellExecute(0, verb, 20, file, 300, parameters, 100, &show));
      EXPECT_EQ(U16(verb), u"open");
      // The text is not split at the blank: "/x" stays part of the file and the parameters are
      // empty.
      EXPECT_EQ(U16(file), program);  // the whole text names the program
      EXPECT_EQ(U16(parameters), u"");
    }
  }
  (void)RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
  plat_ResetMessageBoxes();
  // The key is gone by now, so the button has nothing to start. It returns 0 and tells the user
  // with one message.
  EXPECT_EQ(fax_LaunchButtonProc(&context_, WM_COMMAND, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(Boxes(), std::vector<U16>{uitest::FillResourceString(FAX_IDS_LAUNCH_FAILED, {})});
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
