// The page lists of the property sheets, their alternates and insertions, the expanded list and the tabs'
// PROPSHEETPAGEW records; also the pages' descriptors with their item tables (a page whose controls are not
// built yet has a plain template and no item table, or an empty one).
#include "ui/core/sheet_pages.h"

#include <cstring>

#include "settings/driver_context.h"
#include "ui/core/page_engine.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_state.h"
#include "ui/core/uiu_values.h"
#include "ui/pages/device_id_pages.h"
#include "ui/pages/device_options_page.h"
#include "ui/pages/document_first_page.h"
#include "ui/pages/page_items.h"
#include "ui/pages/stamp_page.h"
#include "win/windows.h"
#if defined(MIREL_BUILD_PRINT)
#include "ui/print/paper_source_page.h"
#include "ui/print/print_device_pages.h"
#endif
#if defined(MIREL_BUILD_FAX)
#include "ui/fax/fax_page.h"
#endif

namespace {

// A tab's dialog procedure: the message looked up in the engine's table for sheet pages and dispatched with the
// page's index.
template <LONG Index>
INT_PTR SheetPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  // The lookup must fill `handler` before the dispatch; `slot` is handed over because the lookup
  // has that output, and nothing here reads it afterwards. Returning 0 for a message without a
  // handler tells the dialog manager that it was not processed, so its default handling runs.
  SlotHandler handler = nullptr;
  int slot = PAGE_SLOT_NONE;
  if (!sheet_LookUpMessageHandler(message, wParam, lParam, PAGE_KIND_SHEET, &handler, &slot)) return 0;
  return sheet_DispatchPageMessage(page, message, wParam, lParam, Index, PAGE_KIND_SHEET, handler);
}

// The tabs that need no handler of their own: every message goes through the engine's table.
constexpr DLGPROC dlg_ColorPageProc = SheetPageProc<3>;
// Each distinct index instantiates a separate function. That is how the page index reaches the
// engine, since a DLGPROC has no parameter for it. The number must equal the pageIndex in the
// page's definition, here 13 in kFeatureDefinition.
constexpr DLGPROC dlg_FeaturePageProc = SheetPageProc<13>;
#if !defined(MIREL_BUILD_FAX)
constexpr DLGPROC dlg_Page52Proc = SheetPageProc<52>;
#endif

// The page of a sub-dialog: its index and item table, no sheet-page definition.
constexpr PageDescriptor SubPage(LONG index, const PageItemTable* table = nullptr)
{
  // The null definition is what marks a sub-dialog page. sheet_CollectDialogDefinitions skips such
  // entries, so they get no tab, and SubPageCount gives 0 for them, so sub-pages do not nest.
  return PageDescriptor{index, table, nullptr};
}

// The length comes from the array's type, so adding a sub-page to a table updates the count in its
// definition by itself. A plain pointer does not compile here.
template <size_t N>
constexpr DWORD CountOf(const PageDescriptor (&)[N])
{
  return static_cast<DWORD>(N);
}

// ---- Sheet pages and their sub-dialog pages ----------------------------------------------------------------

#if defined(MIREL_BUILD_FAX)
constexpr LONG kTemplateDocumentFirst = 4701;
constexpr DLGPROC kDocumentFirstProc = dlg_PaperPageProc;
constexpr LONG kTemplateDeviceOptions = 4702;
constexpr LONG kTemplateDeviceOptionsAlt = 4703;
// A real string id makes sheet_BuildPropertyPages set PSP_USETITLE for page 6. The other branch
// gives PAGE_NONE under the same name, so kDeviceSettingsDefinition can be written once for both
// builds.
constexpr LONG kTitleDeviceSettings = 4623;  // page 6's tab title
constexpr DLGPROC kDeviceOptionsProc = dlg_IdentityPageProc;
constexpr DLGPROC kDeviceOptionsAltProc = dlg_IdentityAltPageProc;
const PageItemTable* const kDeviceOptionsItems = &kPage05Items;
const PageItemTable* const kDeviceOptionsAltItems = &kPage46Items;
#else
constexpr LONG kTemplateDocumentFirst = 520;
constexpr DLGPROC kDocumentFirstProc = dlg_PaperPageProc;
constexpr LONG kTemplateDocumentSecond = 521;
constexpr LONG kTemplatePrintFaxOptions = 517;
constexpr LONG kTemplateDeviceOptions = 501;
constexpr LONG kTemplateDeviceOptionsAlt = 3580;
constexpr LONG kTitleDeviceSettings = PAGE_NONE;  // page 6's title comes from its template
constexpr DLGPROC kDeviceOptionsProc = dlg_IdentityPageProc;
constexpr DLGPROC kDeviceOptionsAltProc = dlg_IdentityAltPageProc;
const PageItemTable* const kDeviceOptionsItems = &kPage05PrintItems;
const PageItemTable* const kDeviceOptionsAltItems = &kPage46PrintItems;
#endif
constexpr LONG kTemplateColour = 505;
constexpr LONG kTemplateColourMono = 537;
constexpr LONG kTemplateStamps = 524;
constexpr LONG kTemplateFeatures = 504;
constexpr LONG kTemplateDeviceSettings = 503;

#if defined(MIREL_BUILD_FAX)
const PageDescriptor kFaxSubPages[] = {SubPage(31, &kPage31Items), SubPage(49, &kPage49Items),
                                        SubPage(30, &kPage30Items), SubPage(33, &kPage33Items),
                                        SubPage(32, &kPage32Items), SubPage(57, &kPage57Items)};
// With PAGE_NONE as the string id and 0 as the title setting, sheet_BuildPropertyPages sets no
// title, and the tab shows the caption of the dialog template. Most definitions below use this
// pair.
const SheetPageDefinition kFaxDefinition = {4000, fax_FaxPageDialogProc, 0, PAGE_NONE, 0, kFaxSubPages,
                                            CountOf(kFaxSubPages)};
// The fax page reaches a sheet in two ways: as the whole fax-send list, and through kInsertions in
// front of document page 1.
const PageDescriptor kFaxPage = {0, &kPage00Items, &kFaxDefinition};

const PageDescriptor kDocumentFirstSubPages[] = {
    SubPage(15), SubPage(14, &kPage14Items), SubPage(39, &kPage39Items), SubPage(28, &kPage28Items),
    SubPage(29, &kPage29Items), SubPage(22, &kPage22Items), SubPage(42, &kPage42Items), SubPage(44, &kPage44Items),
    SubPage(43, &kPage43Items), SubPage(55, &kPage55Items)};
const PageDescriptor kDeviceOptionsSubPages[] = {SubPage(23, &kPage23Items), SubPage(24, &kPage24Items),
                                                 SubPage(45, &kPage45Items)};
const PageDescriptor kDeviceOptionsAltSubPages[] = {SubPage(47, &kPage47Items), SubPage(23, &kPage23Items),
                                                    SubPage(24, &kPage24Items), SubPage(45, &kPage45Items)};
#else
const PageDescriptor kDocumentFirstSubPages[] = {
    SubPage(15), SubPage(16, &kPage16Items), SubPage(28, &kPage28Items), SubPage(29, &kPage29Items),
    SubPage(35, &kPage35Items), SubPage(36, &kPage36Items),
    SubPage(22, &kPage22Items), SubPage(42, &kPage42Items), SubPage(44, &kPage44Items), SubPage(43, &kPage43Items),
    SubPage(55, &kPage55Items)};
const PageDescriptor kDocumentSecondSubPages[] = {
    SubPage(10, &kPage10Items), SubPage(20, &kPage20Items), SubPage(21, &kPage21Items),
    SubPage(37, &kPage37Items), SubPage(38, &kPage38Items), SubPage(14, &kPage14Items),
    SubPage(29, &kPage29Items), SubPage(28, &kPage28Items), SubPage(39, &kPage39Items),
    SubPage(41, &kPage41Items), SubPage(40, &kPage40Items), SubPage(48, &kPage48Items)};
const SheetPageDefinition kDocumentSecondDefinition = {kTemplateDocumentSecond, dlg_SourceFinishingPageProc, 2,
                                                       PAGE_NONE, 0, kDocumentSecondSubPages,
                                                       CountOf(kDocumentSecondSubPages)};
const PageDescriptor kDocumentSecondPage = {2, &kPage02Items, &kDocumentSecondDefinition};

// A page without sub-dialogs needs both the null table and the count 0, because AppendExpanded
// loops by the count alone and would read through the null pointer otherwise.
const SheetPageDefinition kPrintFaxOptionsDefinition = {kTemplatePrintFaxOptions, dlg_Page52Proc, 52, PAGE_NONE,
                                                        0, nullptr, 0};
const PageDescriptor kPrintFaxOptionsPage = {52, &kPage52Items, &kPrintFaxOptionsDefinition};

const PageDescriptor kDeviceOptionsSubPages[] = {SubPage(23, &kPage23Items), SubPage(24, &kPage24Items)};
const PageDescriptor kDeviceOptionsAltSubPages[] = {SubPage(47, &kPage47Items), SubPage(23, &kPage23Items),
                                                    SubPage(24, &kPage24Items)};
#endif

// The names used here are defined once in each build branch above, so template and sub-page table
// differ by build while the definition is shared. The table has 10 sub-pages in the fax build and
// 11 in the print build.
const SheetPageDefinition kDocumentFirstDefinition = {kTemplateDocumentFirst, kDocumentFirstProc, 1, PAGE_NONE, 0,
                                                      kDocumentFirstSubPages, CountOf(kDocumentFirstSubPages)};
const PageDescriptor kDocumentFirstPage = {1, &kPage01Items, &kDocumentFirstDefinition};

const PageDescriptor kColourSubPages[] = {SubPage(11, &kPage11Items), SubPage(26, &kPage26Items),
                                          SubPage(27, &kPage27Items)};
const SheetPageDefinition kColourDefinition = {kTemplateColour, dlg_ColorPageProc, 3, PAGE_NONE, 0, kColourSubPages,
                                               CountOf(kColourSubPages)};
const PageDescriptor kColourPage = {3, &kPage03Items, &kColourDefinition};
// The monochrome page 3: the same procedure, a template and item table of its own, no sub-dialogs.
const SheetPageDefinition kColourMonoDefinition = {kTemplateColourMono, dlg_ColorPageProc, 3, PAGE_NONE, 0, nullptr,
                                                   0};
// The index stays 3, the same as the colour page. Lookups by index therefore treat both alike, and
// passing this page through sheet_PickAlternatePage again returns it unchanged for a monochrome
// model.
const PageDescriptor kColourMonoPage = {3, &kPage03MonoItems, &kColourMonoDefinition};

const PageDescriptor kStampSubPages[] = {SubPage(18, &kPage18Items), SubPage(19, &kPage19Items),
                                         SubPage(25, &kPage25Items)};
// The title setting is looked at only when the string id is PAGE_NONE, so both values are needed
// for this tab to be named by the model.
const SheetPageDefinition kStampDefinition = {kTemplateStamps, dlg_StampPageProc, 17, PAGE_NONE,
                                              SHEET_PAGE17_TITLE_SETTING, kStampSubPages, CountOf(kStampSubPages)};
const PageDescriptor kStampPage = {17, &kPage17Items, &kStampDefinition};

const PageDescriptor kFeatureSubPages[] = {SubPage(4, &kPage04Items), SubPage(8, &kPage08Items),
                                           SubPage(56, &kPage56Items)};
const SheetPageDefinition kFeatureDefinition = {kTemplateFeatures, dlg_FeaturePageProc, 13, PAGE_NONE, 0,
                                                kFeatureSubPages, CountOf(kFeatureSubPages)};
const PageDescriptor kFeaturePage = {13, &kPage13Items, &kFeatureDefinition};

const SheetPageDefinition kDeviceOptionsDefinition = {kTemplateDeviceOptions, kDeviceOptionsProc, 5, PAGE_NONE, 0,
                                                      kDeviceOptionsSubPages, CountOf(kDeviceOptionsSubPages)};
const PageDescriptor kDeviceOptionsPage = {5, kDeviceOptionsItems, &kDeviceOptionsDefinition};
const SheetPageDefinition kDeviceOptionsAltDefinition = {kTemplateDeviceOptionsAlt, kDeviceOptionsAltProc, 46,
                                                         PAGE_NONE, 0, kDeviceOptionsAltSubPages,
                                                         CountOf(kDeviceOptionsAltSubPages)};
// Page 46 stands in no list. It comes into a sheet through sheet_PickAlternatePage, which puts it
// in the place of page 5, and it has one sub-page more than page 5 (page 47).
const PageDescriptor kDeviceOptionsAltPage = {46, kDeviceOptionsAltItems, &kDeviceOptionsAltDefinition};

#if defined(MIREL_BUILD_FAX)
const PageItemTable* const kDeviceSettingsItems = &kPage06Items;
#else
const PageItemTable* const kDeviceSettingsItems = &kPage06PrintItems;
#endif
const SheetPageDefinition kDeviceSettingsDefinition = {kTemplateDeviceSettings, dlg_OptionsPageProc, 6,
                                                       kTitleDeviceSettings, 0, nullptr, 0};
const PageDescriptor kDeviceSettingsPage = {6, kDeviceSettingsItems, &kDeviceSettingsDefinition};

// ---- Page lists and the insertion table ---------------------------------------------------------------------

struct PageList {
  // Points at one of the static arrays below and owns nothing, so a PageList may be copied freely
  // and needs no release.
  const PageDescriptor* const* pages;
  int count;
};

template <size_t N>
constexpr PageList ListOf(const PageDescriptor* const (&pages)[N])
{
  return PageList{pages, static_cast<int>(N)};
}

#if defined(MIREL_BUILD_FAX)
const PageDescriptor* const kDocumentList[] = {&kDocumentFirstPage, &kColourPage, &kStampPage, &kFeaturePage};
const PageDescriptor* const kDeviceList[] = {&kDeviceOptionsPage, &kDeviceSettingsPage};
const PageDescriptor* const kFaxSendList[] = {&kFaxPage};
#else
const PageDescriptor* const kDocumentList[] = {&kDocumentFirstPage, &kDocumentSecondPage, &kColourPage,
                                               &kStampPage, &kFeaturePage};
// Differs from kDocumentList in two ways: the colour page comes before the second document page,
// and page 52 is added at the end. local_SetWndInfoList drops page 52 again for type 3, which
// leaves five pages for type 3 and six for type 4.
const PageDescriptor* const kDocumentList3Or4[] = {&kDocumentFirstPage,  &kColourPage,  &kDocumentSecondPage,
                                                   &kStampPage,          &kFeaturePage, &kPrintFaxOptionsPage};
const PageDescriptor* const kDeviceList[] = {&kDeviceOptionsPage, &kDeviceSettingsPage};
#endif

// `key` is the index of the listed page in front of which `page` goes. SHEET_INSERT_AFTER_LAST
// (58) serves as the key for a page after the whole list; the tables here have no row with it.
struct InsertionRow {
  LONG key;
  const PageDescriptor* page;
};
#if defined(MIREL_BUILD_FAX)
// The fax page goes in front of document page 1.
const InsertionRow kInsertions[] = {{PAGE_DOCUMENT_FIRST, &kFaxPage}};
// Must be kept equal to the number of rows in kInsertions, since InsertedPage loops up to this
// value and nothing checks it against the array.
constexpr int kInsertionCount = 1;
#else
const InsertionRow* const kInsertions = nullptr;
// With the count 0 the loop in InsertedPage does not run, so the null table is not read and the
// print build inserts no page.
constexpr int kInsertionCount = 0;
#endif

constexpr WCHAR kTooManyTabsText[] = u"Tab's number is too large.\n";
constexpr WCHAR kTooManyTabsCaption[] = u"local_SetWndInfoList error!";

// The definition's index wins over the descriptor's own; the two must agree for a page to be found
// under one number. `page` must not be null, unlike in SubPageCount.
LONG IndexOf(const PageDescriptor* page)
{
  return page->definition != nullptr ? page->definition->pageIndex : page->pageIndex;
}

DWORD SubPageCount(const PageDescriptor* page)
{
  return page != nullptr && page->definition != nullptr ? page->definition->subPageCount : 0;
}

// The row's page to insert in front of `key`, alternate applied; null when none applies.
const PageDescriptor* InsertedPage(LONG key, const SheetState* state, int modelType3Or4, int kind, int faxPageFlag)
{
#if defined(MIREL_BUILD_FAX)
  // No fax page on a model of type 3 or 4.
  if (modelType3Or4) return nullptr;
#else
  (void)modelType3Or4;
#endif
  // A row with the right key still has to pass the test on sheet kind and flag; otherwise the
  // search goes on to the next row. For example, key 1 on a document sheet with faxPageFlag 1
  // gives the fax page, while the same key with flag 0 ends in null.
  for (int i = 0; i < kInsertionCount; ++i) {
    if (kInsertions[i].key != key) continue;
    const PageDescriptor* page = sheet_PickAlternatePage(kInsertions[i].page, state);
    if (IndexOf(page) == PAGE_FAX && kind == SHEET_KIND_DOCUMENT && faxPageFlag) return page;
  }
  return nullptr;
}

int IsModelType3Or4(int modelType) { return modelType == 3 || modelType == 4 ? 1 : 0; }

// Appends the page and its sub-dialog pages; false when they would pass the capacity.
bool AppendExpanded(const PageDescriptor** out, int capacity, int* at, const PageDescriptor* page)
{
  const int needed = 1 + static_cast<int>(SubPageCount(page));
  // The check comes before the first write, so a page goes in with all its sub-pages or not at
  // all. With capacity 12, *at 10 and a page with 2 sub-pages, `needed` is 3 and 10 > 9 refuses
  // it. A capacity smaller than `needed` gives a negative limit, which refuses too.
  if (*at > capacity - needed) return false;
  out[(*at)++] = page;
  // Stores addresses inside the static sub-page tables, so the expanded list owns no descriptors
  // and freeing it means freeing the array alone.
  for (DWORD i = 0; i < SubPageCount(page); ++i) out[(*at)++] = &page->definition->subPages[i];
  return true;
}

}  // namespace

WCHAR* sheet_CopyText(LPCWSTR text)
{
  if (text == nullptr) return nullptr;
  const size_t length = std::char_traits<WCHAR>::length(text);
  // GPTR zero-fills the block, and that supplies the terminator: the copy below moves the
  // characters without it. For "abc" the block has 8 bytes and 6 are copied.
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (length + 1) * sizeof(WCHAR)));
  if (copy != nullptr) std::memcpy(copy, text, length * sizeof(WCHAR));
  return copy;
}

int local_SetWndInfoList(int kind, int modelType, int modelType3Or4, int* count, const PageDescriptor** pages)
{
  // With a null argument the function returns before touching *count. In every other case *count
  // is set to 0 first, so an unknown sheet kind leaves it at 0.
  if (count == nullptr || pages == nullptr) return 0;
  *count = 0;
  PageList list{};
  switch (kind) {
    case SHEET_KIND_DOCUMENT:
#if defined(MIREL_BUILD_FAX)
      (void)modelType3Or4;
      list = ListOf(kDocumentList);
#else
      // The list follows the flag, whereas the filter for page 52 below follows modelType. Callers
      // must pass a matching pair, as those in this file do by deriving the flag with
      // IsModelType3Or4.
      list = modelType3Or4 ? ListOf(kDocumentList3Or4) : ListOf(kDocumentList);
#endif
      break;
    case SHEET_KIND_DEVICE:
      list = ListOf(kDeviceList);
      break;
#if defined(MIREL_BUILD_FAX)
    case SHEET_KIND_FAX_SEND:
      list = ListOf(kFaxSendList);
      break;
#endif
    default:
      return 0;
  }
  for (int i = 0; i < list.count; ++i) {
    if (IndexOf(list.pages[i]) == PAGE_PRINT_FAX_OPTIONS && modelType != 4) continue;
    // Guards the caller's array of SHEET_MAX_LIST_PAGES entries. The lists above hold at most six
    // pages, so this limit matters when a list is extended.
    if (*count >= SHEET_MAX_LIST_PAGES) {
      MessageBoxW(nullptr, kTooManyTabsText, kTooManyTabsCaption, MB_OK);
      return 0;
    }
    pages[(*count)++] = list.pages[i];
  }
  return 1;
}

const PageDescriptor* sheet_PickAlternatePage(const PageDescriptor* page, const SheetState* state)
{
  if (page == nullptr || page->definition == nullptr) return page;
  // The alternates can have a different number of sub-pages: colour page 3 has three, the
  // monochrome one none. So the choice must be made before a page is counted or expanded, as
  // sheet_CountPageList and sheet_BuildPageList both do.
  switch (page->definition->pageIndex) {
    case PAGE_COLOUR:
      return state != nullptr && uiu_GetModelColorType(state->driver) == UIU_MONO_MODEL ? &kColourMonoPage : page;
    case PAGE_DEVICE_OPTIONS:
      return uiu_HasModelFlag(state, SHEET_CAP_ALTERNATE_DEVICE_PAGE) ? &kDeviceOptionsAltPage : page;
    default:
      return page;
  }
}

// Works in two passes, one to size the array and one to fill it. It expands the pages exactly as
// given; choosing alternates and insertions is left to the caller.
const PageDescriptor** sheet_ExpandPageList(const PageDescriptor* const* pages, int count, int* expandedCount)
{
  if (expandedCount != nullptr) *expandedCount = 0;
  if (pages == nullptr || count <= 0 || expandedCount == nullptr) return nullptr;
  int total = 0;
  for (int i = 0; i < count; ++i) total += 1 + static_cast<int>(SubPageCount(pages[i]));
  auto** out = static_cast<const PageDescriptor**>(GlobalAlloc(GPTR, static_cast<SIZE_T>(total) * sizeof(void*)));
  if (out == nullptr) return nullptr;
  int at = 0;
  // The result can be ignored because `total` was summed with the same SubPageCount over the same
  // pages, so each append fits.
  for (int i = 0; i < count; ++i) (void)AppendExpanded(out, total, &at, pages[i]);
  *expandedCount = at;
  return out;
}

const PageDescriptor** sheet_GetInsertedPages(LONG pageIndex, const SheetState* state, int modelType3Or4, int* count,
                                              int kind, int faxPageFlag)
{
  if (count != nullptr) *count = 0;
  const PageDescriptor* page = InsertedPage(pageIndex, state, modelType3Or4, kind, faxPageFlag);
  if (page == nullptr || count == nullptr) return nullptr;
  // The address of the local `page` is passed as a list of one entry. This is fine because the new
  // array holds the descriptor pointers themselves and not the address of the local.
  return sheet_ExpandPageList(&page, 1, count);
}

// First half of a pair: it sizes and allocates the array that sheet_BuildPageList then fills, with
// the returned count as capacity. Both must get the same kind, state, flag and model type, and any
// change to the choice of pages here must be made there as well.
const PageDescriptor** sheet_CountPageList(int kind, const SheetState* state, int* count, int faxPageFlag,
                                           int modelType)
{
  if (count != nullptr) *count = 0;
  if (state == nullptr || count == nullptr) return nullptr;
  const int type3Or4 = IsModelType3Or4(modelType);
  const PageDescriptor* list[SHEET_MAX_LIST_PAGES] = {};
  int listCount = 0;
  if (!local_SetWndInfoList(kind, modelType, type3Or4, &listCount, list)) return nullptr;
  // Example in the print build for a document sheet of a colour model of type 1: 12 + 13 + 4 + 4 +
  // 4 = 37 entries, each sum being a page plus its sub-pages. A monochrome model has no sub-pages
  // under page 3 and gives 34. In the fax build an inserted fax page adds 7.
  int total = 0;
  for (int i = 0; i < listCount; ++i) {
    if (const PageDescriptor* inserted = InsertedPage(IndexOf(list[i]), state, type3Or4, kind, faxPageFlag)) {
      total += 1 + static_cast<int>(SubPageCount(inserted));
    }
    total += 1 + static_cast<int>(SubPageCount(sheet_PickAlternatePage(list[i], state)));
  }
  if (const PageDescriptor* last = InsertedPage(SHEET_INSERT_AFTER_LAST, state, type3Or4, kind, faxPageFlag)) {
    total += 1 + static_cast<int>(SubPageCount(last));
  }
  auto** pages = static_cast<const PageDescriptor**>(GlobalAlloc(GPTR, static_cast<SIZE_T>(total) * sizeof(void*)));
  if (pages == nullptr) return nullptr;
  *count = total;
  return pages;
}

// Repeats the walk of sheet_CountPageList, appending where that one adds up: the inserted page
// first, then the listed page with its alternate applied, and after the loop the page for the last
// key.
int sheet_BuildPageList(int kind, const SheetState* state, const PageDescriptor** pages, int capacity,
                        int faxPageFlag, int modelType, int* filled)
{
  if (filled != nullptr) *filled = 0;
  if (state == nullptr || pages == nullptr || capacity < 0) return 0;
  const int type3Or4 = IsModelType3Or4(modelType);
  const PageDescriptor* list[SHEET_MAX_LIST_PAGES] = {};
  int listCount = 0;
  if (!local_SetWndInfoList(kind, modelType, type3Or4, &listCount, list)) return 0;
  int at = 0;
  for (int i = 0; i < listCount; ++i) {
    if (const PageDescriptor* inserted = InsertedPage(IndexOf(list[i]), state, type3Or4, kind, faxPageFlag)) {
      // On a failure here or below, *filled stays 0 although earlier entries of `pages` may
      // already be written, so the caller must go by the return value or *filled and not by the
      // array's contents.
      if (!AppendExpanded(pages, capacity, &at, inserted)) return 0;
    }
    if (!AppendExpanded(pages, capacity, &at, sheet_PickAlternatePage(list[i], state))) return 0;
  }
  if (const PageDescriptor* last = InsertedPage(SHEET_INSERT_AFTER_LAST, state, type3Or4, kind, faxPageFlag)) {
    if (!AppendExpanded(pages, capacity, &at, last)) return 0;
  }
  if (filled != nullptr) *filled = at;
  return 1;
}

// Reduces an expanded list to its tabs, since sub-dialog pages carry no definition. The 37 entries
// of the print build's colour document sheet give 5 definitions. The array is new, but the
// definitions it points to are static and must not be freed.
const SheetPageDefinition** sheet_CollectDialogDefinitions(const PageDescriptor* const* pages, int count,
                                                           int* definitionCount)
{
  if (definitionCount != nullptr) *definitionCount = 0;
  if (pages == nullptr || count <= 0 || definitionCount == nullptr) return nullptr;
  int found = 0;
  for (int i = 0; i < count; ++i) {
    if (pages[i] != nullptr && pages[i]->definition != nullptr) ++found;
  }
  if (found == 0) return nullptr;
  auto** out =
      static_cast<const SheetPageDefinition**>(GlobalAlloc(GPTR, static_cast<SIZE_T>(found) * sizeof(void*)));
  if (out == nullptr) return nullptr;
  int at = 0;
  for (int i = 0; i < count; ++i) {
    if (pages[i] != nullptr && pages[i]->definition != nullptr) out[at++] = pages[i]->definition;
  }
  *definitionCount = at;
  return out;
}

// Takes the expanded list and returns one record for each definition in it, in the same order. The
// caller frees the records, while title texts copied from the model stay with `state`, so the
// state must outlive any use of the records' pszTitle.
PROPSHEETPAGEW* sheet_BuildPropertyPages(const PageDescriptor* const* pages, SheetState* state, int count,
                                         int* pageCount)
{
  if (pageCount != nullptr) *pageCount = 0;
  if (state == nullptr || pageCount == nullptr) return nullptr;
  int definitionCount = 0;
  const SheetPageDefinition** definitions = sheet_CollectDialogDefinitions(pages, count, &definitionCount);
  if (definitions == nullptr) return nullptr;
  // Without a title array only the titles from the model are lost.
  const bool haveTitles = sheet_AllocPageTitles(state, definitionCount) != 0;
  // The zero fill matters: fields not set in the loop stay null, and so does pszTitle on a tab
  // that takes its caption from the template.
  auto* records = static_cast<PROPSHEETPAGEW*>(
      GlobalAlloc(GPTR, static_cast<SIZE_T>(definitionCount) * sizeof(PROPSHEETPAGEW)));
  if (records == nullptr) {
    // The definitions array is local to this function and is freed on this path as well. The title
    // array is left with the state.
    GlobalFree(definitions);
    return nullptr;
  }
  // Counts the titles stored, separately from `i`, so pageTitles fills without gaps. Each record
  // adds at most one, so it cannot pass the definitionCount given to sheet_AllocPageTitles.
  int titleAt = 0;
  for (int i = 0; i < definitionCount; ++i) {
    const SheetPageDefinition* definition = definitions[i];
    PROPSHEETPAGEW& record = records[i];
    record.dwSize = sizeof(PROPSHEETPAGEW);
    record.dwFlags = PSP_HASHELP;
    record.pszTemplate = MAKEINTRESOURCEW(definition->templateId);
    record.pfnDlgProc = definition->dialogProc;
    // A fixed string id takes precedence over a title from the model. MAKEINTRESOURCEW packs the
    // id into the pointer, so this kind of title has no text to allocate or free.
    if (definition->titleStringId != PAGE_NONE) {
      record.dwFlags |= PSP_USETITLE;
      record.pszTitle = MAKEINTRESOURCEW(definition->titleStringId);
    } else if (definition->titleSettingId != 0 && haveTitles) {
      WORD shape = 0, options = 0, error = 0;
      const WCHAR* name = nullptr;
      ModelRecord* feature = nullptr;
      // When the lookup fails, or gives no name, PSP_USETITLE stays off and the tab falls back to
      // the template's caption. A missing title does not make the whole sheet fail.
      if (mdb_GetFeatureInfo(state->driver, definition->titleSettingId, &shape, &options, &name, &feature, &error) &&
          name != nullptr) {
        // The name is copied before the feature record is released below, so the title does not
        // depend on that record's lifetime. If the copy fails, neither the flag nor titleAt
        // changes.
        if (WCHAR* copy = sheet_CopyText(name); copy != nullptr) {
          state->pageTitles[titleAt++] = copy;
          record.dwFlags |= PSP_USETITLE;
          record.pszTitle = copy;
        }
      }
      // Stands outside the success branch so that a record handed out is released even when the
      // lookup reported failure or gave no name.
      if (feature != nullptr) (void)mdb_ReleaseRecord(feature);
    }
  }
  GlobalFree(definitions);
  *pageCount = definitionCount;
  return records;
}
