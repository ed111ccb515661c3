// The fax build's options and trays page on its own template of the sample printer: the tray combos following the
// tray selector, the paper-type name, the fax kit's follow-up, the question on leaving, a device answer applied
// only where it may go, and the tray rows read whole in the list.
#include "ui/pages/device_options_page.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "settings/setting_dictionary.h"
#include "tests/ui/colour_pages.h"
#include "ui/core/tray_list.h"
#include "ui/pages/page_items.h"
#include "win/gdi_raster.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

class OptionsPage : public uitest::ColourPages {
 protected:
  void SetUp() override
  {
    ColourPages::SetUp();
    if (HasFatalFailure()) return;
    OpenPage(503, kPage06Items);
  }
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
  // A refresh of the page after a change of `id`.
  void Changed(WORD id)
  {
    if (context_.changedIds != nullptr) GlobalFree(context_.changedIds);
    context_.changedIds = static_cast<WORD*>(GlobalAlloc(GPTR, 2 * sizeof(WORD)));
    context_.changedIds[0] = id;
    Broadcast(PAGE_MSG_REFRESH, 0, reinterpret_cast<LPARAM>(context_.changedIds));
  }
  LONG_PTR Leave()
  {
    NMHDR header{dialog_, 0, static_cast<UINT>(PSN_KILLACTIVE)};
    const PageItemRecord& check = items_[0];
    return check.handler(&context_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header), &check, check.classData);
  }
  std::u16string BoxText(DWORD index)
  {
    WCHAR text[512] = {};
    EXPECT_TRUE(plat_GetMessageBox(index, nullptr, 0, text, 512, nullptr, nullptr, nullptr));
    return text;
  }
  std::u16string Resource(UINT id)
  {
    WCHAR text[512] = {};
    EXPECT_GT(LoadStringW(sys_GetResourceModule(), id, text, 512), 0);
    return text;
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
};

TEST_F(OptionsPage, TrayCombosBindThePositionsOfTheChosenTray)
{
  struct Case {
    const char* name;
    LONG tray;
    WORD paper, orientation, type, media;
  };
  const Case cases[] = {
      {"tray 1", 1, 6145, 6160, 6175, 6295},
      {"tray 273", 273, 6220, 6235, 6250, 6310},
      {"tray 274", 274, 6221, 6236, 6251, 6311},
      {"a value not in the table keeps the last bindings", 999, 6221, 6236, 6251, 6311},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetStored(OPTIONS_SETTING_TRAY, c.tray);
    SetActive();
    EXPECT_EQ(ActiveSetting(OPTIONS_CONTROL_PAPER), c.paper);
    EXPECT_EQ(ActiveSetting(OPTIONS_CONTROL_ORIENTATION), c.orientation);
    EXPECT_EQ(ActiveSetting(OPTIONS_CONTROL_TYPE), c.type);
    EXPECT_EQ(ActiveSetting(OPTIONS_CONTROL_MEDIA), c.media);
  }
}

// The automatic retrieval switch belongs to the print build: the fax build's page opens without it and keeps it
// hidden through its refreshes.
TEST_F(OptionsPage, TheRetrievalSwitchIsNeverShown)
{
  SetActive();
  EXPECT_FALSE(IsWindowVisible(Control(OPTIONS_CONTROL_HIDDEN)));
  Changed(OPTIONS_SETTING_TRAY);
  EXPECT_FALSE(IsWindowVisible(Control(OPTIONS_CONTROL_HIDDEN)));
}

TEST_F(OptionsPage, PaperTypeNameShowsTheCustomNameDisabled)
{
  struct Case {
    const char* name;
    LONG type;
    SHORT typeState;  // of the tray's paper type setting
    WORD bound;
    std::u16string shown;
    bool visible;
  };
  SetText(6403, u"Thick blue");
  const Case cases[] = {
      {"custom type 15", 15, DISPLAY_SHOWN, 6403, u"Thick blue", true},
      {"plain type 3", 3, DISPLAY_SHOWN, OPTIONS_SETTING_NO_NAME, u"", true},
      {"paper type hidden", 15, DISPLAY_HIDDEN, 6403, u"Thick blue", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetStored(OPTIONS_SETTING_TRAY, 1);
    SetStored(6175, c.type);
    // The sample model lists no paper types: the state a model's list would give.
    ASSERT_NE(sheet_AddSettingState(dialog_, 6175, 0), nullptr);
    ASSERT_EQ(sheet_SetSettingDisplayState(dialog_, 6175, c.typeState), 1);
    Reload();
    SetActive();
    EXPECT_EQ(ActiveSetting(OPTIONS_CONTROL_TYPE_NAME), c.bound);
    EXPECT_EQ(Text(OPTIONS_CONTROL_TYPE_NAME), c.shown);
    EXPECT_EQ(IsWindowVisible(Control(OPTIONS_CONTROL_TYPE_NAME)) != FALSE, c.visible);
    if (c.visible) {
      EXPECT_FALSE(IsWindowEnabled(Control(OPTIONS_CONTROL_TYPE_NAME)));
    }
  }
}

TEST_F(OptionsPage, FaxKitSwitchedOffEmptiesTheDialSettings)
{
  SetActive();
  LONG kit = 0;
  ASSERT_TRUE(sheet_FindItemBinding(ItemOf(OPTIONS_CONTROL_LIST), OPTIONS_SETTING_FAX_KIT, &kit));
  ASSERT_EQ(sheet_SetActiveBindingIndex(dialog_, ItemOf(OPTIONS_CONTROL_LIST), kit), 1);
  for (const LONG value : {1, 0}) {
    SCOPED_TRACE(value);
    SetText(OPTIONS_SETTING_DIAL_FIRST, u"123");
    SetText(OPTIONS_SETTING_DIAL_SECOND, u"45");
    SetStored(OPTIONS_SETTING_FAX_KIT, value);
    Changed(OPTIONS_SETTING_FAX_KIT);
    ASSERT_EQ(ActiveSetting(OPTIONS_CONTROL_VALUE), OPTIONS_SETTING_FAX_KIT);
    EXPECT_EQ(TextOf(OPTIONS_SETTING_DIAL_FIRST), value != 0 ? u"123" : u"");
    EXPECT_EQ(TextOf(OPTIONS_SETTING_DIAL_SECOND), value != 0 ? u"45" : u"");
  }
}

TEST_F(OptionsPage, LeavingWithoutAFaxOptionAsksAndCancelStays)
{
  struct Case {
    const char* name;
    LONG kit, internet;
    int answer;  // 0: no question
    LONG_PTR stays;
  };
  const Case cases[] = {
      {"fax kit installed", 1, 0, 0, 0},
      {"internet fax installed", 0, 1, 0, 0},
      {"neither, OK", 0, 0, IDOK, 0},
      {"neither, Cancel", 0, 0, IDCANCEL, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat_ResetMessageBoxes();
    SetStored(OPTIONS_SETTING_FAX_KIT, c.kit);
    SetStored(OPTIONS_SETTING_INTERNET_FAX, c.internet);
    if (c.answer != 0) plat_SetMessageBoxScript(&c.answer, 1);
    EXPECT_EQ(Leave(), c.stays);
    ASSERT_EQ(plat_GetMessageBoxCount(), c.answer != 0 ? 1u : 0u);
    if (c.answer != 0) {
      EXPECT_EQ(BoxText(0), Resource(OPTIONS_IDS_NO_FAX_OPTION));
    }
  }
}

// A retrieval that reads no device (here no library answers) says so once and keeps the address and community
// name found before for the next try: the address was emptied without a word.
TEST_F(OptionsPage, ARetrievalThatReadsNoDeviceSaysSoAndKeepsTheAddress)
{
  SetActive();
  SetText(ADC_ID_NETWORK_ADDRESS, u"192.168.0.10");
  SetText(ADC_ID_COMMUNITY_NAME, u"office");
  Changed(ADC_ID_NETWORK_ADDRESS);
  plat_ResetMessageBoxes();
  const PageItemRecord* button = ItemOf(OPTIONS_CONTROL_GET_INFO);
  HWND control = GetDlgItem(dialog_, OPTIONS_CONTROL_GET_INFO);
  (void)button->handler(&context_, WM_COMMAND, MAKEWPARAM(OPTIONS_CONTROL_GET_INFO, BN_CLICKED),
                        reinterpret_cast<LPARAM>(control), button, button->classData);
  ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
  EXPECT_EQ(BoxText(0), Resource(OPTIONS_IDS_NO_DEVICE_OPTIONS));
  EXPECT_EQ(TextOf(ADC_ID_NETWORK_ADDRESS), u"192.168.0.10");
  EXPECT_EQ(TextOf(ADC_ID_COMMUNITY_NAME), u"office");
  WCHAR shown[64] = {};
  GetDlgItemTextW(dialog_, OPTIONS_CONTROL_ADDRESS, shown, 64);
  EXPECT_EQ(std::u16string(shown), u"192.168.0.10");
}

TEST_F(OptionsPage, AnswerWithoutADeviceIsRefusedWith4638AndAppliesNoOption)
{
  SetActive();
  SetStored(OPTIONS_SETTING_HARD_DISK, 0);
  SettingValue options[] = {Record(4355, TypeOf(4355), 0), Record(OPTIONS_SETTING_HARD_DISK, TypeOf(4099), 1)};
  DeviceConfigResult result{};
  result.optionCount = 2;
  result.options = options;
  EXPECT_EQ(dlg_ApplyDeviceAnswer(&context_, ItemOf(OPTIONS_CONTROL_GET_INFO), &result), 0);
  ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
  EXPECT_EQ(BoxText(0), Resource(OPTIONS_IDS_NO_DEVICE_OPTIONS));
  EXPECT_EQ(Stored(OPTIONS_SETTING_HARD_DISK), 0);
}

TEST_F(OptionsPage, AnswerReachesOnlyItsOwnSettingsWithValuesTheyOffer)
{
  SetActive();
  const LONG kit = Stored(OPTIONS_SETTING_FAX_KIT);
  const LONG internet = Stored(OPTIONS_SETTING_INTERNET_FAX);
  const LONG source = Stored(265);
  const LONG paper = Stored(6220);
  // The first record names the device; then a foreign setting, a value the option does not offer, a value in
  // another type, and a good option; among the trays a foreign setting and a good tray record.
  SettingValue options[] = {Record(4355, TypeOf(4355), 2), Record(265, TypeOf(265), 4),
                            Record(OPTIONS_SETTING_FAX_KIT, TypeOf(4125), 77),
                            SettingValue{OPTIONS_SETTING_FAX_KIT, DDM_WSTR, sizeof(WCHAR), {}},
                            Record(OPTIONS_SETTING_INTERNET_FAX, TypeOf(4142), internet == 0 ? 1 : 0)};
  const LPCWSTR text = u"";
  std::memcpy(options[3].value, &text, sizeof text);
  SettingValue trays[] = {Record(265, TypeOf(265), 4), Record(6220, TypeOf(6220), 9)};
  DeviceConfigResult result{};
  result.optionCount = static_cast<DWORD>(std::size(options));
  result.options = options;
  result.trayCount = static_cast<DWORD>(std::size(trays));
  result.trays = trays;
  EXPECT_EQ(dlg_ApplyDeviceAnswer(&context_, ItemOf(OPTIONS_CONTROL_GET_INFO), &result), 1);
  EXPECT_EQ(Stored(265), source);
  EXPECT_EQ(Stored(OPTIONS_SETTING_FAX_KIT), kit);
  EXPECT_EQ(Stored(OPTIONS_SETTING_INTERNET_FAX), internet == 0 ? 1 : 0);
  EXPECT_NE(paper, 9);
  EXPECT_EQ(Stored(6220), 9);
}

void RecordLine(void* context, const char* line) { static_cast<std::vector<std::string>*>(context)->push_back(line); }

// Every tray of the sample is read whole in the page's tray list as the template lays it out: its paper (size
// and orientation) and its paper type are drawn, none cut to the ellipsis.
TEST_F(OptionsPage, TrayRowsAreReadWholeInTheList)
{
  SetActive();
  HWND list = GetDlgItem(dialog_, OPTIONS_CONTROL_TRAYS);
  ASSERT_NE(list, nullptr);
  const PageItemRecord* item = ItemOf(OPTIONS_CONTROL_TRAYS);
  ASSERT_NE(item, nullptr);
  RECT client{};
  ASSERT_TRUE(GetClientRect(list, &client));
  const auto rows = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  ASSERT_GT(rows, 1);
  WCHAR ellipsis[16] = {};
  ASSERT_GT(LoadStringW(sys_GetResourceModule(), TRAY_STRING_ELLIPSIS, ellipsis, 16), 0);
  char narrow[64] = {};
  ASSERT_GT(WideCharToMultiByte(CP_UTF8, 0, ellipsis, -1, narrow, sizeof narrow, nullptr, nullptr), 0);
  for (int row = 0; row < rows; ++row) {
    SCOPED_TRACE(row);
    // The list hands its rows a DC with its own font, as here.
    HDC dc = GetDC(list);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0)));
    std::vector<std::string> lines;
    plat_SetDcRecorder(dc, RecordLine, &lines);
    DRAWITEMSTRUCT draw{};
    draw.CtlType = ODT_LISTBOX;
    draw.CtlID = OPTIONS_CONTROL_TRAYS;
    draw.itemID = static_cast<UINT>(row);
    draw.itemAction = ODA_DRAWENTIRE;
    draw.hwndItem = list;
    draw.hDC = dc;
    draw.rcItem = RECT{0, 0, client.right, 16};
    EXPECT_EQ(ctl_DrawTrayRow(&context_, item, &draw, TRAY_ROW_LIST, 2, 1), 1);
    plat_SetDcRecorder(dc, nullptr, nullptr);
    SelectObject(dc, previous);
    ReleaseDC(list, dc);
    int drawn = 0;
    for (const std::string& line : lines) {
      if (line.rfind("DrawTextW \"", 0) != 0) continue;
      const size_t close = line.find('"', 11);
      int left = 0, top = 0, right = 0, bottom = 0;
      unsigned format = 0;
      // Only the texts drawn, not their measuring (DT_CALCRECT).
      if (std::sscanf(line.c_str() + close + 1, " %d %d %d %d %u", &left, &top, &right, &bottom, &format) != 5 ||
          format != DT_NOPREFIX) {
        continue;
      }
      const std::string text = line.substr(11, close - 11);
      ++drawn;
      EXPECT_EQ(text.find(narrow), std::string::npos) << text;
    }
    EXPECT_GE(drawn, 3) << "the tray, its paper and its paper type";
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
