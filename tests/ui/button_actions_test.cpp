// Push-button actions on a page of the sample printer: restore defaults through the class handler, the stamp
// file chooser with its limits, path macros and the documents a button may open. Built into the tests of both
// user-interface builds.
#include <fstream>
#include <string>
#include <vector>

#include "settings/setting_descriptors.h"
#include "tests/ui/page_dialog.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/button_actions.h"
#include "ui/core/item_binding.h"
#include "ui/core/page_registry.h"
#include "ui/core/sheet_accessors.h"
#include "win/commdlg.h"
#include "win/shell.h"

namespace {

constexpr WORD kOrientation = 7;
constexpr WORD kPathSetting = 374;  // a text setting of 258 characters
constexpr SettingBinding kOrientationBinding[] = {{kOrientation, BIND_EVAL_ALL_OPTIONS}};

class ButtonActions : public uitest::SheetOnSample {
 protected:
  void SetUp() override
  {
    SheetOnSample::SetUp();
    plat_ResetMessageBoxes();
    plat_ResetChoosers();
    plat_ResetShellExecute();
    items_ = {PageItemRecord{1001, 1, kOrientationBinding, CTL_CLASS_COMBO, nullptr, nullptr, PAGE_NONE, PAGE_NONE,
                             nullptr}};
    table_ = PageItemTable{items_.data(), static_cast<DWORD>(items_.size()), 0, nullptr, nullptr, 0};
    const PageDescriptor pages[] = {{uitest::kTestPageIndex, &table_, nullptr}};
    state_->registry = sheet_CreatePageRegistry(pages, 1);
    ASSERT_NE(state_->registry, nullptr);
    ASSERT_EQ(sheet_InitItemContext(&context_, page_, nullptr, uitest::kTestPageIndex, WM_COMMAND,
                                    PAGE_KIND_SUBDIALOG),
              1);
    ASSERT_EQ(sheet_BindPageItems(page_, &context_, session_, items_.data(), 1), 1);
  }
  void TearDown() override
  {
    (void)sheet_ReleasePageBindings(&context_, items_.data(), 1);
    if (context_.changedIds != nullptr) GlobalFree(context_.changedIds);
    SheetOnSample::TearDown();
  }
  std::u16string TextSetting(WORD id)
  {
    WORD type = 0;
    LONG size = 0;
    BYTE slot[8] = {};
    EXPECT_EQ(ddm_GetSettingById(id, session_->current.settings, session_->current.printerData, &type, &size, slot),
              DDM_OK);
    const WCHAR* text = nullptr;
    std::memcpy(&text, slot, sizeof text);
    return text != nullptr ? std::u16string(text) : std::u16string();
  }
  static std::u16string BoxText(DWORD index)
  {
    WCHAR text[512] = {};
    EXPECT_TRUE(plat_GetMessageBox(index, nullptr, 0, text, 512, nullptr, nullptr, nullptr));
    return text;
  }

  std::vector<PageItemRecord> items_;
  PageItemTable table_{};
  ItemContext context_{};
};

TEST_F(ButtonActions, RestoreDefaultsThroughTheClassHandler)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[8] = {};
  ASSERT_EQ(ddm_GetSettingDefault(state_->driver, kOrientation, &type, &size, slot), DDM_DEFAULT_FOUND);
  const LONG standard = ddm_TypedValueAsInt(type, slot);
  uitest::SetSetting(session_->current.settings, kOrientation, standard == 1 ? 2 : 1);
  const ButtonSpec spec{BUTTON_ACTION_DEFAULTS, nullptr};
  const PageItemRecord button{PAGE_CONTROL_DEFAULTS, 0, nullptr, CTL_CLASS_PUSH_BUTTON, nullptr, &spec,
                              PAGE_NONE,             PAGE_NONE, nullptr};
  EXPECT_EQ(ctl_PushButtonProc(&context_, WM_COMMAND, PAGE_CONTROL_DEFAULTS, 0, &button, &spec), 0);
  EXPECT_EQ(uitest::SettingOf(session_->current.settings, kOrientation), standard);
  EXPECT_EQ(context_.actionResult, 1);
  EXPECT_EQ(context_.actionInProgress, 0);
  ASSERT_EQ(context_.changeStatus, 1);
  ASSERT_NE(context_.changedIds, nullptr);
  EXPECT_EQ(context_.changedIds[0], kOrientation);
  // Nothing reset without a page table: the action fails and the settings stay.
  ItemContext bare{};
  ASSERT_EQ(sheet_InitItemContext(&bare, page_, nullptr, 57, WM_COMMAND, PAGE_KIND_SUBDIALOG), 1);
  uitest::SetSetting(session_->current.settings, kOrientation, standard == 1 ? 2 : 1);
  EXPECT_EQ(ctl_RestoreDefaultsResolvingConflicts(&bare, &button), 1);
  EXPECT_EQ(bare.changedIds, nullptr);
  EXPECT_NE(uitest::SettingOf(session_->current.settings, kOrientation), standard);
}

TEST_F(ButtonActions, StampChooserLimits)
{
  // The stamp chooser: names of at most 8 bytes, folders of 127, the extension dropped.
  FileDialogSpec stamp{PAGE_NONE, 0,         8,         127,       0,       448,  0,    0,       PAGE_NONE, 0,
                       PAGE_NONE, -1,        PAGE_NONE, nullptr,   0,       kPathSetting,      0,    0x2c,    nullptr,
                       nullptr};
  const ButtonSpec spec{BUTTON_ACTION_OPEN_FILE, &stamp};
  const PageItemRecord button{1200, 0, nullptr, CTL_CLASS_PUSH_BUTTON, nullptr, &spec, PAGE_NONE, PAGE_NONE, nullptr};
  plat_ScriptFileChooser(u"C:\\stamps\\ninechars.bmp");
  plat_ScriptFileChooser(u"C:\\stamps\\eightchr.bmp");
  EXPECT_EQ(ctl_RunFileDialog(page_, &context_, &button, &spec), BUTTON_DONE);
  EXPECT_EQ(plat_GetChooserCount(), 2u);
  ASSERT_EQ(plat_GetMessageBoxCount(), 1u);
  EXPECT_EQ(BoxText(0), u"フォルダ名は 127 バイト (全角 63 文字) 以内、ファイル名は 8 バイト以内で指定してください。");
  EXPECT_EQ(TextSetting(kPathSetting), u"eightchr");
  DWORD flags = 0;
  ASSERT_TRUE(plat_GetChooser(0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, &flags));
  EXPECT_EQ(flags, FILE_DEFAULT_FLAGS);
  EXPECT_EQ(FILE_DEFAULT_FLAGS, 0x20805u);

  // Without the name check the setting's own limit still refuses a longer name instead of cutting it; the
  // user then cancels.
  plat_ResetMessageBoxes();
  stamp.checkFlags = FILE_DROP_EXTENSION;
  plat_ScriptFileChooser(u"C:\\stamps\\ninechars.bmp");
  plat_ScriptFileChooser(nullptr);
  EXPECT_EQ(ctl_RunFileDialog(page_, &context_, &button, &spec), BUTTON_CANCELLED);
  EXPECT_EQ(plat_GetMessageBoxCount(), 1u);
  EXPECT_EQ(TextSetting(kPathSetting), u"eightchr");

  // Through the class handler an accepted choice records the change of the name setting.
  plat_ScriptFileChooser(u"C:\\stamps\\other.bmp");
  EXPECT_EQ(ctl_PushButtonProc(&context_, WM_COMMAND, 1200, 0, &button, &spec), 0);
  EXPECT_EQ(context_.actionResult, BUTTON_DONE);
  ASSERT_EQ(context_.changeStatus, 1);
  EXPECT_EQ(context_.changedIds[0], kPathSetting);
  EXPECT_EQ(context_.changedIds[1], 0);
}

TEST_F(ButtonActions, PathMacros)
{
  WCHAR system[261] = {};
  ASSERT_GT(GetSystemDirectoryW(system, 261), 0u);
  BYTE folder[600] = {};
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, folder, sizeof folder, &needed));
  const std::u16string sys(system);
  const std::u16string driver = std::u16string(reinterpret_cast<const WCHAR*>(folder)) + u"\\3";
  struct Case {
    std::u16string text;
    bool ok;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"%SYSTEM%\\stamps", true, sys + u"\\stamps"},
      {u"%ICM%", true, sys + u"\\Spool\\Drivers\\Color"},
      {u"%DRIVER%\\stamp", true, driver + u"\\stamp"},
      {u"C:\\plain", true, u"C:\\plain"},
      {u"%%", false, u""},
      {u"%system%", false, u""},          // names compare exactly
      {u"%TEMP%", false, u""},
      {u"%SYSTEM", false, u""},           // not closed
      {u"%SYSTEM%\\" + std::u16string(260, u'x'), false, u""},  // longer than a path may be
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.begin() + std::min<size_t>(c.text.size(), 20)));
    WCHAR* out = nullptr;
    EXPECT_EQ(ctl_ExpandPathMacros(c.text.c_str(), &out), c.ok ? 1 : 0);
    EXPECT_EQ(out != nullptr ? std::u16string(out) : std::u16string(), c.expected);
    if (out != nullptr) GlobalFree(out);
  }
}

TEST_F(ButtonActions, OnlyDocumentsInsideTheDriverFolderOpen)
{
  std::ofstream(driver_.Host() + "/manual.pdf") << "document";
  std::ofstream(driver_.Host() + "/tool.exe") << "program";
  const std::u16string folder = std::u16string(PLAT_SPOOL_DRIVER_FOLDER);
  struct Case {
    std::u16string path;
    bool opens;
  };
  const Case cases[] = {
      {u"manual.pdf", true},
      {folder + u"\\manual.pdf", true},
      {u"tool.exe", false},                          // a program
      {u"missing.pdf", false},
      {u"..\\manual.pdf", false},                    // outside the folder once made canonical
      {folder + u"\\..\\3\\manual.pdf", true},
      {u"http://example.invalid/manual.pdf", false},  // an address
      {u"\\\\server\\share\\manual.pdf", false},
      {u"C:\\Windows\\manual.pdf", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    WCHAR canonical[261] = {};
    EXPECT_EQ(ctl_IsOpenableDocument(c.path.c_str(), canonical, 261), c.opens ? 1 : 0);
  }
}

}  // namespace
