"""The city's streets and blocks: the street grid, the ground and the water, and what stands
on each kind of block (buildings, the hotel, the shipping yard, the car park, open ground).
Part of tools/citygen.py."""

from scene_parts import SCENERY_LAYER, box_span, collider_span, flat, mesh, solid, vec

LINES = [-175, -105, -35, 35, 105, 175]  # street centre lines, both axes
ROAD_HALF = 5.0          # asphalt either side of a centre line
PAVEMENT = 3.0           # beyond the asphalt
CITY_EDGE = 200.0        # the quay on the east, the city's edge elsewhere
WATER_TOP = -1.0           # the drawn surface
WATER_COLLIDER_TOP = -2.6  # what the water's collider meets: a car's roof is then under the surface

# Where the slice starts: the player on the street south of the yard's block, walking east
# past two pickups to a parked car, with the quay and the water ahead.
PLAYER_START = (110.0, 0.0, -36.0)


# ---- the city -----------------------------------------------------------------------------

def block_bounds(i, j):
    """Interior of block (i, j), inside its pavement."""
    inset = ROAD_HALF + PAVEMENT
    return LINES[i] + inset, LINES[i + 1] - inset, LINES[j] + inset, LINES[j + 1] - inset


BUILDING_COLORS = ["#8C7B6B", "#A39382", "#6F7680", "#9AA3A8", "#B5A58C", "#7D6B5D", "#5F6A72", "#C2B6A0",
                   "#8A8F7E", "#A8896C"]


def buildings(rng, i, j):
    x0, x1, z0, z1 = block_bounds(i, j)
    objects = []
    gap = 4.0
    # Two or three lots along x, two along z: one merged box each.
    nx = rng.choice([2, 2, 3])
    nz = 2
    wx = (x1 - x0 - gap * (nx - 1)) / nx
    wz = (z1 - z0 - gap * (nz - 1)) / nz
    for a in range(nx):
        for b in range(nz):
            bx0 = x0 + a * (wx + gap)
            bz0 = z0 + b * (wz + gap)
            # Distance from the centre: taller in the middle of town.
            centre = max(abs((bx0 + wx / 2) / 200), abs((bz0 + wz / 2) / 200))
            h = rng.uniform(8, 20) + (1 - centre) * rng.uniform(6, 30)
            shrink = rng.uniform(0, 2.5)
            color = rng.choice(BUILDING_COLORS)
            name = f"Building_{i}{j}_{a}{b}"
            objects.append(box_span(name, bx0 + shrink, bx0 + wx - shrink, 0, h, bz0 + shrink, bz0 + wz - shrink,
                                    color))
            # A roof edge band in a darker shade: the only detail, drawn only.
            objects.append(solid(name + "_Roof", ((bx0 + bx0 + wx) / 2, h + 0.3, (bz0 + bz0 + wz) / 2),
                                 (wx - 2 * shrink + 0.3, 0.6, wz - 2 * shrink + 0.3), "#4A4A4A", collider=False))
    return objects


def hotel(i, j):
    x0, x1, z0, z1 = block_bounds(i, j)
    cx = (x0 + x1) / 2
    objs = [
        box_span("Hotel", cx - 22, cx + 22, 0, 38, z1 - 24, z1, "#D8CFC0"),
        box_span("HotelLobby", cx - 14, cx + 14, 0, 6, z1 - 30, z1 - 24, "#BFB4A2"),
        solid("HotelSign", (cx, 34, z1 - 24.2), (18, 3, 0.4), "#C9302C", collider=False,
              extra=None),
        # The forecourt: paved, with a canopy over the drive and a fountain in the middle.
        solid("HotelForecourt", (cx, 0.03, (z0 + z1 - 30) / 2), (x1 - x0, 0.06, z1 - 30 - z0), "#CFC6B4",
              collider=False),
        solid("HotelCanopy", (cx, 5.6, z1 - 33), (16, 0.4, 6), "#7A1F1F", collider=False),
        solid("CanopyPostW", (cx - 7.5, 2.7, z1 - 35.5), (0.4, 5.4, 0.4), "#333333"),
        solid("CanopyPostE", (cx + 7.5, 2.7, z1 - 35.5), (0.4, 5.4, 0.4), "#333333"),
        solid("Fountain", (cx, 0.45, z0 + 9), (6, 0.9, 6), "#9DB4C0", shape="cylinder"),
        solid("FountainWater", (cx, 0.92, z0 + 9), (5.2, 0.04, 5.2), "#3E8ED0", shape="cylinder", collider=False),
    ]
    for k, px in enumerate((x0 + 4, x1 - 4)):
        objs.append(solid(f"Planter{k}", (px, 0.5, z0 + 4), (3, 1, 3), "#5B7F3A"))
    return objs


def shipping_yard(rng, i, j):
    x0, x1, z0, z1 = block_bounds(i, j)
    objs = [solid("YardGround", ((x0 + x1) / 2, 0.02, (z0 + z1) / 2), (x1 - x0, 0.04, z1 - z0), "#6E6A63",
                  collider=False)]
    h, t = 2.6, 0.12
    gate_z0, gate_z1 = (z0 + z1) / 2 - 5, (z0 + z1) / 2 + 5  # gate on the west side
    fence_color = "#9EA4A9"
    objs += [
        box_span("YardFenceN", x0, x1, 0, h, z1 - t, z1, fence_color),
        box_span("YardFenceS", x0, x1, 0, h, z0, z0 + t, fence_color),
        box_span("YardFenceE", x1 - t, x1, 0, h, z0, z1, fence_color),
        box_span("YardFenceW1", x0, x0 + t, 0, h, z0, gate_z0, fence_color),
        box_span("YardFenceW2", x0, x0 + t, 0, h, gate_z1, z1, fence_color),
        solid("YardGatePostN", (x0, 1.6, gate_z1), (0.4, 3.2, 0.4), "#E0A526"),
        solid("YardGatePostS", (x0, 1.6, gate_z0), (0.4, 3.2, 0.4), "#E0A526"),
    ]
    colors = ["#B3362C", "#2C6FB3", "#2F8F4E", "#C8872B", "#6B4FA0", "#3B8C8C"]
    n = 0
    for row in range(3):
        for col in range(3):
            if (row, col) == (1, 0):
                continue  # the lane in from the gate
            stack = rng.choice([1, 1, 2, 2, 3])
            cx = x0 + 12 + col * 17
            cz = z0 + 10 + row * 17
            for s in range(stack):
                objs.append(solid(f"Container{n}", (cx, 1.3 + s * 2.6, cz), (12, 2.6, 2.4), rng.choice(colors)))
                n += 1
    objs.append(solid("YardOffice", (x1 - 8, 1.6, z1 - 6), (8, 3.2, 5), "#D9D4C7"))
    return objs


def ramp(name, base, size, color):
    """A wedge rising north from `base` (the middle of its low edge's height): the collider's
    ramp rises from its origin, the drawn ramp is centred on its object, hence the child."""
    return {"name": name, "position": vec(*base), "scale": vec(*size), "layer": SCENERY_LAYER,
            "components": [{"type": "MeshCollider", "shape": "ramp"}],
            "children": [{"name": name + "Mesh", "position": [0, 0.5, 0], "components": [mesh("ramp", color)]}]}


def car_park(i, j):
    """Two decks and a roof (tops at 0, 4 and 8 m), joined by ramps outside the deck."""
    x0, x1, z0, z1 = block_bounds(i, j)
    cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
    grey, ramp_grey = "#8E8E8A", "#7A7A76"
    d = 0.4
    objs = [
        box_span("CarParkDeck1", cx - 18, cx + 18, 4 - d, 4, cz - 18, cz + 18, grey),
        box_span("CarParkLandingW", cx - 26, cx - 18, 4 - d, 4, cz + 6, cz + 26, grey),
        box_span("CarParkLandingE", cx + 18, cx + 26, 4 - d, 4, cz - 26, cz - 6, grey),
        box_span("CarParkRoof", cx - 18, cx + 18, 8 - d, 8, cz - 18, cz + 26, grey),
        box_span("CarParkLandingRoof", cx + 18, cx + 26, 8 - d, 8, cz + 18, cz + 26, grey),
        # Ground to deck 1 along the west side, rising north; deck 1 to the roof along the east.
        ramp("CarParkRamp1", (cx - 23, 0, cz - 6), (6, 4, 24), ramp_grey),
        ramp("CarParkRamp2", (cx + 23, 4, cz + 6), (6, 4, 24), ramp_grey),
        box_span("CarParkRoofWallS", cx - 18, cx + 18, 8, 9, cz - 18.3, cz - 18, "#B0ADA5"),
        box_span("CarParkRoofWallW", cx - 18.3, cx - 18, 8, 9, cz - 18, cz + 26, "#B0ADA5"),
        box_span("CarParkRoofWallN", cx - 18, cx + 26, 8, 9, cz + 26, cz + 26.3, "#B0ADA5"),
        box_span("CarParkRoofWallE", cx + 17.7, cx + 18, 8, 9, cz - 18, cz + 18, "#B0ADA5"),
        box_span("CarParkLandingRoofWallE", cx + 26, cx + 26.3, 8, 9, cz + 18, cz + 26.3, "#B0ADA5"),
        # Kerb walls where a deck ends in a drop: the landings' outer edges, deck 1's south.
        box_span("CarParkLandingWWallN", cx - 26.3, cx - 18, 4, 5, cz + 26, cz + 26.3, "#B0ADA5"),
        box_span("CarParkLandingWWallW", cx - 26.3, cx - 26, 4, 5, cz + 6, cz + 26.3, "#B0ADA5"),
        box_span("CarParkLandingEWallS", cx + 18, cx + 26.3, 4, 5, cz - 26.3, cz - 26, "#B0ADA5"),
        box_span("CarParkLandingEWallE", cx + 26, cx + 26.3, 4, 5, cz - 26.3, cz - 6, "#B0ADA5"),
        box_span("CarParkDeck1WallS", cx - 18, cx + 18, 4, 5, cz - 18.3, cz - 18, "#B0ADA5"),
    ]
    for k, (px, pz) in enumerate(((-17, -17), (17, -17), (-17, 17), (17, 17), (0, -17), (0, 17))):
        objs.append(solid(f"CarParkPillar{k}", (cx + px, 4, cz + pz), (0.8, 8, 0.8), "#A09D96"))
    objs.append(solid("CarParkSign", (cx - 23, 5.5, cz - 19), (6, 1.2, 0.2), "#1565C0", collider=False))
    return objs


def open_ground(rng, i, j):
    x0, x1, z0, z1 = block_bounds(i, j)
    objs = [solid(f"OpenGround_{i}{j}", ((x0 + x1) / 2, 0.02, (z0 + z1) / 2), (x1 - x0, 0.04, z1 - z0),
                  "#7C8C52", collider=False)]
    for k in range(6):
        objs.append(solid(f"Cone_{i}{j}_{k}", (rng.uniform(x0 + 5, x1 - 5), 0.35, rng.uniform(z0 + 5, z1 - 5)),
                          (0.4, 0.7, 0.4), "#F26B1D", shape="cylinder", collider=False))
    return objs


GROUND_TILE = 40.0  # [Units: m] side of one ground collider in the city
FAR_TILE = 60.0     # [Units: m] the same beyond the city's edge


def collider_tiles(name, x0, x1, y0, y1, z0, z1, tile):
    """Solid boxes of at most `tile` metres a side covering a span: rays and contacts against
    one box hundreds of metres wide lose the precision that the walk's 0.2 m ground check
    needs."""
    tiles = []
    x = x0
    while x < x1:
        xe = min(x + tile, x1)
        z = z0
        while z < z1:
            ze = min(z + tile, z1)
            tiles.append(collider_span(f"{name}_{int(x)}_{int(z)}", x, xe, y0, y1, z, ze))
            z = ze
        x = xe
    return tiles


def ground_tiles():
    """The city's ground in boxes of GROUND_TILE metres."""
    return collider_tiles("Ground", -240.0, CITY_EDGE, -2, 0, -240.0, 240.0, GROUND_TILE)


def streets():
    """Ground, pavements, road markings, water and quay."""
    objs = ground_tiles() + [
        flat("GroundSurface", ((-240 + CITY_EDGE) / 2, 0, 0), CITY_EDGE + 240, 480, "#3B3E42"),
        *collider_tiles("GroundFarW", -600, -240, -2, 0, -600, 600, FAR_TILE),
        *collider_tiles("GroundFarN", -240, CITY_EDGE, -2, 0, 240, 600, FAR_TILE),
        *collider_tiles("GroundFarS", -240, CITY_EDGE, -2, 0, -600, -240, FAR_TILE),
        flat("GroundFarWSurface", (-420, -0.01, 0), 360, 1200, "#55613F"),
        flat("GroundFarNSurface", ((-240 + CITY_EDGE) / 2, -0.01, 420), CITY_EDGE + 240, 360, "#55613F"),
        flat("GroundFarSSurface", ((-240 + CITY_EDGE) / 2, -0.01, -420), CITY_EDGE + 240, 360, "#55613F"),
    ]
    # Pavements: one slab per block, drawn only (flush enough to walk and drive over).
    for i in range(5):
        for j in range(5):
            x0 = LINES[i] + ROAD_HALF
            x1 = LINES[i + 1] - ROAD_HALF
            z0 = LINES[j] + ROAD_HALF
            z1 = LINES[j + 1] - ROAD_HALF
            objs.append(solid(f"Pavement_{i}{j}", ((x0 + x1) / 2, 0.025, (z0 + z1) / 2), (x1 - x0, 0.05, z1 - z0),
                              "#9C9A94", collider=False))
    # Centre-line dashes merged into one long strip per street.
    for k, line in enumerate(LINES):
        objs.append(flat(f"MarkingNS{k}", (line, 0.01, 0), 0.25, 2 * 183, "#E6D36A"))
        objs.append(flat(f"MarkingEW{k}", (0, 0.012, line), 2 * 183, 0.25, "#E6D36A"))
    # The quay edge and the water: the water is solid, so whatever touches it is in it. Its
    # collider lies a metre and more under the drawn surface, on the "Water" layer that wheels
    # do not ride on: a car driven off the quay sinks out of sight before it touches.
    objs.append(flat("QuayEdge", (CITY_EDGE - 0.4, 0.02, 0), 0.8, 480, "#C9C4B5"))
    for k, z in enumerate((-160, -110, -60, 10, 60, 110, 160)):
        objs.append(solid(f"Bollard{k}", (CITY_EDGE - 1.0, 0.4, z), (0.4, 0.8, 0.4), "#222222", shape="cylinder"))
    water = collider_span("Water", CITY_EDGE, 420, WATER_COLLIDER_TOP - 4, WATER_COLLIDER_TOP, -600, 600,
                          extra=[{"type": "WaterCollide"}])
    water["layer"] = "Water"
    objs.append(water)
    objs.append(flat("WaterSurface", ((CITY_EDGE + 420) / 2, WATER_TOP, 0), 420 - CITY_EDGE, 1200, "#2E6E9E"))
    # The quay wall, seen from the water.
    objs.append({"name": "QuayWall", "position": vec(CITY_EDGE, WATER_TOP / 2, 0), "rotation": [0, 0, -90],
                 "scale": vec(-WATER_TOP / 10, 1, 48), "components": [mesh("plane", "#6D6A63", shadows=False)]})
    objs.append(solid("FarShore", (520, 3, 0), (180, 8, 1200), "#4F5D3A", collider=False))
    objs += collider_tiles("FarShoreGround", 430, 610, -1, 7, -600, 600, FAR_TILE)
    return objs
