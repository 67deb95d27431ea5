"""Helpers shared by the 3D benchmarks (build3d_quality.py, build3d_speed.py,
build3d_crystal.py): reading SMILES sets, one timed `dravin 3d` run, RDKit's
reading of our structures (configurations, deviations from MMFF94, clashes)
and a small process pool for the per-molecule evaluation.

Used with Debian's Python (it has RDKit); bench/ is on the path of every
script in it.
"""

import math
import multiprocessing
import os
import resource
import subprocess
import time

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem

RDLogger.DisableLog("rdApp.*")


# ---------------------------------------------------------------------------
# Input sets.

def read_smiles(path, ring_free=False):
    """(smiles, name) of every readable line of a SMILES file; with
    `ring_free` only the molecules without a ring. A line without a name is
    named line<N>."""
    records = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            fields = line.split()
            if not fields or fields[0].startswith("#"):
                continue
            mol = Chem.MolFromSmiles(fields[0])
            if mol is None:
                continue
            if ring_free and mol.GetRingInfo().NumRings() > 0:
                continue
            name = fields[1] if len(fields) > 1 else "line%d" % number
            records.append((fields[0], name))
    return records


def open_chain_records(path):
    """(smiles, name) of every readable molecule without a ring."""
    return read_smiles(path, ring_free=True)


def write_smiles(records, path):
    with open(path, "w") as f:
        for smiles, name in records:
            f.write("%s %s\n" % (smiles, name))


# ---------------------------------------------------------------------------
# Our side: one `dravin 3d` run.

def children_cpu():
    """CPU seconds (user + system) of the waited-for child processes so far."""
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


class DravinRun:
    """One `dravin 3d` run over `records`: the SD records by name (RDKit
    molecules with hydrogens, or None where RDKit cannot read ours), the
    failures as (name, reason) from --errors, wall and CPU seconds (the front
    end and its workers) and the exit status."""

    def __init__(self, dravin, records, scratch, jobs=1, extra=()):
        smi = os.path.join(scratch, "in.smi")
        sdf = os.path.join(scratch, "out.sdf")
        errors = os.path.join(scratch, "errors.tsv")
        write_smiles(records, smi)
        cpu0 = children_cpu()
        start = time.perf_counter()
        run = subprocess.run([dravin, "3d", smi, "-o", sdf, "-j", str(jobs), "-q",
                              "--errors", errors] + list(extra), capture_output=True, text=True)
        self.wall = time.perf_counter() - start
        self.cpu = children_cpu() - cpu0
        self.status = run.returncode
        self.stderr = run.stderr
        if run.returncode not in (0, 1):
            raise RuntimeError("dravin 3d failed (exit %d): %s" % (run.returncode, run.stderr.strip()))
        self.blocks = {}
        if os.path.isfile(sdf):
            with open(sdf) as f:
                text = f.read()
            for block in text.split("$$$$\n"):
                if block.strip():
                    self.blocks[block.split("\n", 1)[0].strip()] = block + "$$$$\n"
        self.failures = []
        if os.path.isfile(errors):
            with open(errors) as f:
                next(f, None)
                for line in f:
                    fields = line.rstrip("\n").split("\t")
                    if len(fields) >= 4:
                        self.failures.append((fields[1], fields[3]))

    def molecule(self, name):
        """Our structure of `name` as an RDKit molecule with hydrogens, or None."""
        block = self.blocks.get(name)
        return mol_from_block(block) if block else None


def mol_from_block(block):
    return Chem.MolFromMolBlock(block, removeHs=False, sanitize=True) if block else None


# ---------------------------------------------------------------------------
# RDKit's side: the ETKDGv3 reference.

def etkdg_embed(smiles, seed=42):
    """(mol block or None, CPU seconds) of one ETKDGv3 embedding with
    hydrogens added; only the embedding is timed."""
    mol = Chem.MolFromSmiles(smiles)
    if mol is None:
        return None, 0.0
    mol = Chem.AddHs(mol)
    params = AllChem.ETKDGv3()
    params.randomSeed = seed
    start = time.process_time()
    status = AllChem.EmbedMolecule(mol, params)
    seconds = time.process_time() - start
    return (Chem.MolToMolBlock(mol) if status == 0 else None), seconds


# ---------------------------------------------------------------------------
# Judging one structure.

def configurations(mol):
    """CIP labels of tetrahedral centres and E/Z of double bonds, by atom index."""
    Chem.AssignStereochemistry(mol, cleanIt=True, force=True)
    centres = {a.GetIdx(): a.GetProp("_CIPCode") for a in mol.GetAtoms() if a.HasProp("_CIPCode")}
    bonds = {}
    for b in mol.GetBonds():
        stereo = b.GetStereo()
        if stereo in (Chem.BondStereo.STEREOE, Chem.BondStereo.STEREOZ):
            bonds[tuple(sorted((b.GetBeginAtomIdx(), b.GetEndAtomIdx())))] = str(stereo)
    return centres, bonds


def stereo_agreement(smiles, ours):
    """(wanted, found, problems) for the input configurations our structure keeps."""
    reference = Chem.MolFromSmiles(smiles)
    want_centres, want_bonds = configurations(reference)
    built = Chem.Mol(ours)
    Chem.AssignStereochemistryFrom3D(built)
    # Equal canonical isomeric SMILES settle it: the labels compared below are
    # legacy CIP codes, which RDKit 2022.09 can rank differently on the
    # unsanitised copy with its hydrogens removed (a ring ammonium, a
    # 17-ethynyl steroid) although the configurations are the same.
    try:
        if Chem.MolToSmiles(Chem.RemoveHs(built)) == Chem.MolToSmiles(reference):
            count = len(want_centres) + len(want_bonds)
            return count, count, ""
    except Exception:
        pass
    built = Chem.RemoveHs(built, sanitize=False)
    # SSSR ring information first: with the fast ring finder's, which the
    # stereo perception would install, RDKit 2022.09 misses the matches of
    # bridged and fused ring systems.
    Chem.GetSymmSSSR(built)
    # Of the graph's symmetric matches the one that agrees best: a meso
    # molecule (a norbornene dicarboximide, tropine) matches its mirror
    # image, whose centres carry the swapped labels, as well as itself.
    matches = built.GetSubstructMatches(reference, useChirality=False, uniquify=False,
                                        maxMatches=1000)
    got_centres, got_bonds = configurations(built)
    if not matches:
        return len(want_centres) + len(want_bonds), 0, "structure differs"
    best = None
    for match in matches:
        found = 0
        problems = []
        for atom, label in want_centres.items():
            if got_centres.get(match[atom]) == label:
                found += 1
            else:
                problems.append("atom %d %s/%s" % (atom + 1, label, got_centres.get(match[atom])))
        for (a, b), label in want_bonds.items():
            key = tuple(sorted((match[a], match[b])))
            if got_bonds.get(key) == label:
                found += 1
            else:
                problems.append("bond %d-%d %s/%s" % (a + 1, b + 1, label, got_bonds.get(key)))
        if best is None or found > best[0]:
            best = (found, problems)
        if not problems:
            break
    return len(want_centres) + len(want_bonds), best[0], ", ".join(best[1])


def angle(conf, a, c, b):
    u = conf.GetAtomPosition(a) - conf.GetAtomPosition(c)
    v = conf.GetAtomPosition(b) - conf.GetAtomPosition(c)
    cosine = u.DotProduct(v) / max(u.Length() * v.Length(), 1e-12)
    return math.degrees(math.acos(max(-1.0, min(1.0, cosine))))


def dihedral(conf, a, b, c, d):
    from rdkit.Chem import rdMolTransforms
    return rdMolTransforms.GetDihedralDeg(conf, a, b, c, d)


def mmff_deviations(ours):
    """Per bond (i, j, ours, MMFF) lengths in A and per angle (i, centre, j,
    ours, MMFF) in degrees, MMFF94 being RDKit's minimum started from our
    structure; None when MMFF94 has no parameters for the molecule."""
    mol = Chem.Mol(ours)
    try:
        props = AllChem.MMFFGetMoleculeProperties(mol)
    except Exception:  # RDKit cannot type the molecule (e.g. kekulization)
        return None
    if props is None:
        return None
    try:
        field = AllChem.MMFFGetMoleculeForceField(mol, props)
        field.Minimize(maxIts=5000)
    except Exception:  # RDKit cannot set the force field up for it
        return None
    before = ours.GetConformer()
    after = mol.GetConformer()
    bonds = []
    for b in mol.GetBonds():
        i, j = b.GetBeginAtomIdx(), b.GetEndAtomIdx()
        d0 = (before.GetAtomPosition(i) - before.GetAtomPosition(j)).Length()
        d1 = (after.GetAtomPosition(i) - after.GetAtomPosition(j)).Length()
        bonds.append((i, j, d0, d1))
    angles = []
    for centre in mol.GetAtoms():
        nbrs = [n.GetIdx() for n in centre.GetNeighbors()]
        c = centre.GetIdx()
        for x in range(len(nbrs)):
            for y in range(x + 1, len(nbrs)):
                angles.append((nbrs[x], c, nbrs[y], angle(before, nbrs[x], c, nbrs[y]),
                               angle(after, nbrs[x], c, nbrs[y])))
    return bonds, angles


def geometry_deviation(ours):
    """Squared deviations of bond lengths (A^2) and angles (deg^2) from MMFF94."""
    dev = mmff_deviations(ours)
    if dev is None:
        return None
    bonds, angles = dev
    return [(d0 - d1) ** 2 for _, _, d0, d1 in bonds], [(a0 - a1) ** 2 for *_, a0, a1 in angles]


def clashes(mol):
    """Heavy-atom pairs closer than 2.0 A that are neither bonded nor 1-3."""
    conf = mol.GetConformer()
    topo = Chem.GetDistanceMatrix(mol)
    heavy = [a.GetIdx() for a in mol.GetAtoms() if a.GetAtomicNum() > 1]
    found = []
    for x in range(len(heavy)):
        for y in range(x + 1, len(heavy)):
            i, j = heavy[x], heavy[y]
            if topo[i][j] <= 2:
                continue
            d = (conf.GetAtomPosition(i) - conf.GetAtomPosition(j)).Length()
            if d < 2.0:
                found.append((i + 1, j + 1, d))
    return found


def all_finite(mol):
    conf = mol.GetConformer()
    return all(math.isfinite(v) for p in conf.GetPositions() for v in p)


def rms(squares):
    return math.sqrt(sum(squares) / len(squares)) if squares else float("nan")


# ---------------------------------------------------------------------------
# Parallel evaluation.

def parallel_map(function, items, jobs):
    """function(item) for every item, in order; `jobs` > 1 forks a pool (the
    function must be a module-level function, items and results picklable)."""
    items = list(items)
    if jobs <= 1 or len(items) < 2:
        return [function(item) for item in items]
    with multiprocessing.get_context("fork").Pool(jobs) as pool:
        return pool.map(function, items, chunksize=max(1, len(items) // (jobs * 8)))
