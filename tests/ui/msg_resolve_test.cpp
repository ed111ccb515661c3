// The conflict-resolution front end and its messages on a sheet of the sample printer: the check codes, the
// boxes (read back from the message-box recorder with their exact texts), the range warning of copies, the
// finishing positions after an orientation change, the poster boxes, the restore after a failed write, and the
// sample model's own conflicts resolved through the installed message services. Built into both UI builds.
#include <cstring>
#include <string>
#include <vector>

#include "settings/constraint_rules.h"
#include "settings/message_services.h"
#include "settings/placement_geometry.h"
#include "settings/settings_records.h"
#include "tests/settings/data/mdb/mdb_fixture.h"
#include "tests/ui/resource_text.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/edit_item.h"
#include "ui/core/msg_resolve.h"
#include "ui/core/msg_texts.h"
#include "ui/core/setting_io.h"
#include "ui/core/page_registry.h"
#include "ui/core/sheet_session.h"
#include "ui/core/uiu_values.h"

namespace { namespace MIREL_UNITY_ID {

constexpr WORD kPaper = 8;
constexpr WORD kCopies = 12;
constexpr WORD kDuplex = 16;
constexpr WORD kCollate = 18;
constexpr WORD kOrientation = 7;
constexpr WORD kPagesPerSheet = 295;
constexpr WORD kStaple = 320;
constexpr WORD kLayout = 321;
constexpr WORD kFinisher = 4359;
constexpr WORD kDuplexUnit = 4103;
constexpr WORD kA4 = 9;
constexpr WORD kA5 = 11;

struct Box {
  std::u16string caption;
  std::u16string text;
  UINT style = 0;
};

std::vector<Box> Boxes()
{
  std::vector<Box> boxes;
  for (DWORD i = 0; i < plat_GetMessageBoxCount(); ++i) {
    WCHAR caption[64] = {};
    WCHAR text[1024] = {};
    Box box;
    EXPECT_TRUE(plat_GetMessageBox(i, caption, 64, text, 1024, &box.style, nullptr, nullptr));
    box.caption = caption;
    box.text = text;
    boxes.push_back(box);
  }
  return boxes;
}

// The current page: edit fields for copies (whole numbers) and for setting 268 (one decimal, in the page's unit).
constexpr LONG kPageIndex = 5;
constexpr SettingBinding kCopiesBinding[] = {{kCopies, BIND_EVAL_CURRENT}};
constexpr SettingBinding kShiftBinding[] = {{268, BIND_EVAL_CURRENT}};
NumberFormat g_wholeFormat{0, 0};
NumberFormat g_tenthFormat{1, 1};
EditSpec g_copiesSpec{0x0021, 3, nullptr, &g_wholeFormat, 0xFF, nullptr};
EditSpec g_shiftSpec{0x0451, 6, nullptr, &g_tenthFormat, 0xFF, nullptr};
const EditSpec* const g_copiesCell = &g_copiesSpec;
const EditSpec* const g_shiftCell = &g_shiftSpec;
const PageItemRecord kItems[] = {
    {1001, 1, kCopiesBinding, PAGE_CLASS_EDIT, nullptr, &g_copiesCell, PAGE_NONE, PAGE_NONE, nullptr},
    {1002, 1, kShiftBinding, PAGE_CLASS_EDIT, nullptr, &g_shiftCell, PAGE_NONE, PAGE_NONE, nullptr},
};
const PageItemTable kTable{kItems, 2, 0, nullptr, nullptr, 0};

class Resolution : public uitest::SheetOnSample {
 protected:
  void SetUp() override
  {
    uitest::SheetOnSample::SetUp();
    const PageDescriptor pages[] = {{kPageIndex, &kTable, nullptr}};
    state_->registry = sheet_CreatePageRegistry(pages, 1);
    ASSERT_NE(state_->registry, nullptr);
    state_->currentPage = kPageIndex;
    ASSERT_EQ(sheet_GetSettingsStores(page_, &settings_, &printerData_), 1);
    rc_ = ResolveContext{state_->driver, settings_, printerData_};
    ASSERT_NE(cst_GetMessageServices(), nullptr) << "module attach installs the message services";
    plat_ResetMessageBoxes();
  }

  void Set(WORD id, LONG value) { ASSERT_TRUE(ui_WriteSettingOwnType(settings_, printerData_, id, value)) << id; }
  LONG Get(WORD id)
  {
    LONG value = -1;
    EXPECT_TRUE(ui_ReadSetting(settings_, printerData_, id, &value)) << id;
    return value;
  }
  WORD TypeOf(WORD id)
  {
    CstValue current;
    EXPECT_EQ(cst_ReadBoundedValue(&rc_, nullptr, id, &current), CST_OK) << id;
    return current.type;
  }

  // Evaluates the change with the constraint engine, as a page does, then runs the front end (both on the model of
  // rc_). The ids written go to changed_; `prepared` replaces the engine's set when given.
  int Resolve(WORD id, const LONG* value, int mode = MSG_RESOLVE_USER_CHANGE, const ChangeSet* prepared = nullptr)
  {
    const WORD type = TypeOf(id);
    BYTE slot[8] = {};
    if (value != nullptr) std::memcpy(slot, value, sizeof *value);
    ChangeSet set;
    cst_InitChangeSet(&set);
    if (prepared != nullptr) {
      EXPECT_EQ(cst_CopyChangeSet(&set, prepared), CST_OK);
    } else {
      EXPECT_EQ(cst_ResolveChange(CST_MODE_ALL, driver_.Printer(), rc_.context, settings_, printerData_, nullptr, id,
                                  type, value != nullptr ? slot : nullptr, &set, nullptr, 0),
                CST_OK);
    }
    WORD* ids = nullptr;
    const int answer = msg_ResolveSettingChange(page_, driver_.Printer(), mode, rc_.context, settings_, printerData_,
                                                id, type, value != nullptr ? slot : nullptr, &ids, &set);
    changed_.clear();
    for (const WORD* p = ids; p != nullptr && *p != 0; ++p) changed_.push_back(*p);
    if (answer == MSG_RESOLVE_ACCEPTED) {
      EXPECT_NE(ids, nullptr);
    } else {
      EXPECT_EQ(ids, nullptr);
    }
    if (ids != nullptr) GlobalFree(ids);
    cst_ResetChangeSet(&set);
    return answer;
  }
  int Resolve(WORD id, LONG value) { return Resolve(id, &value); }

  void Script(int answer)
  {
    const int answers[] = {answer};
    plat_SetMessageBoxScript(answers, 1);
  }

  void* settings_ = nullptr;
  void* printerData_ = nullptr;
  ResolveContext rc_{};
  std::vector<WORD> changed_;
};

const std::u16string kCaption = u"\u8B66\u544A";

// A resource format with its "%s" filled in order, independently of the driver's formatter.
std::u16string Fill(UINT id, std::initializer_list<std::u16string> args)
{
  return uitest::FillResourceString(id, args);
}

// The row table: a change with a value takes the second code unless it has bit 2; a reset takes the first.
TEST(CheckCodes, RowsAndTheDefault)
{
  struct Case {
    WORD id;
    int hasValue;
    WORD code;
  };
  static const Case kCases[] = {
      {12, 1, 12},   {12, 0, 12},   {263, 1, 8},    {1856, 1, 8},   {36865, 0, 16}, {272, 1, 16},
      {296, 0, 36},  {296, 1, 68},  {8, 1, 100},    {321, 0, 100},  {262, 1, 68},   {7, 1, 132},
      {295, 0, 1},   {1333, 1, 36}, {18, 1, 4},     {18, 0, 4},     {472, 1, 12},   {1864, 0, 8},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.id << (c.hasValue ? " with value" : " reset"));
    EXPECT_EQ(msg_GetCheckCode(c.id, c.hasValue), c.code);
  }
}

// The current page's edit field of a setting: its digits and whether it shows a fraction in the page's unit.
TEST_F(Resolution, EditFieldInformation)
{
  struct Case {
    WORD id;
    int byBinding;
    WORD digits;
    DWORD flags;
  };
  static const Case kCases[] = {
      {kCopies, 1, 0, 0},
      // In millimetres 268 shows whole numbers, whatever digits its table record was written with; they are a
      // converted form of the stored tenths all the same.
      {268, 1, 0, MSG_EDIT_FRACTION | MSG_EDIT_UNITS},
      {268, 0, 0, MSG_EDIT_FRACTION | MSG_EDIT_UNITS},  // a single binding is the active one
      {269, 1, 0, MSG_EDIT_NO_FIELD},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.id << " " << c.byBinding);
    WORD digits = 9;
    DWORD flags = 9;
    EXPECT_EQ(msg_GetEditFieldInfo(page_, c.byBinding, c.id, &digits, &flags), 1);
    EXPECT_EQ(digits, c.digits);
    EXPECT_EQ(flags, c.flags);
  }
  // In inches the same field shows one decimal.
  state_->displayUnit = UIU_UNIT_INCH;
  WORD inchDigits = 9;
  DWORD inchFlags = 9;
  EXPECT_EQ(msg_GetEditFieldInfo(page_, 1, 268, &inchDigits, &inchFlags), 1);
  EXPECT_EQ(inchDigits, 1);
  EXPECT_EQ(inchFlags, MSG_EDIT_FRACTION | MSG_EDIT_UNITS);
  state_->displayUnit = 0;
  // Another page is current: no field.
  state_->currentPage = kPageIndex + 1;
  DWORD flags = 0;
  EXPECT_EQ(msg_GetEditFieldInfo(page_, 1, kCopies, nullptr, &flags), 1);
  EXPECT_EQ(flags, MSG_EDIT_NO_FIELD);
}

// (setting, mode, value) through the whole front end: the answer, the boxes and the values written.
TEST_F(Resolution, ChecksShowTheirMessagesAndAnswer)
{
  Set(kPaper, kA5);
  Set(kFinisher, 2);  // a finisher that staples but makes no booklet
  Set(kDuplexUnit, 0);
  const LONG sameCollate = Get(kCollate);
  struct Case {
    const char* name;
    WORD id;
    bool withValue;
    LONG value;
    int mode;
    int script;          // the box's scripted answer (0: unattended OK)
    int answer;
    std::u16string text;  // the box shown, empty for none
    UINT style;
    LONG stored;          // the setting afterwards
  };
  const std::vector<Case> cases = {
      {"the current value is not changed", kCollate, true, sameCollate, MSG_RESOLVE_USER_CHANGE, 0,
       MSG_RESOLVE_UNCHANGED, u"", 0, sameCollate},
      {"copies above the maximum", kCopies, true, 1000, MSG_RESOLVE_USER_CHANGE, 0, MSG_RESOLVE_UNCHANGED,
       u"部数 \u306F 1 \u304B\u3089 999 \u306E\u7BC4\u56F2\u3067\u6307\u5B9A\u3057\u3066\u304F\u3060\u3055\u3044\u3002",
       MB_ICONWARNING | MB_OK, 1},
      {"copies below the minimum", kCopies, true, 0, MSG_RESOLVE_USER_CHANGE, 0, MSG_RESOLVE_UNCHANGED,
       u"部数 \u306F 1 \u304B\u3089 999 \u306E\u7BC4\u56F2\u3067\u6307\u5B9A\u3057\u3066\u304F\u3060\u3055\u3044\u3002",
       MB_ICONWARNING | MB_OK, 1},
      {"copies within range: the prompt goes on silently", kCopies, true, 999, MSG_RESOLVE_USER_CHANGE, 0,
       MSG_RESOLVE_ACCEPTED, u"", 0, 999},
      {"a size without an edit field: the fixed range", 306, true, 700, MSG_RESOLVE_USER_CHANGE, 0,
       MSG_RESOLVE_UNCHANGED,
       u"\u6587\u5B57\u30B5\u30A4\u30BA \u306F 7 \u304B\u3089 600 \u306E\u7BC4\u56F2\u3067\u6307\u5B9A"
       u"\u3057\u3066\u304F\u3060\u3055\u3044\u3002",
       MB_ICONWARNING | MB_OK, -1},
      {"an angle without an edit field", 309, true, -901, MSG_RESOLVE_USER_CHANGE, 0, MSG_RESOLVE_UNCHANGED,
       u"\u89D2\u5EA6 \u306F -90 \u304B\u3089 90 \u306E\u7BC4\u56F2\u3067\u6307\u5B9A"
       u"\u3057\u3066\u304F\u3060\u3055\u3044\u3002",
       MB_ICONWARNING | MB_OK, -1},
      {"a reset of pages per sheet is not made", kPagesPerSheet, false, 0, MSG_RESOLVE_RESET, 0,
       MSG_RESOLVE_UNCHANGED, u"", 0, 1},
      {"staple on A5 is refused with the paper named", kStaple, true, 1, MSG_RESOLVE_USER_CHANGE, 0,
       MSG_RESOLVE_UNCHANGED,
       u"ステープル \u3092 左上1箇所 \u306B\u3059\u308B\u3053\u3068\u306F\u3067\u304D\u307E\u305B\u3093\u3002"
       u"\u6B21\u306E\u8A2D\u5B9A\u3068\u540C\u6642\u306B\u4F7F\u7528\u3067\u304D\u307E\u305B\u3093\u3002\n\n"
       u"用紙サイズ : A5",
       MB_ICONWARNING | MB_OK, 0},
      // A booklet the finisher cannot make is refused, naming the finisher.
      {"booklet refused on a finisher without the booklet unit", kLayout, true, 2, MSG_RESOLVE_USER_CHANGE, 0,
       MSG_RESOLVE_UNCHANGED,
       u"レイアウト \u3092 製本 \u306B\u3059\u308B\u3053\u3068\u306F\u3067\u304D\u307E\u305B\u3093\u3002"
       u"\u6B21\u306E\u8A2D\u5B9A\u3068\u540C\u6642\u306B\u4F7F\u7528\u3067\u304D\u307E\u305B\u3093\u3002\n\n"
       u"フィニッシャー : フィニッシャーB",
       MB_ICONWARNING | MB_OK, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat_ResetMessageBoxes();
    if (c.script != 0) Script(c.script);
    EXPECT_EQ(Resolve(c.id, c.withValue ? &c.value : nullptr, c.mode), c.answer);
    const std::vector<Box> boxes = Boxes();
    if (c.text.empty()) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].caption, kCaption);
      EXPECT_EQ(boxes[0].text, c.text);
      EXPECT_EQ(boxes[0].style, c.style);
    }
    if (c.stored != -1) {
      EXPECT_EQ(Get(c.id), c.stored);
    }
  }
}

// The sample model's conflicts, resolved by the engine and answered through the installed message services.
TEST_F(Resolution, ModelConflictsThroughTheMessageServices)
{
  struct Case {
    const char* name;
    std::vector<std::pair<WORD, LONG>> settings;
    WORD id;
    LONG value;
    int script;
    int answer;
    size_t boxes;
    std::vector<WORD> changed;
  };
  const std::vector<Case> cases = {
      {"staple refused for A5", {{kPaper, kA5}}, kStaple, 1, 0, MSG_RESOLVE_UNCHANGED, 1, {}},
      {"staple on A4", {{kPaper, kA4}}, kStaple, 1, 0, MSG_RESOLVE_ACCEPTED, 0, {kStaple}},
      {"booklet without a booklet finisher, refused", {{kFinisher, 0}}, kLayout, 2, 0, MSG_RESOLVE_UNCHANGED, 1, {}},
      {"booklet with a booklet finisher", {{kFinisher, 5}}, kLayout, 2, 0, MSG_RESOLVE_ACCEPTED, 0, {kLayout}},
      {"long edge without the duplex unit, OK", {{kDuplexUnit, 0}}, kDuplex, 2, IDOK, MSG_RESOLVE_ACCEPTED, 1,
       {kDuplex}},
      {"long edge without the duplex unit, cancelled", {{kDuplexUnit, 0}, {kDuplex, 1}}, kDuplex, 2, IDCANCEL,
       MSG_RESOLVE_UNCHANGED, 1, {}},
      {"long edge with the duplex unit", {{kDuplexUnit, 1}, {kDuplex, 1}}, kDuplex, 2, 0, MSG_RESOLVE_ACCEPTED, 0,
       {kDuplex}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [id, value] : c.settings) Set(id, value);
    if (c.id == kLayout) Set(kLayout, 0);
    const LONG before = Get(c.id);
    plat_ResetMessageBoxes();
    if (c.script != 0) Script(c.script);
    EXPECT_EQ(Resolve(c.id, c.value), c.answer);
    EXPECT_EQ(plat_GetMessageBoxCount(), c.boxes);
    EXPECT_EQ(changed_, c.changed);
    if (c.answer != MSG_RESOLVE_ACCEPTED) {
      EXPECT_EQ(Get(c.id), before);
    }
  }
}

// An accepted orientation change rewrites the edge, staple and punch positions for the turned page.
TEST_F(Resolution, OrientationRewritesTheFinishingPositions)
{
  Set(kOrientation, 1);
  Set(kPagesPerSheet, 1);
  // Page codes whose device codes differ between portrait and landscape.
  const WORD edge = 1;
  const WORD staple = 257;
  const WORD punch = 257;
  Set(325, edge);
  Set(326, staple);
  Set(344, punch);
  PositionRecord landscape{2, 1, 0, edge};
  WORD expected[3] = {};
  ASSERT_EQ(ddm_MapEdgePosition(&landscape, &expected[0]), 0);
  landscape.pageCode = staple;
  ASSERT_EQ(ddm_MapFinishingPosition(320, &landscape, &expected[1]), 0);
  landscape.pageCode = punch;
  ASSERT_EQ(ddm_MapFinishingPosition(341, &landscape, &expected[2]), 0);
  PositionRecord portrait{1, 1, 0, edge};
  WORD straight = 0;
  ASSERT_EQ(ddm_MapEdgePosition(&portrait, &straight), 0);
  EXPECT_NE(straight, expected[0]);

  EXPECT_EQ(Resolve(kOrientation, 2), MSG_RESOLVE_ACCEPTED);
  EXPECT_EQ(Get(kOrientation), 2);
  EXPECT_EQ(Get(267), expected[0]);
  EXPECT_EQ(Get(320), expected[1]);
  EXPECT_EQ(Get(341), expected[2]);
  EXPECT_EQ(changed_, (std::vector<WORD>{kOrientation, 267, 320, 341}));
}

// A reset of the poster grid runs code 36: a proposal is built and the prompt asked; with nothing to write the
// setting stays.
TEST_F(Resolution, ResetOfThePosterGrid)
{
  ASSERT_EQ(msg_GetCheckCode(296, 0), 36);
  const LONG grid = Get(296);
  EXPECT_EQ(Resolve(296, nullptr, MSG_RESOLVE_RESET), MSG_RESOLVE_UNCHANGED);
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
  EXPECT_EQ(Get(296), grid);
}

// An action record that cannot be read after the value was written: the settings are restored and the answer is
// an error, never "no memory".
TEST_F(Resolution, FailureAfterTheFirstWriteRestores)
{
  std::vector<BYTE> settingsBefore(static_cast<const BYTE*>(settings_),
                                   static_cast<const BYTE*>(settings_) + kSettingsRecordSize);
  const LONG collate = Get(kCollate);
  ChangeSet broken;
  cst_InitChangeSet(&broken);
  broken.outcome = CST_OUTCOME_SILENT;
  ASSERT_EQ(cst_ChangeSetAddId(0, &broken, 999), 0);
  const LONG other = collate == 1 ? 2 : 1;
  EXPECT_EQ(Resolve(kCollate, &other, MSG_RESOLVE_USER_CHANGE, &broken), MSG_RESOLVE_ERROR);
  EXPECT_EQ(Get(kCollate), collate);
  EXPECT_EQ(std::memcmp(settingsBefore.data(), settings_, settingsBefore.size()), 0);
  cst_ResetChangeSet(&broken);
}

// Poster boxes: kind 0x10 warns with OK only and answers 0 whatever is pressed; without it the box asks OK or
// Cancel. Kinds 0 and 1 name the change, 2 and 3 list the related settings only.
TEST_F(Resolution, PosterBoxes)
{
  Set(kPaper, kA4);
  const WORD related[] = {kPaper, 0};
  const LONG poster = 1;
  const MsgChangedSetting changed{kLayout, &poster};
  struct Case {
    int kind;
    int script;
    int answer;
    UINT style;
    UINT stringId;
  };
  static const Case kCases[] = {
      {MSG_POSTER_WARN_SPARE, IDCANCEL, 0, MB_ICONWARNING | MB_OK, MSG_IDS_POSTER_NAMED_0},
      {MSG_POSTER_WARN_SMALL, IDCANCEL, 0, MB_ICONWARNING | MB_OK, MSG_IDS_POSTER_NAMED_1},
      {1, IDCANCEL, 1, MB_ICONINFORMATION | MB_OKCANCEL, MSG_IDS_POSTER_NAMED_1},
      {3, IDOK, 0, MB_ICONINFORMATION | MB_OKCANCEL, MSG_IDS_POSTER_LIST_3},
      {2, IDOK, 0, MB_ICONINFORMATION | MB_OKCANCEL, MSG_IDS_POSTER_LIST_2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.kind);
    plat_ResetMessageBoxes();
    Script(c.script);
    EXPECT_EQ(msg_ShowPosterSizeWarning(c.kind, page_, &rc_, &changed, related), c.answer);
    const std::vector<Box> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, kCaption);
    EXPECT_EQ(boxes[0].style, c.style);
    const bool named = (c.kind & 15) < 2;
    EXPECT_EQ(boxes[0].text, named ? Fill(c.stringId, {u"レイアウト", u"ポスター", u"用紙サイズ : A4"})
                                   : Fill(c.stringId, {u"用紙サイズ : A4"}));
  }
  // Nothing to list: no box.
  const WORD none[] = {346, 0};
  plat_ResetMessageBoxes();
  EXPECT_EQ(msg_ShowPosterSizeWarning(MSG_POSTER_WARN_SPARE, page_, &rc_, &changed, none), 1);
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
}

// Texts without a box: numbers, the on/off settings, excluded ids, missing sheets.
TEST_F(Resolution, TextsAndNumbers)
{
  struct Number {
    WORD type;
    LONG value;
    LONG divisor;
    int integerFlag;
    int dot;
    const char16_t* text;
  };
  static const Number kNumbers[] = {
      {DDM_LONG, 5, 100, 0, 0, u"0.05"},    {DDM_LONG, -5, 10, 0, 0, u"-0.5"},  {DDM_LONG, -15, 10, 0, 0, u"-1.5"},
      {DDM_LONG, 1234, 100, 1, 0, u"12"},   {DDM_SHORT, -3, 1, 1, 0, u"-3"},    {DDM_USHORT, 0xFFFF, 1, 1, 0, u"65535"},
      {DDM_LONG, 125, 10, 0, 1, u"12.5"},  {DDM_BYTE, 200, 1, 1, 0, u"200"},
  };
  for (const Number& n : kNumbers) {
    SCOPED_TRACE(testing::Message() << n.value << "/" << n.divisor);
    WCHAR text[32] = {};
    LONG slot[2] = {n.value, 0};
    ASSERT_TRUE(msg_FormatNumberText(nullptr, text, 32, n.type, slot, n.divisor, n.integerFlag, n.dot));
    EXPECT_EQ(std::u16string(text), n.text);
  }
  WCHAR small[3] = {};
  const LONG big[2] = {12345, 0};
  EXPECT_FALSE(msg_FormatNumberText(nullptr, small, 3, DDM_LONG, big, 1, 1, 0));

  WCHAR text[MSG_SETTING_TEXT_CHARS] = {};
  const BOOL on = 1, off = 0;
  ASSERT_TRUE(msg_FormatSettingText(0, nullptr, &rc_, text, 1296, nullptr, nullptr));
  EXPECT_EQ(std::u16string(text), u"\u901A\u77E5");
  ASSERT_TRUE(msg_FormatSettingText(0, nullptr, &rc_, text, 1299, &on, nullptr));
  EXPECT_EQ(std::u16string(text), u"\u30AA\u30F3");
  ASSERT_TRUE(msg_FormatSettingText(0, nullptr, &rc_, text, 1299, &off, nullptr));
  EXPECT_EQ(std::u16string(text), u"\u30AA\u30D5");
  const LONG a4 = kA4;
  ASSERT_TRUE(msg_FormatSettingText(0, nullptr, &rc_, text, kPaper, &a4, nullptr));
  EXPECT_EQ(std::u16string(text), u"A4");
  // A job type names itself without the description its option carries after a carriage return.
  const LONG boxJob = 3;
  ASSERT_TRUE(msg_FormatSettingText(0, nullptr, &rc_, text, 334, &boxJob, nullptr));
  EXPECT_EQ(std::u16string(text), u"ボックス保存");

  // Only excluded ids: no text; the conflict list shows nothing and answers OK; a zero count is an error.
  const WORD excluded[] = {346, 8205, 1794, 0};
  WCHAR* built = nullptr;
  EXPECT_EQ(msg_BuildChangedSettingsText(&built, nullptr, &rc_, excluded, 0, MSG_NO_RESOURCE_STRING, nullptr), 0);
  EXPECT_EQ(built, nullptr);
  EXPECT_EQ(msg_ShowConflictList(page_, state_->driver, settings_, printerData_, excluded, 3), MSG_LIST_OK);
  EXPECT_EQ(msg_ShowConflictList(page_, state_->driver, settings_, printerData_, excluded, 0), 1);
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
  const WORD listed[] = {kPaper, kPaper, kCopies};
  Set(kPaper, kA4);
  Set(kCopies, 3);
  ASSERT_EQ(msg_BuildChangedSettingsText(&built, nullptr, &rc_, listed, 3, MSG_NO_RESOURCE_STRING, nullptr), 1);
  EXPECT_EQ(std::u16string(built), u"用紙サイズ : A4\n部数 : 3");
  GlobalFree(built);
  Script(IDCANCEL);
  EXPECT_EQ(msg_ShowConflictList(page_, state_->driver, settings_, printerData_, listed, 3), MSG_LIST_CANCELLED);

  // Boxes need the owner's sheet.
  ChangeSet set;
  cst_InitChangeSet(&set);
  const ChangeRequest request{kPaper, DDM_SHORT, nullptr};
  plat_ResetMessageBoxes();
  EXPECT_EQ(msg_WarnConflict(nullptr, &rc_, &request, nullptr, &set), 1);
  EXPECT_EQ(msg_WarnValueOutOfRange(nullptr, &rc_, 1, 1, kCopies, nullptr, DDM_SHORT, 1, 9, nullptr), 1);
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);

  // The value writer: 2 bytes for a short, the text with its terminator, nothing for a font.
  const SHORT copies = 7;
  const ValueRecord shortRecord{kCopies, DDM_SHORT, &copies};
  EXPECT_EQ(msg_SetValueFromRecord(&rc_, &shortRecord), 0);
  EXPECT_EQ(Get(kCopies), 7);
  const ValueRecord fontRecord{kCopies, DDM_LOGFONT, &copies};
  EXPECT_EQ(msg_SetValueFromRecord(&rc_, &fontRecord), 1);
  EXPECT_EQ(msg_SetValueFromRecord(nullptr, &shortRecord), 1);
}

// A value not available: string 708 for kinds 10 and 11, 4733 for 12 and 13.
TEST_F(Resolution, UnavailableValues)
{
  const LONG a5 = kA5;
  BYTE slot[8] = {};
  std::memcpy(slot, &a5, sizeof a5);
  const ChangeRequest request{kPaper, DDM_SHORT, slot};
  for (SHORT outcome : {SHORT{10}, SHORT{13}}) {
    SCOPED_TRACE(outcome);
    ChangeSet set;
    cst_InitChangeSet(&set);
    set.outcome = outcome;
    plat_ResetMessageBoxes();
    EXPECT_EQ(cst_PromptConflictAction(page_, &rc_, &request, nullptr, &set), CST_ANSWER_UNDO);
    const std::vector<Box> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::u16string tail = outcome == 10 ? u"\u306F\u3001\u73FE\u5728\u306E\u8A2D\u5B9A\u3067\u306F"
                                                u"\u4F7F\u7528\u3067\u304D\u307E\u305B\u3093\u3002"
                                              : u"\u306F\u3001\u3053\u306E\u30D7\u30EA\u30F3\u30BF\u30FC\u306E"
                                                u"\u69CB\u6210\u3067\u306F\u4F7F\u7528\u3067\u304D\u307E\u305B\u3093\u3002";
    EXPECT_EQ(boxes[0].text, u"用紙サイズ \u306E A5 " + tail);
  }
}

// The confirmations of kinds 3 and 8 as the pages read them: OK goes on; Cancel undoes the change of kind 3 and
// cancels the step that asked for kind 8 (a sub-dialog whose pre-open check asked does not open).
TEST_F(Resolution, CancelledConfirmationOfKindEightCancelsTheStep)
{
  const LONG a5 = kA5;
  BYTE slot[8] = {};
  std::memcpy(slot, &a5, sizeof a5);
  const ChangeRequest request{kPaper, DDM_SHORT, slot};
  struct Case {
    SHORT outcome;
    int script;
    int answer;
  };
  const Case cases[] = {
      {CST_OUTCOME_CONFIRM, IDOK, MSG_RESOLVE_GO_ON},
      {CST_OUTCOME_CONFIRM, IDCANCEL, MSG_RESOLVE_UNCHANGED},
      {CST_OUTCOME_CONFIRM_FULL, IDOK, MSG_RESOLVE_GO_ON},
      {CST_OUTCOME_CONFIRM_FULL, IDCANCEL, MSG_RESOLVE_CANCELLED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.outcome << " answered " << c.script);
    ChangeSet set;
    cst_InitChangeSet(&set);
    set.outcome = c.outcome;
    plat_ResetMessageBoxes();
    Script(c.script);
    EXPECT_EQ(msg_ShowChangeMessage(page_, nullptr, &rc_, &request, &set, MSG_KIND_PROMPT, nullptr, nullptr),
              c.answer);
    EXPECT_EQ(plat_GetMessageBoxCount(), 1u);
  }
}

// A small model of its own for the texts the sample model gives no occasion for: staple on A5 moves the edge
// position 267 (a dependent change, kind 5), punch sets duplex with a notice (kind 9), the feature of setting
// 344 is named with a leading "!", which leaves its line empty, and tray 2 (source 260) takes user and custom
// papers only up to 100 x 150 mm (a conflict, kind 2, whose reason is the paper).
constexpr const char* kMessageRecords = R"(
  {"type": 14, "id": 1, "name": "A4", "value": {"t": 2, "v": 9}},
  {"type": 14, "id": 2, "name": "A5", "value": {"t": 2, "v": 11}},
  {"type": 4, "id": 8, "name": "Paper", "listShape": 2, "default": 1, "options": [1, 2, 12]},
  {"type": 14, "id": 3, "name": "No staple", "value": {"t": 8, "v": 0}},
  {"type": 14, "id": 4, "name": "Staple", "value": {"t": 8, "v": 1}, "constraints7": [1]},
  {"type": 4, "id": 320, "name": "Staple", "listShape": 2, "default": 1, "options": [3, 4]},
  {"type": 14, "id": 5, "name": "Left edge", "value": {"t": 8, "v": 1}},
  {"type": 14, "id": 6, "name": "Top edge", "value": {"t": 8, "v": 2}},
  {"type": 4, "id": 267, "name": "Edge", "listShape": 2, "default": 1, "options": [5, 6]},
  {"type": 14, "id": 7, "name": "Off", "value": {"t": 2, "v": 1}},
  {"type": 14, "id": 8, "name": "Long edge", "value": {"t": 2, "v": 2}},
  {"type": 4, "id": 16, "name": "Duplex", "listShape": 2, "default": 1, "options": [7, 8]},
  {"type": 14, "id": 9, "name": "Hidden", "value": {"t": 8, "v": 1}},
  {"type": 4, "id": 344, "name": "!Position", "listShape": 2, "default": 1, "options": [9]},
  {"type": 7, "id": 1, "trigger": {"flags": 5, "mode": 0, "id": 320, "value": null},
   "conditions": [{"flags": 0, "mode": 1, "id": 8, "value": {"t": 2, "v": 11}, "op": 3}],
   "further": [{"flags": 0, "mode": 1, "id": 267, "value": {"t": 8, "v": 2}}]},
  {"type": 14, "id": 12, "name": "Custom size", "value": {"t": 2, "v": 256}},
  {"type": 17, "id": 1, "w1": 500, "l1": 500, "w2": 1000, "l2": 1500},
  {"type": 14, "id": 10, "name": "Tray 1", "value": {"t": 3, "v": 259}},
  {"type": 14, "id": 11, "name": "Tray 2", "linkedType": 17, "linkedId": 1, "value": {"t": 3, "v": 260},
   "constraints7": [3]},
  {"type": 4, "id": 265, "name": "Paper source", "listShape": 2, "default": 1, "options": [10, 11]},
  {"type": 7, "id": 3, "trigger": {"flags": 2, "mode": 0, "id": 265, "value": null},
   "conditions": [{"flags": 0, "mode": 13, "id": 265, "value": {"t": 3, "v": 260}, "op": 3}]},
  {"type": 7, "id": 2, "trigger": {"flags": 9, "mode": 0, "id": 341, "value": null},
   "further": [{"flags": 0, "mode": 1, "id": 16, "value": {"t": 2, "v": 2}},
               {"flags": 0, "mode": 1, "id": 344, "value": {"t": 8, "v": 1}}]}
)";

class OwnModel : public Resolution {
 protected:
  OwnModel() : pair_(mdbtest::Source(kMessageRecords)) {}
  void SetUp() override
  {
    Resolution::SetUp();
    ASSERT_EQ(pair_.status, MDB_OK);
    context_ = DriverContext{&pair_.model, &pair_.linked, nullptr, nullptr, nullptr};
    rc_.context = &context_;
    Set(kPaper, kA5);
    Set(267, 1);
    Set(kDuplex, 1);
  }
  // A change set holds its lists in itself: it is filled in place, never copied.
  static void Set7(ChangeSet* set, SHORT outcome, std::initializer_list<WORD> records)
  {
    cst_ResetChangeSet(set);
    set->outcome = outcome;
    for (WORD id : records) EXPECT_EQ(cst_ChangeSetAddId(0, set, id), 0);
  }
  using Resolution::Set;

  mdbtest::Pair pair_;
  DriverContext context_{};
};

TEST_F(OwnModel, DependentChangeNamesTheCondition)
{
  const LONG staple = 1;
  BYTE slot[8] = {};
  std::memcpy(slot, &staple, sizeof staple);
  const ChangeRequest request{kStaple, TypeOf(kStaple), slot};
  ChangeSet set;
  cst_InitChangeSet(&set);
  Set7(&set, CST_OUTCOME_DEPENDENT, {1});
  Script(IDOK);
  EXPECT_EQ(cst_PromptConflictAction(page_, &rc_, &request, nullptr, &set), CST_ANSWER_GO_ON);
  std::vector<Box> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_ICONINFORMATION | MB_OKCANCEL));
  EXPECT_EQ(boxes[0].text, u"Staple \u3092 Staple \u306B\u3059\u308B\u3068\u3001Left edge \u306E\u305F\u3081"
                           u"\u6B21\u306E\u8A2D\u5B9A\u3082\u5909\u66F4\u3055\u308C\u307E\u3059\u3002\n\n"
                           u"Edge : Top edge\n\n\u3088\u308D\u3057\u3044\u3067\u3059\u304B?");
  // Cancelled, or a record without an entry for 267 or 320: not confirmed.
  plat_ResetMessageBoxes();
  Script(IDCANCEL);
  EXPECT_EQ(cst_PromptConflictAction(page_, &rc_, &request, nullptr, &set), CST_ANSWER_UNDO);
  Set7(&set, CST_OUTCOME_DEPENDENT, {2});
  plat_ResetMessageBoxes();
  EXPECT_EQ(msg_ConfirmDependentChange(page_, &rc_, &request, &set), 1);
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
  cst_ResetChangeSet(&set);
}

// The notice lists only the records of kind 9; a setting named with "!" leaves an empty line.
TEST_F(OwnModel, AutomaticChangesAndHiddenNames)
{
  ChangeSet set;
  cst_InitChangeSet(&set);
  Set7(&set, CST_OUTCOME_GO_ON, {1, 2});
  EXPECT_EQ(cst_ShowAutoChangeNotice(page_, &rc_, nullptr, &set), CST_CHANGED);
  const std::vector<Box> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_ICONWARNING | MB_OK));
  EXPECT_EQ(boxes[0].text, Fill(MSG_IDS_AUTO_CHANGES, {u"Duplex : Long edge\n"}));
  cst_ResetChangeSet(&set);
}

// A conflict whose condition holds lists the condition's setting; the caller's prefix follows the lines.
TEST_F(OwnModel, ConflictLinesAndPrefix)
{
  const LONG staple = 1;
  BYTE slot[8] = {};
  std::memcpy(slot, &staple, sizeof staple);
  const ChangeRequest request{kStaple, TypeOf(kStaple), slot};
  ChangeSet set;
  cst_InitChangeSet(&set);
  Set7(&set, CST_OUTCOME_WARN_UNDO, {1});
  const MsgConflictArgs args{u"\n(prefix)", nullptr, nullptr, nullptr};
  EXPECT_EQ(msg_WarnConflict(page_, &rc_, &request, &args, &set), 0);
  const std::vector<Box> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, Fill(MSG_IDS_CONFLICT_VALUE, {u"Staple", u"Staple", u"Paper : A5\n(prefix)"}));
  // A paper that does not meet the condition lists nothing.
  Set(kPaper, kA4);
  plat_ResetMessageBoxes();
  EXPECT_EQ(msg_WarnConflict(page_, &rc_, &request, nullptr, &set), 0);
  EXPECT_EQ(Boxes().at(0).text, Fill(MSG_IDS_CONFLICT_VALUE, {u"Staple", u"Staple", u""}));
  cst_ResetChangeSet(&set);
}

// A conflict found by a paper-range condition names its reason: the engine marks the paper in the change set's
// related-settings mask, and the box lists the paper with its size (the condition itself is never listed).
TEST_F(OwnModel, ConflictListsTheRelatedPaper)
{
  constexpr WORD kSource = 265;
  constexpr LONG kTray1 = 259;
  constexpr LONG kTray2 = 260;
  struct Case {
    const char* name;
    LONG width;  // tenths of a millimetre
    LONG length;
    int answer;
    WORD related;
  };
  const Case cases[] = {
      {"a custom size longer than the tray takes", 900, 2000, MSG_RESOLVE_UNCHANGED, 0x1},
      {"a custom size the tray takes", 900, 1400, MSG_RESOLVE_ACCEPTED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(kPaper, kDdmCustomPaper);
    Set(1863, c.width);
    Set(1864, c.length);
    Set(kSource, kTray1);
    BYTE slot[8] = {};
    std::memcpy(slot, &kTray2, sizeof kTray2);
    ChangeSet set;
    cst_InitChangeSet(&set);
    ASSERT_EQ(cst_ResolveChange(CST_MODE_ALL, driver_.Printer(), rc_.context, settings_, printerData_, nullptr,
                                kSource, TypeOf(kSource), slot, &set, nullptr, 0),
              CST_OK);
    EXPECT_EQ(set.related, c.related);
    cst_ResetChangeSet(&set);
    plat_ResetMessageBoxes();
    EXPECT_EQ(Resolve(kSource, kTray2), c.answer);
    const std::vector<Box> boxes = Boxes();
    if (c.related == 0) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_ICONWARNING | MB_OK));
    const std::u16string paper = u"Paper : Custom size (" + Fill(703, {u"90", u"200"}) + u")";
    EXPECT_EQ(boxes[0].text, Fill(MSG_IDS_CONFLICT_VALUE, {u"Paper source", u"Tray 2", paper}))
        << "the related paper is listed with its size";
    EXPECT_EQ(Get(kSource), kTray1);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
