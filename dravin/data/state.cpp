// Module-wide state of the data module: the run-time keyed arrays, the
// per-element bond-valence constants and the ring template table, with the
// module's reset.
#include <cstdlib>

#include "dravin/data/ringtemplates.h"
#include "dravin/data/stdvalues.h"

namespace Dravin::Implementation {

KeyedTable bondLengthTable = {nullptr, 0};
KeyedTable bondAngleTable = {nullptr, 0};
KeyedTable hmoAtomTable = {nullptr, 0};
KeyedTable hmoBondTable = {nullptr, 0};
HmoBondLengthTable hmoBondLengthTable = {nullptr, 0};
float bondValenceC[kElementTableSize] = {};
float bondValenceR[kElementTableSize] = {};
RingTemplate* ringTemplates = nullptr;
int nRingTemplates = 0;

namespace {

void release(KeyedTable& table) {
  std::free(table.rows);
  table.rows = nullptr;
  table.count = 0;
}

}  // namespace

void resetDataState() {
  release(bondLengthTable);
  release(bondAngleTable);
  release(hmoAtomTable);
  release(hmoBondTable);
  std::free(hmoBondLengthTable.rows);
  hmoBondLengthTable.rows = nullptr;
  hmoBondLengthTable.count = 0;
  for (int e = 0; e < kElementTableSize; ++e) {
    bondValenceC[e] = 0.0f;
    bondValenceR[e] = 0.0f;
  }
  std::free(ringTemplates);
  ringTemplates = nullptr;
  nRingTemplates = 0;
}

}  // namespace Dravin::Implementation
