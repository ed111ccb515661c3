// The job-stream reader of jobdump, kept apart from its command line so that tests can read streams in
// process. It shares no code with the writer of the stream.
#pragma once

#include <string>
#include <vector>

// Appends the dump of the stream to out, one line each. 0 for a whole stream; 1 for a malformed one, whose
// last line is "<offset> error: <reason>".
int jobdump_DumpStream(const std::vector<unsigned char>& data, std::string& out);
