#!/usr/bin/python3
"""Pictures of molecular surfaces: the surface points of a few crystal
ligands coloured by their electrostatic potential (red negative, blue
positive), computed by `dravin surface --points`, drawn with matplotlib and
written as PNG files to gallery/. When the loaded libdravin cannot compute
the ESP (no partial-charge calculator in the host), the hydrogen-bonding
potential is drawn instead and the title says so.

Usage (from the project root, after a build):
  python3 tools/surface_gallery.py [--dravin build/cli/dravin]
      [--sdf ../shared/datasets/crystal-dev.sdf] [--records 1 5 17 51 120 300]
      [--out gallery]
"""

import argparse
import os
import subprocess
import sys
import tempfile


def read_records(path):
    with open(path) as f:
        return [r + "$$$$\n" for r in f.read().split("$$$$\n") if r.strip()]


def surface_points(dravin, record, prop, work):
    """(points as [x, y, z, value], vector) or None when dravin fails."""
    sdf = os.path.join(work, "one.sdf")
    points = os.path.join(work, "points.txt")
    with open(sdf, "w") as f:
        f.write(record)
    result = subprocess.run([dravin, "surface", "-q", "-j", "1", "--property", prop, sdf,
                             "--points", points, "-o", os.path.join(work, "out.tsv")],
                            capture_output=True, text=True)
    if result.returncode != 0 or not os.path.exists(points):
        return None
    with open(points) as f:
        rows = [[float(v) for v in line.split()] for line in f if line.strip()]
    os.remove(points)
    return rows


def draw(rows, title, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    xs, ys, zs, vs = zip(*rows)
    limit = max(abs(v) for v in vs) or 1.0
    fig = plt.figure(figsize=(6, 6), dpi=100)
    ax = fig.add_subplot(projection="3d")
    dots = ax.scatter(xs, ys, zs, c=vs, cmap="bwr_r", vmin=-limit, vmax=limit, s=2, depthshade=True)
    centre = [sum(c) / len(c) for c in (xs, ys, zs)]
    half = max(max(c) - min(c) for c in (xs, ys, zs)) / 2
    ax.set_xlim(centre[0] - half, centre[0] + half)
    ax.set_ylim(centre[1] - half, centre[1] + half)
    ax.set_zlim(centre[2] - half, centre[2] + half)
    ax.set_axis_off()
    ax.set_title(title, fontsize=9)
    fig.colorbar(dots, ax=ax, shrink=0.6, label="kcal/mol" if "ESP" in title else "potential")
    fig.savefig(path)
    plt.close(fig)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dravin", default="build/cli/dravin")
    parser.add_argument("--sdf", default="../shared/datasets/crystal-dev.sdf")
    parser.add_argument("--records", type=int, nargs="+", default=[1, 5, 17, 51, 120, 300])
    parser.add_argument("--out", default="gallery")
    args = parser.parse_args()
    if not os.path.isfile(args.sdf):
        print(f"{args.sdf} not found; the shared data sets are needed")
        return 1
    records = read_records(args.sdf)
    os.makedirs(args.out, exist_ok=True)
    written = 0
    with tempfile.TemporaryDirectory() as work:
        for number in args.records:
            if not 1 <= number <= len(records):
                continue
            record = records[number - 1]
            name = record.split("\n", 1)[0].strip() or f"record {number}"
            prop = "ESP"
            rows = surface_points(args.dravin, record, prop, work)
            if rows is None:
                prop = "HBP"
                rows = surface_points(args.dravin, record, prop, work)
            if not rows:
                print(f"record {number}: no surface computed")
                continue
            path = os.path.join(args.out, f"surface-{number}-{prop.lower()}.png")
            draw(rows, f"{name} (record {number}): {prop}, {len(rows)} points", path)
            print(f"written: {path}")
            written += 1
    return 0 if written else 1


if __name__ == "__main__":
    sys.exit(main())
