// The host's drawing script: one GDI call a line, coordinates in points from the page's top left, printed on a
// printer DC through the graphics module.
#pragma once

#include <cstdio>
#include <iosfwd>
#include <string>
#include <vector>

#include "win/gdi_print.h"

// Runs the script's lines on a DC inside a started document and page. False at the first line that cannot be
// read (an unknown command, a bad number, an image that cannot be read), with "line N: why" in `error`; a
// drawing call the driver refuses is counted in *refused and the script goes on.
// The lines are read from `in` one at a time as they are run: a script costs no memory for its length.
[[nodiscard]] bool host_RunScript(HDC dc, std::istream& in, std::string& error, unsigned* refused);
[[nodiscard]] bool host_RunScript(HDC dc, const std::string& text, std::string& error, unsigned* refused);

// Prints a script file on the printer as one document (pages start and end as the script says), its spool job
// id in *job when one is wanted. False with a message on stderr when the file or a line cannot be read or the
// document does not print; a printer whose graphics module cannot be enabled is reported and answers true
// (`printed` false), so that the caller decides what that means for its other output.
// `devmode`, when given, is the application's DEVMODE for the printer DC.
// What the user interface's document events hand the driver besides the DEVMODE: the whole settings record
// (escape 0x5005 before the document, with the extension block a DEVMODE cannot carry) and the fax send list
// (escape 0x5024 after the document started). Empty: not handed over.
struct HostDocumentData {
  std::vector<unsigned char> settings;
  std::string faxList;
};
[[nodiscard]] bool host_PrintScript(const std::u16string& printer, const std::string& file, bool& printed,
                                    DWORD* job = nullptr, const DEVMODEW* devmode = nullptr,
                                    const HostDocumentData* data = nullptr);

// A 24-bit DIB and its header.
struct HostDib {
  BITMAPINFO info{};
  std::string bits;
};

// Reads a binary 8-bit PPM (P6, maximum 255) of at most 16384 pixels a side as a bottom-up 24-bit DIB. False
// with the reason, naming the file, in `error`; nothing is allocated for pixels the file does not hold.
[[nodiscard]] bool host_ReadPpm(const std::string& path, HostDib& dib, std::string& error);

// Reads an uncompressed 24-bit BMP of at most 16384 pixels a side (its rows bottom-up or top-down) as a
// bottom-up 24-bit DIB, into `dib.bits` as it stands (its block is reused when large enough). False with the
// reason, naming the file, in `error`; nothing is allocated for pixels the file does not hold.
[[nodiscard]] bool host_ReadBmp(const std::string& path, HostDib& dib, std::string& error);

// The seeded photo-like image of the script's "photo" images: rows of blue, green, red, bottom-up, each padded
// to 4 bytes, as a 24-bit DIB stores them.
void host_MakePhoto(int width, int height, unsigned seed, std::string& dibBits);
