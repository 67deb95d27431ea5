"""Shared helpers of the package's tests: RDKit when installed, the dravin
executable as the oracle of failure reasons, SD record parsing."""
import csv
import os
import subprocess
import tempfile

import pytest

try:
    from rdkit import Chem
    from rdkit import RDLogger

    RDLogger.DisableLog("rdApp.*")
except ImportError:
    Chem = None

needs_rdkit = pytest.mark.skipif(Chem is None, reason="RDKit (python3-rdkit) is not installed")


def cli_reasons(command, smiles_list):
    """The reasons the dravin executable gives for each SMILES it fails on,
    by SMILES text; None when the executable is unknown (DRAVIN_CLI unset)."""
    cli = os.environ.get("DRAVIN_CLI")
    if not cli or not os.path.isfile(cli):
        return None
    with tempfile.TemporaryDirectory() as folder:
        errors = os.path.join(folder, "errors.tsv")
        args = [cli, command, "-q", "-j", "1", "--errors", errors, "-o", os.path.join(folder, "out")]
        for smiles in smiles_list:
            args += ["--smiles", smiles]
        subprocess.run(args, check=False, capture_output=True)
        with open(errors, newline="") as f:
            rows = list(csv.reader(f, delimiter="\t"))
    header, rows = rows[0], rows[1:]
    return {row[header.index("input")]: row[header.index("reason")] for row in rows}


def coordinates(record):
    """(element symbols, [(x, y, z)]) of the atom block of a V2000 record."""
    lines = record.splitlines()
    n = int(lines[3][0:3])
    atoms = [lines[4 + i] for i in range(n)]
    return ([a[31:34].strip() for a in atoms],
            [(float(a[0:10]), float(a[10:20]), float(a[20:30])) for a in atoms])
