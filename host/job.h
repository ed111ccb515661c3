// The host's main job: the sample printer's default settings, the PJL header and trailer of one job written
// through the spooler into its job file, a copy of that file and its PJL lines on stdout.
#pragma once

#include "host/options.h"

// Runs the job on the installed printer; false (with a message on stderr) when a step fails.
[[nodiscard]] bool host_RunMainJob(const HostOptions& options);
