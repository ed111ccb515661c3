// The job-stream reader of jobdump, kept apart from its command line so that tests can read streams in
// process. It shares no code with the writer of the stream.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Appends the dump of the stream to out, one line each. 0 for a whole stream; 1 for a malformed one, whose
// last line is "<offset> error: <reason>". A stream is malformed where it cannot be read, and where it paints
// (BD, CG, Cg, Cc, AC) before any paint mode (AK) is set on the page.
int jobdump_DumpStream(const std::vector<unsigned char>& data, std::string& out);

// The same dump of the job file at path, written to out as it is read: the file is read through a window of
// bounded size and raw data is stepped over, so a job of any length costs the same memory. 0 and 1 as above;
// 2, with an error line, when the file cannot be opened.
int jobdump_DumpFile(const char* path, std::FILE* out);

// One operand as read: its numbers in stream order (a scalar, the six of a matrix, x/y pairs of points, colour
// components as 0-255, advances, dash lengths, glyph codes) and the bytes it took in the stream, which is all
// that byte operands (pattern bits, palettes, names) carry.
struct JobOperand {
  std::vector<double> values;
  std::size_t offset = 0;
  std::size_t size = 0;
};

// One item of the stream: a universal exit, a text line (without its line end) or an operator with its
// operands by their dump names. `data` holds the raw data that follows an operator: "image mask", "image",
// "mask image" (offset and size in the stream) and "glyph" (the whole glyph record).
struct JobItem {
  enum Kind { kUel, kText, kOperator } kind = kOperator;
  std::size_t offset = 0;
  std::string code;
  std::string text;
  std::map<std::string, JobOperand> operands;
  std::map<std::string, JobOperand> data;
};

// Hands every item to visit in stream order. 0 for a whole stream; 1 for a malformed one, after the items
// before the fault, with "<offset> error: <reason>" in *error.
int jobdump_ReadStream(const std::vector<unsigned char>& data, const std::function<void(const JobItem&)>& visit,
                       std::string* error);
