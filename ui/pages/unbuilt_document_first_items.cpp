// Until the pages below are built they have no items.
#include "ui/pages/page_items.h"

const PageItemTable kPage01Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage55Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage22Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage42Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage43Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage44Items = {nullptr, 0, 0, nullptr, nullptr, 0};
