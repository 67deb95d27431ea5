// dravin hash and dravin stereoisomers through the exported entries
// dravinMolecularHash (called directly) and dravinStereoisomers (from the
// plug-in's entries).
#include "cli/isomers_hash.h"

#include "cli/formats/json.h"
#include "cli/formats/molecule.h"
#include "cli/formats/molfile.h"
#include "cli/host_session.h"
#include "cli/output.h"
#include "dravin/plugin/isomers_hash.h"

namespace Dravin::Cli {

namespace {

/// The stereoisomer entry of the loaded plug-in (loadStereoisomerEntry).
StereoisomerEntry isomer_entry = nullptr;

/// The record as the entries' input; false with `error` for an unreadable
/// molfile.
bool input_of(const InputRecord& record, InspectInput& input, std::string& error) {
  // SMILES text goes to the entries unparsed, so a bad SMILES is reported only through the entry's
  // ok flag and error.
  if (record.kind == RecordKind::Smiles) {
    input.smiles = record.text;
    return true;
  }
  Molecule mol;
  // Every other record kind is read as a molfile. A read failure leaves its reason in `error`, and
  // the callers return that as the outcome's error.
  if (!readMolfile(record.text, mol, error)) return false;
  input = inspectInputOf(mol, false);
  return true;
}

std::string isomer_name(const InputRecord& record, std::size_t k) {
  // Isomer names count from one: k = 0 for record "mol7" gives "mol7_1". An empty record name
  // gives "_1".
  return record.name + "_" + std::to_string(k + 1);
}

}  // namespace

bool loadStereoisomerEntry(std::string& error) {
  // The found entry is cached in isomer_entry, so later calls return at once. A failed lookup
  // leaves it null, and the next call tries again.
  if (isomer_entry != nullptr) return true;
  if (!loadDravinPlugin(error)) return false;
  const StereoisomerEntry entry = pluginEntries().stereoisomers;
  if (entry == nullptr) {
    error = "the " + pluginName() + " has no entry dravinStereoisomers";
    return false;
  }
  isomer_entry = entry;
  return true;
}

const char* hashHeader() {
  return "record\tname\tfull\tskeleton\tparent\tsmiles\n";
}

Outcome hashRecord(const InputRecord& record, Format format) {
  Outcome outcome;
  InspectInput input;
  if (!input_of(record, input, outcome.error)) return outcome;
  HashResult result;
  ::dravinMolecularHash(input, result);
  // A failed hash returns before ok is set and with no payload.
  if (!result.ok) {
    outcome.error = result.error;
    return outcome;
  }
  outcome.ok = true;
  // The JSON line carries the SMILES of all three layers. The TSV row carries only the full one,
  // matching the six columns of hashHeader.
  if (format == Format::Jsonl) {
    outcome.payload = "{\"record\": " + std::to_string(record.number) +
                      ", \"name\": " + jsonString(record.name) +
                      ", \"full\": " + jsonString(result.full.hex) +
                      ", \"skeleton\": " + jsonString(result.skeleton.hex) +
                      ", \"parent\": " + jsonString(result.parent.hex) +
                      ", \"smiles\": " + jsonString(result.full.smiles) +
                      ", \"skeleton_smiles\": " + jsonString(result.skeleton.smiles) +
                      ", \"parent_smiles\": " + jsonString(result.parent.smiles) + "}\n";
  } else {
    // One row built in place: the hash command's throughput is counted in
    // rows per second.
    std::string& row = outcome.payload;
    const std::string name = tsvField(record.name);
    // The capacity is only a hint: 16 for the number, three layers of 17, the name, the SMILES and
    // the line end. A longer field just reallocates.
    row.reserve(16 + name.size() + 3 * 17 + result.full.smiles.size() + 1);
    row += std::to_string(record.number);
    row += '\t';
    row += name;
    // The layer order full, skeleton, parent must match the column order of hashHeader.
    for (const HashLayerCode* layer : {&result.full, &result.skeleton, &result.parent}) {
      row += '\t';
      row += layer->hex;
    }
    row += '\t';
    row += result.full.smiles;
    row += '\n';
  }
  return outcome;
}

Outcome stereoisomerRecord(const InputRecord& record, const IsomerSettings& settings,
                           Format format) {
  Outcome outcome;
  InspectInput input;
  if (!input_of(record, input, outcome.error)) return outcome;
  StereoisomerRequest request;
  request.maxIsomers = settings.maxIsomers;
  request.check3d = settings.check3d;
  StereoisomerReply reply;
  // isomer_entry is called without a null check, so loadStereoisomerEntry must have succeeded
  // before any record reaches this point.
  isomer_entry(input, request, reply);
  if (!reply.ok) {
    outcome.error = reply.error;
    return outcome;
  }
  // An ok reply with an empty SMILES list still fails the record.
  if (reply.smiles.empty()) {
    outcome.error = "no stereoisomer could be built";
    return outcome;
  }
  // The message begins with "NOTE " so that the front end prints it at normal verbosity, not only
  // with -v.
  if (reply.capped) {
    outcome.messages += "NOTE stereoisomers: enumeration cut after " +
                        std::to_string(reply.smiles.size()) + " isomers (" +
                        std::to_string(reply.trials) + " combinations of " +
                        std::to_string(reply.openCentres) + " centres and " +
                        std::to_string(reply.openBonds) + " double bonds tried)\n";
  }
  std::string payload;
  for (std::size_t k = 0; k < reply.smiles.size(); ++k) {
    // SMILES output writes each isomer directly, with no coordinates built.
    if (format == Format::Smi) {
      payload += reply.smiles[k] + "\t" + isomer_name(record, k) + "\n";
      continue;
    }
    // For the other formats, each isomer becomes a SMILES record that keeps the parent's number
    // and source. It is then run through the 2D or 3D path that --3d selects.
    InputRecord isomer = record;
    isomer.kind = RecordKind::Smiles;
    isomer.text = reply.smiles[k];
    isomer.name = isomer_name(record, k);
    const Outcome built =
        settings.coordinates3d ? run3d(isomer, settings.host) : run2d(isomer, settings.host);
    // One failed isomer fails the whole record. The payload of earlier isomers is dropped, and the
    // message numbers the failing isomer from one.
    if (!built.ok) {
      outcome.error = "isomer " + std::to_string(k + 1) + ": " + built.error;
      return outcome;
    }
    payload += built.payload;
  }
  // ok is set only after every isomer has been built.
  outcome.payload = std::move(payload);
  outcome.ok = true;
  return outcome;
}

}  // namespace Dravin::Cli
