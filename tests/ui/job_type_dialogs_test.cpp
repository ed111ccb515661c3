// The job-type detail dialogs on pages of the sample printer laid out from their item tables: where the passcode
// goes by capability, the passcode emptied with the user identification, box numbers checked before they are
// stored, the release hour wrapping, the reset of the job type on Cancel and the low-integrity rule.
#include <cstring>
#include <string>
#include <vector>

#include "settings/setting_descriptors.h"
#include "settings/setting_dictionary.h"
#include "tests/ui/handler_page.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/setting_io.h"
#include "ui/pages/job_type_dialogs.h"
#include "ui/pages/page_items.h"
#include "win/gdi_raster.h"

namespace { namespace MIREL_UNITY_ID {

constexpr DWORD kCapWordFieldsOptional = 1;           // 0xFFFF002E: bit 46
constexpr DWORD kCapBitFieldsOptional = 1u << 14;

class JobDialog : public uitest::HandlerPage {
 protected:
  void TearDown() override
  {
    Close();
    HandlerPage::TearDown();
  }
  // Releases the page's edit records and bindings and destroys it.
  void Close()
  {
    if (!bound_) return;
    Notify(PSN_APPLY);
    (void)sheet_ReleasePageBindings(&context_, items_.data(), static_cast<LONG>(items_.size()));
    bound_ = false;
    DestroyWindow(dialog_);
    dialog_ = nullptr;
  }
  // The table's controls and labels one under the other, with the passcode label and the description.
  void OpenTable(const PageItemTable& table)
  {
    HandlerPage::OpenTable(table, {.statics = {JOB_CONTROL_PASSCODE_LABEL, JOB_CONTROL_DESCRIPTION}});
  }
  void Type(LONG control, const std::u16string& text)
  {
    SetDlgItemTextW(dialog_, control, text.c_str());
    Command(control, EN_KILLFOCUS);
  }
};

// Job type 1: the passcode is bound to the protected 5159 with up to 12 digits (never shown in the clear) on a
// model with the long-passcode capability, else to 5130 with up to 4.
TEST_F(JobDialog, PasscodeBindingLimitAndStoredFormFollowTheCapability)
{
  struct Case {
    const char* name;
    bool longPasscodes;
    LRESULT limit;
    DWORD binding;
    bool masked;
  };
  const Case cases[] = {
      {"short", false, 4, JOB_SETTING_PASSCODE, false},
      {"long", true, 12, JOB_SETTING_PASSCODE_PROTECTED, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.longPasscodes) state_->capabilities.words[0] |= JOB_CAP_LONG_PASSCODES;
    SetStoredText(JOB_SETTING_USER_ID, u"user");
    OpenTable(kPage22Items);
    Notify(PSN_SETACTIVE);
    HWND passcode = GetDlgItem(dialog_, JOB_CONTROL_PASSCODE);
    EXPECT_EQ(SendMessageW(passcode, EM_GETLIMITTEXT, 0, 0), c.limit);
    EXPECT_EQ(sheet_GetActiveSettingId(dialog_, &items_[1]), c.binding);
    EXPECT_EQ(SendMessageW(passcode, EM_GETPASSWORDCHAR, 0, 0) != 0, c.masked);
    Close();  // the next case on a fresh page
    state_->capabilities.words[0] &= ~JOB_CAP_LONG_PASSCODES;
  }
}

// A passcode with a letter is refused when the field is left, with the warning naming the field (its label
// without the access key, colon and limits) and its digits, once; the last passcode it took is back and the focus
// stays on it; digits pass. The label and the warning give the digits as a range, or as one number when the
// printer's minimum is the field's maximum.
TEST_F(JobDialog, PasscodeWithALetterIsRefusedByNameWhenLeft)
{
  struct Case {
    LONG minimum;
    const char16_t* label;
    const char16_t* digits;
  };
  const Case cases[] = {
      {1, u"暗証番号(1～4桁)", u"には1～4文字の半角数字"},
      {4, u"暗証番号(4桁)", u"には4文字の半角数字"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minimum);
    SetStored(JOB_SETTING_TYPE, 1);
    SetStored(JOB_SETTING_PASSCODE_MINIMUM, c.minimum);
    SetStoredText(JOB_SETTING_USER_ID, u"user");
    SetStoredText(JOB_SETTING_PASSCODE, u"");  // the last case's passcode
    OpenTable(kPage22Items);
    Notify(PSN_SETACTIVE);
    WCHAR label[64] = {};
    GetDlgItemTextW(dialog_, JOB_CONTROL_PASSCODE_LABEL, label, 64);
    EXPECT_EQ(std::u16string(label).substr(0, std::char_traits<char16_t>::length(c.label)), c.label);
    plat_ResetMessageBoxes();
    Type(JOB_CONTROL_PASSCODE, u"1a");
    ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
    EXPECT_EQ(BoxText(0).rfind(u"暗証番号には", 0), 0u);
    EXPECT_NE(BoxText(0).find(c.digits), std::u16string::npos) << "the passcode takes digits only";
    WCHAR shown[16] = {};
    GetDlgItemTextW(dialog_, JOB_CONTROL_PASSCODE, shown, 16);
    EXPECT_EQ(std::u16string(shown), u"") << "the last passcode the field took is back";
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog_, JOB_CONTROL_PASSCODE));
    plat_ResetMessageBoxes();
    Type(JOB_CONTROL_PASSCODE, u"1234");
    EXPECT_EQ(Broadcast(PAGE_MSG_SUBDIALOG_OK), 0);
    EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
    Close();  // the next case on a fresh page
  }
}

// The user identification and the document name take their limits from capability 2 and the job type: the
// longer texts with the capability, the document name also with job type 3 (stored box).
TEST_F(JobDialog, TextLimitsFollowCapabilityAndJobType)
{
  struct Case {
    const char* name;
    bool longTexts;
    LONG jobType;
    const PageItemTable* page;
    LRESULT userId;    // 0: the page has no user identification
    LRESULT document;
  };
  const Case cases[] = {
      {"secure print", false, 1, &kPage22Items, 8, 12},
      {"secure print, long texts", true, 1, &kPage22Items, 24, 24},
      {"sample print", false, 2, &kPage42Items, 8, 12},
      {"stored box", false, JOB_TYPE_BOX, &kPage44Items, 0, 24},
      {"stored box, long texts", true, JOB_TYPE_BOX, &kPage44Items, 0, 24},
      {"delayed", false, 4, &kPage43Items, 0, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.longTexts) state_->capabilities.words[0] |= JOB_CAP_LONG_TEXTS;
    SetStored(JOB_SETTING_TYPE, c.jobType);
    SetStoredText(JOB_SETTING_USER_ID, u"user");
    OpenTable(*c.page);
    Notify(PSN_SETACTIVE);
    if (c.userId != 0) {
      EXPECT_EQ(SendMessageW(GetDlgItem(dialog_, JOB_CONTROL_USER_ID), EM_GETLIMITTEXT, 0, 0), c.userId);
    }
    EXPECT_EQ(SendMessageW(GetDlgItem(dialog_, JOB_CONTROL_DOCUMENT_NAME), EM_GETLIMITTEXT, 0, 0), c.document);
    Close();
    state_->capabilities.words[0] &= ~JOB_CAP_LONG_TEXTS;
  }
}

TEST_F(JobDialog, EmptyUserIdEmptiesThePasscodeAtTheNextRefresh)
{
  SetStoredText(JOB_SETTING_USER_ID, u"user");
  SetStoredText(JOB_SETTING_PASSCODE, u"1234");
  OpenTable(kPage22Items);
  Notify(PSN_SETACTIVE);
  EXPECT_EQ(StoredText(JOB_SETTING_PASSCODE), u"1234") << "a user id keeps the passcode";
  SetDlgItemTextW(dialog_, JOB_CONTROL_USER_ID, u"");
  Broadcast(PAGE_MSG_REFRESH);
  EXPECT_EQ(StoredText(JOB_SETTING_PASSCODE), u"");
}

// Box numbers: 1 to 500 (or the model's maximum), or empty on a model whose fields may stay empty; anything else
// is refused at OK with string 446, which names the field by its label (the model gives the box number no name),
// before it is stored, and the stored number is shown again. An empty box the model needs was refused without a
// word, the dialog staying open unexplained.
TEST_F(JobDialog, BoxNumberIsCheckedBeforeItIsStored)
{
  struct Case {
    const char* name;
    std::u16string typed;
    bool accepted;
    bool optionalFields = false;
  };
  const Case cases[] = {
      {"zero", u"0", false},       {"above the maximum", u"501", false}, {"letters", u"1a", false},
      {"empty", u"", false},       {"in range", u"12", true},            {"the maximum", u"500", true},
      {"empty, optional", u"", true, true},
  };
  SetStoredText(JOB_SETTING_BOX, u"7");
  OpenTable(kPage44Items);
  Notify(PSN_SETACTIVE);
  SetDlgItemTextW(dialog_, 1551, u"ボックス番号(&B):");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat_ResetMessageBoxes();
    if (c.optionalFields) state_->capabilities.words[kCapWordFieldsOptional] |= kCapBitFieldsOptional;
    SetDlgItemTextW(dialog_, JOB_CONTROL_BOX, c.typed.c_str());
    const LONG_PTR refused = Broadcast(PAGE_MSG_SUBDIALOG_OK);
    if (c.accepted) {
      EXPECT_EQ(refused, 0);
      EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
      continue;
    }
    EXPECT_EQ(refused, 1);
    ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
    EXPECT_NE(BoxText(0).find(u"500"), std::u16string::npos) << "the range is named";
    EXPECT_EQ(BoxText(0).rfind(u"ボックス番号は", 0), 0u) << "the field is named";
    EXPECT_EQ(StoredText(JOB_SETTING_BOX), u"7");
    WCHAR shown[16] = {};
    GetDlgItemTextW(dialog_, JOB_CONTROL_BOX, shown, 16);
    EXPECT_EQ(std::u16string(shown), u"7");
  }
}

// The up-down at an end with the stored hour at that end hands the other end on as the step's value.
LONG g_steppedTo = -1;
LONG RecordStep(ItemContext*, UINT, const PageItemRecord*, const EditSpec*, const void* value, LONG_PTR)
{
  std::memcpy(&g_steppedTo, value, sizeof g_steppedTo);
  return EDIT_CHECK_REFUSE;  // nothing is proposed
}

TEST_F(JobDialog, ReleaseHourWrapsAtBothEnds)
{
  PutOptionList(JOB_SETTING_HOUR, DDM_LONG, {{0, u""}, {23, u""}});
  OpenTable(kPage43Items);
  sheet_GetActiveOptionList(dialog_, &items_[0])->shape = DDM_SHAPE_RANGE_STEP;
  // The hour edit works with a copy of its record that has the step recorder as its check.
  EditSpec recording = *ctl_GetItemEditSpec(&items_[0]);
  recording.check = RecordStep;
  const EditSpec* const recordingCell = &recording;
  const void* const savedData = items_[0].classData;
  items_[0].classData = &recordingCell;
  struct Case {
    const char* name;
    LONG stored;
    LONG position;
    LONG stepped;
  };
  const Case cases[] = {
      {"up from the last hour", 23, 23, 0},
      {"down from the first hour", 0, 0, 23},
      {"an ordinary step", 10, 11, 11},
  };
  HWND spin = GetDlgItem(dialog_, 3372);
  SendMessageW(spin, UDM_SETRANGE32, 0, 23);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetStored(JOB_SETTING_HOUR, c.stored);
    ASSERT_EQ(sheet_ReloadItemValue(&context_, &items_[0]), 1);
    ASSERT_EQ(sheet_ReloadItemValue(&context_, &items_[1]), 1);
    Notify(PSN_SETACTIVE);
    g_steppedTo = -1;
    SendMessageW(spin, UDM_SETPOS32, 0, c.position);
    uitest::TestPageProc<PAGE_KIND_SUBDIALOG>(dialog_, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, c.position),
                                              reinterpret_cast<LPARAM>(spin));
    EXPECT_EQ(g_steppedTo, c.stepped);
  }
  items_[0].classData = savedData;
  // Hours below 10 are shown with their leading zero.
  SetStored(JOB_SETTING_HOUR, 7);
  dlg_ShowTimeLeadingZero(&context_);
  WCHAR shown[8] = {};
  GetDlgItemTextW(dialog_, JOB_CONTROL_HOUR, shown, 8);
  EXPECT_EQ(std::u16string(shown), u"07");
}

// Cancelling with the user identification empty tells the user and resets the job type to 0.
TEST_F(JobDialog, CancelWithoutUserIdResetsTheJobType)
{
  SetStored(JOB_SETTING_TYPE, 2);
  SetStoredText(JOB_SETTING_USER_ID, u"");
  OpenTable(kPage42Items);
  Notify(PSN_SETACTIVE);
  plat_ResetMessageBoxes();
  Notify(PSN_RESET);
  EXPECT_EQ(Stored(JOB_SETTING_TYPE), 0);
  ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
  // The warning tells what the job type became, not what it was.
  EXPECT_NE(BoxText(0).find(u"出力方法 : 通常印刷"), std::u16string::npos);

  // OK with the field empty keeps the dialog open and names the field by its label (the model names none).
  SetStored(JOB_SETTING_TYPE, 2);
  SetDlgItemTextW(dialog_, 1545, u"ユーザーID(&U):");
  plat_ResetMessageBoxes();
  EXPECT_EQ(Broadcast(PAGE_MSG_SUBDIALOG_OK), 1);
  ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
  EXPECT_NE(BoxText(0).find(u"ユーザーID : (なし)"), std::u16string::npos);
  // Cancel with a user identification in the field keeps the job type and says nothing: nothing was changed.
  SetDlgItemTextW(dialog_, JOB_CONTROL_USER_ID, u"walk");
  plat_ResetMessageBoxes();
  Notify(PSN_RESET);
  EXPECT_EQ(Stored(JOB_SETTING_TYPE), 2);
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
  SetDlgItemTextW(dialog_, JOB_CONTROL_USER_ID, u"");
  // A model that accepts empty fields lets it go.
  state_->capabilities.words[kCapWordFieldsOptional] |= kCapBitFieldsOptional;
  plat_ResetMessageBoxes();
  EXPECT_EQ(Broadcast(PAGE_MSG_SUBDIALOG_OK), 0);
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
}

// The job type's description on the dialog's top line: too long for one line, it breaks after a full stop or a
// comma, each line as many clauses as fit; one that fits stays whole.
TEST_F(JobDialog, DescriptionBreaksBetweenClauses)
{
  OpenTable(kPage44Items);
  HWND control = GetDlgItem(dialog_, JOB_CONTROL_DESCRIPTION);
  ASSERT_NE(control, nullptr);
  const auto width = [&](const std::u16string& text) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    (void)GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return static_cast<int>(size.cx);
  };
  const std::u16string store = u"本体のボックスに保存します。";
  const std::u16string where = u"印刷は本体の操作パネルから行います。";
  const std::u16string once = u"1部だけ印刷し、";
  const std::u16string rest = u"仕上がりを確かめてから残りの部数を印刷します。";
  struct Case {
    std::u16string text;
    int room;
    std::u16string shown;
  };
  const Case cases[] = {
      {store + where, width(store + where) + 2, store + where},
      {store + where, width(where) + 2, store + u"\n" + where},
      {once + rest, width(rest) + 2, once + u"\n" + rest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    MoveWindow(control, 0, 0, c.room, 20, FALSE);
    EXPECT_EQ(dlg_BreakAtClauses(control, c.text.c_str()), c.shown);
  }
}

TEST_F(JobDialog, LowIntegrityDisablesEveryField)
{
  for (const PageItemTable* table : {&kPage22Items, &kPage43Items, &kPage44Items}) {
    state_->integrityLevel = 0;
    OpenTable(*table);
    Notify(PSN_SETACTIVE);
    for (const PageItemRecord& item : items_) {
      if (item.controlClass == CTL_CLASS_PUSH_BUTTON) continue;
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog_, item.controlId))) << item.controlId;
    }
    Close();
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
