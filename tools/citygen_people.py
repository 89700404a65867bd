"""The city's street characters: pedestrians walking loops round the blocks' pavements,
soldiers guarding the fenced shipping yard and snipers on roofs over the streets, and their
templates (the humanoid skeleton dressed for each part).

Used by citygen.py: templates() is written to content/templates/ on every run (the
templates follow the skeleton in Humanoid.json), street_characters(env) adds the people to
the City. Everything here is drawn from its own seed, so the rest of the city stays as it is.
"""

import copy
import random

from scene_parts import CHARACTERS_LAYER, CHARACTERS_LAYER_BIT, SCENERY_LAYER_BIT, TRAFFIC_LAYER_BIT

ROUTE_OFFSET = 7.0  # [Units: m] from a street's centre line: the middle of the pavement, clear
                    # of the traffic lights (6.2) and of the buildings (8 and more)

PEDESTRIAN_SIGHT = 12.0  # [Units: m] radius of the sight volume
SOLDIER_SIGHT = 22.0
SNIPER_SIGHT = 45.0

# The street characters' bodies are on their own layer, which their sight volumes leave out:
# a volume meets the player and the world, never another character's arms and legs.

# Body parts of the skeleton by the clothing that covers them.
SKIN = ("neckMesh", "headMesh", "lHandMesh", "rHandMesh")
TOP = ("spineMesh", "chestMesh", "lShldrMesh", "rShldrMesh", "lForeArmMesh", "rForeArmMesh")
SLEEVES = ("lForeArmMesh", "rForeArmMesh")
BOTTOM = ("hipsMesh", "lThighMesh", "rThighMesh", "lShinMesh", "rShinMesh")
SHINS = ("lShinMesh", "rShinMesh")
SHOES = ("lFootMesh", "rFootMesh")


def _mesh(shape, color):
    return {"type": "MeshRenderer", "mesh": shape, "color": color}


def _part(name, position, scale, shape, color, rotation=None):
    o = {"name": name, "position": [round(v, 3) for v in position], "scale": [round(v, 3) for v in scale],
         "components": [_mesh(shape, color)]}
    if rotation:
        o["rotation"] = rotation
    return o


def _walk(node, visit):
    visit(node)
    for child in node.get("children", []):
        _walk(child, visit)


def _find(node, name):
    found = []
    _walk(node, lambda n: found.append(n) if n.get("name") == name else None)
    return found[0]


def _dress(skeleton, skin, top, bottom, shoes, bare_arms=False, bare_shins=False):
    """Recolours the skeleton's meshes: skin, top, bottom and shoes."""
    colours = {}
    for name in TOP:
        colours[name] = top
    for name in BOTTOM:
        colours[name] = bottom
    for name in SHOES:
        colours[name] = shoes
    for name in SKIN:
        colours[name] = skin
    if bare_arms:
        for name in SLEEVES:
            colours[name] = skin
    if bare_shins:
        for name in SHINS:
            colours[name] = skin

    def recolour(node):
        if node.get("name") in colours:
            for c in node.get("components", []):
                if c["type"] == "MeshRenderer":
                    c["color"] = colours[node["name"]]

    _walk(skeleton, recolour)


def _add(skeleton, bone, *parts):
    _find(skeleton, bone).setdefault("children", []).extend(parts)


# Head-wear and the like, on the "head" bone (the head's centre is 0.12 above it).
def _short_hair(color):
    return _part("Hair", (0, 0.19, -0.01), (0.25, 0.1, 0.26), "sphere", color)


def _long_hair(color):
    return [_part("Hair", (0, 0.19, -0.01), (0.26, 0.11, 0.27), "sphere", color),
            _part("HairBack", (0, 0.05, -0.09), (0.22, 0.26, 0.08), "box", color)]


def _cap(color):
    return [_part("Cap", (0, 0.21, 0), (0.25, 0.07, 0.26), "sphere", color),
            _part("CapPeak", (0, 0.19, 0.14), (0.18, 0.02, 0.1), "box", color)]


def _hat(color):
    return [_part("HatBrim", (0, 0.2, 0), (0.34, 0.02, 0.34), "cylinder", color),
            _part("HatCrown", (0, 0.26, 0), (0.2, 0.1, 0.2), "cylinder", color)]


def _helmet(color):
    return [_part("Helmet", (0, 0.2, 0), (0.29, 0.15, 0.3), "sphere", color)]


def pedestrian_looks():
    """Eight people, told apart by skin, clothes, hair and what they carry."""
    return [
        # name, skin, top, bottom, shoes, extras: (bone, parts), bare arms, bare shins
        ("Pedestrian1", "#E0AC69", "#C0392B", "#2E4A7D", "#222222", [("head", [_short_hair("#2B1B10")])], False, False),
        ("Pedestrian2", "#F1C27D", "#F4D03F", "#F4D03F", "#7B3F00",
         [("head", _long_hair("#6B3A1E")),
          ("hips", [_part("Skirt", (0, -0.12, 0), (0.4, 0.3, 0.3), "box", "#F4D03F")])], True, True),
        ("Pedestrian3", "#8D5524", "#2C3E50", "#2C3E50", "#111111",
         [("head", [_short_hair("#111111")]),
          ("chest", [_part("Tie", (0, 0.12, 0.115), (0.05, 0.2, 0.01), "box", "#B03A2E")]),
          ("rHand", [_part("Briefcase", (0, -0.18, 0), (0.09, 0.26, 0.34), "box", "#4E342E")])], False, False),
        ("Pedestrian4", "#FFDBAC", "#27AE60", "#1E8449", "#FFFFFF", [("head", _cap("#FDFEFE"))], False, False),
        ("Pedestrian5", "#E0AC69", "#7E5109", "#5D6D7E", "#3E2723",
         [("head", [_short_hair("#E5E7E9")] + _hat("#3E2723")),
          ("chest", [_part("CoatTail", (0, -0.2, 0), (0.4, 0.4, 0.26), "box", "#7E5109")])], False, False),
        ("Pedestrian6", "#C68642", "#8E44AD", "#17202A", "#17202A",
         [("head", _long_hair("#F7DC6F"))], True, False),
        ("Pedestrian7", "#F1C27D", "#E67E22", "#34495E", "#ECF0F1",
         [("head", [_part("Hood", (0, 0.13, -0.03), (0.3, 0.3, 0.3), "sphere", "#E67E22")]),
          ("chest", [_part("Backpack", (0, 0.08, -0.18), (0.3, 0.34, 0.14), "box", "#1F618D")])], False, False),
        ("Pedestrian8", "#8D5524", "#2471A3", "#2471A3", "#4D2600",
         [("head", _helmet("#F1C40F")),
          ("chest", [_part("HiVis", (0, 0.12, 0), (0.38, 0.27, 0.24), "box", "#FF8C00")])], False, False),
    ]


def _on_characters_layer(node):
    """Puts every object of the tree that carries a collider on the characters' layer."""
    def visit(n):
        if any(c["type"].endswith("Collider") for c in n.get("components", [])):
            n["layer"] = CHARACTERS_LAYER
    _walk(node, visit)
    return node


def _character_root(name, tag, controller, sight, agent_speed, extra_components, children):
    return _on_characters_layer({
        "name": name,
        "tag": tag,
        "components": [
            # Moved by its navigation agent; the body carries the body parts' colliders.
            {"type": "Rigidbody", "mass": 70, "isKinematic": True, "freezeRotation": True},
            {"type": "SphereCollider", "isTrigger": True, "center": [0, 1, 0], "radius": sight,
             "excludeLayers": CHARACTERS_LAYER_BIT | SCENERY_LAYER_BIT | TRAFFIC_LAYER_BIT},
            {"type": "NavMeshAgent", "speed": agent_speed, "acceleration": 4, "angularSpeed": 240,
             "radius": 0.35, "stoppingDistance": 0},
            {"type": "Animator", "controller": controller, "applyRootMotion": False},
        ] + extra_components,
        "children": children,
    })


def _effects():
    return {"bulletLinePrefab": "template:BulletLine", "muzzleFlashPrefab": "template:MuzzleFlash",
            "cartridgePrefab": "template:Cartridge", "bulletSoundPrefab": "template:BulletSound",
            "moneyPrefab": "template:Money"}


def pedestrian_template(skeleton, look):
    name, skin, top, bottom, shoes, extras, bare_arms, bare_shins = look
    body = copy.deepcopy(skeleton)
    _dress(body, skin, top, bottom, shoes, bare_arms, bare_shins)
    for bone, parts in extras:
        _add(body, bone, *parts)
    character = dict(_effects())
    character.update({"type": "PublicCharacter", "fieldOfViewAngle": 110, "bulletSpawnPoint": "@moneyPoint"})
    return _character_root(name, "Public", "street", PEDESTRIAN_SIGHT, 0.4, [character], body["children"] + [
        # What the pedestrian drops falls here, in front of the hands.
        {"id": "moneyPoint", "name": "MoneyPoint", "position": [0, 0.8, 0.4]},
    ])


def _rifle(length, color, scope=False):
    """A rifle held across the chest (a child of the "chest" bone), pointing ahead. It has a
    kinematic body and a disabled box collider while held: dropped, it falls and lands."""
    half = length / 2
    parts = [
        _part("Barrel", (0, 0, 0), (0.05, 0.07, length), "box", color),
        _part("Stock", (0, -0.05, -half + 0.1), (0.05, 0.12, 0.22), "box", "#5A3A22"),
        _part("Magazine", (0, -0.1, 0.05), (0.04, 0.12, 0.06), "box", color),
        {"id": "muzzle", "name": "RifleMuzzle", "position": [0, 0.01, round(half + 0.02, 3)]},
        {"id": "cartridgePoint", "name": "RifleCartridgePoint", "position": [0.05, 0.02, 0]},
    ]
    if scope:
        parts.append(_part("Scope", (0, 0.07, 0.05), (0.05, 0.05, 0.3), "cylinder", "#111111", rotation=[90, 0, 0]))
    return {"id": "weapon", "name": "Weapon", "position": [0.12, 0.08, 0.3],
            "components": [{"type": "Rigidbody", "mass": 4, "isKinematic": True},
                           {"type": "BoxCollider", "enabled": False, "size": [0.08, 0.14, round(length, 3)]}],
            "children": parts}


def soldier_template(skeleton, name, sniper):
    body = copy.deepcopy(skeleton)
    if sniper:
        _dress(body, "#C68642", "#2B2B2B", "#3B3B3B", "#111111")
        _add(body, "head", _part("Balaclava", (0, 0.12, 0), (0.25, 0.25, 0.25), "sphere", "#1C1C1C"),
             _part("Beret", (0.02, 0.22, 0), (0.26, 0.06, 0.26), "sphere", "#6E1423"))
        _add(body, "chest", _rifle(1.2, "#1B1B1B", scope=True))
    else:
        _dress(body, "#E0AC69", "#4B5320", "#556B2F", "#1B1B1B")
        _add(body, "head", *_helmet("#3D4A1E"))
        _add(body, "chest", _part("Vest", (0, 0.1, 0), (0.4, 0.3, 0.26), "box", "#3B4221"), _rifle(0.85, "#222222"))
    character = dict(_effects())
    character.update({"type": "PublicCharacter", "fieldOfViewAngle": 110, "enemySoldier": not sniper,
                      "enemySniper": sniper, "weapon": "@weapon", "bulletSpawnPoint": "@muzzle",
                      "cartridgeSpawnPoint": "@cartridgePoint"})
    sight = SNIPER_SIGHT if sniper else SOLDIER_SIGHT
    return _character_root(name, "Enemy", "soldier", sight, 0.4, [character], body["children"])


def templates(skeleton):
    """The street characters' templates by name, from the humanoid skeleton's tree."""
    result = {}
    for look in pedestrian_looks():
        result[look[0]] = pedestrian_template(skeleton, look)
    result["Soldier"] = soldier_template(skeleton, "Soldier", sniper=False)
    result["Sniper"] = soldier_template(skeleton, "Sniper", sniper=True)
    return result


# ---- placing them ---------------------------------------------------------------------------

def _ring(lines, i, j):
    """The pavement loop round block (i, j), anticlockwise seen from above: its four corners
    and the middle of each side."""
    x0, x1 = lines[i] + ROUTE_OFFSET, lines[i + 1] - ROUTE_OFFSET
    z0, z1 = lines[j] + ROUTE_OFFSET, lines[j + 1] - ROUTE_OFFSET
    xm, zm = (x0 + x1) / 2, (z0 + z1) / 2
    return [(x0, z0), (xm, z0), (x1, z0), (x1, zm), (x1, z1), (xm, z1), (x0, z1), (x0, zm)]


def _yaw_towards(a, b):
    import math
    return round(math.degrees(math.atan2(b[0] - a[0], b[1] - a[1])), 2)


# Blocks whose pavements people walk, and how many walk each.
PEDESTRIAN_BLOCKS = [((3, 1), 4), ((4, 2), 4), ((3, 2), 4), ((2, 2), 4), ((2, 3), 4), ((1, 2), 4), ((2, 1), 4),
                     ((3, 3), 4), ((1, 3), 3)]

# The shipping yard's guards: the four of the yard mission first, by name. Each walks a lane
# of the yard between the containers (x from the west fence, z from the south fence), clear of
# the mission van's way from the gate (z = 27) to its parking spot (z = 18.5).
YARD_SOLDIERS = [
    ("YardSoldier1", [(37.5, 22), (37.5, 52)]),                          # the east gap, north half
    ("YardSoldier2", [(50, 35.5), (3, 35.5)]),                           # the lane north of the middle row
    ("YardSoldier3", [(20.5, 35.5), (37.5, 35.5), (37.5, 50.5), (20.5, 50.5)]),  # round a north container
    ("YardSoldier4", [(4, 4.5), (50, 4.5)]),                             # along the south fence
    ("YardGuard1", [(20.5, 2), (20.5, 14)]),                             # the west gap, south end
    ("YardGuard2", [(30, 50.5), (4, 50.5)]),                             # along the north fence
]

SNIPER_COUNT = 2


def _pedestrians(rng, lines, routes):
    people = []
    looks = [look[0] for look in pedestrian_looks()]
    n = 0
    for (i, j), count in PEDESTRIAN_BLOCKS:
        ring = _ring(lines, i, j)
        starts = rng.sample(range(len(ring)), count)
        for k, start in enumerate(starts):
            n += 1
            name = f"Pedestrian{n:02d}"
            order = ring[start:] + ring[:start]
            if k % 2:
                order = [order[0]] + order[:0:-1]  # the other way round
            # Start a little way along the first side, heading for the next point.
            a, b = order[0], order[1]
            t = rng.uniform(0.1, 0.6)
            at = (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)
            point_ids = []
            for p, (px, pz) in enumerate(order[1:] + order[:1]):
                pid = f"{name.lower()}Point{p}"
                routes.append({"id": pid, "name": f"{name}Point{p}", "position": [round(px, 3), 0, round(pz, 3)]})
                point_ids.append("@" + pid)
            s = round(rng.uniform(0.93, 1.07), 3)
            people.append({"id": name.lower(), "name": name, "template": rng.choice(looks),
                           "position": [round(at[0], 3), 0, round(at[1], 3)], "rotation": [0, _yaw_towards(a, b), 0],
                           "scale": [s, s, s],
                           "components": [{"type": "PublicCharacter", "points": point_ids}]})
    return people


def _soldiers(yard_bounds, routes):
    x0, _, z0, _ = yard_bounds
    people = []
    for name, lane in YARD_SOLDIERS:
        points = [(x0 + dx, z0 + dz) for dx, dz in lane]
        ids = []
        for p, (px, pz) in enumerate(points[1:] + points[:1]):
            pid = f"{name[0].lower()}{name[1:]}Point{p}"
            routes.append({"id": pid, "name": f"{name}Point{p}", "position": [round(px, 3), 0, round(pz, 3)]})
            ids.append("@" + pid)
        people.append({"id": name, "name": name, "template": "Soldier",
                       "position": [round(points[0][0], 3), 0, round(points[0][1], 3)],
                       "rotation": [0, _yaw_towards(points[0], points[1]), 0],
                       "components": [{"type": "PublicCharacter", "points": ids}]})
    return people


def _roofs(env, lines):
    """Buildings whose roof edge faces a street within a few metres: (name, x0, x1, z0, z1,
    top, the side that faces the street)."""
    found = []
    for o in env:
        name = o.get("name", "")
        if not name.startswith("Building_") or name.endswith("_Roof"):
            continue
        if not any(c["type"] == "BoxCollider" for c in o.get("components", [])):
            continue
        (cx, cy, cz), (sx, sy, sz) = o["position"], o["scale"]
        bx0, bx1, bz0, bz1, top = cx - sx / 2, cx + sx / 2, cz - sz / 2, cz + sz / 2, cy + sy / 2
        for side, edge, axis in (("south", bz0, "z"), ("north", bz1, "z"), ("west", bx0, "x"), ("east", bx1, "x")):
            if min(abs(edge - line) for line in lines) < 11:
                found.append((name, bx0, bx1, bz0, bz1, top, side))
    return found


def _snipers(rng, env, lines, routes):
    """Snipers keep watch 1 m in from a roof edge over a street, facing it: their one patrol
    point is their post, which they go back to after watching the player. Low roofs only:
    from a tall one the edge would hide the street below."""
    candidates = [r for r in _roofs(env, lines) if 10 <= r[5] <= 16]
    candidates.sort()
    people = []
    for n, (name, bx0, bx1, bz0, bz1, top, side) in enumerate(rng.sample(candidates, SNIPER_COUNT), start=1):
        inset = 1.0
        if side in ("south", "north"):
            post = ((bx0 + bx1) / 2, bz0 + inset if side == "south" else bz1 - inset)
            yaw = 180 if side == "south" else 0
        else:
            post = (bx0 + inset if side == "west" else bx1 - inset, (bz0 + bz1) / 2)
            yaw = -90 if side == "west" else 90
        sniper = f"Sniper{n}"
        pid = f"sniper{n}Post"
        routes.append({"id": pid, "name": f"{sniper}Post", "position": [round(post[0], 3), round(top, 3),
                                                                       round(post[1], 3)]})
        people.append({"id": sniper.lower(), "name": sniper, "template": "Sniper",
                       "position": [round(post[0], 3), round(top, 3), round(post[1], 3)],
                       "rotation": [0, yaw, 0],
                       "components": [{"type": "PublicCharacter", "points": ["@" + pid]}]})
    return people


def street_characters(env, lines, yard_bounds):
    """Top-level character objects, and one folder of their patrol points (only the points'
    positions are read, so a folder above them does no harm)."""
    rng = random.Random(19)
    routes = []
    people = _pedestrians(rng, lines, routes)
    people += _soldiers(yard_bounds, routes)
    people += _snipers(rng, env, lines, routes)
    return people + [{"name": "StreetCharacterRoutes", "children": routes}]
