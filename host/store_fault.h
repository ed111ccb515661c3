// Telling a user what went wrong with a store file (the registry or spooler hive) and what to do about it.
#pragma once

#include "win/types.h"

// The root's own folders, made on first use: the drive the driver's files and work files live on (the system
// folder and its temporary folder, where the documents' work files go), and the stores.
inline constexpr const char* kHostRootFolders[] = {"c", "c/Windows", "c/Windows/Temp", "spool", "spool/jobs",
                                                   "registry"};

// When the failure `error` of `doing` came from a store file, names the file, says what state it was left in
// and what to do, and answers true; otherwise prints "<doing>: <what the code means> (error N)" and answers false.
bool host_ReportFailure(const char* doing, DWORD error);
// The same for a store fault already taken (plat_TakeFirstStoreFault); false, printing nothing, for a code
// without words.
bool host_ReportStoreFault(const char* doing, DWORD code, const char* file);
// As host_ReportFailure, but with the first store fault since the last plat_TakeFirstStoreFault (a failure met
// inside the driver, whose later calls may have gone well) ahead of this thread's last one.
bool host_ReportFirstFailure(const char* doing, DWORD error);
// A few words for a common failure code ("the disk is full"); null for one without.
const char* host_ErrorWords(DWORD error);
