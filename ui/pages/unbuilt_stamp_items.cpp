// Until the pages below are built they have no items.
#include "ui/pages/page_items.h"

const PageItemTable kPage17Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage18Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage19Items = {nullptr, 0, 0, nullptr, nullptr, 0};
