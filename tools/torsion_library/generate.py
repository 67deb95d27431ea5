#!/usr/bin/python3
"""Writes dravin/data/torsionlib_table.cpp, the compiled-in torsion-angle
library, from crystal statistics (see README.md beside this file).

Inputs, relative to the project root:
  ../shared/datasets/smiles-dev.smi, ../shared/datasets/smiles-speed.smi
      molecules whose open-chain bonds define the torsion types;
  the charged forms at pH 7 (rules of protonate.py beside this file) of
  ../shared/datasets/smiles-speed.smi and of charged_groups.smi (ionisable
      groups in common neighbourhoods, beside this file);
  ../shared/datasets/torsion/TorsionLibrary.xml
      Torsion Library 3.0: hierarchical SMARTS rules with CSD histograms;
  ../shared/datasets/torsion/cod-openchemlib/
      COD torsion fragments (cross-check and fill of types the Torsion
      Library does not reach).
Typing comes from our own library: `dravin inspect` (JSON lines) when the
executable is given with --dravin, else the typing dump
tools/torsion_library/inspect_types.cpp (built as torsion_inspect_types).

Usage (from the project root, RDKit's python):
  nice -n 10 /usr/bin/python3 tools/torsion_library/generate.py \
      [--types FILE.jsonl] [--dravin build/cli/dravin] [--build build]
      [--sets NAME ...] [--charged-sets NAME ...]
Writes the table and tools/torsion_library/report.txt.
"""

import argparse
import json
import math
import os
import subprocess
import sys
import time
import xml.etree.ElementTree as ET
from collections import Counter, defaultdict

from rdkit import Chem, RDLogger

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import protonate  # noqa: E402
import tatypes  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SHARED = os.path.join(ROOT, "..", "shared", "datasets")
HERE = os.path.dirname(os.path.abspath(__file__))
SMILES_SETS = ["smiles-dev.smi", "smiles-speed.smi"]
# Sets whose charged forms at pH 7 are added, and the ionisable groups that
# the drug-like sets hardly contain (charged by the same rules).
CHARGED_SETS = ["smiles-speed.smi"]
CHARGED_GROUPS = os.path.join(HERE, "charged_groups.smi")
TL_XML = os.path.join(SHARED, "torsion", "TorsionLibrary.xml")
COD_DIR = os.path.join(SHARED, "torsion", "cod-openchemlib")
TARGET = os.path.join(ROOT, "dravin", "data", "torsionlib_table.cpp")
REPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "report.txt")

# Library size: 1088 entries in all, the last seven generic.
N_ENTRIES = 1088
N_SPECIFIC = N_ENTRIES - len(tatypes.GENERIC_ENTRIES)
MAX_PER_KEY = 25
# Coverage of the examined bonds at which pooled key entries stop being added.
KEY_COVERAGE_GOAL = 1.0
# Environment-specific entries need this many occurrences and a histogram
# that differs from the pooled one (overlap below OVERLAP_SPLIT).
MIN_ENV_OCCURRENCES = 5
# Entries for generalised keys (group codes in some positions), for types
# that the two sets do not contain.
GENERALISED_ENTRIES = 150
OVERLAP_SPLIT = 0.85
# Entries for the bonds of ionised groups and their neighbours: every central
# bond type (i type, bond, j type) with a centre of these types (P.3, S.o2,
# N.4, C.cat) gets entries under the keys with both end atoms replaced by
# their groups (the second generalisation level of the lookup, centres kept),
# one for each pair of end groups and bonds that the centre types take in
# the typed molecules, so that a bond whose exact key was never seen still
# finds an entry of its own central bond type before the generic fall-back.
IONISED_CENTRES = {12, 30, 31, 33}
CENTRAL_BOND_ENTRIES = 260
# End groups and bonds of a centre type below this share of its ends are left
# out of the combinations (rare neighbours).
MIN_END_SHARE = 0.01
# Energies: -RT ln(p / pmax) in kJ/mol at 298 K, the scale of the generic
# entries (the sp2-sp2 profile 0 1 5 10 at 0, 30, 60, 90 degrees).
RT_KJ = 2.479
# Peaks below this share of the highest bin are not listed.
MIN_PEAK_SHARE = 0.02


# ---------------------------------------------------------------------------
# Torsion Library: hierarchy of SMARTS classes with rules and histograms.

CLASS_ELEMENTS = {"C": 6, "N": 7, "O": 8, "S": 16}

# The library's macro "N_lp": a trivalent nitrogen whose lone pair is not
# conjugated (no double bond, not on an aromatic ring, no carbonyl,
# thiocarbonyl or imine neighbour, not charged); sulfonamide nitrogens count.
N_LP = "$([#7X3;!a;!$([#7]=*);!$([#7]-a);!$([#7]-[#6,#7]=[#8,#16,#7]);!$([#7+])])"


def library_smarts(text):
    return text.replace('"N_lp"', N_LP)


class Rule:
    def __init__(self, smarts, histogram):
        self.smarts = smarts
        self.pattern = Chem.MolFromSmarts(library_smarts(smarts))
        self.maps = {}
        for atom in self.pattern.GetAtoms():
            if atom.GetAtomMapNum():
                self.maps[atom.GetAtomMapNum()] = atom.GetIdx()
        self.histogram = histogram  # 36 counts, bin k covers -180+10k..-170+10k


class Node:
    def __init__(self, element):
        self.name = element.get("name")
        self.smarts = element.get("smarts")
        self.pattern = Chem.MolFromSmarts(library_smarts(self.smarts))
        self.maps = {a.GetAtomMapNum(): a.GetIdx() for a in self.pattern.GetAtoms() if a.GetAtomMapNum()}
        self.elements = None
        if element.tag == "hierarchyClass":
            self.elements = (element.get("id1"), element.get("id2"))
        self.children = [Node(c) for c in element if c.tag == "hierarchySubClass"]
        self.rules = []
        for c in element:
            if c.tag != "torsionRule":
                continue
            hist = c.find("histogram")
            if hist is None:
                continue
            counts = [int(b.get("count")) for b in hist.findall("bin")]
            if len(counts) == 36 and sum(counts) > 0:
                self.rules.append(Rule(c.get("smarts"), counts))


def read_torsion_library():
    root = ET.parse(TL_XML).getroot()
    classes = [Node(c) for c in root if c.tag == "hierarchyClass"]
    generic = [c for c in classes if c.elements == ("G", "G")]
    specific = [c for c in classes if c.elements != ("G", "G")]
    return specific, generic


class MoleculeMatcher:
    """Substructure matches of the library's patterns on one molecule, computed
    once per pattern and indexed by the central atom pair."""

    def __init__(self, mol):
        self.mol = mol
        self.cache = {}

    def matches(self, obj):
        key = id(obj)
        if key not in self.cache:
            index = defaultdict(list)
            m2, m3 = obj.maps.get(2), obj.maps.get(3)
            m1, m4 = obj.maps.get(1), obj.maps.get(4)
            if m2 is not None and m3 is not None:
                for match in self.mol.GetSubstructMatches(obj.pattern, uniquify=False, maxMatches=20000):
                    e1 = match[m1] if m1 is not None else None
                    e4 = match[m4] if m4 is not None else None
                    index[(match[m2], match[m3])].append((e1, e4))
            self.cache[key] = index
        return self.cache[key]

    def node_hits(self, node, i, j):
        index = self.matches(node)
        return (i, j) in index or (j, i) in index

    def rule_ends(self, rule, i, j):
        """End atoms (on i's side, on j's side) of every match of the rule on
        bond i-j; empty when it does not match."""
        index = self.matches(rule)
        ends = [(e1, e4) for e1, e4 in index.get((i, j), [])]
        ends += [(e4, e1) for e1, e4 in index.get((j, i), [])]
        return ends


def search_node(node, matcher, i, j):
    for child in node.children:
        if matcher.node_hits(child, i, j):
            hit = search_node(child, matcher, i, j)
            if hit:
                return hit
    for rule in node.rules:
        ends = matcher.rule_ends(rule, i, j)
        if ends:
            return rule, ends
    return None


def match_bond(specific, generic, matcher, zi, zj, i, j):
    """First rule of the hierarchy that matches bond i-j: the element classes
    first (chosen by the elements of the bond atoms), the generic class last."""
    for node in specific:
        e1, e2 = (CLASS_ELEMENTS.get(e) for e in node.elements)
        if (zi, zj) in ((e1, e2), (e2, e1)):
            hit = search_node(node, matcher, i, j)
            if hit:
                return hit
    for node in generic:
        hit = search_node(node, matcher, i, j)
        if hit:
            return hit
    return None


# ---------------------------------------------------------------------------
# Histogram arithmetic on 36 bins of 10 degrees over -180..180.


def symmetrise(h):
    """Average of a histogram and its mirror image (tau -> -tau): the rules
    carry no handedness, so each torsion and its mirror image are equally
    likely."""
    return [(h[k] + h[35 - k]) / 2.0 for k in range(36)]


def shift(h, degrees):
    """Histogram of tau + degrees (a multiple of 10)."""
    s = (degrees // 10) % 36
    return [h[(k - s) % 36] for k in range(36)]


def fold(h, period):
    """Counts on 0..period/2 in 10-degree bins: the torsion taken modulo the
    period and mirrored (tau and -tau alike)."""
    half = period // 2
    out = [0.0] * (half // 10)
    for k in range(36):
        centre = -175 + 10 * k
        t = centre % period
        m = min(t, period - t)
        out[int(m // 10)] += h[k]
    return out


def overlap(p, q):
    sp, sq = sum(p), sum(q)
    if sp <= 0 or sq <= 0:
        return 0.0
    return sum(min(a / sp, b / sq) for a, b in zip(p, q))


def peaks(folded, symmetry):
    """Preferred angles: local maxima of the folded histogram (mirror walls at
    0 and at the symmetry angle), each placed at the vertex of the parabola
    through the peak bin and its neighbours; energy -RT ln(h/hmax)."""
    n = len(folded)
    top = max(folded)
    found = []
    for k in range(n):
        h = folded[k]
        left = folded[k - 1] if k > 0 else folded[0]
        right = folded[k + 1] if k < n - 1 else folded[n - 1]
        if not (h >= left and h >= right and (h > left or h > right)):
            continue
        if h < MIN_PEAK_SHARE * top:
            continue
        denom = left - 2 * h + right
        delta = 0.5 * (left - right) / denom if denom != 0 else 0.0
        delta = max(-0.5, min(0.5, delta))
        angle = int(round(5 + 10 * k + 10 * delta))
        angle = max(0, min(symmetry, angle))
        energy = int(round(RT_KJ * math.log(top / h)))
        found.append([angle, energy, h])
    # Plateaus give neighbouring maxima; keep the higher of two within 15 deg.
    found.sort(key=lambda p: -p[2])
    kept = []
    for p in found:
        if all(abs(p[0] - q[0]) >= 15 for q in kept):
            kept.append(p)
    kept = kept[:18]
    # Integer energies: only the highest peak sits at 0, so that rounding
    # leaves no doubt which angle is preferred.
    for p in kept[1:]:
        p[1] = max(1, p[1])
    kept.sort()
    return [(a, e) for a, e, _ in kept]


def scaled_counts(folded):
    """Integer counts with the highest bin at 1000; observed bins keep at
    least 1 so that no observed angle becomes forbidden."""
    top = max(folded)
    return [max(1, int(round(1000 * v / top))) if v > 0 else 0 for v in folded]


# ---------------------------------------------------------------------------
# COD fragments (OpenChemLib): cross-check and fill.


def read_cod():
    """COD fragments indexed by the signature of their rotatable bond."""
    index = defaultdict(list)
    path_smarts = os.path.join(COD_DIR, "torsionID_smarts.tsv")
    path_bins = os.path.join(COD_DIR, "torsionBins.txt")
    with open(path_smarts) as fs, open(path_bins) as fb:
        for line, bins in zip(fs, fb):
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 2:
                continue
            pattern = Chem.MolFromSmarts(fields[0])
            fragment = Chem.MolFromSmiles(fields[1], sanitize=False)
            if pattern is None or fragment is None or pattern.GetNumAtoms() != fragment.GetNumAtoms():
                continue
            try:
                fragment.UpdatePropertyCache(strict=False)
                Chem.FastFindRings(fragment)
            except Exception:  # noqa: BLE001 - fragments that RDKit cannot perceive are skipped
                continue
            centre = tatypes.cod_central_bond(fragment)
            if centre is None:
                continue
            hist = tatypes.cod_histogram([int(x) for x in bins.strip().split(",") if x != ""])
            if hist is None:
                continue
            aromatic = {a.GetIdx() for a in pattern.GetAtoms() if a.GetIsAromatic()}
            for a in fragment.GetAtoms():
                a.SetIsAromatic(a.GetIdx() in aromatic)
            index[tatypes.cod_signature(fragment, *centre)].append(tatypes.CodFragment(pattern, centre, hist))
    return index


def best_shift_overlap(p, q, period):
    """Overlap of two histograms after folding, over the end-atom offsets
    0, 120, 180 and 240 degrees of the second one (the COD statistics name
    their own end atoms)."""
    return max(overlap(fold(p, period), fold(shift(q, s), period)) for s in (0, 120, 180, 240))


# ---------------------------------------------------------------------------
# Typing: our own SYBYL types per molecule.


def typing_records(args, lines):
    if args.types:
        with open(args.types) as f:
            for line in f:
                yield json.loads(line)
        return
    text = "".join(line + "\n" for line in lines)
    cmd = typing_command(args)
    out = subprocess.run(cmd, input=text, capture_output=True, text=True, check=False).stdout
    for line in out.splitlines():
        if line.strip():
            yield json.loads(line)


def typing_command(args):
    """`dravin inspect` when given or built in the build folder, else the
    typing dump; both write the same records."""
    dravin = args.dravin or os.path.join(ROOT, args.build, "cli", "dravin")
    if os.path.exists(dravin):
        return [dravin, "inspect", "-j", "1", "-q", "-"]
    return [os.path.join(ROOT, args.build, "tools", "torsion_library", "torsion_inspect_types")]


def set_path(name):
    return name if os.sep in name else os.path.join(SHARED, name)


def smiles_lines(path):
    """SMILES lines of a file, comment (#) and empty lines left out."""
    with open(path) as f:
        return [line.rstrip("\n") for line in f if line.strip() and not line.startswith("#")]


def input_lines(args):
    """The molecules typed, one SMILES line each: the neutral sets, then the
    charged forms of the charged sets and of the ionisable groups."""
    lines = []
    for name in args.sets:
        lines += smiles_lines(set_path(name))
    charged = []
    for name in args.charged_sets:
        charged += smiles_lines(set_path(name))
    charged += smiles_lines(CHARGED_GROUPS)
    lines += protonate.charged_lines("\n".join(charged)).splitlines()
    return lines


def input_description(args):
    """The inputs as the table's banner names them."""
    def shown(name):
        return name if os.sep in name else "../shared/datasets/" + name
    text = ", ".join(shown(name) for name in args.sets)
    charged = [shown(name) for name in args.charged_sets] + [os.path.relpath(CHARGED_GROUPS, ROOT)]
    return (text + " and the charged forms at pH 7 (tools/torsion_library/protonate.py) of "
            + ", ".join(charged))


# ---------------------------------------------------------------------------


class Accumulator:
    def __init__(self):
        self.hist = [0.0] * 36
        self.count = 0
        self.sym_i = True
        self.sym_j = True
        self.cod_hist = [0.0] * 36
        self.cod_count = 0

    def add(self, h, sym_i, sym_j):
        # The rule's crystal counts are summed as they stand, so a rule backed
        # by many structures weighs more than a sparse one.
        for k in range(36):
            self.hist[k] += h[k]
        self.count += 1
        self.sym_i &= sym_i
        self.sym_j &= sym_j

    def add_cod(self, h):
        total = sum(h)
        for k in range(36):
            self.cod_hist[k] += h[k] / total
        self.cod_count += 1

    def period(self, q):
        """360, 180 (two equal substituents on a trigonal side) or 120 (three
        on a tetrahedral side), from the type."""
        best = 360
        for sym, geometry in ((self.sym_i, tatypes.type_geometry(q.types[1])),
                              (self.sym_j, tatypes.type_geometry(q.types[2]))):
            if not sym:
                continue
            if geometry == 4:
                best = 120
            elif geometry == 3 and best == 360:
                best = 180
        return best


_KEY_TYPES = {}


def type_of_key(type_of, key):
    """A representative full type of a key (the first one seen)."""
    if not _KEY_TYPES:
        for t in type_of.values():
            _KEY_TYPES.setdefault(t.key, t)
    return _KEY_TYPES[key]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--types", help="typing JSON lines already written")
    parser.add_argument("--dravin", help="dravin executable (uses its inspect command)")
    parser.add_argument("--build", default="build", help="build folder of the typing dump")
    parser.add_argument("--limit", type=int, default=0, help="first N molecules only (testing)")
    parser.add_argument("--output", default=TARGET, help="table to write (default: the library's)")
    parser.add_argument("--report", default=REPORT, help="report to write")
    parser.add_argument("--cod-records", type=int, default=2196,
                        help="molecules on which the COD fragments are matched (the development set)")
    parser.add_argument("--sets", nargs="*", default=SMILES_SETS,
                        help="SMILES sets typed as written (under ../shared/datasets unless a path)")
    parser.add_argument("--charged-sets", nargs="*", default=CHARGED_SETS,
                        help="SMILES sets typed in their charged forms at pH 7")
    args = parser.parse_args()
    RDLogger.DisableLog("rdApp.*")
    started = time.time()

    specific, generic = read_torsion_library()
    cod = read_cod()
    lines = input_lines(args)
    smiles = [line.split()[0] for line in lines]
    # COD fragments are matched on the first molecules (the development set)
    # and on the ionisable groups (the last lines).
    first_group = len(lines) - len(smiles_lines(CHARGED_GROUPS))

    per_key = defaultdict(Accumulator)      # key bytes -> pooled statistics
    per_type = defaultdict(Accumulator)     # full type (key + environments)
    type_of = {}
    bonds_keys = []                          # per examined bond: set of keys
    stats = Counter()

    for rec_index, record in enumerate(typing_records(args, lines)):
        if args.limit and rec_index >= args.limit:
            break
        stats["records"] += 1
        if not record.get("ok"):
            stats["rejected"] += 1
            continue
        mol_types = tatypes.MoleculeTypes(record)
        bonds = mol_types.examined_bonds()
        if not bonds:
            continue
        smi = smiles[record["record"] - 1]
        mol = Chem.MolFromSmiles(smi)
        if mol is None or not mol_types.map_atoms(mol):
            stats["atom order differs"] += 1
            for i, j in bonds:
                bonds_keys.append({q.oriented().key for q in mol_types.quadruples(i, j)})
            continue
        molh = Chem.AddHs(mol)
        matcher = MoleculeMatcher(molh)
        cod_matcher = MoleculeMatcher(molh)
        for i, j in bonds:
            quads = mol_types.quadruples(i, j)
            bonds_keys.append({q.oriented().key for q in quads})
            stats["bonds"] += 1
            ri, rj = mol_types.rd[i], mol_types.rd[j]
            hit = match_bond(specific, generic, matcher, mol_types.z(i), mol_types.z(j), ri, rj)
            with_cod = rec_index < args.cod_records or rec_index >= first_group
            cod_hits = tatypes.cod_matches(cod if with_cod else None, cod_matcher, ri, rj)
            if hit is None:
                stats["bonds without rule"] += 1
            for q in quads:
                oriented = q.oriented()
                type_of.setdefault(oriented.full, oriented)
                sym_i, sym_j = oriented.symmetric
                if hit is not None:
                    rule, ends = hit
                    h = symmetrise(rule.histogram)
                    h = shift(h, mol_types.phase(ends, q))
                    per_key[oriented.key].add(h, sym_i, sym_j)
                    per_type[oriented.full].add(h, sym_i, sym_j)
                else:
                    per_key[oriented.key].sym_i &= sym_i
                    per_key[oriented.key].sym_j &= sym_j
                    per_type[oriented.full].sym_i &= sym_i
                    per_type[oriented.full].sym_j &= sym_j
                for ch in cod_hits:
                    per_key[oriented.key].add_cod(symmetrise(ch))
        if stats["records"] % 1000 == 0:
            print(f"{stats['records']} molecules, {time.time() - started:.0f} s", file=sys.stderr)

    entries, report = select_entries(per_key, per_type, type_of, bonds_keys)
    tatypes.write_table(args.output, entries, input_description(args))
    elapsed = time.time() - started
    with open(args.report, "w") as f:
        f.write("Torsion library generator report\n")
        typing = args.types or " ".join(os.path.relpath(typing_command(args)[0], ROOT).split())
        f.write(f"typing: {typing}\n")
        for k, v in sorted(stats.items()):
            f.write(f"{k}: {v}\n")
        f.write(report)
        f.write(f"run time: {elapsed:.0f} s\n")
    print(open(args.report).read())


def generalised_statistics(per_key, type_of, exact_keys):
    """Histograms of the generalised keys: the sum over the exact keys that
    turn into them when 1 to 4 atom positions are replaced by their group
    codes (the generalisation levels of the lookup)."""
    gen_acc = defaultdict(Accumulator)
    gen_quad = {}
    gen_members = defaultdict(set)
    for key in sorted(exact_keys):
        acc = per_key[key]
        if acc.count == 0:
            continue
        q = type_of_key(type_of, key)
        seen = set()
        for level in (1, 2, 3, 4):
            for g in tatypes.generalised_keys(key, level):
                rg = tuple(reversed(g))
                flipped = rg < g
                canon = rg if flipped else g
                if canon in seen:
                    continue
                seen.add(canon)
                target = gen_acc[canon]
                for k in range(36):
                    target.hist[k] += acc.hist[k]
                target.count += acc.count
                sym_i, sym_j = (acc.sym_j, acc.sym_i) if flipped else (acc.sym_i, acc.sym_j)
                target.sym_i &= sym_i
                target.sym_j &= sym_j
                gen_members[canon].add(key)
                if canon not in gen_quad:
                    types = [canon[0], canon[2], canon[4], canon[6]]
                    bonds = [canon[1], canon[3], canon[5]]
                    gen_quad[canon] = tatypes.Quad(None, types, bonds, None, None, (False, False))
    return gen_acc, gen_quad, gen_members


def centre_end_groups(per_key, exact_keys):
    """Per centre type, the end groups and bonds of its quadruples (the end
    atom replaced by its group) with their shares among all its ends."""
    counts = defaultdict(Counter)
    for key in exact_keys:
        n = per_key[key].count
        if n == 0:
            continue
        counts[key[2]][(tatypes.generic_group(key[0], 0), key[1])] += n
        counts[key[4]][(tatypes.generic_group(key[6], 3), key[5])] += n
    shares = {}
    for centre, c in counts.items():
        total = sum(c.values())
        shares[centre] = {end: v / total for end, v in c.items()}
    return shares


def oriented_key(key):
    rk = tuple(reversed(key))
    return (rk, True) if rk < key else (key, False)


def central_bond_statistics(per_key, exact_keys):
    """Histograms of the central bond types of ionised groups: per central
    bond type (i type, bond, j type) the sum over its exact keys, and per key
    with both ends replaced by their groups the sum over the exact keys that
    turn into it."""
    bond_acc = defaultdict(Accumulator)
    ends_acc = defaultdict(Accumulator)
    for key in sorted(exact_keys):
        acc = per_key[key]
        if acc.count == 0 or not ({key[2], key[4]} & IONISED_CENTRES):
            continue
        centre, flipped = oriented_key(key[2:5])
        ends, ends_flipped = oriented_key((tatypes.generic_group(key[0], 0),) + key[1:6]
                                          + (tatypes.generic_group(key[6], 3),))
        for target, flip in ((bond_acc[centre], flipped), (ends_acc[ends], ends_flipped)):
            for k in range(36):
                target.hist[k] += acc.hist[k]
                target.cod_hist[k] += acc.cod_hist[k]
            target.count += acc.count
            target.cod_count += acc.cod_count
            sym_i, sym_j = (acc.sym_j, acc.sym_i) if flip else (acc.sym_i, acc.sym_j)
            target.sym_i &= sym_i
            target.sym_j &= sym_j
    return bond_acc, ends_acc


def central_bond_entries(per_key, exact_keys, taken):
    """Entries for the central bond types of ionised groups (see
    IONISED_CENTRES): the keys with generalised ends of each central bond
    type, for every combination of the end groups and bonds its centre types
    take; the histogram pooled over the exact keys of the key where there are
    such, else over all exact keys of the central bond type. Ranked by the
    occurrences of the central bond type times the shares of the two ends."""
    shares = centre_end_groups(per_key, exact_keys)
    bond_acc, ends_acc = central_bond_statistics(per_key, exact_keys)
    candidates = []
    for (ti, bond, tj), acc in sorted(bond_acc.items()):
        for (ga, ba), share_a in sorted(shares[ti].items()):
            if share_a < MIN_END_SHARE:
                continue
            for (gb, bb), share_b in sorted(shares[tj].items()):
                if share_b < MIN_END_SHARE:
                    continue
                key, flipped = oriented_key((ga, ba, ti, bond, tj, bb, gb))
                if key in taken:
                    continue
                source = ends_acc.get(key)
                if source is None or source.count == 0:
                    # Pooled over the central bond type, turned to the key's
                    # orientation; with equal centres the symmetry holds
                    # only where it holds on both sides.
                    source = Accumulator()
                    source.hist = acc.hist
                    source.count = acc.count
                    if ti == tj:
                        source.sym_i = source.sym_j = acc.sym_i and acc.sym_j
                    elif flipped:
                        source.sym_i, source.sym_j = acc.sym_j, acc.sym_i
                    else:
                        source.sym_i, source.sym_j = acc.sym_i, acc.sym_j
                candidates.append((-acc.count * share_a * share_b, key, source))
    candidates.sort(key=lambda c: (c[0], c[1]))
    out = []
    seen = set()
    for _, key, source in candidates:
        if key in seen:
            continue
        seen.add(key)
        out.append((key, source))
    return out, bond_acc


def select_entries(per_key, per_type, type_of, bonds_keys):
    lines = []
    key_bonds = defaultdict(list)
    for b, keys in enumerate(bonds_keys):
        for k in keys:
            key_bonds[k].append(b)
    n_bonds = len(bonds_keys)
    ranked = sorted(key_bonds, key=lambda k: (-len(key_bonds[k]), k))
    chosen = []
    covered = [False] * n_bonds
    n_covered = 0
    cod_checked = cod_agree = cod_filled = 0
    cod_overlaps = []
    key_hist = {}
    # Places kept for the generalised entries of both kinds (the central bond
    # entries as many as the typed molecules give).
    n_central_wanted = min(CENTRAL_BOND_ENTRIES, len(central_bond_entries(per_key, set(ranked), set())[0]))
    key_places = N_SPECIFIC - GENERALISED_ENTRIES - n_central_wanted
    for key in ranked:
        if n_covered >= KEY_COVERAGE_GOAL * n_bonds or len(chosen) >= key_places:
            break
        acc = per_key[key]
        hist = acc.hist
        source = "TL"
        if acc.count and acc.cod_count >= 3:
            cod_checked += 1
            q = type_of_key(type_of, key)
            ov = best_shift_overlap(acc.hist, acc.cod_hist, acc.period(q))
            cod_overlaps.append((ov, key, acc.cod_count))
            if ov >= 0.7:
                cod_agree += 1
        if acc.count == 0:
            if acc.cod_count == 0:
                continue
            hist = acc.cod_hist
            source = "COD"
            cod_filled += 1
        chosen.append((key, None, hist, source))
        key_hist[key] = hist
        for b in key_bonds[key]:
            if not covered[b]:
                covered[b] = True
                n_covered += 1
    # Coverage of the chosen keys.
    chosen_keys = {c[0] for c in chosen}
    n_cov = sum(1 for keys in bonds_keys if keys & chosen_keys)
    lines.append(f"examined bonds: {n_bonds}\n")
    lines.append(f"distinct keys: {len(key_bonds)}\n")
    lines.append(f"pooled key entries: {len(chosen)}, bonds with an exact key: {n_cov / max(1, n_bonds):.4f}\n")
    lines.append(f"COD cross-check: {cod_checked} keys compared, {cod_agree} with overlap >= 0.7; {cod_filled} keys filled from COD\n")
    if cod_overlaps:
        values = sorted(o for o, _, _ in cod_overlaps)
        lines.append("COD overlap quartiles: %.2f %.2f %.2f\n" % (
            values[len(values) // 4], values[len(values) // 2], values[3 * len(values) // 4]))
        lines.append("COD lowest overlaps (key, COD matches):\n")
        for ov, key, n in sorted(cod_overlaps)[:10]:
            lines.append(f"  {ov:.2f} {' '.join(str(k) for k in key)} ({n})\n")
    # Generalised keys (group codes in 1 to 4 positions) for types outside the
    # two sets: each pools the exact keys it stands for; the broadest first.
    # Central bond types of ionised groups: keys with generalised ends.
    central, bond_acc = central_bond_entries(per_key, chosen_keys, set())
    central_acc = {}
    n_central = 0
    for key, source in central[:CENTRAL_BOND_ENTRIES]:
        chosen.append((key, ("central", key), source.hist, "TL"))
        central_acc[key] = source
        n_central += 1
    lines.append(f"central bond entries: {n_central} (of {len(central)} end combinations of "
                 f"{len(bond_acc)} central bond types of ionised groups)\n")
    lines.append("central bond types (i, bond, j: occurrences, COD matches, COD overlap):\n")
    for (ti, bond, tj), acc in sorted(bond_acc.items(), key=lambda x: (-x[1].count, x[0])):
        names = f"{tatypes.SYBYL_NAMES.get(ti, ti)} {bond} {tatypes.SYBYL_NAMES.get(tj, tj)}"
        text = f"  {names}: {acc.count}"
        if acc.cod_count >= 3:
            q = tatypes.Quad(None, (100, ti, tj, 100), (1, bond, 1), None, None, (False, False))
            text += f", {acc.cod_count}, {best_shift_overlap(acc.hist, acc.cod_hist, acc.period(q)):.2f}"
        lines.append(text + "\n")
    gen_acc, gen_quad, gen_members = generalised_statistics(per_key, type_of, chosen_keys)
    ranked_gen = sorted((g for g in gen_acc if len(gen_members[g]) >= 2 and g not in central_acc),
                        key=lambda g: (-len(gen_members[g]), -gen_acc[g].count, g))
    n_gen = 0
    for g in ranked_gen[:GENERALISED_ENTRIES]:
        if len(chosen) >= N_SPECIFIC:
            break
        chosen.append((g, ("generalised", g), gen_acc[g].hist, "TL"))
        n_gen += 1
    lines.append(f"generalised entries: {n_gen} (of {len(ranked_gen)} keys pooling two exact keys or more)\n")
    # Environment-specific entries where the environment changes the picture.
    per_key_count = Counter(c[0] for c in chosen)
    candidates = []
    for full, acc in per_type.items():
        q = type_of[full]
        if q.key not in chosen_keys or acc.count < MIN_ENV_OCCURRENCES:
            continue
        p = min(acc.period(q), per_key[q.key].period(q))
        ov = overlap(fold(acc.hist, p), fold(key_hist[q.key], p))
        candidates.append((ov >= OVERLAP_SPLIT, -acc.count, full, ov))
    candidates.sort()
    n_distinct = sum(1 for c in candidates if not c[0])
    n_env = 0
    for _, _, full, ov in candidates:
        if len(chosen) >= N_SPECIFIC:
            break
        q = type_of[full]
        if per_key_count[q.key] >= MAX_PER_KEY:
            continue
        per_key_count[q.key] += 1
        chosen.append((q.key, full, per_type[full].hist, "TL"))
        n_env += 1
    lines.append(f"environment entries: {n_env} (candidates: {n_distinct} differing from the pooled histogram, {len(candidates)} in all)\n")
    entries = []
    for key, full, hist, source in chosen:
        if full is None:
            q = type_of_key(type_of, key)
            acc = per_key[key]
            q = q.without_environment()
        elif full[0] == "generalised":
            q = gen_quad[key]
            acc = gen_acc[key]
        elif full[0] == "central":
            q = tatypes.Quad(None, key[0::2], key[1::2], None, None, (False, False))
            acc = central_acc[key]
        else:
            q = type_of[full]
            acc = per_type[full]
        period = acc.period(q)
        symmetry = period // 2
        folded = fold(hist, period)
        entries.append(tatypes.Entry(q, period, symmetry, scaled_counts(folded), peaks(folded, symmetry), acc.count, source))
    lines.append(f"specific entries: {len(entries)}\n")
    return entries, "".join(lines)


if __name__ == "__main__":
    main()
