// The drawing script's reader: words of a line, numbers and whole numbers within their limits.
#include "host/script_reader.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr double kMaxNumber = 1e6;

}  // namespace

bool script_Tokenize(const std::string& line, std::vector<std::string>& out, std::string& error)
{
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
    } else if (line[i] == '#') {
      break;
    } else if (line[i] == '"') {
      std::string word;
      ++i;
      while (i < line.size() && line[i] != '"') {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        word += line[i++];
      }
      if (i >= line.size()) {
        error = "a quoted text is not closed";
        return false;
      }
      ++i;
      out.push_back(word);
    } else {
      const size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
      out.push_back(line.substr(start, i - start));
    }
  }
  return true;
}

bool ScriptReader::Fail(const std::string& why)
{
  if (error.empty()) error = why;
  return false;
}

bool ScriptReader::Word(std::string& out)
{
  if (!More()) return Fail("a value is missing");
  out = tokens[next++];
  return true;
}

bool ScriptReader::Number(double& out)
{
  std::string t;
  if (!Word(t)) return false;
  char* end = nullptr;
  out = std::strtod(t.c_str(), &end);
  if (end == t.c_str() || *end != 0 || !std::isfinite(out) || std::fabs(out) > kMaxNumber) {
    return Fail("\"" + t + "\" is not a number");
  }
  return true;
}

bool ScriptReader::Integer(int& out, int low, int high)
{
  double v = 0;
  if (!Number(v)) return false;
  if (v != std::floor(v) || v < low || v > high) {
    return Fail("a whole number from " + std::to_string(low) + " to " + std::to_string(high) + " is needed");
  }
  out = static_cast<int>(v);
  return true;
}
