// Every page table's controls exist in its dialog template of the resource file: each item's control and label
// control. Pages add their row to kPages as they are built. Built into the tests of both user-interface builds.
#include <string>
#include <vector>

#include "settings/process_services.h"
#include "tests/ui/page_dialog.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/page_tables.h"
#include "ui/core/pic_preview.h"
#include "ui/pages/page_items.h"
#if !defined(MIREL_BUILD_FAX)
#include "ui/print/print_device_pages.h"
#endif

namespace { namespace MIREL_UNITY_ID {

struct PageTemplate {
  const char* name;
  LONG templateId;
  const PageItemTable* table;
};

// The pages of the build, one row per page table and template.
const std::vector<PageTemplate> kPages = {
    {"output size", 2590, &kPage14Items},
    {"position", 2770, &kPage29Items},
    {"paper margins", 2440, &kPage28Items},
    {"print area", 3430, &kPage39Items},
#if defined(MIREL_BUILD_FAX)
    {"first document page", 4701, &kPage01Items},
#endif
    {"job type 1", 533, &kPage22Items},
    {"job type 2", 3340, &kPage42Items},
    {"job type 4", 3377, &kPage43Items},
    {"job type 3", 3400, &kPage44Items},
    {"custom paper size", 3790, &kPage55Items},
    {"colour page", 505, &kPage03Items},
    {"monochrome colour page", 537, &kPage03MonoItems},
    {"adjustment tab", 506, &kPage11Items},
    {"colour-balance tab", 512, &kPage26Items},
    {"colour-profile tab", 507, &kPage27Items},
#if !defined(MIREL_BUILD_FAX)
    // (Dialog 20's picture is made over its placeholder when the dialog opens: its own tests check it.)
    {"paper details", 509, &kPage10Items},
    {"paper-type details", 534, &kPage21Items},
    {"finishing variants", 934, &kPage38Items},
    {"picture of setting 438", 3460, &kPage40Items},
    {"setting 453", 3490, &kPage41Items},
    {"number list, mode 1", 867, &kPage37Items},
    {"number list, mode 2", 3670, &kPage48Items},
    {"first document page of the print build", 520, &kPage01Items},
    {"details dialog", 529, &kPage16Items},
    {"fax options page", 517, &kPage52Items},
    {"device page 5 of the print build", 501, &kPage05PrintItems},
    {"device page 46 of the print build", 3580, &kPage46PrintItems},
#endif
};

INT_PTR QuietProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

// The controls the table names that the dialog lacks: item controls and label controls ("label 1234"). The layout
// preview is made when the page opens over placeholder 3620, which the template holds in its place.
std::vector<std::string> MissingControls(HWND dialog, const PageItemTable& table)
{
  std::vector<std::string> missing;
  for (DWORD i = 0; i < table.itemCount; ++i) {
    const PageItemRecord& item = table.items[i];
    const LONG control = item.handler == pic_LayoutPreviewItemProc ? PREVIEW_PLACEHOLDER : item.controlId;
    if (control != PAGE_NONE && GetDlgItem(dialog, control) == nullptr) {
      missing.push_back(std::to_string(item.controlId));
    }
    if (item.labelControlId != PAGE_NONE && GetDlgItem(dialog, item.labelControlId) == nullptr) {
      missing.push_back("label " + std::to_string(item.labelControlId));
    }
  }
  return missing;
}

class PageTemplates : public uitest::SheetOnSample {};

TEST_F(PageTemplates, EveryTableControlIsInItsTemplate)
{
  // The pages are child windows: they need a parent, as the sheet's frame is theirs.
  HWND frame = uitest::MakeWindow(u"sheet", nullptr);
  for (const PageTemplate& page : kPages) {
    SCOPED_TRACE(page.name);
    HWND dialog = CreateDialogParamW(sys_GetResourceModule(), MAKEINTRESOURCEW(page.templateId), frame, QuietProc, 0);
    ASSERT_NE(dialog, nullptr) << "template " << page.templateId;
    EXPECT_EQ(MissingControls(dialog, *page.table), std::vector<std::string>{});
    DestroyWindow(dialog);
  }
  DestroyWindow(frame);
}

// The check itself finds a control and a label the template lacks, and leaves page-level items alone.
TEST_F(PageTemplates, TheCheckNamesWhatATemplateLacks)
{
  const std::vector<BYTE> bytes = uitest::DialogTemplate({1001, 1002}, WS_POPUP);
  HWND dialog = plat_CreateDialogFromResource(nullptr, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr,
                                              QuietProc, 0);
  ASSERT_NE(dialog, nullptr);
  const PageItemRecord items[] = {
      {1001, 0, nullptr, 7, nullptr, nullptr, 1002, PAGE_NONE, nullptr},
      {PAGE_NONE, 0, nullptr, 0, nullptr, nullptr, PAGE_NONE, PAGE_NONE, nullptr},
      {1003, 0, nullptr, 7, nullptr, nullptr, 1004, PAGE_NONE, nullptr},
  };
  const PageItemTable table{items, 3, 0, nullptr, nullptr, 0};
  EXPECT_EQ(MissingControls(dialog, table), (std::vector<std::string>{"1003", "label 1004"}));
  DestroyWindow(dialog);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
