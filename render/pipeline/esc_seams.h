// What the escapes need of the job pipeline's page store, imposition and fax data, answered in esc_seams.cpp
// through the job pipeline.
#pragma once

#include "win/types.h"

struct RenderPdev;
struct LayLayoutState;

// The decoded layout of the job (zero until the pipeline sets it up at the first page). 1 with *layout filled,
// 0 when there is none yet.
int esc_ReadLayoutState(const RenderPdev* pdev, LayLayoutState* layout);
// Sends the transform that puts an overlay at (x, y) device pixels of the current cell. 0, or -1.
int esc_PlaceOverlayOrigin(RenderPdev* pdev, LONG x, LONG y);
// Booklet N-up with an open stamp bracket: the transform that takes page units onto the side's half page at the
// booklet scale, from the half's corner, and the clip of the whole half under it. 0, or -1.
int esc_PlaceStampCell(RenderPdev* pdev);
// Booklet N-up with an open annotation bracket: the same transform, the clip left as it is. 0, or -1.
int esc_PlaceAnnotationOnHalf(RenderPdev* pdev);
// Fax models: the pipeline re-reads its fax settings and takes the send list (header and recipients). 0, or -1.
int esc_LoadFaxSendList(RenderPdev* pdev, const BYTE* bytes, DWORD length);
// The booklet scale of a booklet N-up page's half sheet: 1 with *scale (above 0) while such a page is placed,
// else 0.
int esc_BookletScale(const RenderPdev* pdev, FLOAT* scale);
