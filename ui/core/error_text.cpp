// The error-text formatter of DevQueryPrintEx: a small printf of its own that can insert resource strings,
// writes within the caller's capacity and always tells the full length needed.
#include <cstdarg>

#include "ui/core/printer_interface.h"
#include "win/resource.h"
#include "win/text.h"

namespace {

// Walks the format once and feeds plain characters and expanded arguments into a single sink,
// which stores what fits and counts everything. A call with a null buffer therefore measures the
// text, and a second call with that much room writes it whole. The variadic entry only packs its
// arguments for the va_list one.
constexpr int kResourceStringChars = 256;
constexpr int kNumberChars = 32;

// Appends within capacity - 1 characters and counts everything.
class TextSink {
 public:
  TextSink(WCHAR* out, DWORD capacity) : out_(out), capacity_(capacity) {}
  void Put(WCHAR c)
  {
    // The last place stays free for the terminator: with capacity 4, "abcdef" is stored as "abc",
    // Finish returns 3 and Needed returns 7.
    if (out_ != nullptr && capacity_ > 0 && written_ + 1 < capacity_) out_[written_++] = c;
    ++total_;
  }
  void Put(LPCWSTR text)
  {
    for (; text != nullptr && *text != 0; ++text) Put(*text);
  }
  int Finish()
  {
    if (out_ != nullptr && capacity_ > 0) out_[written_] = 0;
    return static_cast<int>(written_);
  }
  DWORD Needed() const { return total_ + 1; }

 private:
  WCHAR* out_;
  DWORD capacity_;
  DWORD written_ = 0;
  DWORD total_ = 0;
};

}  // namespace

int ui_FormatErrorTextV(HMODULE resource, WCHAR* out, DWORD capacity, DWORD* needed, LPCWSTR format,
                        va_list args)
{
  TextSink sink(out, capacity);
  for (const WCHAR* p = format; p != nullptr && *p != 0; ++p) {
    // A percent sign that ends the format has no kind after it and is put as it stands.
    if (*p != u'%' || p[1] == 0) {
      sink.Put(*p);
      continue;
    }
    const WCHAR kind = *++p;
    WCHAR number[kNumberChars] = {};
    switch (kind) {
      case u'!': {
        WCHAR text[kResourceStringChars + 1] = {};
        // An id that loads nothing adds nothing, but its argument is consumed, so later arguments
        // stay in step.
        if (LoadStringW(resource, va_arg(args, UINT), text, kResourceStringChars + 1) > 0) sink.Put(text);
        break;
      }
      case u's': {
        // A null string leaves its place empty.
        sink.Put(va_arg(args, LPCWSTR));
        break;
      }
      // A character passed through the ellipsis arrives promoted to int, so it must be fetched as
      // one.
      case u'c': sink.Put(static_cast<WCHAR>(va_arg(args, int))); break;
      case u'd': wsprintfW(number, u"%ld", va_arg(args, LONG)); sink.Put(number); break;
      case u'u': wsprintfW(number, u"%lu", va_arg(args, DWORD)); sink.Put(number); break;
      case u'x': wsprintfW(number, u"%lx", va_arg(args, DWORD)); sink.Put(number); break;
      case u'X': wsprintfW(number, u"%lX", va_arg(args, DWORD)); sink.Put(number); break;
      // Any other kind stands for itself and takes no argument, so "%%" gives one percent sign.
      default: sink.Put(kind); break;
    }
  }
  if (needed != nullptr) *needed = sink.Needed();
  return sink.Finish();
}

int ui_FormatErrorText(HMODULE resource, WCHAR* out, DWORD capacity, DWORD* needed, LPCWSTR format, ...)
{
  va_list args;
  va_start(args, format);
  const int written = ui_FormatErrorTextV(resource, out, capacity, needed, format, args);
  va_end(args);
  return written;
}
