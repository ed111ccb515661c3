// The colour page, its monochrome form and the tabs of its sub-sheet opened from their own templates in the
// resource file with their own item tables, on the sample printer's sheet; messages reach the items as the
// engine broadcasts them.
#pragma once

#include <string>
#include <vector>

#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "tests/ui/handler_page.h"
#include "ui/core/page_registry.h"

namespace uitest {

class ColourPages : public HandlerPage {
 protected:
  // A page that was made active lets go of what its lists hold, as the sheet's Cancel does.
  void TearDown() override
  {
    if (activated_) {
      NMHDR header{dialog_, 0, static_cast<UINT>(PSN_RESET)};
      Broadcast(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    }
    if (context_.changedIds != nullptr) GlobalFree(context_.changedIds);  // the engine frees it after a message
    context_.changedIds = nullptr;
    HandlerPage::TearDown();
  }
  // The bytes of a dialog template of the driver's resource file.
  static std::vector<BYTE> TemplateBytes(LONG id)
  {
    HMODULE module = sys_GetResourceModule();
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_DIALOG);
    if (found == nullptr) return {};
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    const DWORD size = SizeofResource(module, found);
    return data != nullptr ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>{};
  }
  void OpenPage(LONG templateId, const PageItemTable& table)
  {
    const std::vector<BYTE> bytes = TemplateBytes(templateId);
    ASSERT_FALSE(bytes.empty()) << "template " << templateId;
    OpenTemplate(std::vector<PageItemRecord>(table.items, table.items + table.itemCount), bytes);
  }
  // Every item as the engine sends it a message.
  LONG_PTR Broadcast(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
  {
    return sheet_BroadcastToItems(&context_, message, wParam, lParam, items_.data(),
                                  static_cast<LONG>(items_.size()), 0);
  }
  // A message for one control's item, as the engine routes WM_COMMAND.
  LONG_PTR Send(LONG control, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
  {
    const PageItemRecord* item = ItemOf(control);
    if (item == nullptr) return -1;
    context_.classDefaultHandler = ctl_LookUpClassHandler(item->controlClass);
    context_.message = static_cast<LONG>(message);
    const ItemHandler handler = item->handler != nullptr ? item->handler : context_.classDefaultHandler;
    return handler != nullptr ? handler(&context_, message, wParam, lParam, item, item->classData) : 0;
  }
  LONG_PTR SetActive()
  {
    activated_ = true;
    NMHDR header{dialog_, 0, static_cast<UINT>(PSN_SETACTIVE)};
    return Broadcast(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  }
  // Stored values changed behind the page: read again as the page's refresh would.
  void Reload()
  {
    const auto count = static_cast<LONG>(items_.size());
    ASSERT_EQ(sheet_LoadBindingValues(&context_, items_.data(), count), 1);
    ASSERT_EQ(sheet_RefreshItemSelections(&context_, items_.data(), count), 1);
  }
  WORD ActiveSetting(LONG control) { return LOWORD(sheet_GetActiveSettingId(dialog_, ItemOf(control))); }
  std::u16string Text(LONG control)
  {
    WCHAR text[512] = {};
    GetDlgItemTextW(dialog_, control, text, 512);
    return text;
  }
  HWND Control(LONG control) { return GetDlgItem(dialog_, control); }
  WORD TypeOf(WORD id)
  {
    WORD type = 0;
    LONG size = 0;
    BYTE slot[8] = {};
    (void)ddm_GetSettingById(id, session_->current.settings, session_->current.printerData, &type, &size, slot);
    return type;
  }

  bool activated_ = false;
};

}  // namespace uitest
