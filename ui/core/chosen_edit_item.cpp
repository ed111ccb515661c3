// The copies of the edit items whose handlers choose their EditSpec, kept by the sheet they belong to.
#include "ui/core/chosen_edit_item.h"

#include <memory>
#include <new>
#include <vector>

#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"

namespace {

// A copy is the item's by its handler and control, not by the table record's address: a page laid out again
// from a copy of its table finds the same copy. Each copy has its own block, so its address lasts while the
// sheet adds others.
struct Copy {
  ItemHandler handler;
  LONG controlId;
  ChosenEditItem chosen;
};

struct ChosenEditList {
  std::vector<std::unique_ptr<Copy>> copies;
};

void Fill(ChosenEditItem& chosen, const PageItemRecord& item, const EditSpec& spec)
{
  chosen.spec = spec;
  if (spec.numberFormat != nullptr) {
    chosen.format = *spec.numberFormat;
    chosen.spec.numberFormat = &chosen.format;
  }
  chosen.cell = &chosen.spec;
  chosen.item = item;
  chosen.item.classData = &chosen.cell;
}

}  // namespace

ChosenEditItem* ctl_ChosenEditItem(SheetState* state, const PageItemRecord& item, const EditSpec& spec)
{
  if (state == nullptr) return nullptr;
  auto* list = static_cast<ChosenEditList*>(state->chosenEditItems);
  if (list == nullptr) {
    list = new (std::nothrow) ChosenEditList;
    if (list == nullptr) return nullptr;
    state->chosenEditItems = list;
  }
  Copy* copy = nullptr;
  for (const std::unique_ptr<Copy>& c : list->copies) {
    if (c->handler == item.handler && c->controlId == item.controlId) {
      copy = c.get();
      break;
    }
  }
  if (copy == nullptr) {
    std::unique_ptr<Copy> made(new (std::nothrow) Copy{item.handler, item.controlId, {}});
    if (made == nullptr) return nullptr;
    copy = made.get();
    list->copies.push_back(std::move(made));
  }
  Fill(copy->chosen, item, spec);
  return &copy->chosen;
}

void ctl_FreeChosenEditItems(SheetState* state)
{
  if (state == nullptr) return;
  delete static_cast<ChosenEditList*>(state->chosenEditItems);
  state->chosenEditItems = nullptr;
}

LONG_PTR ctl_RunEditWithSpec(ItemHandler classHandler, const EditSpec& spec, ItemContext* context, UINT message,
                             WPARAM wParam, LPARAM lParam, const PageItemRecord* item)
{
  if (classHandler == nullptr || item == nullptr) return 0;
  SheetState* state = context != nullptr ? sheet_GetPageState(context->pageWindow) : nullptr;
  ChosenEditItem* chosen = ctl_ChosenEditItem(state, *item, spec);
  // Without a sheet the copy lasts for this message only.
  ChosenEditItem local;
  if (chosen == nullptr) {
    Fill(local, *item, spec);
    chosen = &local;
  }
  return classHandler(context, message, wParam, lParam, &chosen->item, &chosen->cell);
}
