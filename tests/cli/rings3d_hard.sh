#!/bin/sh
# Deliberately hard ring systems (hard_ring_systems.smi: a ladder of ten fused
# six-rings without configurations, a 30-membered ring with ten stereo
# centres) must end: each record is either written or listed among the
# failures with its reason. Time is bounded by the test's TIMEOUT property,
# not asserted here.
# usage: rings3d_hard.sh DRAVIN
set -u
dravin=$1
here=$(dirname "$0")
work=$(mktemp -d /tmp/dravin-hardrings-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$dravin" 3d -j 1 -q "$here/hard_ring_systems.smi" -o "$work/out.sdf" --errors "$work/errors.tsv"
status=$?
[ $status -le 1 ] || { echo "dravin 3d ended with status $status"; exit 1; }
fault=0
while read -r smiles name; do
  [ -n "$name" ] || continue
  if grep -qx "$name" "$work/out.sdf"; then
    echo "$name: built"
  elif grep -q "	$name	.*	gen3d()" "$work/errors.tsv"; then
    echo "$name: refused with $(grep "	$name	" "$work/errors.tsv" | cut -f4)"
  else
    echo "$name: neither built nor refused with a reason"
    fault=1
  fi
done < "$here/hard_ring_systems.smi"
exit $fault
