// An edit item run with an EditSpec its handler chooses for the message (a limit or rule that depends on the
// sheet) instead of the one of its table.
#pragma once

#include "ui/core/edit_item.h"
#include "ui/core/page_tables.h"
#include "win/types.h"

struct SheetState;

// The item handed to the edit class with a copy of the EditSpec: the edit class reads its rules from the item's
// class data and compares items by address (the item being typed in against the one refreshed), so each item (its
// handler and control) has one copy per sheet, set again from the EditSpec at every message.
struct ChosenEditItem {
  PageItemRecord item;
  const EditSpec* cell;  // the item's class data: the address of EditSpec
  EditSpec spec;
  NumberFormat format;  // the copy of the EditSpec's number format that `spec` points to (when it has one)
};

// The sheet's copy for the item's handler and control, holding the item, the EditSpec and its number format (the
// edit class may write the digits it shows there); its class data is the cell. Null without a sheet state or memory.
ChosenEditItem* ctl_ChosenEditItem(SheetState* state, const PageItemRecord& item, const EditSpec& spec);
// Frees the sheet's copies (at the release of the sheet state).
void ctl_FreeChosenEditItems(SheetState* state);

// The class handler run on the sheet's copy of the item with the EditSpec chosen for this message.
LONG_PTR ctl_RunEditWithSpec(ItemHandler classHandler, const EditSpec& spec, ItemContext* context, UINT message,
                             WPARAM wParam, LPARAM lParam, const PageItemRecord* item);
