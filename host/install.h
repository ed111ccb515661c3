// Installing the host's printer: the driver folder mounted at its Windows path and the printer in the spooler.
#pragma once

#include <string>

#include "host/options.h"
#include "win/types.h"

// Checks that the model names a file in the (mounted) driver folder that opens as a model database; false
// with the reason on stderr.
[[nodiscard]] bool host_CheckModel(const HostOptions& options);

// Mounts the driver folder and installs (or re-installs, when its model changed) the printer; tells what it
// did on stderr. False when the printer cannot be installed.
[[nodiscard]] bool host_InstallPrinter(const HostOptions& options);

// The printer's interface module (its driver's configuration file), loaded by name as the spooler and
// applications load it; null with the reason on stderr. The caller frees it.
[[nodiscard]] HMODULE host_LoadInterfaceModule(HANDLE printer, const char* printerName);
// Tells the printer's interface module of an event as the spooler does (DrvPrinterEvent): 3 when the printer was
// installed, 4 before it is deleted. False, with the reason on stderr, when the module cannot be called.
bool host_RunPrinterEvent(const std::u16string& printer, const char* printerName, int event);
