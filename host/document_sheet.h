// What a print from the host does around the document besides drawing it: the actions a person plays in the
// sheet the document's start opens (the fax-send sheet), and the fax send list staged as the job file the
// document events read.
#pragma once

#include <string>
#include <vector>

#include "host/sheets.h"

struct HostOptions;

// The actions of --actions queued for the sheet the next document opens, and what they did.
struct DocumentSheetRun {
  std::vector<SheetAction> actions;
  SheetRunLog log;
  bool queued = false;
};

// Reads the actions file (none: nothing is queued) and queues its actions for the sheet the document's start
// opens. False with the reason on stderr.
[[nodiscard]] bool host_QueueDocumentSheetActions(const HostOptions& options, DocumentSheetRun& run);

// After the document: prints the messages the sheet showed and its faults, and any action that found no sheet.
// False when there was a fault or an action was left over.
[[nodiscard]] bool host_EndDocumentSheetActions(DocumentSheetRun& run);

// Copies the send list file into a temporary job file of the driver's own kind (a "QVF" file in the Windows
// temporary folder), which the document's end deletes as it deletes the fax-send sheet's file. Its Windows path,
// or "" with the reason on stderr.
[[nodiscard]] std::u16string host_StageFaxJobFile(const std::string& file);
