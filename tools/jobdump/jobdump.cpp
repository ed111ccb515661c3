// jobdump: prints a job file as its text lines and operators, one line each with its byte offset.
//
// Usage: jobdump <job file>. Exit status 0 for a whole stream, 1 for a malformed one (the last line names the
// offset and the reason), 2 for a usage or file error.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/jobdump/job_reader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: jobdump <job file>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "jobdump: cannot open %s\n", argv[1]);
    return 2;
  }
  const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string out;
  const int status = jobdump_DumpStream(data, out);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return status;
}
