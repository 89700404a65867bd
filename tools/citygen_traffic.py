"""The city's traffic: the lane graph of its streets and the object that runs the traffic.

Right-hand traffic on every street, both ways. A lane runs along one street from one crossing
to the next, LANE_OFFSET to the right of the centre line, from STOP_BACK past the crossing it
leaves to its stop line STOP_BACK before the crossing it meets. At a crossing each lane links
to every lane leaving it but the one going back (straight on, left, right); the game drives the
turn as a curve between the two. Crossings are numbered along x, then z; the ones with a
traffic light give their light to the traffic, which shows its phases on it.

    python3 tools/citygen_traffic.py    prints the graph's size
"""

from scene_parts import vec

LANE_OFFSET = 2.3   # [Units: m] centre of a lane from the street's centre line
LANE_HALF_WIDTH = 1.45  # [Units: m] half the widest traffic vehicle (a truck) and a margin
MIN_OFFSET = 0.9    # [Units: m] a lane squeezed nearer the centre line than this is left out
STOP_BACK = 11.0    # [Units: m] a lane's ends from the centre of its crossings (the stop line)
CAR_COUNT = 24      # traffic cars in the city at a time


def footprint_offset(start, end, parked):
    """How far right of the centre line a lane from `start` to `end` may run, past the parked
    vehicles `parked` ((x, z, yaw, width, length) each): the lane keeps LANE_OFFSET unless a
    vehicle at the kerb reaches into it."""
    import math
    (sx, _, sz), (ex, _, ez) = start, end
    length = math.hypot(ex - sx, ez - sz)
    dx, dz = (ex - sx) / length, (ez - sz) / length
    rx, rz = dz, -dx
    offset = LANE_OFFSET
    for x, z, yaw, width, long in parked:
        fx, fz = math.sin(math.radians(yaw)), math.cos(math.radians(yaw))
        corners = [(x + fx * a * long / 2 + fz * b * width / 2, z + fz * a * long / 2 - fx * b * width / 2)
                   for a in (-1, 1) for b in (-1, 1)]
        # The lane's own centre line sits LANE_OFFSET right of the street's: measure from the street's.
        cx, cz = sx - rx * LANE_OFFSET, sz - rz * LANE_OFFSET
        alongs = [(px - cx) * dx + (pz - cz) * dz for px, pz in corners]
        sides = [(px - cx) * rx + (pz - cz) * rz for px, pz in corners]
        # A vehicle overlapping the lane's length (and the turns into and out of it) on its right.
        if max(alongs) < -STOP_BACK or min(alongs) > length + STOP_BACK or max(sides) < 0:
            continue
        offset = min(offset, min(sides) - LANE_HALF_WIDTH)
    return offset


def lane_graph(lines, parked=()):
    """Crossings, lanes (from crossing, to crossing, start, end) and turns (from lane, to lane).
    Lanes squeezed by the parked vehicles run nearer the centre line, or are left out."""
    n = len(lines)
    crossings = [(lines[i], lines[j]) for j in range(n) for i in range(n)]

    def crossing(i, j):
        return j * n + i

    lanes = []  # (from crossing, to crossing, start, end)
    for j in range(n):
        for i in range(n):
            for di, dj in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                ti, tj = i + di, j + dj
                if not (0 <= ti < n and 0 <= tj < n):
                    continue
                ax, az = crossings[crossing(i, j)]
                bx, bz = crossings[crossing(ti, tj)]
                # Right of the heading (+x east, +z north): heading east, the lane is south of the line.
                rx, rz = dj, -di
                ox, oz = rx * LANE_OFFSET, rz * LANE_OFFSET
                start = (ax + di * STOP_BACK + ox, 0.0, az + dj * STOP_BACK + oz)
                end = (bx - di * STOP_BACK + ox, 0.0, bz - dj * STOP_BACK + oz)
                offset = footprint_offset(start, end, parked)
                if offset < MIN_OFFSET:
                    continue
                shift = offset - LANE_OFFSET
                start = (start[0] + rx * shift, 0.0, start[2] + rz * shift)
                end = (end[0] + rx * shift, 0.0, end[2] + rz * shift)
                lanes.append((crossing(i, j), crossing(ti, tj), tuple(round(v, 3) for v in start),
                              tuple(round(v, 3) for v in end)))
    turns = []
    for a, (_, to_a, _, _) in enumerate(lanes):
        for b, (from_b, to_b, _, _) in enumerate(lanes):
            if from_b == to_a and to_b != lanes[a][0] and not turn_blocked(lanes[a], lanes[b], parked):
                turns.append((a, b))
    return crossings, lanes, turns


def turn_blocked(a, b, parked):
    """Whether the curve from lane `a` into lane `b` (as the game draws it) runs into a parked
    vehicle."""
    import math
    (_, _, sa, ea), (_, _, sb, eb) = a, b
    p0, p2 = (ea[0], ea[2]), (sb[0], sb[2])
    da = unit(ea[0] - sa[0], ea[2] - sa[2])
    db = unit(eb[0] - sb[0], eb[2] - sb[2])
    det = da[0] * -db[1] - da[1] * -db[0]
    if abs(det) < 1e-4:
        control = ((p0[0] + p2[0]) / 2, (p0[1] + p2[1]) / 2)
    else:
        wx, wz = p2[0] - p0[0], p2[1] - p0[1]
        t = (wx * -db[1] - wz * -db[0]) / det
        control = (p0[0] + da[0] * t, p0[1] + da[1] * t)
    for k in range(17):
        t = k / 16
        u = 1 - t
        x = u * u * p0[0] + 2 * u * t * control[0] + t * t * p2[0]
        z = u * u * p0[1] + 2 * u * t * control[1] + t * t * p2[1]
        for px, pz, yaw, width, long in parked:
            fx, fz = math.sin(math.radians(yaw)), math.cos(math.radians(yaw))
            along = (x - px) * fx + (z - pz) * fz
            side = (x - px) * fz - (z - pz) * fx
            if abs(along) < long / 2 + LANE_HALF_WIDTH and abs(side) < width / 2 + LANE_HALF_WIDTH:
                return True
    return False


def unit(x, z):
    import math
    n = math.hypot(x, z)
    return x / n, z / n


def traffic(lines, light_ids, parked):
    """The "Traffic" object: the lane graph and the traffic's manager. `light_ids` maps a
    crossing (x, z) to the id of its traffic light; `parked` are the parked vehicles."""
    crossings, lanes, turns = lane_graph(lines, parked)
    assert strongly_connected(lanes, turns), "every lane must reach every other"
    return {
        "id": "traffic", "name": "Traffic",
        "components": [
            {"type": "TrafficLanes",
             "laneStarts": [vec(*s) for _, _, s, _ in lanes],
             "laneEnds": [vec(*e) for _, _, _, e in lanes],
             "laneCrossings": [to for _, to, _, _ in lanes],
             "turnFrom": [a for a, _ in turns],
             "turnTo": [b for _, b in turns],
             "crossings": [vec(x, 0, z) for x, z in crossings],
             "crossingLights": [("@" + light_ids[c]) if c in light_ids else None for c in crossings]},
            {"type": "TrafficManager", "carCount": CAR_COUNT,
             "carTemplates": ["template:Car", "template:CarBlue", "template:CarYellow", "template:Truck"],
             "driverTemplates": [f"template:Pedestrian{k}" for k in range(1, 9)]},
        ],
    }


def strongly_connected(lanes, turns):
    def reach(pairs):
        seen, stack = {0}, [0]
        while stack:
            a = stack.pop()
            for x, y in pairs:
                if x == a and y not in seen:
                    seen.add(y)
                    stack.append(y)
        return seen
    return len(reach(turns)) == len(lanes) == len(reach([(b, a) for a, b in turns]))


if __name__ == "__main__":
    LINES = [-175, -105, -35, 35, 105, 175]
    c, l, t = lane_graph(LINES)
    print(f"{len(c)} crossings, {len(l)} lanes, {len(t)} turns")
