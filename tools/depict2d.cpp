// depict2d: reads SMILES lines ("SMILES name"), lays each molecule out in 2D
// and writes SVG pictures and/or the coordinates with the bonds.
//
//   depict2d [--svg DIR] [--coords FILE] [--lines 1,5,9] [--numbers] INPUT.smi
//
// --svg DIR      one picture per molecule, DIR/<line>_<name>.svg
// --coords FILE  per molecule: "MOL <line> <name> <atoms> <bonds> <status>",
//                then one "x y element" line per atom and one "a b order"
//                line per bond (status 0: not drawn, no atom lines)
// --lines LIST   only these 1-based input lines
// --numbers      atom numbers in the pictures
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include "cli/formats/svg.h"
#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/layout2d/layout2d.h"
#include "dravin/rwbuff/rsmiles.h"

using namespace Dravin::Implementation;

namespace {

int usage() {
  std::cerr
      << "usage: depict2d [--svg DIR] [--coords FILE] [--lines 1,5,9] [--numbers] INPUT.smi\n";
  return 2;
}

std::string file_safe(const std::string& name) {
  std::string out;
  for (char c : name)
    out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
  return out.substr(0, 60);
}

}  // namespace

int main(int argc, char** argv) {
  std::string svg_dir, coords_path, input;
  std::set<int> lines;
  bool numbers = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--svg" && i + 1 < argc) {
      svg_dir = argv[++i];
    } else if (arg == "--coords" && i + 1 < argc) {
      coords_path = argv[++i];
    } else if (arg == "--lines" && i + 1 < argc) {
      std::stringstream list(argv[++i]);
      std::string item;
      while (std::getline(list, item, ',')) lines.insert(std::stoi(item));
    } else if (arg == "--numbers") {
      numbers = true;
    } else if (!arg.empty() && arg[0] != '-' && input.empty()) {
      input = arg;
    } else {
      return usage();
    }
  }
  if (input.empty()) return usage();
  std::ifstream in(input);
  if (!in) {
    std::cerr << "depict2d: cannot read " << input << "\n";
    return 1;
  }
  std::ofstream coords;
  if (!coords_path.empty()) {
    coords.open(coords_path);
    if (!coords) {
      std::cerr << "depict2d: cannot write " << coords_path << "\n";
      return 1;
    }
  }
  std::string text;
  int line_number = 0, drawn = 0, failed = 0;
  while (std::getline(in, text)) {
    ++line_number;
    if (!lines.empty() && lines.count(line_number) == 0) continue;
    std::stringstream fields(text);
    std::string smiles, name;
    fields >> smiles;
    std::getline(fields, name);
    name.erase(0, name.find_first_not_of(" \t"));
    if (smiles.empty()) continue;
    int status = 0;
    if (smilesct(smiles.c_str()) != 0 && currentCT != nullptr) {
      buildBondList();
      perceiveRings(1);
      status = layout2D();
    }
    if (status == 0 || coords2D == nullptr) {
      ++failed;
      if (coords) coords << "MOL " << line_number << " " << file_safe(name) << " 0 0 0\n";
      releaseCurrentCT();
      continue;
    }
    ++drawn;
    const _CT* ct = currentCT;
    if (coords) {
      int bonds = 0;
      for (int a = 1; a <= ct->nAtoms; ++a)
        for (int k = 0; k < kMaxNeighbours; ++k)
          if (atomOf(ct, a).nbr[k] > a) ++bonds;
      coords << "MOL " << line_number << " " << file_safe(name) << " " << ct->nAtoms << " " << bonds
             << " 1\n";
      char buffer[96];
      for (int a = 1; a <= ct->nAtoms; ++a) {
        std::snprintf(buffer, sizeof buffer, "%.4f %.4f %d\n", coords2D[2 * (a - 1)],
                      coords2D[2 * (a - 1) + 1], atomOf(ct, a).element);
        coords << buffer;
      }
      for (int a = 1; a <= ct->nAtoms; ++a)
        for (int k = 0; k < kMaxNeighbours; ++k)
          if (atomOf(ct, a).nbr[k] > a)
            coords << a << " " << atomOf(ct, a).nbr[k] << " " << atomOf(ct, a).bondOrder[k] << "\n";
    }
    if (!svg_dir.empty()) {
      Dravin::Cli::SvgOptions options;
      options.title = name.empty() ? smiles : name;
      options.atomNumbers = numbers;
      const std::string path =
          svg_dir + "/" + std::to_string(line_number) + "_" + file_safe(name) + ".svg";
      if (!Dravin::Cli::writeSvgFile(path, ct, coords2D, options)) {
        std::cerr << "depict2d: cannot write " << path << "\n";
        return 1;
      }
    }
    releaseCurrentCT();
  }
  std::cerr << "depict2d: " << drawn << " drawn, " << failed << " not drawn\n";
  return 0;
}
