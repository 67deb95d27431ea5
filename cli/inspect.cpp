// The inspect command: the plug-in reads a record, checks and prepares it
// (dravinInspect); this writes the connection table with the preparation's
// findings as JSON.
#include "cli/inspect.h"

#include <vector>

#include "cli/core_session.h"
#include "cli/formats/json.h"
#include "cli/formats/molfile.h"
#include "cli/host_session.h"
#include "dravin/plugin/inspect.h"

namespace Dravin::Cli {

namespace {

/// dravinInspect of the loaded plug-in (loadInspectEntry).
InspectEntry inspect_entry = nullptr;

const char* json_bool(bool b) {
  return b ? "true" : "false";
}

// Writes the values as a JSON array with ", " between items, e.g. {3, 5} gives "[3, 5]"; an empty
// vector gives "[]".
std::string int_list(const std::vector<int>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(values[i]);
  }
  return out + "]";
}

// Turns multi-line text into a JSON array of strings, one per line: trailing CR and spaces are cut
// and lines left empty are skipped, so "a\n\nb \n" gives ["a", "b"].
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
    // Steps past the LF; after the last line `end` is the text's size, so `start` passes it and
    // the loop stops.
    start = end + 1;
  }
  return out + "]";
}

/// Everything of the prepared connection table after the record's head.
std::string prepared_body(const InspectResult& result) {
  // The rings are built first into their own string because they are written after the atoms and
  // bonds.
  std::string rings = "[";
  for (std::size_t r = 0; r < result.rings.size(); ++r) {
    if (r > 0) rings += ", ";
    rings += int_list(result.rings[r]);
  }
  rings += "]";

  std::string out = ", \"atoms\": [";
  for (std::size_t i = 0; i < result.atoms.size(); ++i) {
    const InspectAtom& a = result.atoms[i];
    if (i > 0) out += ", ";
    // "n" is the atom's 1-based position in result.atoms.
    out += "{\"n\": " + std::to_string(i + 1);
    out += ", \"element\": " + jsonString(a.element);
    out += ", \"z\": " + std::to_string(a.z);
    out += ", \"charge\": " + std::to_string(a.charge);
    out += ", \"implicit_h\": " + std::to_string(a.implicit_h);
    out += ", \"free_electrons\": " + std::to_string(a.free_electrons);
    out += ", \"radical\": " + std::to_string(a.radical);
    out += ", \"mass\": " + std::to_string(a.mass);
    out += ", \"geometry\": " + std::to_string(a.geometry);
    out += ", \"sybyl\": " + jsonString(a.sybyl);
    out += ", \"aromatic\": ";
    out += json_bool(a.aromatic);
    out += ", \"antiaromatic\": ";
    out += json_bool(a.antiaromatic);
    out += ", \"ring_sizes\": " + int_list(a.ring_sizes);
    out += ", \"stereo\": " + std::to_string(a.stereo);
    out += ", \"symmetry_class\": " + std::to_string(a.symmetry_class);
    out += ", \"rank\": " + std::to_string(a.rank);
    out += ", \"pi_electrons\": " + std::to_string(a.pi_electrons);
    out += ", \"pi_system\": " + std::to_string(a.pi_system);
    out += "}";
  }
  out += "], \"bonds\": [";
  for (std::size_t k = 0; k < result.bonds.size(); ++k) {
    const InspectBond& b = result.bonds[k];
    if (k > 0) out += ", ";
    out += "{\"a\": " + std::to_string(b.a) + ", \"b\": " + std::to_string(b.b);
    out += ", \"order\": " + std::to_string(b.order);
    out += ", \"class\": " + std::to_string(b.bond_class);
    out += ", \"hmo\": " + jsonNumber(b.hmo);
    out += ", \"aromatic\": ";
    out += json_bool(b.aromatic);
    out += ", \"ring\": ";
    out += json_bool(b.ring);
    out += ", \"planar\": ";
    out += json_bool(b.planar);
    out += ", \"cistrans\": ";
    out += jsonString(b.cistrans);
    out += ", \"sybyl\": " + jsonString(b.sybyl);
    out += "}";
  }
  out += "], \"rings\": " + rings;
  out += ", \"fragments\": [";
  for (std::size_t f = 0; f < result.fragments.size(); ++f) {
    if (f > 0) out += ", ";
    // Each fragment is written as a two-number array of its first and second values.
    out += "[" + std::to_string(result.fragments[f].first) + ", " +
           std::to_string(result.fragments[f].second) + "]";
  }
  out += "]";
  return out;
}

}  // namespace

// Loads the plug-in and caches its inspect entry; once that has succeeded, later calls return at
// once. inspectRecord calls the cached entry directly, so this must have returned true first.
bool loadInspectEntry(std::string& error) {
  if (inspect_entry != nullptr) return true;
  if (!loadDravinPlugin(error)) return false;
  inspect_entry = pluginEntries().inspect;
  if (inspect_entry == nullptr) {
    error = "the " + pluginName() + " has no entry dravinInspect";
    return false;
  }
  return true;
}

// Inspects one record and builds one JSON line for it, whether or not it succeeded, with `ok` and
// `error` set in the outcome. SMILES go to the plug-in as text; molfiles are read by the front end
// and handed over as the molecule's inspect input.
Outcome inspectRecord(const InputRecord& record, bool add_hydrogens) {
  Outcome outcome;
  std::string body;
  std::string messages;
  InspectResult result;
  std::string error;
  bool inspected = true;
  // A NUL would cut the SMILES short in the plug-in's C-string reader, so the record fails here
  // with the column in `error`.
  if (record.kind == RecordKind::Smiles && !smilesWithoutNul(record, error)) {
    inspected = false;
  } else if (record.kind == RecordKind::Smiles) {
    InspectInput input;
    input.smiles = record.text;
    input.add_hydrogens = add_hydrogens;
    inspect_entry(input, result);
  } else {
    Molecule mol;
    // A molfile that cannot be read fails with the reader's error, and the plug-in is not called.
    inspected = readMolfile(record.text, mol, error);
    if (inspected) inspect_entry(inspectInputOf(mol, add_hydrogens), result);
  }
  if (inspected) {
    // The plug-in's read error is the default; a failed valence check replaces it with its own
    // text plus the last error line of the messages, if there is one.
    error = result.read_error;
    if (result.valence_failed) {
      const std::string why = lastErrorLine(result.messages);
      error = "valence check failed" + (why.empty() ? std::string() : ": " + why);
    } else if (result.ok) {
      body = prepared_body(result);
      outcome.ok = true;
    }
    // The messages are kept even when the record failed, so the reason stays visible in the
    // output.
    messages = severityLines(result.messages);
  }
  outcome.error = error;
  std::string line = "{\"record\": " + std::to_string(record.number);
  line += ", \"name\": " + jsonString(record.name);
  line += ", \"source\": " + jsonString(record.source);
  line += ", \"ok\": ";
  line += outcome.ok ? "true" : "false";
  // A successful record always has a null error; a failed one has its error as a string, which may
  // be empty.
  line += ", \"error\": " + (outcome.ok ? std::string("null") : jsonString(outcome.error));
  // A failed record gets empty arrays, so every line carries the same keys.
  line += outcome.ok ? body : ", \"atoms\": [], \"bonds\": [], \"rings\": [], \"fragments\": []";
  // The line ends in a newline, so the output holds one JSON object per line.
  line += ", \"messages\": " + message_list(messages) + "}\n";
  outcome.payload = std::move(line);
  outcome.messages = std::move(messages);
  return outcome;
}

}  // namespace Dravin::Cli
