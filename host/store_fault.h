// Telling a user what went wrong with a store file (the registry or spooler hive) and what to do about it.
#pragma once

#include "win/types.h"

// When the failure `error` of `doing` came from a store file, names the file, says what state it was left in
// and what to do, and answers true; otherwise prints "<doing> (error N)" and answers false.
bool host_ReportFailure(const char* doing, DWORD error);
