// Definitions of the SMILES reader's module state and its error report.
#include <cstdlib>

#include "dravin/rwbuff/rsmiles.h"

namespace Dravin::Implementation {

// Error report of the last failed read; the column starts at -1, and resetSmilesState puts it back
// there.
std::string smilesErrorText;
int smilesErrorColumn = -1;
std::string smilesErrorReason;

std::string smilesText;
int* columnOf = nullptr;
int columnOfEntries = 0;
int smilesBranchDepth = 0;
int smilesAromaticSeen = 0;
int smilesPreviousToken = 0;
std::vector<SmilesLabel> pendingLabels;
std::vector<SmilesStereoMark> stereoMarks;

void resetSmilesState() {
  smilesErrorText.clear();
  smilesErrorColumn = -1;
  smilesErrorReason.clear();
  smilesText.clear();
  // columnOf is released with std::free, so its storage must come from malloc or realloc. The
  // pointer and its entry count are cleared together.
  std::free(columnOf);
  columnOf = nullptr;
  columnOfEntries = 0;
  smilesBranchDepth = 0;
  smilesAromaticSeen = 0;
  smilesPreviousToken = 0;
  pendingLabels.clear();
  stereoMarks.clear();
}

}  // namespace Dravin::Implementation
