// The image queue, not built yet: nothing is ever queued, so there is nothing to flush.
#include "render/draw/img_queue.h"

int img_FlushImageQueue(RenderPdev*, int) { return 0; }
