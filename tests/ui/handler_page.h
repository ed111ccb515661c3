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
#include "settings/setting_dictionary.h"
#include "ui/core/item_binding.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_registry.h"
#include "ui/core/sheet_accessors.h"
#include "win/commctrl.h"
#include "win/windows.h"

namespace uitest {

// The control an item of the class is shown with on a test page: window class and style; `other` for the
// classes without a control of their own.
struct ControlKind {
  std::u16string className;
  DWORD style;
};
inline ControlKind ItemControlKind(WORD controlClass, const ControlKind& other)
{
  switch (controlClass) {
    case CTL_CLASS_EDIT: return {u"EDIT", ES_AUTOHSCROLL | WS_TABSTOP};
    case CTL_CLASS_COMBO: return {u"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL};
    case CTL_CLASS_LIST: return {u"LISTBOX", LBS_NOTIFY | LBS_HASSTRINGS | LBS_USETABSTOPS};
    case CTL_CLASS_SPIN: return {u"msctls_updown32", UDS_ARROWKEYS};
    case CTL_CLASS_RADIO: return {u"BUTTON", BS_AUTORADIOBUTTON};
    case CTL_CLASS_CHECK_BOX: return {u"BUTTON", BS_AUTOCHECKBOX};
    case CTL_CLASS_PUSH_BUTTON: return {u"BUTTON", BS_PUSHBUTTON};
    default: return other;
  }
}

// How TableControls lays a table out.
struct TableLayout {
  ControlKind other{u"STATIC", 0};  // the control of an item of no class listed above
  LONG width = 80;
  bool labels = true;  // the items' labels, as statics after their items
  std::vector<LONG> statics;  // more statics after the table's controls
};

// The table's controls one under the other, each id once (10 units high, lists 60).
inline std::vector<PlacedControl> TableControls(const PageItemTable& table, const TableLayout& layout = {})
{
  std::vector<PlacedControl> controls;
  LONG y = 0;
  auto place = [&](LONG id, const ControlKind& kind, LONG height) {
    if (id == PAGE_NONE) return;
    for (const auto& placed : controls) {
      if (placed.id == id) return;
    }
    controls.push_back({id, kind.className, kind.style, {4, y, layout.width, height}});
    y += height + 2;
  };
  const ControlKind label{u"STATIC", 0};
  for (DWORD i = 0; i < table.itemCount; ++i) {
    const PageItemRecord& item = table.items[i];
    place(item.controlId, ItemControlKind(item.controlClass, layout.other), item.controlClass == CTL_CLASS_LIST ? 60 : 10);
    if (layout.labels) place(item.labelControlId, label, 10);
  }
  for (LONG id : layout.statics) place(id, label, 10);
  return controls;
}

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
  // Every item of the table on controls laid out by TableControls.
  void OpenTable(const PageItemTable& table, const TableLayout& layout = {})
  {
    Open(std::vector<PageItemRecord>(table.items, table.items + table.itemCount), TableControls(table, layout));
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
  const PageItemRecord* ItemOf(LONG control) const
  {
    for (const PageItemRecord& item : items_) {
      if (item.controlId == control) return &item;
    }
    return nullptr;
  }
  bool Enabled(LONG control) { return IsWindowEnabled(GetDlgItem(dialog_, control)) != FALSE; }
  // The text of a message box the page showed, by its index among those shown.
  static std::u16string BoxText(DWORD index)
  {
    WCHAR text[1024] = {};
    EXPECT_TRUE(plat_GetMessageBox(index, nullptr, 0, text, 1024, nullptr, nullptr, nullptr));
    return text;
  }
  // A text setting read from, or written where it is stored (the session's settings or printer data).
  std::u16string StoredText(WORD id)
  {
    WORD type = 0;
    LONG size = 0;
    BYTE slot[kDdmValueSlotBytes] = {};
    if (ddm_GetSettingById(id, session_->current.settings, session_->current.printerData, &type, &size, slot) != 0) {
      ADD_FAILURE() << "setting " << id;
      return u"?";
    }
    const WCHAR* text = nullptr;
    std::memcpy(&text, slot, sizeof text);
    return text != nullptr ? text : u"";
  }
  void SetStoredText(WORD id, const std::u16string& text)
  {
    const WCHAR* pointer = text.c_str();
    BYTE slot[kDdmValueSlotBytes] = {};
    std::memcpy(slot, &pointer, sizeof pointer);
    ASSERT_EQ(ddm_SetSettingById(id, session_->current.settings, session_->current.printerData, DDM_WSTR,
                                 static_cast<LONG>((text.size() + 1) * sizeof(WCHAR)), slot),
              0)
        << id;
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
