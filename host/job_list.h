// The host's list of runs: many prints and sheet sessions played in turn by one process on one root.
#pragma once

#include <string>
#include <vector>

#include "host/options.h"

// Splits a line of a run list into words: spaces part them, a double-quoted word keeps its spaces; inside quotes a
// backslash before a quote or a backslash stands for that character. False with `error` set when a quote is left open.
[[nodiscard]] bool host_SplitRunLine(const std::string& line, std::vector<std::string>& words, std::string& error);

// Plays the run list of options.runList: each line that is neither blank nor a "#" comment is one run of the host,
// written as its command line would be (a print, or "sheets document|device ..."), on the root, driver folder,
// locale and printer of the outer command line unless the line names its own. A line's "--stdout FILE" sends
// what that run prints on standard output to the file. Every run is played, whatever the others did; stderr gets
// "mirelhost: run N (line L): ..." before each and its outcome after it. True when every run succeeded.
[[nodiscard]] bool host_RunList(const HostOptions& outer, int (*runOne)(const HostOptions&));
