#!/bin/sh
# Runs dravin 2d over the shared development set into SDF, MOL2 and SVG
# pictures and lets RDKit compare what it reads with the input, and the
# pictures' wedges with the SD file's (rdkit_oracle.py). Exits 77
# (skipped) when RDKit or the shared data set is absent.
# usage: rdkit_oracle.sh DRAVIN SHARED_DATASETS_DIR
set -u
dravin=$1
input=$2/smiles-dev.smi
here=$(dirname "$0")
if ! /usr/bin/python3 -c "import rdkit" 2>/dev/null; then
  echo "SKIPPED: RDKit for /usr/bin/python3 is not installed"
  exit 77
fi
if [ ! -f "$input" ]; then
  echo "SKIPPED: shared data set $input not found"
  exit 77
fi
work=$(mktemp -d /tmp/dravin-oracle-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$dravin" 2d -j 2 -q "$input" -o "$work/out.sdf" --errors "$work/errors.tsv"
status=$?
[ $status -le 1 ] || { echo "dravin 2d (SDF) ended with status $status"; exit 1; }
"$dravin" 2d -j 2 -q "$input" -o "$work/out.mol2" --errors "$work/errors-mol2.tsv"
status=$?
[ $status -le 1 ] || { echo "dravin 2d (MOL2) ended with status $status"; exit 1; }
cmp -s "$work/errors.tsv" "$work/errors-mol2.tsv" || { echo "SDF and MOL2 runs failed on different records"; exit 1; }
"$dravin" 2d -j 2 -q "$input" -o "$work/pictures/" --errors "$work/errors-svg.tsv"
status=$?
[ $status -le 1 ] || { echo "dravin 2d (SVG) ended with status $status"; exit 1; }
cmp -s "$work/errors.tsv" "$work/errors-svg.tsv" || { echo "SDF and SVG runs failed on different records"; exit 1; }
/usr/bin/python3 "$here/rdkit_oracle.py" "$input" "$work/out.sdf" "$work/out.mol2" "$work/errors.tsv" "$work/pictures"
