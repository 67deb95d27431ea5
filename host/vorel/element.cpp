// Element table of the framework.
#include "vorel/element.h"

#include <array>
#include <string>

#include "galyxbase/exceptions.h"

namespace Vorel {

namespace {

constexpr std::array<std::string_view, kMaxAtomicNumber + 1> kSymbols = {
    "*",  "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si",
    "P",  "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu",
    "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru",
    "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr",
    "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",
    "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac",
    "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr", "Rf",
    "Db", "Sg", "Bh", "Hs", "Mt", "Ds", "Rg", "Cn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og"};

// Atomic numbers of the noble gases closing each period.
constexpr std::array<int, 8> kPeriodEnd = {0, 2, 10, 18, 36, 54, 86, 118};

}  // namespace

Element::Element(int atomicNumber) : z_(atomicNumber) {
  if (atomicNumber < 0 || atomicNumber > kMaxAtomicNumber) {
    throw GalyxBase::OutOfBoundException("No element with atomic number " +
                                         std::to_string(atomicNumber));
  }
}

int Element::period() const {
  for (int p = 1; p < static_cast<int>(kPeriodEnd.size()); ++p) {
    if (z_ <= kPeriodEnd[p] && z_ > 0) return p;
  }
  return 0;
}

int Element::nValenceElectrons() const {
  const int p = period();
  if (p == 0) return 0;
  if (p == 1) return z_;                        // H 1, He 2
  const int position = z_ - kPeriodEnd[p - 1];  // 1-based place in the period
  const int length = kPeriodEnd[p] - kPeriodEnd[p - 1];
  if (position <= 2) return position;     // groups 1 and 2
  const int fromEnd = length - position;  // 0 for the noble gas
  if (fromEnd < 6) return 8 - fromEnd;    // groups 13 to 18
  if (length == 32) {
    // Periods 6 and 7: after the s block come 14 f-block elements (La..Yb,
    // Ac..No), then the d block from Lu/Lr (group 3).
    if (position <= 16) return 3;
    return position - 14;
  }
  return position;  // d block of periods 4 and 5: group 3 to 12
}

std::string_view Element::symbol() const {
  return kSymbols[static_cast<std::size_t>(z_)];
}

Element Element::fromSymbol(std::string_view symbol) {
  for (std::size_t z = 0; z < kSymbols.size(); ++z) {
    if (kSymbols[z] == symbol) return Element(static_cast<int>(z));
  }
  throw GalyxBase::OutOfBoundException("Unknown element symbol '" + std::string(symbol) + "'");
}

}  // namespace Vorel
