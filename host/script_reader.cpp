// The drawing script's reader: words of a line, numbers and whole numbers within their limits.
#include "host/script_reader.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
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

std::string script_Shown(const std::string& word)
{
  std::string out = "\"";
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (i == kShownWordChars) {
      out += "...";
      break;
    }
    const auto c = static_cast<unsigned char>(word[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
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

namespace {

// A plain decimal: an optional minus, digits and at most one point, nothing else. The quick reader takes these
// (most of a script's words); strtod takes the rest (a plus sign, exponents, hexadecimal), as it always has.
bool PlainDecimal(const std::string& word)
{
  std::size_t i = !word.empty() && word[0] == '-' ? 1 : 0;
  bool digit = false, point = false;
  for (; i < word.size(); ++i) {
    const char c = word[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

}  // namespace

bool ScriptReader::AnyNumber(double& out, std::string& word)
{
  if (!Word(word)) return false;
  if (PlainDecimal(word)) {
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), out);
    if (error == std::errc{} && end == word.data() + word.size()) return true;
  }
  char* end = nullptr;
  errno = 0;
  out = std::strtod(word.c_str(), &end);
  // "nan" and "inf" are texts, not numbers; "1e308" and "1e999" are numbers, only too large.
  const bool number = end != word.c_str() && *end == 0 && !std::isnan(out) &&
                      (std::isfinite(out) || errno == ERANGE);
  if (!number) return Fail(script_Shown(word) + " is not a number");
  return true;
}

bool ScriptReader::Number(double& out)
{
  std::string t;
  if (!AnyNumber(out, t)) return false;
  if (!std::isfinite(out) || std::fabs(out) > kMaxNumber) {
    return Fail(script_Shown(t) + " is out of range (-1000000 to 1000000)");
  }
  return true;
}

bool ScriptReader::Integer(int& out, int low, int high)
{
  // Whole numbers have the command's own range, which may reach beyond that of coordinates (an escape code).
  double v = 0;
  std::string t;
  if (!AnyNumber(v, t)) return false;
  if (!std::isfinite(v) || v != std::floor(v) || v < low || v > high) {
    return Fail("a whole number from " + std::to_string(low) + " to " + std::to_string(high) + " is needed");
  }
  out = static_cast<int>(v);
  return true;
}
