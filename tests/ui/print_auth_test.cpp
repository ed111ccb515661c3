// Print-time authentication: a stand-in component registered under the component's class answers the prompt
// and the reply's values land in the job's settings, the password protected; the driver's own dialog, driven
// as a person would, with its field rules, modes, help, Cancel and what is kept for the user.
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settings/setting_dictionary.h"
#include "settings/text_format.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/print_auth.h"
#include "ui/core/setting_io.h"
#include "win/system.h"
#include "win/ui_driver.h"

namespace { namespace MIREL_UNITY_ID {

using namespace std::string_literals;

// The stand-in component: records the calls it gets and answers the prompt with a scripted reply.
struct StandIn {
  // This must stay the first member: Self turns a pointer to it into a pointer to the whole
  // StandIn, which works only while both have the same address.
  AuthComponent object{};
  std::vector<std::string> calls;
  std::string reply;
  HRESULT promptAnswer = S_OK;
  // Counts the references handed out and given back; a test expects 0 once the component has been
  // used.
  ULONG references = 0;
};

StandIn* Self(AuthComponent* component) { return reinterpret_cast<StandIn*>(component); }

HRESULT StandInQuery(AuthComponent* self, const IID* iid, void** object)
{
  // One interface id is accepted, and each success counts a reference that the caller has to
  // release.
  if (!IsEqualGUID(*iid, kAuthComponentIid)) return E_NOINTERFACE;
  *object = self;
  ++Self(self)->references;
  return S_OK;
}
ULONG StandInAddRef(AuthComponent* self) { return ++Self(self)->references; }
// Reaching zero frees nothing, because the object is a member of the fixture.
ULONG StandInRelease(AuthComponent* self) { return --Self(self)->references; }
// Fills two slots of the table. The call is recorded, so using either slot would upset the
// expected list of calls.
HRESULT StandInReserved(AuthComponent* self)
{
  Self(self)->calls.push_back("reserved");
  return E_FAIL;
}
HRESULT StandInDescribe(AuthComponent* self, const char* name, const char* description)
{
  std::string triple;
  // The description is a run of strings ended by an empty one, so stepping over each terminator
  // reaches the next string. "a\0b\0\0" becomes "a|b|".
  for (const char* at = description; *at != 0; at += std::strlen(at) + 1) triple += std::string(at) + "|";
  Self(self)->calls.push_back("describe " + std::string(name) + ": " + triple);
  return S_OK;
}
HRESULT StandInPrompt(AuthComponent* self, HWND, const char* names, char* reply, LONG replyBytes)
{
  std::string list;
  for (const char* at = names; *at != 0; at += std::strlen(at) + 1) list += std::string(at) + "|";
  StandIn* standIn = Self(self);
  standIn->calls.push_back("prompt " + list + " " + std::to_string(replyBytes));
  // The copy is bounded by the caller's buffer and takes the inner terminators along, since the
  // length comes from the string object. It happens whatever promptAnswer is, so a refused prompt
  // also leaves a filled buffer.
  std::memcpy(reply, standIn->reply.data(), std::min<size_t>(standIn->reply.size(), static_cast<size_t>(replyBytes)));
  return standIn->promptAnswer;
}
// The entries are given by position, so they must follow the order of the slots in
// AuthComponentVtbl.
constexpr AuthComponentVtbl kStandInVtbl = {StandInQuery,   StandInAddRef,   StandInRelease, StandInReserved,
                                            StandInReserved, StandInDescribe, StandInPrompt};

HRESULT StandInFactory(void* context, const IID* iid, void** object)
{
  // The context is the pointer given at registration, here the fixture's standIn_.
  return StandInQuery(&static_cast<StandIn*>(context)->object, iid, object);
}

// The tests work on a snapshot of the driver's settings. They put values in with Set and SetText,
// queue what the dialog's user will do, run the prompt, the dialog or the component, and read the
// outcome back with Text and Password. Steps are queued beforehand because the dialog call returns
// only when the dialog has closed.
class PrintAuthentication : public uitest::SheetOnSample {
 protected:
  void SetUp() override
  {
    uitest::SheetOnSample::SetUp();
    // The snapshot is taken from the driver in state_, so the base set-up has to come first.
    source_ = std::make_unique<uitest::SourceSnapshot>(state_->driver);
    ASSERT_TRUE(source_->Ok());
    standIn_.object.vtbl = &kStandInVtbl;
  }
  void TearDown() override
  {
    // The registration holds a pointer to standIn_, so it is withdrawn before the fixture goes.
    // Steps and recorded boxes are cleared too, as they would otherwise reach the next test.
    plat_RegisterComFactory(&kAuthComponentClsid, nullptr, nullptr);
    plat_ClearUiSteps();
    plat_ResetMessageBoxes();
    // The snapshot was made from the base fixture's driver and is released before that is torn
    // down.
    source_.reset();
    uitest::SheetOnSample::TearDown();
  }
  void* Settings() { return source_->Get()->settings; }
  void* PrinterData() { return source_->Get()->printerData; }
  // A text setting wherever it is kept.
  std::u16string Text(WORD id)
  {
    WORD type = 0;
    LONG size = 0;
    BYTE slot[kDdmValueSlotBytes] = {};
    // A failed read and a setting of another type both give an empty text, so comparing with an
    // empty string does not prove that the setting exists.
    if (ddm_GetSettingById(id, Settings(), PrinterData(), &type, &size, slot) != DDM_OK || type != DDM_WSTR) return {};
    const WCHAR* text = nullptr;
    // For a text setting the slot holds a pointer and not the characters. The pointer is copied
    // out, and the return makes an own copy of the text.
    std::memcpy(&text, slot, sizeof text);
    return text != nullptr ? text : u"";
  }
  std::u16string Password()
  {
    const std::u16string stored = Text(5175);
    WCHAR* plain = nullptr;
    // A value that cannot be decoded comes back inside a marker, so the comparison in the test
    // fails and prints what was stored.
    if (util_Base64Text(2, stored.c_str(), &plain) != 1) return u"<not protected: " + stored + u">";
    std::u16string text = plain;
    // The decoded text belongs to the caller, so it is freed once it has been copied.
    util_FreeBuffer(plain);
    return text;
  }

  void Set(std::initializer_list<std::pair<WORD, LONG>> values)
  {
    for (const auto& [id, value] : values) {
      ASSERT_TRUE(ui_WriteSettingOwnType(Settings(), PrinterData(), id, value)) << id;
    }
  }
  void SetText(WORD id, const std::u16string& text)
  {
    BYTE slot[kDdmValueSlotBytes] = {};
    const WCHAR* value = text.c_str();
    // The slot carries the address of the text; text outlives the call, so the address stays good
    // for as long as it is read. The size counts the terminator: alice takes (5 + 1) * 2 = 12
    // bytes.
    std::memcpy(slot, &value, sizeof value);
    ASSERT_EQ(ddm_SetSettingById(id, Settings(), PrinterData(), DDM_WSTR,
                                 static_cast<LONG>((text.size() + 1) * sizeof(WCHAR)), slot),
              DDM_OK);
  }
  // Gives 1 when the dialog was left with OK and 2 when a visit ended it with EndDialog and 0.
  // Without a printer of its own, a test gets the sample driver's.
  int RunDialog(int strict, int printFlag, HANDLE printer = nullptr)
  {
    return ui_RunAuthenticationDialog(printer != nullptr ? printer : driver_.Printer(), Settings(), PrinterData(),
                                      state_->driver, strict, 1, printFlag);
  }

  std::unique_ptr<uitest::SourceSnapshot> source_;
  StandIn standIn_;
};

// What a person does in the dialog once it shows: `act` runs on the dialog window.
struct Visit {
  std::function<void(HWND)> act;
  // Stays null if the dialog never opens, which is how the tests tell whether it did.
  HWND dialog = nullptr;
};

void RunVisit(void* context, HWND window)
{
  auto* visit = static_cast<Visit*>(context);
  // Noted before act runs, so the opening is on record even if an ASSERT leaves act early.
  visit->dialog = window;
  if (visit->act) visit->act(window);
}

void QueueVisit(Visit* visit)
{
  // The step keeps a plain pointer to the visit, so the visit has to live until the dialog has run
  // or the steps are cleared.
  const PLAT_UI_STEP step{PLAT_UI_CALL, MAKEINTRESOURCEW(AUTH_DIALOG_TEMPLATE), 0, nullptr, 0, RunVisit, visit};
  plat_QueueUiStep(&step);
}

// Queued after a visit, so that the click comes once the visit has filled the fields.
void QueueClick(int control)
{
  const PLAT_UI_STEP step{PLAT_UI_CLICK, MAKEINTRESOURCEW(AUTH_DIALOG_TEMPLATE), control, nullptr, 0, nullptr, nullptr};
  plat_QueueUiStep(&step);
}

std::u16string EditText(HWND dialog, int control)
{
  WCHAR text[128] = {};
  GetDlgItemTextW(dialog, control, text, 128);
  return text;
}

// IsWindowVisible also asks the parents, so this tells something about a control only while the
// dialog itself is shown.
bool Visible(HWND dialog, int control) { return IsWindowVisible(GetDlgItem(dialog, control)) != FALSE; }
bool Enabled(HWND dialog, int control) { return IsWindowEnabled(GetDlgItem(dialog, control)) != FALSE; }

// The text of recorded box `index`, with its caption.
std::u16string BoxText(DWORD index, std::u16string* caption = nullptr)
{
  WCHAR title[64] = {};
  WCHAR text[512] = {};
  // An index without a box gives a marker and not an empty text. That also covers the count minus
  // one when no box was recorded, which wraps round to a huge index.
  if (!plat_GetMessageBox(index, title, 64, text, 512, nullptr, nullptr, nullptr)) return u"<no box>";
  if (caption != nullptr) *caption = title;
  return text;
}

TEST_F(PrintAuthentication, CharsetTextsJoinSingleBytesAndLeadByteRanges)
{
  std::string text;
  // Each list of string ids ends with 0. Going by the expected texts, 9221 adds the eight values
  // from 21 to 7E, 9222 adds the ranges 81-9F and E0-FC, and 9233 adds a lone 0.
  constexpr UINT kWideSingle[] = {9235, 9220, 9221, 0};
  constexpr UINT kWideDouble[] = {9222, 0};
  ASSERT_EQ(ui_AuthBuildCharsetText(&text, kWideSingle, kWideDouble), 1);
  EXPECT_EQ(text, "Characters: 30,39,41,5A,61,7A,21,2F,3A,40,5B,60,7B,7E,81-9F,E0-FC");
  constexpr UINT kNarrowSingle[] = {9235, 9220, 0};
  constexpr UINT kNarrowDouble[] = {9233, 0};
  ASSERT_EQ(ui_AuthBuildCharsetText(&text, kNarrowSingle, kNarrowDouble), 1);
  EXPECT_EQ(text, "Characters: 30,39,41,5A,61,7A,0");
  constexpr UINT kNone[] = {0};
  ASSERT_EQ(ui_AuthBuildCharsetText(&text, kNarrowSingle, kNone), 1);
  EXPECT_EQ(text, "Characters: 30,39,41,5A,61,7A");
  constexpr UINT kMissing[] = {9235, 39999, 0};
  // An id without a string makes the whole build fail; the text is not put together without it.
  EXPECT_EQ(ui_AuthBuildCharsetText(&text, kMissing, kNone), 0);
}

TEST_F(PrintAuthentication, RepliesAreStoredOnlyWhenWholeAndWithinTheirFields)
{
  // The length counts the terminator of every item: 9 + 12 + 11 = 32. The values stored here are
  // what the refused replies below must leave as they are.
  ASSERT_EQ(ui_AuthStoreReply("UserID=u\0AccountID=x\0Password=p\0", 32, Settings(), PrinterData(), nullptr), 1);
  EXPECT_EQ(Text(5174), u"u");
  EXPECT_EQ(Text(5176), u"x");
  EXPECT_NE(Text(5175), u"p");  // never in the clear
  EXPECT_EQ(Password(), u"p");

  struct Case {
    const char* name;
    std::string reply;
  };
  // The s suffix keeps the inner zero characters, at which a plain literal would end. The first
  // reply lacks the terminator of its last item and so counts as cut. The limits are passed by
  // one, 13 for 12 and 33 for 32, and the first item of the last reply alone is longer than 1024
  // bytes.
  const Case cases[] = {
      {"last item cut", "UserID=a\0AccountID=b\0Password=c"s},
      {"item without =", "UserID=a\0AccountID\0Password=c\0"s},
      {"password of 13 characters", "UserID=a\0AccountID=b\0Password=1234567890123\0"s},
      {"user ID of 33 characters", "UserID="s + std::string(33, 'u') + "\0AccountID=b\0Password=c\0"s},
      {"beyond 1024 bytes", "UserID="s + std::string(1020, 'u') + "\0AccountID=b\0Password=c\0"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ui_AuthStoreReply(c.reply.data(), static_cast<int>(c.reply.size()), Settings(), PrinterData(), nullptr),
              0);
  }
  // A refused reply changes none of the three.
  EXPECT_EQ(Text(5174), u"u");
  EXPECT_EQ(Text(5176), u"x");
  EXPECT_EQ(Password(), u"p");
}

TEST_F(PrintAuthentication, ComponentIsAskedInOrderAndItsReplyStored)
{
  EXPECT_EQ(ui_QueryAuthComponent(nullptr, Settings(), PrinterData(), nullptr), 0);  // not registered
  plat_RegisterComFactory(&kAuthComponentClsid, StandInFactory, &standIn_);
  standIn_.reply = "UserID=alice\0AccountID=77\0Password=secret\0"s;
  ASSERT_EQ(ui_QueryAuthComponent(nullptr, Settings(), PrinterData(), nullptr), 1);
  // The three fields are described before the one prompt, and no reserved slot is called. The user
  // ID needs at least 1 character, while the other two may be empty.
  const std::vector<std::string> expected = {
      "describe UserID: Characters: 30,39,41,5A,61,7A,21,2F,3A,40,5B,60,7B,7E,81-9F,E0-FC|"
      "User ID (up to 32 characters)|1-32|",
      "describe AccountID: Characters: 30,39,41,5A,61,7A,0|Account ID (up to 32 characters)|0-32|",
      "describe Password: Characters: 30,39,41,5A,61,7A,0|Password (up to 12 characters)|0-12|",
      "prompt UserID|AccountID|Password| 1024",
  };
  EXPECT_EQ(standIn_.calls, expected);
  // Every reference taken while asking has been given back.
  EXPECT_EQ(standIn_.references, 0u);
  EXPECT_EQ(Text(5174), u"alice");
  EXPECT_EQ(Text(5176), u"77");
  EXPECT_EQ(Password(), u"secret");

  // The reply is still copied into the buffer, so the old user ID afterwards shows that the failed
  // answer decides and not what the buffer holds.
  standIn_.promptAnswer = static_cast<HRESULT>(0x80004004u);  // the user gave nothing
  standIn_.reply = "UserID=bob\0AccountID=1\0Password=2\0"s;
  EXPECT_EQ(ui_QueryAuthComponent(nullptr, Settings(), PrinterData(), nullptr), 0);
  EXPECT_EQ(Text(5174), u"alice");
}

TEST_F(PrintAuthentication, WhenAJobAsksForAuthentication)
{
  // The sample's jobs are fax jobs: at print time they are strict unless setting 381 is 1.
  struct Case {
    const char* name;
    LONG asked, accountMode, popupAdmin, popupUser, request, kinds, noFaxJob;
    int printFlag;
    bool opens;
    bool strict;  // the mode radios shown but not to be changed
  };
  // 5163 picks the switch that counts: 5164 in account mode 0 and 5165 in mode 1. The second and
  // third rows therefore have the other switch on and still open nothing. With request 0 and kinds
  // 3 there is no field left to ask for.
  const Case cases[] = {
      {"not asked for", 0, 1, 1, 1, 2, 0, 1, 1, false, false},
      {"account mode 0, admin switch off", 1, 0, 0, 1, 2, 0, 1, 1, false, false},
      {"account mode 1, user switch off", 1, 1, 1, 0, 2, 0, 1, 1, false, false},
      {"nothing the device takes", 1, 1, 0, 1, 0, 3, 1, 1, false, false},
      {"account mode 1, user switch on", 1, 1, 0, 1, 2, 0, 1, 1, true, false},
      {"account mode 0, admin switch on", 1, 0, 1, 0, 2, 0, 1, 1, true, false},
      {"a fax job at print time is strict", 1, 1, 0, 1, 2, 0, 0, 1, true, true},
      {"a fax job printed again is not", 1, 1, 0, 1, 2, 0, 0, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set({{5203, c.asked}, {5163, c.accountMode}, {5164, c.popupAdmin}, {5165, c.popupUser}, {5204, c.request},
         {4367, c.kinds}, {381, c.noFaxJob}, {5186, 0}, {5169, 1}, {5168, 1}, {5183, 0}});
    // Emptied for every case, so that alice found afterwards was entered in this case's dialog.
    SetText(5174, u"");
    bool radiosEnabled = false;
    Visit visit{[&](HWND dialog) {
      radiosEnabled = Enabled(dialog, AUTH_ID_MODE_IDS) && Enabled(dialog, AUTH_ID_MODE_PAIR);
      EXPECT_TRUE(Visible(dialog, AUTH_ID_MODE_IDS));
      SetDlgItemTextW(dialog, AUTH_ID_USER, u"");
      EXPECT_FALSE(Enabled(dialog, AUTH_ID_OK)) << "no user ID yet";
      SetDlgItemTextW(dialog, AUTH_ID_USER, u"alice");
      EXPECT_TRUE(Enabled(dialog, AUTH_ID_OK));
    }};
    QueueVisit(&visit);
    QueueClick(AUTH_ID_OK);
    // The answer is 1 in every row: a job that needs no authentication goes on just like one whose
    // dialog ended with OK.
    EXPECT_EQ(ui_PromptPrintAuthentication(driver_.Printer(), Settings(), PrinterData(), state_->driver, c.printFlag),
              1);
    EXPECT_EQ(visit.dialog != nullptr, c.opens);
    if (c.opens) {
      EXPECT_EQ(radiosEnabled, !c.strict);
      EXPECT_EQ(Text(5174), u"alice");
    }
    // Where no dialog opened, both steps are still queued. They would run in the next case's
    // dialog, with a pointer to a visit that no longer exists.
    plat_ClearUiSteps();
    plat_ClearUiFaults();
  }
  // Without a printer the prompt fails; this is not taken for a job that needs no authentication.
  EXPECT_EQ(ui_PromptPrintAuthentication(nullptr, Settings(), PrinterData(), state_->driver, 1), 0);
}

// The component is asked where the model can have it and it can be made; the sample model cannot, so a job
// that asks for it gets the dialog.
TEST_F(PrintAuthentication, ComponentOnlyWhereTheModelHasIt)
{
  plat_RegisterComFactory(&kAuthComponentClsid, StandInFactory, &standIn_);
  // Starts at 1, so that the 0 below must have been written by the call. The return value tells
  // whether the model could be asked, and present holds the answer.
  int present = 1;
  ASSERT_EQ(util_HasAuthComponent(state_->driver->model, &present), 1);
  EXPECT_EQ(present, 0);
  EXPECT_EQ(util_HasAuthComponent(nullptr, &present), 0);
  // These are the settings of the Cancel test with 5186 set to 1, by which the job asks for the
  // component. The factory is registered, so the model is what rules it out.
  Set({{5203, 1}, {5163, 1}, {5165, 1}, {5204, 0}, {4367, 1}, {334, 0}, {5186, 1}});
  Visit visit;
  QueueVisit(&visit);
  QueueClick(AUTH_ID_CANCEL);
  EXPECT_EQ(ui_PromptPrintAuthentication(driver_.Printer(), Settings(), PrinterData(), state_->driver, 1), 0);
  EXPECT_NE(visit.dialog, nullptr);
  EXPECT_TRUE(standIn_.calls.empty());
  EXPECT_EQ(standIn_.references, 0u);
}

TEST_F(PrintAuthentication, FieldsAreCheckedAgainstTheirRulesWhenCommitted)
{
  // The cases run in order within one dialog, and a refused text leaves the earlier value in
  // place. After al!ce the user ID is still alice, and after 12ab the pair code is still 1234, so
  // moving a row changes what the next ones must expect.
  struct Case {
    const char* name;
    int control;
    WORD setting;
    std::u16string text;
    LONG pairMinimum;
    int strict;
    int expected;
    std::u16string stored;   // what the setting holds afterwards, unscrambled
    std::u16string warning;  // the box shown for a refused field
  };
  // The sample model states no lengths for these fields: their rules' maximum applies, and the range message
  // names the field by its label.
  const Case cases[] = {
      {"user ID", AUTH_ID_USER, 5174, u"alice", 0, 0, 1, u"alice", u""},
      {"user ID with a symbol", AUTH_ID_USER, 5174, u"al!ce", 0, 0, 0, u"alice",
       u"ユーザーIDは0～32文字で入力してください。"},
      {"password", AUTH_ID_PASSWORD, 5175, u"secret1", 0, 0, 1, u"secret1", u""},
      {"password with a symbol", AUTH_ID_PASSWORD, 5175, u"pa-ss", 0, 0, 0, u"secret1",
       u"パスワードは0～12文字で入力してください。"},
      {"empty password", AUTH_ID_PASSWORD, 5175, u"", 0, 0, 1, u"", u""},
      {"account ID with a blank", AUTH_ID_ACCOUNT, 5176, u"dept 7", 0, 0, 0, u"",
       u"部門IDは0～32文字で入力してください。"},
      {"pair code", AUTH_ID_PAIR_SECOND, 5185, u"1234", 0, 0, 1, u"1234", u""},
      {"pair code with letters", AUTH_ID_PAIR_SECOND, 5185, u"12ab", 0, 0, 0, u"1234",
       u"認証コードは0～12文字で入力してください。"},
      {"pair code below the set minimum", AUTH_ID_PAIR_SECOND, 5185, u"12", 4, 0, 0, u"1234",
       u"認証コードは4～12文字で入力してください。"},
      {"empty pair code, set minimum", AUTH_ID_PAIR_SECOND, 5185, u"", 4, 0, 1, u"", u""},
      {"empty pair code, set minimum, strict", AUTH_ID_PAIR_SECOND, 5185, u"", 4, 1, 0, u"",
       u"認証コードは4～12文字で入力してください。"},
      {"pair ID over its 24 characters", AUTH_ID_PAIR_FIRST, 5184, std::u16string(25, u'c'), 0, 0, 1,
       std::u16string(24, u'c'), u""},
  };
  Set({{5183, 0}, {5204, 2}, {4367, 0}, {5169, 1}});
  Visit visit{[&](HWND dialog) {
    auto* context = reinterpret_cast<AuthDialogContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
    ASSERT_NE(context, nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      plat_ResetMessageBoxes();
      // The minimum is written to the dialog's own settings, which the range check reads. With 4
      // set, a code of 12 is refused. An empty code passes unless strict is set.
      ASSERT_TRUE(ui_WriteSettingOwnType(context->settings, context->printerData, 4366, c.pairMinimum));
      // Setting 25 characters in the pair ID leaves 24, so that row is accepted without a warning.
      SetDlgItemTextW(dialog, c.control, c.text.c_str());
      const AuthFieldRule* rule = ui_AuthFieldRuleOf(context->driver, c.control);
      ASSERT_NE(rule, nullptr);
      EXPECT_EQ(ui_AuthCommitField(dialog, c.control, context, rule, c.setting, c.strict), c.expected);
      // A refused field shows what is stored again.
      EXPECT_EQ(EditText(dialog, c.control), c.stored);
      if (c.warning.empty()) {
        EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
      } else {
        std::u16string caption;
        EXPECT_EQ(BoxText(0, &caption), c.warning);
        EXPECT_EQ(caption, u"警告");
      }
    }
    // The secret fields are masked; a text beyond a field's bytes is cut as it is typed.
    EXPECT_NE(SendDlgItemMessageW(dialog, AUTH_ID_PASSWORD, EM_GETPASSWORDCHAR, 0, 0), 0);
    EXPECT_NE(SendDlgItemMessageW(dialog, AUTH_ID_PAIR_SECOND, EM_GETPASSWORDCHAR, 0, 0), 0);
    // No commit takes place here: the thirteenth character is already gone when the field is read.
    SetDlgItemTextW(dialog, AUTH_ID_PASSWORD, u"1234567890123");
    EXPECT_EQ(EditText(dialog, AUTH_ID_PASSWORD), u"123456789012");
    EndDialog(dialog, 0);
  }};
  QueueVisit(&visit);
  // The visit ended the dialog with 0, so the run answers 2 and the values committed above are
  // dropped.
  EXPECT_EQ(RunDialog(0, 1), 2);
  ASSERT_NE(visit.dialog, nullptr);
  // Nothing reaches the job's settings from a dialog that did not end with OK.
  EXPECT_EQ(Text(5174), u"");
}

TEST_F(PrintAuthentication, ModesDecideTheRadiosAndTheFieldsShown)
{
  // One bit for each group of fields, so that any mixture can be compared as a single number.
  enum Group { kIds = 1, kAccount = 2, kPair = 4 };
  struct Case {
    const char* name;
    int strict;
    LONG request, kinds, modeBefore;
    LONG modeAfter;
    bool radiosShown, radiosEnabled;
    int groups;
  };
  // Request 0 allows the first mode, 1 the pair and 2 either. The bits of kinds take fields away
  // from the first mode: 1 the account, 2 the user ID with its password. With 3 nothing of it is
  // left, so request 2 falls to the pair. Strict turns this round: it moves to mode 0 even where
  // the request is 1, and the radios cannot be changed.
  const Case cases[] = {
      {"strict, the device takes either", 1, 2, 0, 1, 0, true, false, kIds | kAccount},
      {"strict, the device takes the pair", 1, 1, 0, 1, 0, false, false, kIds | kAccount},
      {"user ID and password", 0, 0, 1, 1, 0, false, false, kIds},
      {"the pair", 0, 1, 0, 0, 1, false, false, kPair},
      {"either, nothing of the first mode", 0, 2, 3, 0, 1, true, false, kPair},
      {"either, account only", 0, 2, 2, 0, 0, true, true, kAccount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set({{5204, c.request}, {4367, c.kinds}, {5183, c.modeBefore}, {5164, 1}, {5169, 1}});
    LONG mode = -1;
    int groups = 0;
    bool shown = false;
    bool enabled = false;
    Visit visit{[&](HWND dialog) {
      auto* context = reinterpret_cast<AuthDialogContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
      // Read from the dialog's own settings, because a dialog that ends without OK does not pass
      // its mode on to the job.
      EXPECT_TRUE(ui_ReadSetting(context->settings, context->printerData, 5183, &mode));
      shown = Visible(dialog, AUTH_ID_MODE_IDS);
      enabled = Enabled(dialog, AUTH_ID_MODE_PAIR);
      // The label of the radios stands and goes with them; without them the fields take their row.
      EXPECT_EQ(Visible(dialog, AUTH_ID_MODE_LABEL), shown);
      auto top = [dialog](HWND control) {
        RECT r{};
        GetWindowRect(control, &r);
        // A rectangle is two points, so one call turns both corners from screen into dialog
        // coordinates.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        return r.top;
      };
      LONG firstShown = INT_MAX;
      for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (IsWindowVisible(child)) firstShown = std::min(firstShown, top(child));
      }
      // The label keeps its place even while it is hidden, so it marks the top row. If the radios
      // are hidden, some field must have moved up to exactly that height.
      EXPECT_EQ(firstShown, top(GetDlgItem(dialog, AUTH_ID_MODE_LABEL)));
      groups = (Visible(dialog, AUTH_ID_USER) && Visible(dialog, AUTH_ID_PASSWORD) ? kIds : 0) |
               (Visible(dialog, AUTH_ID_ACCOUNT) ? kAccount : 0) |
               (Visible(dialog, AUTH_ID_PAIR_FIRST) && Visible(dialog, AUTH_ID_PAIR_SECOND) ? kPair : 0);
      // The checked radio has to agree with the mode even when the radios are hidden.
      EXPECT_EQ(plat_GetCheck(GetDlgItem(dialog, mode == 1 ? AUTH_ID_MODE_PAIR : AUTH_ID_MODE_IDS)), BST_CHECKED);
      EndDialog(dialog, 0);
    }};
    QueueVisit(&visit);
    EXPECT_EQ(RunDialog(c.strict, 1), 2);
    EXPECT_EQ(mode, c.modeAfter);
    EXPECT_EQ(shown, c.radiosShown);
    EXPECT_EQ(enabled, c.radiosEnabled);
    EXPECT_EQ(groups, c.groups);
  }

  // The second radio shows the pair, whose second field and OK wait for its first field.
  Set({{5204, 2}, {4367, 0}, {5183, 0}});
  Visit visit{[&](HWND dialog) {
    // The click goes through the dialog's own handling, which swaps the groups of fields and works
    // out again which controls are enabled.
    ASSERT_TRUE(plat_Click(GetDlgItem(dialog, AUTH_ID_MODE_PAIR)));
    EXPECT_TRUE(Visible(dialog, AUTH_ID_PAIR_FIRST));
    EXPECT_FALSE(Visible(dialog, AUTH_ID_USER));
    EXPECT_FALSE(Enabled(dialog, AUTH_ID_OK));
    EXPECT_FALSE(Enabled(dialog, AUTH_ID_PAIR_SECOND));
    SetDlgItemTextW(dialog, AUTH_ID_PAIR_FIRST, u"card7");
    EXPECT_TRUE(Enabled(dialog, AUTH_ID_OK));
    EXPECT_TRUE(Enabled(dialog, AUTH_ID_PAIR_SECOND));
    SetDlgItemTextW(dialog, AUTH_ID_PAIR_SECOND, u"0042");
  }};
  QueueVisit(&visit);
  QueueClick(AUTH_ID_OK);
  // Left with OK, so this time the mode and both pair fields do reach the job's settings.
  EXPECT_EQ(RunDialog(0, 1), 1);
  EXPECT_EQ(uitest::SettingOf(Settings(), 5183, PrinterData()), 1);
  EXPECT_EQ(Text(5184), u"card7");
  EXPECT_NE(Text(5185), u"0042");  // never in the clear
}

TEST_F(PrintAuthentication, OkKeepsTheValuesForTheUserUnlessAtLowIntegrity)
{
  Set({{5183, 0}, {5204, 0}, {4367, 1}, {5169, 1}});
  const auto enter = [this](const std::u16string& user, int printFlag) {
    // The name is captured by value; the visit uses it later, when the dialog runs.
    Visit visit{[user](HWND dialog) {
      SetDlgItemTextW(dialog, AUTH_ID_USER, user.c_str());
      SetDlgItemTextW(dialog, AUTH_ID_PASSWORD, u"pw1");
    }};
    QueueVisit(&visit);
    QueueClick(AUTH_ID_OK);
    return RunDialog(0, printFlag);
  };
  // What the dialog shows first when a stored job is printed again (no print flag).
  const auto shownFirst = [this]() {
    std::u16string user;
    Visit visit{[&user](HWND dialog) {
      // Read before anything is typed, so this is what the dialog loaded by itself. Ending with 0
      // keeps this look from storing anything.
      user = EditText(dialog, AUTH_ID_USER);
      EndDialog(dialog, 0);
    }};
    QueueVisit(&visit);
    EXPECT_EQ(RunDialog(0, 0), 2);
    return user;
  };
  ASSERT_EQ(enter(u"alice", 1), 1);
  EXPECT_EQ(Text(5174), u"alice");
  EXPECT_EQ(Password(), u"pw1");
  // With the job's own user ID emptied, alice can come only from what was kept for the user.
  SetText(5174, u"");
  EXPECT_EQ(shownFirst(), u"alice");

  plat_SetIntegrityLevel(SECURITY_MANDATORY_LOW_RID);
  ASSERT_EQ(enter(u"bob", 1), 1);
  // The level is raised again before the values are read back. Otherwise it would stay open
  // whether the write or the read had been held back.
  plat_SetIntegrityLevel(SECURITY_MANDATORY_MEDIUM_RID);
  EXPECT_EQ(Text(5174), u"bob") << "the job gets the values";
  SetText(5174, u"");
  EXPECT_EQ(shownFirst(), u"alice") << "nothing kept for the user";
}

TEST_F(PrintAuthentication, CancelSaysTheJobStopsAndChangesNothing)
{
  Set({{5203, 1}, {5163, 1}, {5165, 1}, {5204, 0}, {4367, 1}, {334, 0}, {5186, 0}, {5169, 1}});
  // Differs from what the visit types, so that a value written in spite of Cancel would be
  // noticed.
  SetText(5174, u"kept");
  plat_ResetMessageBoxes();
  Visit visit{[](HWND dialog) { SetDlgItemTextW(dialog, AUTH_ID_USER, u"typed"); }};
  QueueVisit(&visit);
  QueueClick(AUTH_ID_CANCEL);
  // 0 tells the caller to stop the job, in contrast to the 1 for a job that needs no
  // authentication.
  EXPECT_EQ(ui_PromptPrintAuthentication(driver_.Printer(), Settings(), PrinterData(), state_->driver, 1), 0);
  ASSERT_NE(visit.dialog, nullptr);
  std::u16string caption;
  // The last box is read, because the message about the stopped job comes when the dialog has
  // closed.
  EXPECT_EQ(BoxText(plat_GetMessageBoxCount() - 1, &caption), u"認証情報が入力されなかったため、印刷を中止します。");
  EXPECT_EQ(caption, u"警告");
  EXPECT_EQ(Text(5174), u"kept");
}

TEST_F(PrintAuthentication, HelpForTheDialogAndItsControls)
{
  PLAT_PRINTER_SETUP setup{};
  setup.pPrinterName = u"Mirel Help";
  setup.pDriverName = u"mirel sample driver";
  setup.pDriverPath = u"mirelrd.dll";
  setup.pDataFile = uitest::kModelFile;
  setup.pConfigFile = u"mirelpu.dll";
  // This printer is added with a help file of its own, and its handle is passed to the dialog so
  // that the topics open in that file.
  setup.pHelpFile = u"MIRELHLP.CHM";
  ASSERT_TRUE(plat_AddPrinter(&setup));
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(u"Mirel Help", &printer, nullptr));
  Set({{5183, 0}, {5204, 2}, {4367, 0}, {5169, 1}});
  // Help calls and menus are recorded across tests, so both records start empty here for the exact
  // counts below.
  plat_ResetHtmlHelp();
  plat_ResetMenus();
  Visit visit{[](HWND dialog) {
    ASSERT_TRUE(plat_Click(GetDlgItem(dialog, AUTH_ID_HELP)));
    HELPINFO info{};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = AUTH_ID_PASSWORD;
    info.hItemHandle = GetDlgItem(dialog, AUTH_ID_PASSWORD);
    SendMessageW(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    // The choice is set before the message, because the menu opens and is answered while
    // SendMessageW is still running.
    plat_ScriptMenuChoice(3851);
    SendMessageW(dialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetDlgItem(dialog, AUTH_ID_ACCOUNT)), 0);
    plat_ScriptMenuChoice(0);  // dismissed
    SendMessageW(dialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetDlgItem(dialog, AUTH_ID_MODE_PAIR)), 0);
    EndDialog(dialog, 0);
  }};
  QueueVisit(&visit);
  EXPECT_EQ(RunDialog(0, 1, printer), 2);
  ClosePrinter(printer);
  std::vector<std::pair<UINT, DWORD_PTR>> contexts;
  for (DWORD i = 0; i < plat_GetHtmlHelpCount(); ++i) {
    WCHAR file[MAX_PATH] = {};
    UINT command = 0;
    DWORD_PTR data = 0;
    ASSERT_TRUE(plat_GetHtmlHelp(i, file, MAX_PATH, &command, &data));
    // Topics are kept with their number. The closing call is noted with 0 in place of its data,
    // which does not matter here, and any other command is passed over.
    if (command == HH_HELP_CONTEXT) {
      EXPECT_TRUE(std::u16string(file).ends_with(u"MIRELHLP.CHM")) << i;
      contexts.emplace_back(command, data);
    } else if (command == HH_CLOSE_ALL) {
      contexts.emplace_back(command, 0);
    }
  }
  // In order: the Help button, WM_HELP on the password field and the menu choice on the account
  // field. The dismissed menu opens no topic, and the help windows are closed at the end.
  const std::vector<std::pair<UINT, DWORD_PTR>> expected = {
      {HH_HELP_CONTEXT, 42730}, {HH_HELP_CONTEXT, 40090}, {HH_HELP_CONTEXT, 42530}, {HH_CLOSE_ALL, 0}};
  EXPECT_EQ(contexts, expected);
  // The dismissed menu was shown as well, so two are counted although one led to a topic.
  EXPECT_EQ(plat_GetTrackedMenuCount(), 2u);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
