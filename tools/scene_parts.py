"""The pieces every scene generator builds scene files from: numbers rounded for the files,
drawn and solid blocks, the vehicles, and the UI's rect transforms, texts, images, buttons,
panels and on-screen sticks.
Imported by citygen.py, its topic modules and levelgen.py; it imports none of them (only
layergen.py, for the layer numbers).
"""

from layergen import load_layers

# The game's layer numbers, from content/layers.json (the one list of them).
LAYER_NUMBERS = {layer["name"]: layer["number"] for layer in load_layers()}

# The static city's solids: rays meet them, the characters' sight volumes leave them out (a
# policeman's 20 m sight sphere would otherwise touch every building round him every step).
SCENERY_LAYER = "Scenery"
SCENERY_LAYER_BIT = 1 << LAYER_NUMBERS[SCENERY_LAYER]
WATER_LAYER_BIT = 1 << LAYER_NUMBERS["Water"]
# The street characters' and police bodies.
CHARACTERS_LAYER = "Characters"
CHARACTERS_LAYER_BIT = 1 << LAYER_NUMBERS[CHARACTERS_LAYER]
# The traffic's cars while traffic drives them: no marker, gate, zone or pickup hears them.
TRAFFIC_LAYER = "Traffic"
TRAFFIC_LAYER_BIT = 1 << LAYER_NUMBERS[TRAFFIC_LAYER]
# What a trigger leaves out when only the player, his car or a mission's vehicle looks for it
# (markers, gates, zones, money): nothing of it listens, and a crowd walking through it or
# the city round it would be tested every step for nothing.
PLAYER_TRIGGER_EXCLUDES = CHARACTERS_LAYER_BIT | SCENERY_LAYER_BIT | TRAFFIC_LAYER_BIT


def r(v, digits=3):
    return round(float(v), digits)


def vec(*values):
    return [r(v) for v in values]


# ---- 3D helpers -------------------------------------------------------------------------

def mesh(shape, color, emissive=False, shadows=True):
    c = {"type": "MeshRenderer", "mesh": shape, "color": color}
    if emissive:
        c["emissive"] = True
    if not shadows:
        c["castShadows"] = False
    return c


def solid(name, center, size, color, shape="box", collider=True, rotation=None, tag=None, extra=None):
    """A static block: one object whose scale is its size, drawn and (optionally) solid."""
    o = {"name": name, "position": vec(*center), "scale": vec(*size), "components": [mesh(shape, color)]}
    if rotation:
        o["rotation"] = vec(*rotation)
    if tag:
        o["tag"] = tag
    if collider:
        o["layer"] = SCENERY_LAYER
        if shape == "ramp":
            o["components"].append({"type": "MeshCollider", "shape": "ramp"})
        else:
            o["components"].append({"type": "BoxCollider", "size": [1, 1, 1]})
    if extra:
        o["components"].extend(extra)
    return o


def flat(name, center, size_x, size_z, color):
    """A flat surface facing up, drawn as a plane: the renderer keeps planes at any distance,
    where a box is left out once its centre is beyond the draw distance."""
    return {"name": name, "position": vec(*center), "scale": vec(size_x / 10, 1, size_z / 10),
            "components": [mesh("plane", color, shadows=False)]}


def collider_span(name, x0, x1, y0, y1, z0, z1, extra=None):
    """A solid box that is not drawn (its surface is drawn by a plane)."""
    o = {"name": name, "position": vec((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2),
         "scale": vec(x1 - x0, y1 - y0, z1 - z0), "layer": SCENERY_LAYER,
         "components": [{"type": "BoxCollider", "size": [1, 1, 1]}]}
    if extra:
        o["components"].extend(extra)
    return o


def box_span(name, x0, x1, y0, y1, z0, z1, color, **kw):
    return solid(name, ((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2), (x1 - x0, y1 - y0, z1 - z0), color, **kw)


# ---- vehicles -----------------------------------------------------------------------------

# The car's build and tuning: the city's car templates and the levels' cars are one car.
CAR_BUILD = {"length": 4.3, "width": 1.8, "body_h": 0.7, "wheel_r": 0.35}
CAR_TUNING = {"mass": 1200, "motorForce": 7000, "brakeForce": 14000, "maxSpeed": 150, "wheelRadius": 0.35,
              "driveWheels": "Rear"}


def vehicle_controller(tuning, enabled=True, extra=None):
    """A VehicleController of `tuning`; a parked template's starts disabled (until driven). Its
    wheels do not ride on the water: the body sinks onto the water's collider, which notices it."""
    c = {"type": "VehicleController"}
    if not enabled:
        c["enabled"] = False
    c.update(tuning)
    c.update(extra or {})
    c["wheelExcludeLayers"] = WATER_LAYER_BIT
    return c


def vehicle_body_y(build):
    """The height of the body's centre: over the wheels, 0.15 m of clearance."""
    return build["wheel_r"] + 0.15 + build["body_h"] / 2


def car_cabin():
    return {"name": "Cabin", "position": vec(0, 1.35, -0.2), "scale": vec(1.6, 0.6, 2.1),
            "components": [mesh("box", "#2A3440"), {"type": "BoxCollider", "size": [1, 1, 1]}]}


def vehicle(head, color, build, controller, parts=(), light_y=None, mass_drop=0.35, truck=False,
            extra_components=(), extra_children=()):
    """A drivable vehicle of `build` (length, width, body_h, wheel_r): a rigid body with its
    centre of mass `mass_drop` under the body's centre, the body's collider, `controller`,
    the body drawn, `parts` (cabins, cargo), four wheels and the head and tail lights at
    `light_y` (the body's centre by default). `head` holds the object's own fields (id, name,
    tag, placement), in the order they are written."""
    length, width, body_h, wheel_r = build["length"], build["width"], build["body_h"], build["wheel_r"]
    body_y = vehicle_body_y(build)
    light_y = body_y if light_y is None else light_y
    wz = length / 2 - wheel_r - 0.35
    wx = width / 2 - 0.05
    wheels = []
    for wname, x, z in (("WheelFL", -wx, wz), ("WheelFR", wx, wz), ("WheelRL", -wx, -wz), ("WheelRR", wx, -wz)):
        wheels.append({"name": wname, "position": vec(x, wheel_r, z), "children": [
            {"name": wname + "Mesh", "rotation": [0, 0, 90], "scale": vec(wheel_r * 2, 0.14, wheel_r * 2),
             "components": [mesh("cylinder", "#1B1B1B")]}]})
    lights = [
        {"name": "HeadLights", "position": vec(0, light_y, length / 2 + 0.01), "scale": vec(width - 0.3, 0.15, 0.05),
         "components": [mesh("box", "#FFF6D0", emissive=True, shadows=False)]},
        {"name": "TailLights", "position": vec(0, light_y, -length / 2 - 0.01), "scale": vec(width - 0.3, 0.15, 0.05),
         "components": [mesh("box", "#C0201A", emissive=True, shadows=False)]},
    ]
    o = dict(head)
    o["components"] = [
        {"type": "Rigidbody", "mass": controller["mass"], "drag": 0.05, "angularDrag": 0.5,
         "centerOfMass": vec(0, body_y - mass_drop, 0)},
        {"type": "BoxCollider", "center": vec(0, body_y, 0), "size": vec(width, body_h, length)},
        controller,
        {"type": "VehicleScript", "isCar": not truck, "isTruck": truck},
        *extra_components,
    ]
    o["children"] = [
        {"name": "Body", "position": vec(0, body_y, 0), "scale": vec(width, body_h, length),
         "components": [mesh("box", color)]},
        *parts, *wheels, *lights, *extra_children,
    ]
    return o


# ---- UI helpers -------------------------------------------------------------------------

def rect(anchor_min=(0.5, 0.5), anchor_max=None, pivot=(0.5, 0.5), pos=(0, 0), size=(100, 100)):
    anchor_max = anchor_max or anchor_min
    return {"type": "RectTransform", "anchorMin": vec(anchor_min[0], anchor_min[1], 0),
            "anchorMax": vec(anchor_max[0], anchor_max[1], 0), "pivot": vec(pivot[0], pivot[1], 0),
            "anchoredPosition": vec(pos[0], pos[1], 0), "sizeDelta": vec(size[0], size[1], 0)}


def stretch():
    return rect((0, 0), (1, 1), (0.5, 0.5), (0, 0), (0, 0))


def text(name, value, size, align="MiddleCenter", color="#FFFFFF", rt=None, oid=None):
    o = {"name": name, "components": [rt or stretch(),
                                     {"type": "Text", "text": value, "fontSize": size, "alignment": align,
                                      "color": color, "raycastTarget": False}]}
    if oid:
        o["id"] = oid
    return o


def image(name, color, rt, children=None, oid=None, raycast=True, active=True, outline=None, outline_width=3):
    img = {"type": "Image", "color": color, "raycastTarget": raycast}
    if outline:
        img["outlineColor"] = outline
        img["outlineWidth"] = outline_width
    o = {"name": name, "components": [rt, img]}
    if oid:
        o["id"] = oid
    if children:
        o["children"] = children
    if not active:
        o["active"] = False
    return o


def button(name, label, rt, targets, operations, color="#2B6CB0", label_size=26, oid=None, active=True,
           down=None, up=None, interactable=True):
    """A button; `targets`/`operations` bind the click. `down`/`up` are (target, op) lists for
    hold buttons (aim)."""
    b = {"type": "Button", "onClickTargets": targets, "onClickOperations": operations}
    if down:
        b["onPointerDownTargets"] = [t for t, _ in down]
        b["onPointerDownOperations"] = [op for _, op in down]
    if up:
        b["onPointerUpTargets"] = [t for t, _ in up]
        b["onPointerUpOperations"] = [op for _, op in up]
    if not interactable:
        b["interactable"] = False
    o = {"name": name, "components": [rt, {"type": "Image", "color": color, "outlineColor": "#000000C8",
                                           "outlineWidth": 3}, b],
         "children": [text(name + "Label", label, label_size)]}
    if oid:
        o["id"] = oid
    if not active:
        o["active"] = False
    return o


def pause_buttons(gm):
    """The pause panel's RESUME, RETRY and QUIT, pressed through the game manager `gm`."""
    return [
        button("ResumeButton", "RESUME", rect((0.5, 0.5), pos=(0, 50), size=(320, 84)), [gm], ["UnPause"],
               label_size=32),
        button("PauseRetryButton", "RETRY", rect((0.5, 0.5), pos=(0, -50), size=(320, 84)), [gm], ["Retry"],
               label_size=32),
        button("PauseQuitButton", "QUIT", rect((0.5, 0.5), pos=(0, -150), size=(320, 84)), [gm], ["Quit"],
               color="#9B2C2C", label_size=32),
    ]


def panel(name, children, oid=None, active=True, color=None, group_alpha=None, speedometer=None):
    comps = [stretch()]
    if speedometer:
        comps.append({"type": "Speedometer", "speedText": speedometer})
    if color:
        comps.append({"type": "Image", "color": color, "raycastTarget": True})
    if group_alpha is not None:
        comps.append({"type": "CanvasGroup", "alpha": group_alpha})
    o = {"name": name, "components": comps, "children": children}
    if oid:
        o["id"] = oid
    if not active:
        o["active"] = False
    return o


# ---- HUD pieces shared by the city and the levels ----------------------------------------

# The on-screen sticks: a dark back with a light frame and a light knob with a dark one, so
# they read on the pale paving and on dark asphalt alike.
STICK_BACK = "#0000006A"
STICK_FRAME = "#FFFFFF90"
STICK_KNOB = "#FFFFFFD8"


def stick_knob(name, size, movement_range, axes=None):
    joystick = {"type": "Joystick", "movementRange": movement_range}
    if axes:
        joystick["axesToUse"] = axes
    return {"name": name, "components": [
        rect((0.5, 0.5), pivot=(0.5, 0.5), size=size),
        {"type": "Image", "color": STICK_KNOB, "outlineColor": "#000000C8", "outlineWidth": 3}, joystick]}


def move_stick():
    """The on-foot stick, bottom left."""
    return image("StickBase", STICK_BACK, rect((0, 0), pivot=(0.5, 0.5), pos=(190, 190), size=(240, 240)),
                 raycast=False, outline=STICK_FRAME, children=[stick_knob("MoveStick", (110, 110), 90)])


def steer_stick():
    """The steering stick, bottom left: across only."""
    return image("SteerBase", STICK_BACK, rect((0, 0), pivot=(0.5, 0.5), pos=(230, 130), size=(360, 120)),
                 raycast=False, outline=STICK_FRAME, children=[
                     text("SteerHint", "<  STEER  >", 22, "LowerCenter", "#FFFFFFB0",
                          rect((0, 1), (1, 1), (0.5, 0), (0, 6), (0, 32))),
                     stick_knob("SteerStick", (110, 100), 130, "OnlyHorizontal")])


def pedal_stick():
    """The pedal, bottom right: up is gas, down is brake."""
    return image("PedalBase", STICK_BACK, rect((1, 0), pivot=(0.5, 0.5), pos=(-150, 200), size=(130, 340)),
                 raycast=False, outline=STICK_FRAME, children=[
                     text("GasHint", "GAS", 24, "UpperCenter", "#9AE6B4",
                          rect((0, 1), (1, 1), (0.5, 1), (0, -8), (0, 40))),
                     text("BrakeHint", "BRAKE", 24, "LowerCenter", "#FEB2B2",
                          rect((0, 0), (1, 0), (0.5, 0), (0, 8), (0, 40))),
                     stick_knob("PedalStick", (110, 110), 110, "OnlyVertical")])

# The minimap's corner, top right: below the right end of the advert banner's row.
MINIMAP_RECT = [0.8, 0.64, 0.18, 0.33]
# A level's overhead or chase view keeps more of its top right corner.
LEVEL_MINIMAP_RECT = [0.83, 0.69, 0.15, 0.28]


def minimap_camera(name, target, position, view_rect=None):
    """A map view from 50 m up, north at the top, in the top right corner."""
    return {"name": name, "position": vec(position[0], 50, position[2]), "rotation": [90, 0, 0],
            "components": [{"type": "Camera", "fieldOfView": 60, "depth": 5, "rect": view_rect or MINIMAP_RECT,
                            "nearClipPlane": 1, "farClipPlane": 120, "backgroundColor": "#202830",
                            "showsMapMarkers": True},
                           {"type": "MiniMap", "target": target}]}


def fading_box(name, color, rt, children, watched, oid=None, hold=6):
    """A box of text that shows when its text changes and then fades out of the way."""
    box = image(name, color, rt, children=children, oid=oid, raycast=False)
    box["components"] += [{"type": "CanvasGroup", "alpha": 1, "blocksRaycasts": False},
                          {"type": "ShowThenFade", "watched": watched, "holdSeconds": hold, "fadeSeconds": 1.5}]
    return box


def screen_marker(oid, target, label, height, color="#FFD84D"):
    """Where a followed object or the next place is: a tag over it while it is in view, an
    arrow with its name at the screen's edge while it is not."""
    # Placed with its pivot on the point over the object, the tag and its stem stand a little
    # above it, so they never cover the object itself.
    tag = {"id": oid + "Tag", "name": "Tag", "active": False,
           "components": [rect((0, 0), pivot=(0.5, -0.9), size=(86, 30)),
                          {"type": "Image", "color": color, "raycastTarget": False, "outlineColor": "#000000D0",
                           "outlineWidth": 2}],
           "children": [text("TagLabel", label, 20, "MiddleCenter", "#111111"),
                        # The stem down to the object.
                        image("TagStem", color, rect((0.5, 0), pivot=(0.5, 1), pos=(0, -2), size=(4, 14)),
                              raycast=False)]}
    arrow = {"id": oid + "Edge", "name": "EdgeArrow", "active": False,
             "components": [rect((0, 0), pivot=(0.5, 0.5), size=(124, 40)),
                            {"type": "Image", "color": color, "raycastTarget": False, "outlineColor": "#000000D0",
                             "outlineWidth": 2}],
             "children": [text("EdgeLabel", label, 24, "MiddleCenter", "#111111", oid=oid + "EdgeLabel")]}
    return {"id": oid, "name": oid[0].upper() + oid[1:],
            "components": [stretch(), {"type": "ScreenMarker", "target": target, "height": height,
                                       "marker": "@" + oid + "Tag", "edgeArrow": "@" + oid + "Edge",
                                       "edgeLabel": "@" + oid + "EdgeLabel:Text", "label": label}],
            "children": [tag, arrow]}


def end_panel_stack(end_panels, play_panels):
    """One end panel on screen at a time, over no in-play panel."""
    return {"name": "EndPanelStack", "components": [{"type": "EndPanelStack", "endPanels": end_panels,
                                                     "playPanels": play_panels}]}
