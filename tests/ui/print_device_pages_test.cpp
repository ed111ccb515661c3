// The print build's device pages on their templates of the sample printer: page 6's automatic retrieval switch
// and command without a reachable device, the switch dropped with the device address, the first shown tray at each
// activation and a device answer applied only where it may go; the switches of pages 5 and 46 with the forms
// database box that needs an emulation section; the feature list of page 13 without the fax options' features.
#include "ui/print/print_device_pages.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "settings/devmode_emulation.h"
#include "settings/driver_context.h"
#include "settings/setting_dictionary.h"
#include "settings/trace_log.h"
#include "tests/ui/colour_pages.h"
#include "ui/pages/device_options_page.h"
#include "ui/pages/feature_page.h"
#include "ui/pages/page_items.h"
#include "win/gdi_raster.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

class PrintDevicePage : public uitest::ColourPages {
 protected:
  void SetText(WORD id, const std::u16string& text)
  {
    const LPCWSTR value = text.c_str();
    BYTE slot[8] = {};
    std::memcpy(slot, &value, sizeof value);
    ASSERT_TRUE(ddm_SetSettingTyped(id, session_->current.settings, session_->current.printerData,
                                    static_cast<LONG>((text.size() + 1) * sizeof(WCHAR)), DDM_WSTR, slot));
  }
  std::u16string TextOf(WORD id)
  {
    WORD type = 0;
    LONG size = 0;
    BYTE slot[8] = {};
    EXPECT_EQ(ddm_GetSettingById(id, session_->current.settings, session_->current.printerData, &type, &size, slot),
              DDM_OK);
    LPCWSTR text = nullptr;
    std::memcpy(&text, slot, sizeof text);
    return text != nullptr ? text : u"";
  }
  // A click on a check box as the user makes it: the box toggles, then the page hears of it.
  LONG_PTR Click(LONG control)
  {
    HWND box = Control(control);
    SendMessageW(box, BM_SETCHECK, SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED,
                 0);
    return Send(control, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED), reinterpret_cast<LPARAM>(box));
  }
  // A refresh of the page after a change of `id`.
  void Changed(WORD id)
  {
    if (context_.changedIds != nullptr) GlobalFree(context_.changedIds);
    context_.changedIds = static_cast<WORD*>(GlobalAlloc(GPTR, 2 * sizeof(WORD)));
    context_.changedIds[0] = id;
    Broadcast(PAGE_MSG_REFRESH, 0, reinterpret_cast<LPARAM>(context_.changedIds));
  }
  SHORT DisplayState(WORD id)
  {
    SHORT state = -1;
    DWORD detail = 0;
    EXPECT_EQ(sheet_GetSettingDisplayState(dialog_, id, &state, &detail), 1);
    return state;
  }
  static SettingValue Record(WORD id, WORD type, LONG value)
  {
    SettingValue record{id, type, 0, {}};
    LONG width = 0;
    EXPECT_TRUE(ddm_GetTypeWidth(id, type, &width));
    record.size = static_cast<DWORD>(width);
    EXPECT_TRUE(ddm_StoreSettingValue(type, record.value, &value));
    return record;
  }
  static SettingValue TextRecord(WORD id, const char16_t* text)
  {
    SettingValue record{id, DDM_WSTR, static_cast<DWORD>((std::char_traits<char16_t>::length(text) + 1) * 2), {}};
    std::memcpy(record.value, &text, sizeof text);
    return record;
  }
};

class PrintOptionsPage : public PrintDevicePage {
 protected:
  void SetUp() override
  {
    PrintDevicePage::SetUp();
    if (HasFatalFailure()) return;
    OpenPage(503, kPage06PrintItems);
  }
};

// No device-configuration library in the driver folder: no device answers. The check box cannot be switched on;
// the command button leaves the switch as it was; the device's address and community name stay for the next try.
TEST_F(PrintOptionsPage, ARetrievalThatFailsKeepsTheDeviceAndLeavesTheSwitchToItsBox)
{
  struct Case {
    const char* name;
    LONG control;
    LONG switchBefore;
    LONG switchAfter;
  };
  const Case cases[] = {
      {"checking the automatic retrieval box", PRINT_DEVICE_CONTROL_AUTO_RETRIEVAL, 0, 0},
      {"the command button with the switch on", OPTIONS_CONTROL_GET_INFO, 1, 1},
      {"the command button with the switch off", OPTIONS_CONTROL_GET_INFO, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetStored(PRINT_DEVICE_SETTING_AUTO_RETRIEVAL, c.switchBefore);
    SetText(ADC_ID_NETWORK_ADDRESS, u"192.0.2.10");
    SetText(ADC_ID_COMMUNITY_NAME, u"s3cr3t");
    Reload();
    SetActive();
    ASSERT_EQ(IsDlgButtonChecked(dialog_, PRINT_DEVICE_CONTROL_AUTO_RETRIEVAL) == BST_CHECKED, c.switchBefore != 0);
    if (c.control == PRINT_DEVICE_CONTROL_AUTO_RETRIEVAL) {
      EXPECT_EQ(Click(c.control), 0);
    } else {
      (void)Send(c.control, WM_COMMAND, MAKEWPARAM(c.control, BN_CLICKED));
    }
    EXPECT_EQ(Stored(PRINT_DEVICE_SETTING_AUTO_RETRIEVAL), c.switchAfter);
    EXPECT_EQ(IsDlgButtonChecked(dialog_, PRINT_DEVICE_CONTROL_AUTO_RETRIEVAL) == BST_CHECKED, c.switchAfter != 0);
    EXPECT_EQ(TextOf(ADC_ID_NETWORK_ADDRESS), u"192.0.2.10");
    EXPECT_EQ(TextOf(ADC_ID_COMMUNITY_NAME), u"s3cr3t");
  }
}

TEST_F(PrintOptionsPage, TheSwitchCannotStayOnWithoutADeviceAddress)
{
  struct Case {
    const char* name;
    std::u16string address;
    WORD changed;
    LONG switchAfter;
    std::u16string addressAfter;
  };
  const Case cases[] = {
      {"an installed option changed: the address is forgotten", u"192.0.2.10", 4099, 0, u""},
      {"a tray's paper changed: the address is forgotten", u"192.0.2.10", 6145, 0, u""},
      {"another setting changed: the device is kept", u"192.0.2.10", 265, 1, u"192.0.2.10"},
      {"no address known", u"", 265, 0, u""},
  };
  SetActive();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetStored(PRINT_DEVICE_SETTING_AUTO_RETRIEVAL, 1);
    SetText(ADC_ID_NETWORK_ADDRESS, c.address);
    Changed(c.changed);
    EXPECT_EQ(Stored(PRINT_DEVICE_SETTING_AUTO_RETRIEVAL), c.switchAfter);
    EXPECT_EQ(TextOf(ADC_ID_NETWORK_ADDRESS), c.addressAfter);
  }
}

TEST_F(PrintOptionsPage, EachActivationChoosesTheFirstTrayTheListShows)
{
  // The sample's trays in list order: values 1, 3, 2, 257, 261.
  struct Case {
    const char* name;
    LONG chosenBefore;
    std::vector<SHORT> states;  // of the first options
    LONG chosen;
  };
  const Case cases[] = {
      {"another tray was chosen", 257, {}, 1},
      {"the first tray hidden", 1, {DISPLAY_HIDDEN}, 3},
      {"the first dimmed, the second hidden", 1, {DISPLAY_DISABLED, DISPLAY_HIDDEN}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetStored(OPTIONS_SETTING_TRAY, c.chosenBefore);
    Reload();
    SetActive();
    for (LONG i = 0; i < static_cast<LONG>(c.states.size()); ++i) {
      ASSERT_EQ(sheet_SetOptionDisplayState(dialog_, OPTIONS_SETTING_TRAY, i, c.states[static_cast<size_t>(i)]), 1);
    }
    NMHDR header{dialog_, 0, static_cast<UINT>(PSN_SETACTIVE)};
    EXPECT_EQ(Send(OPTIONS_CONTROL_TRAYS, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header)), 0);
    EXPECT_EQ(Stored(OPTIONS_SETTING_TRAY), c.chosen);
    EXPECT_EQ(SendMessageW(Control(OPTIONS_CONTROL_TRAYS), LB_GETCURSEL, 0, 0), 0);
    for (LONG i = 0; i < static_cast<LONG>(c.states.size()); ++i) {
      ASSERT_EQ(sheet_SetOptionDisplayState(dialog_, OPTIONS_SETTING_TRAY, i, DISPLAY_SHOWN), 1);
    }
  }
}

// Every tray the list shows has its papers in the paper combo, the tray's paper chosen: the lists the page
// rebuilds at each activation come from the sample model. The high-capacity tray and the side tray are installed,
// so that the list shows their trays.
TEST_F(PrintOptionsPage, EachTrayOfTheListShowsItsPapers)
{
  SetStored(4362, 1);
  SetStored(4108, 1);
  struct Case {
    LONG tray;    // chosen in the list: the sample's trays in list order
    WORD paper;
    LONG papers;  // entries of the combo
    const char16_t* chosen;
  };
  const Case cases[] = {
      {1, 6145, 10, u"A4"}, {3, 6146, 10, u"A4"}, {2, 6147, 10, u"A3"},
      {257, 6148, 2, u"レター"}, {261, 6149, 10, u"A4"},
  };
  SetActive();
  HWND list = Control(OPTIONS_CONTROL_TRAYS);
  HWND combo = Control(OPTIONS_CONTROL_PAPER);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << "tray " << c.tray);
    SendMessageW(list, LB_SETCURSEL, i, 0);
    (void)Send(OPTIONS_CONTROL_TRAYS, WM_COMMAND, MAKEWPARAM(OPTIONS_CONTROL_TRAYS, LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list));
    ASSERT_EQ(Stored(OPTIONS_SETTING_TRAY), c.tray);
    // The first tray is chosen by the activation already; each other choice refreshes the page as the engine does.
    if (i > 0) {
      ASSERT_EQ(context_.changedItem, ItemOf(OPTIONS_CONTROL_TRAYS));
      Broadcast(PAGE_MSG_REFRESH, 0, reinterpret_cast<LPARAM>(context_.changedIds));
    }
    EXPECT_EQ(ActiveSetting(OPTIONS_CONTROL_PAPER), c.paper);
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), c.papers);
    const LRESULT chosen = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    ASSERT_GE(chosen, 0);
    WCHAR name[64] = {};
    ASSERT_LT(SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(chosen), 0), 64);
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(chosen), reinterpret_cast<LPARAM>(name));
    EXPECT_EQ(std::u16string(name), c.chosen);
  }
}

// The automatic retrieval switch shows its whole text with its access key beside the box.
TEST_F(PrintOptionsPage, TheRetrievalSwitchsTextFitsItsBox)
{
  SetActive();
  HWND box = Control(PRINT_DEVICE_CONTROL_AUTO_RETRIEVAL);
  ASSERT_TRUE(IsWindowVisible(box));
  const std::u16string text = Text(PRINT_DEVICE_CONTROL_AUTO_RETRIEVAL);
  ASSERT_NE(text.find(u"トレイ情報を更新する"), std::u16string::npos) << "the switch's text";
  RECT client{};
  ASSERT_TRUE(GetClientRect(box, &client));
  HDC dc = GetDC(box);
  ASSERT_NE(dc, nullptr);
  HGDIOBJ kept = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(box, WM_GETFONT, 0, 0)));
  RECT measured{0, 0, 0, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured, DT_SINGLELINE | DT_CALCRECT);
  SelectObject(dc, kept);
  ReleaseDC(box, dc);
  constexpr LONG kBoxAndGap = 13 + 4;  // the check box square and the gap before its text, pixels
  EXPECT_GT(measured.right, 0);
  EXPECT_LE(measured.right - measured.left, client.right - client.left - kBoxAndGap);
}

TEST_F(PrintOptionsPage, AnAnswerIsAppliedWithoutTheFaxChecksOnlyWhereDeviceAnswersMayGo)
{
  SetActive();
  const LONG source = Stored(265);
  const LONG kit = Stored(OPTIONS_SETTING_FAX_KIT);
  const LONG memory = Stored(4355);
  const LONG disk = Stored(OPTIONS_SETTING_HARD_DISK);
  // The first records say no memory and no hard disk: the fax build refuses such an answer with 4638.
  SettingValue options[] = {Record(4355, TypeOf(4355), memory == 0 ? 1 : 0),
                            Record(OPTIONS_SETTING_HARD_DISK, TypeOf(4099), disk == 0 ? 1 : 0),
                            Record(265, TypeOf(265), 4),                                // not an option
                            Record(OPTIONS_SETTING_FAX_KIT, TypeOf(4125), 77)};        // not offered
  SettingValue trays[] = {Record(265, TypeOf(265), 4), Record(6220, TypeOf(6220), 9)};
  DeviceConfigResult result{};
  result.optionCount = static_cast<DWORD>(std::size(options));
  result.options = options;
  result.trayCount = static_cast<DWORD>(std::size(trays));
  result.trays = trays;
  EXPECT_EQ(pui_ApplyDeviceAnswer(&context_, ItemOf(OPTIONS_CONTROL_GET_INFO), &result), 1);
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
  EXPECT_EQ(Stored(4355), memory == 0 ? 1 : 0);
  EXPECT_EQ(Stored(OPTIONS_SETTING_HARD_DISK), disk == 0 ? 1 : 0);
  EXPECT_EQ(Stored(265), source);
  EXPECT_EQ(Stored(OPTIONS_SETTING_FAX_KIT), kit);
  EXPECT_EQ(Stored(6220), 9);
}

TEST_F(PrintOptionsPage, TheCommunityNameOfAnAnswerIsNeverTraced)
{
  const std::filesystem::path folder = driver_.HostPath(u"C:\\Windows\\System32\\spool\\DEBUG_LOG\\WIN2000");
  std::filesystem::create_directories(folder);
  std::ofstream(driver_.Host() + "/mirel.cfg", std::ios::binary | std::ios::trunc) << "[LOG]\nLog=0xFF\n";
  (void)trc_ReloadSettings();
  SetActive();
  // Offered as an installable option (left out, with a trace line) and as another setting, and as the identity
  // record itself.
  SettingValue options[] = {TextRecord(ADC_ID_COMMUNITY_NAME, u"s3cr3t")};
  SettingValue others[] = {TextRecord(ADC_ID_COMMUNITY_NAME, u"s3cr3t")};
  SettingValue community = TextRecord(ADC_ID_COMMUNITY_NAME, u"s3cr3t");
  DeviceConfigResult result{};
  result.communityName = &community;
  result.optionCount = 1;
  result.options = options;
  result.otherCount = 1;
  result.others = others;
  EXPECT_EQ(pui_ApplyDeviceAnswer(&context_, ItemOf(OPTIONS_CONTROL_GET_INFO), &result), 1);
  std::string traces;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::ifstream file(entry.path(), std::ios::binary);
    traces += std::string(std::istreambuf_iterator<char>(file), {});
  }
  std::filesystem::remove(driver_.Host() + "/mirel.cfg");
  (void)trc_ReloadSettings();
  EXPECT_NE(traces.find("device record 8212"), std::string::npos) << "the trace is written";
  EXPECT_EQ(traces.find("s3cr3t"), std::string::npos);
}

// ---- Pages 5 and 46 ------------------------------------------------------------------------------------------------

struct DevicePageCase {
  const char* name;
  LONG templateId;
  const PageItemTable* table;
};
void PrintTo(const DevicePageCase& page, std::ostream* out) { *out << page.name; }

// Pages 5 and 46 share their switches.
class PrintIdentityPages : public PrintDevicePage, public testing::WithParamInterface<DevicePageCase> {
 protected:
  void SetUp() override
  {
    PrintDevicePage::SetUp();
    if (HasFatalFailure()) return;
    OpenPage(GetParam().templateId, *GetParam().table);
  }
};

TEST_P(PrintIdentityPages, TheirSwitchesWriteSettings5200To5203)
{
  struct Switch {
    LONG control;
    WORD setting;
  };
  const Switch switches[] = {{PRINT_DEVICE_CONTROL_5203, PRINT_DEVICE_SETTING_5203},
                             {PRINT_DEVICE_CONTROL_5200, PRINT_DEVICE_SETTING_5200},
                             {PRINT_DEVICE_CONTROL_FORMS_DATABASE, PRINT_DEVICE_SETTING_FORMS_DATABASE}};
  for (const Switch& s : switches) SetStored(s.setting, 0);
  SetStored(PRINT_DEVICE_SETTING_5202, 0);
  Reload();
  SetActive();
  for (const Switch& s : switches) {
    SCOPED_TRACE(s.control);
    for (const LONG expected : {1, 0}) {
      EXPECT_EQ(Click(s.control), 0);
      EXPECT_EQ(Stored(s.setting), expected);
      Reload();  // as the page's refresh after the change
    }
  }
  // Combo 3483: the second option, "Black only".
  HWND combo = Control(PRINT_DEVICE_CONTROL_5202);
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  (void)Send(PRINT_DEVICE_CONTROL_5202, WM_COMMAND, MAKEWPARAM(PRINT_DEVICE_CONTROL_5202, CBN_SELENDOK),
             reinterpret_cast<LPARAM>(combo));
  EXPECT_EQ(Stored(PRINT_DEVICE_SETTING_5202), 1);
}

TEST_P(PrintIdentityPages, TheFormsDatabaseBoxNeedsAnEmulationSection)
{
  DmeMap* const map = state_->driver->dme;
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(cfg_IsDmeActive(map), 1) << "the sample configuration has an emulation section";
  struct Case {
    const char* name;
    DmeMap* dme;
    SHORT state;
  };
  const Case cases[] = {{"without", nullptr, DISPLAY_HIDDEN}, {"with the section", map, DISPLAY_SHOWN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_->driver->dme = c.dme;
    SetActive();
    state_->driver->dme = map;
    EXPECT_EQ(DisplayState(PRINT_DEVICE_SETTING_FORMS_DATABASE), c.state);
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, PrintIdentityPages,
                         testing::Values(DevicePageCase{"page5", 501, &kPage05PrintItems},
                                         DevicePageCase{"page46", 3580, &kPage46PrintItems}),
                         [](const testing::TestParamInfo<DevicePageCase>& info) { return info.param.name; });

// ---- Page 13 -------------------------------------------------------------------------------------------------------

TEST(PrintFeatureList, ListsNeither1859Nor1860)
{
  const PageItemRecord* list = nullptr;
  for (DWORD i = 0; i < kPage13Items.itemCount; ++i) {
    if (kPage13Items.items[i].controlId == FEATURE_LIST) list = &kPage13Items.items[i];
  }
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->handler, dlg_FeatureListPrintProc);
  std::vector<WORD> ids;
  for (LONG i = 0; i < list->bindingCount; ++i) ids.push_back(list->bindings[i].settingId);
  ASSERT_EQ(ids.size(), 45u);
  EXPECT_EQ(ids.front(), 457);
  for (const WORD fax : {1859, 1860}) {
    EXPECT_EQ(std::find(ids.begin(), ids.end(), fax), ids.end()) << fax;
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
