// The fax job file: the send list the fax-send sheet writes into one of our "QVF" temporary files (setting 375),
// read whole for the renderer and the document monitor.
#pragma once

#include "win/types.h"

// Answers of doc_LoadFaxJobFile.
constexpr int FAXJOB_OK = 1;
constexpr int FAXJOB_BAD_ARGUMENT = -1;
constexpr int FAXJOB_NOT_OURS = -2;     // not one of our temporary files: never opened
constexpr int FAXJOB_MISSING = -3;      // it cannot be opened (gone, or held by someone else)
constexpr int FAXJOB_BAD_SIZE = -4;     // shorter than a send-list header or longer than the longest send list
constexpr int FAXJOB_READ_FAILED = -5;  // the read stopped short
constexpr int FAXJOB_NOT_A_LIST = -6;   // no send list: a wrong tag, or a count its bytes do not hold
constexpr int FAXJOB_NO_MEMORY = -7;

// Reads the fax job file at `path` whole into a new zero-filled global block (*bytes, GlobalFree) of *size
// bytes. Only a QVF temporary file (store_IsQvfTempPath) is opened, for reading with others reading too; its
// size must lie between a send-list header and a list of the most recipients a header can count, and the bytes
// must be a send list whose count they hold. FAXJOB_OK, else one of the codes above with both outputs 0.
[[nodiscard]] int doc_LoadFaxJobFile(LPCWSTR path, BYTE** bytes, DWORD* size);
