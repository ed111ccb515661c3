// The fax page of the sample printer opened from its template with its item table: leaving it with an empty or
// a typed destination, adding, the details button's visit, the kind correction after the device's options
// changed, the two-digit time edits with their wrapping up-downs, and an apply that cannot keep the recipients.
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "joboutput/keyed_list.h"
#include "settings/printer_data_store.h"
#include "settings/settings_records.h"
#include "tests/ui_fax/fax_dialog_fixture.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/sheet_state.h"
#include "ui/fax/fax_address_book.h"
#include "ui/fax/fax_dial_rules.h"
#include "ui/fax/fax_page.h"
#include "ui/fax/fax_recipient_view.h"
#include "ui/fax/fax_send_block.h"
#include "win/ui_driver.h"

namespace { namespace MIREL_UNITY_ID {

using faxtest::U16;

FaxRecipient FaxNumber(const U16& number, const U16& name = u"")
{
  FaxRecipient r{};
  r.kind = FAX_KIND_NUMBER;
  std::memcpy(r.number, number.c_str(), number.size() * sizeof(WCHAR));
  std::memcpy(r.name, name.c_str(), name.size() * sizeof(WCHAR));
  return r;
}

U16 WindowText(HWND window)
{
  WCHAR text[100] = {};
  GetWindowTextW(window, text, 100);
  return text;
}

// The destination edit's typed-length limit.
LRESULT DestinationLimit(HWND page)
{
  return SendMessageW(GetDlgItem(page, FAX_IDC_DESTINATION), EM_GETLIMITTEXT, 0, 0);
}

// The destination's record in the page's item table.
const EditSpec* TableDestinationSpec()
{
  for (size_t i = 0; i < kPage00Items.itemCount; ++i) {
    if (kPage00Items.items[i].controlId == FAX_IDC_DESTINATION) return ctl_GetItemEditSpec(&kPage00Items.items[i]);
  }
  return nullptr;
}

// A second fax page of the sample printer with a destination kind of its own, made, used and closed on the
// calling thread (a sheet's windows belong to the thread that made them), with its own state and session.
class OtherFaxPage {
 public:
  OtherFaxPage(HANDLE printer, LONG kind)
  {
    state_ = sheet_CreateSheetState();
    if (state_ == nullptr) return;
    state_->printer = printer;
    state_->driver = mdb_OpenDriverContext(printer);
    state_->mayEdit = 1;
    state_->sheetFlags = SHEET_FLAGS_DOCUMENT;
    uitest::SourceSnapshot source(state_->driver);
    if (state_->driver == nullptr || !source.Ok()) return;
    session_ = ui_CreateSheetSession(nullptr, state_, source.Get(), nullptr);
    if (session_ == nullptr) return;
    const std::pair<WORD, LONG> values[] = {{FAX_SET_FAX_KIT, 1}, {FAX_SET_SIP_FAX, 1}, {FAX_SET_KIND, kind}};
    for (const auto& [id, value] : values) {
      if (!ui_WriteSettingOwnType(session_->current.settings, session_->current.printerData, id, value)) return;
    }
    const PageDescriptor pages[] = {{FAX_PAGE_INDEX, &kPage00Items, nullptr}};
    state_->registry = sheet_CreatePageRegistry(pages, 1);
    frame_ = uitest::MakeWindow(u"other sheet", nullptr);
    if (state_->registry == nullptr || frame_ == nullptr) return;
    PROPSHEETPAGEW sheetPage{};
    sheetPage.dwSize = sizeof sheetPage;
    sheetPage.lParam = reinterpret_cast<LPARAM>(session_);
    dialog_ = CreateDialogParamW(sys_GetResourceModule(), MAKEINTRESOURCEW(4000), frame_, fax_FaxPageDialogProc,
                                 reinterpret_cast<LPARAM>(&sheetPage));
    if (dialog_ == nullptr) return;
    ShowWindow(dialog_, SW_SHOW);
    Notify(PSN_SETACTIVE);
    ready_ = true;
  }
  ~OtherFaxPage()
  {
    if (dialog_ != nullptr) {
      Notify(PSN_RESET);
      DestroyWindow(dialog_);
    }
    if (frame_ != nullptr) DestroyWindow(frame_);
    if (session_ != nullptr) {
      EXPECT_EQ(ui_FreeSheetSession(&session_), 1);
    }
    if (state_ != nullptr) {
      EXPECT_EQ(sheet_FreeSheetState(&state_), 1);
    }
  }
  OtherFaxPage(const OtherFaxPage&) = delete;
  OtherFaxPage& operator=(const OtherFaxPage&) = delete;

  bool Ready() const { return ready_; }
  HWND Page() const { return dialog_; }

 private:
  void Notify(UINT code)
  {
    PSHNOTIFY notify{};
    notify.hdr = {frame_, 0, code};
    (void)SendMessageW(dialog_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
  }

  SheetState* state_ = nullptr;
  SheetSession* session_ = nullptr;
  HWND frame_ = nullptr;
  HWND dialog_ = nullptr;
  bool ready_ = false;
};

class FaxPage : public faxtest::FaxDialog {
 protected:
  void SetUp() override
  {
    FaxDialog::SetUp();
    if (HasFatalFailure()) return;
    // The sheet's OK and Cancel, which the fax-send sheet renames.
    for (int id : {IDOK, IDCANCEL}) {
      buttons_.push_back(CreateWindowExW(0, u"BUTTON", u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 14, frame_,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr));
    }
    stored_.assign(kPrinterDataSize, 0);
    ASSERT_EQ(store_LoadPrinterData(state_->printer, stored_.data(), state_->driver), 1);
    SetOptions(1, 1);
  }
  void OpenPage(WORD sheetFlags = SHEET_FLAGS_DOCUMENT)
  {
    state_->sheetFlags = sheetFlags;
    const PageDescriptor pages[] = {{FAX_PAGE_INDEX, &kPage00Items, nullptr}};
    state_->registry = sheet_CreatePageRegistry(pages, 1);
    ASSERT_NE(state_->registry, nullptr);
    PROPSHEETPAGEW sheetPage{};
    sheetPage.dwSize = sizeof sheetPage;
    sheetPage.lParam = reinterpret_cast<LPARAM>(session_);
    dialog_ = CreateDialogParamW(sys_GetResourceModule(), MAKEINTRESOURCEW(4000), frame_, fax_FaxPageDialogProc,
                                 reinterpret_cast<LPARAM>(&sheetPage));
    ASSERT_NE(dialog_, nullptr);
    ShowWindow(dialog_, SW_SHOW);
    Pump();
    (void)Send(PSN_SETACTIVE);
    plat_ResetMessageBoxes();
  }
  LRESULT Send(UINT code, LPARAM notifyParam = 0)
  {
    PSHNOTIFY notify{};
    notify.hdr = {frame_, 0, code};
    notify.lParam = notifyParam;
    const LRESULT result = SendMessageW(dialog_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
    Pump();
    return result;
  }
  LRESULT Leave() { return Send(PSN_KILLACTIVE); }
  // The device's fax kit and SIP option, in the session and in the printer's stored record.
  void SetOptions(LONG kit, LONG sip)
  {
    SetNumber(FAX_SET_FAX_KIT, kit);
    SetNumber(FAX_SET_SIP_FAX, sip);
    ASSERT_EQ(store_SavePrinterData(state_->printer, session_->current.printerData, state_->driver, TRUE), 1);
  }
  KeyedList* List() { return session_->current.fax->recipients; }
  void AddToList(const FaxRecipient& record)
  {
    ASSERT_EQ(fax_AddRecipient(dialog_, FAX_IDC_RECIPIENT_LIST, List(), &record), 1);
  }
  // A destination typed into the entry fields, as the edit leaves it in the settings.
  void TypeDestination(const U16& number)
  {
    SetText(FAX_SET_NUMBER, number);
    Type(FAX_IDC_DESTINATION, number);
  }
  void TearDown() override
  {
    plat_ClearUiSteps();
    plat_ClearUiFaults();
    if (!stored_.empty()) {
      EXPECT_EQ(store_SavePrinterData(state_->printer, stored_.data(), state_->driver, TRUE), 1);
      stored_.clear();
    }
    FaxDialog::TearDown();
  }
  std::vector<HWND> buttons_;
  std::vector<BYTE> stored_;  // the printer's record before the test
};

TEST_F(FaxPage, LeavingTheFaxSendSheetNeedsARecipient)
{
  OpenPage(SHEET_FLAGS_FAX_SEND);
  EXPECT_EQ(Leave(), 1);
  EXPECT_EQ(Boxes(), std::vector<U16>{String(FAX_IDS_NO_RECIPIENT)});
  EXPECT_EQ(Number(FAX_SET_RECIPIENT_COUNT), 0);
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog_, FAX_IDC_DESTINATION));
  // The sheet's buttons speak of sending.
  EXPECT_EQ(WindowText(buttons_[0]), String(FAX_IDS_SEND_BUTTON));
  EXPECT_EQ(WindowText(buttons_[1]), String(FAX_IDS_CANCEL_BUTTON));

  // With a recipient the page is left and applied, and the count goes with the settings.
  plat_ResetMessageBoxes();
  AddToList(FaxNumber(u"0311112222"));
  EXPECT_EQ(Leave(), 0);
  EXPECT_EQ(Send(PSN_APPLY, TRUE), PSNRET_NOERROR);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Number(FAX_SET_RECIPIENT_COUNT), 1);
}

TEST_F(FaxPage, LeavingTheDocumentSheetWithAListWritesItsCount)
{
  OpenPage();
  AddToList(FaxNumber(u"0311112222"));
  AddToList(FaxNumber(u"0333334444"));
  EXPECT_EQ(Leave(), 0);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Number(FAX_SET_RECIPIENT_COUNT), 2);
}

TEST_F(FaxPage, TypedDestinationThatIsAlreadyListedIsDroppedOrKept)
{
  struct Case {
    int answer;
    LRESULT result;
    U16 destinationAfter;
    U16 editAfter;
  };
  const Case cases[] = {{IDOK, 0, u"", u""}, {IDCANCEL, 1, u"0311112222", u"0311112222"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    OpenPage();
    AddToList(FaxNumber(u"0311112222"));
    TypeDestination(u"0311112222");
    Answers({c.answer});
    EXPECT_EQ(Leave(), c.result);
    EXPECT_EQ(Boxes(), std::vector<U16>{String(FAX_IDS_ASK_DROP_DUPLICATE)});
    EXPECT_EQ(SettingText(FAX_SET_NUMBER), c.destinationAfter);
    EXPECT_EQ(Text(FAX_IDC_DESTINATION), c.editAfter);
    EXPECT_EQ(lst_GetCount(List()), 1);
    TearDown();
    SetUp();
  }
}

TEST_F(FaxPage, TypedNewDestinationIsAddedWhenTheUserAgrees)
{
  OpenPage();
  AddToList(FaxNumber(u"0311112222"));
  TypeDestination(u"0355556666");
  Answers({IDOK});
  EXPECT_EQ(Leave(), 0);
  EXPECT_EQ(Boxes(), std::vector<U16>{String(FAX_IDS_ASK_ADD_TYPED)});
  EXPECT_EQ(lst_GetCount(List()), 2);
  EXPECT_EQ(Number(FAX_SET_RECIPIENT_COUNT), 2);
  EXPECT_EQ(SettingText(FAX_SET_NUMBER), u"");
  EXPECT_TRUE(Enabled(FAX_IDC_DELETE_BUTTON));
}

TEST_F(FaxPage, AddButtonAddsAndAsksBeforeADuplicate)
{
  OpenPage();
  TypeDestination(u"0311112222");
  EXPECT_TRUE(Enabled(FAX_IDC_ADD_BUTTON));
  Click(FAX_IDC_ADD_BUTTON);
  EXPECT_TRUE(Boxes().empty());
  ASSERT_EQ(lst_GetCount(List()), 1);
  EXPECT_EQ(SettingText(FAX_SET_NUMBER), u"");
  EXPECT_EQ(Text(FAX_IDC_DESTINATION), u"");
  EXPECT_FALSE(Enabled(FAX_IDC_ADD_BUTTON));

  // The same number again: Cancel keeps it out, OK adds it anyway.
  for (int answer : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(answer);
    plat_ResetMessageBoxes();
    TypeDestination(u"0311112222");
    Answers({answer});
    Click(FAX_IDC_ADD_BUTTON);
    EXPECT_EQ(Boxes(), std::vector<U16>{String(FAX_IDS_ASK_DUPLICATE_ADD)});
  }
  EXPECT_EQ(lst_GetCount(List()), 2);
}

TEST_F(FaxPage, OpeningTheDetailsDoesNotAskAboutTheTypedDestination)
{
  OpenPage();
  AddToList(FaxNumber(u"0311112222"));
  TypeDestination(u"0355556666");
  // The button leaves the page before its dialog opens; that leaving skips the typed destination.
  Click(FAX_IDC_DETAILS_BUTTON);
  plat_ClearUiSteps();
  plat_ClearUiFaults();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(SettingText(FAX_SET_NUMBER), u"0355556666");
  EXPECT_EQ(state_->faxSubDialogVisited, 0u);
  // The next change of page asks.
  Answers({IDCANCEL});
  EXPECT_EQ(Leave(), 1);
  EXPECT_EQ(Boxes(), std::vector<U16>{String(FAX_IDS_ASK_ADD_TYPED)});
  EXPECT_EQ(SettingText(FAX_SET_NUMBER), u"0355556666");
}

TEST_F(FaxPage, KindTheDeviceCannotSendIsCorrected)
{
  struct Case {
    LONG kind, kit, sip, expected;
  };
  const Case cases[] = {
      {FAX_KIND_NUMBER, 0, 1, FAX_KIND_ADDRESS}, {FAX_KIND_NUMBER, 0, 0, FAX_KIND_CODE},
      {FAX_KIND_NUMBER, 1, 0, FAX_KIND_NUMBER},  {FAX_KIND_ADDRESS, 1, 0, FAX_KIND_NUMBER},
      {FAX_KIND_ADDRESS, 0, 0, FAX_KIND_CODE},   {FAX_KIND_ADDRESS, 0, 1, FAX_KIND_ADDRESS},
      {FAX_KIND_CODE, 0, 0, FAX_KIND_CODE},
  };
  OpenPage();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.kit << c.sip);
    SetNumber(FAX_SET_FAX_KIT, c.kit);
    SetNumber(FAX_SET_SIP_FAX, c.sip);
    SetNumber(FAX_SET_KIND, c.kind);
    TypeDestination(u"123");
    SendMessageW(dialog_, PAGE_MSG_ITEM_2535, FAX_IDC_KIND_COMBO, 0);
    Pump();
    EXPECT_EQ(Number(FAX_SET_KIND), c.expected);
    EXPECT_EQ(SettingText(FAX_SET_NUMBER), c.expected == c.kind ? U16(u"123") : U16());
  }
}

TEST_F(FaxPage, FaxSendSheetSwitchesAKindZeroEntryToSipWhenTheKitIsGone)
{
  OpenPage(SHEET_FLAGS_FAX_SEND);
  AddToList(FaxNumber(u"0311112222"));
  SetNumber(FAX_SET_KIND, FAX_KIND_NUMBER);
  TypeDestination(u"0355556666");
  // The device loses its fax kit; leaving the page reads the device's options again.
  SetOptions(0, 1);
  SetNumber(FAX_SET_FAX_KIT, 1);
  Answers({IDCANCEL});
  (void)Leave();
  EXPECT_EQ(Number(FAX_SET_FAX_KIT), 0);
  EXPECT_EQ(Number(FAX_SET_KIND), FAX_KIND_ADDRESS);
  EXPECT_EQ(SettingText(FAX_SET_NUMBER), u"");
  EXPECT_EQ(Text(FAX_IDC_DESTINATION), u"");
}

// Two fax sheets on two threads, one for fax numbers and one for abbreviated codes: each destination edit takes
// its own kind's length and checks, whichever sheet handled a message last, and the item table keeps its record.
TEST_F(FaxPage, EachSheetOnItsThreadKeepsItsOwnDestinationRule)
{
  SetNumber(FAX_SET_KIND, FAX_KIND_NUMBER);
  OpenPage();
  ASSERT_EQ(DestinationLimit(dialog_), 128);
  const EditSpec* table = TableDestinationSpec();
  ASSERT_NE(table, nullptr);

  struct {
    bool ready = false;
    LRESULT limit = 0;
    DWORD tableChars = 0;  // the table's record while the code sheet is open
  } code;
  std::thread([&code, table, printer = driver_.Printer()] {
    OtherFaxPage sheet(printer, FAX_KIND_CODE);
    code.ready = sheet.Ready();
    if (!code.ready) return;
    code.limit = DestinationLimit(sheet.Page());
    code.tableChars = table->maxChars;
  }).join();
  ASSERT_TRUE(code.ready) << "the code sheet opened on its thread";
  EXPECT_EQ(code.limit, 3);
  EXPECT_EQ(code.tableChars, 128u);

  // The number sheet, after the code sheet chose its rule, still takes and accepts a long fax number.
  (void)Send(PSN_SETACTIVE);
  EXPECT_EQ(DestinationLimit(dialog_), 128);
  EXPECT_EQ(table->maxChars, 128u);
  TypeDestination(u"03123456789012");
  SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(FAX_IDC_DESTINATION, EN_KILLFOCUS),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog_, FAX_IDC_DESTINATION)));
  Pump();
  EXPECT_TRUE(Boxes().empty()) << "no warning for a number of its own kind";
  EXPECT_EQ(SettingText(FAX_SET_NUMBER), u"03123456789012");
}

// An abbreviated code typed on the page in dial modes 0 and 1: after its leading digits only "*" may follow, so
// "1*2" never reaches the destination setting (mode 0 warns that the code is no code; mode 1's characters are
// digits only), while "1**" and a code in range pass.
TEST_F(FaxPage, TypedAbbreviatedCodeTakesOnlyStarsAfterItsDigits)
{
  struct Case {
    const char* name;
    bool modelRules;  // capability bit 41: dial mode 1
    const char16_t* code;
    bool kept;
    UINT warning;  // the warning a refusal shows; 0: not looked at
  };
  const Case cases[] = {{"mode 0, 1*2", false, u"1*2", false, FAX_IDS_CODE_INVALID},
                        {"mode 1, 1*2", true, u"1*2", false, 0},
                        {"mode 0, 1**", false, u"1**", true, 0},
                        {"mode 1, 099", true, u"099", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DWORD mask = 1u << (FAX_CAP_MODEL_DIAL_RULES % 32);
    DWORD& word = state_->capabilities.words[FAX_CAP_MODEL_DIAL_RULES / 32];
    word = c.modelRules ? (word | mask) : (word & ~mask);
    SetNumber(FAX_SET_CARD_TYPE, 0);
    SetNumber(FAX_SET_HIGHEST_CODE, 99);
    SetNumber(FAX_SET_KIND, FAX_KIND_CODE);
    OpenPage();
    Type(FAX_IDC_DESTINATION, c.code);
    SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(FAX_IDC_DESTINATION, EN_KILLFOCUS),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog_, FAX_IDC_DESTINATION)));
    Pump();
    if (c.kept) {
      EXPECT_TRUE(Boxes().empty());
      EXPECT_EQ(SettingText(FAX_SET_NUMBER), c.code);
    } else {
      EXPECT_EQ(SettingText(FAX_SET_NUMBER), u"");
      if (c.warning != 0) {
        EXPECT_EQ(Boxes(), std::vector<U16>{String(c.warning)});
        EXPECT_EQ(Text(FAX_IDC_DESTINATION), u"") << "the earlier text is put back";
      }
    }
    TearDown();
    SetUp();
  }
}

TEST_F(FaxPage, TimeShowsTwoDigitsAndTheUpDownsWrap)
{
  OpenPage();
  SetNumber(FAX_SET_SEND_HOUR, 7);
  SetNumber(FAX_SET_SEND_MINUTE, 30);
  (void)Send(PSN_SETACTIVE);
  EXPECT_EQ(Text(FAX_IDC_HOUR_EDIT), u"07");
  EXPECT_EQ(Text(FAX_IDC_MINUTE_EDIT), u"30");

  struct Case {
    int spin;
    WORD setting;
    LONG stored;
    LONG expected;
    U16 shown;
  };
  const Case cases[] = {{FAX_IDC_HOUR_SPIN, FAX_SET_SEND_HOUR, 23, 0, u"00"},
                        {FAX_IDC_HOUR_SPIN, FAX_SET_SEND_HOUR, 0, 23, u"23"},
                        {FAX_IDC_MINUTE_SPIN, FAX_SET_SEND_MINUTE, 59, 0, u"00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    SetNumber(c.setting, c.stored);
    (void)Send(PSN_SETACTIVE);
    HWND spin = GetDlgItem(dialog_, c.spin);
    LONG minimum = -1;
    LONG maximum = -1;
    SendMessageW(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&minimum), reinterpret_cast<LPARAM>(&maximum));
    ASSERT_EQ(minimum, 0);
    ASSERT_EQ(maximum, c.setting == FAX_SET_SEND_HOUR ? 23 : 59);
    // The arrow at the end of the range leaves the position where it was.
    SendMessageW(spin, UDM_SETPOS32, 0, c.stored);
    SendMessageW(dialog_, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, c.stored), reinterpret_cast<LPARAM>(spin));
    Pump();
    EXPECT_EQ(Number(c.setting), c.expected);
    EXPECT_EQ(Text(c.spin == FAX_IDC_HOUR_SPIN ? FAX_IDC_HOUR_EDIT : FAX_IDC_MINUTE_EDIT), c.shown);
  }
  EXPECT_EQ(fax_WrapSpinPosition(5, 4, 0, 23), 5);
  EXPECT_EQ(fax_WrapSpinPosition(23, 22, 0, 23), 23);
}

TEST_F(FaxPage, ApplyWithoutTheRecipientListIsRefusedAndTheSheetStays)
{
  OpenPage(SHEET_FLAGS_FAX_SEND);
  KeyedList* list = List();
  session_->current.fax->recipients = nullptr;
  EXPECT_EQ(Send(PSN_APPLY, TRUE), PSNRET_INVALID_NOCHANGEPAGE);
  EXPECT_EQ(Boxes(), std::vector<U16>{String(FAX_IDS_APPLY_FAILED)});
  EXPECT_EQ(state_->sheetDone, 0u);
  session_->current.fax->recipients = list;

  // With its list the apply goes on and keeps the count.
  plat_ResetMessageBoxes();
  AddToList(FaxNumber(u"0311112222"));
  EXPECT_EQ(Send(PSN_APPLY, TRUE), PSNRET_NOERROR);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Number(FAX_SET_RECIPIENT_COUNT), 1);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
