#!/usr/bin/python3
"""Side-by-side gallery: for chosen lines of a SMILES file, the picture that
`dravin 2d` draws (SVG, with its wedges) beside RDKit's MolDraw2DSVG picture
of the same molecule, in one HTML page.

usage: gallery.py --dravin build/cli/dravin --lines 1,2,3 --out gallery INPUT.smi
Writes OUT/index.html, OUT/ours/*.svg and OUT/rdkit/*.svg. Without RDKit the
page shows our pictures alone.
"""
import argparse
import html
import os
import subprocess
import sys
import tempfile


def read_lines(path, wanted):
    records = []
    with open(path) as f:
        for number, line in enumerate(f, start=1):
            if number in wanted and line.strip() and not line.startswith("#"):
                parts = line.split(None, 1)
                records.append((number, parts[0], parts[1].strip() if len(parts) > 1 else ""))
    return records


def rdkit_picture(smiles, name, size):
    try:
        from rdkit import Chem, RDLogger
        from rdkit.Chem.Draw import rdMolDraw2D
    except ImportError:
        return None
    RDLogger.DisableLog("rdApp.*")
    mol = Chem.MolFromSmiles(smiles)
    if mol is None:
        return None
    drawer = rdMolDraw2D.MolDraw2DSVG(size[0], size[1])
    drawer.DrawMolecule(mol, legend=name)
    drawer.FinishDrawing()
    return drawer.GetDrawingText()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dravin", default="build/cli/dravin")
    parser.add_argument("--lines", required=True, help="1-based input lines, comma separated")
    parser.add_argument("--out", default="gallery")
    parser.add_argument("smiles")
    args = parser.parse_args()
    wanted = {int(x) for x in args.lines.split(",") if x.strip()}
    records = read_lines(args.smiles, wanted)
    ours_dir = os.path.join(args.out, "ours")
    rdkit_dir = os.path.join(args.out, "rdkit")
    os.makedirs(ours_dir, exist_ok=True)
    os.makedirs(rdkit_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        selection = os.path.join(work, "selection.smi")
        with open(selection, "w") as f:
            for number, smiles, name in records:
                f.write(f"{smiles} {name or 'line' + str(number)}\n")
        result = subprocess.run([args.dravin, "2d", "-q", selection, "-o", ours_dir + "/",
                                 "--errors", os.path.join(work, "errors.tsv")])
        if result.returncode not in (0, 1):
            print(f"dravin 2d ended with status {result.returncode}")
            return 1
    ours = {}
    for entry in os.listdir(ours_dir):
        head = entry.split("-", 1)[0]
        if head.isdigit() and entry.endswith(".svg"):
            ours[int(head)] = entry
    rows = []
    for k, (number, smiles, name) in enumerate(records, start=1):
        label = name or f"line {number}"
        picture = rdkit_picture(smiles, label, (400, 300))
        rdkit_cell = "RDKit not available"
        if picture is not None:
            rdkit_file = f"{k}.svg"
            with open(os.path.join(rdkit_dir, rdkit_file), "w") as f:
                f.write(picture)
            rdkit_cell = f'<img src="rdkit/{rdkit_file}" width="400" height="300">'
        ours_cell = "not drawn"
        if k in ours:
            ours_cell = f'<img src="ours/{html.escape(ours[k])}" width="400" height="300">'
        rows.append(f"<tr><td>{number}</td><td>{ours_cell}</td><td>{rdkit_cell}</td>"
                    f"<td class=\"smiles\">{html.escape(label)}<br>{html.escape(smiles)}</td></tr>")
    page = ["<!DOCTYPE html>", "<html><head><meta charset=\"utf-8\"><title>2D gallery</title>",
            "<style>body{font-family:sans-serif} td{vertical-align:top;border-bottom:1px solid #ccc}"
            " .smiles{font-size:11px;max-width:260px;word-break:break-all}</style></head><body>",
            f"<h1>2D depictions: dravin beside RDKit ({len(records)} molecules)</h1>",
            "<table><tr><th>line</th><th>dravin 2d</th><th>RDKit MolDraw2DSVG</th><th>input</th></tr>"]
    page += rows
    page += ["</table></body></html>"]
    with open(os.path.join(args.out, "index.html"), "w") as f:
        f.write("\n".join(page) + "\n")
    print(f"wrote {os.path.join(args.out, 'index.html')} with {len(records)} molecules")
    return 0


if __name__ == "__main__":
    sys.exit(main())
