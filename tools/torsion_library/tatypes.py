"""Torsion types as the 3D builder forms them, and the writer of the C++ table.

A torsion type (TATYPE) of the quadruple a-i-j-b: the SYBYL codes of a, i, j,
b, the bond codes a-i, i-j, j-b, and the environments of the centre atoms i
and j: every other substituent of the centre (not a, not the other centre)
as (type code, bond code), implicit hydrogens as H (13, single), sorted.
The seven-byte key is (a, a-i, i, i-j, j, j-b, b). Bond codes: 1 single, 2
double, 3 triple, 5 aromatic (amide bonds count as single). A charged nitro
group is typed symmetrically (N.2 with two O.co2 on aromatic bonds).

Also used by bench/torsion_coverage.py.
"""

import os

# SYBYL names as `dravin inspect` writes them -> type codes.
SYBYL_CODES = {
    "C.3": 1, "C.2": 2, "C.ar": 3, "C.1": 4, "N.3": 5, "N.2": 6, "N.1": 7, "O.3": 8,
    "O.2": 9, "S.3": 10, "N.ar": 11, "P.3": 12, "H": 13, "Br": 14, "Cl": 15, "F": 16,
    "I": 17, "S.2": 18, "N.pl3": 19, "LP": 20, "Na": 21, "K": 22, "Ca": 23, "Li": 24,
    "Al": 25, "Du": 26, "Si": 27, "N.am": 28, "S.o": 29, "S.O": 29, "S.o2": 30,
    "S.O2": 30, "N.4": 31, "O.co2": 32, "C.cat": 33, "H.spc": 13, "H.t3p": 13,
    "O.spc": 8, "O.t3p": 8,
}

# The SYBYL name of each type code (the first of the names above).
SYBYL_NAMES = {}
for _name, _code in SYBYL_CODES.items():
    SYBYL_NAMES.setdefault(_code, _name)

# Identifiers used in readable ids (first row of each code in the type table).
IDENTIFIERS = {
    1: "C3", 2: "C2", 3: "CAR", 4: "C1", 5: "N3", 6: "N2", 7: "N1", 8: "O3", 9: "O2",
    10: "S3", 11: "NAR", 12: "P3", 13: "H", 14: "BR", 15: "CL", 16: "F", 17: "I",
    18: "S2", 19: "NPL3", 20: "LP", 21: "NA", 22: "K", 23: "CA", 24: "LI", 25: "AL",
    26: "DU", 27: "SI", 28: "NAM", 29: "SO", 30: "SO2", 31: "N4", 32: "OCO2", 33: "CCAT",
    100: "R", 101: "CANY", 102: "OANY", 103: "NANY", 104: "SANY", 105: "ANY", 106: "ANY3",
    107: "ANY2", 108: "X", 109: "HALO",
}

# Geometry of each type code (3 trigonal, 4 tetrahedral, 2 linear, 1 terminal).
GEOMETRY = {
    1: 4, 2: 3, 3: 3, 4: 2, 5: 4, 6: 3, 7: 2, 8: 4, 9: 3, 10: 4, 11: 3, 12: 4, 13: 1,
    14: 1, 15: 1, 16: 1, 17: 1, 18: 3, 19: 3, 20: 1, 21: 1, 22: 1, 23: 2, 24: 2, 25: 3,
    26: 4, 27: 4, 28: 3, 29: 4, 30: 4, 31: 4, 32: 3, 33: 3, 106: 4, 107: 3,
}
AROMATIC_TYPES = {3, 11}
# SYBYL bond types as `dravin inspect` writes them -> bond codes.
BOND_CODES = {"0": 0, "1": 1, "2": 2, "3": 3, "4": 4, "5": 5, "am": 4, "ar": 5, "nc": 0}


def type_geometry(code):
    return GEOMETRY.get(code, 0)


def torsion_class(ti, tj):
    """First digit of an entry code: 1 sp3-sp3, 2 sp3-sp2, 3 sp2-sp2,
    4 aromatic-sp3, 5 aromatic-sp2, 6 aromatic-aromatic."""
    def kind(t):
        if t in AROMATIC_TYPES:
            return "ar"
        return "sp3" if type_geometry(t) == 4 else "sp2"
    pair = sorted((kind(ti), kind(tj)))
    return {("sp3", "sp3"): 1, ("sp2", "sp3"): 2, ("sp2", "sp2"): 3, ("ar", "sp3"): 4,
            ("ar", "sp2"): 5, ("ar", "ar"): 6}[tuple(pair)]


class Quad:
    """Torsion type of one quadruple a-i-j-b (atom numbers 1-based)."""

    def __init__(self, atoms, types, bonds, env_i, env_j, symmetric):
        self.atoms = atoms          # (a, i, j, b) or None
        self.types = tuple(types)   # 4 codes
        self.bonds = tuple(bonds)   # 3 codes
        self.env_i = env_i          # sorted tuple of (type, bond) or None
        self.env_j = env_j
        self.symmetric = symmetric  # (i side, j side): all substituents alike
        t, b = self.types, self.bonds
        self.key = (t[0], b[0], t[1], b[1], t[2], b[2], t[3])
        self.full = (self.key, self.env_i, self.env_j)

    def reversed(self):
        atoms = tuple(reversed(self.atoms)) if self.atoms else None
        return Quad(atoms, reversed(self.types), reversed(self.bonds), self.env_j, self.env_i,
                    (self.symmetric[1], self.symmetric[0]))

    def oriented(self):
        """The orientation stored in the library: the smaller key first (on a
        tie the smaller environments)."""
        r = self.reversed()
        mine = (self.key, self.env_i or (), self.env_j or ())
        other = (r.key, r.env_i or (), r.env_j or ())
        return self if mine <= other else r

    def without_environment(self):
        return Quad(self.atoms, self.types, self.bonds, None, None, self.symmetric)


class MoleculeTypes:
    """One record of `dravin inspect` (or of the typing dump) with the SYBYL
    codes fixed up as the torsion typing does."""

    def __init__(self, record):
        atoms = record["atoms"]
        self.n = len(atoms)
        self.atom = {a["n"]: a for a in atoms}
        self.nbrs = {a["n"]: [] for a in atoms}
        self.bond_code = {}
        self.bond = {}
        self.types = {}
        for a in atoms:
            code = a.get("sybyl_code")
            if code is None:
                code = SYBYL_CODES.get(a.get("sybyl", ""), 105)
            self.types[a["n"]] = code
        for b in record["bonds"]:
            i, j = b["a"], b["b"]
            self.nbrs[i].append(j)
            self.nbrs[j].append(i)
            self.bond[(i, j)] = self.bond[(j, i)] = b
            self.bond_code[(i, j)] = self.bond_code[(j, i)] = self.derive_bond_code(b)
        self.fix_nitro()

    def derive_bond_code(self, b):
        code = b.get("sybyl_code")
        if code is None and "sybyl" in b:
            code = BOND_CODES.get(str(b["sybyl"]))
        if code is None:
            ti, tj = self.types[b["a"]], self.types[b["b"]]
            aromatic_atoms = self.atom[b["a"]].get("aromatic") and self.atom[b["b"]].get("aromatic")
            if b.get("aromatic") and aromatic_atoms:
                code = 5
            elif ti == 32 or tj == 32:
                code = 5
            elif {ti, tj} == {19, 33}:
                code = 5
            elif b["order"] == 2:
                code = 2
            elif b["order"] == 3:
                code = 3
            else:
                code = 1
        return 1 if code == 4 else code

    def fix_nitro(self):
        for n, a in self.atom.items():
            if a["z"] != 7 or a["charge"] != 1 or len(self.nbrs[n]) != 3:
                continue
            oxygens = [m for m in self.nbrs[n] if self.atom[m]["z"] == 8 and len(self.nbrs[m]) == 1
                       and self.atom[m].get("implicit_h", 0) == 0]
            single = [m for m in oxygens if self.bond[(n, m)]["order"] == 1 and self.atom[m]["charge"] == -1]
            double = [m for m in oxygens if self.bond[(n, m)]["order"] == 2 and self.atom[m]["charge"] == 0]
            if len(oxygens) == 2 and len(single) == 1 and len(double) == 1:
                self.types[n] = 6
                for m in oxygens:
                    self.types[m] = 32
                    self.bond_code[(n, m)] = self.bond_code[(m, n)] = 5

    def z(self, n):
        return self.atom[n]["z"]

    def examined_bonds(self):
        """Bonds i-j (bond-list order) that get torsion types: both atoms real
        elements with 2 to 4 neighbours, trigonal or tetrahedral, one with more
        than one heavy neighbour, not a ring bond."""
        out = []
        seen = set()
        for (i, j), b in self.bond.items():
            if (i, j) in seen or i > j:
                continue
            seen.add((i, j))
            if b.get("ring"):
                continue
            ok = True
            for n in (i, j):
                a = self.atom[n]
                if a["z"] > 130 or not 2 <= len(self.nbrs[n]) <= 4 or a["geometry"] not in (3, 4):
                    ok = False
            if not ok:
                continue
            heavy = [sum(1 for m in self.nbrs[n] if self.atom[m]["z"] != 1) for n in (i, j)]
            if max(heavy) <= 1:
                continue
            out.append((i, j))
        return out

    def environment(self, centre, exclude):
        env = [(self.types[m], self.bond_code[(centre, m)]) for m in self.nbrs[centre] if m not in exclude]
        env += [(13, 1)] * self.atom[centre].get("implicit_h", 0)
        return tuple(sorted(env))

    def quadruples(self, i, j):
        out = []
        for a in self.nbrs[i]:
            if a == j or self.atom[a]["z"] > 130:
                continue
            for b in self.nbrs[j]:
                if b == i or self.atom[b]["z"] > 130:
                    continue
                if self.atom[a]["z"] == 1 or self.atom[b]["z"] == 1:
                    continue
                if len(out) == 9:
                    return out
                env_i = self.environment(i, (a, j))
                env_j = self.environment(j, (b, i))
                end_i = (self.types[a], self.bond_code[(a, i)])
                end_j = (self.types[b], self.bond_code[(b, j)])
                sym_i = all(e == end_i for e in env_i) and len(env_i) == type_geometry(self.types[i]) - 2
                sym_j = all(e == end_j for e in env_j) and len(env_j) == type_geometry(self.types[j]) - 2
                q = Quad((a, i, j, b), (self.types[a], self.types[i], self.types[j], self.types[b]),
                         (self.bond_code[(a, i)], self.bond_code[(i, j)], self.bond_code[(j, b)]),
                         env_i, env_j, (sym_i and len(env_i) > 0, sym_j and len(env_j) > 0))
                out.append(q)
        return out

    def map_atoms(self, mol):
        """Maps our heavy atoms onto RDKit's (both keep the SMILES order;
        hydrogens written in brackets are atoms of ours only). Sets rd[n]
        (RDKit index of atom n) and returns False when the elements differ."""
        ours = [n for n in range(1, self.n + 1) if self.atom[n]["z"] != 1]
        theirs = [a.GetIdx() for a in mol.GetAtoms() if a.GetAtomicNum() != 1]
        if len(ours) != len(theirs):
            return False
        if any(self.atom[n]["z"] != mol.GetAtomWithIdx(k).GetAtomicNum() for n, k in zip(ours, theirs)):
            return False
        self.rd = dict(zip(ours, theirs))
        return True

    def side_offset(self, centre, rule_end, our_end):
        """Angle (degrees) from the rule's end atom to ours about the bond, as
        seen from the centre: 0 for the same atom, 180 on a trigonal centre,
        120 on a tetrahedral one (the histograms are made mirror-symmetric
        first, so the sense of the turn does not matter for one side)."""
        if rule_end is None or rule_end == self.rd[our_end]:
            return 0
        geometry = self.atom[centre]["geometry"]
        if geometry == 3:
            return 180
        if geometry == 4:
            return 120
        return 0

    def phase(self, ends, q):
        """Offset of quadruple q's torsion from that of the rule's end atoms
        (RDKit indices, on i's side and on j's side), choosing among the
        rule's matches the one closest to q."""
        a, i, j, b = q.atoms
        def score(e):
            return (e[0] == self.rd[a]) * 2 + (e[1] == self.rd[b])
        best = max(ends, key=score)
        return self.side_offset(i, best[0], a) + self.side_offset(j, best[1], b)


class Entry:
    def __init__(self, quad, period, symmetry, histogram, preferred, occurrences, source):
        self.quad = quad
        self.period = period
        self.symmetry = symmetry
        self.histogram = histogram
        self.preferred = preferred
        self.occurrences = occurrences
        self.source = source


# The seven generic entries: id centre atoms / bond, angles, energies,
# period, histogram.
GENERIC_ENTRIES = [
    ("sp3-sp3", (106, 1, 106), [30, 60, 90, 150, 180], [11, 1, 11, 11, 0], 360,
     [0, 12, 33, 60, 85, 100, 100, 85, 60, 33, 12, 0, 0, 12, 33, 60, 85, 100]),
    ("sp2-sp3", (107, 1, 106), [0, 30, 60], [0, 0, 0], 120, [100, 0, 100, 100, 0, 100]),
    ("sp2-sp2", (107, 1, 107), [0, 30, 60, 90], [0, 1, 5, 10], 180,
     [100, 93, 80, 64, 46, 29, 15, 5, 0]),
    ("sp2=sp2", (107, 2, 107), [0, 30, 60], [0, 50, 300], 180,
     [100, 93, 80, 64, 46, 29, 15, 5, 0]),
    ("Z-sp2-sp2", (107, 1, 107), [0, 30, 60], [0, 50, 300], 360,
     [100, 93, 80, 64, 46, 29, 15, 5, 0] + [0] * 9),
    ("E-sp2-sp2", (107, 1, 107), [120, 150, 180], [300, 50, 0], 360,
     [0] * 9 + [5, 15, 29, 46, 64, 80, 93, 100, 100]),
    ("ar-sp3", (3, 1, 106), [90], [0], 180, [0, 0, 0, 0, 5, 10, 10, 20, 40]),
]


def env_text(env):
    if not env:
        return ""
    marks = {1: "", 2: "=", 3: "#", 5: ":"}
    return "".join(f"({marks.get(b, '')}{IDENTIFIERS.get(t, str(t))})" for t, b in env)


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class TextPool:
    """The texts of the entries as one pool of NUL-terminated strings; each
    text is stored once and an entry refers to it by its offset, so that the
    compiled table holds no pointers."""

    def __init__(self):
        self.offsets = {}
        self.texts = []
        self.size = 0

    def offset(self, text):
        if text not in self.offsets:
            self.offsets[text] = self.size
            self.texts.append(text)
            self.size += len(text.encode()) + 1
        return self.offsets[text]

    def c_lines(self):
        """The pool as C string literals, one text per line with its offset."""
        lines = []
        for text in self.texts:
            lines.append('    /* %4d */ %s "\\0"' % (self.offsets[text], c_string(text)))
        return lines


def entry_record(pool, ids, code, preferred, energies, period, histogram, types, bonds, env_i,
                 env_j, central_mask, comment):
    def arr(values, n):
        values = list(values)
        assert len(values) <= n
        while values and values[-1] == 0:
            values.pop()
        return "{" + ", ".join(str(v) for v in values) + "}"

    def atom_rec(t, env):
        env = env or ()
        return "{%d, %d, %s, %s}" % (t, len(env), arr([e[0] for e in env], 6), arr([e[1] for e in env], 6))

    symmetry = period // 2
    readable = " ".join(ids) + " (" + code + ")"
    lines = [f"    // {comment}: {readable}" if comment else f"    // {readable}"]
    lines.append("    {{" + ", ".join("{%d}" % pool.offset(s) for s in ids) + "},")
    lines.append(f"     {{{pool.offset(code)}}}, {len(preferred)}, {arr(preferred, 18)},")
    lines.append(f"     {arr(energies, 18)},")
    lines.append(f"     {period}, {symmetry}, {symmetry // 10}, {arr(histogram, 18)},")
    lines.append("     {%d, {%s, %s, %s, %s}, %s}," % (
        central_mask, atom_rec(types[0], None), atom_rec(types[1], env_i), atom_rec(types[2], env_j),
        atom_rec(types[3], None), arr(bonds, 3)))
    lines.append("     nullptr},")
    return "\n".join(lines)


def write_table(path, entries, inputs):
    """Writes the C++ table: specific entries sorted by key (then by
    environment), the generic entries last, and the code index."""
    entries = sorted(entries, key=lambda e: (e.quad.key, e.quad.env_i is not None,
                                             e.quad.env_i or (), e.quad.env_j or ()))
    records = []
    pool = TextPool()
    serial = {}
    keys = []  # (key, entry index)
    for index, e in enumerate(entries):
        q = e.quad
        t, b = q.types, q.bonds
        cls = torsion_class(t[1], t[2])
        serial[cls] = serial.get(cls, 0) + 1
        code = "%d%05d" % (cls, serial[cls])
        ids = [IDENTIFIERS.get(t[0], str(t[0])), str(b[0]), IDENTIFIERS.get(t[1], "?") + env_text(q.env_i),
               str(b[1]), IDENTIFIERS.get(t[2], "?") + env_text(q.env_j), str(b[2]), IDENTIFIERS.get(t[3], "?")]
        angles = [p[0] for p in e.preferred]
        energies = [p[1] for p in e.preferred]
        mask = 0 if q.env_i is None else 3
        comment = f"{e.occurrences} occurrences, {e.source}"
        records.append(entry_record(pool, ids, code, angles, energies, e.period, e.histogram, t, b,
                                    q.env_i, q.env_j, mask, comment))
        keys.append((q.key, index))
        rkey = tuple(reversed(q.key))
        if rkey != q.key:
            keys.append((rkey, index))
    for name, (ti, bond, tj), angles, energies, period, hist in GENERIC_ENTRIES:
        ids = ["R", "0", IDENTIFIERS[ti] if ti != 3 else "CAR AR CAR", str(bond), IDENTIFIERS[tj], "0", "R"]
        records.append(entry_record(pool, ids, name, angles, energies, period, hist,
                                    (100, ti, tj, 100), (0, bond, 0), None, None, 0, None))
    index = {}
    for key, i in keys:
        index.setdefault(key, []).append(i)
    code_lines = []
    for key in sorted(index):
        members = sorted(index[key])[:25]
        code_lines.append("    {{%s, 0}, %d, {%s}}," % (", ".join(str(k) for k in key), len(members),
                                                        ", ".join(str(m) for m in members)))
    n_entries = len(records)
    with open(path, "w") as f:
        f.write("// Torsion-angle library: generated by tools/torsion_library/generate.py from\n")
        f.write("// ../shared/datasets/torsion/TorsionLibrary.xml (Torsion Library 3.0, histograms),\n")
        f.write("// ../shared/datasets/torsion/cod-openchemlib/ (COD statistics, cross-check and fill)\n")
        f.write("// and the torsion types, under our own typing, of\n")
        words = inputs.split(" ")
        line = "//"
        for word in words:
            if len(line) + 1 + len(word) > 100:
                f.write(line + "\n")
                line = "//"
            line += " " + word
        f.write(line + ".\n")
        f.write("// Do not edit by hand; re-run the generator.\n")
        f.write("// clang-format off\n")
        f.write('#include "dravin/data/torsionlib.h"\n\n')
        f.write("namespace Dravin::Implementation {\n\n")
        f.write(f"static_assert(NTaHistograms == {n_entries}, \"entry count of the generated table\");\n")
        f.write("// Readable types and codes of the entries below, each text once.\n")
        f.write("const char TaTextPool[] =\n")
        f.write("\n".join(pool.c_lines()))
        f.write(";\n")
        f.write(f"static_assert(sizeof(TaTextPool) == {pool.size + 1}, \"text offsets of the entries\");\n\n")
        f.write("const TAHIST TaHistograms[NTaHistograms] = {\n")
        f.write("\n".join(records))
        f.write("\n};\n\n")
        f.write("const CODELIST TaCode[] = {\n")
        f.write("\n".join(code_lines))
        f.write("\n};\n\n")
        f.write("const int NTaCode = static_cast<int>(sizeof(TaCode) / sizeof(TaCode[0]));\n\n")
        f.write("}  // namespace Dravin::Implementation\n")
    return n_entries, len(code_lines)


# ---------------------------------------------------------------------------
# COD fragments.


def cod_central_bond(fragment):
    """The rotatable bond of a COD fragment (the fragment read from its SMILES):
    the one open-chain bond whose atoms both have more than one neighbour;
    None when there is not exactly one."""
    found = []
    for bond in fragment.GetBonds():
        a, b = bond.GetBeginAtom(), bond.GetEndAtom()
        if bond.IsInRing() or a.GetDegree() < 2 or b.GetDegree() < 2:
            continue
        found.append((a.GetIdx(), b.GetIdx()))
    return found[0] if len(found) == 1 else None


def _spread(hist, tau, value):
    """Adds `value` observed at `tau` degrees into 36 bins of 10 degrees from
    -180; a value on a bin boundary is split between both bins."""
    tau = (tau + 180) % 360 - 180
    if tau % 10 == 0:
        for t in (tau - 5, tau + 5):
            hist[int(((t + 180) % 360) // 10)] += value / 2.0
    else:
        hist[int(((tau + 180) % 360) // 10)] += value


def cod_histogram(counts):
    """COD bins (5 degrees, scaled to 127) as 36 bins over -180..180. The bin
    count tells the range: 72 for 0..355, 37 for 0..180 mirrored, 36 for
    0..175 with period 180, 19 for 0..90 mirrored with period 180."""
    hist = [0.0] * 36
    n = len(counts)
    for k, v in enumerate(counts):
        if v <= 0:
            continue
        a = 5 * k
        if n == 72:
            angles = [a]
        elif n == 37:
            angles = [a] if a in (0, 180) else [a, -a]
        elif n == 36:
            angles = [a, a - 180]
        elif n == 19:
            angles = sorted({a, -a, 180 - a, a - 180})
        else:
            return None
        for t in angles:
            _spread(hist, t, v)
    return hist if sum(hist) > 0 else None


def _signature(atom):
    return (atom.GetAtomicNum(), atom.GetIsAromatic(), atom.GetDegree(),
            tuple(sorted(n.GetAtomicNum() for n in atom.GetNeighbors())))


def cod_signature(mol, i, j):
    """Order-free signature of bond i-j: elements, aromaticity, heavy degree
    and neighbour elements of both atoms."""
    si, sj = _signature(mol.GetAtomWithIdx(i)), _signature(mol.GetAtomWithIdx(j))
    return tuple(sorted((si, sj)))


def cod_heavy_signature(molh, i, j):
    """The same signature on a molecule with explicit hydrogens (hydrogens
    left out, as in the fragments)."""
    def sig(atom):
        heavy = [n for n in atom.GetNeighbors() if n.GetAtomicNum() != 1]
        return (atom.GetAtomicNum(), atom.GetIsAromatic(), len(heavy),
                tuple(sorted(n.GetAtomicNum() for n in heavy)))
    si, sj = sig(molh.GetAtomWithIdx(i)), sig(molh.GetAtomWithIdx(j))
    return tuple(sorted((si, sj)))


class CodFragment:
    def __init__(self, pattern, centre, hist):
        self.pattern = pattern
        self.centre = centre
        self.hist = hist
        self.maps = {}


def cod_matches(cod_index, matcher, i, j):
    """Histograms of the COD fragments whose rotatable bond lies on bond i-j."""
    if cod_index is None:
        return []
    out = []
    for frag in cod_index.get(cod_heavy_signature(matcher.mol, i, j), []):
        c2, c3 = frag.centre
        for match in matcher.mol.GetSubstructMatches(frag.pattern, uniquify=False, maxMatches=200):
            if (match[c2], match[c3]) in ((i, j), (j, i)):
                out.append(frag.hist)
                break
    return out


# ---------------------------------------------------------------------------
# Generalisation of positions (the same rule as taGenericGroup in
# dravin/data/torsionlib.cpp).

TETRAHEDRAL = {1, 5, 8, 10, 12, 26, 27, 29, 30, 31}
TRIGONAL = {2, 3, 6, 9, 11, 18, 19, 25, 28, 32, 33}


def generic_group(code, position):
    if code >= 100:
        return code
    if position in (1, 2):
        return 106 if code in TETRAHEDRAL else 107 if code in TRIGONAL else 105
    if code in (1, 2, 3, 4, 33):
        return 101
    if code in (5, 6, 7, 11, 19, 28, 31):
        return 103
    if code in (10, 18, 29, 30):
        return 104
    if code in (14, 15, 16, 17):
        return 109
    return 100


def generalised_keys(key, level):
    """Keys with `level` of the four atom positions replaced by their group,
    choices in lexicographic order."""
    from itertools import combinations
    slots = (0, 2, 4, 6)  # atom bytes of the key
    for chosen in combinations(range(4), level):
        out = list(key)
        for p in chosen:
            out[slots[p]] = generic_group(out[slots[p]], p)
        yield tuple(out)


def read_index_keys(table_path):
    """Keys of the code index in the generated table."""
    import re
    keys = set()
    inside = False
    pattern = re.compile(r"\{\{(\d+), (\d+), (\d+), (\d+), (\d+), (\d+), (\d+), 0\}")
    with open(table_path) as f:
        for line in f:
            if line.startswith("const CODELIST TaCode"):
                inside = True
                continue
            if inside:
                m = pattern.search(line)
                if m:
                    keys.add(tuple(int(x) for x in m.groups()))
    return keys
