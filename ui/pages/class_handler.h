// The page's own item handlers pass a message on to the default handler of the item's control class.
#pragma once

#include "ui/core/page_tables.h"
#include "ui/core/sheet_accessors.h"

// The class default handler's answer for the message, 0 when the context names none.
inline LONG_PTR dlg_RunClassHandler(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const PageItemRecord* item, const void* classData)
{
  const ItemHandler handler = sheet_GetClassDefaultHandler(context);
  return handler != nullptr ? handler(context, message, wParam, lParam, item, classData) : 0;
}
