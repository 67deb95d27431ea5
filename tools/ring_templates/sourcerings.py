"""Ring conformations of real drug-like molecules, the second source of the
ring template generator next to its model rings.

Molecules with a ring of the wanted size are taken from the shared SMILES
sets (ZINC drug-like molecules and scaffolds of MOSES, ChEMBL ring systems of
the NextMove benchmark; never the crystal ligands, which measure the result),
one stereoisomer each. Each gets ETKDG v3 embeddings and MMFF94 minimisation;
the conformations of every ring of the size are clustered by ring-torsion
sequence modulo ring symmetry, and the clusters within ENERGY_WINDOW_KJ of
the ring's lowest one are kept with Boltzmann weights (298 K) that sum to 1
per ring. These weighted ring conformations are what a template should lie
near: the generator picks the templates of a gamma group that cover most of
them (within COVER_RMS degrees RMS).
"""

import hashlib
import json
import math
import os
import time

from rdkit import Chem
from rdkit.Chem import rdDistGeom, rdForceFieldHelpers, rdMolTransforms
from rdkit.Chem.EnumerateStereoisomers import EnumerateStereoisomers, StereoEnumerationOptions

import ringgeom as rg

HERE = os.path.dirname(os.path.abspath(__file__))
DATASETS = os.path.normpath(os.path.join(HERE, "..", "..", "..", "shared", "datasets"))
CACHE = os.path.join(HERE, "cache", "sources")
SOURCE_VERSION = "1"
# SMILES files and the name prefixes taken from each (tab or space separated,
# SMILES then name; None takes every line). The crystal ligands of
# smiles-dev.smi ("gdev") are left out: they are the measuring set of
# bench/ring_templates_vs_crystal.py. medium_ring_drugs.smi beside this file
# adds marketed drugs with seven-membered rings (benzodiazepines, tricyclic
# antidepressants and antipsychotics, benzazepines), which the shared sets
# hold few of.
SOURCE_FILES = [
    (os.path.join(DATASETS, "smiles-speed.smi"), ("moses_scaf",)),
    (os.path.join(DATASETS, "smiles-dev.smi"), ("moses_test", "nm_ringsys")),
    (os.path.join(HERE, "medium_ring_drugs.smi"), None),
]
EMBEDDINGS = 12
ENERGY_WINDOW_KJ = 12.0
CLUSTER_TOL = 8.0
RT_KJ = 2.479  # 298.15 K
# Natural-product polycycles with more stereocentres than this are left out:
# most of their stereoisomers cannot be embedded, and finding one that can
# takes minutes.
MAX_STEREOCENTRES = 6
KJ_PER_KCAL = 4.184


def ring_gamma(mol, ring):
    """Hybridisation sum of a ring: 3 per sp2, sp or aromatic atom, 4 else."""
    g = 0
    for i in ring:
        a = mol.GetAtomWithIdx(i)
        flat = a.GetIsAromatic() or a.GetHybridization() in (Chem.HybridizationType.SP2,
                                                              Chem.HybridizationType.SP)
        g += 3 if flat else 4
    return g


def ring_tag(mol, ring):
    """Name suffix from what makes the ring's atoms sp2: fused aromatic bonds
    (`ar`), ring double bonds (`db`), lactam carbonyls next to a ring nitrogen
    (`am`), other carbonyls (`co`), other exocyclic double bonds (`ex`), each
    with its count when above one."""
    n = len(ring)
    members = set(ring)
    counts = {"ar": 0, "db": 0, "am": 0, "co": 0, "ex": 0}
    for k in range(n):
        b = mol.GetBondBetweenAtoms(ring[k], ring[(k + 1) % n])
        if b.GetIsAromatic():
            counts["ar"] += 1
        elif b.GetBondType() == Chem.BondType.DOUBLE:
            counts["db"] += 1
    for i in ring:
        a = mol.GetAtomWithIdx(i)
        if a.GetAtomicNum() != 6:
            continue  # S=O, N-oxides: the ring atom stays sp3 or aromatic
        for b in a.GetBonds():
            other = b.GetOtherAtom(a)
            if other.GetIdx() in members or b.GetBondType() != Chem.BondType.DOUBLE:
                continue
            if other.GetAtomicNum() == 8:
                ring_n = any(x.GetIdx() in members and x.GetAtomicNum() == 7
                             for x in a.GetNeighbors())
                counts["am" if ring_n else "co"] += 1
            else:
                counts["ex"] += 1
    parts = []
    for key in ("ar", "db", "am", "co", "ex"):
        if counts[key]:
            parts.append(key if counts[key] == 1 else "%d%s" % (counts[key], key))
    return "_".join(parts)


def ring_geometry(mol, ring):
    """Standard bond lengths and angles of a ring (as the model rings get
    them), for the closure check of a template taken from this ring."""
    n = len(ring)
    lengths = []
    for k in range(n):
        b = mol.GetBondBetweenAtoms(ring[k], ring[(k + 1) % n])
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
        elif els == ("C", "S"):
            d = 1.82 if not all(sp2) else 1.75
        else:
            d = 1.45
        lengths.append(d)
    angles = []
    for i in ring:
        a = mol.GetAtomWithIdx(i)
        sp2 = a.GetHybridization() == Chem.HybridizationType.SP2 or a.GetIsAromatic()
        angles.append(120.0 if sp2 else 109.47)
    return {"lengths": lengths, "angles": angles}


def source_molecules(n):
    """(name, canonical SMILES) of every source molecule with a ring of n
    atoms, one entry per canonical SMILES (first name), sorted by SMILES."""
    seen = {}
    for path, prefixes in SOURCE_FILES:
        if not os.path.exists(path):
            raise SystemExit("source rings need %s (the shared data sets beside the project)"
                             % path)
        for line in open(path):
            parts = line.split()
            if len(parts) < 2 or line.startswith("#"):
                continue
            if prefixes is not None and not parts[1].startswith(prefixes):
                continue
            mol = Chem.MolFromSmiles(parts[0])
            if mol is None:
                continue
            if not any(len(r) == n for r in mol.GetRingInfo().AtomRings()):
                continue
            centres = Chem.FindMolChiralCenters(mol, includeUnassigned=True,
                                                useLegacyImplementation=False)
            if len(centres) > MAX_STEREOCENTRES:
                continue
            smi = Chem.MolToSmiles(mol)
            seen.setdefault(smi, parts[1])
    return sorted((name, smi) for smi, name in seen.items())


def is_bridged(mol):
    """Whether two rings of the molecule share more than one bond."""
    bonds = [set(r) for r in mol.GetRingInfo().BondRings()]
    return any(len(a & b) > 1 for i, a in enumerate(bonds) for b in bonds[i + 1:])


def half_of(smiles):
    """0 or 1, a fixed split of the source molecules for cross-validation."""
    return int(hashlib.sha1(smiles.encode()).hexdigest()[:8], 16) & 1


def ring_conformations(smiles, n):
    """Weighted conformations of every n-ring of one molecule, cached: a list
    of rings, each {atoms, confs: [{tors, e, w, xyz}]} with the ring atoms in
    RDKit's order for the SMILES and e in kJ/mol above the ring's lowest
    cluster, or [] when MMFF94 cannot type the molecule or no embedding
    succeeds."""
    key = hashlib.sha1(("%s|%s|%d|%d" % (SOURCE_VERSION, smiles, n, EMBEDDINGS)).encode())
    key = key.hexdigest()[:16]
    path = os.path.join(CACHE, "%d_%s.json" % (n, key))
    if os.path.exists(path):
        try:
            with open(path) as f:
                return json.load(f)
        except (OSError, ValueError):
            pass
    t0 = time.time()
    mol = Chem.MolFromSmiles(smiles)
    # In bridged systems and polycycles with several stereocentres some
    # stereoisomers cannot exist (a trans bridge, a trans-fused epoxide);
    # embedding those would only fail attempt after attempt, so there the
    # first isomer that embeds is taken, with few attempts per conformation.
    centres = Chem.FindMolChiralCenters(mol, includeUnassigned=True,
                                        useLegacyImplementation=False)
    bridged = is_bridged(mol) or len(centres) >= 3
    opts = StereoEnumerationOptions(onlyUnassigned=True, maxIsomers=1, unique=True,
                                    tryEmbedding=bridged, rand=7 if bridged else None)
    mol = next(iter(EnumerateStereoisomers(mol, options=opts)), mol)
    Chem.AssignStereochemistry(mol, cleanIt=True, force=True)
    molh = Chem.AddHs(mol)
    rings = [list(r) for r in molh.GetRingInfo().AtomRings() if len(r) == n]
    out = []
    if rdForceFieldHelpers.MMFFHasAllMoleculeParams(molh):
        ps = rdDistGeom.ETKDGv3()
        ps.randomSeed = int(key[:6], 16)
        ps.numThreads = 1
        ps.pruneRmsThresh = -1.0
        if bridged:
            ps.maxIterations = 20
        cids = list(rdDistGeom.EmbedMultipleConfs(molh, EMBEDDINGS, ps))
        res = rdForceFieldHelpers.MMFFOptimizeMoleculeConfs(molh, numThreads=1, maxIters=2000)
        for ring in rings:
            items = []
            for cid, (status, e) in zip(cids, res):
                conf = molh.GetConformer(cid)
                tors = [rdMolTransforms.GetDihedralDeg(conf, ring[k - 1], ring[k],
                                                       ring[(k + 1) % n], ring[(k + 2) % n])
                        for k in range(n)]
                xyz = [list(conf.GetAtomPosition(i)) for i in ring]
                items.append({"tors": tors, "e": e * KJ_PER_KCAL, "xyz": xyz})
            kept = []
            for it in sorted(items, key=lambda x: x["e"]):
                if all(rg.seq_distance(k["tors"], it["tors"]) > CLUSTER_TOL for k in kept):
                    kept.append(it)
            if not kept:
                continue
            emin = kept[0]["e"]
            kept = [dict(k, e=k["e"] - emin) for k in kept if k["e"] - emin <= ENERGY_WINDOW_KJ]
            z = sum(math.exp(-k["e"] / RT_KJ) for k in kept)
            for k in kept:
                k["w"] = math.exp(-k["e"] / RT_KJ) / z
            out.append({"atoms": ring, "confs": kept})
    os.makedirs(CACHE, exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        json.dump(out, f)
    os.replace(tmp, path)
    if time.time() - t0 > 30:
        print("  slow source molecule (%.0f s): %s" % (time.time() - t0, smiles))
    return out


def source_rings(n, half=None, log=None):
    """Every n-ring of the source molecules with its weighted conformations;
    with `half` only the molecules of that half of the fixed split. Each
    ring also carries its gamma, name tag (ring_tag), standard geometry and
    the name and SMILES of its molecule."""
    out = []
    mols = source_molecules(n)
    for k, (name, smi) in enumerate(mols):
        if half is not None and half_of(smi) != half:
            continue
        mol = Chem.MolFromSmiles(smi)
        for r in ring_conformations(smi, n):
            ring = r["atoms"]
            out.append(dict(r, name=name, smiles=smi, gamma=ring_gamma(mol, ring),
                            tag=ring_tag(mol, ring), geom=ring_geometry(mol, ring)))
        if log and (k + 1) % 50 == 0:
            log("  source molecules: %d of %d" % (k + 1, len(mols)))
    return out
