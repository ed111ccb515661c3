// Installing the host's printer: the driver folder mounted at its Windows path and the printer in the spooler.
#pragma once

#include "host/options.h"

// Checks that the model names a file in the (mounted) driver folder that opens as a model database; false
// with the reason on stderr.
[[nodiscard]] bool host_CheckModel(const HostOptions& options);

// Mounts the driver folder and installs (or re-installs, when its model changed) the printer; tells what it
// did on stderr. False when the printer cannot be installed.
[[nodiscard]] bool host_InstallPrinter(const HostOptions& options);
