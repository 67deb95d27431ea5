// Element symbol table and valence-electron counts.
#include "dravin/data/elements.h"

#include <cstring>

namespace Dravin::Implementation {

// Indexed by atomic number; one-letter symbols carry a padding blank, and entries 120..129 repeat
// "R ".
const char kElementSymbols[kElementTableSize][3] = {
    "Du", "H ", "He", "Li", "Be", "B ", "C ", "N ", "O ", "F ", "Ne", "Na", "Mg", "Al", "Si", "P ",
    "S ", "Cl", "Ar", "K ", "Ca", "Sc", "Ti", "V ", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga",
    "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y ", "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag",
    "Cd", "In", "Sn", "Sb", "Te", "I ", "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu",
    "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W ", "Re", "Os", "Ir", "Pt", "Au",
    "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U ", "Np", "Pu", "Am",
    "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr", "Ku",
    // Pseudo atoms 105..119, then R again for 120..129.
    "Lp", "R ", "X ", "Ph", "Me", "D ", "T ", "* ", ". ", "**", "R#", "L ", "Q ", "A ", "Xx", "R ",
    "R ", "R ", "R ", "R ", "R ", "R ", "R ", "R ", "R "};

namespace {

// Plain symbols without padding, built once from the table.
struct TrimmedSymbols {
  char text[kElementTableSize][3];
  // Turns the padding blank into a terminator, so "C " becomes "C" while "Cl" stays as it is.
  TrimmedSymbols() {
    for (int e = 0; e < kElementTableSize; ++e) {
      text[e][0] = kElementSymbols[e][0];
      text[e][1] = kElementSymbols[e][1] == ' ' ? '\0' : kElementSymbols[e][1];
      text[e][2] = '\0';
    }
  }
};

const TrimmedSymbols& trimmed() {
  // Built on the first call and shared by every later call.
  static const TrimmedSymbols symbols;
  return symbols;
}

}  // namespace

const char* elementSymbol(int element) {
  if (element < 0 || element >= kElementTableSize) return "?";
  return trimmed().text[element];
}

int elementFromSymbol(const char* symbol) {
  if (symbol == nullptr || symbol[0] == '\0' || std::strlen(symbol) > 2) return -1;
  // The search stops below 120, so the repeated "R " entries never match and "R" gives 106, its
  // first code.
  for (int e = 0; e < 120; ++e) {
    if (std::strcmp(trimmed().text[e], symbol) == 0) return e;
  }
  return -1;
}

int valenceElectrons(int element) {
  if (element <= 0 || element > 104) return 0;
  // Period starts and the valence count of each main-group position.
  if (element <= 2) return element == 1 ? 1 : 8;
  if (element <= 10) return element == 10 ? 8 : element - 2;
  if (element <= 18) return element == 18 ? 8 : element - 10;
  auto long_period = [](int offset) {    // offset 0..17 within a period of 18
    if (offset < 2) return offset + 1;   // alkali, alkaline earth
    // Offsets 2..11 give group numbers 3..12.
    if (offset < 12) return offset + 1;  // transition metals: group number 3..12
    // Offsets 12..16 give 3..7; bromine (35) has offset 16 and gives 7.
    if (offset < 17) return offset - 9;  // groups 13..17: 3..7
    return 8;                            // noble gas
  };
  if (element <= 36) return long_period(element - 19);
  if (element <= 54) return long_period(element - 37);
  if (element == 55 || element == 56) return element - 54;
  if (element >= 57 && element <= 71) return 3;  // lanthanides
  // element - 87 + 18 maps 72..86 to offsets 3..17, so hafnium (72) gives 4 and radon gives 8.
  if (element <= 86) return long_period(element - 87 + 18);
  if (element == 87 || element == 88) return element - 86;
  // Elements 89..104 fall through to here and give 3.
  return 3;  // actinides and element 104
}

}  // namespace Dravin::Implementation
