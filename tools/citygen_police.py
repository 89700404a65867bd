"""The police patrol of the city: "PoliceWayPoints1", whose children are the patrol points in
the order the police walk them.

The loop sweeps the city's east-west streets in turn (south to north, alternating direction,
joined by the north-south streets at the ends), then comes back south along the western
street, so every street of the grid is walked or crossed and a policeman starting at the
point nearest his spawn meets the whole city in one round. Points sit on the road's centre
line, at each crossing and half way between, nudged along the street by a few metres so the
police do not all turn on one spot; the road is open navigation mesh with no solid collider.
"""

import random

LINES = [-175, -105, -35, 35, 105, 175]  # the street centre lines, both axes (see citygen.py)


def _vec(x, y, z):
    return [round(x, 3), round(y, 3), round(z, 3)]


def patrol_points(rng):
    points = []
    xs = []
    for a, b in zip(LINES, LINES[1:]):
        xs += [a, (a + b) / 2]
    xs.append(LINES[-1])
    for row, z in enumerate(LINES):
        sweep = xs if row % 2 == 0 else list(reversed(xs))
        for x in sweep:
            # Crossings stay exact (the turn is there); points between crossings move along
            # the street.
            at_crossing = x in LINES
            points.append((x if at_crossing else x + rng.uniform(-6, 6), z))
    # Six rows end the sweep in the west: back south along the western street to close the loop.
    west = LINES[0]
    for a, b in reversed(list(zip(LINES[:-1], LINES[1:]))):
        points.append((west, (a + b) / 2 + rng.uniform(-6, 6)))
        if a != LINES[0]:
            points.append((west, a))
    # The first point of the first row is (west, south): the loop closes there.
    return points


def police_way_points():
    rng = random.Random(1804)
    children = [{"name": f"WayPoint{k}", "position": _vec(x, 0, z)}
                for k, (x, z) in enumerate(patrol_points(rng))]
    return {"name": "PoliceWayPoints1", "children": children}
