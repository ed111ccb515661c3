// A fax sub-dialog of the sample printer's sheet opened from its template in the resource module with its real
// item table, messages pumped as the dialog's owner would, and the user's registry of the model cleared around
// each test.
#pragma once

#include <string>
#include <vector>

#include "settings/model_db.h"
#include "settings/process_services.h"
#include "tests/ui/resource_text.h"
#include "tests/ui/sheet_fixture.h"
#include "settings/option_lists.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_registry.h"
#include "ui/pages/page_items.h"
#include "ui/core/setting_io.h"
#include "ui/fax/fax_registry_lists.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace faxtest {

using U16 = std::u16string;

// The texts of the message boxes shown since the last reset.
inline std::vector<U16> MessageBoxTexts()
{
  std::vector<U16> texts;
  for (DWORD i = 0; i < plat_GetMessageBoxCount(); ++i) {
    // Zeroed for each box, so that a text that can't be fetched shows up as an empty string and
    // not as the previous one.
    WCHAR text[600] = {};
    plat_GetMessageBox(i, nullptr, 0, text, 600, nullptr, nullptr, nullptr);
    texts.emplace_back(text);
  }
  return texts;
}

// Base for tests of one fax dialog. SetUp prepares the sheet, the frame and an empty registry but
// opens nothing; a test first writes its settings and then calls Open. The helpers for the
// controls send the dialog the messages a user would cause and then pump, so that work the dialog
// has posted to itself is done before the test looks at the result.
class FaxDialog : public uitest::FramedSheet {
 protected:
  void SetUp() override
  {
    FramedSheet::SetUp();
    // A failed ASSERT in the base leaves only the base's SetUp, so without this line the code
    // below would go on with a state_ that may not exist.
    if (HasFatalFailure()) return;
    for (WORD selector : {0, 1}) {
      WCHAR* root = nullptr;
      ASSERT_EQ(mdb_GetUserRegistryPath(state_->driver->model, selector, &root), MDB_OK);
      // The path is copied before its block is freed.
      roots_.emplace_back(root);
      mdb_FreeBlock(root);
    }
    // Also cleared before the test, since a run that was broken off never reached its TearDown.
    ClearRegistry();
    MakeFrame();
  }
  void TearDown() override
  {
    // A test may have closed the dialog itself.
    if (dialog_ != nullptr && IsWindow(dialog_)) {
      // As Cancel would: the items give their records back before the dialog goes.
      NMHDR header{dialog_, 0, PSN_RESET};
      SendMessageW(dialog_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
      DestroyWindow(dialog_);
    }
    ClearRegistry();
    FramedSheet::TearDown();
  }
  void ClearRegistry()
  {
    // The result is ignored because a key that was never written can't be deleted.
    for (const U16& root : roots_) (void)RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str());
  }
  // Opens the dialog of the definition with the page's item table.
  void Open(const DialogDefinition& definition, const PageItemTable* table)
  {
    // The registry has to be in place before the dialog is created: WM_INITDIALOG arrives inside
    // CreateDialogParamW, not afterwards.
    const PageDescriptor pages[] = {{definition.pageIndex, table, nullptr}};
    state_->registry = sheet_CreatePageRegistry(pages, 1);
    ASSERT_NE(state_->registry, nullptr);
    dialog_ = CreateDialogParamW(sys_GetResourceModule(), MAKEINTRESOURCEW(definition.templateId), frame_,
                                 definition.dialogProc, reinterpret_cast<LPARAM>(session_));
    ASSERT_NE(dialog_, nullptr);
    ShowWindow(dialog_, SW_SHOW);
    Pump();
  }
  // What showing the dialog tells it (the layer's ShowWindow does not).
  void Shown()
  {
    WINDOWPOS position{dialog_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW};
    SendMessageW(dialog_, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position));
    Pump();
  }
  void Pump()
  {
    MSG msg{};
    // PeekMessageW returns at once when the queue is empty, where GetMessageW would wait and hang
    // the test.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  void Click(int id)
  {
    // The command goes straight to the dialog, so even a disabled button would seem to work; a
    // test that cares has to ask Enabled as well.
    SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog_, id)));
    Pump();
  }
  void Notify(int id, WORD code)
  {
    SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog_, id)));
    Pump();
  }
  void Type(int id, const U16& text)
  {
    // Sets the text without moving the focus. A check the dialog makes on EN_KILLFOCUS has to be
    // triggered separately, for instance with Notify.
    SetDlgItemTextW(dialog_, id, text.c_str());
    Pump();
  }
  U16 Text(int id) const
  {
    WCHAR text[800] = {};
    GetDlgItemTextW(dialog_, id, text, 800);
    return text;
  }
  bool Enabled(int id) const { return IsWindowEnabled(GetDlgItem(dialog_, id)) != FALSE; }
  std::vector<U16> ComboTexts(int id) const
  {
    std::vector<U16> out;
    HWND combo = GetDlgItem(dialog_, id);
    for (LRESULT i = 0; i < SendMessageW(combo, CB_GETCOUNT, 0, 0); ++i) {
      // CB_GETLBTEXT is not told the size of the buffer, so the entries must stay below 300
      // characters.
      WCHAR text[300] = {};
      SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out.emplace_back(text);
    }
    return out;
  }
  // CB_ERR, which is -1, when nothing is selected.
  int Selection(int id) const { return static_cast<int>(SendDlgItemMessageW(dialog_, id, CB_GETCURSEL, 0, 0)); }
  void Choose(int id, int index)
  {
    // CB_SETCURSEL does not notify the parent, so the notification of a user's choice is sent by
    // hand.
    SendDlgItemMessageW(dialog_, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    Notify(id, CBN_SELENDOK);
  }
  void Answers(std::vector<int> answers)
  {
    // Kept in a member because the script is given a pointer; a local vector would be gone before
    // the first box opens.
    answers_ = std::move(answers);
    plat_SetMessageBoxScript(answers_.data(), static_cast<DWORD>(answers_.size()));
  }
  std::vector<U16> Boxes() const { return MessageBoxTexts(); }
  static U16 String(UINT id) { return uitest::FillResourceString(id, {}); }
  U16 SettingText(WORD id, DWORD limit = 300) const { return ui_ReadTextSetting(session_->current.settings, id, limit); }
  void SetText(WORD id, const U16& text, DWORD limit = 300)
  {
    ASSERT_TRUE(ui_WriteTextSetting(session_->current.settings, id, text, limit)) << id;
  }
  LONG Number(WORD id) const
  {
    // A failed read is recorded and gives -1.
    LONG value = -1;
    EXPECT_TRUE(ui_ReadSetting(session_->current.settings, session_->current.printerData, id, &value)) << id;
    return value;
  }
  void SetNumber(WORD id, LONG value)
  {
    ASSERT_TRUE(ui_WriteSettingOwnType(session_->current.settings, session_->current.printerData, id, value)) << id;
  }

  std::vector<U16> roots_;
  std::vector<int> answers_;
  HWND dialog_ = nullptr;
};

}  // namespace faxtest
