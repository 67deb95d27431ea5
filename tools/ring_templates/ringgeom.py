"""Torsion-sequence geometry of rings: symmetry-blind comparison, ring closure
from torsions, Cremer-Pople puckering and conformation names."""

import math

import numpy as np


def wrap(angle):
    """Angle difference wrapped into (-180, 180]."""
    a = (angle + 180.0) % 360.0 - 180.0
    return 180.0 if a == -180.0 else a


def symmetry_images(tors):
    """All sequences describing the same ring conformation: every rotation and
    the reversal of the ring numbering, each also as its mirror image."""
    n = len(tors)
    out = []
    for shift in range(n):
        for reverse in (False, True):
            if reverse:
                seq = [tors[(shift - i) % n] for i in range(n)]
            else:
                seq = [tors[(shift + i) % n] for i in range(n)]
            out.append(seq)
            out.append([-t for t in seq])
    return out


def seq_distance(a, b, metric="max"):
    """Deviation (degrees) of sequence b from sequence a at their best symmetry
    match; metric "max" (largest single deviation) or "rms"."""
    best = 1e9
    for img in symmetry_images(b):
        d = [abs(wrap(x - y)) for x, y in zip(a, img)]
        v = max(d) if metric == "max" else math.sqrt(sum(x * x for x in d) / len(d))
        best = min(best, v)
    return best


def symmetry_ops(tors, tol=8.0):
    """Symmetry operations of a ring conformation read from its torsions.
    Returns a set of tags: ('C', s) rotation about the pseudo axis by s ring
    positions (tau[i+s] = tau[i]); ('S', s) improper rotation (tau[i+s] =
    -tau[i]); ('C2', s) in-plane two-fold axis (tau[s-i] = tau[i]); ('m', s)
    mirror plane through the pseudo axis (tau[s-i] = -tau[i])."""
    n = len(tors)
    ops = set()
    for s in range(1, n):
        if all(abs(wrap(tors[(i + s) % n] - tors[i])) <= tol for i in range(n)):
            ops.add(("C", s))
        if all(abs(wrap(tors[(i + s) % n] + tors[i])) <= tol for i in range(n)):
            ops.add(("S", s))
    for s in range(n):
        if all(abs(wrap(tors[(s - i) % n] - tors[i])) <= tol for i in range(n)):
            ops.add(("C2", s))
        if all(abs(wrap(tors[(s - i) % n] + tors[i])) <= tol for i in range(n)):
            ops.add(("m", s))
    return ops


def point_group(tors, tol=8.0):
    """Point-group label of a ring conformation from its torsion symmetry."""
    ops = symmetry_ops(tors, tol)
    rot = sum(1 for o in ops if o[0] == "C")
    imp = sum(1 for o in ops if o[0] == "S")
    c2 = sum(1 for o in ops if o[0] == "C2")
    mir = sum(1 for o in ops if o[0] == "m")
    order = 1 + rot + imp + c2 + mir
    if order == 1:
        return "C1"
    if order == 2:
        if mir:
            return "Cs"
        if c2:
            return "C2"
        if imp:
            return "Ci"
        return "C2"
    if mir and c2:
        k = order // 4
        return "D%dd" % k if imp else "D%dh" % k
    if mir:
        return "C%dv" % (order // 2)
    if c2:
        return "D%d" % (order // 2)
    if imp:
        return "S%d" % order
    return "C%d" % order


# --- ring closure -----------------------------------------------------------


def place(a, b, c, bond, angle, torsion):
    """Position of atom d with |cd| = bond, angle bcd and torsion abcd
    (radians); plain floats, since numpy is slow on 3-vectors."""
    bx, by, bz = c[0] - b[0], c[1] - b[1], c[2] - b[2]
    inv = 1.0 / math.sqrt(bx * bx + by * by + bz * bz)
    bx, by, bz = bx * inv, by * inv, bz * inv
    ax, ay, az = b[0] - a[0], b[1] - a[1], b[2] - a[2]
    nx, ny, nz = ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx
    inv = 1.0 / math.sqrt(nx * nx + ny * ny + nz * nz)
    nx, ny, nz = nx * inv, ny * inv, nz * inv
    mx, my, mz = ny * bz - nz * by, nz * bx - nx * bz, nx * by - ny * bx
    d0 = -bond * math.cos(angle)
    d1 = bond * math.sin(angle) * math.cos(torsion)
    d2 = bond * math.sin(angle) * math.sin(torsion)
    return (c[0] + d0 * bx + d1 * mx + d2 * nx, c[1] + d0 * by + d1 * my + d2 * ny,
            c[2] + d0 * bz + d1 * mz + d2 * nz)


def build_chain(tors_deg, bonds, angles):
    """Atoms 1..n+3 of a ring built from its torsions: bonds[k] is the length
    of bond k -> k+1, angles[k] the angle at atom k (radians), tors_deg[k] the
    torsion of bond k -> k+1, all 0-based and cyclic. Atoms n..n+2 should
    coincide with atoms 0..2 when the ring closes."""
    n = len(tors_deg)
    th = angles[1]
    x = [(0.0, 0.0, 0.0), (bonds[0], 0.0, 0.0),
         (bonds[0] - bonds[1] * math.cos(th), bonds[1] * math.sin(th), 0.0)]
    for j in range(3, n + 3):
        x.append(place(x[j - 3], x[j - 2], x[j - 1], bonds[(j - 1) % n], angles[(j - 1) % n],
                       math.radians(tors_deg[(j - 2) % n])))
    return x


def closure_residual(tors_deg, bonds, angles):
    n = len(tors_deg)
    x = build_chain(tors_deg, bonds, angles)
    return np.array([x[n + k][i] - x[k][i] for k in range(3) for i in range(3)])


def closure_error(tors_deg, bonds, std_angles_deg, freedom_deg=10.0, starts=4, seed=7):
    """Smallest closure error (A: largest distance of the three re-placed start
    atoms from their first positions) reachable with the given bond lengths
    and every bond angle free within +-freedom of its standard value; returns
    (error, angles_deg). Levenberg-Marquardt over u with angle = standard +
    freedom * sin(u), which keeps the bounds without projection."""
    rng = np.random.default_rng(seed)
    std = np.radians(np.array(std_angles_deg, dtype=float))
    half = math.radians(freedom_deg)
    n = len(tors_deg)

    def resid(u):
        return closure_residual(tors_deg, bonds, std + half * np.sin(u))

    best = (1e9, None)
    for s in range(starts):
        u = np.zeros(n) if s == 0 else rng.uniform(-1.2, 1.2, n)
        lam = 1e-3
        r = resid(u)
        f = r @ r
        for _ in range(150):
            J = np.empty((9, n))
            for k in range(n):
                d = np.zeros(n)
                d[k] = 1e-7
                J[:, k] = (resid(u + d) - r) / 1e-7
            A = J.T @ J
            g = J.T @ r
            improved = False
            for _ in range(10):
                step = np.linalg.solve(A + lam * (np.diag(np.diag(A)) + 1e-9 * np.eye(n)), -g)
                u_new = u + step
                r_new = resid(u_new)
                f_new = r_new @ r_new
                if f_new < f:
                    u, r, f = u_new, r_new, f_new
                    lam = max(lam / 3, 1e-12)
                    improved = True
                    break
                lam *= 5
            if not improved or f < 1e-16:
                break
        err = max(math.sqrt(r[3 * k] ** 2 + r[3 * k + 1] ** 2 + r[3 * k + 2] ** 2)
                  for k in range(3))
        if err < best[0]:
            best = (err, np.degrees(std + half * np.sin(u)))
        if err < 1e-4:
            break
    return best


# --- puckering ---------------------------------------------------------------


def cremer_pople(xyz):
    """Cremer-Pople puckering of ring atoms given in ring order: returns
    (Q, {m: (q_m, phi_m_deg)}, q_half) with q_half the n/2 amplitude of even
    rings (0 for odd ones)."""
    x = np.asarray(xyz, dtype=float)
    n = len(x)
    x = x - x.mean(axis=0)
    j = np.arange(n)
    r1 = (x * np.sin(2 * np.pi * j / n)[:, None]).sum(axis=0)
    r2 = (x * np.cos(2 * np.pi * j / n)[:, None]).sum(axis=0)
    nrm = np.cross(r1, r2)
    nrm /= np.linalg.norm(nrm)
    z = x @ nrm
    amps = {}
    for m in range(2, (n - 1) // 2 + 1):
        qc = math.sqrt(2.0 / n) * (z * np.cos(2 * np.pi * m * j / n)).sum()
        qs = -math.sqrt(2.0 / n) * (z * np.sin(2 * np.pi * m * j / n)).sum()
        amps[m] = (math.hypot(qc, qs), math.degrees(math.atan2(qs, qc)) % 360.0)
    qh = math.sqrt(1.0 / n) * (z * (-1.0) ** j).sum() if n % 2 == 0 else 0.0
    return float(math.sqrt((z * z).sum())), amps, float(qh)


def sign_code(tors):
    """Shape code of a ring without Dale corners (unsaturated medium rings):
    one letter per ring bond, 'e' eclipsed (|t| < 30), 'p' or 'm' gauche to
    anticlinal of positive or negative sign, 'a' antiperiplanar (|t| >= 150),
    in the rotation, direction and mirror image that give the smallest
    sequence, so that symmetry-equivalent forms get one code."""
    def letter(t):
        if abs(t) < 30:
            return "e"
        if abs(t) >= 150:
            return "a"
        return "p" if t > 0 else "m"

    return min("".join(letter(t) for t in img) for img in symmetry_images(tors))


def dale_name(tors):
    """Dale notation of a ring: the numbers of bonds between corner atoms (an
    atom whose two ring bonds are both skew or gauche of the same sign), read
    from the smallest in the direction that gives the smallest sequence."""
    n = len(tors)
    corners = [i for i in range(n)
               if abs(tors[i - 1]) >= 25 and abs(tors[i]) >= 25
               and (tors[i - 1] > 0) == (tors[i] > 0)]
    if len(corners) < 2:
        return sign_code(tors)
    sides = [(corners[(k + 1) % len(corners)] - corners[k]) % n or n
             for k in range(len(corners))]
    cands = []
    m = len(sides)
    for s in range(m):
        cands.append(tuple(sides[(s + i) % m] for i in range(m)))
        cands.append(tuple(sides[(s - i) % m] for i in range(m)))
    best = min(cands)
    return "[" + ",".join(str(v) for v in best) + "]"


def form_name(n, tors, xyz):
    """Conformation name from puckering (3- to 6-rings: Cremer-Pople) or
    symmetry (7- and 8-rings), Dale notation for 9-rings."""
    amax = max(abs(t) for t in tors)
    if n <= 4:
        return "planar" if amax < 8 else "folded"
    if amax < 8:
        return "planar"
    Q, amps, qh = cremer_pople(xyz)
    if n == 5:
        q2, phi = amps[2]
        r = phi % 36.0
        return "envelope" if (r < 9.0 or r > 27.0) else "twist"
    if n == 6:
        q2, phi = amps[2]
        theta = math.degrees(math.atan2(q2, qh))
        if theta > 90:
            theta = 180 - theta
        r = phi % 60.0
        on_grid = r < 15.0 or r > 45.0
        if theta < 22.5:
            return "chair"
        if theta > 67.5:
            return "boat" if on_grid else "tw_boat"
        return "sofa" if on_grid else "half_chair"
    pg = point_group(tors)
    if n == 7:
        q2, _ = amps[2]
        q3, _ = amps[3]
        family = "chair" if q3 >= q2 else "boat"
        if pg == "Cs":
            return family
        if pg == "C2":
            return "tw_" + family
        return "tw_" + family if pg == "C1" else family
    if n == 8:
        names = {"D4d": "crown", "D2d": "boat_boat", "C2v": "chair_chair", "D2": "tw_chair_chair",
                 "S4": "tw_boat", "Cs": "chair_boat", "C2": "tw_chair_boat", "C2h": "chair_chair"}
        if pg in names:
            return names[pg]
        return dale_name(tors)
    return dale_name(tors)
