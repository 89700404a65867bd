#!/usr/bin/env python3
"""Writes the city's content: content/scenes/City.json, content/scenes/Title.json and the
templates the city uses (cars, trucks, police, money, shot effects, traffic lights).

The output is committed, so building the game needs no Python; run this after changing the
layout:  python3 tools/citygen.py  (--out DIR writes DIR/scenes and DIR/templates instead)
Every file it writes is its own: a change goes into this script (or the modules it builds
from), never into the written file, and a test checks that the committed files are what it
writes. It reads content/templates/Humanoid.json, the skeleton, which is written by hand.

Layout, seen from above (+x east, +z north), about 400 m across:
  - a 6 x 6 grid of streets (10 m of road, 3 m of pavement each side) at x, z = -175 ...
    175, 70 m apart, leaving 5 x 5 blocks;
  - water along the east side (x > 200), behind an open quay;
  - the hotel with its forecourt (block 2,3), the fenced shipping yard by the water
    (block 4,1), the multi-storey car park with ramps to its roof (block 1,1), open ground
    for races (blocks 0,3 and 0,4), and buildings of varied heights everywhere else;
  - a traffic light at every inner crossing.
Everything is placed from a fixed seed, so the files only change when this script does.
"""

import argparse
import json
import os
import random

import citygen_people
from citygen_blocks import (LINES, PLAYER_START, ROAD_HALF, block_bounds, buildings, car_park, hotel, open_ground,
                            shipping_yard, streets)
from citygen_hud import CAMERA_BLOCKERS, hud
from citygen_police import police_template, police_way_points
from citygen_story_missions import story_missions
from citygen_races import races
from citygen_traffic import traffic
from scene_parts import (CAR_BUILD, CAR_TUNING, PLAYER_TRIGGER_EXCLUDES, box_span, button, car_cabin, image, mesh,
                         panel, rect, text, vec, vehicle, vehicle_controller)

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SCENES = os.path.join(ROOT, "content", "scenes")
TEMPLATES = os.path.join(ROOT, "content", "templates")

HOTEL = (2, 3)
YARD = (4, 1)
CARPARK = (1, 1)
OPEN_GROUND = {(0, 3), (0, 4)}


# ---- templates --------------------------------------------------------------------------

# The player's arrow on the map: on him, and on a car while he drives it.
PLAYER_MAP_MARKER = {"type": "MapMarker", "arrow": True, "color": "#FFE14D", "size": 13, "onlyWithTag": "Player",
                     "order": 10}


def car_template(name, body_color, truck=False):
    """A drivable vehicle: body and cabin colliders, wheels, the entry zone, "DoorSpawn"."""
    if truck:
        build = {"length": 7.5, "width": 2.5, "body_h": 1.6, "wheel_r": 0.5}
        controller = vehicle_controller({"mass": 4500, "motorForce": 16000, "brakeForce": 36000, "maxSpeed": 100,
                                         "maxSteerAngle": 28, "highSpeedSteerAngle": 6, "wheelRadius": 0.5,
                                         "suspensionRestLength": 0.35, "driveWheels": "Rear"}, enabled=False)
        cabin = {"name": "Cabin", "position": vec(0, 2.3, 2.6), "scale": vec(2.4, 1.6, 2.0),
                 "components": [mesh("box", body_color), {"type": "BoxCollider", "size": [1, 1, 1]}]}
        cargo = {"name": "Cargo", "position": vec(0, 2.8, -1.0), "scale": vec(2.5, 2.6, 5.2),
                 "components": [mesh("box", "#D9D4C7"), {"type": "BoxCollider", "size": [1, 1, 1]}]}
        parts = [cabin, cargo]
        zone = [6.5, 3.0, 9.5]
    else:
        build = CAR_BUILD
        controller = vehicle_controller(CAR_TUNING, enabled=False)
        parts = [car_cabin()]
        zone = [5.5, 2.5, 6.5]
    return vehicle(
        {"name": name, "tag": "Vehicle"}, body_color, build, controller, parts, truck=truck,
        extra_components=[
            # While driven, people in its way are knocked down or pushed aside.
            {"type": "KnockDown"},
            # On the map while the player drives it (the car carries his tag then).
            dict(PLAYER_MAP_MARKER),
        ],
        extra_children=[
            # Where the player stands after getting out: beside the driver's door.
            {"name": "DoorSpawn", "position": vec(-(build["width"] / 2 + 1.1), 0.05, 0.3)},
            # Walking in here offers the car (the player's trigger selects the parent).
            {"name": "EntryZone", "position": vec(0, zone[1] / 2, 0),
             # Only the player's trigger looks for it.
             "components": [{"type": "BoxCollider", "isTrigger": True, "excludeLayers": PLAYER_TRIGGER_EXCLUDES,
                             "size": zone}]},
        ])


def pickup_zone():
    """The VehicleCollider volume: under the chassis, so it meets pickups the car drives over
    and never the player standing beside it. Its floor stays 0.2 m clear of the road even with
    the springs compressed, so the ground never enters or leaves it."""
    return {"name": "PickupZone", "position": [0, 0.5, 0],
            "components": [{"type": "BoxCollider", "isTrigger": True, "excludeLayers": PLAYER_TRIGGER_EXCLUDES,
                            "size": [1.5, 0.6, 3.4]},
                           {"type": "VehicleCollider"}]}


def money_template():
    return {
        "name": "Money",
        "components": [
            {"type": "SphereCollider", "isTrigger": True, "excludeLayers": PLAYER_TRIGGER_EXCLUDES, "radius": 0.7},
            {"type": "MoneyScript"},
        ],
        "children": [
            {"name": "Note", "rotation": [0, 30, 0], "scale": [0.5, 0.08, 0.26],
             "components": [mesh("box", "#3CC46A", emissive=True, shadows=False)]},
            {"name": "NoteTop", "position": [0, 0.09, 0], "rotation": [0, -20, 0], "scale": [0.5, 0.08, 0.26],
             "components": [mesh("box", "#2FA257", emissive=True, shadows=False)]},
        ],
    }


def effect_templates():
    """Shot effects. Each removes itself through `Bullet`: at its first contact, else after
    10 s. The tracer, flash and cartridge fall and go at the ground within about half a
    second; the hole and the sound stay their 10 s."""
    def falling(name, parts, radius):
        # Rays pass through them.
        return {"name": name, "layer": "Ignore Raycast", "components": [
            {"type": "Rigidbody", "mass": 0.02, "drag": 0.1},
            {"type": "SphereCollider", "radius": radius},
            {"type": "Bullet"}] + parts}
    tracer = falling("BulletLine", [{"type": "LineRenderer", "points": [[0, 0, 0], [0, 0, 60]], "width": 0.03,
                                     "color": "#FFE9A0"}], 0.02)
    flash = falling("MuzzleFlash", [], 0.02)
    flash["children"] = [{"name": "Flash", "scale": [0.18, 0.18, 0.3],
                          "components": [mesh("sphere", "#FFC845", emissive=True, shadows=False)]}]
    cartridge = falling("Cartridge", [], 0.015)
    cartridge["children"] = [{"name": "Case", "rotation": [0, 0, 90], "scale": [0.015, 0.02, 0.015],
                              "components": [mesh("cylinder", "#C9A13B")]}]
    hole = {"name": "BulletHole", "components": [{"type": "Bullet"}], "children": [
        {"name": "Mark", "position": [0, 0, 0.01], "rotation": [90, 0, 0], "scale": [0.012, 1, 0.012],
         "components": [mesh("plane", "#111111", shadows=False)]}]}
    sound = {"name": "BulletSound", "components": [
        {"type": "AudioSource", "clip": "gunshot", "volume": 0.8, "spatialBlend": 1, "minDistance": 3},
        {"type": "Bullet"}]}
    waypoint = {"name": "WaypointSound", "components": [
        {"type": "AudioSource", "clip": "waypoint", "volume": 1}, {"type": "Bullet"}]}
    return [tracer, flash, cartridge, hole, sound, waypoint]


def traffic_light_template():
    return {
        "name": "TrafficLight",
        "components": [
            # Stands until something hits it, then falls (its gravity is switched on).
            {"type": "Rigidbody", "mass": 60, "useGravity": False, "centerOfMass": [0, 2, 0]},
            {"type": "BoxCollider", "center": [0, 2.1, 0], "size": [0.25, 4.2, 0.25]},
            {"type": "TrafficLight"},
        ],
        "children": [
            {"name": "Pole", "position": [0, 2.1, 0], "scale": [0.18, 4.2, 0.18], "components": [mesh("box", "#3A3D42")]},
            {"name": "Head", "position": [0, 4.0, 0.15], "scale": [0.35, 1.0, 0.3], "components": [mesh("box", "#202226")]},
            {"name": "Red", "position": [0, 4.3, 0.31], "scale": [0.2, 0.2, 0.02],
             "components": [mesh("box", "#E53935", emissive=True, shadows=False)]},
            {"name": "Amber", "position": [0, 4.0, 0.31], "scale": [0.2, 0.2, 0.02],
             "components": [mesh("box", "#6B5216", shadows=False)]},
            {"name": "Green", "position": [0, 3.7, 0.31], "scale": [0.2, 0.2, 0.02],
             "components": [mesh("box", "#1E4D2B", shadows=False)]},
        ],
    }


def traffic_lights():
    objs = []
    for a in LINES[1:-1]:
        for b in LINES[1:-1]:
            corner = ROAD_HALF + 1.2
            objs.append({"id": light_id(a, b), "name": "TrafficLight", "template": "TrafficLight",
                         "position": vec(a + corner, 0, b - corner), "rotation": [0, 180, 0]})
    return objs


def light_id(a, b):
    """The id of the traffic light at the crossing of the streets x = a and z = b."""
    return f"trafficLight_{a}_{b}".replace("-", "m")


def parked_footprints():
    """(x, z, yaw, width, length) of each parked vehicle: the traffic's lanes keep clear of them."""
    return [(pos[0], pos[2], yaw, 2.5 if template == "Truck" else 1.8, 7.5 if template == "Truck" else 4.3)
            for _, template, pos, yaw, _ in PARKED]


def vehicles():
    """Parked along the kerbs; Car1 waits for the slice's walk."""
    objs = []
    for name, template, pos, yaw, with_collector in PARKED:
        o = {"id": name.lower(), "name": name, "template": template, "position": vec(*pos),
             "rotation": [0, yaw, 0]}
        if with_collector:
            o["children"] = [pickup_zone()]
        objs.append(o)
    return objs


PARKED = [
        ("Car1", "Car", (132.0, 0, -38.6), 90, True),    # the slice's car, heading east to the quay
        ("Car2", "Car", (-28.0, 0, 31.5), 0, False),
        ("Car3", "CarBlue", (38.6, 0, 62.0), 180, True),
        ("Car4", "CarYellow", (-101.4, 0, -40.0), 0, False),   # by the car park
        ("Car5", "CarBlue", (-150.0, 0, 101.4), 90, False),     # by the open ground
        ("Truck1", "Truck", (101.0, 0, -80.0), 0, False),       # at the shipping yard
        ("Truck2", "Truck", (10.0, 0, 108.8), 90, False),       # behind the hotel
]


def money_pickups(rng):
    # Two on the slice's walk, the rest on pavements about town.
    spots = [(116.0, -36.0), (124.0, -36.0)]
    while len(spots) < 16:
        line = rng.choice(LINES[1:-1])
        along = rng.uniform(-170, 170)
        side = rng.choice([-1, 1]) * (ROAD_HALF + 1.5)
        spots.append((line + side, along) if rng.random() < 0.5 else (along, line + side))
    return [{"name": "Money(Clone)", "template": "Money", "position": vec(x, 0.6, z)} for x, z in spots]


MISSION_MARKERS = [
    # id, position: each where its mission starts.
    ("Race1", (-140.0, 0, 40.0)),    # open ground
    ("Race2", (-93.0, 0, -95.0)),    # the foot of the car park's first ramp
    ("Race3", (-140.0, 0, 125.0)),   # open ground, north
    ("Race4", (35.0, 0, -140.0)),    # the south of town
    ("Mission1", (0.0, 0, 59.0)),    # the hotel forecourt, by the canopy
    ("Mission2", (70.0, 0, -35.0)),  # a back street in the middle of town
]

POLICE_SPAWNS = [(35.0, -105.0), (-35.0, 35.0), (105.0, 105.0), (-105.0, -105.0), (-175.0, 35.0)]


def markers():
    children = []
    for mission, (x, y, z) in MISSION_MARKERS:
        children.append({
            "name": mission, "tag": "Mission", "position": vec(x, y, z),
            "components": [{"type": "BoxCollider", "isTrigger": True, "excludeLayers": PLAYER_TRIGGER_EXCLUDES,
                            "center": [0, 1.5, 0], "size": [4, 3, 4]},
                           {"type": "MapMarker", "color": "#FFC400", "size": 8, "keepInView": True, "order": 1}],
            "children": [
                {"name": "Ring", "position": [0, 0.04, 0], "scale": [4, 0.05, 4],
                 "components": [mesh("cylinder", "#F5C400", emissive=True, shadows=False)]},
                {"name": "Beacon", "position": [0, 3.0, 0], "scale": [0.6, 3.0, 0.6],
                 "components": [mesh("cylinder", "#FFD84D", emissive=True, shadows=False)]},
            ]})
    return {"id": "missionPoints", "name": "MissionPoints", "children": children}


# ---- the player and the game's objects --------------------------------------------------------

def load_json_with_comments(path):
    lines = [line for line in open(path) if not line.lstrip().startswith("//")]
    return json.loads("".join(lines))


def without_colliders(o):
    """A copy of an object tree with its colliders taken off."""
    copy = dict(o)
    if "components" in o:
        copy["components"] = [c for c in o["components"] if not c["type"].endswith("Collider")]
        if not copy["components"]:
            del copy["components"]
    if "children" in o:
        copy["children"] = [without_colliders(c) for c in o["children"]]
    return copy


def player_skeleton():
    """The humanoid skeleton's bones and meshes for the player, without the body-part
    colliders: the player's contact trigger hears every collider of the player, and arms and
    legs swinging in and out of an entry zone would show and hide the enter button every
    step. The capsule is the player's one collider."""
    humanoid = load_json_with_comments(os.path.join(TEMPLATES, "Humanoid.json"))
    return [without_colliders(c) for c in humanoid.get("children", [])]


def player():
    px, py, pz = PLAYER_START
    return {
        "id": "player", "name": "Player", "tag": "Player",
        "position": vec(px, py, pz), "rotation": [0, 90, 0],
        "components": [
            {"type": "Rigidbody", "mass": 70, "freezeRotation": True, "angularDrag": 0.05},
            {"type": "CapsuleCollider", "center": [0, 0.9, 0], "radius": 0.3, "height": 1.8},
            {"type": "Animator", "controller": "player", "applyRootMotion": True},
            {"type": "CharMove", "stationaryTurnSpeed": 20, "movingTurnSpeed": 20},
            {"type": "UserInput", "normalViewX": 0.45, "normalViewY": 1.55, "normalViewZ": -3.2,
             "aimViewX": 0.55, "aimViewY": 1.5, "aimViewZ": -1.6, "rotationOn": False,
             "spine": "@playerSpine", "bulletSpawnPoint": "@muzzle", "cartridgeSpawnPoint": "@cartridgePoint",
             "bulletHolePrefab": "template:BulletHole", "bulletSoundPrefab": "template:BulletSound",
             "bulletLinePrefab": "template:BulletLine", "muzzleFlashPrefab": "template:MuzzleFlash",
             "cartridgePrefab": "template:Cartridge"},
            {"type": "DonePlayerHealth", "health": 100, "deathClip": "death"},
            dict(PLAYER_MAP_MARKER),
            {"type": "ThirdPersonShooter", "bulletSpawnPoint": "@muzzle", "cartridgeSpawnPoint": "@cartridgePoint",
             "rifle": "@rifle", "enterVehicleBtn": "@enterVehicleButton", "cameraPoint": "@cameraPivot",
             "bulletLinePrefab": "template:BulletLine", "muzzleFlashPrefab": "template:MuzzleFlash",
             "bulletHolePrefab": "template:BulletHole", "cartridgePrefab": "template:Cartridge",
             "bulletSoundPrefab": "template:BulletSound", "missionManager": "@missionManager",
             "gameOverPanel": "@gameOverPanel", "gamePanel": "@gamePanel", "playerControlsPanel": "@playerControls",
             "vehicleControlsPanel": "@vehicleControls", "gameManager": "@gameManager"},
        ],
        "children": player_skeleton() + [
            # The rifle, held at the right shoulder; shown only while aiming.
            {"id": "rifle", "name": "Rifle", "active": False, "position": [0.2, 1.38, 0.25], "children": [
                {"name": "RifleBody", "scale": [0.06, 0.09, 0.75], "components": [mesh("box", "#222222")]},
                {"name": "RifleStock", "position": [0, -0.06, -0.3], "scale": [0.05, 0.12, 0.2],
                 "components": [mesh("box", "#5A3A22")]},
                # The laser sight, from the muzzle along the shot's line.
                {"name": "LaserSight", "position": [0, 0.02, 0.45],
                 "components": [{"type": "LineRenderer", "points": [[0, 0, 0], [0, 0, 1]], "width": 0.03,
                                 "color": "#FF2A1AE0"},
                                {"type": "LaserSight"}]},
            ]},
            # Shots leave from the muzzle, straight ahead of the player at shoulder height.
            {"id": "muzzle", "name": "Muzzle", "position": [0.2, 1.4, 0.7]},
            {"id": "cartridgePoint", "name": "CartridgePoint", "position": [0.28, 1.4, 0.2]},
            # Stands in for the spine in the aim bend (the skeleton's own spine is animated).
            {"id": "playerSpine", "name": "AimSpine", "position": [0, 1.2, 0]},
        ],
    }


def camera_rig():
    px, py, pz = PLAYER_START
    return {
        "name": "CameraRig", "position": vec(px, py, pz), "rotation": [0, 90, 0],
        "components": [{"type": "FreeCameraLook", "target": "@player", "lookAngle": 90, "moveSpeed": 12,
                        "turnSpeed": 1.5, "turnSmoothing": 0.1,
                        # No constant part: the view turns by how far the finger is from where
                        # it went down (200 px: 100 degrees a second), so a tap on a button
                        # on the right half does not jerk the view.
                        "xSpeed": 0, "ySpeed": 0, "mouseDiffDividerX": 3, "mouseDiffDividerY": 4},
                       {"type": "RigCatchUp", "snapDistance": 6}],
        "children": [
            {"id": "cameraPivot", "name": "Pivot", "children": [
                {"id": "mainCamera", "name": "MainCamera", "tag": "MainCamera", "position": [0.45, 1.55, -3.2],
                 "components": [{"type": "Camera", "fieldOfView": 60, "depth": 0, "farClipPlane": 900},
                                {"type": "AudioListener"},
                                # Over the shoulder while aiming, before the walls pull it in.
                                {"type": "AimFraming", "shooter": "@player:ThirdPersonShooter"},
                                {"type": "CameraCollision", "target": "@player", "lookHeight": 1.5, "radius": 0.25,
                                 "layerMask": CAMERA_BLOCKERS}]},
            ]},
        ],
    }


def game_objects():
    spawns = [{"id": f"policeSpawn{k}", "name": f"PoliceSpawn{k}", "position": vec(x, 0, z)}
              for k, (x, z) in enumerate(POLICE_SPAWNS)]
    return [
        {"name": "TouchScript", "components": [{"type": "TouchScript"}]},
        # The game manager parks the player at (0, -10, 0) while driving, under the ground: a
        # walled pit to stand in there. The on-foot controls read the same stick as the car,
        # so the parked body walks about; in the pit it cannot fall the whole drive.
        {"name": "CharacterHidePit", "children": [
            box_span("PitFloor", -4, 4, -10.5, -10, -4, 4, "#000000"),
            box_span("PitWallN", -4, 4, -10, -7.5, 4, 4.5, "#000000"),
            box_span("PitWallS", -4, 4, -10, -7.5, -4.5, -4, "#000000"),
            box_span("PitWallE", 4, 4.5, -10, -7.5, -4.5, 4.5, "#000000"),
            box_span("PitWallW", -4.5, -4, -10, -7.5, -4.5, 4.5, "#000000"),
        ]},
        {"id": "lastPlayerSighting", "name": "LastPlayerSighting", "tag": "LastPlayerSighting",
         "components": [{"type": "DoneLastPlayerSighting", "musicFadeSpeed": 1},
                        {"type": "AudioSource", "clip": "city_music", "loop": True, "volume": 0.35}],
         "children": [{"name": "secondaryMusic", "components": [
             {"type": "AudioSource", "clip": "panic_music", "loop": True, "volume": 0}]}]},
        {"id": "gameManager", "name": "GameManager", "components": [
            {"type": "GameManager", "player": "@player", "Thecamera": "@drivingCamera",
             "enterVehicleButton": "@enterVehicleButton", "vehicleControls": "@vehicleControls",
             "playerControls": "@playerControls", "gameOverPanel": "@gameOverPanel", "pausePanel": "@pausePanel",
             "moneyText": "@moneyText:Text", "policePrefab": "template:Police",
             "policeSpawn": [f"@policeSpawn{k}" for k in range(len(POLICE_SPAWNS))], "maxSpawn": 8}],
         "children": spawns},
        police_way_points(),
        {"id": "missionManager", "name": "MissionManager", "components": [
            {"type": "MissionManager", "player": "@player", "mainCamera": "@mainCamera",
             "missionStartPanel": "@missionStartPanel", "playerControlsPanel": "@playerControls",
             "VehicleControlsPanel": "@vehicleControls", "missionFinishPanel": "@missionFinishPanel",
             "gameOverPanel": "@missionFailedPanel", "gamePanel": "@gamePanel", "missionPanel": "@missionPanel",
             "missionPoints": "@missionPoints", "lastPlayerSighting": "@lastPlayerSighting",
             "missionHeader": "@missionHeader:Text", "missionText": "@missionText:Text",
             "mission1": "@mission1Object", "mission2": "@mission2Object",
             "waypointSoundPrefab": "template:WaypointSound", "gameManager": "@gameManager",
             **races(block_bounds)[1]}]},
    ]


def scenery(rng):
    """The static world: streets, the blocks and the traffic lights, drawn from `rng` in a
    fixed order (the level scenes draw it from the City's seed, so they stand in the same
    streets)."""
    env = streets()
    for i in range(5):
        for j in range(5):
            if (i, j) == HOTEL:
                env += hotel(i, j)
            elif (i, j) == YARD:
                env += shipping_yard(rng, i, j)
            elif (i, j) == CARPARK:
                env += car_park(i, j)
            elif (i, j) in OPEN_GROUND:
                env += open_ground(rng, i, j)
            else:
                env += buildings(rng, i, j)
    return [{"name": "City", "children": env}, {"name": "TrafficLights", "children": traffic_lights()}]


def city(rng):
    objects = []
    objects += game_objects()
    objects.append(player())
    objects.append(camera_rig())
    world = scenery(rng)
    objects += world
    # Vehicles and pickups are top-level: the rules of the game read the root of a collider's
    # object (a vehicle's tag, a pickup's name), and a folder above them would be that root.
    objects += vehicles()
    objects += money_pickups(rng)
    objects.append(markers())
    objects += story_missions()
    objects += races(block_bounds)[0]
    objects.append(hud())
    objects += citygen_people.street_characters(world[0]["children"], LINES, block_bounds(*YARD))
    # Last, so that everything above is made and started in the order it always was.
    objects.append(traffic(LINES, {(a, b): light_id(a, b) for a in LINES[1:-1] for b in LINES[1:-1]},
                           parked_footprints()))
    return objects


def has_mesh(o):
    return any(c["type"] == "MeshRenderer" for c in o.get("components", [])) or any(
        has_mesh(c) for c in o.get("children", []))


def drawn_only(o):
    """A copy of a city object without its physics and scripts: scenery for the title."""
    keep = [c for c in o.get("components", []) if c["type"] == "MeshRenderer"]
    copy = {k: v for k, v in o.items() if k not in ("components", "children", "id")}
    if keep:
        copy["components"] = keep
    if "children" in o:
        copy["children"] = [drawn_only(c) for c in o["children"]]
    return copy


def title(rng):
    scenery = streets()
    for i in range(5):
        for j in range(5):
            if (i, j) == HOTEL:
                scenery += hotel(i, j)
            elif (i, j) == YARD:
                scenery += shipping_yard(rng, i, j)
            elif (i, j) == CARPARK:
                scenery += car_park(i, j)
            elif (i, j) in OPEN_GROUND:
                scenery += open_ground(rng, i, j)
            else:
                scenery += buildings(rng, i, j)
    t = "@title"
    menu = {"name": "HUD", "components": [{"type": "Canvas", "referenceResolution": [1280, 720, 0],
                                          "matchWidthOrHeight": 0.5}],
            "children": [
                panel("TitleMenu", children=[
                    text("GameTitle", "BACKSTREETS", 96, "MiddleCenter", "#F6E05E",
                         rect((0.5, 1), pivot=(0.5, 1), pos=(0, -60), size=(1000, 130))),
                    image("MoneyBox", "#000000A0", rect((0, 1), pivot=(0, 1), pos=(20, -20), size=(240, 60)),
                          raycast=False, children=[
                              text("MoneyIcon", "$", 34, "MiddleLeft", "#7CE08A",
                                   rect((0, 0), (0, 1), (0, 0.5), (14, 0), (30, 0))),
                              text("MoneyText", "", 34, "MiddleLeft", "#FFFFFF",
                                   rect((0, 0), (1, 1), (0, 0.5), (44, 0), (-50, 0)), oid="titleMoney"),
                          ]),
                    button("PlayButton", "PLAY", rect((0.5, 0.5), pos=(0, 60), size=(380, 96)), [t], ["Play"],
                           color="#2F855A", label_size=44),
                    button("Level1Button", "LEVEL 1", rect((0.5, 0.5), pos=(-100, -60), size=(180, 80)), [t],
                           ["Level1"], label_size=28),
                    button("Level2Button", "LEVEL 2", rect((0.5, 0.5), pos=(100, -60), size=(180, 80)), [t],
                           ["Level2"], label_size=28),
                    button("GraphicsButton", "GRAPHICS", rect((0.5, 0.5), pos=(0, -160), size=(380, 72)), [t],
                           ["GraphicsIn"], color="#4A5568", label_size=28),
                    # The way out of the game (the back key does the same here).
                    button("QuitButton", "QUIT", rect((0.5, 0.5), pos=(0, -250), size=(380, 64)), [t],
                           ["TitleExit.Leave"], color="#9B2C2C", label_size=28),
                ]),
                # Starts off screen to the right, two reference widths out so that no screen
                # wider than 16:9 (a phone in landscape) shows its edge; its animator slides it
                # in and out.
                {"id": "graphicsPanel", "name": "GraphicsPanel",
                 "components": [rect((0, 0), (1, 1), (0.5, 0.5), (2560, 0), (0, 0)),
                                {"type": "Image", "color": "#0D1118FF"},
                                {"type": "Animator", "controller": "graphics_panel"}],
                 "children": [
                     text("GraphicsTitle", "GRAPHICS", 56, rt=rect((0.5, 0.5), pos=(0, 200), size=(700, 80))),
                     button("GraphicLowButton", "LOW", rect((0.5, 0.5), pos=(-230, 60), size=(200, 90)), [t],
                            ["GraphicsLow"], label_size=32, oid="graphicLow"),
                     button("GraphicMedButton", "MEDIUM", rect((0.5, 0.5), pos=(0, 60), size=(200, 90)), [t],
                            ["GraphicsMed"], label_size=32, oid="graphicMed"),
                     button("GraphicHighButton", "HIGH", rect((0.5, 0.5), pos=(230, 60), size=(200, 90)), [t],
                            ["GraphicsHigh"], label_size=32, oid="graphicHigh"),
                     button("GraphicsBackButton", "BACK", rect((0.5, 0.5), pos=(0, -110), size=(300, 80)), [t],
                            ["GraphicsOut"], color="#4A5568", label_size=30),
                 ]},
            ]}
    return [
        {"id": "title", "name": "Title", "components": [
            {"type": "Title", "graphicsPanelAnim": "@graphicsPanel:Animator", "graphicLow": "@graphicLow:Button",
             "graphicMed": "@graphicMed:Button", "graphicHigh": "@graphicHigh:Button",
             "moneyText": "@titleMoney:Text"},
            {"type": "TitleExit"}]},
        # The city behind the menu, from over the southern edge (within the low draw distance).
        {"name": "MainCamera", "tag": "MainCamera", "position": [-95, 38, -190], "rotation": [14, 32, 0],
         "components": [{"type": "Camera", "fieldOfView": 50, "farClipPlane": 1200}, {"type": "AudioListener"}]},
        {"name": "TitleMusic", "components": [{"type": "AudioSource", "clip": "city_music", "loop": True,
                                               "volume": 0.4}]},
        {"name": "City", "children": [drawn_only(o) for o in scenery if has_mesh(o)]},
        menu,
        # The advert scheduler: kept across scene loads from here on.
        {"name": "AdsManager", "tag": "AdsManager", "components": [{"type": "AdmobAds"}]},
    ]


def write(path, header, data):
    with open(path, "w") as f:
        f.write("// " + header + "\n")
        f.write("// Written by tools/citygen.py: change the script and run it again.\n")
        json.dump(data, f, indent=1)
        f.write("\n")


def main():
    parser = argparse.ArgumentParser(description="Writes the city, the title and the city's templates.")
    parser.add_argument("--out", default=os.path.join(ROOT, "content"),
                        help="the content folder to write scenes/ and templates/ into (default: content/)")
    # Every template is written every run now; the flag stays so that old command lines work.
    parser.add_argument("--templates", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    scenes = os.path.join(args.out, "scenes")
    templates_out = os.path.join(args.out, "templates")
    os.makedirs(scenes, exist_ok=True)
    os.makedirs(templates_out, exist_ok=True)
    write(os.path.join(scenes, "City.json"), "The open city: streets, buildings, vehicles, the player and the HUD.",
          {"objects": city(random.Random(7))})
    write(os.path.join(scenes, "Title.json"), "The title menu over a view of the city.",
          {"objects": title(random.Random(7))})
    # This script owns every file it writes: a change to one is made here, never in the file.
    # Read, never written: Humanoid.json, the skeleton, is the animation's own file.
    skeleton = load_json_with_comments(os.path.join(TEMPLATES, "Humanoid.json"))
    for name, t in citygen_people.templates(skeleton).items():
        write(os.path.join(templates_out, name + ".json"), f"Template {name}: a street character.", t)
    write(os.path.join(templates_out, "Police.json"), "Template Police: a policeman (tools/citygen_police.py).",
          police_template(skeleton))
    templates = {
        "Car": car_template("Car", "#B83227"),
        "CarBlue": car_template("CarBlue", "#2B5DA8"),
        "CarYellow": car_template("CarYellow", "#E2B33C"),
        "Truck": car_template("Truck", "#3C6E47", truck=True),
        "Money": money_template(),
        "TrafficLight": traffic_light_template(),
    }
    for t in effect_templates():
        templates[t["name"]] = t
    for name, t in templates.items():
        write(os.path.join(templates_out, name + ".json"), f"Template {name}.", t)


if __name__ == "__main__":
    main()
