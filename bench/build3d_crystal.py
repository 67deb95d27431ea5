#!/usr/bin/python3
"""`dravin 3d` against crystal structures and against RDKit's ETKDGv3, on ring
systems as well as open chains.

Crystal mode (default): every ligand of crystal-dev.sdf is built from its
SMILES in crystal-dev.smi (same order) by one run of `dravin 3d -j 1` and, in
the same run of this script, by RDKit's ETKDGv3 (AddHs, EmbedMolecule, fixed
seed). For both it prints:
  converted       fraction of molecules with a structure
  configurations  fraction whose tetrahedral centres (CIP) and double bonds
                  (E/Z), as RDKit reads them back from the 3D structure, equal
                  the input's
  RMSD            heavy-atom RMSD to the crystal structure after
                  rdMolAlign.GetBestRMS (symmetry-aware; bond orders, charges
                  and hydrogens are ignored for the atom matching), mean and
                  median over the molecules converted
  ring torsions   fraction of the crystal's non-aromatic rings of 5 to 7 atoms
                  whose ring torsions lie within 20 deg RMS of the built ones
                  (best over the symmetry matches of the molecule)
  time            CPU time per molecule: ours is the whole `dravin 3d -j 1`
                  run (start-up, reading and writing included) over the
                  number of molecules; RDKit's the embedding alone. The ratio
                  is RDKit's over ours.

--smiles-dev: all of smiles-dev.smi, no crystal: fraction converted with
every failure listed under its reason (from --errors), configurations kept,
heavy-atom pairs closer than 2.0 A that are neither bonded nor 1-3, bond
length and angle RMS of ours against the MMFF94-minimised version of ours,
and the time ratio.

Run from the project root with Debian's Python (it has RDKit):
  /usr/bin/python3 bench/build3d_crystal.py [--dravin build/cli/dravin]
      [--jobs 2] [--limit N] [--worst 5] [--rings]
  /usr/bin/python3 bench/build3d_crystal.py --smiles-dev [--limit N]
      [--max-listed N]
--jobs parallelises the RDKit embedding and the evaluation (each molecule's
RDKit time is measured in its own process); our timed run is always -j 1.
--limit takes the first N molecules only. --rings adds the ring-torsion
agreement by ring size, hetero atoms, fusion and substitution, and for our
misses the crystal ring's conformation class (its nearest template) against
ours.
"""

import argparse
import math
import os
import re
import statistics
import sys
import tempfile

from build3d_common import (DravinRun, clashes, etkdg_embed, mol_from_block, parallel_map, read_smiles,
                            stereo_agreement)
from build3d_quality import evaluate as evaluate_open_chain
from rdkit import Chem
from rdkit.Chem import rdMolAlign, rdMolTransforms

kRingTorsionLimit = 20.0  # deg RMS over a ring's torsions
kMaxMatches = 10000       # symmetry matches tried per molecule


# ---------------------------------------------------------------------------
# Heavy-atom skeletons: the atom matching ignores bond orders, charges and
# hydrogens, so that a tautomer or a charged form still matches the crystal.

def skeleton(mol):
    """(heavy-atom graph with single bonds and the coordinates, built afresh
    so that nothing but elements and connections takes part in the matching;
    original index of each of its atoms)."""
    heavy = [a.GetIdx() for a in mol.GetAtoms() if a.GetAtomicNum() > 1]
    index = {original: k for k, original in enumerate(heavy)}
    graph = Chem.RWMol()
    conf = Chem.Conformer(len(heavy))
    source = mol.GetConformer()
    for k, original in enumerate(heavy):
        atom = Chem.Atom(mol.GetAtomWithIdx(original).GetAtomicNum())
        atom.SetNoImplicit(True)
        graph.AddAtom(atom)
        conf.SetAtomPosition(k, source.GetAtomPosition(original))
    for bond in mol.GetBonds():
        a, b = bond.GetBeginAtomIdx(), bond.GetEndAtomIdx()
        if a in index and b in index:
            graph.AddBond(index[a], index[b], Chem.BondType.SINGLE)
    graph = graph.GetMol()
    graph.AddConformer(conf, assignId=True)
    graph.UpdatePropertyCache(strict=False)
    Chem.GetSymmSSSR(graph)
    return graph, heavy


def symmetry_matches(probe, reference):
    """Every match of the reference skeleton in the probe skeleton: tuples
    giving the probe atom of each reference atom. Both are matched as targets
    of one query read from the reference's SMILES; every molecule carries SSSR
    ring information (with the fast ring finder's, RDKit 2022.09 misses the
    matches of fused ring systems)."""
    if probe.GetNumAtoms() != reference.GetNumAtoms():
        return ()
    query = Chem.MolFromSmiles(Chem.MolToSmiles(reference), sanitize=False)
    query.UpdatePropertyCache(strict=False)
    Chem.GetSymmSSSR(query)
    on_reference = reference.GetSubstructMatch(query)
    if len(on_reference) != reference.GetNumAtoms():
        return ()
    matches = []
    for on_probe in probe.GetSubstructMatches(query, uniquify=False, maxMatches=kMaxMatches):
        match = [0] * reference.GetNumAtoms()
        for k, atom in enumerate(on_reference):
            match[atom] = on_probe[k]
        matches.append(tuple(match))
    return matches


def best_rmsd(built, crystal):
    """Heavy-atom RMSD of `built` to `crystal` after the best symmetric
    alignment, or None when the skeletons do not match."""
    probe, _ = skeleton(built)
    reference, _ = skeleton(crystal)
    matches = symmetry_matches(probe, reference)
    if not matches:
        return None
    atom_maps = [[(m[k], k) for k in range(len(m))] for m in matches]
    try:
        return rdMolAlign.GetBestRMS(probe, reference, map=atom_maps)
    except (RuntimeError, ValueError):
        return None


def crystal_rings(crystal):
    """Ordered atom lists (indices of `crystal`) of its non-aromatic rings of 5
    to 7 atoms: rings with at least one bond that is not aromatic."""
    rings = []
    info = crystal.GetRingInfo()
    for atoms, bonds in zip(info.AtomRings(), info.BondRings()):
        if 5 <= len(atoms) <= 7 and not all(crystal.GetBondWithIdx(b).GetIsAromatic() for b in bonds):
            rings.append(list(atoms))
    return rings


def ring_torsions(conf, ring):
    n = len(ring)
    return [rdMolTransforms.GetDihedralDeg(conf, ring[k], ring[(k + 1) % n], ring[(k + 2) % n],
                                           ring[(k + 3) % n]) for k in range(n)]


def torsion_rms(a, b):
    squares = [((x - y + 180.0) % 360.0 - 180.0) ** 2 for x, y in zip(a, b)]
    return math.sqrt(sum(squares) / len(squares))


# ---------------------------------------------------------------------------
# Ring breakdown (--rings): what kind of ring disagrees, and how.

kTemplateTable = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "dravin", "data",
                              "ringtemplates_table.cpp")
kTemplateRow = re.compile(r'\{\s*(\d+),\s*\{([-\d,\s]+)\},\s*(-?\d+),\s*(\d+),\s*"([^"]*)"\}')


def load_templates():
    """{ring size: [(class, torsions)]} from the compiled-in template table;
    the class is the conformation kind the name gives (chair, boat, tw_boat,
    half_chair, sofa, envelope, twist, planar, tw_chair ...)."""
    library = {}
    if not os.path.isfile(kTemplateTable):
        return library
    with open(kTemplateTable) as f:
        for size, torsions, _, _, name in kTemplateRow.findall(f.read()):
            size = int(size)
            angles = [float(t) for t in torsions.split(",")][:size]
            kind = re.sub(r"_(\d|co|db|ar|am|nac|ox|ur|fl|pu|ex|nh|\d?db|\dco|\dar|\dam|\dnac)+.*$", "",
                          name.lstrip("*"))
            if kind.startswith("envelope"):
                kind = "envelope"
            library.setdefault(size, []).append((kind, angles))
    return library


kTemplates = None


def nearest_template(torsions):
    """(class, RMS in degrees) of the template of the ring's size nearest to
    `torsions` over every start, direction and mirror image; flat rings (all
    torsions below 10 deg) are "planar"."""
    global kTemplates
    if kTemplates is None:
        kTemplates = load_templates()
    n = len(torsions)
    if max(abs(t) for t in torsions) < 10.0:
        return "planar", 0.0
    best = ("?", 1e9)
    for kind, angles in kTemplates.get(n, ()):
        for start in range(n):
            for direction in (1, -1):
                laid = [angles[(start + direction * k) % n] for k in range(n)]
                if direction < 0:
                    # Read backwards, torsion k belongs to the bond before atom k.
                    laid = laid[1:] + laid[:1]
                for mirror in (1.0, -1.0):
                    value = torsion_rms(torsions, [mirror * t for t in laid])
                    if value < best[1]:
                        best = (kind, value)
    return best


def ring_traits(crystal, ring):
    """(size, hetero, fused, substituted) of a crystal ring."""
    members = set(ring)
    hetero = any(crystal.GetAtomWithIdx(a).GetAtomicNum() != 6 for a in ring)
    info = crystal.GetRingInfo()
    fused = any(len(members & set(other)) >= 2 for other in info.AtomRings() if set(other) != members)
    substituted = False
    for a in ring:
        for nbr in crystal.GetAtomWithIdx(a).GetNeighbors():
            if nbr.GetIdx() not in members and nbr.GetAtomicNum() > 1 and \
                    not info.NumAtomRings(nbr.GetIdx()):
                substituted = True
    return len(ring), hetero, fused, substituted


def ring_agreement(built, crystal, rings, details=None):
    """Number of `rings` (crystal indices) whose torsions lie within the limit
    of the built structure's, each ring at its best symmetry match."""
    if not rings:
        return 0
    probe, probe_heavy = skeleton(built)
    reference, reference_heavy = skeleton(crystal)
    to_skeleton = {original: k for k, original in enumerate(reference_heavy)}
    matches = symmetry_matches(probe, reference)
    if not matches:
        return 0
    built_conf = built.GetConformer()
    crystal_conf = crystal.GetConformer()
    agreeing = 0
    for ring in rings:
        wanted = ring_torsions(crystal_conf, ring)
        best = None
        best_torsions = None
        for match in matches:
            mapped = [probe_heavy[match[to_skeleton[a]]] for a in ring]
            torsions = ring_torsions(built_conf, mapped)
            value = torsion_rms(wanted, torsions)
            if best is None or value < best:
                best, best_torsions = value, torsions
        if best is not None and best <= kRingTorsionLimit:
            agreeing += 1
        if details is not None and best is not None:
            details.append({"traits": ring_traits(crystal, ring), "rms": best,
                            "crystal": nearest_template(wanted), "built": nearest_template(best_torsions)})
    return agreeing


# ---------------------------------------------------------------------------
# Pool tasks (module level, so that a forked pool can run them).

def embed_task(item):
    smiles, name = item
    block, seconds = etkdg_embed(smiles)
    return name, block, seconds


def judge_against_crystal(item):
    """Per side ("ours", "rdkit"): None when not built, else configurations,
    RMSD and agreeing rings; plus the crystal's ring count."""
    smiles, name, crystal_block, blocks, with_details = item
    crystal = mol_from_block(crystal_block)
    if crystal is None:
        crystal = Chem.MolFromMolBlock(crystal_block, removeHs=False, sanitize=False)
        crystal.UpdatePropertyCache(strict=False)
        Chem.FastFindRings(crystal)
    rings = crystal_rings(crystal)
    result = {"rings": len(rings)}
    for side, block in blocks.items():
        built = mol_from_block(block)
        if built is None:
            result[side] = None
            continue
        wanted, found, why = stereo_agreement(smiles, built)
        details = [] if with_details else None
        result[side] = {"stereo_ok": wanted == found, "why": why,
                        "rmsd": best_rmsd(built, crystal),
                        "rings_ok": ring_agreement(built, crystal, rings, details),
                        "ring_details": details}
    return name, result


def judge_rdkit_open(item):
    smiles, name, block = item
    built = mol_from_block(block)
    if built is None:
        return name, None
    wanted, found, _ = stereo_agreement(smiles, built)
    return name, {"stereo_ok": wanted == found, "clashes": len(clashes(built))}


# ---------------------------------------------------------------------------
# Reports.

def percent(part, whole):
    return "%5.1f %%" % (100.0 * part / whole) if whole else "  n/a"


def read_crystals(sdf, count):
    """Mol blocks of the first `count` records of an SD file (as text, so that
    a record RDKit cannot sanitise is still judged)."""
    blocks = []
    with open(sdf) as f:
        block = []
        for line in f:
            block.append(line)
            if line.startswith("$$$$"):
                blocks.append("".join(block))
                block = []
                if len(blocks) == count:
                    break
    return blocks


def time_lines(ours, rdkit_seconds, n):
    ours_ms = 1000.0 * ours.cpu / max(n, 1)
    rdkit_ms = 1000.0 * rdkit_seconds / max(n, 1)
    ratio = rdkit_seconds / ours.cpu if ours.cpu > 0 else float("inf")
    return ["time per molecule (CPU):     ours %.3f ms (whole -j 1 run, %.2f s wall), "
            "RDKit %.3f ms (embedding)" % (ours_ms, ours.wall, rdkit_ms),
            "ratio RDKit / ours:          %.1f" % ratio]


def crystal_mode(args, scratch):
    records = read_smiles(args.crystal_smiles)
    crystals = read_crystals(args.crystal_sdf, len(records))
    if len(crystals) != len(records):
        sys.exit("%s has %d records, %s %d lines" % (args.crystal_sdf, len(crystals),
                                                       args.crystal_smiles, len(records)))
    if args.limit:
        records, crystals = records[:args.limit], crystals[:args.limit]
    ours = DravinRun(args.dravin, records, scratch, jobs=1)
    embedded = {name: (block, seconds) for name, block, seconds in
                parallel_map(embed_task, records, args.jobs)}
    items = []
    for (smiles, name), crystal in zip(records, crystals):
        blocks = {"ours": ours.blocks.get(name), "rdkit": embedded[name][0]}
        items.append((smiles, name, crystal, blocks, args.rings))
    results = dict(parallel_map(judge_against_crystal, items, args.jobs))

    n = len(records)
    total_rings = sum(r["rings"] for r in results.values())
    print("crystal ligands:             %d (%d non-aromatic rings of 5-7 atoms)" % (n, total_rings))
    for side, label in (("ours", "dravin 3d"), ("rdkit", "RDKit ETKDGv3")):
        built = [r[side] for r in results.values() if r[side] is not None]
        rmsds = [b["rmsd"] for b in built if b["rmsd"] is not None]
        stereo = sum(1 for b in built if b["stereo_ok"])
        rings_ok = sum(b["rings_ok"] for b in built)
        print("%s:" % label)
        print("  converted:                 %4d  %s" % (len(built), percent(len(built), n)))
        print("  configurations equal:      %4d  %s of all (%s of converted)" %
              (stereo, percent(stereo, n), percent(stereo, len(built)).strip()))
        if rmsds:
            print("  heavy-atom RMSD:           mean %.3f A, median %.3f A over %d" %
                  (statistics.mean(rmsds), statistics.median(rmsds), len(rmsds)))
        else:
            print("  heavy-atom RMSD:           n/a (nothing aligned)")
        print("  ring torsions within %2.0f deg: %4d of %d rings  %s" %
              (kRingTorsionLimit, rings_ok, total_rings, percent(rings_ok, total_rings)))
    for line in time_lines(ours, sum(seconds for _, seconds in embedded.values()), n):
        print(line)
    if args.rings:
        ring_breakdown(results)
    list_failures(ours, args.worst)
    worst = sorted(((r["ours"]["rmsd"], name) for name, r in results.items()
                    if r["ours"] is not None and r["ours"]["rmsd"] is not None), reverse=True)
    for rmsd, name in worst[:args.worst]:
        print("  worst RMSD %s: %.3f A" % (name, rmsd))
    for side in ("ours", "rdkit"):
        differing = [(name, r[side]["why"]) for name, r in results.items()
                     if r[side] is not None and not r[side]["stereo_ok"]]
        for name, why in differing[:args.worst]:
            print("  stereo (%s) %s: %s" % (side, name, why))


def ring_breakdown(results):
    """Ring-torsion agreement by ring size, hetero atoms, fusion and
    substitution for both sides, then for our misses the crystal ring's
    conformation class (nearest template) against ours, and whether our ring
    lies near a template at all (a ring far from every template was bent by
    the clean-up after the build)."""
    def rows_of(side):
        rows = []
        for r in results.values():
            if r[side] is not None and r[side]["ring_details"] is not None:
                rows.extend(r[side]["ring_details"])
        return rows

    ours, rdkit = rows_of("ours"), rows_of("rdkit")
    groups = [("all", lambda t: True)]
    for size in (5, 6, 7):
        groups.append(("%d-ring" % size, lambda t, size=size: t[0] == size))
    groups += [("carbocyclic", lambda t: not t[1]), ("hetero", lambda t: t[1]),
               ("isolated", lambda t: not t[2]), ("fused", lambda t: t[2]),
               ("unsubstituted", lambda t: not t[3]), ("substituted", lambda t: t[3])]
    print("ring torsions within %.0f deg by kind (rings of converted molecules):" % kRingTorsionLimit)
    print("  %-14s %18s %18s" % ("kind", "ours", "RDKit"))
    for label, test in groups:
        cells = []
        for rows in (ours, rdkit):
            chosen = [d for d in rows if test(d["traits"])]
            ok = sum(1 for d in chosen if d["rms"] <= kRingTorsionLimit)
            cells.append("%4d/%-4d %s" % (ok, len(chosen), percent(ok, len(chosen))))
        print("  %-14s %18s %18s" % (label, cells[0], cells[1]))
    misses = [d for d in ours if d["rms"] > kRingTorsionLimit]
    if not misses:
        return
    pairs = {}
    for d in misses:
        key = (d["traits"][0], d["crystal"][0], d["built"][0])
        pairs[key] = pairs.get(key, 0) + 1
    print("our misses (%d): crystal class -> ours, by ring size" % len(misses))
    for (size, wanted, got), count in sorted(pairs.items(), key=lambda kv: (kv[0][0], -kv[1])):
        print("  %d-ring %4d  %-12s -> %s" % (size, count, wanted, got))
    same = [d for d in misses if d["crystal"][0] == d["built"][0]]
    off_template = [d for d in misses if d["built"][1] > kRingTorsionLimit]
    print("  same class as the crystal: %d (phase or pucker differs); ours more than %.0f deg "
          "from every template: %d" % (len(same), kRingTorsionLimit, len(off_template)))
    print("  crystal more than %.0f deg from every template: %d" %
          (kRingTorsionLimit, sum(1 for d in misses if d["crystal"][1] > kRingTorsionLimit)))


def list_failures(ours, limit):
    """Our failures grouped by reason, most frequent first, with up to `limit`
    names each (every name when `limit` is negative)."""
    by_reason = {}
    for name, reason in ours.failures:
        by_reason.setdefault(reason, []).append(name)
    for reason, names in sorted(by_reason.items(), key=lambda kv: (-len(kv[1]), kv[0])):
        listed = names if limit < 0 else names[:limit]
        more = "" if len(listed) == len(names) else " ... (%d more)" % (len(names) - len(listed))
        print("  failed %4d: %s" % (len(names), reason))
        print("       %s%s" % (" ".join(listed), more))


def smiles_dev_mode(args, scratch):
    records = read_smiles(args.smiles)
    if args.limit:
        records = records[:args.limit]
    ours = DravinRun(args.dravin, records, scratch, jobs=1)
    embedded = {name: (block, seconds) for name, block, seconds in
                parallel_map(embed_task, records, args.jobs)}
    ours_items = [(smiles, name, ours.blocks[name]) for smiles, name in records if name in ours.blocks]
    ours_results = dict(parallel_map(evaluate_open_chain, ours_items, args.jobs))
    rdkit_items = [(smiles, name, embedded[name][0]) for smiles, name in records if embedded[name][0]]
    rdkit_results = dict(parallel_map(judge_rdkit_open, rdkit_items, args.jobs))

    n = len(records)
    judged = [r for r in ours_results.values() if r is not None and r.get("finite")]
    stereo = sum(1 for r in judged if r["wanted"] == r["found"])
    clash_pairs = sum(len(r["clashes"]) for r in judged)
    clash_molecules = sum(1 for r in judged if r["clashes"])
    bonds = [(d0 - d1) ** 2 for r in judged if r["bonds"] for _, d0, d1 in r["bonds"]]
    angles = [(a0 - a1) ** 2 for r in judged if r["angles"] for _, a0, a1 in r["angles"]]
    rdkit_built = [r for r in rdkit_results.values() if r is not None]
    rdkit_stereo = sum(1 for r in rdkit_built if r["stereo_ok"])
    print("molecules:                   %d (%s)" % (n, args.smiles))
    print("dravin 3d:")
    print("  converted:                 %4d  %s (%d failed)" %
          (len(ours.blocks), percent(len(ours.blocks), n), len(ours.failures)))
    print("  configurations equal:      %4d  %s of converted" % (stereo, percent(stereo, len(judged))))
    print("  heavy-atom clashes < 2.0 A: %d pairs in %d molecules" % (clash_pairs, clash_molecules))
    if bonds:
        print("  bond length RMS vs MMFF94: %.4f A over %d bonds" % (math.sqrt(sum(bonds) / len(bonds)),
                                                                   len(bonds)))
        print("  bond angle RMS vs MMFF94:  %.2f deg over %d angles" %
              (math.sqrt(sum(angles) / len(angles)), len(angles)))
    print("RDKit ETKDGv3:")
    print("  converted:                 %4d  %s" % (len(rdkit_built), percent(len(rdkit_built), n)))
    print("  configurations equal:      %4d  %s of converted" %
          (rdkit_stereo, percent(rdkit_stereo, len(rdkit_built))))
    print("  heavy-atom clashes < 2.0 A: %d pairs in %d molecules" %
          (sum(r["clashes"] for r in rdkit_built), sum(1 for r in rdkit_built if r["clashes"])))
    for line in time_lines(ours, sum(seconds for _, seconds in embedded.values()), n):
        print(line)
    print("failures of dravin 3d by reason:")
    list_failures(ours, args.max_listed)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dravin", default="build/cli/dravin")
    parser.add_argument("--crystal-sdf", default="../shared/datasets/crystal-dev.sdf")
    parser.add_argument("--crystal-smiles", default="../shared/datasets/crystal-dev.smi")
    parser.add_argument("--smiles", default="../shared/datasets/smiles-dev.smi",
                        help="the SMILES set of --smiles-dev")
    parser.add_argument("--smiles-dev", action="store_true",
                        help="judge all of --smiles without crystal structures")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--limit", type=int, default=0, help="first N molecules only")
    parser.add_argument("--worst", type=int, default=5, help="names listed per kind of problem")
    parser.add_argument("--rings", action="store_true",
                        help="crystal mode: ring-torsion agreement by ring kind and the conformation "
                             "classes of our misses")
    parser.add_argument("--max-listed", type=int, default=-1,
                        help="--smiles-dev: names listed per failure reason (default all)")
    args = parser.parse_args()
    needed = [args.smiles] if args.smiles_dev else [args.crystal_sdf, args.crystal_smiles]
    for path in needed:
        if not os.path.isfile(path):
            sys.exit("no data set at %s" % path)
    with tempfile.TemporaryDirectory() as scratch:
        try:
            if args.smiles_dev:
                smiles_dev_mode(args, scratch)
            else:
                crystal_mode(args, scratch)
        except RuntimeError as e:
            sys.exit(str(e))


if __name__ == "__main__":
    main()
