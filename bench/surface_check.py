#!/usr/bin/python3
"""Checks of `dravin surface` on the crystal ligands.

area        With the Richards model, the exposed area implied by the points
            against FreeSASA's solvent-accessible area (Debian
            python3-freesasa, Lee-Richards, the same radii: the library's
            contact radii, the same probe: 2.5 A). Two readings of the
            points: points / density, and each point standing for its
            sphere's area over the places the sphere keeps (its grid's row
            and column counts are rounded up to even numbers, so the whole
            grid holds a few per cent more than area x density places; a
            sphere keeps round(area x density) of them, fewer only where a
            row of the grid is shorter than its share).
invariance  The vector of each molecule under a random rotation and
            translation of the input and under a random renumbering of its
            atoms: the change in per cent of the vector's norm.
speed       Molecules per second (wall and processor time) per property at
            the default density with one worker, and the time per molecule by
            atom count.

Run from the project root after a build:
  python3 bench/surface_check.py [--dravin build/cli/dravin]
      [--sdf ../shared/datasets/crystal-dev.sdf] [--limit N] [--parts area invariance speed]
"""

import argparse
import json
import math
import os
import random
import re
import resource
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SYMBOLS = ("Du H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn Ga Ge "
           "As Se Br Kr Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe").split()


def contact_radii():
    """The library's contact radii per atomic number, read from its table source."""
    text = open(os.path.join(ROOT, "dravin/data/stdvalues_tables.cpp")).read()
    body = text[text.index("kContactRadii[kElementTableSize] = {"):]
    body = body[body.index("{") + 1:body.index("};")]
    body = re.sub(r"//[^\n]*", "", body)
    return [float(v.strip().rstrip("f")) for v in body.split(",") if v.strip()]


def read_records(path):
    with open(path) as f:
        text = f.read()
    return [r + "$$$$\n" for r in text.split("$$$$\n") if r.strip()]


def parse(record):
    """(lines, atom count, bond count, atoms as [symbol, x, y, z])."""
    lines = record.split("\n")
    counts = lines[3]
    na, nb = int(counts[0:3]), int(counts[3:6])
    atoms = []
    for line in lines[4:4 + na]:
        atoms.append([line[31:34].strip(), float(line[0:10]), float(line[10:20]), float(line[20:30])])
    return lines, na, nb, atoms


def transformed(record, rng):
    """The record rotated by a random rotation and moved by a random shift."""
    lines, na, nb, atoms = parse(record)
    q = [rng.gauss(0, 1) for _ in range(4)]
    n = math.sqrt(sum(c * c for c in q))
    w, x, y, z = (c / n for c in q)
    rot = [[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
           [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
           [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]]
    shift = [rng.uniform(-20, 20) for _ in range(3)]
    out = lines[:4]
    for line, (_, ax, ay, az) in zip(lines[4:4 + na], atoms):
        p = [sum(rot[i][j] * v for j, v in enumerate((ax, ay, az))) + shift[i] for i in range(3)]
        out.append("%10.4f%10.4f%10.4f" % tuple(p) + line[30:])
    out += lines[4 + na:]
    return "\n".join(out)


def renumbered(record, rng):
    """The record with its atoms in a random order (bonds and charges follow)."""
    lines, na, nb, atoms = parse(record)
    order = list(range(na))
    rng.shuffle(order)
    new_of = {
old: new for new, old in enumerate(order)}
    out = lines[:4] + [lines[4 + old] for old in order]
    for line in lines[4 + na:4 + na + nb]:
        a, b = int(line[0:3]) - 1, int(line[3:6]) - 1
        out.append("%3d%3d" % (new_of[a] + 1, new_of[b] + 1) + line[6:])
    for line in lines[4 + na + nb:]:
        if line.startswith("M  CHG") or line.startswith("M  ISO") or line.startswith("M  RAD"):
            fields = line.split()
            pairs = [(int(fields[3 + 2 * k]), fields[4 + 2 * k]) for k in range(int(fields[2]))]
            line = fields[0] + "  " + fields[1] + "%3d" % len(pairs) + "".join(
                " %3d %3s" % (new_of[a - 1] + 1, v) for a, v in pairs)
        out.append(line)
    return "\n".join(out)


def run_surface(dravin, sdf_text, options, work, points=None, sources=None):
    """Vectors by record number (failures left out) and the wall time. With
    `sources` (a dict) it is filled with where each record's coordinates came
    from: "input", "input+hydrogens" (implicit hydrogens placed on the input)
    or "built"."""
    path = os.path.join(work, "in.sdf")
    with open(path, "w") as f:
        f.write(sdf_text)
    cmd = [dravin, "surface", "-q", "-j", "1", path, "-o", os.path.join(work, "out.tsv")] + options
    if points:
        cmd += ["--points", points]
    if sources is not None:
        cmd += ["-f", "jsonl"]
    start = time.perf_counter()
    result = subprocess.run(cmd, capture_output=True, text=True)
    seconds = time.perf_counter() - start
    if result.returncode not in (0, 1):
        sys.exit(f"dravin surface ended with status {result.returncode}: {result.stderr.strip()}")
    vectors = {}
    with open(os.path.join(work, "out.tsv")) as f:
        if sources is not None:
            for line in f:
                row = json.loads(line)
                if row.get("ok"):
                    vectors[row["record"]] = row["vector"]
                    sources[row["record"]] = row["coordinates"]
            return vectors, seconds
        next(f)
        for line in f:
            fields = line.rstrip("\n").split("\t")
            vectors[int(fields[0])] = [float(v) for v in fields[2:]]
    return vectors, seconds


def available_properties(dravin, records, work):
    props = []
    for prop in ("ESP", "HYP", "HBP"):
        vectors, _ = run_surface(dravin, records[0], ["--property", prop], work)
        if vectors:
            props.append(prop)
    return props


def even_round(value):
    """round(value) (halves away from zero) made even by adding 1 when odd."""
    n = math.floor(value + 0.5)
    return n + 1 if n % 2 else n


def kept_places(radius, density):
    """Places of a sphere's latitude-longitude grid that the library keeps
    before burial: each row its share of round(area x density), at most the
    row's grid places, the shortfall carried on to the next rows."""
    s = math.sqrt(density)
    rows = even_round(s * math.pi * radius)
    row = math.pi / rows
    per_sine = 4.0 * math.pi * radius * radius * density * math.tan(0.5 * row)
    share, taken = 0.0, 0
    for i in range(1, rows):
        places = even_round(2.0 * math.pi * s * radius * math.sin(i * row))
        share += per_sine * math.sin(i * row)
        taken += min(max(math.floor(share + 0.5) - taken, 0), places)
    return taken


def area_check(dravin, records, work, density):
    import freesasa
    freesasa.setVerbosity(freesasa.silent)
    radii = contact_radii()
    points = os.path.join(work, "p.txt")
    sources = {}
    vectors, _ = run_surface(dravin, "".join(records), ["--surface", "Richards", "--property", "HBP",
                                                       "--density", str(density)], work, points,
                             sources)
    params = freesasa.Parameters({"algorithm": freesasa.LeeRichards, "probe-radius": 2.5,
                                  "n-slices": 100})
    per_density, per_grid = [], []
    # FreeSASA sees the record's atoms only: records whose hydrogens the
    # library placed, or that it built anew, are left out.
    left_out = {}
    for number, record in enumerate(records, 1):
        if number not in vectors:
            continue
        if sources.get(number, "input") != "input":
            left_out[sources[number]] = left_out.get(sources[number], 0) + 1
            continue
        _, _, _, atoms = parse(record)
        coords = [c for a in atoms for c in a[1:]]
        r = [radii[SYMBOLS.index(a[0])] if a[0] in SYMBOLS else 1.7 for a in atoms]
        reference = freesasa.calcCoord(coords, r, params).totalArea()
        path = "%s-%d.txt" % (points[:-4], number) if len(records) > 1 else points
        with open(path) as f:
            xyz = [[float(v) for v in line.split()[:3]] for line in f]
        per_density.append(100.0 * (len(xyz) / density - reference) / reference)
        spheres = [(a[1:], radius + 2.5) for a, radius in zip(atoms, r)]
        weights = [4.0 * math.pi * big * big / kept_places(big, density) for _, big in spheres]
        area = 0.0
        for p in xyz:
            # The sphere the point lies on (printed to 1e-4 A).
            k = min(range(len(spheres)),
                    key=lambda k: abs(math.dist(p, spheres[k][0]) - spheres[k][1]))
            area += weights[k]
        per_grid.append(100.0 * (area - reference) / reference)
    for label, deviations in (("points / density", per_density),
                              ("points x sphere area / places kept", per_grid)):
        if not deviations:
            print(f"area (Richards, density {density}, {label}): no molecule to compare")
            continue
        inside = sum(1 for d in deviations if abs(d) <= 2.0)
        deviations.sort()
        print(f"area (Richards, density {density}, {label}): {len(deviations)} molecules, "
              f"{inside} ({100.0 * inside / max(1, len(deviations)):.1f} %) within 2 % of "
              f"FreeSASA; deviation median {deviations[len(deviations) // 2]:+.2f} %, "
              f"min {deviations[0]:+.2f} %, max {deviations[-1]:+.2f} %, "
              f"mean |dev| {sum(abs(d) for d in deviations) / len(deviations):.2f} %")
    if left_out:
        print("area: left out (coordinates not the record's alone): " +
              ", ".join(f"{n} {kind}" for kind, n in sorted(left_out.items())))


def invariance_check(dravin, records, work, props):
    rng = random.Random(20240917)
    moved = "".join(transformed(r, rng) for r in records)
    shuffled = "".join(renumbered(r, rng) for r in records)
    for prop in props:
        base, _ = run_surface(dravin, "".join(records), ["--property", prop], work)
        for label, text in (("rotation+translation", moved), ("renumbering", shuffled)):
            other, _ = run_surface(dravin, text, ["--property", prop], work)
            changes = []
            for number, v in base.items():
                if number not in other:
                    continue
                norm = math.sqrt(sum(x * x for x in v))
                if norm == 0.0:
                    continue
                diff = math.sqrt(sum((a - b) ** 2 for a, b in zip(v, other[number])))
                changes.append(100.0 * diff / norm)
            changes.sort()
            below = sum(1 for c in changes if c < 2.0)
            print(f"invariance {prop:3} {label:21}: {len(changes)} molecules, {below} "
                  f"({100.0 * below / max(1, len(changes)):.1f} %) change < 2 % of the norm; "
                  f"median {changes[len(changes) // 2]:.2f} %, max {changes[-1]:.2f} %")


def child_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def speed_check(dravin, records, work, props):
    # Processor time as well as wall time: on a shared machine the wall
    # time says more about the other jobs than about the program.
    for prop in props:
        before = child_cpu()
        vectors, seconds = run_surface(dravin, "".join(records), ["--property", prop], work)
        cpu = child_cpu() - before
        print(f"speed {prop:3}: {len(records)} molecules in {seconds:.1f} s wall, {cpu:.1f} s CPU "
              f"with one worker: {len(records) / seconds:.1f} molecules/s wall, "
              f"{len(records) / cpu:.1f} molecules/CPU-s ({len(vectors)} converted)")
    bins = [(0, 20), (20, 35), (35, 50), (50, 70), (70, 1000)]
    print("time per molecule by atom count (ESP or first property, one worker):")
    for low, high in bins:
        chosen = [r for r in records if low <= parse(r)[1] < high]
        if not chosen:
            continue
        before = child_cpu()
        _, seconds = run_surface(dravin, "".join(chosen), ["--property", props[0]], work)
        cpu = child_cpu() - before
        atoms = sum(parse(r)[1] for r in chosen) / len(chosen)
        print(f"  atoms {low:3}-{high:4}: {len(chosen):4} molecules, mean {atoms:5.1f} atoms, "
              f"{1000.0 * seconds / len(chosen):7.1f} ms wall, "
              f"{1000.0 * cpu / len(chosen):7.1f} ms CPU per molecule")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dravin", default="build/cli/dravin")
    parser.add_argument("--sdf", default="../shared/datasets/crystal-dev.sdf")
    parser.add_argument("--limit", type=int, default=0, help="first N molecules only")
    parser.add_argument("--density", type=float, default=10.0)
    parser.add_argument("--parts", nargs="+", default=["area", "invariance", "speed"])
    args = parser.parse_args()
    if not os.path.isfile(args.sdf):
        print(f"{args.sdf} not found; the shared data sets are needed")
        return 0
    records = read_records(args.sdf)
    if args.limit > 0:
        records = records[:args.limit]
    with tempfile.TemporaryDirectory() as work:
        props = available_properties(args.dravin, records, work)
        print(f"{args.sdf}: {len(records)} molecules; properties available: {', '.join(props)}")
        if "area" in args.parts:
            try:
                import freesasa  # noqa: F401
                area_check(args.dravin, records, work, args.density)
            except ImportError:
                print("area: FreeSASA for Python missing (Debian package python3-freesasa)")
        if "invariance" in args.parts:
            invariance_check(args.dravin, records, work, props)
        if "speed" in args.parts:
            speed_check(args.dravin, records, work, props)
    return 0


if __name__ == "__main__":
    sys.exit(main())
