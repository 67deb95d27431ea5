#!/usr/bin/python3
"""Canonical SMILES, hash codes and stereoisomers of `dravin` judged by RDKit.

Over ../shared/datasets/smiles-dev.smi (or --input):
  1. our canonical SMILES read by RDKit gives RDKit's canonical SMILES of the
     input (connectivity, charges, isotopes, configurations);
  2. ten random RDKit spellings (doRandom=True) and one Kekule spelling per
     molecule give our same canonical SMILES and full hash;
  3. different molecules (by RDKit's canonical SMILES) never share a full hash;
  4. for molecules with unassigned elements, our number of stereoisomers
     against RDKit's EnumerateStereoisomers(onlyUnassigned=True, unique=True),
     each of ours being one of RDKit's; differences are listed by cause;
  5. speed: hashes per second over ../shared/datasets/smiles-speed.smi (one
     worker) against RDKit's MolFromSmiles + MolToSmiles in this process, and
     stereoisomers per second.

Usage: bench/stereohash_oracles.py [--dravin build/cli/dravin] [--input FILE]
Needs Debian's RDKit (/usr/bin/python3).
"""
import argparse
import collections
import itertools
import os
import resource
import subprocess
import sys
import tempfile
import time

from rdkit import Chem, RDLogger
from rdkit.Chem.EnumerateStereoisomers import EnumerateStereoisomers, StereoEnumerationOptions

RDLogger.DisableLog("rdApp.*")
HERE = os.path.dirname(os.path.abspath(__file__))
SHARED = os.path.join(HERE, "..", "..", "shared", "datasets")


def child_cpu():
    """CPU seconds (user + system) of the waited-for child processes so far."""
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def run_dravin(dravin, command, lines, extra=(), cpu=None):
    """Runs `dravin command` over (smiles, name) lines; returns its output lines
    and wall seconds; `cpu`, a list, receives the run's CPU seconds (the
    executable and its worker)."""
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "in.smi")
        with open(path, "w") as f:
            for smi, name in lines:
                f.write(f"{smi}\t{name}\n")
        start = time.perf_counter()
        cpu_start = child_cpu()
        out = subprocess.run([dravin, command, "-j", "1", "-q", *extra, path],
                             capture_output=True, text=True)
        seconds = time.perf_counter() - start
        if cpu is not None:
            cpu.append(child_cpu() - cpu_start)
    return out.stdout.splitlines(), seconds


def read_smi(path, limit=None):
    rows = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if not parts or parts[0].startswith("#"):
                continue
            rows.append((parts[0], parts[1] if len(parts) > 1 else f"m{len(rows) + 1}"))
            if limit and len(rows) >= limit:
                break
    return rows


def hash_rows(dravin, lines, cpu=None):
    out, seconds = run_dravin(dravin, "hash", lines, cpu=cpu)
    rows = {}
    for line in out[1:]:
        f = line.split("\t")
        rows[f[1]] = f
    return rows, seconds


def rd_canonical(smi):
    m = Chem.MolFromSmiles(smi)
    return Chem.MolToSmiles(m) if m is not None else None


def oracle_strings(dravin, molecules):
    lines = []
    owner = {}
    for i, (smi, name) in enumerate(molecules):
        m = Chem.MolFromSmiles(smi)
        if m is None:
            continue
        variants = [smi] + [Chem.MolToSmiles(m, doRandom=True) for _ in range(10)]
        k = Chem.Mol(m)
        Chem.Kekulize(k, clearAromaticFlags=True)
        variants.append(Chem.MolToSmiles(k, kekuleSmiles=True, doRandom=True))
        for j, v in enumerate(variants):
            key = f"{i}_{j}"
            lines.append((v, key))
            owner[key] = (i, j)
    rows, _ = hash_rows(dravin, lines)
    written_bad, spelling_bad, failed = [], [], []
    first = {}
    for key, (i, j) in owner.items():
        f = rows.get(key)
        if f is None:
            failed.append(key)
            continue
        if j == 0:
            first[i] = f
            ref = rd_canonical(molecules[i][0])
            if rd_canonical(f[5]) != ref:
                written_bad.append((molecules[i][0], f[5]))
    for key, (i, j) in owner.items():
        f = rows.get(key)
        if j == 0 or f is None or i not in first:
            continue
        if f[2] != first[i][2] or f[5] != first[i][5]:
            spelling_bad.append((molecules[i][0], first[i][5], f[5]))
    by_hash = collections.defaultdict(set)
    for i, f in first.items():
        by_hash[f[2]].add(rd_canonical(molecules[i][0]))
    collisions = [h for h, s in by_hash.items() if len(s) > 1]
    n = len(first)
    print(f"molecules hashed: {n} (failed records: {len(failed)})")
    print(f"1. RDKit reads our canonical SMILES as the input: {n - len(written_bad)}/{n}")
    for e in written_bad[:5]:
        print("   differs:", *e)
    spellings = sum(1 for (i, j) in owner.values() if j > 0)
    print(f"2. spellings with our same canonical SMILES and hash: "
          f"{spellings - len(spelling_bad)}/{spellings} "
          f"(molecules affected: {len({s[0] for s in spelling_bad})})")
    for e in spelling_bad[:5]:
        print("   differs:", *e)
    print(f"3. full hashes shared by different molecules: {len(collisions)} "
          f"({len(by_hash)} distinct hashes)")


def oracle_isomers(dravin, molecules, embed=False):
    opts = StereoEnumerationOptions(onlyUnassigned=True, unique=True, maxIsomers=0)
    work = []
    for i, (smi, name) in enumerate(molecules):
        m = Chem.MolFromSmiles(smi)
        if m is None:
            continue
        unassigned = [c for c in Chem.FindMolChiralCenters(m, includeUnassigned=True,
                                                           useLegacyImplementation=False)
                      if c[1] == "?"]
        si = Chem.FindPotentialStereo(m)
        open_elements = [x for x in si if x.specified == Chem.StereoSpecified.Unspecified]
        if not open_elements and not unassigned:
            continue
        work.append((smi, f"m{i}", m))
    # RDKit's enumeration, capped like ours.
    ours_out, seconds = run_dravin(dravin, "stereoisomers", [(s, n) for s, n, _ in work],
                                   ["--max", "1024"])
    ours = collections.defaultdict(list)
    for line in ours_out:
        smi, name = line.split("\t")
        ours[name.rsplit("_", 1)[0]].append(smi)
    causes = collections.Counter()
    examples = collections.defaultdict(list)
    equal = 0
    foreign = 0
    for smi, name, m in work:
        their_isomers = list(EnumerateStereoisomers(m, options=opts))
        theirs = {Chem.MolToSmiles(x) for x in their_isomers}
        mine = {rd_canonical(s) for s in ours.get(name, [])}
        if not mine - theirs:
            pass
        else:
            foreign += 1
        if len(mine) == len(theirs):
            equal += 1
            continue
        cause = classify(m, len(mine), len(theirs), embed, mine, their_isomers)
        causes[cause] += 1
        if len(examples[cause]) < 3:
            examples[cause].append((smi, len(mine), len(theirs)))
    total = len(work)
    print(f"4. molecules with unassigned elements: {total}; equal isomer counts: {equal}; "
          f"molecules with an isomer RDKit does not list: {foreign}")
    for cause, count in causes.most_common():
        print(f"   {count:4d}  {cause}")
        for e in examples[cause]:
            print(f"          {e[0]}  ours {e[1]}  RDKit {e[2]}")
    n_isomers = sum(len(v) for v in ours.values())
    print(f"5b. stereoisomers: {n_isomers} in {seconds:.2f} s, "
          f"{n_isomers / seconds:.0f} isomers/s (one worker, process start included)")


def largest_ring_of_double_bonds(m):
    """Size of the smallest ring through each ring double bond, largest first."""
    ri = m.GetRingInfo()
    sizes = []
    for b in m.GetBonds():
        if b.GetBondType() == Chem.BondType.DOUBLE and b.IsInRing() and not b.GetIsAromatic():
            sizes.append(min(len(r) for r in ri.BondRings() if b.GetIdx() in r))
    return sorted(sizes, reverse=True)


def small_polycycle(m):
    """True for a bridged bicycle of rings up to 8 members, or a 3- or 4-ring fused to a
    small ring: the systems whose configurations fix each other."""
    rings = [set(r) for r in m.GetRingInfo().AtomRings() if len(r) <= 8]
    for i, a in enumerate(rings):
        for b in rings[i + 1:]:
            shared = len(a & b)
            if shared > 2 or (shared == 2 and min(len(a), len(b)) <= 4):
                return True
    return False


def with_pseudo_centres(isomers):
    """RDKit's isomers with every tag combination on the centres they leave
    untagged (carbon with one hydrogen and three neighbours), told apart by
    RDKit's canonical SMILES, which knows pseudo-asymmetric (r/s) centres; None
    when there are too many such centres to try."""
    out = set()
    for iso in isomers:
        idx = [a.GetIdx() for a in iso.GetAtoms()
               if a.GetSymbol() == "C" and a.GetTotalNumHs() == 1 and a.GetDegree() == 3
               and not a.GetIsAromatic() and a.GetChiralTag() == Chem.ChiralType.CHI_UNSPECIFIED]
        if len(idx) > 8:
            return None
        tags = [Chem.ChiralType.CHI_TETRAHEDRAL_CW, Chem.ChiralType.CHI_TETRAHEDRAL_CCW]
        for combo in itertools.product(tags, repeat=len(idx)):
            c = Chem.Mol(iso)
            for i, t in zip(idx, combo):
                c.GetAtomWithIdx(i).SetChiralTag(t)
            out.add(Chem.CanonSmiles(Chem.MolToSmiles(c)))
    return out


def classify(m, mine, theirs, embed, mine_set=None, their_isomers=()):
    """The cause of a count difference, from RDKit's view of the molecule."""
    if mine > theirs and mine_set is not None:
        pseudo = with_pseudo_centres(their_isomers)
        if pseudo is not None and pseudo == mine_set:
            return ("pseudo-asymmetric centre (r/s): RDKit's enumeration leaves it out; every "
                    "tag combination told apart by RDKit's canonical SMILES gives our isomers")
    if mine < theirs and embed and theirs <= 16:
        embedded = StereoEnumerationOptions(onlyUnassigned=True, unique=True, tryEmbedding=True)
        n = len({Chem.MolToSmiles(x) for x in EnumerateStereoisomers(m, options=embedded)})
        if n == mine:
            return "RDKit lists combinations no 3D structure holds; tryEmbedding=True agrees"
    if mine < theirs and small_polycycle(m):
        return ("small polycycle: RDKit lists bridgehead or ring-fusion combinations no 3D "
                "structure holds (check with --embed: tryEmbedding=True)")
    if mine < theirs:
        for a in m.GetAtoms():
            if a.GetSymbol() == "N" and a.GetFormalCharge() == 0 and not a.GetIsAromatic() \
                    and sum(1 for b in a.GetBonds() if b.IsInRing()) >= 2:
                return ("ring nitrogen with two or three ring bonds (amide or amine): RDKit "
                        "counts it as a centre; ours takes it as planar or invertible")
        return "fewer, other cause"
    rings = largest_ring_of_double_bonds(m)
    if rings and rings[0] >= 8:
        return ("double bond in a ring of 8 or more members: ours enumerates cis and trans, "
                "RDKit's perception leaves it out")
    return "more, other cause"


def speed(dravin, path, repeat=1):
    """Hashes per second of `dravin hash` (three layers, one worker, process
    start included) against RDKit in this process; the best of `repeat` runs
    each, by wall time and by CPU time (the machine may be shared, so CPU time
    is the steadier measure)."""
    molecules = read_smi(path)
    n = len(molecules)
    ours_wall, ours_cpu = [], []
    both_wall, both_cpu, write_wall, write_cpu = [], [], [], []
    mols = [Chem.MolFromSmiles(s) for s, _ in molecules]
    # Runs interleaved, so that a change of the machine's load touches both.
    for _ in range(repeat):
        cpu = []
        _, seconds = hash_rows(dravin, molecules, cpu)
        ours_wall.append(seconds)
        ours_cpu.append(cpu[0])
        start, cpu_start = time.perf_counter(), time.process_time()
        for smi, _ in molecules:
            m = Chem.MolFromSmiles(smi)
            if m is not None:
                Chem.MolToSmiles(m)
        both_wall.append(time.perf_counter() - start)
        both_cpu.append(time.process_time() - cpu_start)
        start, cpu_start = time.perf_counter(), time.process_time()
        for m in mols:
            if m is not None:
                Chem.MolToSmiles(m)
        write_wall.append(time.perf_counter() - start)
        write_cpu.append(time.process_time() - cpu_start)
    rate = lambda seconds: n / min(seconds)
    print(f"5a. hashes per second over {n} molecules (best of {repeat}; wall / CPU):")
    print(f"    dravin hash, three layers, one worker, process start included: "
          f"{rate(ours_wall):.0f} / {rate(ours_cpu):.0f}")
    print(f"    RDKit MolFromSmiles + MolToSmiles: {rate(both_wall):.0f} / {rate(both_cpu):.0f}")
    print(f"    RDKit MolToSmiles alone: {rate(write_wall):.0f} / {rate(write_cpu):.0f}")
    print(f"    ratio ours / MolToSmiles alone: wall {min(write_wall) / min(ours_wall):.2f}, "
          f"CPU {min(write_cpu) / min(ours_cpu):.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dravin", default=os.path.join(HERE, "..", "build", "cli", "dravin"))
    parser.add_argument("--input", default=os.path.join(SHARED, "smiles-dev.smi"))
    parser.add_argument("--speed-input", default=os.path.join(SHARED, "smiles-speed.smi"))
    parser.add_argument("--limit", type=int, default=None)
    parser.add_argument("--only-isomers", action="store_true")
    parser.add_argument("--only-speed", action="store_true",
                        help="only the hash speed over --speed-input")
    parser.add_argument("--repeat", type=int, default=1,
                        help="speed runs per program, the best one counted")
    parser.add_argument("--embed", action="store_true",
                        help="confirm polycycle differences with tryEmbedding (slow)")
    args = parser.parse_args()
    if not os.path.exists(args.input):
        print(f"skipped: {args.input} is absent")
        return 0
    if args.only_speed:
        speed(args.dravin, args.speed_input, args.repeat)
        return 0
    molecules = read_smi(args.input, args.limit)
    if not args.only_isomers:
        oracle_strings(args.dravin, molecules)
    oracle_isomers(args.dravin, molecules, args.embed)
    if os.path.exists(args.speed_input) and not args.only_isomers:
        speed(args.dravin, args.speed_input, args.repeat)
    return 0


if __name__ == "__main__":
    sys.exit(main())
