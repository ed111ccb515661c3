// The drawing-script converter: turns the host's drawing script (one GDI call a line, points from the page's
// top left) into a PostScript program that draws the same pages: the same page size, text in the same
// TrueType font file at the same size and positions, the same rectangles and ellipses, the same image pixels.
// It is what a PostScript interpreter is measured against on the same document.
#pragma once

#include <string>
#include <vector>

struct ScriptPsOptions {
  double pageWidth = 612;   // points: US Letter, the sample printer's paper
  double pageHeight = 792;
};

// A font the program finds by name, and the TrueType file the script's face resolves to.
struct ScriptPsFont {
  std::string postscriptName;
  std::string file;
};

struct ScriptPsResult {
  std::string program;
  std::vector<ScriptPsFont> fonts;  // each once
  int pages = 0;
  std::string error;                // "line N: why" when the script cannot be converted
  std::vector<std::string> omitted; // "line N: why" of each text left out (one the program cannot show)
};

// Converts the script's text; false with result.error set at the first line that cannot be read or has no
// PostScript form here (the converter knows the commands of the documents it is used on, and says so of any
// other).
[[nodiscard]] bool sps_ConvertScript(const std::string& script, const ScriptPsOptions& options, ScriptPsResult& result);

// The font map lines ("/Name (file) ;") that let the interpreter find each font of the program.
std::string sps_FontMap(const std::vector<ScriptPsFont>& fonts);
