// The renderer's job-information collector over the JobInfoWriter of the document.
#include "render/pipeline/job_collector.h"

#include <cstdio>
#include <cstring>

#include "joboutput/job_info.h"
#include "render/pipeline/job_facts.h"
#include "render/pipeline/job_pages.h"
#include "render/pipeline/lay_transform.h"
#include "render/pipeline/render_pdev.h"

namespace {

constexpr WORD kSettingDuplex = 16;
constexpr WORD kSettingFaxCover = 376;
constexpr WORD kSettingFaxCoverOnly = 381;
constexpr WORD kSettingFaxStored = 1800;

constexpr LONG kPdlIndex = 1;
constexpr int kVersionChars = 16;
constexpr LONG kJobTypeFax = 1;
constexpr LONG kJobTypeForm = 3;
constexpr LONG kStoredFaxBox = 3;

// Job-information values.
constexpr LONG kModeColour = 1;
constexpr LONG kModeMonochrome = 2;
constexpr LONG kModeEmpty = 3;
// These run opposite to LayoutDuplex's result, where 1 is the short edge and 2 the long one, so a
// layout value must be converted before it is stored as a job-information value.
constexpr LONG kDuplexNone = 0;
constexpr LONG kDuplexLong = 1;
constexpr LONG kDuplexShort = 2;

struct TrayRow {
  LONG code;
  DWORD value;
};
// Two codes may share a value (1 and 272 both give 1), but each code may appear once, and a new
// row must go in at its place by code or the build stops at the assertion below.
static constexpr TrayRow kTrays[] = {
    {1, 1}, {2, 3}, {3, 2}, {4, 5}, {7, 0}, {257, 4}, {260, 5}, {261, 3}, {262, 4},
    {265, 201}, {266, 202}, {267, 203}, {271, 2}, {272, 1},
};
// Comparing neighbours is enough: if each code is strictly greater than the one before it, no code
// can repeat anywhere in the table.
constexpr bool SortedUnique()
{
  for (size_t i = 1; i < sizeof kTrays / sizeof kTrays[0]; ++i) {
    if (kTrays[i - 1].code >= kTrays[i].code) return false;
  }
  return true;
}
static_assert(SortedUnique(), "tray codes are listed once, in order");

// The job's duplex mode as the layout decodes setting 16: 0 none, 1 short edge, 2 long edge; 0 for poster and
// booklet jobs.
LONG LayoutDuplex(RenderPdev* pdev)
{
  if (pdev->snapshot.poster || pdev->snapshot.booklet) return 0;
  switch (jobfacts::Setting(pdev, kSettingDuplex)) {
    case 2: return 2;
    case 3: return 1;
    default: return 0;
  }
}

bool FaxModel(const RenderPdev* pdev) { return pdev->faxModel != 0; }

// The first matching case decides. A booklet puts four sides on a sheet, rounded up: 5 sides in 3
// copies give 3 * ((5 + 3) / 4) = 6 sheets. A poster multiplies by its tiles: 2 sheets, 3 copies
// and 2 by 2 tiles give 24.
LONG EstimatedSheets(RenderPdev* pdev)
{
  const PrintSettingsSnapshot& s = pdev->snapshot;
  const LONG copies = s.copies;
  const JobState& j = pdev->job;
  if (s.booklet) return copies * static_cast<LONG>((j.sides + 3) / 4);
  if (s.poster) return static_cast<LONG>(j.sheets) * copies * s.posterColumns * s.posterRows;
  if (s.formRegistration) return 0;
  // The cover adds one sheet, and the copy count is left out of this case.
  if (FaxModel(pdev) && jobfacts::Setting(pdev, kSettingFaxCover) == 1 &&
      jobfacts::Setting(pdev, kSettingFaxCoverOnly) != 1) {
    return static_cast<LONG>(j.sheets) + 1;
  }
  return static_cast<LONG>(j.sheets) * copies;
}

// An inserted blank page is empty whatever the settings say. Next a fixed colour mode decides, for
// inserted pages too; the class found for the page counts only for an ordinary page when no mode
// is fixed.
LONG PageMode(const RenderPdev* pdev)
{
  if (pdev->job.pageKind == JOB_PAGE_INSERTED_BLANK) return kModeEmpty;
  switch (pdev->snapshot.colourMode) {
    case 2: return kModeColour;
    case 1: return kModeMonochrome;
    default: break;
  }
  if (pdev->job.pageKind == JOB_PAGE_INSERTED) return kModeMonochrome;
  return pdev->job.pageColour == 2 ? kModeColour : kModeMonochrome;
}

// Booklet comes first because LayoutDuplex answers 0 for it. With per-page duplex the value held
// in the job state is used, in the coding of setting 16; otherwise the mode of the whole job
// applies.
LONG PageDuplex(RenderPdev* pdev)
{
  if (pdev->snapshot.booklet) return kDuplexShort;
  if (pdev->snapshot.perPageDuplex) {
    switch (pdev->job.duplexValue) {
      case 2: return kDuplexLong;
      case 3: return kDuplexShort;
      default: return kDuplexNone;
    }
  }
  switch (LayoutDuplex(pdev)) {
    case 1: return kDuplexShort;
    case 2: return kDuplexLong;
    default: return kDuplexNone;
  }
}

}  // namespace

int jic_Create(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  // An existing writer is kept, and only its line ending is set again; job_ReleaseJob destroys it,
  // so the next document starts with a new one.
  if (pdev->collector == nullptr) {
    pdev->collector = jinf_Create(kJicPageCapacity, kJicPageGrowth);
    if (pdev->collector == nullptr) return -1;
  }
  jinf_SetLineEnd(pdev->collector, 0);
  return 0;
}

void jic_Destroy(RenderPdev* pdev)
{
  if (pdev == nullptr) return;
  jinf_Destroy(pdev->collector);
  // jic_Create makes a writer only when this pointer is null, and the other functions here test it
  // before use.
  pdev->collector = nullptr;
}

DWORD jic_BlockBufferSize() { return kJicBlockBytes; }

LONG jic_WriteBlock(RenderPdev* pdev, char* buffer, DWORD* more)
{
  if (pdev == nullptr || pdev->collector == nullptr || buffer == nullptr || more == nullptr) return -1;
  WORD status = 0;
  const LONG n = jinf_WriteBlock(pdev->collector, buffer, kJicBlockBytes, more, &status);
  return n < 0 ? -1 : n;
}

void jic_SetJobItems(RenderPdev* pdev)
{
  if (pdev == nullptr || pdev->collector == nullptr) return;
  JobInfoWriter* w = pdev->collector;
  const PrintSettingsSnapshot& s = pdev->snapshot;
  char version[kVersionChars];
  // One byte per part: 0x010903 gives "1.9.3". The longest text, "255.255.255", fits the 16
  // characters with its terminator.
  std::snprintf(version, sizeof version, "%d.%d.%d", static_cast<int>((s.pdlVersion >> 16) & 0xFF),
                static_cast<int>((s.pdlVersion >> 8) & 0xFF), static_cast<int>(s.pdlVersion & 0xFF));
  jinf_SetPdlType(w, kPdlIndex, version);

  LONG jobType = 0;
  if (s.formRegistration) {
    jobType = kJobTypeForm;
  } else if (FaxModel(pdev) && jobfacts::Setting(pdev, kSettingFaxCoverOnly) != 1) {
    jobType = kJobTypeFax;
  }
  jinf_SetJobType(w, jobType);

  LONG stored = 0;
  if (FaxModel(pdev) && jobfacts::Setting(pdev, kSettingFaxStored) == 1) {
    stored = kStoredFaxBox;
  } else {
    // Indexed by the snapshot's job type, so type 3 is stored as 5; the bound keeps larger types
    // from reading past the table.
    static constexpr LONG kStoredByJobType[] = {0, 1, 2, 5};
    stored = s.jobType < 4 ? kStoredByJobType[s.jobType] : 0;
  }
  jinf_SetItem(w, JINF_ITEM_STOREDJOBTYPE, stored, 0);

  // At most one of the two carries the copy count: 3 collated copies give 3 job copies and 1 page
  // copy, uncollated the reverse. With job collation both stay 1.
  LONG jobCopies = 1, pageCopies = 1;
  if (!s.jobCollation) {
    if (s.collate || s.jobType == 2) {
      jobCopies = s.copies;
    } else {
      pageCopies = s.copies;
    }
  }
  jinf_SetItem(w, JINF_ITEM_JOBCOPIES, jobCopies, 0);
  jinf_SetItem(w, JINF_ITEM_PAGECOPIES, pageCopies, 0);

  const LONG duplexMode = LayoutDuplex(pdev);
  LONG duplexType = kDuplexNone;
  if (s.booklet || duplexMode == 1) {
    duplexType = kDuplexShort;
  } else if (duplexMode == 2) {
    duplexType = kDuplexLong;
  }
  jinf_SetItem(w, JINF_ITEM_DUPLEX, duplexType, 0);
  jinf_SetItem(w, JINF_ITEM_NUP, s.nup, 0);
  jinf_SetItem(w, JINF_ITEM_POSTER, s.poster ? static_cast<LONG>(s.posterColumns) * s.posterRows : 1, 0);

  LONG bookletType = 0, threshold = 1;
  if (s.booklet) {
    // Shifted by one so that 0 can mean no booklet; kind 0 is written as 1 and keeps the threshold
    // at 1.
    bookletType = static_cast<LONG>(s.bookletKind) + 1;
    if (s.bookletKind != 0) threshold = s.bookletValue;
  }
  jinf_SetItem(w, JINF_ITEM_BOOKLET, bookletType, threshold);
  jinf_SetItem(w, JINF_ITEM_PAGEORDER, s.reverseOrder ? 1 : 0, 0);
  jinf_SetItem(w, JINF_ITEM_SLIPSHEET, s.slipSheet == 1 || s.slipSheet == 2 ? static_cast<LONG>(s.slipSheet) : 0, 0);
  jinf_SetItem(w, JINF_ITEM_TONERSAVE, s.setting1320 ? 1 : 0, 0);
  // This and the sheet estimate read the job's counters as they stand, so a call before the last
  // page is counted reports too few.
  jinf_SetItem(w, JINF_ITEM_LOGICALPAGES, static_cast<LONG>(pdev->job.printedPages), 0);
  jinf_SetItem(w, JINF_ITEM_ESTIMATEDSHEETS, EstimatedSheets(pdev), 0);
}

int jic_AppendRecord(PagedArray* array) { return pga_Append(array) != nullptr ? 1 : 0; }

DWORD jic_MapTray(LONG trayCode)
{
  for (const TrayRow& row : kTrays) {
    if (row.code == trayCode) return row.value;
  }
  // Zero cannot stand for an unknown tray, since code 7 maps to it.
  return kJicUnknownTray;
}

// Sides of 2970 and 2100 give "210.0X297.0" in either order, or "*210.0X297.0" when marked.
int jic_FormatSize(LONG width, LONG length, BOOL marked, char (&text)[kJicSizeTextBytes])
{
  const LONG a = width < length ? width : length;
  const LONG b = width < length ? length : width;
  // The field holds 15 characters: a size too large for it is cut, never written past it.
  const int n = std::snprintf(text, sizeof text, "%s%d.%dX%d.%d", marked ? "*" : "", static_cast<int>(a / 10),
                              static_cast<int>(a % 10), static_cast<int>(b / 10), static_cast<int>(b % 10));
  if (n < 0) {
    text[0] = 0;
    return 0;
  }
  // snprintf answers the length the whole text would have had, so a cut text is reported as the 15
  // characters really held.
  return n < static_cast<int>(sizeof text) ? n : static_cast<int>(sizeof text) - 1;
}

int jic_AddPage(RenderPdev* pdev, BOOL marked)
{
  if (pdev == nullptr || pdev->collector == nullptr) return -1;
  JobInfoWriter* w = pdev->collector;
  // Later pages of a form registration job count as success, so the caller goes on without a new
  // record.
  if (pdev->snapshot.formRegistration && pga_Count(w->pages) > 0) return 0;
  if (jic_AppendRecord(w->pages) != 1) return -1;
  JobInfoPage page{};
  LayPrintableArea paper{};
  job_GetPagePaper(pdev, &paper);
  (void)jic_FormatSize(paper.paperWidth, paper.paperLength, marked, page.paperSize);
  page.colourMode = PageMode(pdev);
  // Needs the mode set just above: the count stays 0 for monochrome and empty pages, and for
  // colour pages without the tone setting.
  page.colourCount = pdev->snapshot.tone && page.colourMode == kModeColour ? pdev->job.census.count : 0;
  page.inputTray = jic_MapTray(pdev->job.currentTray);
  page.duplex = PageDuplex(pdev);
  // The record is built locally and copied whole into the array's current element, which is why
  // the append has to succeed first.
  std::memcpy(pga_Current(w->pages), &page, sizeof page);
  static constexpr int kFields[] = {JINF_ITEM_PAGEINFO, JINF_FIELD_SIZE,   JINF_FIELD_MODE,
                                    JINF_FIELD_COLORS,  JINF_FIELD_INTRAY, JINF_FIELD_DUPLEX};
  for (int item : kFields) jinf_SetItem(w, item, 0, 0);
  return 0;
}
