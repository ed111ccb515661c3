// mdbbuild: builds a model database pair and the resource sources of its string libraries from a JSON source.
//
//   mdbbuild [--pictures <picture source>] <source.json> <output folder> [<resource source folder>]
//
// The picture source holds the text pictures that bitmap blocks name with {"picture": name}.
// Writes the model file and, when the source names one, the linked file into the output folder, and one
// "<library file>.rcs" string-table source per string library into the resource source folder (default: the
// output folder), for rescomp to compile.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/mdbbuild/mdb_writer.h"

namespace {

void WriteFile(const std::string& path, const void* data, size_t size)
{
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv)
{
  std::string pictures;
  if (argc >= 3 && std::string(argv[1]) == "--pictures") {
    pictures = argv[2];
    argc -= 2;
    argv += 2;
  }
  if (argc < 3 || argc > 4) {
    std::cerr << "usage: mdbbuild [--pictures <picture source>] <source.json> <output folder> [<resource source folder>]\n";
    return 2;
  }
  try {
    if (!pictures.empty()) {
      std::ifstream source(pictures, std::ios::binary);
      if (!source) throw std::runtime_error("cannot read " + pictures);
      std::stringstream text;
      text << source.rdbuf();
      mdbpic::Load(text.str(), pictures);
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    mdbw::Pair pair = mdbw::BuildFromText(text.str());
    std::string out = argv[2];
    std::string rc = argc == 4 ? argv[3] : out;
    WriteFile(out + "/" + pair.modelFile, pair.model.data(), pair.model.size());
    if (!pair.linkedFile.empty()) WriteFile(out + "/" + pair.linkedFile, pair.linked.data(), pair.linked.size());
    for (const auto& lib : pair.libraries) {
      std::string source = mdbw::ResourceSource(lib);
      WriteFile(rc + "/" + lib.file + ".rcs", source.data(), source.size());
    }
  } catch (const std::exception& e) {
    std::cerr << "mdbbuild: " << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
