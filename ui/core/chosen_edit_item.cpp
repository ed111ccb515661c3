// The per-thread copies of the edit items whose handlers choose their EditSpec.
#include "ui/core/chosen_edit_item.h"

#include <cstddef>

namespace {

// More than the items whose handlers choose their EditSpecs; the last copy serves any item beyond them.
constexpr size_t kCopies = 32;

// A copy is the item's by its handler and control, not by the table record's address: a page laid out again
// from a copy of its table finds the same copy.
struct Copy {
  bool used;
  ItemHandler handler;
  LONG controlId;
  ChosenEditItem chosen;
};

// Plain data only: no destructor is registered for it, so a module holding it unloads as any other.
thread_local Copy tCopies[kCopies] = {};

}  // namespace

ChosenEditItem& ctl_ChosenEditItem(const PageItemRecord& item, const EditSpec& spec)
{
  Copy* copy = &tCopies[kCopies - 1];
  for (Copy& c : tCopies) {
    if (!c.used || (c.handler == item.handler && c.controlId == item.controlId)) {
      copy = &c;
      break;
    }
  }
  copy->used = true;
  copy->handler = item.handler;
  copy->controlId = item.controlId;
  ChosenEditItem& chosen = copy->chosen;
  chosen.spec = spec;
  chosen.cell = &chosen.spec;
  chosen.item = item;
  chosen.item.classData = &chosen.cell;
  return chosen;
}

LONG_PTR ctl_RunEditWithSpec(ItemHandler classHandler, const EditSpec& spec, ItemContext* context, UINT message,
                             WPARAM wParam, LPARAM lParam, const PageItemRecord* item)
{
  if (classHandler == nullptr || item == nullptr) return 0;
  ChosenEditItem& chosen = ctl_ChosenEditItem(*item, spec);
  return classHandler(context, message, wParam, lParam, &chosen.item, &chosen.cell);
}
