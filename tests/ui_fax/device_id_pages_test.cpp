// The identification items of the device sheet on pages of the sample printer: what the user-id and passcode
// edits bind by account mode, kind of identification and capability, the automatic user id, the account
// dialog's locks, the passcode length at OK and the items that follow the account mode.
#include <cstring>
#include <string>
#include <vector>

#include "settings/setting_dictionary.h"
#include "settings/text_format.h"
#include "tests/ui/handler_page.h"
#include "tests/ui/sample_driver.h"
#include "ui/core/ctl_classes.h"
#include "ui/fax/fax_dial_rules.h"
#include "ui/pages/account_dialog.h"
#include "ui/pages/device_id_pages.h"
#include "ui/pages/page_items.h"
#include "win/system.h"
#include "win/text.h"

namespace { namespace MIREL_UNITY_ID {

constexpr DWORD kCapWordShortName = 1;  // 0xFFFF002F: bit 47
constexpr DWORD kCapBitShortName = 1u << 15;

class IdentityPage : public uitest::HandlerPage {
 protected:
  void TearDown() override
  {
    if (bound_) Notify(PSN_APPLY);  // the list classes free their page images
    plat_SetUserName(nullptr);
    plat_SetComputerName(nullptr);
    plat_SetACP(932);
    HandlerPage::TearDown();
  }
  void SetText(WORD id, const std::u16string& text) { SetStoredText(id, text); }
  // The table's controls one under the other (edits, combos, buttons), with their labels.
  void OpenTable(const PageItemTable& table) { HandlerPage::OpenTable(table, {.other = {u"BUTTON", BS_PUSHBUTTON}}); }
};

TEST_F(IdentityPage, BindingFollowsModeKindAndCapabilities)
{
  struct Case {
    const char* name;
    LONG mode;
    LONG kind;
    DWORD capabilities;
    WORD userId;
    WORD passcode;
    SHORT condition;
    int scrambled;
  };
  const WORD kNothing = ACCOUNT_SETTING_NOTHING;
  const Case cases[] = {
      {"kind 0 without the automatic id", 0, 0, 0, kNothing, kNothing, 0, 0},
      {"kind 0, mode 0", 0, 0, ACCOUNT_CAP_AUTO_USER_ID, ACCOUNT_SETTING_AUTO_USER_ID, 5152, 5127, 0},
      {"kind 0, mode 1", 1, 0, ACCOUNT_CAP_AUTO_USER_ID, ACCOUNT_SETTING_AUTO_USER_ID, 5148, 5178, 0},
      {"kind 7, mode 0", 0, 7, 0, 5121, 5152, 5127, 0},
      {"kind 7, mode 1", 1, 7, 0, 5150, 5148, 5178, 0},
      {"kind 7, mode 0, scrambled", 0, 7, ACCOUNT_CAP_SCRAMBLED, 5121, 5160, 5127, 1},
      {"kind 7, mode 1, scrambled", 1, 7, ACCOUNT_CAP_SCRAMBLED, 5150, 5161, 5178, 1},
      {"another kind", 0, 3, ACCOUNT_CAP_AUTO_USER_ID, kNothing, kNothing, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_->capabilities.words[0] = c.capabilities;
    ShowCondition condition{};
    WORD setting = 0;
    int scrambled = -1;
    dlg_ChooseIdentityBinding(state_, c.kind, c.mode, kUserIdChoices, 1299, &condition, &setting, &scrambled);
    EXPECT_EQ(setting, c.userId);
    EXPECT_EQ(scrambled, 0);
    EXPECT_EQ(condition.controlId, ACCOUNT_CONTROL_KIND);
    EXPECT_EQ(condition.settingId, c.condition);
    EXPECT_EQ(condition.value, c.kind);
    EXPECT_EQ(condition.partnerId, 1299);
    dlg_ChooseIdentityBinding(state_, c.kind, c.mode, kPasscodeChoices, 1300, &condition, &setting, &scrambled);
    EXPECT_EQ(setting, c.passcode);
    EXPECT_EQ(scrambled, c.scrambled);
  }
}

TEST_F(IdentityPage, AutomaticUserIdJoinsCheckedNamesWithinTheByteLimit)
{
  constexpr LONG kSingle[] = {9279, 0};
  constexpr LONG kDouble[] = {9280, 0};
  struct Case {
    const char* name;
    UINT codePage;
    const char16_t* user;
    const char16_t* computer;
    WORD limit;
    int userOnly;
    std::u16string expected;
  };
  const Case cases[] = {
      {"joined", 1252, u"alice", u"HOST1", 31, 0, u"alice\\HOST1"},
      {"user only", 1252, u"alice", u"HOST1", 31, 1, u"alice"},
      {"user breaking the rules", 1252, u"a.b", u"HOST1", 31, 0, u"UnknownUser\\HOST1"},
      {"computer breaking the rules", 1252, u"alice", u"HO-ST", 31, 0, u"alice\\UnknownHost"},
      {"cut to the limit", 1252, u"alice", u"HOST1", 8, 0, u"alice\\HO"},
      {"double-byte user cut between characters", 932, u"\u65e5\u672c\u8a9e", u"H", 5, 1, u"\u65e5\u672c"},
      {"double-byte user joined", 932, u"\u65e5\u672c", u"H", 31, 0, u"\u65e5\u672c\\H"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat_SetACP(c.codePage);
    plat_SetUserName(c.user);
    plat_SetComputerName(c.computer);
    WCHAR id[ACCOUNT_AUTO_ID_CHARS] = {};
    ASSERT_EQ(dlg_BuildAutoUserId(c.limit, kSingle, kDouble, 0x102, c.userOnly, id, ACCOUNT_AUTO_ID_CHARS), 1);
    EXPECT_EQ(std::u16string(id), c.expected);
  }
  // Names at the length of their buffers still fit the joined buffer.
  plat_SetACP(932);
  const std::u16string longUser(ACCOUNT_USER_NAME_CHARS - 1, u'u');
  const std::u16string longHost(ACCOUNT_COMPUTER_NAME_CHARS - 1, u'h');
  plat_SetUserName(longUser.c_str());
  plat_SetComputerName(longHost.c_str());
  WCHAR id[ACCOUNT_AUTO_ID_CHARS] = {};
  ASSERT_EQ(dlg_BuildAutoUserId(600, kSingle, kDouble, 0x102, 0, id, ACCOUNT_AUTO_ID_CHARS), 1);
  EXPECT_LT(std::u16string(id).size(), static_cast<size_t>(ACCOUNT_AUTO_ID_CHARS));
  EXPECT_EQ(dlg_BuildAutoUserId(31, kSingle, kDouble, 0x102, 0, id, 8), 0) << "a buffer too small is refused";
}

TEST_F(IdentityPage, UserModeLocksFollowTheDeviceSettings)
{
  OpenTable(kPage47Items);
  struct Case {
    const char* name;
    LONG popup;
    LONG device;
    LONG level;
    bool identity;
    bool text;
    bool checks;
    bool name_;
    bool code;
  };
  const Case cases[] = {
      {"pop-up", 1, 0, 0, false, false, true, false, false},
      {"5204 on", 0, 1, 0, false, false, false, true, true},
      {"level 3", 0, 2, 3, false, false, false, true, true},
      {"level 2", 0, 2, 2, false, true, false, true, true},
      {"level 1", 0, 2, 1, true, false, false, true, true},
      {"free, 5204 off", 0, 0, 0, true, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (LONG control : {1061, 1343, 1347, 3523, 3531, 3532, 3525, 3526, 3527}) {
      EnableWindow(GetDlgItem(dialog_, control), TRUE);
    }
    SetStored(ACCOUNT_SETTING_POPUP_1, c.popup);
    SetStored(ACCOUNT_SETTING_5204, c.device);
    SetStored(ACCOUNT_SETTING_4367, c.level);
    dlg_ApplyUserModeLocks(dialog_, &context_, ACCOUNT_SETTING_POPUP_1);
    EXPECT_EQ(Enabled(1061), c.identity);
    EXPECT_EQ(Enabled(1343), c.identity);
    EXPECT_EQ(Enabled(1347), c.identity);
    EXPECT_EQ(Enabled(3523), c.text);
    EXPECT_EQ(Enabled(3525), c.checks);
    EXPECT_EQ(Enabled(3527), c.checks);
    EXPECT_EQ(Enabled(3531), c.name_);
    EXPECT_EQ(Enabled(3532), c.code);
  }
}

TEST_F(IdentityPage, PasscodeLengthAtOkAgainstSetting4366)
{
  OpenTable(kPage47Items);
  SetStored(ACCOUNT_SETTING_POPUP_0, 0);
  SetStored(ACCOUNT_SETTING_5204, 1);
  SetStored(ACCOUNT_SETTING_MIN_LENGTH, 6);
  struct Case {
    const char* name;
    const char16_t* name_;
    const char16_t* passcode;
    int accepted;
  };
  const Case cases[] = {
      {"too short", u"dept", u"1234", 0},
      {"long enough", u"dept", u"123456", 1},
      {"no name", u"", u"1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat_ResetMessageBoxes();
    SetText(ACCOUNT_SETTING_NAME_0, c.name_);
    WCHAR* scrambled = nullptr;
    ASSERT_EQ(util_Base64Text(B64TEXT_PROTECT, c.passcode, &scrambled), 1);
    SetText(ACCOUNT_SETTING_CODE_0, scrambled);
    util_FreeBuffer(scrambled);
    EXPECT_EQ(dlg_CheckPasscodeLength(&context_, ItemOf(ACCOUNT_CONTROL_CODE), ACCOUNT_SETTING_CODE_0,
                                      session_->current.settings, session_->current.printerData),
              c.accepted);
    EXPECT_EQ(plat_GetMessageBoxCount(), c.accepted ? 0u : 1u);
    if (!c.accepted) {
      EXPECT_NE(BoxText(0).find(u"6～12文字の半角数字"), std::u16string::npos);
    }
  }
  // A printer that takes one length only: the warning gives that length, not a range from it to itself.
  SetStored(ACCOUNT_SETTING_MIN_LENGTH, 12);
  SetText(ACCOUNT_SETTING_NAME_0, u"dept");
  WCHAR* scrambled = nullptr;
  ASSERT_EQ(util_Base64Text(B64TEXT_PROTECT, u"1234", &scrambled), 1);
  SetText(ACCOUNT_SETTING_CODE_0, scrambled);
  util_FreeBuffer(scrambled);
  plat_ResetMessageBoxes();
  EXPECT_EQ(dlg_CheckPasscodeLength(&context_, ItemOf(ACCOUNT_CONTROL_CODE), ACCOUNT_SETTING_CODE_0,
                                    session_->current.settings, session_->current.printerData),
            0);
  ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
  EXPECT_NE(BoxText(0).find(u"には12文字の半角数字"), std::u16string::npos);
  SetStored(ACCOUNT_SETTING_POPUP_0, 1);
  EXPECT_EQ(dlg_CheckPasscodeLength(&context_, ItemOf(ACCOUNT_CONTROL_CODE), ACCOUNT_SETTING_CODE_0,
                                    session_->current.settings, session_->current.printerData),
            1)
      << "asked for at printing";
}

// Switching the account mode switches every mode-bound item to the other column; the code edit is dimmed while
// the name is empty, and the name takes 8 or 24 characters by the capability.
TEST_F(IdentityPage, ModeBoundItemsFollowTheAccountMode)
{
  OpenTable(kPage47Items);
  struct Case {
    LONG mode;
    WORD kind;
    WORD text;
    WORD check;
  };
  const Case cases[] = {{0, 5127, 5166, 5168}, {1, 5178, 5167, 5169}, {0, 5127, 5166, 5168}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SetStored(ACCOUNT_SETTING_MODE, c.mode);
    Notify(PSN_SETACTIVE);
    EXPECT_EQ(sheet_GetActiveSettingId(dialog_, ItemOf(ACCOUNT_CONTROL_KIND)), c.kind);
    EXPECT_EQ(sheet_GetActiveSettingId(dialog_, ItemOf(ACCOUNT_CONTROL_TEXT)), c.text);
    EXPECT_EQ(sheet_GetActiveSettingId(dialog_, ItemOf(ACCOUNT_CONTROL_CHECK_1)), c.check);
  }
  SetText(ACCOUNT_SETTING_NAME_0, u"");
  Notify(PSN_SETACTIVE);
  EXPECT_FALSE(Enabled(ACCOUNT_CONTROL_CODE));
  SetDlgItemTextW(dialog_, ACCOUNT_CONTROL_NAME, u"dept");
  Broadcast(PAGE_MSG_REFRESH);
  EXPECT_TRUE(Enabled(ACCOUNT_CONTROL_CODE));
  for (bool shortName : {false, true}) {
    SCOPED_TRACE(shortName ? "8" : "24");
    state_->capabilities.words[kCapWordShortName] = shortName ? kCapBitShortName : 0;
    Notify(PSN_SETACTIVE);
    SetDlgItemTextW(dialog_, ACCOUNT_CONTROL_NAME, u"abcdefghijklmnopqrstuvwxyz");
    WCHAR shown[64] = {};
    GetDlgItemTextW(dialog_, ACCOUNT_CONTROL_NAME, shown, 64);
    EXPECT_EQ(std::u16string(shown).size(), shortName ? 8u : 24u);
  }
  EXPECT_EQ(SendDlgItemMessageW(dialog_, ACCOUNT_CONTROL_CODE, EM_GETPASSWORDCHAR, 0, 0) != 0, true) << "masked";
}

// The identification edits of page 5 with the text settings they store.
class IdentityEdits : public IdentityPage {
 protected:
  std::u16string TextOf(WORD id)
  {
    WORD type = 0;
    LONG size = 0;
    BYTE slot[kDdmValueSlotBytes] = {};
    EXPECT_EQ(ddm_GetSettingById(id, session_->current.settings, session_->current.printerData, &type, &size, slot),
              DDM_OK);
    const WCHAR* value = nullptr;
    std::memcpy(&value, slot, sizeof value);
    return std::u16string(value != nullptr ? value : u"");
  }
};

// A new kind of identification (1061) empties the passcode of the account mode; another change leaves it.
TEST_F(IdentityEdits, NewKindOfIdentificationClearsThePasscode)
{
  SetStored(ACCOUNT_SETTING_MODE, 0);
  SetStored(ACCOUNT_SETTING_KIND_0, 7);
  OpenTable(kPage05Items);
  Notify(PSN_SETACTIVE);
  ASSERT_EQ(sheet_GetActiveSettingId(dialog_, ItemOf(ACCOUNT_CONTROL_PASSCODE)), ACCOUNT_SETTING_PASSCODE_0);
  struct Case {
    const char* name;
    WORD changed;
    const char16_t* left;
  };
  const Case cases[] = {{"another setting changed", 5138, u"1234"}, {"the kind changed", ACCOUNT_SETTING_KIND_0, u""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetText(ACCOUNT_SETTING_PASSCODE_0, u"1234");
    SetText(ACCOUNT_SETTING_PASSCODE_1, u"5678");
    if (context_.changedIds != nullptr) GlobalFree(context_.changedIds);
    context_.changedIds = static_cast<WORD*>(GlobalAlloc(GPTR, 2 * sizeof(WORD)));
    context_.changedIds[0] = c.changed;
    Broadcast(PAGE_MSG_REFRESH, 0, reinterpret_cast<LPARAM>(context_.changedIds));
    EXPECT_EQ(TextOf(ACCOUNT_SETTING_PASSCODE_0), c.left);
    EXPECT_EQ(TextOf(ACCOUNT_SETTING_PASSCODE_1), u"5678") << "the other mode's passcode stays";
  }
}

// Without the account dialog, page 5 dims Defaults while the account mode is 0 on a sheet that may not edit.
TEST_F(IdentityPage, DefaultsDimmedInModeZeroWithoutEditing)
{
  OpenTable(kPage05Items);
  struct Case {
    const char* name;
    LONG mode;
    BYTE editable;
    bool enabled;
  };
  const Case cases[] = {{"mode 0", 0, 0, false}, {"mode 1", 1, 0, true}, {"editing", 0, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnableWindow(GetDlgItem(dialog_, DEVICE_ID_CONTROL_DEFAULTS), TRUE);
    SetStored(ACCOUNT_SETTING_MODE, c.mode);
    context_.editable = c.editable;
    DispatchFrame frame{&context_, items_.data(), static_cast<LONG>(items_.size()), PAGE_KIND_SHEET};
    NMHDR header{dialog_, 0, static_cast<UINT>(PSN_SETACTIVE)};
    (void)dlg_OnSetActiveIdentityPage(dialog_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header), uitest::kTestPageIndex,
                                      &frame);
    EXPECT_EQ(Enabled(DEVICE_ID_CONTROL_DEFAULTS), c.enabled);
  }
  context_.editable = 0;
}

// The passcode edit's EditSpec is this sheet's copy, set from the model at every refresh: a model with scrambled
// passcodes stores the typed code scrambled in 5160, the same page on a model without them stores it plain in 5152,
// and the shared table is never marked.
TEST_F(IdentityEdits, PasscodeSpecFollowsEachModelWithoutMarkingTheSharedTable)
{
  SetStored(ACCOUNT_SETTING_MODE, 0);
  SetStored(ACCOUNT_SETTING_KIND_0, 7);
  const DWORD sharedFlags = kPasscodeCell5->flags;
  OpenTable(kPage05Items);
  struct Case {
    const char* name;
    DWORD capabilities;
    WORD setting;
    const char16_t* typed;
    bool plain;
  };
  const Case cases[] = {{"scrambled", ACCOUNT_CAP_SCRAMBLED, ACCOUNT_SETTING_PASSCODE_0_SCRAMBLED, u"1234", false},
                        {"plain", 0, ACCOUNT_SETTING_PASSCODE_0, u"5678", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_->capabilities.words[0] = c.capabilities;
    Notify(PSN_SETACTIVE);
    ASSERT_EQ(sheet_GetActiveSettingId(dialog_, ItemOf(ACCOUNT_CONTROL_PASSCODE)), c.setting);
    SetDlgItemTextW(dialog_, ACCOUNT_CONTROL_PASSCODE, c.typed);
    Command(ACCOUNT_CONTROL_PASSCODE, EN_CHANGE);
    Command(ACCOUNT_CONTROL_PASSCODE, EN_KILLFOCUS);
    const std::u16string stored = TextOf(c.setting);
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(stored == c.typed, c.plain) << "stored as typed only without the capability";
    EXPECT_EQ(kPasscodeCell5->flags, sharedFlags);
  }
}

// The dial prefixes take digits, "*" and "#" under either dial mode of the model; what they refuse is warned of in
// the words of the mode's own warning: "-" and the blank, which the plain mode's class has and forbids, and a
// letter. The refused text goes back to the last one taken.
TEST_F(IdentityEdits, DialPrefixesWarnInTheWordsOfTheModelsDialMode)
{
  OpenTable(kPage05Items);
  struct Case {
    bool modelRules;
    WORD control;
    const char16_t* typed;
    const char16_t* message;  // empty: taken
  };
  const Case cases[] = {
      {false, 4610, u"*#90", u""},
      {false, 4610, u"9-0", u"外線発信番号Aに使用できない文字が含まれています。"},
      {false, 4611, u"0 1", u"外線発信番号Bに使用できない文字が含まれています。"},
      {true, 4610, u"#*12", u""},
      {true, 4610, u"9a", u"外線発信番号Aには数字、「*」、「#」のみ入力できます。"},
      {true, 4611, u"9-0", u"外線発信番号Bには数字、「*」、「#」のみ入力できます。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(uitest::Utf8(c.typed));
    DWORD& word = state_->capabilities.words[FAX_CAP_MODEL_DIAL_RULES / 32];
    const DWORD bit = 1u << (FAX_CAP_MODEL_DIAL_RULES % 32);
    word = c.modelRules ? (word | bit) : (word & ~bit);
    Notify(PSN_SETACTIVE);
    WCHAR before[16] = {};
    GetDlgItemTextW(dialog_, c.control, before, 16);
    plat_ResetMessageBoxes();
    SetDlgItemTextW(dialog_, c.control, c.typed);
    Command(c.control, EN_CHANGE);
    Command(c.control, EN_KILLFOCUS);
    WCHAR shown[16] = {};
    GetDlgItemTextW(dialog_, c.control, shown, 16);
    if (*c.message == 0) {
      EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
      EXPECT_EQ(std::u16string(shown), c.typed);
      continue;
    }
    ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
    WCHAR text[256] = {};
    ASSERT_TRUE(plat_GetMessageBox(0, nullptr, 0, text, 256, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::u16string(text), c.message);
    EXPECT_EQ(std::u16string(shown), std::u16string(before));
  }
}

// A passcode that cannot be read as a text refuses OK silently, as the check cannot see its length.
TEST_F(IdentityPage, PasscodeThatCannotBeReadRefuses)
{
  OpenTable(kPage47Items);
  SetStored(ACCOUNT_SETTING_POPUP_0, 0);
  SetStored(ACCOUNT_SETTING_5204, 1);
  SetStored(ACCOUNT_SETTING_MIN_LENGTH, 0);
  SetText(ACCOUNT_SETTING_NAME_0, u"dept");
  plat_ResetMessageBoxes();
  // 4366 holds a number: read as the passcode's text it fails.
  EXPECT_EQ(dlg_CheckPasscodeLength(&context_, ItemOf(ACCOUNT_CONTROL_CODE), ACCOUNT_SETTING_MIN_LENGTH,
                                    session_->current.settings, session_->current.printerData),
            0);
  EXPECT_EQ(dlg_CheckPasscodeLength(&context_, ItemOf(ACCOUNT_CONTROL_CODE), ACCOUNT_SETTING_CODE_0,
                                    session_->current.settings, session_->current.printerData),
            1)
      << "a readable passcode of any length passes a minimum of 0";
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
}

// The automatic user id is only shown (read-only, built from the user and computer names): with user information
// on (5203) the page is left, the sub-dialog closed and the edit's focus lost without its text being stored
// anywhere, and the page keeps the id it shows.
TEST_F(IdentityPage, AutomaticUserIdIsShownOnlyAndNeverHoldsThePage)
{
  plat_SetUserName(u"alice");
  plat_SetComputerName(u"HOST1");
  state_->capabilities.words[0] = ACCOUNT_CAP_AUTO_USER_ID;
  SetStored(ACCOUNT_SETTING_MODE, 0);
  SetStored(ACCOUNT_SETTING_KIND_0, 0);
  SetStored(ACCOUNT_SETTING_ENABLED, 1);
  OpenTable(kPage05Items);
  Notify(PSN_SETACTIVE);
  ASSERT_EQ(sheet_GetActiveSettingId(dialog_, ItemOf(ACCOUNT_CONTROL_USER_ID)), ACCOUNT_SETTING_AUTO_USER_ID);
  ASSERT_TRUE(Enabled(ACCOUNT_CONTROL_USER_ID));
  EXPECT_NE(GetWindowLongW(GetDlgItem(dialog_, ACCOUNT_CONTROL_USER_ID), GWL_STYLE) & ES_READONLY, 0);
  Command(ACCOUNT_CONTROL_USER_ID, EN_KILLFOCUS);
  EXPECT_EQ(Broadcast(PAGE_MSG_SUBDIALOG_OK), 0) << "the sub-dialog closes";
  EXPECT_EQ(Notify(PSN_KILLACTIVE), 0) << "the page may be left";
  WCHAR shown[64] = {};
  GetDlgItemTextW(dialog_, ACCOUNT_CONTROL_USER_ID, shown, 64);
  EXPECT_EQ(std::u16string(shown), u"alice\\HOST1");
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
