// Until the pages below are built they have no items.
#include "ui/pages/page_items.h"

const PageItemTable kPage03Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage03MonoItems = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage11Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage26Items = {nullptr, 0, 0, nullptr, nullptr, 0};
const PageItemTable kPage27Items = {nullptr, 0, 0, nullptr, nullptr, 0};
