// Helpers the control classes share: notification codes, proposing a value, value types.
#include "ui/core/ctl_shared.h"

#include "settings/option_lists.h"
#include "settings/setting_dictionary.h"
#include "ui/core/item_binding.h"
#include "ui/core/page_engine.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/uiu_fonts.h"
#include "win/commctrl.h"
#include "win/windows.h"

// Gives the control classes one way to read notification codes, to turn a setting value into a
// number and to propose a new value. A proposal goes through sheet_ChangeSettingValue; after a
// change the list of ids is handed to sheet_RecordSettingChange, otherwise it is released here.
UINT ctl_NotifyCode(UINT message, LPARAM lParam)
{
  if (message != WM_NOTIFY || lParam == 0) return 0;
  return reinterpret_cast<const NMHDR*>(lParam)->code;
}

bool ctl_IsPageRefresh(UINT message, LPARAM lParam)
{
  return message == PAGE_MSG_REFRESH || static_cast<int>(ctl_NotifyCode(message, lParam)) == UIU_NOTIFY_REFRESH;
}

int ctl_ProposeValue(ItemContext* context, const PageItemRecord* item, const SettingValue* current,
                     const void* value)
{
  WORD* ids = nullptr;
  const int result = sheet_ChangeSettingValue(context, item, current, value, &ids);
  if (result == BIND_CHANGED) {
    (void)sheet_RecordSettingChange(context, 1, ids, item);
  } else if (ids != nullptr) {
    GlobalFree(ids);
  }
  return result;
}

WORD ctl_ListValueType(const OptionList* list, const SettingValue* value)
{
  // A list with type 0 names no type of its own, so the stored value's type counts.
  if (list != nullptr && list->valueType != 0) return list->valueType;
  return value != nullptr ? value->valueType : 0;
}

LONG ctl_ValueAsInt(const SettingValue* value)
{
  return value != nullptr ? ddm_TypedValueAsInt(value->valueType, value->value) : 0;
}
