"""The police: their template (content/templates/Police.json) and the city's patrol,
"PoliceWayPoints1", whose children are the patrol points in the order the police walk them.

The template is the humanoid skeleton (content/templates/Humanoid.json, so the two stay alike)
with the police look, the pursuit and the shooting. Its body parts are on the "Characters"
layer, which its sight sphere leaves out: a policeman looks for the player and the driven car,
and his sight sphere meeting the fifteen limbs of every other policeman and street character
around him at every physics step would cost the most of a crowded street's frame for nothing.
(Rays still meet the body parts: shots hit a policeman, and one policeman hides another.)

The patrol:

The loop sweeps the city's east-west streets in turn (south to north, alternating direction,
joined by the north-south streets at the ends), then comes back south along the western
street, so every street of the grid is walked or crossed and a policeman starting at the
point nearest his spawn meets the whole city in one round. Points sit on the road's centre
line, at each crossing and half way between, nudged along the street by a few metres so the
police do not all turn on one spot; the road is open navigation mesh with no solid collider.
"""

import copy
import random

from scene_parts import CHARACTERS_LAYER, CHARACTERS_LAYER_BIT, SCENERY_LAYER_BIT, TRAFFIC_LAYER_BIT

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


SIGHT_RANGE = 20.0  # [Units: m] see docs/decisions.md, "Police"


def _on_characters_layer(node):
    if any(c["type"].endswith("Collider") for c in node.get("components", [])):
        node["layer"] = CHARACTERS_LAYER
    for child in node.get("children", []):
        _on_characters_layer(child)


def police_template(humanoid):
    def box(name, position, scale, color, emissive=False):
        mesh = {"type": "MeshRenderer", "mesh": "box", "color": color}
        if emissive:
            mesh.update({"emissive": True, "castShadows": False})
        return {"name": name, "position": position, "scale": scale, "components": [mesh]}

    skeleton = copy.deepcopy(humanoid.get("children", []))
    for part in skeleton:
        _on_characters_layer(part)
    return {
        "name": "Police",
        "tag": "Police",
        # The sight sphere on the root is on the layer as well: the sight spheres of the
        # police and the street characters leave each other out.
        "layer": CHARACTERS_LAYER,
        "components": [
            {"type": "Rigidbody", "mass": 80, "isKinematic": True, "freezeRotation": True},
            {"type": "Animator", "controller": "police", "applyRootMotion": False},
            # His dot on the minimap.
            {"type": "MapMarker", "color": "#FF3B3B", "size": 6, "order": 5},
            # Brighter and larger while he sees the player; the HUD hears of it.
            {"type": "SpottedMarker", "spottedColor": "#FFD6D6", "spottedSize": 9},
            {"type": "SphereCollider", "isTrigger": True, "center": [0, 1, 0], "radius": SIGHT_RANGE,
             "excludeLayers": CHARACTERS_LAYER_BIT | SCENERY_LAYER_BIT | TRAFFIC_LAYER_BIT},
            {"type": "NavMeshAgent", "speed": 2, "acceleration": 12, "angularSpeed": 360, "stoppingDistance": 1,
             "radius": 0.35, "height": 1.8},
            {"type": "DoneHashIDs"},
            {"type": "DoneEnemySight", "fieldOfViewAngle": 110},
            {"type": "DoneEnemyAI", "patrolSpeed": 2, "chaseSpeed": 5, "chaseWaitTime": 5, "patrolWaitTime": 1},
            {"type": "DoneEnemyAnimation", "deadZone": 5},
            {"type": "DoneEnemyShooting", "maximumDamage": 120, "minimumDamage": 45, "shotClip": "gunshot",
             "bulletLinePrefab": "template:BulletLine", "muzzleFlashPrefab": "template:MuzzleFlash",
             "cartridgePrefab": "template:Cartridge", "bulletSpawnPoint": "@policeMuzzle",
             "cartridgeSpawnPoint": "@policeCartridgePoint"},
        ],
        "children": skeleton + [
            box("Cap", [0, 1.83, 0], [0.27, 0.08, 0.3], "#1C2A4A"),
            box("Badge", [0.08, 1.42, 0.115], [0.06, 0.06, 0.01], "#E8C547", emissive=True),
            # The pistol's muzzle and ejection port, before the right shoulder.
            {"id": "policeMuzzle", "name": "Muzzle", "position": [0.22, 1.4, 0.55]},
            {"id": "policeCartridgePoint", "name": "CartridgePoint", "position": [0.26, 1.42, 0.3]},
        ],
    }


def police_way_points():
    rng = random.Random(1804)
    children = [{"name": f"WayPoint{k}", "position": _vec(x, 0, z)}
                for k, (x, z) in enumerate(patrol_points(rng))]
    return {"name": "PoliceWayPoints1", "children": children}
