// Imposition of the job's logical pages: layout set-up, side preparation (trays, sheets, skipped backs,
// separators, page groups), cell transforms, image rotation, poster tiles and marks, and the replay of stored
// pages, booklets and copies at the end of the document.
#include "render/pipeline/job_impose.h"

#include <algorithm>
#include <vector>

#include "render/draw/cmd_context.h"
#include "render/draw/path_clip.h"
#include "render/pipeline/esc_state.h"
#include "render/pipeline/job_control.h"
#include "render/pipeline/job_header.h"
#include "render/pipeline/job_pages.h"
#include "render/pipeline/job_plan.h"
#include "render/pipeline/job_store.h"
#include "render/pipeline/lay_booklet.h"
#include "render/pipeline/lay_imposition.h"
#include "render/pipeline/poster_grid.h"
#include "render/pipeline/render_pdev.h"
#include "render/pipeline/rset_snapshot.h"
#include "settings/system_utils.h"

namespace {

constexpr WORD kSettingOrientation = 7;
constexpr WORD kSettingJobPaper = 262;
constexpr WORD kSettingDocumentPaper = 8;
constexpr WORD kSettingPaperSource = 265;
constexpr SHORT kPaperSourceTray7 = 7;
constexpr WORD kSettingSignatureSheetsKind1 = 4364;
constexpr SHORT kCustomPaper = 256;
constexpr DWORD kCapOutermostLast = 0x400;
constexpr DWORD kMaxRanges = 4096;
constexpr WORD kPosterTurned = 258;
constexpr BYTE kStrokeTarget = 1;
constexpr BYTE kRgbKind = 4;

constexpr FLOAT kIdentity[6] = {1, 0, 0, 1, 0, 0};

// Page units (1/18432 inch) to 0.1 mm.
WORD Tenths(LONG units)
{
  const long long t = (static_cast<long long>(units) * kLayTenthMmPerInch + kPageUnitsPerInch / 2) / kPageUnitsPerInch;
  return static_cast<WORD>(std::clamp<long long>(t, 0, 0xFFFF));
}

// The margins the user interface sent for the page (escape 0x5010) while setting 387 asks for them; null when
// none came, and the paper keeps its own.
const PageMarginRecord* UserMargins(const RenderPdev* pdev)
{
  const PageMarginRecord& m = pdev->pageMargins;
  const bool received = m.paperId != 0 || m.left != 0 || m.right != 0 || m.top != 0 || m.bottom != 0;
  return pdev->snapshot.userMargins != 0 && received ? &m : nullptr;
}

// A printable-area record from a PDEV paper: upright (a paper turned for landscape is turned back), offsets
// centred, placement margins from the paper's printable area (or the user's, upright like the record) unless
// they leave no room. `sheetValue` is the paper the record stands for, which tells a custom size.
void FillArea(const PaperGeometry& g, SHORT paperValue, SHORT sheetValue, BOOL borderless,
              const PageMarginRecord* user, LayPrintableArea* area)
{
  const bool turned = g.landscape == 1;
  const WORD width = Tenths(turned ? g.length : g.width);
  const WORD length = Tenths(turned ? g.width : g.length);
  // The margins as the page is drawn, then upright.
  LONG left = Tenths(g.left), top = Tenths(g.top);
  LONG right = Tenths(g.width) - Tenths(g.right), bottom = Tenths(g.length) - Tenths(g.bottom);
  if (turned) {
    const LONG l = left, r = right, t = top, b = bottom;
    left = b;
    right = t;
    top = l;
    bottom = r;
  }
  *area = LayPrintableArea{};
  area->paperValue = paperValue;
  area->paperWidth = width;
  area->paperLength = length;
  // The custom size keeps its own margins: neither the borderless rule nor the user's margins apply to it.
  if (borderless && sheetValue != kCustomPaper) left = right = top = bottom = 0;
  if (user != nullptr && sheetValue != kCustomPaper && user->left + user->right < width &&
      user->top + user->bottom < length) {
    left = user->left;
    right = user->right;
    top = user->top;
    bottom = user->bottom;
  }
  if (left < 0 || right < 0 || top < 0 || bottom < 0 || left + right >= width || top + bottom >= length) {
    left = right = top = bottom = 0;
  }
  area->printableWidth = static_cast<WORD>(width - left - right);
  area->printableLength = static_cast<WORD>(length - top - bottom);
  area->leftOffset = static_cast<WORD>((width - area->printableWidth + 1) / 2);
  area->topOffset = static_cast<WORD>((length - area->printableLength + 1) / 2);
  area->marginLeft = static_cast<SHORT>(left);
  area->marginRight = static_cast<SHORT>(right);
  area->marginTop = static_cast<SHORT>(top);
  area->marginBottom = static_cast<SHORT>(bottom);
  area->valid = 1;
}

bool Duplex(const RenderPdev* pdev) { return pdev->snapshot.sides == 2; }

bool StoreOpen(const RenderPdev* pdev) { return (pdev->job.pageStore & JOB_STORE_OPEN) != 0; }

bool GroupOpen(const RenderPdev* pdev) { return (pdev->job.pageStore & JOB_GROUP_OPEN) != 0; }

// Pages go to the store for the replay at the end of the document (booklets keep their own store).
bool StoringPages(const JobPlan& plan) { return plan.storePages && !plan.booklet; }

LONG CensusCollect(const RenderPdev* pdev) { return static_cast<LONG>(pdev->snapshot.tone); }

int OpenGroup(RenderPdev* pdev, LONG kinds, DWORD capacity)
{
  JobState& job = pdev->job;
  if (!StoreOpen(pdev) && job_BeginPageStore(pdev, job.sides, capacity) != 0) return -1;
  const LONG colourClass = pdev->snapshot.colourMode == 1   ? JOB_COLOUR_MONO
                           : pdev->snapshot.colourMode == 2 ? JOB_COLOUR_COLOUR
                           : pdev->snapshot.colourMode == 0 ? JOB_COLOUR_UNDECIDED
                                                            : JOB_COLOUR_OTHER;
  if (job_BeginPageGroup(pdev, job.sides, colourClass, kinds, CensusCollect(pdev), pdev->snapshot.toneValue,
                         static_cast<LONG>(pdev->snapshot.toneKind)) != 0) {
    return -1;
  }
  return job_PutGroupGeometry(pdev, &pdev->layout.placement.printable, pdev->layout.placement.landscape, job.sides);
}

// The group this side needs, unless one is open already (a separator opened it).
int OpenSideGroup(RenderPdev* pdev, const JobPlan& plan)
{
  if (GroupOpen(pdev)) return 0;
  // A form registration keeps each side as it is drawn, N-up cells, booklet and poster pages alike; its first
  // group becomes the form.
  if (plan.formRegistration) return OpenGroup(pdev, 0x06, JOB_STORE_CAPACITY_PAGES);
  if (plan.poster) return OpenGroup(pdev, 0x26, plan.storePages ? JOB_STORE_CAPACITY_PAGES : JOB_STORE_CAPACITY_ONE);
  if (plan.booklet) return OpenGroup(pdev, JOB_KEEP_KINDS, JOB_STORE_CAPACITY_PAGES);
  if (StoringPages(plan)) return OpenGroup(pdev, 0x06, JOB_STORE_CAPACITY_PAGES);
  if (plan.colourMode == 0) return OpenGroup(pdev, 0x04, JOB_STORE_CAPACITY_ONE);
  return 0;
}

// A stored or detection group opened ahead of a separator, so that the separator belongs to it.
int OpenGroupForSeparator(RenderPdev* pdev, const JobPlan& plan)
{
  if ((plan.poster || plan.booklet) && !plan.formRegistration) return 0;
  return OpenSideGroup(pdev, plan);
}

// The tray of the next side: the model's rule, the first side's tray for booklet and N-up, the cover tray
// while cover kind 1 feeds.
SHORT TrayForSide(RenderPdev* pdev, const JobPlan& plan)
{
  LayoutState& layout = pdev->layout;
  SHORT tray = job_SelectTray(pdev);
  if ((plan.booklet || plan.nUp > 1) && layout.firstTrayKept != 0) tray = layout.firstTray;
  if (layout.firstTrayKept == 0) {
    layout.firstTray = tray;
    layout.firstTrayKept = 1;
  }
  if (layout.coverActive != 0) {
    // Both sides of a two-sided first sheet come from the cover tray when it prints both sides; else only the
    // first, and that sheet carries a single page.
    WORD coverSides = 1;
    if (Duplex(pdev) && job_NeedsBackSide(pdev, 2) != 0) coverSides = 2;
    if (Duplex(pdev) && coverSides == 1) layout.firstSingle = 1;
    // A poster page is a sheet or more of its own: the cover sheet holds tiles of the first page only.
    if (plan.poster) coverSides = 1;
    if (layout.coverSides < coverSides) {
      layout.coverSides += 1;
      layout.coverRegularTray = tray;
      return static_cast<SHORT>(pdev->snapshot.coverTray);
    }
    layout.coverActive = 0;
  }
  return tray;
}

// The physical paper of the page changed since the last side (jobs whose paper follows each page).
bool PaperChanged(RenderPdev* pdev)
{
  LayoutState& layout = pdev->layout;
  LayPrintableArea page{};
  job_GetPagePaper(pdev, &page);
  const bool changed = layout.lastPaperWidth != 0 &&
                       (page.paperWidth != layout.lastPaperWidth || page.paperLength != layout.lastPaperLength);
  layout.lastPaperWidth = page.paperWidth;
  layout.lastPaperLength = page.paperLength;
  return pdev->snapshot.samePaper != 0 && changed;
}

// One empty sheet from a tray with its blank back: separators and covers.
int EmitEmptySheet(RenderPdev* pdev, WORD tray)
{
  int result = job_ResetCommandState(pdev, 1);
  result |= job_EmitBlankPage(pdev, tray);
  result |= job_BlankBackSide(pdev, tray, 2, job_NeedsBackSide(pdev, 2));
  return result;
}

int EmitDueSeparators(RenderPdev* pdev, DWORD sheetNumber)
{
  const PrintSettingsSnapshot& s = pdev->snapshot;
  int result = 0;
  for (DWORD i = 0; i < kSnapshotSeparatorSheets; ++i) {
    const DWORD bit = 1u << i;
    if (s.separatorSheets[i] == 0 || s.separatorSheets[i] != sheetNumber) continue;
    if ((pdev->layout.separatorsDone & bit) != 0) continue;
    // A number fires once, however often it is configured.
    for (DWORD j = i; j < kSnapshotSeparatorSheets; ++j) {
      if (s.separatorSheets[j] == s.separatorSheets[i]) pdev->layout.separatorsDone |= 1u << j;
    }
    result |= EmitEmptySheet(pdev, s.separatorTray);
  }
  return result;
}

// The booklet's ranges in print order; their count, or -1.
LONG BookletRanges(RenderPdev* pdev, DWORD pages, LayBookletRange* ranges, DWORD capacity)
{
  const PrintSettingsSnapshot& s = pdev->snapshot;
  const BOOL reverse = s.reverseOrder != 0;
  if (s.bookletKind == 1) return job_PlanSignatures(pages, job_SignatureSheets(pdev), reverse, ranges, capacity);
  if (s.bookletKind == 2) {
    const DWORD k = job_SignatureSheets(pdev);
    if (k == 0 || pages == 0) return -1;
    DWORD count = 0;
    for (DWORD a = 0; a < pages && count < capacity; ++count) {
      DWORD size = 4 * k - (a == 0 && pdev->layout.signatureFirst == 0 && pdev->layout.firstSingle ? 2 : 0);
      ranges[count] = LayBookletRange{a, std::min(pages, a + size) - 1};
      a += size;
    }
    if (reverse) std::reverse(ranges, ranges + count);
    return static_cast<LONG>(count);
  }
  if (pages == 0 || capacity == 0) return -1;
  ranges[0] = LayBookletRange{0, pages - 1};
  return 1;
}

int ReplayBookletPage(RenderPdev* pdev, LONG page, DWORD filter, DWORD cell, DWORD partner, LONG tray)
{
  const DWORD group = pdev->job.firstGroup + static_cast<DWORD>(page);
  LayPrintableArea area{};
  DWORD landscape = 0;
  LayMatrix placement{};
  if (job_GetGroupGeometry(pdev, &area, &landscape, group) != 0) return -1;
  // With N-up the group's pages were placed in a half page already: the half goes onto the sheet as it is.
  if (pdev->layout.placement.bookletNup != 0) {
    area = lay_BookletHalfSheet(&pdev->layout.placement);
    landscape = 0;
  }
  const DWORD index = static_cast<DWORD>(page);
  if (lay_BookletCellMatrix(&pdev->layout.placement, &area, landscape, cell, index, &placement) != 0) return -1;
  return job_ReplayGroup(pdev, group, filter, &placement, partner, static_cast<LONG>(pdev->snapshot.colourMode),
                         tray);
}

// One range of the booklet, side by side.
int job_ReplayBookletRange(RenderPdev* pdev, const LayBookletRange& range)
{
  const LayoutState& layout = pdev->layout;
  // Page 0 of a range is the job's first page unless earlier signatures went out from a store of their own:
  // the single first sheet and the cover belong to the job's first range only.
  const bool jobStart = range.first == 0 && layout.signatureFirst == 0;
  const BOOL firstSingle = jobStart && layout.firstSingle != 0 ? TRUE : FALSE;
  const BOOL outermost = (layout.outermostFirst != 0) != (pdev->snapshot.reverseOrder != 0);
  const WORD edge = layout.placement.edgeChoice != 0 ? layout.placement.edgeChoice : 1;
  const DWORD sides = job_BookletSideCount(range.first, range.last, firstSingle);
  int result = 0;
  for (DWORD i = 0; i < sides && result == 0; ++i) {
    const LONG p0 = job_BookletPageAt(&range, i, 0, firstSingle, edge, outermost);
    const LONG p1 = job_BookletPageAt(&range, i, 1, firstSingle, edge, outermost);
    // The cover sheet carries page 0 and, when it prints both sides, page 1 on its back: both sides name the
    // cover tray, the front first of all, since the sheet is fed by it.
    const auto holds = [&](LONG page) { return p0 == page || p1 == page; };
    const bool cover = pdev->snapshot.coverMode == 1 && jobStart && (holds(0) || (!firstSingle && holds(1)));
    const LONG tray = cover ? static_cast<LONG>(pdev->snapshot.coverTray) : JOB_NO_TRAY_OVERRIDE;
    if (p0 != kLayEmptyPage && p1 != kLayEmptyPage) {
      // The higher page opens the side, the lower one closes it; each names the other for the colour.
      const bool firstIsP0 = p0 > p1;
      const LONG high = firstIsP0 ? p0 : p1, low = firstIsP0 ? p1 : p0;
      const DWORD highCell = firstIsP0 ? 0 : 1, lowCell = firstIsP0 ? 1 : 0;
      const DWORD highGroup = pdev->job.firstGroup + static_cast<DWORD>(high);
      const DWORD lowGroup = pdev->job.firstGroup + static_cast<DWORD>(low);
      result |= ReplayBookletPage(pdev, high, JOB_REPLAY_BEGIN_PAGE | JOB_REPLAY_TRANSFORM, highCell, lowGroup, tray);
      result |= ReplayBookletPage(pdev, low, JOB_REPLAY_PAGE_OUTPUT | JOB_REPLAY_END_PAGE | JOB_REPLAY_TRANSFORM,
                                  lowCell, highGroup, tray);
    } else if (p0 != kLayEmptyPage || p1 != kLayEmptyPage) {
      const LONG page = p0 != kLayEmptyPage ? p0 : p1;
      result |= ReplayBookletPage(pdev, page, JOB_REPLAY_ALL, p0 != kLayEmptyPage ? 0 : 1, JOB_NO_PARTNER, tray);
    } else if (!outermost) {
      result |= job_EmitBlankPage(pdev, static_cast<WORD>(pdev->job.currentTray));
    }
  }
  if (result == 0 && range.first == range.last && pdev->snapshot.jobCollation &&
      !job_IsPdlVersionAtLeast(pdev, kPdlGateBlankBack)) {
    result |= job_EmitBlankPage(pdev, static_cast<WORD>(pdev->job.currentTray));
  }
  return result | pdl_EndPageState(pdev->commands);
}

int ReplayBooklet(RenderPdev* pdev, DWORD firstPage, DWORD pages)
{
  std::vector<LayBookletRange> ranges(std::min<DWORD>(kMaxRanges, pages + 1));
  const LONG count = BookletRanges(pdev, pages, ranges.data(), static_cast<DWORD>(ranges.size()));
  if (count < 0) return -1;
  int result = 0;
  for (LONG r = 0; r < count && result == 0; ++r) {
    LayBookletRange range = ranges[r];
    range.first += firstPage;
    range.last += firstPage;
    result |= job_ReplayBookletRange(pdev, range);
  }
  return result;
}

// Every stored group once, last first in reverse order.
int ReplayAllGroups(RenderPdev* pdev, const JobPlan& plan)
{
  JobState& job = pdev->job;
  if (plan.booklet) return ReplayBooklet(pdev, 0, job.groupCount);
  int result = 0;
  for (DWORD i = 0; i < job.groupCount && result == 0; ++i) {
    const DWORD group = job.firstGroup + (plan.reverseOrder ? job.groupCount - 1 - i : i);
    if (plan.poster) {
      result |= job_ReplayPosterTiles(pdev, group);
    } else {
      result |= job_ReplayGroup(pdev, group, JOB_REPLAY_BEGIN_PAGE, nullptr, JOB_NO_PARTNER,
                                static_cast<LONG>(pdev->snapshot.colourMode), JOB_NO_TRAY_OVERRIDE);
    }
  }
  return result;
}

int InsertSheet(RenderPdev* pdev, const JobPlan& plan, bool last)
{
  int result = job_ResetCommandState(pdev, 1);
  if (last && pdev->job.currentTray == static_cast<SHORT>(plan.insertTray)) {
    result |= job_BlankBackSide(pdev, plan.insertTray, 2, job_NeedsBackSide(pdev, 2));
  }
  result |= job_EmitBlankPage(pdev, plan.insertTray);
  if (!last) result |= job_BlankBackSide(pdev, plan.insertTray, 2, job_NeedsBackSide(pdev, 2));
  return result;
}

}  // namespace

LayJobView job_LayoutView(const RenderPdev* pdev)
{
  LayJobView view{};
  view.duplex = static_cast<WORD>(pdev->snapshot.sides == 2 ? 2 : 1);
  view.placingStamp = static_cast<WORD>(pdev->job.stampPlacement != 0 ? 1 : 0);
  view.posterVariant = pdev->layout.posterVariant;
  view.printedPages = pdev->job.printedPages;
  return view;
}

int job_ComputePrintableArea(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  // The record names the job's paper; whether it is a custom size is the document's paper's to say, as the page
  // the application draws on is the document's.
  const SHORT paper = static_cast<SHORT>(job_Setting(pdev, kSettingJobPaper));
  const SHORT document = static_cast<SHORT>(job_Setting(pdev, kSettingDocumentPaper));
  FillArea(pdev->logicalPaper, paper, document, pdev->snapshot.borderless, UserMargins(pdev),
           &pdev->layout.placement.printable);
  pdev->job.paperRotated = pdev->logicalPaper.landscape == 1 ? 1 : 0;
  return pdev->layout.placement.printable.printableWidth != 0 ? 0 : -1;
}

int job_ComputePaperArea(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  const SHORT paper = static_cast<SHORT>(job_Setting(pdev, kSettingJobPaper));
  LayPrintableArea& record = pdev->layout.placement.paper;
  FillArea(pdev->physicalPaper, paper, job_SheetPaperValue(pdev), pdev->snapshot.borderless, UserMargins(pdev),
           &record);
  record.valid = job_PaperPrintsBothSides(pdev, &record);
  return pdev->layout.placement.paper.printableWidth != 0 ? 0 : -1;
}

int job_SetUpLayout(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  LayoutState& layout = pdev->layout;
  layout = LayoutState{};
  ModelCapabilities caps{};
  if (pdev->model != nullptr) (void)mdb_ReadCapabilityWords(pdev->model, &caps);
  int result = rset_DecodeLayout(&layout.placement, &pdev->snapshot, &pdev->settings, &caps);
  layout.placement.landscape = job_Setting(pdev, kSettingOrientation) == 2 ? 1 : 0;
  const LONG resolution = job_ResolutionX(pdev);
  layout.placement.resolutionX = static_cast<WORD>(resolution);
  layout.placement.resolutionY = static_cast<WORD>(resolution);
  result |= job_ComputePrintableArea(pdev);
  result |= job_ComputePaperArea(pdev);
  layout.outermostFirst = mdb_TestCapabilityBit(&caps, kCapOutermostLast) != 0 ? 0 : 1;
  layout.firstSingle = 0;
  layout.coverActive = pdev->snapshot.coverMode == 1 ? 1 : 0;
  const bool turnedPoster = pdev->snapshot.poster != 0 && job_Setting(pdev, 296) == kPosterTurned;
  layout.posterVariant = turnedPoster ? (layout.placement.landscape != 0 ? 2 : 1) : 0;
  layout.ready = 1;
  return result;
}

int job_ReplaceLayout(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  // The placement is decoded anew; what the imposition keeps between sides stays.
  const LayoutState kept = pdev->layout;
  const int result = job_SetUpLayout(pdev);
  const LayLayoutState placement = pdev->layout.placement;
  const WORD posterVariant = pdev->layout.posterVariant;
  pdev->layout = kept;
  pdev->layout.placement = placement;
  pdev->layout.posterVariant = posterVariant;
  return result;
}

DWORD job_SignatureSheets(RenderPdev* pdev)
{
  if (pdev == nullptr) return 0;
  if (pdev->snapshot.bookletKind == 1) {
    const LONG k = job_Setting(pdev, kSettingSignatureSheetsKind1);
    return k > 0 ? static_cast<DWORD>(k) : 0;
  }
  if (pdev->snapshot.bookletKind == 2) return pdev->snapshot.bookletValue;
  return 1;
}

LONG job_OrientationCode(RenderPdev* pdev)
{
  const LayLayoutState& l = pdev->layout.placement;
  LayOrientationInput in{};
  in.booklet = static_cast<WORD>(pdev->snapshot.booklet != 0 ? 1 : 0);
  in.bookletNup = l.bookletNup;
  in.edgeChoice = l.edgeChoice;
  in.nupCount = l.nupCount;
  in.posterTurned = static_cast<WORD>(pdev->layout.posterVariant != 0 ? 1 : 0);
  in.landscape = l.landscape;
  in.cellRotation = l.cellRotation;
  return static_cast<LONG>(lay_OrientationCode(&in));
}

int job_NeedsBackSide(RenderPdev* pdev, int kind)
{
  if (pdev == nullptr || !Duplex(pdev)) return 0;
  const bool paperBothSides = pdev->layout.placement.paper.valid != 0;
  if (kind == 2) {
    const WORD coverTray = static_cast<WORD>(pdev->snapshot.coverTray);
    return paperBothSides && job_TrayPrintsBothSides(pdev, coverTray) ? 1 : 0;
  }
  if (pdev->job.sideOfSheet != 1 || !paperBothSides || pdev->snapshot.booklet != 0) return 0;
  if (!job_TrayPrintsBothSides(pdev, static_cast<WORD>(pdev->job.currentTray))) return 0;
  if (pdev->snapshot.reverseOrder != 0) return 1;
  return kind == 1 && pdev->snapshot.jobCollation != 0 && !job_IsPdlVersionAtLeast(pdev, kPdlGateBlankBack) ? 1 : 0;
}

int job_SkipBackface(RenderPdev* pdev, BOOL force)
{
  if (pdev == nullptr) return -1;
  JobState& job = pdev->job;
  if (job.sideOfSheet != 1) return 0;
  const JobPlan plan = job_ReadPlan(pdev);
  // A booklet's pages are stored one group a page and laid out on sheets at its replay: a tray change while
  // they are drawn (after a cover page) has no sheet to finish, and a skipped side would break the numbering
  // of its groups.
  if (plan.booklet) return 0;
  int result = 0;
  const bool grouped = StoringPages(plan) && StoreOpen(pdev) && !GroupOpen(pdev);
  if (grouped) result |= OpenGroup(pdev, 0x06, JOB_STORE_CAPACITY_PAGES);
  if (plan.reverseOrder || force) result |= job_EmitBlankPage(pdev, static_cast<WORD>(job.currentTray));
  result |= job_WriteEventComment(pdev, JOB_EVENT_SKIP_BACKFACE);
  if (grouped) result |= job_EndPageGroup(pdev, job.sides);
  job.sides += 1;
  job.sideOfSheet += 1;
  return result;
}

int job_EmitSeparators(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  return EmitDueSeparators(pdev, pdev->job.sheets + 1);
}

namespace {

// The edge code of the finishing (settings 326, then 344), 0 for none; the paper decides the edge of value 1542.
LONG job_FinishingEdge(const RenderPdev* pdev, SHORT paper)
{
  const LONG values[2] = {pdev->snapshot.setting326, pdev->snapshot.setting344};
  LONG edge = 0;
  for (LONG v : values) {
    if (edge != 0) break;
    if (v == 257 || v == 514) edge = 1;
    if (v == 771 || v == 1028) edge = 2;
    if (v == 1542) {
      if (paper == 1 || paper == 9 || paper == 13 || paper == 258 || paper == 283) edge = 2;
      if (paper == 3 || paper == 8 || paper == 12 || paper == 257 || paper == 282) edge = 1;
    }
  }
  return edge;
}

// A booklet page and a turned page take a stamp's position once more after the placement.
bool job_StampIsRotated(const RenderPdev* pdev)
{
  return pdev->snapshot.booklet != 0 || pdev->job.imageRotation != 0;
}

// The edge code the page itself leads with: its orientation, turned once more by 2-up, 8-up and booklets.
LONG job_PageEdge(const RenderPdev* pdev)
{
  const LayLayoutState& l = pdev->layout.placement;
  LONG pageEdge = l.landscape == 1 ? 2 : 1;
  if (l.nupCount == 2 || l.nupCount == 8 || pdev->snapshot.booklet != 0) pageEdge = pageEdge == 1 ? 2 : 1;
  return pageEdge;
}

}  // namespace

LONG job_DecideImageRotation(RenderPdev* pdev)
{
  const LayLayoutState& l = pdev->layout.placement;
  const SHORT paper = l.paper.paperValue == 267 ? l.printable.paperValue : l.paper.paperValue;
  LONG edge = job_FinishingEdge(pdev, paper);
  // Without finishing, the edge the tray feeds this paper by.
  if (edge == 0) edge = job_TrayFeedEdge(pdev, static_cast<WORD>(pdev->job.currentTray), paper);
  if (edge == 0) return 0;
  return job_PageEdge(pdev) != edge ? 1 : 0;
}

int job_SetCellTransform(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  const JobPlan plan = job_ReadPlan(pdev);
  const LayLayoutState& l = pdev->layout.placement;
  const bool recorded = (pdev->job.pageStore & (JOB_GROUP_OPEN | JOB_KEEP_TRANSFORM)) ==
                        (JOB_GROUP_OPEN | JOB_KEEP_TRANSFORM);
  // A form registration draws its pages where they are: a booklet's N-up cells then lie on the sheet itself.
  const bool bookletNup = plan.booklet && l.bookletNup != 0 && !plan.formRegistration;
  const bool cell = !recorded || bookletNup || (plan.pluginMode && !plan.booklet && !plan.poster);
  LayMatrix m{1, 0, 0, 1, 0, 0};
  if (cell && bookletNup) {
    // A booklet with N-up records each page's cell in its half page; the replay places the half on the sheet.
    const LayJobView view = job_LayoutView(pdev);
    if (lay_BookletNupCell(&view, &l, pdev->job.cellsUsed % kLayMaxCells, &m) != 0) return -1;
  } else if (cell) {
    const LayJobView view = job_LayoutView(pdev);
    const DWORD side = pdev->job.sideOfSheet == 1 ? 1 : 0;
    LayLayoutState onSheet = l;
    onSheet.bookletNup = 0;
    if (lay_CellTransform(&view, &m, &onSheet, pdev->job.cellsUsed % kLayMaxCells, side) != 0) return -1;
  }
  const FLOAT values[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  return job_SetPageTransform(pdev, values);
}

int job_StampTransform(RenderPdev* pdev, LONG x, LONG y, LayMatrix* out)
{
  if (pdev == nullptr || out == nullptr) return -1;
  pdev->job.stampPlacement = 1;
  const LayJobView view = job_LayoutView(pdev);
  const BOOL further = job_StampIsRotated(pdev) ? TRUE : FALSE;
  const int result = lay_StampTransform(&view, &pdev->layout.placement, x, y, further, out);
  pdev->job.stampPlacement = 0;
  return result;
}

namespace {

// Clips to an area's printable part as drawn: from (0, 0), turned for landscape.
int ClipToArea(RenderPdev* pdev, const LayPrintableArea& area)
{
  if (pdev == nullptr || pdev->commands == nullptr) return -1;
  const LayLayoutState& l = pdev->layout.placement;
  const LONG width = static_cast<LONG>(area.printableWidth) * l.resolutionX / kLayTenthMmPerInch;
  const LONG length = static_cast<LONG>(area.printableLength) * l.resolutionY / kLayTenthMmPerInch;
  const RECTL rect = l.landscape != 0 ? RECTL{0, 0, length, width} : RECTL{0, 0, width, length};
  if (pdl_SetClipRect(pdev->commands, rect.left, rect.top, rect.right, rect.bottom) != 0) return -1;
  pdev->clip.state = PATH_CLIP_RECT;
  pdev->clip.rect = rect;
  return 0;
}

}  // namespace

int job_ClipToPage(RenderPdev* pdev)
{
  return pdev != nullptr ? ClipToArea(pdev, pdev->layout.placement.printable) : -1;
}

int job_ClipToSheet(RenderPdev* pdev)
{
  return pdev != nullptr ? ClipToArea(pdev, pdev->layout.placement.paper) : -1;
}

int job_BookletHalfCell(const RenderPdev* pdev, LayMatrix* out, FLOAT* scale)
{
  if (pdev == nullptr || out == nullptr || pdev->snapshot.booklet == 0 || pdev->layout.placement.bookletNup == 0) {
    return -1;
  }
  const LayJobView view = job_LayoutView(pdev);
  return lay_BookletPageOnHalf(&view, &pdev->layout.placement, out, scale);
}

int job_PlaceOnBookletHalf(RenderPdev* pdev, LONG x, LONG y, BOOL clip)
{
  LayMatrix cell{};
  FLOAT d = 0;
  if (job_BookletHalfCell(pdev, &cell, &d) != 0 || !(d > 0) || pdev->commands == nullptr) return -1;
  // Page units onto the half at the booklet scale, from the half's corner: what is drawn over a side covers the
  // half its pages share, and goes with them when the half is placed on the sheet.
  if (clip) {
    const LayLayoutState& l = pdev->layout.placement;
    const LayPrintableArea half = lay_BookletHalfSheet(&l);
    const FLOAT scale[6] = {d, 0, 0, d, 0, 0};
    const RECTL area{0, 0, static_cast<LONG>(lay_TenthMmToDevice(half.paperWidth, l.resolutionX) / d),
                     static_cast<LONG>(lay_TenthMmToDevice(half.paperLength, l.resolutionY) / d)};
    // The reset goes first: a kept reset after the clip would end it on a side the replay gives a reset.
    if (job_SetPageTransform(pdev, scale) != 0 || job_EmitClipReset(pdev) != 0 ||
        pdl_SetClipRect(pdev->commands, area.left, area.top, area.right, area.bottom) != 0) {
      return -1;
    }
    pdev->clip.state = PATH_CLIP_RECT;
    pdev->clip.rect = area;
  }
  const FLOAT values[6] = {d, 0, 0, d, static_cast<FLOAT>(x) * d, static_cast<FLOAT>(y) * d};
  return job_SetPageTransform(pdev, values);
}

int job_DrawPosterMarks(RenderPdev* pdev)
{
  if (pdev == nullptr || pdev->commands == nullptr) return -1;
  CommandContext* ctx = pdev->commands;
  LayJobView view = job_LayoutView(pdev);
  PosterMarks marks{};
  if (poster_ComputeMarks(&view, &pdev->layout.placement, &marks) != 0) return -1;
  // The marks' transform is placed on the sheet already: a replay takes it as it is (flag A).
  pdev->job.pageStore |= JOB_TRANSFORM_FLAG_A;
  const LayMatrix& t = marks.pageTransform;
  const FLOAT values[6] = {t.a, t.b, t.c, t.d, t.e, t.f};
  int result = job_SetPageTransform(pdev, values);
  pdev->job.pageStore &= ~JOB_TRANSFORM_FLAG_A;
  const DWORD cached = pdl_EnableStateCache(ctx, 0);
  // The marks reach the sheet's edges whatever clip the page ended with: the reset goes out as an operator
  // (a clip-reset record would be dropped by the tiles' replay) and the path layer forgets its clip.
  result |= pdl_ResetClip(ctx);
  pdev->clip.state = PATH_CLIP_NONE;
  const PosterMarkPen& pen = marks.pen;
  const LONG dash[2] = {static_cast<LONG>(pen.dash[0]), static_cast<LONG>(pen.dash[1])};
  result |= pdl_SetLineWidth(ctx, static_cast<FLOAT>(pen.lineWidth));
  result |= pdl_SetLineJoin(ctx, pen.join);
  result |= pdl_SetLineCap(ctx, pen.cap);
  result |= pdl_SetLineDashInt(ctx, pen.dashKind, static_cast<LONG>(pen.dashOffset), 2, dash);
  result |= pdl_SetPaintMode(ctx, pen.paintMode);
  result |= pdl_SetRasterOp(ctx, pen.ropKind, pen.ropCode);
  result |= pdl_SetColour(ctx, kStrokeTarget, kRgbKind, pen.rgb);
  result |= pdl_BeginPath(ctx);
  for (const PosterMarkStroke& s : marks.strokes) {
    const LONG to[2] = {s.x1, s.y1};
    result |= pdl_MoveTo(ctx, s.x0, s.y0);
    result |= pdl_LineTo(ctx, 1, to);
  }
  result |= pdl_PaintPath(ctx);
  pdev->job.pageStore |= JOB_TRANSFORM_FLAG_A;
  result |= job_SetPageTransform(pdev, kIdentity);
  pdev->job.pageStore &= ~JOB_TRANSFORM_FLAG_A;
  (void)pdl_EnableStateCache(ctx, cached);
  result |= pdl_EndPageState(ctx);
  return result != 0 ? -1 : 0;
}

namespace {

// The tray of a poster tile: the job's first page, fed from the cover tray, is recorded with it, but only its
// tiles on the cover sheet (one side, or both when the cover tray prints both) are the cover; its other tiles
// take the tray the page would have had.
LONG PosterTileTray(RenderPdev* pdev, DWORD group, DWORD tile)
{
  const LayoutState& layout = pdev->layout;
  if (group != 0 || layout.coverSides == 0) return JOB_NO_TRAY_OVERRIDE;
  const DWORD coverSheetSides = Duplex(pdev) && job_NeedsBackSide(pdev, 2) != 0 ? 2 : 1;
  return tile < coverSheetSides ? JOB_NO_TRAY_OVERRIDE : layout.coverRegularTray;
}

}  // namespace

int job_ReplayPosterTiles(RenderPdev* pdev, DWORD group)
{
  if (pdev == nullptr) return -1;
  LayJobView view = job_LayoutView(pdev);
  LayLayoutState layout = pdev->layout.placement;
  DWORD landscape = 0;
  if (job_GetGroupGeometry(pdev, &layout.printable, &landscape, group) != 0) return -1;
  layout.landscape = landscape;
  PosterGrid grid{};
  if (job_SetUpPosterGrid(&view, &layout, &grid) != 0) return -1;
  const DWORD tiles = static_cast<DWORD>(grid.columns) * grid.rows;
  int result = 0;
  for (DWORD i = 0; i < tiles && result == 0; ++i) {
    const DWORD n = pdev->snapshot.reverseOrder != 0 ? tiles - 1 - i : i;
    LayMatrix tile{};
    if (job_PosterTileTransform(&grid, n, &tile) != 0) return -1;
    result |= job_ReplayGroup(pdev, group, JOB_REPLAY_BEGIN_PAGE | JOB_REPLAY_TRANSFORM, &tile, JOB_NO_PARTNER,
                              static_cast<LONG>(pdev->snapshot.colourMode), PosterTileTray(pdev, group, n));
  }
  return result | pdl_EndPageState(pdev->commands);
}

int job_EndSideGroup(RenderPdev* pdev)
{
  if (pdev == nullptr) return -1;
  if (!GroupOpen(pdev)) return 0;
  JobState& job = pdev->job;
  const JobPlan plan = job_ReadPlan(pdev);
  const DWORD group = job.sides;
  if (plan.formRegistration) return job_EndPageGroup(pdev, group);
  if (plan.poster) {
    if (job_EndPageGroup(pdev, group) != 0) return -1;
    if (plan.storePages) return 0;
    int result = job_ReplayPosterTiles(pdev, group);
    return result | job_EndPageStore(pdev);
  }
  if (plan.booklet) {
    if (job_EndPageGroup(pdev, group) != 0) return -1;
    // Booklet kind 2 without stored pages: a signature goes out as soon as its last page ended.
    // The store then closes; the next page opens a new one for the next signature.
    if (pdev->snapshot.bookletKind == 2 && !plan.storePages) {
      const bool firstRange = pdev->layout.signatureFirst == 0;
      if (job_IsSignatureComplete(job.groupCount, job_SignatureSheets(pdev), firstRange, pdev->layout.firstSingle)) {
        int result = ReplayBooklet(pdev, 0, job.groupCount);
        pdev->layout.signatureFirst += 1;
        return result | job_EndPageStore(pdev);
      }
    }
    return 0;
  }
  if (StoringPages(plan)) return job_EndPageGroup(pdev, group);
  if (plan.colourMode == 0) return job_ReplayFirstGroup(pdev);
  return -1;
}

int job_ReplayStoredPages(RenderPdev* pdev)
{
  if (pdev == nullptr || !StoreOpen(pdev) || pdev->commands == nullptr) return -1;
  const JobPlan plan = job_ReadPlan(pdev);
  const PrintSettingsSnapshot& s = pdev->snapshot;
  const DWORD copies = s.jobCollation != 0 && s.copies > 1 ? s.copies : 1;
  const DWORD cached = pdl_EnableStateCache(pdev->commands, 0);
  int result = 0;
  for (DWORD copy = 0; copy < copies && result == 0; ++copy) {
    if (copy > 0) result |= job_BlankBackSide(pdev, static_cast<WORD>(pdev->job.currentTray), 1, FALSE);
    if (plan.reverseOrder && plan.insertSheet) result |= InsertSheet(pdev, plan, false);
    if (!plan.reverseOrder && plan.coverMode == 2) result |= EmitEmptySheet(pdev, plan.coverTray);
    if (result == 0) result |= ReplayAllGroups(pdev, plan);
    if (plan.reverseOrder && plan.coverMode == 2) {
      result |= job_EmitBlankPage(pdev, plan.coverTray);
      if (!job_IsPdlVersionAtLeast(pdev, kPdlGateBlankBack) && job_NeedsBackSide(pdev, 2)) {
        result |= job_EmitBlankPage(pdev, plan.coverTray);
      }
    }
    if (!plan.reverseOrder && plan.insertSheet) result |= InsertSheet(pdev, plan, true);
  }
  (void)pdl_EnableStateCache(pdev->commands, cached);
  return result;
}

SHORT job_PrepareTray(RenderPdev* pdev, const JobPlan& plan) { return TrayForSide(pdev, plan); }

BOOL job_PaperChanged(RenderPdev* pdev) { return PaperChanged(pdev) ? TRUE : FALSE; }

BOOL job_DetectSheetChange(RenderPdev* pdev, const JobPlan& plan, SHORT tray, BOOL paperChanged)
{
  if (pdev == nullptr) return FALSE;
  JobState& job = pdev->job;
  if (job.sides == 0 && job.sideOfSheet == 0) return FALSE;
  const bool change = tray != job.currentTray || paperChanged;
  // After the cover's first side the paper source's tray 7 stands for the sheet: a back skipped for the paper
  // change is taken from it.
  if (paperChanged && plan.coverMode == 1 && pdev->layout.coverEnded == 0 && plan.sides == 2 && job.sides == 1 &&
      job_Setting(pdev, kSettingPaperSource) == kPaperSourceTray7) {
    job.currentTray = kPaperSourceTray7;
  }
  return change ? TRUE : FALSE;
}

int job_OpenSideGroup(RenderPdev* pdev, const JobPlan& plan) { return OpenSideGroup(pdev, plan); }

int job_OpenSeparatorGroup(RenderPdev* pdev, const JobPlan& plan) { return OpenGroupForSeparator(pdev, plan); }
