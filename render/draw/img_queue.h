// The image queue of a page: images held back so that they can be processed together, written before any
// drawing that must lie on top of them.
#pragma once

struct RenderPdev;

// Group-end flags of a flush.
constexpr int IMG_FLUSH_GROUP_END = 1;
constexpr int IMG_FLUSH_FORCED = 0;  // forced by a memory shortage

// Processes and writes every queued image of the PDEV. 0 ok; -1 (the queue is emptied all the same).
[[nodiscard]] int img_FlushImageQueue(RenderPdev* pdev, int groupEnd);
