#!/usr/bin/python3
"""Generates the ring template library dravin/data/ringtemplates_table.cpp.

For every ring size 3..9 and every pattern of sp2 ring atoms up to ring
symmetry, model rings are built (all-carbon with C=C and C=O, and a hetero
variant with lactam, urea and N-acyl groups), their conformations enumerated
with ETKDG embeddings from random coordinates and MMFF94 minimisation,
clustered by ring-torsion sequence modulo rotation, reversal and mirror image,
completed by constrained minimisations (one or two ring torsions held at 0 deg)
for boat, envelope, half-chair and sofa forms, and re-optimised with GFN2-xTB
where MMFF handles the ring poorly (conjugated rings). Each template is rebuilt
from its rounded torsions with standard bond lengths and bond angles free by
+-10 deg; one that does not close within 0.05 A is not shipped. Seven-ring
templates are chosen per gamma group to cover the ring conformations of
drug-like molecules (sourcerings.py), the model rings filling what those
leave open.

Run from anywhere with /usr/bin/python3 (RDKit from Debian, xtb on PATH):
    nice -n 19 /usr/bin/python3 tools/ring_templates/generate.py
Intermediate results are cached in tools/ring_templates/cache/.
"""

import argparse
import hashlib
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
from rdkit import Chem, RDLogger
from rdkit.Chem import rdDistGeom, rdForceFieldHelpers, rdMolTransforms
from rdkit.ForceField import rdForceField  # noqa: F401  (registers the force-field classes)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ringgeom as rg  # noqa: E402
import sourcerings as sr  # noqa: E402

RDLogger.DisableLog("rdApp.*")

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
CACHE = os.path.join(HERE, "cache")
OUT_TABLE = os.path.join(ROOT, "dravin", "data", "ringtemplates_table.cpp")
OUT_REPORT = os.path.join(HERE, "report.txt")
METHOD_VERSION = "5"
# Version of the xTB stage alone; bumping it recomputes only conjugated rings.
XTB_METHOD_VERSION = "2"

KJ_PER_KCAL = 4.184
KJ_PER_EH = 2625.4996

# Templates wanted per ring size; fewer ship where fewer distinct forms exist.
TARGET = {3: 3, 4: 5, 5: 18, 6: 30, 7: 43, 8: 60, 9: 135}
# Embeddings per model ring, by size.
EMBEDDINGS = {4: 20, 5: 30, 6: 40, 7: 60, 8: 60, 9: 60}
# In 8- and 9-rings only this many of the lowest MMFF94 conformations are
# re-optimised with GFN2-xTB (the rest lie high and cost most of the time).
XTB_MAX_LARGE = 12
# Conformers of one model further than this above its minimum are dropped.
ENERGY_CAP_KJ = 60.0
# Two conformers whose torsions agree within this (degrees, worst bond, best
# symmetry match) are one conformation.
CLUSTER_TOL = 8.0
# Templates of one size and gamma must differ by more than this.
DISTINCT_TOL = 12.0
CLOSURE_LIMIT = 0.05
# Ring sizes whose templates are chosen to cover the conformations of real
# molecules' rings (sourcerings.py), with the templates wanted per gamma
# group. The model rings still supply candidates and fill what the source
# rings leave open.
SOURCE_SLOTS = {7: {28: 7, 27: 6, 26: 6, 25: 6, 24: 5, 23: 5, 22: 5, 21: 3}}
# A source ring conformation within this RMS torsion deviation (degrees, best
# symmetry match) of a template is covered by it.
COVER_RMS = 12.0
# Energy of a covering template: its size offset plus RT ln(p_max / p), p its
# share of the group's source rings, at most this much above the offset.
SHARE_ENERGY_CAP = 40
RT_KJ = 2.479

# Reference rows kept exactly: (size, torsions, energy, gamma, name).
REFERENCE_ROWS = [
    (3, [0, 0, 0], 0, 12, "planar"),
    (3, [0, 0, 0], 0, 10, "planar_1db"),
    (3, [0, 0, 0], 0, 9, "planar_3sp2"),
    (4, [30, -30, 30, -30], 0, 16, "folded"),
    (4, [50, -50, 50, -50], 120, 16, "*folded"),
    (4, [0, 0, 0, 0], 50, 16, "planar"),
    (5, [0, 30, -60, 60, -30], 48, 20, "envelope"),
    (6, [-60, 60, -60, 60, -60, 60], 27, 24, "chair"),
    (6, [-30, 30, -30, 60, -60, 60], 27, 24, "*chair"),
    (7, [60, -60, 90, -40, -40, 90, -60], 60, 28, "tw_chair"),
    (8, [-113, 76, -76, 113, -44, -76, 76, 44], 31, 32, "chair_boat"),
    (9, [-60, 120, -60, -60, 120, -60, -60, 120, -60], 98, 36, "[3,3,3]"),
]
# The energy scale: the lowest conformation of the saturated ring of each size
# sits at the energy of its reference row, all others at their relative
# energy in kJ/mol above it.
SIZE_OFFSET = {3: 0, 4: 0, 5: 48, 6: 27, 7: 60, 8: 31, 9: 98}


def log(*args):
    print(*args, file=sys.stderr, flush=True)


# --- sp2 patterns and model rings -------------------------------------------


def bracelets(n):
    """Binary ring patterns of length n up to rotation and reflection, each as
    its smallest tuple."""
    seen = set()
    out = []
    for code in range(1 << n):
        bits = tuple((code >> i) & 1 for i in range(n))
        imgs = []
        for s in range(n):
            imgs.append(tuple(bits[(s + i) % n] for i in range(n)))
            imgs.append(tuple(bits[(s - i) % n] for i in range(n)))
        canon = min(imgs)
        if canon not in seen:
            seen.add(canon)
            out.append(canon)
    return out


def runs_of(mask):
    """Maximal runs of sp2 positions in ring order; a fully sp2 ring is one run
    starting at position 0."""
    n = len(mask)
    if all(mask):
        return [list(range(n))]
    start = next(i for i in range(n) if not mask[i])
    runs, cur = [], []
    for k in range(1, n + 1):
        i = (start + k) % n
        if mask[i]:
            cur.append(i)
        elif cur:
            runs.append(cur)
            cur = []
    if cur:
        runs.append(cur)
    return runs


def build_model(mask, variant):
    """A model molecule (RWMol before hydrogens) for an sp2 pattern. Variant
    'c': sp2 runs as C=C pairs, an odd leftover as C=O. Variant 'h': lactam
    C(=O)-NH pairs, isolated sp2 atoms as N-formyl nitrogens, runs of three as
    cyclic ureas NH-C(=O)-NH, longer runs a lactam then C=C pairs; a fully sp2
    odd ring gets an NH (pyrrole-like). Variant 'o' (partly unsaturated rings
    only): a ring oxygen conjugated with the run (dihydropyran O-C=C, lactone
    O-C(=O), 4H-pyran C=C-O-C=C), isolated sp2 atoms as exocyclic =CH2.
    Returns (mol, tag) or None when the variant adds nothing for this
    pattern."""
    n = len(mask)
    rw = Chem.RWMol()
    for _ in range(n):
        rw.AddAtom(Chem.Atom(6))
    order = [1] * n  # bond i: ring atom i -> i+1
    elem = [6] * n
    exo = {}  # ring atom -> 'O' (=O), 'CH2' (=CH2) or 'CHO' (N-formyl)
    runs = runs_of(mask)
    full = all(mask)
    if variant == "o" and (full or not any(mask)):
        return None  # the other two variants already cover these
    tags = {"db": 0, "co": 0, "am": 0, "ur": 0, "nac": 0, "nh": 0, "ox": 0, "ex": 0}
    if variant == "h" and not any(mask):
        # Saturated hetero ring: an NH and, across the ring, an ether oxygen
        # (azetidine, oxazolidine, morpholine, ...).
        elem[0] = 7
        if n >= 5:
            elem[n // 2] = 8
        tags["nh"] += 1

    def pair_doubles(run):
        i = 0
        while i + 1 < len(run):
            a, b = run[i], run[i + 1]
            order[a if (a + 1) % n == b else b] = 2
            tags["db"] += 1
            i += 2
        if len(run) % 2:
            exo[run[-1]] = "O"
            tags["co"] += 1

    for run in runs:
        L = len(run)
        if variant == "c":
            pair_doubles(run)
        elif variant == "o":
            if L == 1:
                exo[run[0]] = "CH2"
                tags["ex"] += 1
            elif L % 2 == 1 and (L // 2) % 2 == 0:
                # C=C-O-C=C: 4H-pyran, oxepine-like runs.
                mid = L // 2
                elem[run[mid]] = 8
                tags["ox"] += 1
                pair_doubles(run[:mid])
                pair_doubles(run[mid + 1:])
            else:
                # O-C=C (dihydropyran, enol ether), O-C(=O) (lactone) and
                # O-C=C-C(=O) (vinylogous ester).
                elem[run[0]] = 8
                tags["ox"] += 1
                pair_doubles(run[1:])
        else:
            if full and n % 2 == 1:
                elem[run[0]] = 7
                tags["nh"] += 1
                pair_doubles(run[1:])
            elif L == 1:
                elem[run[0]] = 7
                exo[run[0]] = "CHO"
                tags["nac"] += 1
            elif L == 3:
                elem[run[0]] = 7
                elem[run[2]] = 7
                exo[run[1]] = "O"
                tags["ur"] += 1
            else:
                exo[run[0]] = "O"
                elem[run[1]] = 7
                tags["am"] += 1
                pair_doubles(run[2:])
    for i in range(n):
        rw.GetAtomWithIdx(i).SetAtomicNum(elem[i])
    for i in range(n):
        rw.AddBond(i, (i + 1) % n, Chem.BondType.DOUBLE if order[i] == 2 else Chem.BondType.SINGLE)
    for i, kind in exo.items():
        if kind in ("O", "CH2"):
            o = rw.AddAtom(Chem.Atom(8 if kind == "O" else 6))
            rw.AddBond(i, o, Chem.BondType.DOUBLE)
        else:
            c = rw.AddAtom(Chem.Atom(6))
            o = rw.AddAtom(Chem.Atom(8))
            rw.AddBond(i, c, Chem.BondType.SINGLE)
            rw.AddBond(c, o, Chem.BondType.DOUBLE)
    mol = rw.GetMol()
    try:
        Chem.SanitizeMol(mol)
    except Exception:
        return None
    parts = []
    if tags["db"]:
        parts.append("%ddb" % tags["db"])
    for key in ("co", "am", "ur", "nac", "nh", "ox", "ex"):
        if tags[key]:
            parts.append(key if tags[key] == 1 else "%d%s" % (tags[key], key))
    tag = "_".join(parts)
    return mol, tag


def sp2_mask_of(mol, n):
    """Which of ring atoms 0..n-1 RDKit sees as sp2 (or aromatic)."""
    out = []
    for i in range(n):
        a = mol.GetAtomWithIdx(i)
        out.append(1 if (a.GetIsAromatic() or a.GetHybridization() == Chem.HybridizationType.SP2)
                   else 0)
    return tuple(out)


# --- conformations --------------------------------------------------------------


def ring_torsions(conf, n):
    return [rdMolTransforms.GetDihedralDeg(conf, (k - 1) % n, k, (k + 1) % n, (k + 2) % n)
            for k in range(n)]


def cluster(items):
    """Greedy clustering by energy: an item joins the first kept one within
    CLUSTER_TOL. items: dicts with 'tors' and 'e'."""
    kept = []
    for it in sorted(items, key=lambda x: x["e"]):
        if all(rg.seq_distance(k["tors"], it["tors"]) > CLUSTER_TOL for k in kept):
            kept.append(it)
    return kept


def mmff_search(mol, n, nconf, seed):
    molh = Chem.AddHs(mol)
    ps = rdDistGeom.ETKDGv3()
    ps.randomSeed = seed
    ps.useRandomCoords = True
    ps.numThreads = 1
    ps.pruneRmsThresh = -1.0
    cids = list(rdDistGeom.EmbedMultipleConfs(molh, nconf, ps))
    res = rdForceFieldHelpers.MMFFOptimizeMoleculeConfs(molh, numThreads=1, maxIters=5000)
    items = []
    for cid, (status, e) in zip(cids, res):
        conf = molh.GetConformer(cid)
        items.append({"tors": ring_torsions(conf, n), "e": e * KJ_PER_KCAL,
                      "xyz": conf.GetPositions().tolist(), "kind": "min"})
    return molh, items


def mmff_constrained(molh, n, xyz, held):
    """MMFF minimisation with the given ring torsions held (bond index ->
    degrees); returns (torsions, unconstrained MMFF energy kJ/mol, xyz)."""
    m = Chem.Mol(molh)
    conf = m.GetConformer()
    for i, p in enumerate(xyz):
        conf.SetAtomPosition(i, p)
    props = rdForceFieldHelpers.MMFFGetMoleculeProperties(m)
    ff = rdForceFieldHelpers.MMFFGetMoleculeForceField(m, props)
    for k, val in held.items():
        ff.MMFFAddTorsionConstraint((k - 1) % n, k, (k + 1) % n, (k + 2) % n, False, val, val,
                                    500.0)
    ff.Initialize()
    ff.Minimize(maxIts=5000)
    pos = ff.Positions()
    xyz2 = [list(pos[3 * i:3 * i + 3]) for i in range(m.GetNumAtoms())]
    for i, p in enumerate(xyz2):
        conf.SetAtomPosition(i, p)
    ff2 = rdForceFieldHelpers.MMFFGetMoleculeForceField(m, props)
    return ring_torsions(conf, n), ff2.CalcEnergy() * KJ_PER_KCAL, xyz2


def xtb_optimize(molh, n, xyz, held=None, rng=None):
    """GFN2-xTB optimisation (held ring torsions as constraints); returns
    (torsions, energy kJ/mol, xyz) or None when xtb fails. With `rng` every
    atom is first displaced at random by about 0.03 A: MMFF94 leaves some
    conjugated rings exactly planar (1H-azepine), a symmetric saddle of the
    xTB surface that the optimiser would otherwise never leave."""
    if rng is not None:
        xyz = (np.asarray(xyz) + rng.normal(0.0, 0.03, (len(xyz), 3))).tolist()
    tmp = tempfile.mkdtemp(prefix="rt_xtb_")
    try:
        with open(os.path.join(tmp, "in.xyz"), "w") as f:
            f.write("%d\n\n" % molh.GetNumAtoms())
            for a, p in zip(molh.GetAtoms(), xyz):
                f.write("%s %.6f %.6f %.6f\n" % (a.GetSymbol(), p[0], p[1], p[2]))
        cmd = ["xtb", "in.xyz", "--opt", "normal", "--gfn", "2"]
        if held:
            with open(os.path.join(tmp, "c.inp"), "w") as f:
                f.write("$constrain\n force constant=2.0\n")
                for k, val in held.items():
                    f.write(" dihedral: %d,%d,%d,%d,%.1f\n"
                            % ((k - 1) % n + 1, k + 1, (k + 1) % n + 1, (k + 2) % n + 1, val))
                f.write("$end\n")
            cmd += ["--input", "c.inp"]
        env = dict(os.environ, OMP_NUM_THREADS="1", OMP_STACKSIZE="200M")
        out = subprocess.run(cmd, cwd=tmp, env=env, capture_output=True, text=True, timeout=300)
        path = os.path.join(tmp, "xtbopt.xyz")
        if out.returncode != 0 or not os.path.exists(path):
            return None
        lines = open(path).read().split("\n")
        natoms = int(lines[0])
        xyz2 = [[float(v) for v in lines[2 + i].split()[1:4]] for i in range(natoms)]
        energy = None
        for line in out.stdout.split("\n"):
            if "TOTAL ENERGY" in line:
                energy = float(line.split()[3])
        if energy is None:
            return None
        if held:
            # Energy of the constrained geometry without the restraint term.
            sp = subprocess.run(["xtb", "xtbopt.xyz", "--gfn", "2", "--sp"], cwd=tmp, env=env,
                                capture_output=True, text=True, timeout=300)
            for line in sp.stdout.split("\n"):
                if "TOTAL ENERGY" in line:
                    energy = float(line.split()[3])
        m = Chem.Mol(molh)
        conf = m.GetConformer() if m.GetNumConformers() else None
        if conf is None:
            conf = Chem.Conformer(natoms)
            m.AddConformer(conf, assignId=True)
            conf = m.GetConformer()
        for i, p in enumerate(xyz2):
            conf.SetAtomPosition(i, p)
        return ring_torsions(conf, n), energy * KJ_PER_EH, xyz2
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def xtb_version():
    """'GFN2-xTB <version>' of the xtb on PATH, or 'GFN2-xTB' when unknown."""
    try:
        out = subprocess.run(["xtb", "--version"], capture_output=True, text=True, timeout=60)
        for line in (out.stdout + out.stderr).split("\n"):
            if "version" in line:
                for word in line.replace(",", " ").split():
                    if word[:1].isdigit():
                        return "GFN2-xTB (xtb %s)" % word
    except (OSError, subprocess.SubprocessError):
        pass
    return "GFN2-xTB"


def needs_xtb(mask):
    """Conjugated rings (a run of three or more sp2 atoms, or a fully sp2
    ring), where MMFF94 flattens or twists the ring wrongly."""
    return any(len(r) >= 3 for r in runs_of(mask)) or all(mask)


def held_sets(n):
    """Ring torsions to hold at 0 deg for the forms that are not minima: one
    bond (envelope, half-chair, 7-ring chair and boat), two adjacent bonds
    (sofa), two bonds across the ring (boat)."""
    if n < 5 or n > 7:
        return []
    sets = [(k,) for k in range(n)]
    if n >= 6:
        sets += [(k, (k + 1) % n) for k in range(n)]
        sets += [(k, (k + n // 2) % n) for k in range(n) if k < (k + n // 2) % n or n % 2]
    return sets


def conformations(mask, variant, mol, tag):
    """All conformations of one model ring, cached. Returns a list of dicts
    (tors, e relative kJ/mol, kind 'min'|'held'|'star', method, xyz)."""
    n = len(mask)
    smiles = Chem.MolToSmiles(mol)
    version = METHOD_VERSION + ("+" + XTB_METHOD_VERSION if needs_xtb(mask) else "")
    key = hashlib.sha1(("%s|%s|%d|%s" % (version, smiles, EMBEDDINGS[n],
                                          "".join(map(str, mask)))).encode()).hexdigest()[:16]
    path = os.path.join(CACHE, "%d_%s_%s_%s.json" % (n, "".join(map(str, mask)), variant, key))
    if os.path.exists(path):
        try:
            with open(path) as f:
                return json.load(f)
        except (OSError, ValueError):
            log("  unreadable cache entry %s, recomputing" % os.path.basename(path))
    t0 = time.time()
    seed = int(key[:6], 16)
    molh, items = mmff_search(mol, n, EMBEDDINGS[n], seed)
    reps = cluster(items)
    emin = reps[0]["e"]
    reps = [r for r in reps if r["e"] - emin <= ENERGY_CAP_KJ]
    method = "mmff"
    # Forms that are not minima: hold one or two torsions at 0 deg, starting
    # from the lowest conformations.
    held = []
    for start in reps[:3]:
        for s in held_sets(n):
            tors, e, xyz = mmff_constrained(molh, n, start["xyz"], {k: 0.0 for k in s})
            held.append({"tors": tors, "e": e, "xyz": xyz, "kind": "held", "held": list(s)})
    # Distorted variants of the lowest conformation for strained fusions: the
    # whole torsion sequence held flattened or deepened, same shape.
    star = []
    if n >= 4:
        low = reps[0]
        if max(abs(t) for t in low["tors"]) >= 20:
            for factor, label in ((0.6, "flat"), (1.35, "pucker")):
                held_vals = {k: max(-120.0, min(120.0, low["tors"][k] * factor)) for k in range(n)}
                tors, e, xyz = mmff_constrained(molh, n, low["xyz"], held_vals)
                star.append({"tors": tors, "e": e, "xyz": xyz, "kind": "star", "label": label,
                             "vals": held_vals})
    if needs_xtb(mask):
        method = "xtb"
        jitter = np.random.default_rng(seed)
        new = []
        for r in (reps if n <= 7 else reps[:XTB_MAX_LARGE]):
            res = xtb_optimize(molh, n, r["xyz"], rng=jitter)
            if res:
                new.append({"tors": res[0], "e": res[1], "xyz": res[2], "kind": "min"})
        if new:
            reps = cluster(new)
            emin = reps[0]["e"]
            reps = [r for r in reps if r["e"] - emin <= ENERGY_CAP_KJ]
            hnew = []
            for h in held:
                res = xtb_optimize(molh, n, h["xyz"], {k: 0.0 for k in h["held"]}, rng=jitter)
                if res:
                    hnew.append(dict(h, tors=res[0], e=res[1], xyz=res[2]))
            held = hnew
            snew = []
            for s in star:
                res = xtb_optimize(molh, n, s["xyz"], s["vals"], rng=jitter)
                if res:
                    snew.append(dict(s, tors=res[0], e=res[1], xyz=res[2]))
            star = snew
    emin = reps[0]["e"]
    out = []
    for r in reps:
        out.append({"tors": r["tors"], "e": r["e"] - emin, "kind": "min", "xyz": r["xyz"]})
    # Held forms that relax into a minimum already found are dropped.
    for h in cluster(held):
        if h["e"] - emin > ENERGY_CAP_KJ:
            continue
        if all(rg.seq_distance(o["tors"], h["tors"]) > CLUSTER_TOL for o in out):
            out.append({"tors": h["tors"], "e": h["e"] - emin, "kind": "held", "xyz": h["xyz"]})
    for s in star:
        out.append({"tors": s["tors"], "e": s["e"] - emin, "kind": "star", "label": s["label"],
                    "xyz": s["xyz"]})
    result = {"smiles": smiles, "method": method, "seconds": time.time() - t0,
              "symbols": [a.GetSymbol() for a in molh.GetAtoms()], "confs": out,
              "bonds": standard_geometry(molh, n)}
    # Written under a temporary name and renamed, so that an interrupted run
    # never leaves a truncated entry behind.
    os.makedirs(CACHE, exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        json.dump(result, f)
    os.replace(tmp, path)
    return result


# --- standard geometry for the closure check ------------------------------------


def standard_geometry(molh, n):
    """Standard bond lengths of the ring bonds and standard bond angles at the
    ring atoms of a model: lengths by elements and bond type, angles 109.47
    (sp3) or 120 (sp2), capped by the regular polygon angle in rings of up to
    five atoms."""
    lengths = []
    for k in range(n):
        b = molh.GetBondBetweenAtoms(k, (k + 1) % n)
        a1, a2 = b.GetBeginAtom(), b.GetEndAtom()
        els = tuple(sorted((a1.GetSymbol(), a2.GetSymbol())))
        sp2 = [x.GetHybridization() == Chem.HybridizationType.SP2 or x.GetIsAromatic()
               for x in (a1, a2)]
        if b.GetIsAromatic():
            d = {("C", "C"): 1.39, ("C", "N"): 1.37, ("N", "N"): 1.35}.get(els, 1.38)
        elif b.GetBondType() == Chem.BondType.DOUBLE:
            d = {("C", "C"): 1.34, ("C", "N"): 1.28}.get(els, 1.30)
        elif els == ("C", "C"):
            d = 1.54 if not any(sp2) else (1.51 if not all(sp2) else 1.47)
        elif els == ("C", "N"):
            d = 1.47 if not all(sp2) else 1.35
        elif els == ("C", "O"):
            d = 1.43 if not all(sp2) else 1.36
        else:
            d = 1.45
        lengths.append(d)
    angles = []
    poly = (n - 2) * 180.0 / n
    for i in range(n):
        a = molh.GetAtomWithIdx(i)
        sp2 = a.GetHybridization() == Chem.HybridizationType.SP2 or a.GetIsAromatic()
        std = 120.0 if sp2 else 109.47
        if n <= 5:
            std = min(std, poly)
        angles.append(std)
    return {"lengths": lengths, "angles": angles}


def saturated_geometry(n, n_sp2=0):
    poly = (n - 2) * 180.0 / n
    ang = min(109.47, poly) if n <= 5 else 109.47
    return {"lengths": [1.54] * n, "angles": [ang] * n}


# --- selection, naming, output ------------------------------------------------------


def make_name(base, tag, star_label=None):
    name = base
    if tag:
        name += "_" + tag
    if star_label:
        name = "*" + name + "_" + star_label[:2]
    if len(name) > 23:
        name = name.replace(",", "")
    return name[:23]


def next_model_pick(group, pos, gamma, same, rejected_closure):
    """The group's next model candidate in rank order that differs from every
    template in `same` and closes: (candidate, closure error) or None."""
    while pos[gamma] < len(group):
        c = group[pos[gamma]]
        pos[gamma] += 1
        if any(rg.seq_distance(t["tors"], c["tors"]) <= DISTINCT_TOL for t in same):
            continue
        err, _ = rg.closure_error(c["tors"], c["geom"]["lengths"], c["geom"]["angles"])
        if err > CLOSURE_LIMIT:
            rejected_closure.append((c, err))
            continue
        return c, err
    return None


def make_template(n, gamma, c, err, same, energy=None):
    """A library row from a chosen candidate, named by its form and source,
    with `_2`, `_3`, ... where its group already has the name."""
    base = rg.form_name(n, c["tors_f"], c["xyz"][:n])
    sp2 = sum(c["mask"]) if "mask" in c else c["gamma"] < 4 * n
    name = make_name(base, c["tag"] if sp2 else "",
                     c["label"] if c["kind"] == "star" else None)
    names = {t["name"] for t in same}
    stem, k = name, 2
    while name in names:
        suffix = "_%d" % k
        name = stem[:23 - len(suffix)] + suffix
        k += 1
    return {"size": n, "tors": c["tors"], "energy": c["energy"] if energy is None else energy,
            "gamma": gamma, "name": name, "ref": False, "tier": c["tier"], "erel": c["erel"],
            "closure": err, "tag": c["tag"], "geom": c["geom"], "kind": c["kind"],
            "model": c["model"]}


def torsion_images(tors):
    """Every symmetry image of a torsion sequence as an array (4n x n)."""
    return np.array(rg.symmetry_images(list(tors)), dtype=float)


def rms_to(tors, obs):
    """RMS torsion deviation (degrees) of each row of `obs` (m x n) from the
    sequence `tors` at its best symmetry match."""
    d = torsion_images(tors)[:, None, :] - obs[None, :, :]
    d = (d + 180.0) % 360.0 - 180.0
    return np.sqrt((d * d).mean(axis=2)).min(axis=0)


def select_covering(n, gamma, slots, accepted, model_group, rings, rejected_closure, out_log):
    """Fills the `slots` of one gamma group: greedily the candidate that
    covers (within COVER_RMS) the largest weight of source ring
    conformations not yet covered by the group, the candidates being the
    source conformations themselves and the model rings' forms; once nothing
    more is gained, the model candidates in rank order, then the remaining
    source conformations by weight. A candidate must differ from the group's
    templates by more than DISTINCT_TOL and close its ring. Energies follow
    each template's share of the source rings (the nearest template takes a
    conformation's weight); templates without a share keep their model
    energy, at least the cap. Returns the new rows."""
    same = [t for t in accepted if t["gamma"] == gamma]
    obs = np.array([c["tors"] for r in rings for c in r["confs"]], dtype=float).reshape(-1, n)
    weight = np.array([c["w"] for r in rings for c in r["confs"]], dtype=float)
    cands = []
    for r in sorted(rings, key=lambda r: r["name"]):
        for c in r["confs"]:
            cands.append({"size": n, "gamma": gamma, "tors_f": c["tors"],
                          "tors": [int(round(t)) for t in c["tors"]], "erel": c["e"],
                          "kind": "source", "tier": -1, "label": None, "xyz": c["xyz"],
                          "tag": r["tag"], "geom": r["geom"], "model": r["name"],
                          "energy": SIZE_OFFSET[n], "w": c["w"]})
    for c in model_group:
        cands.append(c)
    covered = np.zeros(len(obs), dtype=bool)
    for t in same:
        covered |= rms_to(t["tors"], obs) <= COVER_RMS
    near = [rms_to(c["tors"], obs) <= COVER_RMS for c in cands] if len(obs) else []
    closure = {}
    picked = []
    while len(same) < slots and len(obs):
        gains = [float(weight[m & ~covered].sum()) for m in near]
        best = None
        for k in sorted(range(len(cands)), key=lambda k: -gains[k]):
            if gains[k] <= 1e-9:
                break
            c = cands[k]
            if any(rg.seq_distance(t["tors"], c["tors"]) <= DISTINCT_TOL for t in same):
                continue
            if k not in closure:
                closure[k], _ = rg.closure_error(c["tors"], c["geom"]["lengths"],
                                                 c["geom"]["angles"])
                if closure[k] > CLOSURE_LIMIT:
                    rejected_closure.append((c, closure[k]))
            if closure[k] > CLOSURE_LIMIT:
                continue
            best = k
            break
        if best is None:
            break
        covered |= near[best]
        t = make_template(n, gamma, cands[best], closure[best], same)
        same.append(t)
        picked.append(t)
    pos = {gamma: 0}
    while len(same) < slots:
        pick = next_model_pick(model_group, pos, gamma, same, rejected_closure)
        if pick is None:
            break
        t = make_template(n, gamma, pick[0], pick[1], same)
        same.append(t)
        picked.append(t)
    # Where the models run out too (their forms lie within DISTINCT_TOL of
    # source templates), the remaining source conformations follow, the
    # most populated first.
    rest = sorted((k for k, c in enumerate(cands) if c["kind"] == "source"),
                  key=lambda k: -cands[k]["w"])
    for k in rest:
        if len(same) >= slots:
            break
        c = cands[k]
        if any(rg.seq_distance(t["tors"], c["tors"]) <= DISTINCT_TOL for t in same):
            continue
        if k not in closure:
            closure[k], _ = rg.closure_error(c["tors"], c["geom"]["lengths"], c["geom"]["angles"])
        if closure[k] > CLOSURE_LIMIT:
            continue
        t = make_template(n, gamma, c, closure[k], same)
        same.append(t)
        picked.append(t)
    # Shares: each source conformation goes to its nearest template.
    share = np.zeros(len(same))
    if len(obs):
        dist = np.array([rms_to(t["tors"], obs) for t in same])
        np.add.at(share, dist.argmin(axis=0), weight)
    top = share.max() if len(share) else 0.0
    for k, t in enumerate(same):
        if t["ref"] or t not in picked:
            continue
        if share[k] > 0:
            t["energy"] = SIZE_OFFSET[n] + min(SHARE_ENERGY_CAP,
                                                int(round(RT_KJ * math.log(top / share[k]))))
        elif len(obs):
            t["energy"] = max(t["energy"], SIZE_OFFSET[n] + SHARE_ENERGY_CAP)
    total = weight.sum()
    if len(obs):
        out_log.append("  %d/%d: %d source rings, %.3f of their weight within %.0f deg"
                       % (n, gamma, len(rings), float(weight[covered].sum() / total), COVER_RMS)
                       + "; shares " + " ".join("%s %.2f" % (t["name"], share[k] / total)
                                                for k, t in enumerate(same)))
    return picked


def describe_sources(n, rings):
    """Report lines on the source rings of one size."""
    mols = {r["smiles"] for r in rings}
    by_gamma = {}
    for r in rings:
        by_gamma[r["gamma"]] = by_gamma.get(r["gamma"], 0) + 1
    return ["  %d-rings: %d in %d source molecules; per gamma %s" % (
        n, len(rings), len(mols),
        " ".join("%d:%d" % (g, by_gamma[g]) for g in sorted(by_gamma, reverse=True)))]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--sizes", default="3,4,5,6,7,8,9")
    ap.add_argument("--no-write", action="store_true")
    ap.add_argument("--source-half", type=int, choices=(0, 1), default=None,
                    help="take the source rings of one half of the fixed split only "
                    "(cross-validation; see crossval.py)")
    ap.add_argument("--table-out", default=None,
                    help="write the table there instead (no report)")
    args = ap.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]
    t_start = time.time()
    report = []

    templates = []  # dicts: size, tors(int), energy, gamma, name, closure, source
    ref_keys = set()
    for n, tors, e, gamma, name in REFERENCE_ROWS:
        templates.append({"size": n, "tors": list(tors), "energy": e, "gamma": gamma, "name": name,
                          "ref": True, "tier": -1, "erel": -1.0, "geom": None, "tag": ""})
        ref_keys.add((n, gamma))

    model_log = []
    source_log = []
    for n in sizes:
        if n == 3:
            continue  # all three-ring forms are planar; the reference rows cover them
        cands = []
        for mask in bracelets(n):
            gamma = 4 * n - sum(mask)
            if n == 5 and gamma == 19:
                # A five-ring with one sp2 atom is given the saturated
                # templates (cyclopentanone, N-acyl pyrrolidine); its forms
                # join that group.
                gamma = 20
            for variant in ("c", "h", "o"):
                built = build_model(mask, variant)
                if built is None:
                    continue
                mol, tag = built
                if sp2_mask_of(mol, n) != mask:
                    model_log.append("  skipped %d %s %s %s: RDKit sees sp2 pattern %s" % (
                        n, "".join(map(str, mask)), variant, Chem.MolToSmiles(mol),
                        "".join(map(str, sp2_mask_of(mol, n)))))
                    continue
                res = conformations(mask, variant, mol, tag)
                # Standard geometry from the model itself, so that a change of
                # the standard values needs no recomputation of the cache.
                geom = standard_geometry(Chem.AddHs(mol), n)
                model_log.append("  %d %s %-2s %-28s %-4s %3d conformations  %6.1f s" % (
                    n, "".join(map(str, mask)), variant, res["smiles"], res["method"],
                    len(res["confs"]), res["seconds"]))
                log(model_log[-1])
                # The model's zero is its lowest form found; a held form can lie
                # below the lowest optimised one when xTB leaves a start near
                # a flat saddle.
                zero = min(c["e"] for c in res["confs"])
                rank = 0
                for c in res["confs"]:
                    if c["kind"] == "min":
                        tier = rank
                        rank += 1
                    elif c["kind"] == "held":
                        tier = 1.5
                    else:
                        tier = 2.5 if gamma >= 4 * n - 2 else 9
                    cands.append({"size": n, "gamma": gamma, "tors_f": c["tors"],
                                  "tors": [int(round(t)) for t in c["tors"]],
                                  "erel": c["e"] - zero, "kind": c["kind"], "tier": tier,
                                  "label": c.get("label"), "xyz": c["xyz"], "tag": tag,
                                  "geom": geom, "mask": mask, "variant": variant,
                                  "saturated": sum(mask) == 0,
                                  "model": "".join(map(str, mask)) + variant})
        # Energy scale: reference offset for the size; each model's lowest
        # form is its zero.
        for c in cands:
            c["energy"] = int(round(c["erel"] + SIZE_OFFSET[n]))
        # Selection: the gamma groups take turns, saturated first, each taking
        # its best remaining candidate (by tier, then energy) that closes and
        # differs from every template it already has, so that no group is
        # crowded out by another's second minima. Sizes with source rings
        # fill each group's slots by coverage of those rings instead.
        groups = {}
        for c in cands:
            groups.setdefault(c["gamma"], []).append(c)
        for g in groups.values():
            g.sort(key=lambda c: (c["tier"], "cho".index(c["variant"]), c["erel"]))
        accepted = [t for t in templates if t["size"] == n]
        rejected_closure = []
        if n in SOURCE_SLOTS:
            rings = sr.source_rings(n, half=args.source_half, log=log)
            source_log.extend(describe_sources(n, rings))
            for gamma in sorted(SOURCE_SLOTS[n], reverse=True):
                picked = select_covering(n, gamma, SOURCE_SLOTS[n][gamma], accepted,
                                         groups.get(gamma, []),
                                         [r for r in rings if r["gamma"] == gamma],
                                         rejected_closure, source_log)
                templates.extend(picked)
                accepted.extend(picked)
        else:
            order = sorted(groups, reverse=True)
            pos = {g: 0 for g in order}
            while len(accepted) < TARGET[n]:
                progressed = False
                for gamma in order:
                    if len(accepted) >= TARGET[n]:
                        break
                    same = [t for t in accepted if t["gamma"] == gamma]
                    pick = next_model_pick(groups[gamma], pos, gamma, same, rejected_closure)
                    if pick is None:
                        continue
                    progressed = True
                    t = make_template(n, gamma, pick[0], pick[1], same)
                    templates.append(t)
                    accepted.append(t)
                if not progressed:
                    break
        for c, err in rejected_closure:
            report.append("not shipped (closure %.3f A): %d/%d %s %s" % (
                err, n, c["gamma"], c["tag"], c["tors"]))

    # Closure of the reference rows with the saturated (or fitting) geometry.
    for t in templates:
        if t["ref"]:
            g = saturated_geometry(t["size"])
            t["closure"], _ = rg.closure_error(t["tors"], g["lengths"], g["angles"])

    # Ascending energy within each size and gamma; ties keep the reference
    # rows first, in the order of REFERENCE_ROWS.
    for k, t in enumerate(templates):
        t["seq"] = k
    templates.sort(key=lambda t: (t["size"], -t["gamma"], t["energy"], not t["ref"],
                                  t["seq"] if t["ref"] else 0, t["name"]))
    elapsed = time.time() - t_start

    counts = {}
    for t in templates:
        counts.setdefault(t["size"], 0)
        counts[t["size"]] += 1
    lines = []
    lines.append("Ring template generation report")
    lines.append("generator: tools/ring_templates/generate.py (method version %s)" % METHOD_VERSION)
    lines.append("run time: %.0f s (cached models count their first run)" % elapsed)
    lines.append("")
    lines.append("Templates per ring size (target in brackets):")
    for n in range(3, 10):
        lines.append("  %d: %3d (%d)" % (n, counts.get(n, 0), TARGET[n]))
    lines.append("  total: %d" % sum(counts.values()))
    lines.append("")
    lines.append("Per size and gamma:")
    groups = {}
    for t in templates:
        groups.setdefault((t["size"], t["gamma"]), []).append(t)
    for key in sorted(groups, key=lambda k: (k[0], -k[1])):
        lines.append("  %d/%d: %d" % (key[0], key[1], len(groups[key])))
    lines.append("")
    lines.append("Closure errors above %.2f A (reference rows, shipped as given):" % CLOSURE_LIMIT)
    for t in templates:
        if t["closure"] > CLOSURE_LIMIT:
            lines.append("  %d/%d %-12s %.3f A  %s" % (t["size"], t["gamma"], t["name"],
                                                      t["closure"], t["tors"]))
    worst = max((t["closure"] for t in templates if not t["ref"]), default=0.0)
    lines.append("Largest closure error of a generated template: %.4f A" % worst)
    lines.append("")
    lines.extend(report)
    lines.append("")
    lines.append("Templates (size/gamma name energy, closure error, source model, torsions):")
    for t in templates:
        lines.append("  %d/%d %-23s %4d  %.3f A  %-10s %s" % (
            t["size"], t["gamma"], t["name"], t["energy"], t["closure"],
            "reference" if t["ref"] else t["model"], " ".join(str(v) for v in t["tors"])))
    lines.append("")
    if source_log:
        lines.append("Source rings (coverage within %.0f deg RMS after selection):" % COVER_RMS)
        lines.extend(source_log)
        lines.append("")
    lines.append("Models:")
    lines.extend(model_log)
    text = "\n".join(lines) + "\n"
    if args.table_out:
        write_table(templates, args.table_out)
    elif not args.no_write:
        open(OUT_REPORT, "w").write(text)
        write_table(templates, OUT_TABLE)
    sys.stdout.write(text)


def write_table(templates, path):
    out = []
    from rdkit import rdBase
    out.append("// Ring template library: ring torsion sequences of 3- to 9-membered rings")
    out.append("// with their energies. Generated by tools/ring_templates/generate.py")
    out.append("// (method version %s); do not edit by hand. Inputs: model rings of every"
               % METHOD_VERSION)
    out.append("// sp2 pattern (listed in tools/ring_templates/report.txt), RDKit %s ETKDG"
               % rdBase.rdkitVersion)
    out.append("// and MMFF94, %s for conjugated rings, and the generator's REFERENCE_ROWS."
               % xtb_version())
    out.append("// Seven-ring templates cover the ring conformations (ETKDG, MMFF94) of the")
    out.append("// molecules with seven-rings in ../shared/datasets/smiles-speed.smi and the")
    out.append("// ZINC and ChEMBL parts of smiles-dev.smi (MOSES, MIT; NextMove, BSD-2) and")
    out.append("// tools/ring_templates/medium_ring_drugs.smi (sourcerings.py, version %s)."
               % sr.SOURCE_VERSION)
    out.append("// Method and re-running: tools/ring_templates/README.md.")
    out.append('#include "dravin/data/ringtemplates.h"')
    out.append("")
    out.append("namespace Dravin::Implementation {")
    out.append("")
    out.append("// size, torsions (deg), energy, gamma, name")
    out.append("const RingTemplateEntry kRingTemplateLibrary[] = {")
    for t in templates:
        tors = list(t["tors"]) + [0] * (9 - t["size"])
        out.append('    {%d, {%s}, %d, %d, "%s"},' % (t["size"], ", ".join(str(v) for v in tors),
                                                  t["energy"], t["gamma"], t["name"]))
    out.append("    {0, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, nullptr},")
    out.append("};")
    out.append("")
    out.append("}  // namespace Dravin::Implementation")
    open(path, "w").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
