// Coordinates of the core stored on a host compound's atoms.
#include <cstddef>
#include <utility>
#include <vector>

#include "dravin/plugin/plugin.h"
#include "galyxbase/any.h"
#include "galyxbase/text.h"
#include "vorel/compound.h"

namespace Dravin {

// coords holds dimension values per atom, with atoms taken fragment by fragment in group order,
// the order in which convertCompound numbers CT atoms; atom i's values start at d * i. Each value
// is rounded to precision, and all of them are computed before any property is set.
void storeRoundedCoordinates(Vorel::Compound& compound, const Vorel::PropertyKey& key,
                             const double* coords, int dimension, int precision) {
  const Vorel::GroupContainer& fragments = compound.getGroups(fragmentsKey());
  const auto d = static_cast<std::size_t>(dimension);
  std::vector<std::pair<Vorel::Atom*, std::vector<double>>> values;
  values.reserve(compound.nAtom());
  std::size_t i = 0;
  for (const Vorel::Group& fragment : fragments) {
    for (auto atom = fragment.beginAtom(); atom != fragment.endAtom(); ++atom, ++i) {
      std::vector<double> value(d);
      for (std::size_t c = 0; c < d; ++c) value[c] = GalyxBase::round(coords[d * i + c], precision);
      values.emplace_back(&*atom, std::move(value));
    }
  }
  for (auto& [atom, value] : values) {
    atom->setProperty(key, GalyxBase::DoubleVectorAny(std::move(value)));
  }
}

}  // namespace Dravin
