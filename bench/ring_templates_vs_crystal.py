#!/usr/bin/python3
"""Compares the ring template library with experimental ring conformations.

For every ring of 3 to 9 atoms in ../shared/datasets/crystal-dev.sdf the
crystal's ring-torsion sequence is measured (heavy atoms are the crystal
positions) and matched against the templates of the ring's hybridisation sum
gamma (3 per sp2 or aromatic ring atom, 4 otherwise; a five-ring above 18
counts as 20, as the template assignment does), modulo rotation, reversal and
mirror image. Where no template of that gamma exists the nearest gamma with
templates is used. The deviation of a match is the RMS of the torsion
differences in degrees. Prints the worst cases, a summary by ring size and,
as its last line, within15=<fraction of rings matched within 15 deg>.

Run from the project root:  /usr/bin/python3 bench/ring_templates_vs_crystal.py
"""

import math
import os
import re
import sys

try:
    from rdkit import Chem, RDLogger
    from rdkit.Chem import rdMolTransforms
except ImportError:
    print("skipped: RDKit is not importable (run with /usr/bin/python3)")
    sys.exit(0)

RDLogger.DisableLog("rdApp.*")

TABLE = os.path.join("dravin", "data", "ringtemplates_table.cpp")
CRYSTAL = os.path.join("..", "shared", "datasets", "crystal-dev.sdf")
ROW = re.compile(r'\{(\d+),\s*\{([-\d,\s]+)\},\s*(-?\d+),\s*(\d+),\s*"([^"]*)"\}')


def load_templates(path):
    out = []
    for m in ROW.finditer(open(path).read()):
        n = int(m.group(1))
        tors = [int(v) for v in m.group(2).split(",")][:n]
        out.append({"size": n, "tors": tors, "energy": int(m.group(3)), "gamma": int(m.group(4)),
                    "name": m.group(5)})
    return out


def wrap(a):
    return (a + 180.0) % 360.0 - 180.0


def images(tors):
    n = len(tors)
    for shift in range(n):
        for reverse in (False, True):
            seq = [tors[(shift - i) % n] if reverse else tors[(shift + i) % n] for i in range(n)]
            yield seq
            yield [-t for t in seq]


def deviation(crystal, template):
    """(rms, max) deviation in degrees at the best symmetry match by RMS."""
    best = (1e9, 1e9)
    n = len(crystal)
    for img in images(template):
        d = [abs(wrap(a - b)) for a, b in zip(crystal, img)]
        rms = math.sqrt(sum(x * x for x in d) / n)
        if rms < best[0]:
            best = (rms, max(d))
    return best


def ring_gamma(mol, ring):
    g = 0
    for i in ring:
        a = mol.GetAtomWithIdx(i)
        flat = a.GetIsAromatic() or a.GetHybridization() in (Chem.HybridizationType.SP2,
                                                              Chem.HybridizationType.SP)
        g += 3 if flat else 4
    if len(ring) == 5 and g > 18:
        g = 20
    return g


def main():
    if not os.path.exists(TABLE):
        sys.exit("run from the project root; needs %s" % TABLE)
    if not os.path.exists(CRYSTAL):
        print("skipped: %s not found (the shared data sets sit beside the project)" % CRYSTAL)
        return
    templates = load_templates(TABLE)
    by_key = {}
    for t in templates:
        by_key.setdefault((t["size"], t["gamma"]), []).append(t)

    results = []
    fallback = 0
    for mol in Chem.SDMolSupplier(CRYSTAL, removeHs=False):
        if mol is None or mol.GetNumConformers() == 0:
            continue
        conf = mol.GetConformer()
        name = mol.GetProp("_Name") if mol.HasProp("_Name") else "?"
        for ring in mol.GetRingInfo().AtomRings():
            n = len(ring)
            if n < 3 or n > 9:
                continue
            tors = [rdMolTransforms.GetDihedralDeg(conf, ring[k - 1], ring[k], ring[(k + 1) % n],
                                                   ring[(k + 2) % n]) for k in range(n)]
            gamma = ring_gamma(mol, ring)
            cands = by_key.get((n, gamma))
            if not cands:
                gammas = sorted({g for (s, g) in by_key if s == n}, key=lambda g: abs(g - gamma))
                if not gammas:
                    continue
                cands = by_key[(n, gammas[0])]
                fallback += 1
            best = None
            for t in cands:
                rms, mx = deviation(tors, t["tors"])
                if best is None or rms < best[0]:
                    best = (rms, mx, t)
            results.append({"mol": name, "size": n, "gamma": gamma, "tors": tors, "rms": best[0],
                            "max": best[1], "tmpl": best[2]})

    results.sort(key=lambda r: -r["rms"])
    print("Worst matches (RMS / largest torsion deviation, degrees):")
    for r in results[:20]:
        t = r["tmpl"]
        print("  %-14s n=%d gamma=%2d  rms %5.1f max %5.1f  crystal [%s]  %s/%d [%s]" % (
            r["mol"][:14], r["size"], r["gamma"], r["rms"], r["max"],
            " ".join("%.0f" % v for v in r["tors"]), t["name"], t["gamma"],
            " ".join(str(v) for v in t["tors"])))
    print("By ring size (rings, within 15 deg RMS, mean RMS):")
    for n in range(3, 10):
        sub = [r for r in results if r["size"] == n]
        if sub:
            ok = sum(1 for r in sub if r["rms"] <= 15.0)
            print("  %d: %4d  %5.3f  %5.1f" % (n, len(sub), ok / len(sub),
                                              sum(r["rms"] for r in sub) / len(sub)))
    total = len(results)
    ok = sum(1 for r in results if r["rms"] <= 15.0)
    ok_max = sum(1 for r in results if r["max"] <= 15.0)
    print("rings: %d (matched at a neighbouring gamma: %d); templates: %d" % (
        total, fallback, len(templates)))
    print("largest torsion deviation within 15 deg: %.3f" % (ok_max / total if total else 0.0))
    print("within15=%.3f" % (ok / total if total else 0.0))


if __name__ == "__main__":
    main()
