"""The city's two story missions: mission 1's van, its route from the hotel to the shipping
yard, its zones and its distance bar; mission 2's object. (The way out of the yard at mission
1's end is on foot or in the truck parked by the gate.)

Both mission objects start inactive; the mission manager activates one when its offer is
accepted. Everything mission 1 moves or shows (the van, its route, the zones, the end crate,
the distance bar) lives under its mission object, so nothing drives off before the mission
starts and a finished run puts it all away.
"""

import math

from scene_parts import PLAYER_TRIGGER_EXCLUDES, mesh, rect, text, vec

# The van drives on the right: eastbound along z = 105 behind the hotel, south down x = 35,
# east along z = 35, south down x = 105 past the yard's block, in through the yard's gate
# (x = 113, z = -70) and along the lane between the containers to its parking spot.
VAN_LANE = 2.5
VAN_SPEED = 9.0  # m/s: a van in town, easy to keep in sight
VAN_CORNERS = [
    (-10.0, 105.0 - VAN_LANE),       # start: behind the hotel, heading east
    (35.0 - VAN_LANE, 105.0 - VAN_LANE),
    (35.0 - VAN_LANE, 35.0 - VAN_LANE),
    (105.0 - VAN_LANE, 35.0 - VAN_LANE),
    (105.0 - VAN_LANE, -70.0),       # opposite the yard's gate
    (128.0, -70.0),                  # in the lane from the gate
    (134.0, -78.5),                  # between the first and second rows of containers
    (158.0, -78.5),                  # the parking spot at the yard's east end
]
CORNER_RADIUS = 4.0

# Zones: (number, centre, size). Zone 1 is the stop on the street before the yard, zone 2 the
# lane inside the gate, zone 3 the street in front of the gate (the way out), zone 10 the
# van's parking spot, where it is taken off the street.
ZONES = [
    (1, (105.0 - VAN_LANE, -50.0), (9.0, 12.0), "#F5C400"),
    (2, (120.0, -70.0), (8.0, 10.0), "#F08A24"),
    (3, (104.0, -70.0), (8.0, 12.0), "#3FB950"),
    (10, (155.0, -78.5), (6.0, 6.0), None),
]

def rounded_route(corners, radius):
    """The corner points of a polyline with each inner corner replaced by a short arc."""
    points = [corners[0]]
    for k in range(1, len(corners) - 1):
        px, pz = corners[k - 1]
        cx, cz = corners[k]
        nx, nz = corners[k + 1]
        din = (cx - px, cz - pz)
        dout = (nx - cx, nz - cz)
        lin = math.hypot(*din)
        lout = math.hypot(*dout)
        cut = min(radius, lin / 2, lout / 2)
        a = (cx - din[0] / lin * cut, cz - din[1] / lin * cut)
        b = (cx + dout[0] / lout * cut, cz + dout[1] / lout * cut)
        # A quadratic curve from a through the corner to b, sampled at its middle as well.
        mid = (0.25 * a[0] + 0.5 * cx + 0.25 * b[0], 0.25 * a[1] + 0.5 * cz + 0.25 * b[1])
        points += [a, mid, b]
    points.append(corners[-1])
    return points


def van(route_points):
    (x0, z0), (x1, z1) = route_points[0], route_points[1]
    yaw = math.degrees(math.atan2(x1 - x0, z1 - z0))
    length, width = 5.2, 2.1
    wheels = []
    for name, x, z in (("WheelFL", -0.95, 1.6), ("WheelFR", 0.95, 1.6), ("WheelRL", -0.95, -1.6),
                       ("WheelRR", 0.95, -1.6)):
        wheels.append({"name": name, "position": vec(x, 0.4, z), "rotation": [0, 0, 90],
                       "scale": vec(0.8, 0.16, 0.8), "components": [mesh("cylinder", "#1B1B1B")]})
    return {
        "id": "yellowVan", "name": "YellowVan", "position": vec(x0, 0, z0), "rotation": [0, round(yaw, 3), 0],
        "components": [
            # Moved along its route, not driven: it keeps its pace whatever is in the street.
            {"type": "Rigidbody", "mass": 2500, "isKinematic": True, "useGravity": False},
            {"type": "RouteFollower", "circuit": "@vanRoute:WaypointCircuit", "speed": VAN_SPEED, "loop": False},
            {"type": "VanScript"},
        ],
        "children": [
            # The one collider, tagged so the zones know the van.
            {"name": "VanBody", "tag": "YellowVan", "position": vec(0, 1.45, -0.3), "scale": vec(width, 2.1, 4.4),
             "components": [mesh("box", "#F2C811"), {"type": "BoxCollider", "size": [1, 1, 1]}]},
            {"name": "VanCab", "position": vec(0, 1.15, 2.25), "scale": vec(width, 1.5, 0.9),
             "components": [mesh("box", "#F2C811")]},
            {"name": "VanWindscreen", "position": vec(0, 1.55, 2.71), "scale": vec(width - 0.3, 0.6, 0.04),
             "components": [mesh("box", "#2A3440", shadows=False)]},
            {"name": "VanStripe", "position": vec(0, 1.3, -0.3), "scale": vec(width + 0.02, 0.25, 4.3),
             "components": [mesh("box", "#1F1F1F", shadows=False)]},
            {"name": "VanTailLights", "position": vec(0, 0.9, -2.52), "scale": vec(width - 0.3, 0.15, 0.05),
             "components": [mesh("box", "#C0201A", emissive=True, shadows=False)]},
            *wheels,
        ],
    }


def van_route(route_points):
    return {"id": "vanRoute", "name": "VanRoute", "components": [{"type": "WaypointCircuit"}],
            "children": [{"name": f"VanPoint{k}", "position": vec(x, 0, z)} for k, (x, z) in enumerate(route_points)]}


def van_end(route_points):
    """A loose pallet just beyond the parking spot: the van's end point."""
    (px, pz), (ex, ez) = route_points[-2], route_points[-1]
    d = math.hypot(ex - px, ez - pz)
    ahead = 3.0
    x, z = ex + (ex - px) / d * ahead, ez + (ez - pz) / d * ahead
    return {"name": "VanEnd", "position": vec(x, 0.5, z),
            "components": [mesh("box", "#8B5A2B"), {"type": "Rigidbody", "mass": 40},
                           {"type": "BoxCollider", "size": [1, 1, 1]}],
            "scale": [1.2, 1.0, 2.0]}


def zone(number, centre, size, color):
    x, z = centre
    sx, sz = size
    o = {"id": f"mission1Zone{number}", "name": f"Mission1Zone{number}", "position": vec(x, 0, z),
         "active": number in (1, 10),
         "components": [{"type": "BoxCollider", "isTrigger": True, "excludeLayers": PLAYER_TRIGGER_EXCLUDES,
                         "center": [0, 1.5, 0], "size": vec(sx, 3, sz)},
                        {"type": "Mission1Waypoints", "wayPoint": number}]}
    if number == 10:
        o["components"][1]["yellowVan"] = "@yellowVan"
    if color:
        # A painted box on the road and a beacon at its corner: where to go next.
        o["children"] = [
            {"name": "ZoneMarking", "position": [0, 0.05, 0], "scale": vec(sx, 0.04, sz),
             "components": [mesh("box", color, emissive=True, shadows=False)]},
            {"name": "ZoneBeacon", "position": vec(sx / 2 - 0.5, 2.5, sz / 2 - 0.5), "scale": [0.5, 5.0, 0.5],
             "components": [mesh("cylinder", color, emissive=True, shadows=False)]},
        ]
    return o


def distance_bar():
    """The van-distance bar: a thin strip at the top, under the advert banner's row and over
    the sky, so the van up the street stays clear; green while the driver is at a safe
    distance, red when too close or too far."""
    fill = {"id": "mission1DistanceFill", "name": "DistanceFill",
            "components": [rect((0, 0), (0.5, 1), (0, 0.5), (0, 0), (0, 0)),
                           {"type": "Image", "color": "#00FF00", "raycastTarget": False}]}
    bar = {"id": "mission1DistanceSlider", "name": "DistanceSlider",
           "components": [rect((0.5, 1), pivot=(0.5, 1), pos=(0, -84), size=(440, 12)),
                          {"type": "Image", "color": "#000000A0", "raycastTarget": False},
                          {"type": "Slider", "minValue": 0, "maxValue": 100,
                           "fillRect": "@mission1DistanceFill:RectTransform"}],
           "children": [
               fill,
               text("DistanceClose", "TOO CLOSE", 16, "MiddleLeft", "#FFFFFF",
                    rect((0, 0), (0, 1), (1, 0.5), (-8, 0), (110, 0))),
               text("DistanceFar", "TOO FAR", 16, "MiddleRight", "#FFFFFF",
                    rect((1, 0), (1, 1), (0, 0.5), (8, 0), (110, 0))),
           ]}
    return {"name": "Mission1Hud", "components": [{"type": "Canvas", "referenceResolution": [1280, 720, 0],
                                                   "matchWidthOrHeight": 0.5, "sortingOrder": -1}],
            "children": [bar]}


def mission1():
    route_points = rounded_route(VAN_CORNERS, CORNER_RADIUS)
    zones = [zone(n, c, s, col) for n, c, s, col in ZONES]
    fields = {
        "type": "Mission1",
        "distanceSlider": "@mission1DistanceSlider:Slider", "slider": "@mission1DistanceFill:Image",
        "yellowVan": "@yellowVan",
        "gameOverPanel": "@missionFailedPanel", "gamePanel": "@gamePanel", "missionFinishPanel": "@missionFinishPanel",
        "waypoint1": "@mission1Zone1", "waypoint2": "@mission1Zone2", "waypoint3": "@mission1Zone3",
        "missionPanel": "@missionPanel", "playerControlsPanel": "@playerControls",
        "VehicleControlsPanel": "@vehicleControls",
        "missionHeader": "@missionPanelHeader:Text", "missionText": "@missionPanelText:Text",
        "time": "@missionClock:Text", "bestTime": "@missionBest:Text",
        "endTime": "@missionResultTime:Text", "endBestTime": "@missionResultBest:Text",
        "missionCompleteHeader": "@missionResultHeader:Text", "missionCompleteText": "@missionResultText:Text",
        "gameOverText1": "@missionFailedText:Text",
        # The yard's four guards of the mission (the street characters' content).
        **{f"soldier{n}": f"@YardSoldier{n}" for n in range(1, 5)},
    }
    return {"id": "mission1Object", "name": "Mission1Object", "active": False, "components": [fields],
            "children": [van_route(route_points), van(route_points), van_end(route_points), *zones,
                         distance_bar()]}


def mission2():
    return {"id": "mission2Object", "name": "Mission2Object", "active": False, "components": [{
        "type": "Mission2", "lastPlayerSighting": "@lastPlayerSighting",
        "gamePanel": "@gamePanel", "gameOverPanel": "@missionFailedPanel", "missionPanel": "@missionPanel",
        "playerControlsPanel": "@playerControls", "VehicleControlsPanel": "@vehicleControls",
        "missionHeader": "@missionPanelHeader:Text", "missionText": "@missionPanelText:Text",
        "time": "@missionClock:Text", "bestTime": "@missionBest:Text",
        "endTime": "@missionFailedTime:Text", "endBestTime": "@missionFailedBest:Text",
        "missionCompleteHeader": "@missionFailedHeader:Text", "missionCompleteText": "@missionFailedText:Text"}]}


def story_missions():
    """Top-level objects of both story missions."""
    return [mission1(), mission2()]
