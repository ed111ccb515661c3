// The job's small questions and words: the overlay brackets of the user interface, the page's colour class and
// the words the private escapes set.
#include "render/pipeline/job_control.h"
#include "render/pipeline/job_plan.h"
#include "render/pipeline/render_pdev.h"

namespace {

// Keeps the overlay brackets, the page's colour class and two request words in the PDEV's job
// state, and answers questions about them. A bracket is opened and closed by job_SetOverlayState
// while a side is in progress, and the overlay queries combine it with the stamp and annotation
// settings, read afresh on each call. Colour marking works only while the class is undecided.
constexpr WORD kSettingStampText = 297;
constexpr WORD kSettingStampSecondText = 299;
constexpr WORD kSettingFirstAnnotation = 1296;
constexpr WORD kSettingLastAnnotation = 1301;
constexpr WORD kSettingStampPattern = 1287;
constexpr WORD kSettingNearGrey = 1289;

bool HasText(RenderPdev* pdev, WORD id)
{
  RsetPdevSettings settings = pdev_Settings(pdev);
  const WCHAR* text = rset_GetStringSetting(&settings, id);
  return text != nullptr && text[0] != 0;
}

// Both ends of the id range are included; a setting that cannot be read counts as 0.
bool AnyAnnotation(RenderPdev* pdev)
{
  for (WORD id = kSettingFirstAnnotation; id <= kSettingLastAnnotation; ++id) {
    if (job_Setting(pdev, id) != 0) return true;
  }
  return false;
}

// One stamp text alone is not enough: both must be non-empty, unless an annotation setting is
// non-zero.
bool StampConfigured(RenderPdev* pdev)
{
  return (HasText(pdev, kSettingStampText) && HasText(pdev, kSettingStampSecondText)) || AnyAnnotation(pdev);
}

bool SideInProgress(const RenderPdev* pdev)
{
  const LONG needed = JOB_OPEN | JOB_PAGES_STARTED | JOB_SIDE_IN_PROGRESS;
  // All three bits must be set: a state of 0x0005 masks to 5, not 7, and fails.
  return (pdev->job.state & needed) == needed;
}

}  // namespace

int job_SetStoreRequest(RenderPdev* pdev, DWORD value)
{
  if (pdev == nullptr) return -1;
  pdev->job.storeRequest = value;
  return 0;
}

DWORD job_GetStoreRequest(RenderPdev* pdev) { return pdev != nullptr ? pdev->job.storeRequest : 0; }

int job_SetPageCountHold(RenderPdev* pdev, DWORD value)
{
  if (pdev == nullptr) return -1;
  pdev->job.holdPageCount = value;
  return 0;
}

int job_SetOverlayState(RenderPdev* pdev, int which, int on)
{
  if (pdev == nullptr || !SideInProgress(pdev)) return -1;
  if (which == JOB_OVERLAY_STAMP) {
    pdev->job.stampBracket = on != 0 ? 1 : 0;
    // The bracket is already set here, so opening it without a configured stamp answers -1 and
    // leaves it at 1; job_IsOverlayDrawing checks the configuration again and answers 0.
    return on != 0 && !StampConfigured(pdev) ? -1 : 0;
  }
  if (which == JOB_OVERLAY_ANNOTATION) {
    pdev->job.annotationBracket = on != 0 ? 1 : 0;
    return 0;
  }
  return -1;
}

int job_IsOverlayDrawing(RenderPdev* pdev)
{
  if (pdev == nullptr) return 0;
  // An open stamp bracket decides alone; the annotation bracket is looked at only without one.
  if (pdev->job.stampBracket != 0) return StampConfigured(pdev) ? 1 : 0;
  return pdev->job.annotationBracket != 0 ? 1 : 0;
}

int job_KeepsClipForOverlay(RenderPdev* pdev)
{
  if (pdev == nullptr) return 0;
  if (pdev->job.annotationBracket != 0) return AnyAnnotation(pdev) ? 0 : 1;
  // A stamp keeps the clip its bracket set: its page, or the sheet's printable area for a tiled one.
  if (pdev->job.stampBracket != 0) return 1;
  return 0;
}

int job_IsStampPatterned(RenderPdev* pdev)
{
  if (pdev == nullptr || pdev->job.stampBracket == 0 || !StampConfigured(pdev)) return 0;
  return job_Setting(pdev, kSettingStampPattern);
}

int job_SetPageColour(RenderPdev* pdev, LONG colourClass)
{
  if (pdev == nullptr || colourClass < JOB_COLOUR_UNDECIDED || colourClass > JOB_COLOUR_OTHER) return -1;
  pdev->job.pageColour = colourClass;
  return 0;
}

int job_IsPageColourKnown(RenderPdev* pdev)
{
  if (pdev == nullptr) return 1;
  // Outside a side the colour counts as known, as it does for a null PDEV.
  return SideInProgress(pdev) && pdev->job.pageColour == JOB_COLOUR_UNDECIDED ? 0 : 1;
}

int job_UseExactGreyTest(RenderPdev* pdev)
{
  if (pdev == nullptr || pdev->job.pageColour != JOB_COLOUR_UNDECIDED) return 0;
  return job_Setting(pdev, kSettingNearGrey) != 0 ? 0 : 1;
}

// Moves the class from undecided to colour once; a second call on the same page answers -1.
int job_MarkPageColour(RenderPdev* pdev)
{
  if (pdev == nullptr || pdev->job.pageColour != JOB_COLOUR_UNDECIDED) return -1;
  if ((pdev->job.state & JOB_SIDE_IN_PROGRESS) == 0) return -1;
  pdev->job.pageColour = JOB_COLOUR_COLOUR;
  return 0;
}
