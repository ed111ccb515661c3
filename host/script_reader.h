// The drawing script's reader, shared by the host and the script converter: a line split into words, and the
// words taken one by one as texts and numbers, keeping the reason of the first failure.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Splits a line into words; "quoted text" is one word (\" and \\ inside) and # starts a comment. False with the
// reason in `error` when a quoted text is not closed.
bool script_Tokenize(const std::string& line, std::vector<std::string>& out, std::string& error);

// A word of the input as an error message shows it: in quotes, bytes outside printable ASCII as \xNN, and cut
// after kShownWordChars characters with "..." so that a binary or endless word cannot flood the message.
constexpr std::size_t kShownWordChars = 40;
std::string script_Shown(const std::string& word);

struct ScriptReader {
  std::vector<std::string> tokens;
  std::size_t next = 0;
  std::string error;

  // Keeps the first reason only; always false.
  bool Fail(const std::string& why);
  bool More() const { return next < tokens.size(); }
  bool Word(std::string& out);
  // A finite number of magnitude at most 1e6.
  bool Number(double& out);
  // A whole number from low to high (the command's own range, however wide).
  bool Integer(int& out, int low, int high);
  // Any number, the word it was read from kept for a message.
  bool AnyNumber(double& out, std::string& word);
};
