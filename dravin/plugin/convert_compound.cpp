// convertCompound: a host compound becomes a CT, atoms renumbered fragment by
// fragment, with bond orders, free electrons and the host's stereo
// descriptors turned into CT parities and cis/trans bits.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <vector>

#include "dravin/ct/ct.h"
#include "dravin/misc/misc.h"
#include "dravin/plugin/convert.h"
#include "dravin/prep/prepare.h"
#include "dravin/prep/prepstate.h"
#include "galyxbase/exceptions.h"
#include "galyxbase/trace.h"
#include "vorel/stereo.h"

namespace Dravin {

using Implementation::_CT;
using Implementation::CTAtom;

namespace {

/// The groups of a stereo descriptor, or null when the object has none;
/// WrongTypeException naming the value's type when it holds no groups.
const Vorel::GroupContainer* stereo_groups(const Vorel::ChemObj& object,
                                           const Vorel::PropertyKey& key) {
  const GalyxBase::Any* value = object.searchProperty(key);
  if (value == nullptr) return nullptr;
  if (!value->holds<Vorel::GroupContainer>()) {
    throw GalyxBase::WrongTypeException(value->typeName(), "GroupContainer");
  }
  return &value->value<Vorel::GroupContainer>();
}

/// Tetrahedral parity of a centre from its descriptor group: -1 when the
/// group's ligands are an even permutation of ascending CT numbers, +1 when
/// odd; 0 (with a trace line when `trace`) for a group the CT cannot
/// express. A group of
/// three at a three-connected centre leaves the implicit fourth ligand last,
/// which is where the highest number would sort, so the three decide alone.
int tetrahedral_parity(const Vorel::Group& group, std::size_t neighbours,
                       const std::vector<int>& numberOf, bool trace) {
  const std::size_t ligands = group.nAtom();
  if (ligands == group.size() && (ligands == 4 || (ligands == 3 && neighbours == 3))) {
    std::vector<int> numbers;
    for (auto it = group.beginAtom(); it != group.endAtom(); ++it) {
      numbers.push_back(numberOf[it->index()]);
    }
    return Vorel::Stereo::bubblesort(numbers) % 2 == 0 ? -1 : 1;
  }
  if (!trace) return 0;
  GalyxBase::TraceStream::instance().setNextTraceConditions(GalyxBase::Trace::fail,
                                                            GalyxBase::TraceArea::All)
      << "Tetrahedral stereo group of size " << group.size() << " encountered. Ignoring it."
      << std::endl;
  return 0;
}

/// Cis/trans bits of a double bond from its descriptor group: places 0 and 1
/// belong to the bond's first atom, 2 and 3 to its second, 0 and 2 are cis.
/// An empty place sorts behind every atom.
std::uint32_t double_bond_bits(const Vorel::Group& group, const std::vector<int>& numberOf) {
  unsigned number[4];
  for (std::size_t place = 0; place < 4; ++place) {
    const Vorel::Atom* atom = group.atom(place);
    number[place] = atom == nullptr ? UINT_MAX : static_cast<unsigned>(numberOf[atom->index()]);
  }
  const bool first_ascending = number[0] < number[1];
  const bool second_ascending = number[2] < number[3];
  return first_ascending == second_ascending ? Implementation::kBondCis
                                             : Implementation::kBondTrans;
}

/// Clears every parity and bond flag of `ct`, then reads the host's
/// tetrahedral and cis/trans descriptors into it; `trace` sends the trace
/// line of a descriptor the CT cannot express.
void read_descriptors(const Vorel::GroupContainer& fragments, _CT* ct,
                      const std::vector<int>& numberOf, bool trace) {
  const Vorel::PropertyKey& neighbours_key = neighboursKey();
  for (int n = 1; n <= ct->nAtoms; ++n) {
    CTAtom& rec = Implementation::atomOf(ct, n);
    rec.stereoParity = 0;
    std::memset(rec.stereoRefs, 0, sizeof rec.stereoRefs);
    std::memset(rec.bondFlags, 0, sizeof rec.bondFlags);
  }

  for (const Vorel::Group& fragment : fragments) {
    for (auto a = fragment.beginAtom(); a != fragment.endAtom(); ++a) {
      const int number = numberOf[a->index()];
      CTAtom& rec = Implementation::atomOf(ct, number);
      const Vorel::Group& bonded = a->getGroup(neighbours_key);

      const Vorel::GroupContainer* centre = stereo_groups(*a, Vorel::Stereo::A_G_TETRAHEDRAL());
      rec.stereoParity = centre == nullptr
                             ? 0
                             : tetrahedral_parity(centre->front(), bonded.nAtom(), numberOf, trace);

      for (auto b = bonded.beginAtom(); b != bonded.endAtom(); ++b) {
        const Vorel::SigmaSys* bond = a->getBondWith(*b);
        if (bond == nullptr) continue;
        const Vorel::GroupContainer* ez = stereo_groups(*bond, Vorel::Stereo::B_G_EZ());
        if (ez == nullptr) continue;
        Implementation::orBondFlags(number, numberOf[b->index()],
                                    double_bond_bits(ez->front(), numberOf));
      }
    }
  }
}

/// Stereo transfer: prepares the CT (bond and ring lists; the preparation
/// arrays only with `prepare`, for the 3D builder), then reads the host's
/// descriptors. Works on currentCT, which is `ct`.
///
/// The preparation warns of every stereo centre it finds without a
/// descriptor, so the descriptors are read before it too: only centres that
/// really have none are reported. The preparation rewrites some parities
/// (higher coordination, small-ring double bonds); the CT keeps the host's
/// descriptors as they are, so they are read again afterwards (the second
/// reading alone traces descriptors it ignores).
void transfer_stereo(const Vorel::GroupContainer& fragments, _CT* ct,
                     const std::vector<int>& numberOf, bool prepare) {
  Implementation::completeCT(ct);
  // Only the 3D builder reads the prepared arrays, so a 2D conversion skips
  // the work.
  if (prepare) {
    read_descriptors(fragments, ct, numberOf, false);
    // The builder prepares the CT again; unless the CT changes before, it
    // takes these arrays.
    Implementation::prepare_geometry_kept();
  }
  read_descriptors(fragments, ct, numberOf, true);
}

/// Copies at most 78 characters of `text` into a CT text field.
void store_text(char (&field)[80], const std::string& text) {
  const std::size_t length = std::min<std::size_t>(text.size(), 78);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

void release_coordinates() {
  std::free(Implementation::coords2D);
  std::free(Implementation::coords3D);
  Implementation::coords2D = nullptr;
  Implementation::coords3D = nullptr;
}

}  // namespace

Implementation::_CT* convertCompound(const Vorel::Compound& compound, bool for3D) {
  using namespace Implementation;
  const Vorel::PropertySearchKey& name_key = nameKey();
  const Vorel::PropertySearchKey& ident_key = identKey();
  const Vorel::PropertyKey& neighbours_key = neighboursKey();
  const Vorel::PropertyKey& fragments_key = fragmentsKey();

  const Vorel::GroupContainer& fragments = compound.getGroups(fragments_key);
  const int n = static_cast<int>(compound.nAtom());

  _CT* const saved = currentCT;
  _CT* ct = newCT(n);
  currentCT = ct;
  // The lists (bond, ring, preparation) describe the new CT once the stereo
  // transfer has built them; a failure releases them with the CT.
  bool lists_built = false;
  try {
    const int n_fragments = static_cast<int>(fragments.size());
    ct->fragmentFirst = static_cast<int*>(Malloc(sizeof(int) * (n_fragments + 1)));
    ct->fragmentLast = static_cast<int*>(Malloc(sizeof(int) * (n_fragments + 1)));
    if (ct->fragmentFirst == nullptr || ct->fragmentLast == nullptr) {
      throw GalyxBase::OperationFailedException(
          "Could not allocate memory while generating DRAVIN::CT");
    }
    ct->nAtoms = n;
    ct->nFragments = n_fragments;

    store_text(ct->name, compound.getProperty(name_key).toString());
    store_text(ct->ident, compound.getProperty(ident_key).toString());
    ct->headerWord1 = 0;
    ct->fillHydrogens = 0;
    ct->headerWord3 = 0;
    ct->headerWord4 = 0;
    ct->hybridisationGiven = 0;

    int first = 1;
    int f = 0;
    for (const Vorel::Group& fragment : fragments) {
      ct->fragmentFirst[f] = first;
      first += static_cast<int>(fragment.nAtom());
      ct->fragmentLast[f] = first - 1;
      ++f;
    }

    // numberOf: host atom index -> 1-based CT number, consecutive over the
    // fragments in host order and the atoms of each in group order.
    std::vector<int> numberOf(static_cast<std::size_t>(n), 0);
    int counter = 0;
    for (const Vorel::Group& fragment : fragments) {
      for (auto a = fragment.beginAtom(); a != fragment.endAtom(); ++a) {
        numberOf[a->index()] = ++counter;
      }
    }

    const Vorel::CT view = compound.getCT(Vorel::CT::plain, false, true);

    int filled = 0;
    for (const Vorel::Group& fragment : fragments) {
      for (auto a = fragment.beginAtom(); a != fragment.endAtom(); ++a) {
        CTAtom& rec = ct->atoms[filled++];
        rec.number = numberOf[a->index()];
        rec.element = a->element().atomicNumber();
        rec.charge = 0;
        rec.radical = 0;
        rec.atomWord6 = 0;
        rec.atomFlags = 0;
        rec.atomWord8 = 0;
        rec.atomWord9 = 0;
        rec.stereoParity = 0;
        rec.atomType = 0;
        std::memset(rec.stereoRefs, 0, sizeof rec.stereoRefs);
        std::memset(rec.nbr, 0, sizeof rec.nbr);
        std::memset(rec.bondOrder, 0, sizeof rec.bondOrder);
        std::memset(rec.bondFlags, 0, sizeof rec.bondFlags);
        std::memset(rec.atomWords38_43, 0, sizeof rec.atomWords38_43);

        const Vorel::Group& bonded = a->getGroup(neighbours_key);
        if (bonded.nAtom() > static_cast<std::size_t>(kMaxNeighbours)) {
          throw GalyxBase::InitializationFailedException(
              "Conversion of Compound to DRAVIN ds failed: More than 6 bonds encountered");
        }
        int place = 0;
        int order_sum = 0;
        for (auto b = bonded.beginAtom(); b != bonded.endAtom(); ++b) {
          const Vorel::SigmaSys* bond = a->getBondWith(*b);
          const int order = bond == nullptr ? 0 : static_cast<int>(view.bonds[bond->index()].order);
          rec.nbr[place] = numberOf[b->index()];
          rec.bondOrder[place] = order;
          rec.bondFlags[place] = 0;
          order_sum += order;
          ++place;
        }
        const int free_electrons =
            a->element().nValenceElectrons() - order_sum - view.atoms[a->index()].charge;
        rec.freeElectrons = std::max(free_electrons, 0);
      }
    }

    lists_built = true;
    transfer_stereo(fragments, ct, numberOf, for3D);
    if (!for3D) completeCT(ct);
  } catch (...) {
    if (lists_built) {
      releasePrepArrays();
      releaseCurrentCT();  // the CT with its bond and ring lists
    } else {
      freeCT(ct);
    }
    currentCT = saved;
    throw;
  }

  release_coordinates();
  currentCT = saved;
  return ct;
}

}  // namespace Dravin
