// Typing dump for the torsion-library generator: reads SMILES lines, runs the
// valence check and the preparation driver, and writes one JSON object per
// line with the fields of `dravin inspect` that torsion typing needs (SYBYL
// atom names, geometry types, implicit hydrogens, symmetry classes, bond
// orders with aromatic, ring and cis/trans marks). Stand-in for the front
// end's inspect command; the generator accepts either output.
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/data/stdvalues.h"
#include "dravin/misc/misc.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/sybyl.h"
#include "dravin/prep/valence.h"
#include "dravin/rwbuff/rsmiles.h"

namespace {

using namespace Dravin::Implementation;

int quiet_sink(const char*, std::va_list) {
  return 0;
}

void write_json_string(const std::string& text) {
  std::putchar('"');
  for (char c : text) {
    if (c == '"' || c == '\\') std::putchar('\\');
    if (static_cast<unsigned char>(c) >= 0x20) std::putchar(c);
  }
  std::putchar('"');
}

/// Writes the record of currentCT after a successful preparation.
void write_molecule(int record, const std::string& name) {
  const _CT* ct = currentCT;
  const int n = ct->nAtoms;
  std::vector<int> types(n + 1, 0), bond_types(nBonds > 0 ? nBonds : 1, 0);
  sybylbt(types.data(), bond_types.data());
  std::printf("{\"record\": %d, \"name\": ", record);
  write_json_string(name);
  std::printf(", \"ok\": true, \"error\": null, \"atoms\": [");
  for (int a = 1; a <= n; ++a) {
    const CTAtom& atom = atomOf(ct, a);
    const char* sybyl = sybylName(types[a]);
    std::printf(
        "%s{\"n\": %d, \"z\": %d, \"charge\": %d, \"implicit_h\": %d, \"geometry\": %d, "
        "\"sybyl\": \"%s\", \"sybyl_code\": %d, \"aromatic\": %s, \"symmetry_class\": %d}",
        a > 1 ? ", " : "", a, atom.element, atom.charge, atom.nHydrogens, geometryType[a], sybyl,
        types[a], (atom.atomFlags & kAtomAromaticBit) ? "true" : "false", atom.atomWord9);
  }
  std::printf("], \"bonds\": [");
  for (int b = 0; b < nBonds; ++b) {
    const int i = bondList[3 * b], j = bondList[3 * b + 1];
    const int place = neighbourPlace(ct, i, j);
    const std::uint32_t flags = place >= 0 ? atomOf(ct, i).bondFlags[place] : 0;
    const char* cistrans = (flags & kBondCis) ? "cis" : (flags & kBondTrans) ? "trans" : "none";
    std::printf(
        "%s{\"a\": %d, \"b\": %d, \"order\": %d, \"sybyl_code\": %d, \"aromatic\": %s, "
        "\"ring\": %s, \"cistrans\": \"%s\"}",
        b > 0 ? ", " : "", i, j, bondList[3 * b + 2], bond_types[b],
        (flags & kBondAromaticBit) ? "true" : "false", (flags & kBondRing) ? "true" : "false",
        cistrans);
  }
  std::printf("]}\n");
}

}  // namespace

int main() {
  setMessageSink(quiet_sink);
  loadStandardValues();
  int record = 0;
  for (std::string line; std::getline(std::cin, line);) {
    ++record;
    const std::size_t cut = line.find_first_of(" \t");
    const std::string smiles = line.substr(0, cut);
    const std::string name = cut == std::string::npos ? "" : line.substr(cut + 1);
    bool ok = smilesct(smiles.c_str()) == 2;
    if (ok) {
      buildBondList();
      perceiveRings(1);
      ok = correct(1) != 0;
    }
    if (ok) {
      prepareGeometry();
      write_molecule(record, name);
    } else {
      std::printf("{\"record\": %d, \"name\": ", record);
      write_json_string(name);
      std::printf(", \"ok\": false, \"error\": \"rejected\"}\n");
    }
    releasePrepArrays();
    releaseCurrentCT();
  }
  return 0;
}
