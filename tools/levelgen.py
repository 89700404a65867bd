#!/usr/bin/env python3
"""Writes the two level scenes: content/scenes/Mission1New.json (the van level) and
content/scenes/Mission2New.json (the way-point race level).

Both stand in the city's streets (the same layout and buildings as the City, drawn from the
same seed) and are self-contained: the player starts at the wheel, the level's manager runs
the clock, the texts and the panels, and the game manager gives pause, retry and the way
back to the title. The output is committed; run this after changing it:
    python3 tools/levelgen.py  (--out DIR writes DIR/scenes instead)
then re-bake both navmeshes (`backstreets bake Mission1New`, `backstreets bake Mission2New`).

The van level: the player's van waits in the hotel forecourt, the yellow van on the street
in front. GET IN starts the player's engine and sends the yellow van off on its route, east
and south through the streets to the shipping yard. The player follows at 50 to 100 m;
when the van reaches the yard the first parking area (outside the gate) is marked, then the
second, back in the hotel forecourt. Each parking area is a trigger under its arrow, so it
only counts while its arrow is shown.

The race level: the player's car on the avenue at the west of town, 13 way points on a
loop north, east, south and east again through the streets, then the finish on the eastern
avenue. The countdown starts at 20 s and each way point adds 5 s: 910 m of road with six
corners in 85 s, 39 km/h on average at the least.
"""

import argparse
import copy
import json
import math
import os
import random
import sys

sys.dont_write_bytecode = True  # leave no cache beside the tools
from citygen import CAMERA_BLOCKERS, ROAD_HALF, ROOT  # noqa: E402
from citygen import camera_rig as city_camera_rig  # noqa: E402
from citygen import player as city_player  # noqa: E402
from citygen import scenery as city_scenery  # noqa: E402
from scene_parts import (CAR_BUILD, CAR_TUNING, LEVEL_MINIMAP_RECT, PLAYER_TRIGGER_EXCLUDES,  # noqa: E402
                         box_span, button, car_cabin, end_panel_stack, fading_box, image, mesh, minimap_camera,
                         move_stick, panel, pause_buttons, pedal_stick, rect, screen_marker, steer_stick, text, vec,
                         vehicle_body_y, vehicle_controller)
from scene_parts import vehicle as scene_vehicle  # noqa: E402


# ---- shared parts -----------------------------------------------------------------------

def scenery():
    """The city's static world, as the City has it (the same seed and order of draws)."""
    return city_scenery(random.Random(7))


def vehicle(oid, name, tag, color, position, yaw, van, extra_components=(), controller_extra=None):
    """A drivable car or van, its controller enabled: the level drives it from the start."""
    head = {"id": oid, "name": name, "tag": tag, "position": vec(*position), "rotation": [0, yaw, 0]}
    if van:
        build = {"length": 4.9, "width": 2.0, "body_h": 1.55, "wheel_r": 0.38}
        tuning = {"mass": 1900, "motorForce": 10500, "brakeForce": 21000, "maxSpeed": 130, "maxSteerAngle": 32,
                  "wheelRadius": 0.38, "driveWheels": "Rear"}
        # A cab in front of a tall box, windscreen over the cab.
        parts = [{"name": "Windscreen",
                  "position": vec(0, vehicle_body_y(build) + 0.25, build["length"] / 2 - 0.55),
                  "scale": vec(build["width"] - 0.1, build["body_h"] * 0.45, 0.9),
                  "components": [mesh("box", "#2A3440")]}]
    else:
        build, tuning, parts = CAR_BUILD, CAR_TUNING, [car_cabin()]
    # The levels' vehicles sit their lights and centre of mass a little lower than the city's.
    return scene_vehicle(head, color, build, vehicle_controller(tuning, extra=controller_extra), parts,
                         light_y=build["wheel_r"] + 0.45, mass_drop=0.4, extra_components=extra_components)


def look_at(eye, at):
    """Euler angles (pitch down positive, then yaw) that look from `eye` toward `at`."""
    dx, dy, dz = at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]
    return (math.degrees(math.atan2(-dy, math.hypot(dx, dz))), math.degrees(math.atan2(dx, dz)), 0)


def follow_rig(rig_type, target, start, yaw, height, pitch, distance, ahead, fields):
    """An auto-follow rig: root (follows `height` metres over the target) -> "Pivot"
    (pitched down) -> "MainCamera", set back `distance` metres along the pivot's view and
    tilted further so that it looks at a point `ahead` metres in front of the target."""
    component = {"type": rig_type, "target": target, "autoTargetPlayer": False}
    component.update(fields)
    cam_y = distance * math.sin(math.radians(pitch))
    cam_back = distance * math.cos(math.radians(pitch))
    tilt = math.degrees(math.atan2(cam_y + height, cam_back + ahead)) - pitch
    return {
        "id": "cameraRig", "name": "CameraRig", "position": vec(start[0], start[1] + height, start[2]),
        "rotation": [0, yaw, 0], "components": [component],
        "children": [{"name": "Pivot", "rotation": [pitch, 0, 0], "children": [
            {"id": "mainCamera", "name": "MainCamera", "tag": "MainCamera", "position": vec(0, 0, -distance),
             "rotation": vec(tilt, 0, 0),
             "components": [{"type": "Camera", "fieldOfView": 60, "depth": 0, "farClipPlane": 900},
                            {"type": "AudioListener"},
                            # Kept out of the buildings, as the city's cameras are.
                            {"type": "CameraCollision", "target": target, "lookHeight": 1.5, "radius": 0.3,
                             "layerMask": CAMERA_BLOCKERS}]}]}],
    }


def opening_shot(eye, at):
    """The opening camera shot, drawn over the rig's view until the level removes it."""
    return {"id": "cameraHotel", "name": "CameraHotel", "position": vec(*eye), "rotation": vec(*look_at(eye, at)),
            "components": [{"type": "Camera", "fieldOfView": 55, "depth": 2, "farClipPlane": 900}]}


def game_manager():
    """Pause, retry and the way back to the title; no police come to a level. Driving into the
    water ends the game through it, on the level's game-over panel."""
    return {"id": "gameManager", "name": "GameManager", "components": [
        {"type": "GameManager", "pausePanel": "@pausePanel", "gameOverPanel": "@gameOverPanel", "maxSpawn": 0}]}


def driving_controls(active=True):
    """The steering stick (bottom left) and the pedal (bottom right), as in the city, in a
    panel of their own (a level may show them only once the player is at the wheel)."""
    return panel("DrivingControls", oid="drivingControls", active=active, children=[
        steer_stick(),
        pedal_stick(),
    ])


def objective_box(oid, value):
    # At the left edge under the pause button, clear of the middle of the view and of the
    # advert banner at the top: shown when the objective changes, then faded.
    return fading_box("ObjectiveBox", "#000000A0", rect((0, 1), pivot=(0, 1), pos=(20, -96), size=(380, 74)),
                      [text("Objective", value, 20, "MiddleLeft", "#FFFFFF",
                            rect((0, 0), (1, 1), (0.5, 0.5), (0, 0), (-24, -8)), oid=oid)],
                      "@" + oid + ":Text", hold=7)


def pause_button():
    # The top left corner: the advert banner takes the middle of the top edge, the minimap
    # the right.
    return button("PauseButton", "II", rect((0, 1), pivot=(0, 1), pos=(20, -20), size=(80, 60)), ["@gameManager"],
                  ["Pause"], color="#00000090", label_size=30)


def level_minimap(target, start):
    """The map in the top right corner, shown with the game panel."""
    return minimap_camera("MiniMap", target, start, LEVEL_MINIMAP_RECT)


def map_mark(color, size, keep_in_view=False, arrow=False, only_with_tag=None, order=0):
    mark = {"type": "MapMarker", "color": color, "size": size, "order": order}
    if keep_in_view:
        mark["keepInView"] = True
    if arrow:
        mark["arrow"] = True
    if only_with_tag:
        mark["onlyWithTag"] = only_with_tag
    return mark


def end_panels(title, reason_id, complete_lines):
    """The game-over panel (its reason label, retry, title) and the completion panel."""
    gm = "@gameManager"
    game_over = panel("GameOverPanel", oid="gameOverPanel", active=False, color="#400000C0", children=[
        text("GameOverTitle", "GAME OVER", 72, rt=rect((0.5, 0.5), pos=(0, 170), size=(800, 100))),
        text("GameOverReason", "", 32, rt=rect((0.5, 0.5), pos=(0, 80), size=(1000, 60)), oid=reason_id),
        button("GameOverRetryButton", "RETRY", rect((0.5, 0.5), pos=(0, -30), size=(320, 84)), [gm], ["Retry"],
               label_size=32),
        button("GameOverTitleButton", "TITLE", rect((0.5, 0.5), pos=(0, -130), size=(320, 84)), [gm], ["Quit"],
               color="#9B2C2C", label_size=32),
    ])
    lines = [text("CompleteTitle", title, 64, "MiddleCenter", "#F6E05E",
                  rt=rect((0.5, 0.5), pos=(0, 170), size=(900, 90)))]
    for k, line in enumerate(complete_lines):
        lines.append(text(f"CompleteLine{k}", line, 30, rt=rect((0.5, 0.5), pos=(0, 90 - 44 * k), size=(1000, 44))))
    complete = panel("MissionCompletePanel", oid="missionCompletePanel", active=False, color="#00301AC0",
                     children=lines + [
                         button("CompleteRetryButton", "PLAY AGAIN", rect((0.5, 0.5), pos=(0, -50), size=(320, 84)),
                                [gm], ["Retry"], label_size=30),
                         button("CompleteTitleButton", "TITLE", rect((0.5, 0.5), pos=(0, -150), size=(320, 84)),
                                [gm], ["Quit"], color="#2B6CB0", label_size=32),
                     ])
    paused = panel("PausePanel", oid="pausePanel", active=False, color="#000000B0", children=[
        text("PauseTitle", "PAUSED", 64, rt=rect((0.5, 0.5), pos=(0, 170), size=(600, 90))),
        *pause_buttons(gm),
    ])
    return [paused, game_over, complete]


def hud(game_children, end):
    # One end panel at a time (the last one up), over no part of the game panel.
    stack = end_panel_stack(["@gameOverPanel", "@missionCompletePanel"], ["@gamePanel"])
    return {"name": "HUD", "components": [{"type": "Canvas", "referenceResolution": [1280, 720, 0],
                                          "matchWidthOrHeight": 0.5}],
            "children": [panel("GamePanel", oid="gamePanel", active=False, children=game_children)] + end + [stack]}


def music():
    return {"name": "LevelMusic", "components": [{"type": "AudioSource", "clip": "city_music", "loop": True,
                                                  "volume": 0.35}]}


def route_points(corners, chamfer):
    """A route through `corners` (x, z), each inner corner cut by `chamfer` metres either
    side, so that a driven van takes the crossing as a curve."""
    points = [corners[0]]
    for k in range(1, len(corners) - 1):
        (ax, az), (bx, bz), (cx, cz) = corners[k - 1], corners[k], corners[k + 1]
        d_in = math.hypot(bx - ax, bz - az)
        d_out = math.hypot(cx - bx, cz - bz)
        points.append((bx - (bx - ax) / d_in * chamfer, bz - (bz - az) / d_in * chamfer))
        points.append((bx + (cx - bx) / d_out * chamfer, bz + (cz - bz) / d_out * chamfer))
    points.append(corners[-1])
    return points


# ---- the van level ------------------------------------------------------------------------

# The hotel's block is (2, 3): its forecourt faces the street at z = 35.
PLAYER_VAN_START = (-12.0, 0.0, 50.0)
PLAYER_VAN_YAW = 180  # facing the street
YELLOW_VAN_START = (38.0, 0.0, 35.0)
# The yellow van's way: east past the hotel, south down the quay avenue, west along the
# street north of the yard, south to the gate and into the yard's lane. VanEnd stands in the
# lane; the route runs on past it, so the van drives into it.
VAN_CORNERS = [YELLOW_VAN_START[::2], (175.0, 35.0), (175.0, -35.0), (105.0, -35.0), (105.0, -70.0),
               (140.0, -70.0)]
VAN_END = (128.0, -70.0)
# First parking area: on the avenue just south of the yard gate; second: the hotel forecourt.
PARK_AREA_1 = (105.0, -84.0)
PARK_AREA_2 = (-14.0, 58.0)
# The opening shot: from over the street behind the yellow van, down the way it drives.
OPENING_EYE = (6.0, 8.0, 35.5)
OPENING_AT = (75.0, 0.0, 35.0)


def park_arrow(oid, name, area_name, number, at):
    """A marker over a parking area, hidden until its stage; the area's trigger is under it,
    so it counts only while the marker shows."""
    x, z = at
    return {"id": oid, "name": name, "active": False, "position": vec(x, 0, z),
            "components": [map_mark("#FFB020", 8, keep_in_view=True, order=1)], "children": [
        {"name": "Bay", "position": [0, 0.04, 0], "scale": [6, 0.05, 7],
         "components": [mesh("box", "#F5C400", emissive=True, shadows=False)]},
        {"name": "ArrowShaft", "position": [0, 5.5, 0], "scale": [0.5, 3, 0.5],
         "components": [mesh("box", "#FFD84D", emissive=True, shadows=False)]},
        {"name": "ArrowHead", "position": [0, 3.6, 0], "rotation": [180, 0, 0], "scale": [1.6, 1.4, 1.6],
         "components": [mesh("cylinder", "#FFB020", emissive=True, shadows=False)]},
        {"name": area_name, "position": [0, 1.5, 0],
         "components": [{"type": "BoxCollider", "isTrigger": True, "size": [5, 3, 6]},
                        {"type": "ParkArea", "parkArea": number}]},
    ]}


# ---- the van level on foot ------------------------------------------------------------------

# At the yard the yellow van's driver steps out as it goes (a street character, who drops his
# money when shot), and the player can leave his van to shoot him and take it, then drive
# back. His patrol: along the yard's lane from where the van stops.
VAN_DRIVER_POINTS = [(120.0, -73.0), (134.0, -76.0)]
VAN_WIDTH = 2.0


def door_spawn():
    """Where a van's driver stands on getting out: beside the driver's door, as in the city."""
    return {"name": "DoorSpawn", "position": vec(-(VAN_WIDTH / 2 + 1.1), 0.05, 0.3)}


def entry_zone():
    """Walking in here shows the on-foot GET IN (the player's trigger selects the van)."""
    return {"name": "EntryZone", "position": vec(0, 1.25, 0),
            "components": [{"type": "BoxCollider", "isTrigger": True, "excludeLayers": PLAYER_TRIGGER_EXCLUDES,
                            "size": vec(VAN_WIDTH + 3.4, 2.5, 6.4)}]}


def yard_on_foot():
    """The player character (out of sight until he gets out), the camera rig that follows him
    on foot (the city's), the touch zones the look reads, and the yellow van's driver."""
    character = city_player()
    character["active"] = False
    character["position"] = vec(*PLAYER_VAN_START)
    for component in character["components"]:
        if component["type"] == "ThirdPersonShooter":
            component.pop("missionManager")  # no mission markers in a level
            component["cameraPoint"] = "@footPivot"
    rig = copy.deepcopy(city_camera_rig())
    rig.update({"id": "footCameraRig", "name": "FootCameraRig", "active": False,
                "position": vec(*PLAYER_VAN_START)})
    pivot = rig["children"][0]
    pivot["id"] = "footPivot"
    camera = pivot["children"][0]
    camera["id"] = "footCamera"
    camera["name"] = "FootCamera"
    # The van's view keeps the one listener.
    camera["components"] = [c for c in camera["components"] if c["type"] != "AudioListener"]
    driver_points = [{"id": f"vanDriverPoint{k}", "name": f"VanDriverPoint{k}", "position": vec(x, 0, z)}
                     for k, (x, z) in enumerate(VAN_DRIVER_POINTS)]
    driver = {"id": "vanDriver", "name": "VanDriver", "template": "Pedestrian3", "active": False,
              "position": vec(VAN_END[0] - 4.0, 0, VAN_END[1] + 2.0), "rotation": [0, 90, 0],
              "components": [{"type": "PublicCharacter",
                              "points": [f"@vanDriverPoint{k}" for k in range(len(VAN_DRIVER_POINTS))]}]}
    return [{"name": "TouchScript", "components": [{"type": "TouchScript"}]}, character, rig, driver] + driver_points


def van_controls():
    """The driving controls, and GET OUT above the steering stick as in the city (shown once
    the player is at the wheel)."""
    get_out = button("ExitVehicleButton", "GET OUT", rect((0, 0), pivot=(0.5, 0.5), pos=(230, 300), size=(220, 84)),
                     ["@playerVan"], ["VanDoor.GetOut"], color="#2F855AE0", oid="getOutButton", active=False,
                     label_size=30)
    return panel("VehicleControls", oid="vehicleControls", active=False, children=[driving_controls(), get_out])


def on_foot_controls():
    """The on-foot stick, AIM and FIRE as in the city, and GET IN by the van."""
    shooter = "@player"
    return panel("PlayerControls", oid="playerControls", active=False, children=[
        move_stick(),
        button("AimButton", "AIM", rect((1, 0), pivot=(0.5, 0.5), pos=(-330, 170), size=(140, 140)), [], [],
               color="#C05621C0", down=[(shooter, "ThirdPersonShooter.AimUp")],
               up=[(shooter, "ThirdPersonShooter.AimDown")]),
        button("FireButton", "FIRE", rect((1, 0), pivot=(0.5, 0.5), pos=(-150, 250), size=(170, 170)), [shooter],
               ["ThirdPersonShooter.FireWeapon"], color="#C53030D0", label_size=32,
               down=[(shooter, "ThirdPersonShooter.AimUp")]),
        button("EnterVehicleButton", "GET IN", rect((0, 0), pivot=(0.5, 0.5), pos=(190, 400), size=(220, 84)),
               ["@playerVan"], ["VanDoor.GetIn"], color="#2F855AE0", oid="enterVehicleButton", active=False,
               label_size=30),
    ])


def van_level_hud():
    lm = "@level1Manager"
    # A thin strip under the advert banner's row, over the sky: the street ahead stays clear.
    distance_slider = {"id": "distanceSlider", "name": "DistanceSlider",
                       "components": [rect((0.5, 1), pivot=(0.5, 1), pos=(0, -86), size=(420, 12)),
                                      {"type": "Image", "color": "#00000090", "raycastTarget": False},
                                      {"type": "Slider", "minValue": 0, "maxValue": 100,
                                       "fillRect": "@distanceFill:RectTransform"}],
                       "children": [
                           image("DistanceFill", "#00FF00", rect((0, 0), (1, 1), (0, 0.5), (0, 0), (0, 0)),
                                 oid="distanceFill", raycast=False),
                           # The safe band, 50 to 100 m: a quarter to three quarters along.
                           image("BandNear", "#FFFFFFC0", rect((0.25, 0), (0.25, 1), (0.5, 0.5), (0, 0), (3, 0)),
                                 raycast=False),
                           image("BandFar", "#FFFFFFC0", rect((0.75, 0), (0.75, 1), (0.5, 0.5), (0, 0), (3, 0)),
                                 raycast=False),
                           text("DistanceHint", "DISTANCE", 16, "MiddleRight", "#FFFFFF",
                                rect((0, 0), (0, 1), (1, 0.5), (-10, 0), (110, 10))),
                       ]}
    # At the wheel from GET IN on: the sticks and GET OUT show only then. Bottom right, where
    # the pedal comes: the player's van in the middle of the view stays clear.
    get_in = button("GetInButton", "GET IN", rect((1, 0), pivot=(0.5, 0.5), pos=(-200, 200), size=(240, 90)),
                    [lm, "@playerVan", "@yellowVan", "@vehicleControls", "@getInButton", "@getOutButton"],
                    ["InVanTrigger", "VehicleController.StartEngine", "RouteFollower.SetEnabled", "SetActive",
                     "SetActive", "SetActive"],
                    color="#2F855AE0", oid="getInButton", label_size=30)
    get_in["components"][2]["onClickArguments"] = ["", "", "true", "true", "false", "true"]
    # Where the yellow van is, and where to park.
    markers = [screen_marker("vanMarker", "@yellowVan", "VAN", 2.4),
               screen_marker("parkMarker", "@parkArrow", "PARK", 9.5, color="#FFB020"),
               screen_marker("parkMarker2", "@parkArrow2", "PARK", 9.5, color="#FFB020")]
    game = ([objective_box("objective", ""), distance_slider, pause_button(), van_controls(), on_foot_controls(),
             get_in] + markers + [level_minimap("@playerVan", PLAYER_VAN_START)])
    return hud(game, end_panels("MISSION COMPLETE", "gameOverReason",
                                ["You followed him to the yard and brought the van home."]))


def van_level():
    lm_fields = {"type": "Level1Manager", "mission1": "@objective:Text", "gameOverReason": "@gameOverReason:Text",
                 "distanceSlider": "@distanceSlider:Slider", "slider": "@distanceFill:Image",
                 "yellowVan": "@yellowVan", "player": "@playerVan", "gameOverPanel": "@gameOverPanel",
                 "gamePanel": "@gamePanel", "missionCompletePanel": "@missionCompletePanel",
                 "cameraHotel": "@cameraHotel", "parkArrow": "@parkArrow", "parkArrow2": "@parkArrow2"}
    route = [{"name": f"VanRoutePoint{k}", "position": vec(x, 0, z)}
             for k, (x, z) in enumerate(route_points(VAN_CORNERS, 7.0))]
    yellow = vehicle("yellowVan", "YellowVan", "YellowVan", "#E2B33C", YELLOW_VAN_START, 90, van=True,
                     extra_components=[{"type": "RouteFollower", "enabled": False, "circuit": "@vanRoute:WaypointCircuit",
                                        "speed": 9, "lookAhead": 7},
                                       {"type": "VanScript", "driver": "@vanDriver"},
                                       map_mark("#FFD84D", 9, keep_in_view=True, order=2)])
    yellow["children"].append(door_spawn())
    # Not "Vehicle": the parking areas count vehicles, and the yellow van passes the first.
    player_van = vehicle("playerVan", "PlayerVan", "Vehicle", "#E8E8E4", PLAYER_VAN_START, PLAYER_VAN_YAW, van=True,
                         extra_components=[{"type": "VanDoor", "player": "@player", "playerControls": "@playerControls",
                                            "footView": "@footCameraRig", "vehicleControls": "@vehicleControls",
                                            "drivingView": "@mainCamera:Camera", "getInButton": "@enterVehicleButton"},
                                           map_mark("#FFFFFF", 12, arrow=True, order=10)])
    player_van["children"] += [door_spawn(), entry_zone()]
    return yard_on_foot() + [
        {"id": "level1Manager", "name": "Level1Manager", "components": [lm_fields]},
        game_manager(),
        player_van,
        yellow,
        {"id": "vanRoute", "name": "VanRoute", "components": [{"type": "WaypointCircuit"}], "children": route},
        # The yellow van's end: it drives into this and raises the level's flag.
        box_span("VanEnd", VAN_END[0] - 1.0, VAN_END[0] + 1.0, 0, 1.6, VAN_END[1] - 3.0, VAN_END[1] + 3.0,
                 "#E0A526"),
        park_arrow("parkArrow", "ParkArrow", "ParkArea1", 1, PARK_AREA_1),
        park_arrow("parkArrow2", "ParkArrow2", "ParkArea2", 2, PARK_AREA_2),
        # Over the van the rig comes down to 8 m (less what it lags by).
        follow_rig("AutoCamVehicle", "@playerVan", PLAYER_VAN_START, PLAYER_VAN_YAW, 8 * (1 - 4 * 0.02), 25, 16, 25,
                   {"m_MoveSpeed": 4, "m_TurnSpeed": 2.5, "m_RollSpeed": 0.2, "m_FollowTilt": False}),
        # The yellow van waiting on the street in front of the hotel and the way it goes, east
        # along the street; the player's van in the forecourt at the left.
        opening_shot(OPENING_EYE, OPENING_AT),
        music(),
    ] + scenery() + [van_level_hud()]


# ---- the race level -------------------------------------------------------------------------

RACE_CAR_START = (-105.0, 0.0, -150.0)
# North up the western avenue, east along the northern street, south through the middle of
# town, east, south again, and east to the finish on the quay avenue's last block.
RACE_CORNERS = [RACE_CAR_START[::2], (-105.0, 105.0), (35.0, 105.0), (35.0, -35.0), (105.0, -35.0),
                (105.0, -105.0), (175.0, -105.0), (175.0, 60.0)]
WAYPOINTS = 13


def along(corners, distance):
    """The point `distance` metres along a route of corners, and its heading (degrees)."""
    for (ax, az), (bx, bz) in zip(corners, corners[1:]):
        leg = math.hypot(bx - ax, bz - az)
        if distance <= leg:
            t = distance / leg
            return (ax + (bx - ax) * t, az + (bz - az) * t), math.degrees(math.atan2(bx - ax, bz - az))
        distance -= leg
    (ax, az), (bx, bz) = corners[-2], corners[-1]
    return (bx, bz), math.degrees(math.atan2(bx - ax, bz - az))


def route_length(corners):
    return sum(math.hypot(bx - ax, bz - az) for (ax, az), (bx, bz) in zip(corners, corners[1:]))


def gate(name, tag, at, heading, color, width=2 * ROAD_HALF):
    """A trigger across the road, with posts and a bar to see it by."""
    x, z = at
    half = width / 2
    return {"name": name, "tag": tag, "position": vec(x, 0, z), "rotation": vec(0, heading, 0),
            "components": [{"type": "BoxCollider", "isTrigger": True, "center": [0, 2, 0], "size": [width, 4, 2]}],
            "children": [
                {"name": "PostL", "position": vec(-half - 0.3, 2.2, 0), "scale": [0.3, 4.4, 0.3],
                 "components": [mesh("box", color, emissive=True, shadows=False)]},
                {"name": "PostR", "position": vec(half + 0.3, 2.2, 0), "scale": [0.3, 4.4, 0.3],
                 "components": [mesh("box", color, emissive=True, shadows=False)]},
                {"name": "Bar", "position": [0, 4.3, 0], "scale": vec(width + 0.9, 0.35, 0.3),
                 "components": [mesh("box", color, emissive=True, shadows=False)]},
                {"name": "Line", "position": [0, 0.03, 0], "scale": vec(width, 0.04, 0.6),
                 "components": [mesh("box", color, emissive=True, shadows=False)]},
            ]}


def race_points():
    """The way points, evenly along the route between the start and the finish, each moved
    off a corner far enough that a car taking the corner wide still drives through it."""
    length = route_length(RACE_CORNERS)
    spacing = length / (WAYPOINTS + 1)
    corners_at = [route_length(RACE_CORNERS[:k + 1]) for k in range(1, len(RACE_CORNERS) - 1)]
    clear = 14.0
    objects = []
    for k in range(WAYPOINTS):
        distance = spacing * (k + 1)
        for corner in corners_at:
            if abs(distance - corner) < clear:
                distance = corner + clear if distance >= corner else corner - clear
        (x, z), heading = along(RACE_CORNERS, distance)
        objects.append(gate(f"WayPoint{k + 1}", "RaceWaypoint", (x, z), heading, "#19C3E6"))
    (fx, fz), heading = along(RACE_CORNERS, length)
    objects.append(gate("FinishLine", "EndFlag", (fx, fz), heading, "#F5F5F5"))
    # On the minimap: the gates still to pass (a gate driven through is put away) and the finish.
    for o in objects:
        o["components"].append(map_mark("#F5F5F5" if o["tag"] == "EndFlag" else "#19C3E6", 6, order=1))
    return objects


def race_level_hud():
    # The clock beside the pause button, in the top left corner: the overhead view's top
    # half, where the next gates come into view, stays clear.
    clock = image("ClockBox", "#000000A0", rect((0, 1), pivot=(0, 1), pos=(110, -20), size=(170, 60)),
                  raycast=False, children=[text("RaceTime", "00:20", 38, "MiddleCenter", "#FFFFFF", oid="raceTime")])
    game = [objective_box("objective", ""), clock, pause_button(), driving_controls(),
            level_minimap("@playerCar", RACE_CAR_START)]
    return hud(game, end_panels("LEVEL COMPLETE", "gameOverReason", ["Every way point, in time.",
                                                                     "REWARD  G$2000"]))


def race_level():
    x, _, z = RACE_CAR_START
    # The car hears the finish twice: its race trigger judges the way points, and the finish
    # flag's component raises the completion; the level manager lets a loss stand.
    car = vehicle("playerCar", "PlayerCar", "Player", "#C0392B", RACE_CAR_START, 0, van=False,
                  extra_components=[{"type": "RaceCarScript"}, {"type": "EndFlag"},
                                    map_mark("#FFE14D", 12, arrow=True, order=10)],
                  controller_extra={"runEngineAtStart": True})
    return [
        {"id": "level2Manager", "name": "Level2Manager", "components": [
            {"type": "Level2Manager", "mission1": "@objective:Text", "gameOverReason": "@gameOverReason:Text",
             "raceTime": "@raceTime:Text", "gameOverPanel": "@gameOverPanel", "gamePanel": "@gamePanel",
             "missionCompletePanel": "@missionCompletePanel", "cameraHotel": "@cameraHotel"}]},
        game_manager(),
        car,
        *race_points(),
        # Looking well ahead of the car, so that the next gates show in the middle of the view,
        # below the advert banner, with the car in its lower half.
        follow_rig("AutoCam", "@playerCar", RACE_CAR_START, 0, 14 * (1 - 5 * 0.02), 45, 12, 14,
                   {"yOffset": 14, "m_MoveSpeed": 5, "m_TurnSpeed": 3, "m_FollowTilt": False}),
        # The start: the car on the avenue, the first gates ahead.
        opening_shot((x + 3, 9, z - 24), (x, 0, z + 30)),
        music(),
    ] + scenery() + [race_level_hud()]


def main():
    parser = argparse.ArgumentParser(description="Writes the two level scenes.")
    parser.add_argument("--out", default=os.path.join(ROOT, "content"),
                        help="the content folder to write scenes/ into (default: content/)")
    scenes = os.path.join(parser.parse_args().out, "scenes")
    os.makedirs(scenes, exist_ok=True)
    header = "Written by tools/levelgen.py: change the script and run it again."
    for name, title, objects in (
            ("Mission1New", "The van level: follow the yellow van to the shipping yard, park twice.", van_level()),
            ("Mission2New", "The way-point race level: 13 way points against the clock, then the finish.",
             race_level())):
        with open(os.path.join(scenes, name + ".json"), "w") as f:
            f.write("// " + title + "\n// " + header + "\n")
            json.dump({"objects": objects}, f, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
