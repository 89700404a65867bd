"""The street races of the city: each race's mission object with its waypoint gates and its
finish, written into City.json by citygen.py.

A race's gates and finish are direct children of its mission object (inactive until the race
is accepted): the race's reset brings back every child the driven vehicle switched off. Each
gate is a trigger across the whole street, pavements included, with two posts, a banner and
two tall beams of the race's colour, so that a driver sees the next one over the roofs.

Races 1, 3 and 4 follow routes along the street grid, each on streets of its own. A route is
a list of points on the streets' centre lines, driven in order; its gates are spread evenly
along it and the finish closes it. The time allowed is the countdown (15 s for race 1, 10 s
for races 3 and 4) plus 5 s for each gate taken, so a route is laid out to be driven at
speed through its turns and lost by a driver who dawdles or keeps hitting the walls. Race 2
has a single finish on the roof of the multi-storey car park.
"""

import math

from scene_parts import PLAYER_TRIGGER_EXCLUDES, vec

# Street centre lines (both axes), as in citygen.py.
LINES = [-175, -105, -35, 35, 105, 175]

# Across the street, pavements included, and a little beyond.
GATE_WIDTH = 15.0
GATE_HEIGHT = 5.0
GATE_DEPTH = 4.0
BEAM_HEIGHT = 40.0

RACE_COLORS = {1: "#00E5FF", 3: "#FF40F0", 4: "#A6FF2E"}

# Each timed race: its route, as street points in order, from its marker. Race 1 runs from
# the west side down to the southern avenue and across the south of town, race 3 from the
# open ground along the north, down the middle and east to the quay, race 4 from the south
# of town up through the middle to the north-east and back west along the northern avenue.
# No two routes share a stretch of street.
ROUTES = {
    1: [(-140, 35), (-175, 35), (-175, -105), (-105, -105), (-105, -175), (-35, -175), (-35, -35), (105, -35),
        (105, -105), (175, -105), (175, -175), (105, -175)],
    3: [(-140, 125), (-140, 175), (-175, 175), (-175, 105), (-105, 105), (-105, 175), (35, 175), (35, 35),
        (175, 35), (175, 105)],
    4: [(35, -140), (35, -175), (105, -175), (105, -105), (35, -105), (35, 35), (-105, 35), (-105, 105),
        (175, 105), (175, 175), (35, 175)],
}
WAYPOINTS = {1: 13, 3: 12, 4: 13}
# Points a driver passes on the way from a route point to the next, to keep clear of a car
# parked in the road.
VIA = {}

# Race 2's finish: on the car park's roof, in the corner farthest from the last ramp.
CARPARK_BLOCK = (1, 1)


def mesh(shape, color, emissive=True):
    """A race's marks glow and cast no shadow, and say so in the file."""
    return {"type": "MeshRenderer", "mesh": shape, "color": color, "emissive": emissive, "castShadows": False}


def gate_distances(n):
    """How far along the route each gate stands. They are spread evenly, but the first comes
    sooner, so a driver who reaches the marker facing the wrong way can still turn round."""
    length = route_length(ROUTES[n])
    count = WAYPOINTS[n]
    first = 0.6 * length / (count + 1)
    step = (length - first) / count
    return [first + k * step for k in range(count)]


def route_length(points):
    return sum(math.dist(a, b) for a, b in zip(points, points[1:]))


def point_along(points, distance):
    """The point `distance` metres along the route, and the heading (degrees, 0 = +z) there."""
    for a, b in zip(points, points[1:]):
        leg = math.dist(a, b)
        if distance <= leg or b == points[-1]:
            t = min(1.0, distance / leg) if leg > 0 else 0.0
            heading = math.degrees(math.atan2(b[0] - a[0], b[1] - a[1]))
            return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t), heading
        distance -= leg
    raise ValueError("empty route")


def gate(name, tag, position, heading, color, finish=False, width=GATE_WIDTH):
    """A trigger across the street with posts, a banner and two beams; visuals only, so a
    car driving through never hits any of it."""
    half = width / 2
    banner_color = "#FFFFFF" if finish else color
    children = [
        {"name": "PostL", "position": vec(-half, GATE_HEIGHT / 2, 0), "scale": vec(0.35, GATE_HEIGHT, 0.35),
         "components": [mesh("cylinder", "#E8E8E8", emissive=False)]},
        {"name": "PostR", "position": vec(half, GATE_HEIGHT / 2, 0), "scale": vec(0.35, GATE_HEIGHT, 0.35),
         "components": [mesh("cylinder", "#E8E8E8", emissive=False)]},
        {"name": "Banner", "position": vec(0, GATE_HEIGHT + 0.5, 0), "scale": vec(width, 1.0, 0.25),
         "components": [mesh("box", banner_color)]},
        {"name": "BeamL", "position": vec(-half, GATE_HEIGHT + BEAM_HEIGHT / 2, 0),
         "scale": vec(0.6, BEAM_HEIGHT, 0.6), "components": [mesh("cylinder", color)]},
        {"name": "BeamR", "position": vec(half, GATE_HEIGHT + BEAM_HEIGHT / 2, 0),
         "scale": vec(0.6, BEAM_HEIGHT, 0.6), "components": [mesh("cylinder", color)]},
        {"name": "Line", "position": vec(0, 0.03, 0), "scale": vec(width / 10, 1, 0.08),
         "components": [mesh("plane", color)]},
    ]
    if finish:
        # A chequered band under the banner.
        for k in range(10):
            children.append({"name": f"Check{k}",
                             "position": vec(-half + width * (k + 0.5) / 10, GATE_HEIGHT - 0.25, 0),
                             "scale": vec(width / 10, 0.5, 0.2),
                             "components": [mesh("box", "#111111" if k % 2 else "#F5F5F5")]})
    o = {"name": name, "position": vec(position[0], 0, position[1]), "rotation": vec(0, heading, 0),
         "components": [{"type": "BoxCollider", "isTrigger": True, "excludeLayers": PLAYER_TRIGGER_EXCLUDES,
                         "center": vec(0, GATE_HEIGHT / 2, 0),
                         "size": vec(width, GATE_HEIGHT, GATE_DEPTH)}],
         "children": children}
    if tag:
        o["tag"] = tag
    return o


def race_fields():
    """The scene references every race component takes: the HUD's panels and labels."""
    return {
        "gamePanel": "@gamePanel", "missionFinishPanel": "@missionFinishPanel", "missionPanel": "@missionPanel",
        "playerControlsPanel": "@playerControls", "vehicleControlsPanel": "@vehicleControls",
        "missionHeader": "@missionPanelHeader:Text", "missionText": "@missionPanelText:Text",
        "time": "@missionClock:Text", "bestTime": "@missionBest:Text", "endTime": "@missionResultTime:Text",
        "endBestTime": "@missionResultBest:Text", "missionCompleteHeader": "@missionResultHeader:Text",
        "missionCompleteText": "@missionResultText:Text",
    }


def timed_race(n):
    points = ROUTES[n]
    length = route_length(points)
    color = RACE_COLORS[n]
    children = []
    # Gates spread along the route; the finish closes it.
    for k, d in enumerate(gate_distances(n)):
        position, heading = point_along(points, d)
        children.append(gate(f"Race{n}Waypoint{k + 1:02d}", f"Race{n}Waypoint", position, heading, color))
    position, heading = point_along(points, length)
    children.append(gate(f"Race{n}Finish", None, position, heading, color, finish=True))
    fields = race_fields()
    fields["mainCamera"] = "@mainCamera"
    fields["gameOverPanel"] = "@missionFailedPanel"
    return {"id": f"race{n}Mission", "name": f"Race{n}Mission", "active": False,
            "components": [dict({"type": f"Race{n}"}, **fields)], "children": children}


def carpark_race(block_bounds):
    x0, x1, z0, z1 = block_bounds(*CARPARK_BLOCK)
    cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
    # The roof's top is at 8 m; the last ramp comes up on the east side and turns onto the
    # roof along its north wall: the finish stands across that lane, past the turn.
    finish = gate("Race2Finish", None, (cx + 8, cz + 21), 270, "#FFD400", finish=True, width=9.0)
    finish["position"][1] = 8.0
    return {"id": "race2Mission", "name": "Race2Mission", "active": False,
            "components": [dict({"type": "Race2"}, **race_fields())], "children": [finish]}


def races(block_bounds):
    """The four races' mission objects, and the references the mission manager takes."""
    objects = [timed_race(1), carpark_race(block_bounds), timed_race(3), timed_race(4)]
    manager_fields = {f"race{n}": f"@race{n}Mission:Race{n}" for n in (1, 2, 3, 4)}
    return objects, manager_fields


def drive_targets(n):
    """The points a driver aims for in order: the route's turns and its gates, by distance
    along the route (for scenarios that drive a race)."""
    points = ROUTES[n]
    length = route_length(points)
    marks = []
    along = 0.0
    for a, b in zip(points, points[1:]):
        for via in VIA.get(n, {}).get(a, []):
            marks.append((along + math.dist(a, via), list(via), "turn"))
        along += math.dist(a, b)
        marks.append((along, list(b), "turn"))
    for k, d in enumerate(gate_distances(n)):
        marks.append((d, list(point_along(points, d)[0]), f"Race{n}Waypoint{k + 1:02d}"))
    marks.sort(key=lambda m: m[0])
    # A turn right where a gate stands is one target.
    targets = []
    for d, p, kind in marks:
        if targets and math.dist(targets[-1][1], p) < 1.0:
            if kind != "turn":
                targets[-1] = (d, p, kind)
            continue
        targets.append((d, p, kind))
    targets[-1] = (length, list(points[-1]), f"Race{n}Finish")
    # On through the finish: a driver does not stop short of it.
    (ax, az), (bx, bz) = points[-2], points[-1]
    leg = math.dist(points[-2], points[-1])
    targets.append((length + 20, [bx + (bx - ax) / leg * 20, bz + (bz - az) / leg * 20], "turn"))
    return [{"point": p, "name": kind} for _, p, kind in targets]


def carpark_targets(block_bounds):
    """The way up the car park: the first ramp on the west side to deck 1, across the deck to
    the east landing, up the second ramp and west onto the roof to the finish."""
    x0, x1, z0, z1 = block_bounds(*CARPARK_BLOCK)
    cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
    points = [(cx - 23, cz - 22), (cx - 23, cz + 8), (cx - 14, cz + 12), (cx - 4, cz + 8), (cx + 10, cz - 12),
              (cx + 16, cz - 14), (cx + 23, cz - 9), (cx + 23, cz + 20), (cx + 14, cz + 22)]
    targets = [{"point": list(p), "name": "turn"} for p in points]
    targets.append({"point": [cx + 8, cz + 21], "name": "Race2Finish"})
    return targets


if __name__ == "__main__":
    import json
    import sys
    json.dump({f"Race{n}": {"start": list(ROUTES[n][0]), "length": route_length(ROUTES[n]),
                            "targets": drive_targets(n)} for n in ROUTES} | {
        "Race2": {"start": [-93, -95], "length": 0, "targets": carpark_targets(
            lambda i, j: (LINES[i] + 8, LINES[i + 1] - 8, LINES[j] + 8, LINES[j + 1] - 8))}}, sys.stdout, indent=1)
