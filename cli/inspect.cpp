// The inspect command: reads a record into the core, checks and prepares it
// and writes the connection table with the preparation's findings as JSON.
#include "cli/inspect.h"

#include <vector>

#include "cli/core_session.h"
#include "cli/formats/json.h"
#include "dravin/ct/ct.h"
#include "dravin/ct/rings.h"
#include "dravin/data/elements.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "dravin/prep/sybyl.h"
#include "dravin/prep/valence.h"

namespace Dravin::Cli {

using namespace Implementation;

namespace {

const char* json_bool(bool b) {
  return b ? "true" : "false";
}

std::string int_list(const std::vector<int>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(values[i]);
  }
  return out + "]";
}

std::string message_list(const std::string& text) {
  std::string out = "[";
  bool first = true;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) {
      if (!first) out += ", ";
      out += jsonString(line);
      first = false;
    }
    start = end + 1;
  }
  return out + "]";
}

/// Everything of the prepared current CT after the record's head.
std::string prepared_body() {
  _CT* ct = currentCT;
  const int n_atoms = ct->nAtoms;
  std::vector<int> atom_types(static_cast<std::size_t>(n_atoms) + 1, 0);
  std::vector<int> bond_types(static_cast<std::size_t>(std::max(nBonds, 1)), 0);
  sybylbt(atom_types.data(), bond_types.data());

  std::vector<std::vector<int>> ring_sizes(static_cast<std::size_t>(n_atoms) + 1);
  std::string rings = "[";
  for (int r = 1; r <= nRings; ++r) {
    const int size = ringSize(r);
    const int* members = ringMembers(r);
    std::vector<int> list(members, members + size);
    for (int m : list) ring_sizes[static_cast<std::size_t>(m)].push_back(size);
    if (r > 1) rings += ", ";
    rings += int_list(list);
  }
  rings += "]";

  std::string out = ", \"atoms\": [";
  for (int n = 1; n <= n_atoms; ++n) {
    const CTAtom& a = atomOf(ct, n);
    const std::size_t i = static_cast<std::size_t>(n);
    if (n > 1) out += ", ";
    out += "{\"n\": " + std::to_string(n);
    out += ", \"element\": " + jsonString(a.element >= 1 ? elementSymbol(a.element) : "*");
    out += ", \"z\": " + std::to_string(a.element);
    out += ", \"charge\": " + std::to_string(a.charge);
    out += ", \"implicit_h\": " + std::to_string(a.nHydrogens);
    out += ", \"free_electrons\": " + std::to_string(a.freeElectrons);
    out += ", \"radical\": " + std::to_string(a.radical);
    out += ", \"mass\": " + std::to_string(a.mass);
    out += ", \"geometry\": " + std::to_string(geometryType ? geometryType[i] : 0);
    out += ", \"sybyl\": " + jsonString(sybylName(atom_types[i]));
    out += ", \"aromatic\": ";
    out += json_bool((a.atomFlags & kAtomAromaticBit) != 0);
    out += ", \"antiaromatic\": ";
    out += json_bool((a.atomFlags & kAtomAntiaromatic) != 0);
    out += ", \"ring_sizes\": " + int_list(ring_sizes[i]);
    out += ", \"stereo\": " + std::to_string(a.stereoParity);
    // Classes are unsigned invariants stored in an int word.
    const int symmetry_class = savedSymmetryClass ? savedSymmetryClass[i] : a.atomWord9;
    out += ", \"symmetry_class\": " + std::to_string(static_cast<std::uint32_t>(symmetry_class));
    out += ", \"rank\": " + std::to_string(a.atomWord8);
    out += ", \"pi_electrons\": " + std::to_string(piElectrons ? piElectrons[i] : 0);
    out += ", \"pi_system\": " + std::to_string(piSystem ? piSystem[i] : 0);
    out += "}";
  }
  out += "], \"bonds\": [";
  for (int k = 0; k < nBonds; ++k) {
    const int a = bondList[3 * k];
    const int b = bondList[3 * k + 1];
    const int place = neighbourPlace(ct, a, b);
    const std::uint32_t flags = place >= 0 ? atomOf(ct, a).bondFlags[place] : 0u;
    const int order = place >= 0 ? atomOf(ct, a).bondOrder[place] : bondList[3 * k + 2];
    const char* cistrans = (flags & kBondCis) ? "cis" : (flags & kBondTrans) ? "trans" : "none";
    static const char* const kBondCodes[] = {"", "1", "2", "3", "am", "ar"};
    const int code = bond_types[static_cast<std::size_t>(k)];
    if (k > 0) out += ", ";
    out += "{\"a\": " + std::to_string(a) + ", \"b\": " + std::to_string(b);
    out += ", \"order\": " + std::to_string(order);
    out += ", \"class\": " + std::to_string(bondClass ? bondClass[k] : 0);
    out += ", \"hmo\": " + jsonNumber(hmoBondOrder ? hmoBondOrder[k] : 0.0);
    out += ", \"aromatic\": ";
    out += json_bool((flags & kBondAromaticBit) != 0);
    out += ", \"ring\": ";
    out += json_bool((flags & kBondRing) != 0);
    out += ", \"planar\": ";
    out += json_bool((flags & kBondPlanar) != 0);
    out += ", \"cistrans\": ";
    out += jsonString(cistrans);
    out += ", \"sybyl\": " + jsonString(code >= 0 && code <= 5 ? kBondCodes[code] : "");
    out += "}";
  }
  out += "], \"rings\": " + rings;
  out += ", \"fragments\": [";
  for (int f = 0; f < ct->nFragments; ++f) {
    if (f > 0) out += ", ";
    out += "[" + std::to_string(ct->fragmentFirst[f]) + ", " + std::to_string(ct->fragmentLast[f]) +
           "]";
  }
  out += "]";
  return out;
}

}  // namespace

Outcome inspectRecord(const InputRecord& record, bool add_hydrogens) {
  Outcome outcome;
  std::string body;
  std::string messages;
  {
    CoreMessages capture;
    std::string error;
    if (installRecordCT(record, add_hydrogens, error)) {
      perceiveRings(1);
      if (correct(1) == 0) {
        const std::string why = capture.lastError();
        error = "valence check failed" + (why.empty() ? std::string() : ": " + why);
      } else {
        prepareGeometry();
        body = prepared_body();
        outcome.ok = true;
      }
    }
    outcome.error = error;
    messages = capture.reportLines();
    releaseCoreMolecule();
  }
  std::string line = "{\"record\": " + std::to_string(record.number);
  line += ", \"name\": " + jsonString(record.name);
  line += ", \"source\": " + jsonString(record.source);
  line += ", \"ok\": ";
  line += outcome.ok ? "true" : "false";
  line += ", \"error\": " + (outcome.ok ? std::string("null") : jsonString(outcome.error));
  line += outcome.ok ? body : ", \"atoms\": [], \"bonds\": [], \"rings\": [], \"fragments\": []";
  line += ", \"messages\": " + message_list(messages) + "}\n";
  outcome.payload = std::move(line);
  outcome.messages = std::move(messages);
  return outcome;
}

}  // namespace Dravin::Cli
