// Installing the host's printer: the driver folder mounted at its Windows path and the printer in the spooler.
#pragma once

#include "host/options.h"

// Mounts the driver folder and installs (or re-installs, when its model changed) the printer; tells what it
// did on stderr. False when the printer cannot be installed.
[[nodiscard]] bool host_InstallPrinter(const HostOptions& options);
