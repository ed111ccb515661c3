// The per-thread copies of the edit items whose handlers choose their EditSpec.
#include "ui/core/chosen_edit_item.h"

#include <cstddef>

namespace {

// More than the items of every page that chooses its edit specs; the last copy serves any item beyond them.
constexpr size_t kCopies = 64;

struct Copy {
  const PageItemRecord* source;
  ChosenEditItem chosen;
};

// Plain data only: no destructor is registered for it, so a module holding it unloads as any other.
thread_local Copy tCopies[kCopies] = {};

}  // namespace

ChosenEditItem& ctl_ChosenEditItem(const PageItemRecord& item, const EditSpec& spec)
{
  Copy* copy = &tCopies[kCopies - 1];
  for (Copy& c : tCopies) {
    if (c.source == &item || c.source == nullptr) {
      copy = &c;
      break;
    }
  }
  copy->source = &item;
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
