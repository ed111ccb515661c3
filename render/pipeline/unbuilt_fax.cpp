// Fax job data not built yet: no fax settings can be carried, so a reset that needs them is refused.
#include "render/pipeline/rfax_settings.h"

int rfax_CopyFaxSettings(void*, void*) { return -1; }
