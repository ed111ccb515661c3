// Until the pages below are built they have no items.
#include "ui/pages/page_items.h"

// Defines eight constant page tables with null pointers and zero numbers, so that references to
// them link; a namespace-scope const is visible to other sources only if an earlier declaration,
// such as one from the include, says extern.
const PageItemTable kPage10Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage20Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage21Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage37Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage38Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage40Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage41Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage48Items = {nullptr, 0, 0, nullptr, nullptr, 0};
