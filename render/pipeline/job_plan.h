// What the job pipeline reads of the job's decoded settings: which path the pages take and the switches of the
// page and document ends. Read once per decision from the snapshot (and the PDEV's settings where the snapshot
// holds nothing).
#pragma once

#include "win/types.h"

struct RenderPdev;

struct JobPlan {
  DWORD pdlVersion;        // packed 0x01MMmmrr
  LONG colourMode;         // 0 per-page detection, 1 monochrome, 2 colour
  DWORD sides;             // 1 one-sided, 2 two-sided
  DWORD nUp;               // logical pages on a side
  BOOL skipEmptyPages;     // a page with nothing drawn is dropped
  BOOL formRegistration;   // the pages become a form
  BOOL formOverlay;        // every page draws the overlay form
  BOOL storePages;         // the pages go to the page store for a replay
  BOOL booklet;
  BOOL poster;
  BOOL deferredPrologue;   // the prologue is written at the end of the document
  BOOL reverseOrder;
  BOOL insertSheet;        // an insert sheet ends the job
  WORD insertTray;
  BOOL separators;         // separator sheets between sheets
  BOOL perPageDuplex;      // duplex switching per side
  BOOL pluginMode;         // the image plug-in reworks the pages
  BOOL faxJob;             // every job of the model is a fax job
  BOOL faxNoPages;         // a fax job that outputs none of the application's pages (setting 381)
  BOOL faxCoverSheet;      // setting 376
  BOOL faxBroadcast;       // one spool job per recipient, each with its cover sheet
  DWORD coverMode;         // 0 none, 1 first sheet from the cover tray, 2 a blank cover sheet first
  WORD coverTray;
  BOOL captureAppData;     // the replayed job is captured into a file and handed over (setting 1339, 0x5030)
};

// The plan of the PDEV's job.
JobPlan job_ReadPlan(RenderPdev* pdev);
// The effective value of an integer setting of the PDEV (0 when it cannot be read).
LONG job_Setting(RenderPdev* pdev, WORD id);

// The device's standard resolution, taken for a resolution setting that reads below 1.
inline constexpr LONG kJobDefaultResolution = 600;
// A resolution setting's value as the job uses it.
constexpr LONG job_EffectiveResolution(LONG value) { return value < 1 ? kJobDefaultResolution : value; }
// The job's resolution across (setting 20) and down (setting 21) in dots per inch, never below 1: every unit that
// places or sizes something on the page reads these, so that all of them agree on one page grid.
LONG job_ResolutionX(RenderPdev* pdev);
LONG job_ResolutionY(RenderPdev* pdev);
