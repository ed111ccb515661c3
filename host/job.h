// The host's job: a document printed through the driver into a spool job; a copy of the job file and its listing
// on stdout.
#pragma once

#include <string>
#include <vector>

#include "host/options.h"
#include "win/types.h"

// Prints the document of options.script through a printer DC of the installed printer (its graphics module
// and its configuration module), copies the spooled job to options.output and lists the job on stdout. False
// (with a message on stderr) when the document cannot be printed or its job is not a whole stream.
[[nodiscard]] bool host_RunDocumentJob(const HostOptions& options);

// Reads the DEVMODE of a file as the sheets command writes it: whole (its declared public and private sizes are the
// file's size) and no larger than this driver's DEVMODE. False with the reason on stderr.
[[nodiscard]] bool host_ReadDevmodeFile(const std::string& file, std::vector<BYTE>& devmode);
