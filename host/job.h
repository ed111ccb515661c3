// The host's main job: a document printed through the driver into a spool job, or, without a document, the
// sample printer's default PJL header and trailer written through the spooler; a copy of the job file and its
// listing on stdout.
#pragma once

#include "host/options.h"

// Runs the job on the installed printer; false (with a message on stderr) when a step fails.
[[nodiscard]] bool host_RunMainJob(const HostOptions& options);
// Prints the document of options.script through a printer DC of the installed printer (its graphics module
// and its configuration module), copies the spooled job to options.output and lists the job on stdout. False
// (with a message on stderr) when the document cannot be printed or its job is not a whole stream.
[[nodiscard]] bool host_RunDocumentJob(const HostOptions& options);
