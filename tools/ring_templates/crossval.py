#!/usr/bin/python3
"""Cross-validates the choice of templates by source-ring coverage.

The source molecules (sourcerings.py) are split into two fixed halves. For
each half the generator chooses the templates of the source sizes from that
half alone (generate.py --source-half, table written to a temporary file),
and the result is measured on the rings of the other half: the share of
rings whose lowest conformation lies within 15 deg RMS of a template of its
gamma, and the same weighted over each ring's conformations. The library
given with --baseline (by default the committed table) is measured on the
same rings. For information only, both are also measured on the crystal
ligands' rings of bench/ring_templates_vs_crystal.py. Needs the generator's cache filled by a full run.

    nice -n 10 /usr/bin/python3 tools/ring_templates/crossval.py
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import generate  # noqa: E402
import sourcerings as sr  # noqa: E402

MEASURE_RMS = 15.0
ROW = re.compile(r'\{(\d+),\s*\{([-\d,\s]+)\},\s*(-?\d+),\s*(\d+),\s*"([^"]*)"\}')


def load_table(path):
    """{(size, gamma): [torsion sequences]} of a compiled table file."""
    out = {}
    for m in ROW.finditer(open(path).read()):
        n = int(m.group(1))
        tors = [int(v) for v in m.group(2).split(",")][:n]
        out.setdefault((n, int(m.group(4))), []).append(tors)
    return out


def measure(table, rings, n):
    """(share of rings whose lowest conformation is covered, weighted share
    over all conformations, rings) for the rings of size n."""
    low = weighted = 0.0
    for r in rings:
        group = table.get((n, r["gamma"]))
        if not group:
            continue
        obs = np.array([c["tors"] for c in r["confs"]], dtype=float)
        best = np.min([generate.rms_to(t, obs) for t in group], axis=0)
        low += float(best[0] <= MEASURE_RMS)
        weighted += float(sum(c["w"] for c, d in zip(r["confs"], best) if d <= MEASURE_RMS))
    return low / len(rings), weighted / len(rings), len(rings)


def crystal_rings(n):
    """Ring torsions and gamma of every n-ring of the crystal ligands that
    bench/ring_templates_vs_crystal.py measures with (reported, never used
    for the choice), or [] without the data set."""
    sys.path.insert(0, os.path.join(generate.ROOT, "bench"))
    import ring_templates_vs_crystal as bench
    path = os.path.join(generate.ROOT, bench.CRYSTAL)
    if not os.path.exists(path):
        return []
    out = []
    for mol in generate.Chem.SDMolSupplier(path, removeHs=False):
        if mol is None or mol.GetNumConformers() == 0:
            continue
        conf = mol.GetConformer()
        for ring in mol.GetRingInfo().AtomRings():
            if len(ring) == n:
                tors = [generate.rdMolTransforms.GetDihedralDeg(
                    conf, ring[k - 1], ring[k], ring[(k + 1) % n], ring[(k + 2) % n])
                    for k in range(n)]
                out.append({"gamma": bench.ring_gamma(mol, ring), "confs": [{"tors": tors,
                                                                             "w": 1.0}]})
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--baseline", default=generate.OUT_TABLE)
    args = ap.parse_args()
    baseline = load_table(args.baseline)
    for n in sorted(generate.SOURCE_SLOTS):
        for half in (0, 1):
            with tempfile.TemporaryDirectory(prefix="rt_cv_") as tmp:
                out = os.path.join(tmp, "table.cpp")
                subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), "--sizes",
                                str(n), "--source-half", str(half), "--table-out", out],
                               check=True, stdout=subprocess.DEVNULL)
                built = load_table(out)
            crystal = crystal_rings(n)
            if crystal:
                print("%d-rings of the crystal ligands (%d): baseline %.3f, built from half %d "
                      "%.3f" % (n, len(crystal), measure(baseline, crystal, n)[0], half,
                                measure(built, crystal, n)[0]))
            test = sr.source_rings(n, half=1 - half)
            for label, table in (("baseline", baseline), ("built from half %d" % half, built)):
                low, wt, count = measure(table, test, n)
                print("%d-rings of half %d (%d rings), %-18s lowest within 15 deg %.3f, "
                      "weighted %.3f" % (n, 1 - half, count, label + ":", low, wt))
            by_gamma = {}
            for r in test:
                by_gamma.setdefault(r["gamma"], []).append(r)
            for g in sorted(by_gamma, reverse=True):
                a = measure(baseline, by_gamma[g], n)
                b = measure(built, by_gamma[g], n)
                print("    gamma %d: %3d rings  lowest %.3f -> %.3f  weighted %.3f -> %.3f"
                      % (g, a[2], a[0], b[0], a[1], b[1]))


if __name__ == "__main__":
    main()
