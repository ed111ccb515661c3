// The print build's paper source and finishing page on its own template: the manual feed offered and confirmed
// around the finishing dialogs, dialog 20 opening by itself, button 1004's dialog by the dial-list mode, and the
// trays brought in from the device (the stand-in library) when the page opens, with foreign records left out.
#include "ui/print/paper_source_page.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "settings/setting_dictionary.h"
#include "tests/ui/colour_pages.h"
#include "ui/core/button_actions.h"
#include "ui/core/pic_preview.h"
#include "ui/pages/page_items.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

constexpr WORD kSource = SOURCE_SETTING_PAPER_SOURCE;
constexpr LONG kTray1 = 1;
constexpr LONG kTray2 = 3;
constexpr DWORD kBit = 32;  // capability bits 32-63 are in the second word

// What the button class was handed: the message, the item and its class data.
struct Handed {
  UINT message;
  const PageItemRecord* item;
  const void* data;
};
std::vector<Handed> gHanded;

LONG_PTR RecordClassHandler(ItemContext*, UINT message, WPARAM, LPARAM, const PageItemRecord* item, const void* data)
{
  gHanded.push_back({message, item, data});
  return 0;
}

// The sub-dialog a ButtonSpec of action 4 opens, or null.
const SubDialogSpec* OpenedBy(const void* data)
{
  const auto* spec = static_cast<const ButtonSpec*>(data);
  if (spec == nullptr || spec->action != BUTTON_ACTION_SUBDIALOG) return nullptr;
  return static_cast<const SubDialogSpec*>(spec->data);
}

class SourcePage : public uitest::ColourPages {
 protected:
  void SetUp() override
  {
    ColourPages::SetUp();
    if (HasFatalFailure()) return;
    gHanded.clear();
    OpenPage(521, kPage02Items);
    SetActive();  // the combos filled
  }
  void TearDown() override
  {
    gHanded.clear();
    ColourPages::TearDown();
  }
  // The control's own handler with the recording class handler behind it.
  LONG_PTR Handle(LONG control, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
  {
    const PageItemRecord* item = ItemOf(control);
    if (item == nullptr || item->handler == nullptr) return -1;
    context_.classDefaultHandler = RecordClassHandler;
    context_.message = static_cast<LONG>(message);
    return item->handler(&context_, message, wParam, lParam, item, item->classData);
  }
  LONG_PTR Click(LONG control) { return Handle(control, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED)); }
  // The page index of the dialog the last WM_COMMAND handed to the class would open; -1 when none was handed.
  LONG OpenedPage() const
  {
    for (auto it = gHanded.rbegin(); it != gHanded.rend(); ++it) {
      if (it->message != WM_COMMAND) continue;
      const SubDialogSpec* dialog = OpenedBy(it->data);
      return dialog != nullptr ? dialog->dialog->pageIndex : 0;
    }
    return -1;
  }
  // The list index of the paper source value, its options' states made, and that option given `state`.
  LONG SetSourceOptionState(LONG value, SHORT state)
  {
    EXPECT_EQ(ctl_EvaluateOptionStates(&context_, ItemOf(SOURCE_CONTROL_COMBO)), 1);
    OptionList* list = sheet_FindOptionList(&context_, kSource);
    EXPECT_NE(list, nullptr);
    if (list == nullptr) return -1;
    BYTE slot[8] = {};
    std::memcpy(slot, &value, sizeof value);
    const LONG index = sheet_FindOptionIndex(list, slot, list->valueType);
    EXPECT_GE(index, 0);
    EXPECT_EQ(sheet_SetOptionDisplayState(dialog_, kSource, index, state), 1);
    return index;
  }
  void SetCapability(DWORD bit) { state_->capabilities.words[bit / kBit] |= 1u << (bit % kBit); }
  std::u16string BoxText(DWORD index)
  {
    WCHAR caption[64] = {};
    WCHAR text[1024] = {};
    UINT style = 0;
    EXPECT_TRUE(plat_GetMessageBox(index, caption, 64, text, 1024, &style, nullptr, nullptr));
    return text;
  }
  // WM_COMMAND messages of button 1003 the page posted to itself, taken from the queue.
  int Posted1003()
  {
    int count = 0;
    MSG msg{};
    while (PeekMessageW(&msg, dialog_, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
      if (LOWORD(msg.wParam) == SOURCE_CONTROL_BUTTON_1003) ++count;
    }
    return count;
  }
};

TEST_F(SourcePage, ManualFeedIsOfferedOnlyWhenItCanBeChosenAndIsNotYet)
{
  struct Case {
    const char* name;
    LONG current;
    SHORT manualState;
    DWORD mayEdit;
    int answer;        // 0: no box expected
    LONG after;
    LONG hiddenBefore; // an option in front of the manual feed hidden, or 0
  };
  const Case cases[] = {
      {"offered, yes", kTray1, 0, 1, IDYES, SOURCE_VALUE_MANUAL_FEED, 0},
      {"offered, yes, tray 2 not listed", kTray1, 0, 1, IDYES, SOURCE_VALUE_MANUAL_FEED, kTray2},
      {"offered, no", kTray1, 0, 1, IDNO, kTray1, 0},
      {"already chosen", SOURCE_VALUE_MANUAL_FEED, 0, 1, 0, SOURCE_VALUE_MANUAL_FEED, 0},
      {"hidden", kTray1, 6, 1, 0, kTray1, 0},
      {"unavailable", kTray1, 1, 1, 0, kTray1, 0},
      {"no edit permission", kTray1, 0, 0, 0, kTray1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat_ResetMessageBoxes();
    gHanded.clear();
    state_->mayEdit = c.mayEdit;
    SetStored(kSource, c.current);
    Reload();
    const LONG index = SetSourceOptionState(SOURCE_VALUE_MANUAL_FEED, c.manualState);
    if (c.hiddenBefore != 0) SetSourceOptionState(c.hiddenBefore, 6);
    if (c.answer != 0) plat_SetMessageBoxScript(&c.answer, 1);
    Click(SOURCE_CONTROL_BUTTON_2832);
    EXPECT_EQ(OpenedPage(), 40) << "dialog 40 opens whatever the answer";
    ASSERT_EQ(plat_GetMessageBoxCount(), c.answer != 0 ? 1u : 0u);
    EXPECT_EQ(Stored(kSource), c.after);
    if (c.answer != 0) {
      const std::u16string text = BoxText(0);
      const size_t first = text.find(u"手差しトレイ");
      ASSERT_NE(first, std::u16string::npos);
      EXPECT_NE(text.find(u"手差しトレイ", first + 1), std::u16string::npos) << "the option given twice";
      EXPECT_NE(text.find(u"給紙方法"), std::u16string::npos);
      // A question, titled and marked as one.
      WCHAR caption[64] = {};
      UINT style = 0;
      ASSERT_TRUE(plat_GetMessageBox(0, caption, 64, nullptr, 0, &style, nullptr, nullptr));
      EXPECT_EQ(std::u16string(caption), u"確認");
      EXPECT_EQ(style & (MB_ICONMASK | MB_TYPEMASK), static_cast<UINT>(MB_ICONQUESTION | MB_YESNO));
    }
    if (c.answer == IDYES) {
      // The combo lists every option that is not hidden: the manual feed's row counts only those in front of it.
      const LONG row = c.hiddenBefore != 0 ? index - 1 : index;
      EXPECT_EQ(SendMessageW(Control(SOURCE_CONTROL_COMBO), CB_GETCURSEL, 0, 0), row);
    }
  }
}

TEST_F(SourcePage, ChosenManualFeedIsConfirmedAndCancelKeepsDialog41Closed)
{
  struct Case {
    const char* name;
    bool bit59;
    LONG current;
    int answer;  // 0: no box expected
    LONG opened;
  };
  const Case cases[] = {
      {"bit 59, manual feed, Cancel", true, SOURCE_VALUE_MANUAL_FEED, IDCANCEL, -1},
      {"bit 59, manual feed, OK", true, SOURCE_VALUE_MANUAL_FEED, IDOK, 41},
      {"bit 59, another tray", true, kTray1, 0, 41},
      // Without bit 59 the automatic source is offered; the sample's list has no such option, so nothing is asked.
      {"no bit 59", false, SOURCE_VALUE_MANUAL_FEED, 0, 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat_ResetMessageBoxes();
    gHanded.clear();
    state_->capabilities = ModelCapabilities{};
    if (c.bit59) SetCapability(59);
    SetStored(kSource, c.current);
    Reload();
    SetSourceOptionState(SOURCE_VALUE_MANUAL_FEED, 0);
    if (c.answer != 0) plat_SetMessageBoxScript(&c.answer, 1);
    const LONG_PTR result = Click(SOURCE_CONTROL_BUTTON_1008);
    EXPECT_EQ(OpenedPage(), c.opened);
    if (c.opened < 0) {
      EXPECT_EQ(result, 0);
    }
    ASSERT_EQ(plat_GetMessageBoxCount(), c.answer != 0 ? 1u : 0u);
    if (c.answer != 0) {
      WCHAR first[300] = {};
      WCHAR second[300] = {};
      ASSERT_GT(LoadStringW(sys_GetResourceModule(), SOURCE_IDS_CONFIRM_FIRST, first, 300), 0);
      ASSERT_GT(LoadStringW(sys_GetResourceModule(), SOURCE_IDS_CONFIRM_SECOND, second, 300), 0);
      EXPECT_EQ(BoxText(0), std::u16string(first) + second);
    }
    EXPECT_EQ(Stored(kSource), c.current);
  }
}

TEST_F(SourcePage, Dialog20OpensByItselfOnlyForTheFirstChangedSettingThatAsks)
{
  struct Case {
    const char* name;
    std::vector<WORD> changed;
    LONG staple, punch, fold;
    int posted;
  };
  const Case cases[] = {
      {"staple 9", {320}, 9, 0, 0, 1},
      {"staple 10", {320}, 10, 0, 0, 1},
      {"staple 3 and punch 5 in one change", {320, 341}, 3, 5, 0, 0},
      {"punch 5", {341}, 0, 5, 0, 1},
      {"punch 4", {341}, 0, 4, 0, 0},
      {"448 set to 6", {448}, 0, 0, 6, 1},
      {"448 unchanged", {18}, 0, 0, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetStored(SOURCE_SETTING_STAPLE, c.staple);
    SetStored(SOURCE_SETTING_PUNCH, c.punch);
    SetStored(SOURCE_SETTING_448, c.fold);
    std::vector<WORD> ids = c.changed;
    ids.push_back(0);
    context_.changedIds = ids.data();
    Handle(SOURCE_CONTROL_BUTTON_1003, PAGE_MSG_REFRESH);
    context_.changedIds = nullptr;
    EXPECT_EQ(Posted1003(), c.posted);
  }
}

TEST_F(SourcePage, Button1004OpensTheDialogOfTheDialListMode)
{
  struct Case {
    std::vector<DWORD> bits;
    LONG page;
    LONG templateId;
    DWORD checkFlag;
  };
  const Case cases[] = {{{}, 21, 534, 0}, {{27}, 37, 867, 1}, {{27, 38}, 48, 3670, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    gHanded.clear();
    state_->capabilities = ModelCapabilities{};
    for (DWORD bit : c.bits) SetCapability(bit);
    Handle(SOURCE_CONTROL_BUTTON_1004, PAGE_MSG_REFRESH);
    Click(SOURCE_CONTROL_BUTTON_1004);
    ASSERT_EQ(gHanded.size(), 2u);
    for (const Handed& h : gHanded) {
      const SubDialogSpec* dialog = OpenedBy(h.data);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(h.item->controlId, SOURCE_CONTROL_BUTTON_1004);
      EXPECT_EQ(dialog->dialog->pageIndex, c.page);
      EXPECT_EQ(dialog->dialog->templateId, c.templateId);
      EXPECT_EQ(dialog->checkFlag, c.checkFlag);
      EXPECT_EQ(dialog->checkSettingId, c.checkFlag != 0 ? 36874 : 0);
    }
  }
}

// Every control of the page's table is on its template (the layout preview as its placeholder, over which the page
// makes it when it opens).
TEST_F(SourcePage, TemplateHoldsEveryControlOfTheTable)
{
  for (DWORD i = 0; i < kPage02Items.itemCount; ++i) {
    const PageItemRecord& item = kPage02Items.items[i];
    SCOPED_TRACE(item.controlId);
    EXPECT_NE(Control(item.handler == pic_LayoutPreviewItemProc ? PREVIEW_PLACEHOLDER : item.controlId), nullptr);
    if (item.labelControlId != PAGE_NONE) {
      EXPECT_NE(Control(item.labelControlId), nullptr);
    }
  }
}

// ---- Device trays -----------------------------------------------------------------------------------------------

// The sample device's two tray reports: A4 and unknown dimensions.
constexpr char kTrayScript[] = "tray 210000 297000 PLAIN|\ntray -1 -1 PLAIN|\n";

class TrayRefresh : public SourcePage {
 protected:
  void SetUp() override
  {
    if (WithDeviceTrays()) {
      // The sample model with the client's capabilities (bit 57 among them).
      for (const char* name : {"MIRELSMP.DDD", "MIRELSMP.DDL"}) {
        std::error_code ec;
        std::filesystem::copy_file(std::string(DEVCFG_CAPS_DIR) + name, driver_.Host() + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
      }
    }
    SourcePage::SetUp();
    if (HasFatalFailure()) return;
    std::error_code ec;
    std::filesystem::copy_file(std::string(DEVCFG_STANDIN_DIR) + "complete/MIRELDC.so", driver_.Host() + "/MIRELDC.so",
                               std::filesystem::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
    std::ofstream(driver_.Host() + "/MIRELDC.DAT", std::ios::binary | std::ios::trunc) << kTrayScript;
    static const char16_t kPort[] = u"IP_192.0.2.10";
    state_->portName = static_cast<WCHAR*>(GlobalAlloc(GPTR, sizeof kPort));
    std::memcpy(state_->portName, kPort, sizeof kPort);
    // Facts 4357 = 4 and 4360 = 2: tray 4 (257) is device tray 1 and tray 3 (2) device tray 2.
    SetStored(4357, 4);
    SetStored(4360, 2);
  }
  virtual bool WithDeviceTrays() const { return true; }
  bool DeviceContacted() const { return std::filesystem::exists(driver_.Host() + "/standin.log"); }
};

class TrayRefreshWithoutBit57 : public TrayRefresh {
 protected:
  bool WithDeviceTrays() const override { return false; }
};

TEST_F(TrayRefresh, DeviceTraysComeInOnlyWithSetting5199On)
{
  const LONG before = Stored(6148);
  const LONG tray3 = Stored(6147);
  SetStored(SOURCE_SETTING_DEVICE_REFRESH, 0);
  EXPECT_EQ(Handle(SOURCE_CONTROL_COMBO, WM_INITDIALOG), 0);
  EXPECT_FALSE(DeviceContacted());
  EXPECT_EQ(Stored(6148), before);

  SetStored(SOURCE_SETTING_DEVICE_REFRESH, 1);
  EXPECT_EQ(pui_RefreshTraysFromDevice(&context_, ItemOf(SOURCE_CONTROL_COMBO)), 1);
  EXPECT_TRUE(DeviceContacted());
  EXPECT_EQ(Stored(6148), 9);     // A4 in tray 4 (257), the high-capacity tray that takes A4 and Letter
  EXPECT_EQ(Stored(6193), 2100);  // its width in tenths of a millimetre
  // Tray 3's (2) answer, unknown dimensions (273), is not one of the papers the model lists for that tray: dropped.
  EXPECT_EQ(Stored(6147), tray3);
}

TEST_F(TrayRefreshWithoutBit57, NoDeviceIsAskedWithoutTheCapability)
{
  SetStored(SOURCE_SETTING_DEVICE_REFRESH, 1);
  EXPECT_EQ(pui_RefreshTraysFromDevice(&context_, ItemOf(SOURCE_CONTROL_COMBO)), 0);
  EXPECT_FALSE(DeviceContacted());
}

// A record of a number setting in its own type and width.
SettingValue NumberRecord(WORD id, WORD type, DWORD size, LONG value)
{
  SettingValue record{id, type, size, {}};
  std::memcpy(record.value, &value, sizeof value);
  return record;
}

TEST_F(SourcePage, DeviceRecordsOfForeignIdsTypesOrValuesAreLeftOut)
{
  const WORD size6145 = TypeOf(6145);
  const WORD type4357 = TypeOf(4357);
  LONG width = 0;
  ASSERT_TRUE(ddm_GetTypeWidth(6145, size6145, &width));
  // A type neither the setting's own nor one it takes in exchange.
  WORD foreignType = DDM_BYTE;
  for (WORD candidate : {DDM_BYTE, DDM_LONG, DDM_SHORT}) {
    BYTE slot[8] = {};
    if (ddm_SetSettingById(6145, session_->current.settings, session_->current.printerData, candidate,
                           candidate == DDM_BYTE ? 1 : candidate == DDM_SHORT ? 2 : 4, slot) == DDM_ERR_TYPE) {
      foreignType = candidate;
      break;
    }
  }
  LONG typeWidth4357 = 0;
  ASSERT_TRUE(ddm_GetTypeWidth(4357, type4357, &typeWidth4357));
  const char16_t* name = u"Heavy glossy";
  // A text that fills the whole field of 6402 and has no room left for its end.
  WORD textType = 0, exchange = 0;
  LONG textWidth = 0, maxBytes = 0;
  BYTE* field = nullptr;
  ULONGLONG offset = 0;
  WORD area = 0;
  ASSERT_EQ(ddm_LookupSetting(6402, &textType, &exchange, &textWidth, &maxBytes, session_->current.settings,
                              session_->current.printerData, &field, &offset, &area),
            DDM_OK);
  const std::u16string filled(static_cast<size_t>(maxBytes) / 2, u'n');
  const char16_t* tooLong = filled.c_str();
  auto text = [](WORD id, const char16_t* t, DWORD size) {
    SettingValue record{id, DDM_WSTR, size, {}};
    std::memcpy(record.value, &t, sizeof t);
    return record;
  };
  SetStored(6145, 1);
  SetStored(6146, 1);
  SetStored(4357, 1);
  SetStored(kSource, kTray1);
  const SettingValue records[] = {
      NumberRecord(6145, size6145, static_cast<DWORD>(width), 9),               // taken
      NumberRecord(kSource, size6145, static_cast<DWORD>(width), kTray2),       // not a tray setting
      NumberRecord(6146, foreignType, 4, 9),                                    // another type
      NumberRecord(6146, size6145, static_cast<DWORD>(width) + 2, 9),           // another size
      NumberRecord(4357, type4357, static_cast<DWORD>(typeWidth4357), 9),       // not among its options
      NumberRecord(4357, type4357, static_cast<DWORD>(typeWidth4357), 2),       // taken
      SettingValue{},                                                           // unused
      text(6401, name, static_cast<DWORD>((std::char_traits<char16_t>::length(name) + 1) * 2)),  // taken
      text(6402, tooLong, static_cast<DWORD>((std::char_traits<char16_t>::length(tooLong) + 1) * 2)),
      text(6403, name, 4),                                                      // size of another text
  };
  EXPECT_EQ(pui_ApplyDeviceTrays(state_->driver, session_->current.settings, session_->current.printerData, records,
                                 static_cast<DWORD>(std::size(records))),
            3u);
  EXPECT_EQ(Stored(6145), 9);
  EXPECT_EQ(Stored(kSource), kTray1);
  EXPECT_EQ(Stored(6146), 1);
  EXPECT_EQ(Stored(4357), 2);
  WORD type = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  ASSERT_EQ(ddm_GetSettingById(6401, session_->current.settings, session_->current.printerData, &type, &size, slot),
            DDM_OK);
  const char16_t* stored = nullptr;
  std::memcpy(&stored, slot, sizeof stored);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(std::u16string(stored), std::u16string(name));
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
