// A minimal host application: loads libdravin by path (its argument, else the
// library built alongside) through the framework, converts a SMILES text with
// the installed converter and computes an extent through a calculable key. Prints one line per
// step; exit status 1 with an "error: " line on the first failure.
#include <iostream>
#include <string>
#include <vector>

#include "dravin/plugin/loader.h"
#include "vorel/compound.h"
#include "vorel/property_manager.h"
#include "vorel/smiles_converter.h"

int main(int argc, char** argv) {
  // Without an argument the library built alongside is loaded.
  const std::string library = argc > 1 ? argv[1] : DRAVIN_LIBRARY_PATH;
  try {
    const auto print = [](const char* label, const std::vector<std::string>& names) {
      std::cout << label << ":";
      for (const std::string& name : names) std::cout << ' ' << name;
      std::cout << '\n';
    };
    print("registered", Dravin::HostLoader::loadLibrary(library));
    print("again", Dravin::HostLoader::loadLibrary(library));

    const auto compound = Vorel::SmilesConverter::convert("C/C=C/C", true);
    std::cout << "atoms: " << compound->nAtom() << '\n';

    const Vorel::PropertyKey xyz = Vorel::PropertyManager::instance().getReadPropertyKey("A_XYZ");
    for (std::size_t i = 0; i < compound->nAtom(); ++i) {
      const double x = static_cast<double>(i);
      compound->atom(i).setProperty(xyz, GalyxBase::DoubleVectorAny({x, 2 * x, -x}));
    }
    const Vorel::PropertyKey width =
        Dravin::HostLoader::calculatorKey("M_XYZ_WIDTH", "CalcExtentXYZ");
    std::cout << "width: " << compound->getProperty(width).toString() << '\n';
  } catch (const std::exception& e) {
    std::cout << "error: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
