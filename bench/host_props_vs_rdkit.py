#!/usr/bin/python3
"""The host's partial charges (A_QTOT) and atomic logP contributions (A_XLOGP)
against RDKit, over crystal-dev.sdf (or another SD file).

One run of `dravin props -f jsonl` gives our values for every atom; RDKit reads
the same file (hydrogens kept, sanitised, the few it leaves implicit added as
atoms after the others, as the front end does) and gives:
  charges  rdPartialCharges.ComputeGasteigerCharges, property _GasteigerCharge;
           a molecule agrees when every atom is within 0.005 e;
  logP     rdMolDescriptors._CalcCrippenContribs per atom and Crippen.MolLogP;
           a molecule agrees when every atom is within 0.001 and the sums are
           within 0.001.
Prints both fractions and lists the molecules that disagree, grouped by cause:
for charges the worst atom's element, RDKit hybridisation, aromaticity and
charge; for logP the RDKit atom type of the worst atom against the type whose
value ours took. RDKit NaN charges are a cause of their own.

--smi FILE compares a SMILES file instead (e.g. smiles-dev.smi): RDKit reads
each SMILES and adds its hydrogens; since the two sides may order the
hydrogens differently, the sorted charges are compared atom by atom (0.005)
and the logP sums (0.001), and the molecules that disagree are listed.

Run from the project root with Debian's Python (it has RDKit):
  /usr/bin/python3 bench/host_props_vs_rdkit.py [--dravin build/cli/dravin]
      [--sdf ../shared/datasets/crystal-dev.sdf | --smi FILE] [--jobs 2]
      [--examples 3]
"""

import argparse
import json
import math
import os
import subprocess
import sys
from collections import defaultdict

from rdkit import Chem, RDLogger
from rdkit.Chem import Crippen, rdMolDescriptors, rdPartialCharges

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CHARGE_TOLERANCE = 0.005
LOGP_TOLERANCE = 0.001


def crippen_table():
    """(label, pattern, contribution) in match order, from the shared table."""
    path = os.path.join(ROOT, "..", "shared", "datasets", "charges-logp", "crippen.txt")
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if line.startswith("#") or len(fields) < 3 or not fields[0].strip():
                continue
            rows.append((fields[0], Chem.MolFromSmarts(fields[1]), float(fields[2])))
    return rows


def rdkit_type(mol, atom, table):
    """The label of the first pattern that RDKit matches with its first atom on `atom`."""
    for label, pattern, _ in table:
        if any(match[0] == atom for match in mol.GetSubstructMatches(pattern, uniquify=False)):
            return label
    return "none"


def run_ours(dravin, sdf, jobs):
    out = subprocess.run([dravin, "props", "-f", "jsonl", "-j", str(jobs), "-q", sdf],
                         capture_output=True, text=True)
    if out.returncode not in (0, 1):
        sys.exit("dravin props failed: " + out.stderr)
    rows = {}
    for line in out.stdout.splitlines():
        if line.strip():
            record = json.loads(line)
            rows[record["record"]] = record
    return rows


def compare_smiles(args, ours):
    n = charge_ok = logp_ok = 0
    disagree = []
    number = 0
    with open(args.smi, encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            number += 1
            smiles = line.split()[0]
            mol = Chem.MolFromSmiles(smiles)
            mine = ours.get(number)
            if mol is None or mine is None:
                continue
            mol = Chem.AddHs(mol)
            n += 1
            rdPartialCharges.ComputeGasteigerCharges(mol)
            ref = sorted(a.GetDoubleProp("_GasteigerCharge") for a in mol.GetAtoms())
            got = sorted(mine["charges"])
            same_q = len(ref) == len(got) and all(abs(a - b) <= CHARGE_TOLERANCE
                                                  for a, b in zip(ref, got))
            logp = Crippen.MolLogP(mol)
            same_p = len(ref) == len(got) and abs(logp - mine["logp"]) <= LOGP_TOLERANCE
            charge_ok += same_q
            logp_ok += same_p
            if not (same_q and same_p):
                disagree.append("%d %s: charges %s, logP %.4f vs %.4f" % (
                    number, smiles, "agree" if same_q else "differ", mine["logp"], logp))
    print("molecules: %d (both sides read them)" % n)
    print("sorted charges within %.3f e of RDKit: %d (%.1f %%)" % (
        CHARGE_TOLERANCE, charge_ok, 100.0 * charge_ok / max(n, 1)))
    print("logP within %.3f of RDKit's MolLogP: %d (%.1f %%)" % (
        LOGP_TOLERANCE, logp_ok, 100.0 * logp_ok / max(n, 1)))
    for line in disagree:
        print("  " + line)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dravin", default=os.path.join(ROOT, "build", "cli", "dravin"))
    parser.add_argument("--sdf", default=os.path.join(ROOT, "..", "shared", "datasets",
                                                      "crystal-dev.sdf"))
    parser.add_argument("--smi", help="compare a SMILES file instead of an SD file")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--examples", type=int, default=3)
    args = parser.parse_args()
    source = args.smi or args.sdf
    if not os.path.exists(source):
        sys.exit("no input: %s (the shared data sets are not here)" % source)
    RDLogger.DisableLog("rdApp.*")
    ours = run_ours(args.dravin, source, args.jobs)
    if args.smi:
        compare_smiles(args, ours)
        return
    table = crippen_table()
    by_value = defaultdict(list)
    for label, _, value in table:
        if label not in by_value[round(value, 5)]:
            by_value[round(value, 5)].append(label)

    n = charge_ok = logp_ok = 0
    charge_causes = defaultdict(list)
    logp_causes = defaultdict(list)
    supplier = Chem.SDMolSupplier(args.sdf, removeHs=False, sanitize=True)
    for number, mol in enumerate(supplier, start=1):
        n += 1
        name = mol.GetProp("_Name") if mol is not None and mol.HasProp("_Name") else ""
        mine = ours.get(number)
        if mol is None:
            charge_causes["RDKit cannot read the molecule"].append(name)
            logp_causes["RDKit cannot read the molecule"].append(name)
            continue
        # A few records leave a hydrogen implicit (an onium N-H); both sides
        # append it as an atom after the input's atoms, in parent order.
        mol = Chem.AddHs(mol)
        if mine is None:
            charge_causes["dravin props failed"].append(name)
            logp_causes["dravin props failed"].append(name)
            continue
        if len(mine["charges"]) != mol.GetNumAtoms():
            cause = "atom counts differ (%d vs %d)" % (len(mine["charges"]), mol.GetNumAtoms())
            charge_causes[cause].append(name)
            logp_causes[cause].append(name)
            continue
        # Charges.
        rdPartialCharges.ComputeGasteigerCharges(mol)
        ref = [a.GetDoubleProp("_GasteigerCharge") for a in mol.GetAtoms()]
        if any(math.isnan(x) for x in ref):
            charge_causes["RDKit gives NaN charges"].append(name)
        else:
            diffs = [abs(a - b) for a, b in zip(mine["charges"], ref)]
            worst = max(range(len(diffs)), key=lambda i: diffs[i])
            if diffs[worst] <= CHARGE_TOLERANCE:
                charge_ok += 1
            else:
                a = mol.GetAtomWithIdx(worst)
                cause = "%s %s%s charge %+d" % (a.GetSymbol(), a.GetHybridization(),
                                                 " aromatic" if a.GetIsAromatic() else "",
                                                 a.GetFormalCharge())
                charge_causes[cause].append("%s (atom %d: %.4f vs %.4f)" % (
                    name, worst + 1, mine["charges"][worst], ref[worst]))
        # logP.
        contribs = rdMolDescriptors._CalcCrippenContribs(mol)
        ref = [c[0] for c in contribs]
        diffs = [abs(a - b) for a, b in zip(mine["logp_contributions"], ref)]
        worst = max(range(len(diffs)), key=lambda i: diffs[i])
        total = Crippen.MolLogP(mol)
        if diffs[worst] <= LOGP_TOLERANCE and abs(mine["logp"] - total) <= LOGP_TOLERANCE:
            logp_ok += 1
        else:
            if diffs[worst] > LOGP_TOLERANCE:
                theirs = rdkit_type(mol, worst, table)
                guess = "/".join(by_value.get(round(mine["logp_contributions"][worst], 5),
                                              ["none"]))
                cause = "RDKit type %s, ours %s" % (theirs, guess)
            else:
                cause = "sum differs"
            logp_causes[cause].append("%s (atom %d %s)" % (
                name, worst + 1, mol.GetAtomWithIdx(worst).GetSymbol()))

    print("molecules: %d" % n)
    print("charges within %.3f e of RDKit on every atom: %d (%.1f %%)" % (
        CHARGE_TOLERANCE, charge_ok, 100.0 * charge_ok / max(n, 1)))
    for cause, names in sorted(charge_causes.items(), key=lambda kv: -len(kv[1])):
        print("  %4d  %s: %s" % (len(names), cause, "; ".join(names[:args.examples])))
    print("logP contributions within %.3f of RDKit on every atom and sum equal: %d (%.1f %%)" % (
        LOGP_TOLERANCE, logp_ok, 100.0 * logp_ok / max(n, 1)))
    for cause, names in sorted(logp_causes.items(), key=lambda kv: -len(kv[1])):
        print("  %4d  %s: %s" % (len(names), cause, "; ".join(names[:args.examples])))


if __name__ == "__main__":
    main()
