// Texts of the command line and the scripts as the layer's wide texts, and back.
#include "host/wide_text.h"

#include "win/text.h"

// Converts text in two passes, one that asks for the length and one that fills a string of just
// that size; a failed or empty conversion gives an empty string.
std::u16string host_Widen(const std::string& text, UINT codePage)
{
  std::u16string out;
  const int count = MultiByteToWideChar(codePage, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
  if (count > 0) {
    out.resize(static_cast<size_t>(count));
    MultiByteToWideChar(codePage, 0, text.c_str(), static_cast<int>(text.size()), out.data(), count);
  }
  return out;
}

std::string host_Narrow(const WCHAR* text)
{
  if (text == nullptr) return {};
  const int count = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The length -1 makes the count include the terminator: "ab" gives 3 and is cut back to 2 below.
  // A count of 1 is an empty text, 0 a failure.
  if (count <= 1) return {};
  std::string out(static_cast<size_t>(count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), count, nullptr, nullptr);
  out.resize(static_cast<size_t>(count - 1));
  return out;
}
