// A page of the sample printer for the tests of the shared item handlers and the tray rows: controls placed at
// given dialog-unit rectangles, the items bound as set-active binds them, messages through the page's dialog
// procedure, and option lists made by hand for settings the sample model has no feature for.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "joboutput/keyed_list.h"
#include "settings/option_lists.h"
#include "tests/ui/page_dialog.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/item_binding.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_registry.h"
#include "ui/core/sheet_accessors.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace uitest {

inline PageItemRecord HandlerItem(LONG control, const SettingBinding* bindings, LONG count, WORD controlClass,
                                  ItemHandler handler, const void* data)
{
  return PageItemRecord{control, count, bindings, controlClass, handler, data, PAGE_NONE, PAGE_NONE, nullptr};
}

// A list of {value, text} options of the shape put into the cache of the window's sheet for `id`, with one
// reference, as the model would build it.
inline void PutCachedList(HWND window, WORD id, WORD shape, WORD valueType,
                          std::initializer_list<std::pair<LONG, std::u16string>> options)
{
  auto* list = static_cast<OptionList*>(GlobalAlloc(GPTR, sizeof(OptionList)));
  ASSERT_NE(list, nullptr);
  list->id = id;
  list->shape = shape;
  list->valueType = valueType;
  list->count = static_cast<LONG>(options.size());
  list->items = static_cast<OptionItem*>(GlobalAlloc(GPTR, options.size() * sizeof(OptionItem)));
  LONG i = 0;
  for (const auto& [value, text] : options) {
    OptionItem& item = list->items[i++];
    std::memcpy(item.value, &value, sizeof value);
    item.text = static_cast<WCHAR*>(GlobalAlloc(GPTR, (text.size() + 1) * sizeof(WCHAR)));
    std::memcpy(item.text, text.data(), text.size() * sizeof(WCHAR));
  }
  auto* entry = static_cast<OptionCacheEntry*>(GlobalAlloc(GPTR, sizeof(OptionCacheEntry)));
  entry->settingId = id;
  entry->list = list;
  entry->references = 1;
  ASSERT_TRUE(lst_AddHead(sheet_GetOptionListCache(window), id, 0xFFFF, entry));
}

class HandlerPage : public SheetOnSample {
 protected:
  void SetUp() override
  {
    SheetOnSample::SetUp();
    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&init);
    plat_ResetMessageBoxes();
    const PageDescriptor pages[] = {{kTestPageIndex, &table_, nullptr}};
    state_->registry = sheet_CreatePageRegistry(pages, 1);
    ASSERT_NE(state_->registry, nullptr);
    frame_ = MakeWindow(u"sheet", nullptr);
    ASSERT_NE(frame_, nullptr);
    MoveWindow(frame_, 0, 0, 800, 600, FALSE);  // room for every control, so that all of them are drawn
  }
  void TearDown() override
  {
    if (bound_) (void)sheet_ReleasePageBindings(&context_, items_.data(), static_cast<LONG>(items_.size()));
    // The ids of the last change the items recorded, which the engine would free after its refresh.
    if (context_.changedIds != nullptr) GlobalFree(context_.changedIds);
    context_.changedIds = nullptr;
    if (dialog_ != nullptr) DestroyWindow(dialog_);
    if (frame_ != nullptr) DestroyWindow(frame_);
    plat_ResetMessageBoxes();
    SheetOnSample::TearDown();
  }
  void Open(std::vector<PageItemRecord> items, const std::vector<PlacedControl>& controls)
  {
    OpenTemplate(std::move(items), PlacedTemplate(controls));
  }
  // The same with a template's bytes (a page's own template from the resource file, for instance).
  void OpenTemplate(std::vector<PageItemRecord> items, const std::vector<BYTE>& bytes)
  {
    items_ = std::move(items);
    table_ = PageItemTable{items_.data(), static_cast<DWORD>(items_.size()), 0, nullptr, nullptr, 0};
    *sheet_GetPageTableCopy(page_, kTestPageIndex) = table_;
    dialog_ = plat_CreateDialogFromResource(nullptr, bytes.data(), static_cast<DWORD>(bytes.size()), frame_,
                                            TestPageProc<PAGE_KIND_SUBDIALOG>, 0);
    ASSERT_NE(dialog_, nullptr);
    ASSERT_TRUE(sheet_AttachSession(dialog_, session_));
    state_->currentPage = kTestPageIndex;
    ShowWindow(frame_, SW_SHOW);
    ShowWindow(dialog_, SW_SHOW);
    ASSERT_EQ(sheet_InitItemContext(&context_, dialog_, frame_, kTestPageIndex, 0, PAGE_KIND_SUBDIALOG), 1);
    const auto count = static_cast<LONG>(items_.size());
    ASSERT_EQ(sheet_BindPageItems(dialog_, &context_, session_, items_.data(), count), 1);
    bound_ = true;
    ASSERT_EQ(sheet_LoadBindingValues(&context_, items_.data(), count), 1);
    ASSERT_EQ(sheet_RefreshItemSelections(&context_, items_.data(), count), 1);
  }
  INT_PTR Command(LONG control, WORD code = BN_CLICKED)
  {
    return TestPageProc<PAGE_KIND_SUBDIALOG>(dialog_, WM_COMMAND, MAKEWPARAM(control, code),
                                             reinterpret_cast<LPARAM>(GetDlgItem(dialog_, control)));
  }
  // The message to every item of the page, as the engine broadcasts it; a notification by its code.
  LONG_PTR Broadcast(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
  {
    context_.message = static_cast<LONG>(message);
    return sheet_BroadcastToItems(&context_, message, wParam, lParam, items_.data(),
                                  static_cast<LONG>(items_.size()), 0);
  }
  LONG_PTR Notify(UINT code)
  {
    NMHDR header{dialog_, 0, code};
    return Broadcast(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  }
  LONG Stored(WORD id) { return SettingOf(session_->current.settings, id, session_->current.printerData); }
  void SetStored(WORD id, LONG value) { SetSetting(session_->current.settings, id, value, session_->current.printerData); }
  // A list of {value, text} options in the sheet's cache for `id`, with one reference, as the model would
  // build it.
  void PutOptionList(WORD id, WORD valueType, std::initializer_list<std::pair<LONG, std::u16string>> options)
  {
    PutCachedList(page_, id, 1, valueType, options);
  }

  std::vector<PageItemRecord> items_;
  PageItemTable table_{};
  ItemContext context_{};
  HWND frame_ = nullptr;
  HWND dialog_ = nullptr;
  bool bound_ = false;
};

}  // namespace uitest
