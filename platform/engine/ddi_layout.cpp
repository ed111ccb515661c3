// Compiles the driver-interface records in every build, so that their layout checks hold for both word sizes.
#include "win/ddi.h"
#include "win/ddi_services.h"
