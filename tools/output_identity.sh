#!/usr/bin/env bash
# Output identity check for changes that must not alter behaviour: writes the
# `dravin 2d` SD file and the `dravin inspect` JSON lines of a whole SMILES set
# with one build, and compares two such folders byte for byte.
#
# Usage:
#   tools/output_identity.sh write DRAVIN OUTDIR [SMILES]
#       Runs DRAVIN (a built `dravin` executable, e.g. build/cli/dravin) with
#       -j 2 over SMILES (default: the development set
#       ../shared/datasets/smiles-dev.smi next to the project root) and writes
#       into OUTDIR (created; existing files of the same names are replaced):
#         2d.sdf          dravin 2d output (SD file, hydrogens as given)
#         2d-errors.tsv   its failed records (--errors)
#         inspect.jsonl   dravin inspect output (JSON lines)
#         inspect-errors.tsv
#         status.txt      the exit status of each run
#         source.txt      the SMILES file, the executable and, when the
#                         executable lies in a git checkout, its commit (not
#                         compared)
#       The runs' summary lines on standard error carry timings and are not kept.
#   tools/output_identity.sh compare DIR_A DIR_B
#       Compares the output files of two folders written by `write`; prints
#       "identical" or one line per file that differs or is missing, and exits
#       1 when anything differs.
#
# Typical use (baseline from the commit before a change, then after it):
#   tools/output_identity.sh write build/cli/dravin /work/baseline-out
#   ... change, rebuild ...
#   tools/output_identity.sh write build/cli/dravin /tmp/after
#   tools/output_identity.sh compare /work/baseline-out /tmp/after
set -u

readonly kOutputFiles=(2d.sdf 2d-errors.tsv inspect.jsonl inspect-errors.tsv status.txt)

usage() {
  sed -n '2,/^set -u/p' "$0" | sed -e '/^set -u/d' -e 's/^# \{0,1\}//'
  exit 2
}

write_outputs() {
  local dravin=$1 outdir=$2
  local project_root
  project_root=$(cd "$(dirname "$0")/.." && pwd)
  local smiles=${3:-$project_root/../shared/datasets/smiles-dev.smi}
  if [[ ! -x $dravin ]]; then
    echo "output_identity: not an executable: $dravin" >&2
    exit 2
  fi
  if [[ ! -r $smiles ]]; then
    echo "output_identity: cannot read $smiles" >&2
    exit 2
  fi
  mkdir -p "$outdir" || exit 2
  local status_2d status_inspect
  "$dravin" 2d -j 2 -q "$smiles" -o "$outdir/2d.sdf" --errors "$outdir/2d-errors.tsv" 2>/dev/null
  status_2d=$?
  "$dravin" inspect -j 2 -q "$smiles" -o "$outdir/inspect.jsonl" \
    --errors "$outdir/inspect-errors.tsv" 2>/dev/null
  status_inspect=$?
  printf '2d %d\ninspect %d\n' "$status_2d" "$status_inspect" >"$outdir/status.txt"
  {
    echo "smiles: $(readlink -f "$smiles")"
    echo "dravin: $(readlink -f "$dravin")"
    local commit
    if commit=$(git -C "$(dirname "$(readlink -f "$dravin")")" rev-parse HEAD 2>/dev/null); then
      local dir
      dir=$(dirname "$(readlink -f "$dravin")")
      if [[ -n $(git -C "$dir" status --porcelain --untracked-files=no 2>/dev/null) ]]; then
        commit="$commit (with uncommitted changes)"
      fi
      echo "checkout commit: $commit"
    fi
  } >"$outdir/source.txt"
  echo "written: $outdir (2d exit $status_2d, inspect exit $status_inspect;" \
    "$(grep -c '^\$\$\$\$' "$outdir/2d.sdf") SD records, $(wc -l <"$outdir/inspect.jsonl") JSON lines)"
}

compare_outputs() {
  local a=$1 b=$2 differ=0 name
  for name in "${kOutputFiles[@]}"; do
    if [[ ! -e $a/$name || ! -e $b/$name ]]; then
      echo "missing: $name"
      differ=1
    elif ! cmp -s "$a/$name" "$b/$name"; then
      echo "differs: $name ($(cmp "$a/$name" "$b/$name" 2>&1 | head -n 1))"
      differ=1
    fi
  done
  if ((differ)); then
    return 1
  fi
  echo "identical"
}

case ${1:-} in
  write)
    (($# == 3 || $# == 4)) || usage
    write_outputs "$2" "$3" "${4:-}"
    ;;
  compare)
    (($# == 3)) || usage
    compare_outputs "$2" "$3"
    ;;
  *) usage ;;
esac
