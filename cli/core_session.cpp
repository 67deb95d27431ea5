// The core's message capture and the installation of an input record's
// connection table.
#include "cli/core_session.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "cli/formats/ct_convert.h"
#include "cli/formats/molfile.h"
#include "dravin/ct/ct.h"
#include "dravin/data/stdvalues.h"
#include "dravin/misc/misc.h"
#include "dravin/plugin/release.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "dravin/rwbuff/rsmiles.h"

namespace Dravin::Cli {

using namespace Implementation;

namespace {

std::string* capture_target = nullptr;

int capture_sink(const char* format, std::va_list args) {
  if (capture_target == nullptr) return 0;
  std::va_list copy;
  va_copy(copy, args);
  char small[1024];
  const int n = std::vsnprintf(small, sizeof small, format, args);
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
    *capture_target += small;
  } else if (n > 0) {
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, copy);
    *capture_target += big.data();
  }
  va_end(copy);
  return 0;
}

}  // namespace

CoreMessages::CoreMessages() {
  capture_target = &text_;
  previous_ = reinterpret_cast<void*>(setMessageSink(capture_sink));
}

CoreMessages::~CoreMessages() {
  setMessageSink(reinterpret_cast<MessageSink>(previous_));
  capture_target = nullptr;
}

std::string CoreMessages::reportLines() const {
  std::string out;
  bool in_report = false;
  std::size_t start = 0;
  while (start < text_.size()) {
    std::size_t end = text_.find('\n', start);
    if (end == std::string::npos) end = text_.size();
    std::string line = text_.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    start = end + 1;
    if (line.empty()) continue;
    const bool severity = line.rfind("ERROR ", 0) == 0 || line.rfind("WARNING ", 0) == 0 ||
                          line.rfind("INFORMATION ", 0) == 0 ||
                          line.rfind("EXIT ON FATAL ERROR", 0) == 0;
    if (severity) {
      in_report = true;
    } else if (line[0] != ' ' || !in_report) {
      in_report = false;
      continue;
    }
    out += line;
    out += '\n';
  }
  return out;
}

std::string CoreMessages::lastError() const {
  std::string last;
  std::size_t start = 0;
  while (start < text_.size()) {
    std::size_t end = text_.find('\n', start);
    if (end == std::string::npos) end = text_.size();
    if (text_.compare(start, 6, "ERROR ") == 0) last = text_.substr(start + 6, end - start - 6);
    start = end + 1;
  }
  return last;
}

void loadCoreTables() {
  static bool loaded = false;
  if (loaded) return;
  loadStandardValues();
  loaded = true;
}

bool installRecordCT(const InputRecord& record, bool add_hydrogens, std::string& error) {
  loadCoreTables();
  releaseCoreMolecule();
  if (record.kind == RecordKind::Smiles) {
    if (smilesct(record.text.c_str()) != 2) {
      error = "cannot read SMILES: " +
              (smilesErrorReason.empty() ? std::string("reason unknown") : smilesErrorReason);
      if (smilesErrorColumn >= 0)
        error += " (column " + std::to_string(smilesErrorColumn + 1) + ")";
      discardPendingLabels(0);
      resetSmilesState();
      releaseCurrentCT();
      return false;
    }
    resetSmilesState();
    if (add_hydrogens) makeHydrogensExplicit();
  } else {
    Molecule mol;
    if (!readMolfile(record.text, mol, error)) return false;
    if (!installMoleculeCT(mol, add_hydrogens, error)) {
      releaseCoreMolecule();
      return false;
    }
  }
  buildBondList();
  return true;
}

void releaseCoreMolecule() {
  release_molecule_state();
}

}  // namespace Dravin::Cli
