#!/bin/sh
# Runs dravin 3d over the ring-system table (ring_systems_3d.smi) and with
# --conformers over two six-rings, and lets RDKit judge the results
# (rings3d_oracle.py). Exits 77 (skipped) when RDKit is absent.
# usage: rings3d_oracle.sh DRAVIN
set -u
dravin=$1
here=$(dirname "$0")
if ! /usr/bin/python3 -c "import rdkit, numpy" 2>/dev/null; then
  echo "SKIPPED: RDKit for /usr/bin/python3 is not installed"
  exit 77
fi
work=$(mktemp -d /tmp/dravin-rings3d-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$dravin" 3d -j 1 -q "$here/ring_systems_3d.smi" -o "$work/systems.sdf" --errors "$work/errors.tsv"
status=$?
[ $status -le 1 ] || { echo "dravin 3d ended with status $status"; exit 1; }
/usr/bin/python3 "$here/rings3d_oracle.py" systems "$here/ring_systems_3d.smi" "$work/systems.sdf" \
  "$work/errors.tsv" || exit 1
printf 'CC1CCCCC1 methylcyclohexane\nCN1CCCCC1 N-methylpiperidine\n' > "$work/six.smi"
"$dravin" 3d -j 1 -q --conformers 8 "$work/six.smi" -o "$work/conformers.sdf" || exit 1
/usr/bin/python3 "$here/rings3d_oracle.py" conformers "$work/conformers.sdf"
