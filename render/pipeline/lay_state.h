// The job's layout state: the placement values of the job's first page and what the imposition keeps between
// sides (the first side's tray, the separators already emitted, the last paper replayed).
#pragma once

#include "render/pipeline/lay_transform.h"
#include "win/types.h"

constexpr DWORD kLayoutStateSize = 180;

struct LayoutState {
  LayLayoutState placement;  // printable area, paper, cells and the decoded layout settings
  SHORT firstTray;           // tray of the job's first side; booklet and N-up keep using it
  WORD firstTrayKept;        // 1 once firstTray holds the first side's tray
  WORD coverActive;          // cover kind 1 still feeds sides from the cover tray
  WORD coverSides;           // sides fed from the cover tray so far
  WORD firstSingle;          // booklet: the first sheet carries one page
  WORD outermostFirst;       // booklet: the outermost sheet is printed first
  DWORD separatorsDone;      // bit n: separator sheet number n (of 20) emitted
  DWORD signatureFirst;      // booklet kind 2: signatures already printed
  WORD lastPaperWidth;       // the page's paper at the last side (0.1 mm); 0 before the first side
  WORD lastPaperLength;
  SHORT replayPaper;         // paper value of the last replayed page begin; 0 none
  WORD posterVariant;        // the turned 2 x 1 poster: 0 none, 1 or 2
  LONG replayDuplex;         // duplex value of the last replayed page begin
  WORD ready;                // 1 once set up at the job's first page
  WORD coverEnded;            // cover kind 1 was ended by taking the default source (setting 13)
  SHORT coverRegularTray;    // the tray a side fed from the cover tray would have taken without it
  BYTE reserved[kLayoutStateSize - sizeof(LayLayoutState) - 38];
};
static_assert(sizeof(LayoutState) == kLayoutStateSize);
