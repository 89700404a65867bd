"""The city's HUD: the play panels, the sticks and buttons, the pause, game-over, mission
offer and result panels, the damage warning and the aim reticle. Part of tools/citygen.py."""

from citygen_blocks import PLAYER_START
from scene_parts import (SCENERY_LAYER_BIT, WATER_LAYER_BIT, button, end_panel_stack, fading_box, image, move_stick,
                         panel, pause_buttons, pedal_stick, rect, steer_stick, stretch, text, vec)
from scene_parts import minimap_camera as scene_minimap_camera

# What stops the cameras coming through: the static city and the water (bodies never do), so
# that their sweep from the player's head is not tested against his own limbs every frame.
CAMERA_BLOCKERS = SCENERY_LAYER_BIT | WATER_LAYER_BIT


# ---- HUD ------------------------------------------------------------------------------------

def clipped(widget):
    """An image drawn only within its parent's rectangle."""
    next(c for c in widget["components"] if c["type"] == "Image")["clipToParent"] = True
    return widget


def hud():
    gm, shooter, mm = "@gameManager", "@player", "@missionManager"
    dark = "#000000A0"
    game_panel = panel("GamePanel", oid="gamePanel", children=[
        image("MoneyBox", dark, rect((0, 1), pivot=(0, 1), pos=(20, -20), size=(240, 60)), raycast=False, children=[
            text("MoneyIcon", "$", 34, "MiddleLeft", "#7CE08A", rect((0, 0), (0, 1), (0, 0.5), (14, 0), (30, 0))),
            text("MoneyText", "", 34, "MiddleLeft", "#FFFFFF", rect((0, 0), (1, 1), (0, 0.5), (44, 0), (-50, 0)),
                 oid="moneyText"),
        ]),
        {"id": "healthBar", "name": "HealthBar",
         "components": [rect((0, 1), pivot=(0, 1), pos=(20, -92), size=(300, 34)),
                        {"type": "Image", "color": "#00000090", "raycastTarget": False},
                        {"type": "HealthBar", "maxHealth": 100, "healthTransform": "@healthFill:RectTransform",
                         "healthText": "@healthText:Text", "visualHealth": "@healthFill:Image",
                         "player": "@player"}],
         "children": [
             # Drawn within the frame: it slides left as health falls.
             clipped(image("HealthFill", "#00C800", rect((0, 0), (0, 0), (0, 0), (0, 0), (300, 34)),
                           oid="healthFill", raycast=False)),
             text("HealthText", "Health: 100", 22, "MiddleCenter", "#FFFFFF", oid="healthText"),
         ]},
        # Under the health bar: the advert banner takes the middle of the top edge.
        button("PauseButton", "II", rect((0, 1), pivot=(0, 1), pos=(20, -140), size=(80, 60)), [gm], ["Pause"],
               color="#00000090", label_size=30),
    ])
    player_controls = panel("PlayerControls", oid="playerControls", children=[
        move_stick(),
        text("LookHint", "drag here to look", 20, "MiddleCenter", "#FFFFFF60",
             rect((0.75, 0.55), pivot=(0.5, 0.5), size=(400, 40))),
        button("AimButton", "AIM", rect((1, 0), pivot=(0.5, 0.5), pos=(-330, 170), size=(140, 140)), [], [],
               color="#C05621C0", down=[(shooter, "ThirdPersonShooter.AimUp")], up=[(shooter, "ThirdPersonShooter.AimDown")]),
        # Pressing FIRE raises the rifle too, so one pointer (a mouse) can aim and shoot; AIM
        # held and let go lowers it again.
        button("FireButton", "FIRE", rect((1, 0), pivot=(0.5, 0.5), pos=(-150, 250), size=(170, 170)), [shooter],
               ["ThirdPersonShooter.FireWeapon"], color="#C53030D0", label_size=32,
               down=[(shooter, "ThirdPersonShooter.AimUp")]),
        button("CrouchButton", "CROUCH", rect((1, 0), pivot=(0.5, 0.5), pos=(-100, 80), size=(150, 70)), [shooter],
               ["ThirdPersonShooter.CrouchDown"], color="#2D3748C0", label_size=22),
        button("StandButton", "STAND", rect((1, 0), pivot=(0.5, 0.5), pos=(-265, 50), size=(130, 70)), [shooter],
               ["ThirdPersonShooter.StandUp"], color="#2D3748C0", label_size=22),
        button("EnterVehicleButton", "GET IN", rect((0, 0), pivot=(0.5, 0.5), pos=(190, 400), size=(220, 84)),
               [gm], ["EnterVehicle"], color="#2F855AE0", oid="enterVehicleButton", active=False, label_size=30),
        minimap_camera("MiniMapOnFoot", "@player"),
        aim_reticle(shooter),
    ])
    vehicle_controls = panel("VehicleControls", oid="vehicleControls", active=False, speedometer="@speedText:Text",
                             children=[
        steer_stick(),
        pedal_stick(),
        button("ExitVehicleButton", "GET OUT", rect((0, 0), pivot=(0.5, 0.5), pos=(230, 300), size=(220, 84)),
               [gm], ["ExitVehicle"], color="#2F855AE0", label_size=30),
        image("SpeedBox", "#000000B0", rect((0.5, 0), pivot=(0.5, 0), pos=(0, 20), size=(240, 64)), raycast=False,
              outline="#FFFFFF50", outline_width=2, children=[
                  text("SpeedText", "0 km/h", 36, "MiddleCenter", "#FFFFFF", oid="speedText"),
              ]),
        # The driving view: shown while this panel is, that is while driving.
        {"id": "drivingCamera", "name": "DrivingCamera", "position": vec(PLAYER_START[0], 4, PLAYER_START[2] - 8),
         "components": [{"type": "Camera", "fieldOfView": 62, "depth": 1, "farClipPlane": 900},
                        {"type": "VehicleFollowCamera", "target": "@player", "distance": 6.8, "height": 2.5,
                         "heightOffset": 1.2},
                        {"type": "CameraCollision", "lookHeight": 1.2, "radius": 0.35,
                         "layerMask": CAMERA_BLOCKERS}]},
        minimap_camera("MiniMapDriving", "@drivingCamera"),
    ])
    pause_panel = panel("PausePanel", oid="pausePanel", active=False, color="#0A0E16FF", children=[
        text("PauseTitle", "PAUSED", 64, rt=rect((0.5, 0.5), pivot=(0.5, 0.5), pos=(0, 170), size=(600, 90))),
        *pause_buttons(gm),
    ])
    # Shown at once by the game manager (water); the death sequence fades it further in.
    game_over = panel("GameOverPanel", oid="gameOverPanel", active=False, color="#400000C0", group_alpha=1,
                      children=[
                          text("GameOverTitle", "GAME OVER", 72,
                               rt=rect((0.5, 0.5), pivot=(0.5, 0.5), pos=(0, 140), size=(800, 100))),
                          button("GameOverRetryButton", "RETRY", rect((0.5, 0.5), pos=(0, 0), size=(320, 84)),
                                 [gm], ["Retry"], label_size=32),
                          button("GameOverQuitButton", "QUIT", rect((0.5, 0.5), pos=(0, -100), size=(320, 84)),
                                 [gm], ["Quit"], color="#9B2C2C", label_size=32),
                      ])
    offer = panel("MissionStartPanel", oid="missionStartPanel", active=False, color="#00000080", children=[
        image("OfferBox", "#1A202CE8", rect((0.5, 0.5), pos=(0, 0), size=(760, 420)), children=[
            text("MissionHeader", "Start Mission?", 44, "MiddleCenter", "#F6E05E",
                 rect((0, 1), (1, 1), (0.5, 1), (0, -24), (-40, 64)), oid="missionHeader"),
            text("MissionText", "", 26, "UpperCenter", "#FFFFFF",
                 rect((0, 0), (1, 1), (0.5, 0.5), (0, 10), (-80, -200)), oid="missionText"),
            button("AcceptMissionButton", "GO", rect((0.5, 0), pivot=(0.5, 0), pos=(-150, 30), size=(240, 80)), [mm],
                   ["MissionStart"], color="#2F855A", label_size=32),
            button("DeclineMissionButton", "NO THANKS", rect((0.5, 0), pivot=(0.5, 0), pos=(150, 30),
                                                               size=(240, 80)),
                   [mm], ["MissionDialogDeActive"], color="#9B2C2C", label_size=28),
        ]),
    ])
    # At the left edge under the pause button, clear of the middle of the view where the car,
    # the van or the next gate is: the header, the clock and the best time stay; the
    # objective below them shows when it changes, then fades.
    mission_panel = panel("MissionPanel", oid="missionPanel", active=False, children=[
        image("MissionInfo", "#00000090", rect((0, 1), pivot=(0, 1), pos=(20, -212), size=(300, 84)),
              raycast=False, children=[
                  text("MissionPanelHeader", "", 22, "UpperLeft", "#F6E05E",
                       rect((0, 1), (1, 1), (0.5, 1), (12, -6), (-24, 30)), oid="missionPanelHeader"),
                  text("MissionClock", "00:00", 30, "LowerLeft", "#FFFFFF",
                       rect((0, 0), (0.5, 0), (0, 0), (12, 4), (0, 40)), oid="missionClock"),
                  text("MissionBest", "Best: --:--", 18, "LowerRight", "#CBD5E0",
                       rect((0.5, 0), (1, 0), (1, 0), (-12, 8), (0, 30)), oid="missionBest"),
              ]),
        fading_box("MissionObjective", "#00000090", rect((0, 1), pivot=(0, 1), pos=(20, -302), size=(300, 64)),
                   [text("MissionPanelText", "", 18, "MiddleLeft", "#FFFFFF",
                         rect((0, 0), (1, 1), (0.5, 0.5), (0, 0), (-24, -8)), oid="missionPanelText")],
                   "@missionPanelText:Text"),
    ])
    # The result panels start opaque: a mission fades them in by 0.2 x the frame time, once.
    finish = panel("MissionFinishPanel", oid="missionFinishPanel", active=False, color="#00000090", group_alpha=1,
                   children=[
                       text("MissionResultHeader", "", 56, rt=rect((0.5, 0.5), pos=(0, 150), size=(900, 80)),
                            oid="missionResultHeader"),
                       text("MissionResultText", "", 30, rt=rect((0.5, 0.5), pos=(0, 70), size=(900, 70)),
                            oid="missionResultText"),
                       text("MissionResultTime", "", 26, rt=rect((0.5, 0.5), pos=(0, 20), size=(900, 40)),
                            oid="missionResultTime"),
                       text("MissionResultBest", "", 26, rt=rect((0.5, 0.5), pos=(0, -20), size=(900, 40)),
                            oid="missionResultBest"),
                       button("MissionFinishButton", "CONTINUE", rect((0.5, 0.5), pos=(0, -120), size=(320, 84)),
                              [mm], ["MissionFinished"], label_size=32),
                   ])
    # A mission's result when the player died: mission 1's death, and mission 2's end.
    failed = panel("MissionFailedPanel", oid="missionFailedPanel", active=False, color="#300000F0", group_alpha=1,
                   children=[
                       text("MissionFailedHeader", "Mission failed", 56, rt=rect((0.5, 0.5), pos=(0, 150),
                                                                                   size=(900, 80)),
                            oid="missionFailedHeader"),
                       text("MissionFailedText", "You died!", 30, rt=rect((0.5, 0.5), pos=(0, 70), size=(900, 60)),
                            oid="missionFailedText"),
                       text("MissionFailedTime", "", 26, rt=rect((0.5, 0.5), pos=(0, 20), size=(900, 40)),
                            oid="missionFailedTime"),
                       text("MissionFailedBest", "", 26, rt=rect((0.5, 0.5), pos=(0, -20), size=(900, 40)),
                            oid="missionFailedBest"),
                       button("MissionFailedButton", "CONTINUE", rect((0.5, 0.5), pos=(0, -100), size=(320, 84)),
                              [mm], ["MissionFinished"], label_size=32),
                   ])
    return {"name": "HUD", "components": [{"type": "Canvas", "referenceResolution": [1280, 720, 0],
                                           "matchWidthOrHeight": 0.5}],
            # A mission's result draws over the game-over panel that a death also shows: its
            # button comes first, and the game-over panel's Retry stays behind it.
            "children": [game_panel, player_controls, vehicle_controls, mission_panel, damage_warning(), offer, pause_panel, game_over,
                         finish, failed,
                         # One end panel at a time: a mission's result over the game over that
                         # a death also shows (its button comes first), none over the clock or
                         # the distance bar.
                         end_panel_stack(["@gameOverPanel", "@missionFinishPanel", "@missionFailedPanel"],
                                         ["@gamePanel", "@playerControls", "@vehicleControls", "@missionPanel",
                                          "@mission1DistanceSlider"])]}


def damage_warning():
    """Being hit and being spotted: a red band on the screen's edge toward the shooter, the
    health bar's frame pulsing, and a short "SPOTTED" notice. Over the play panels, under
    every panel that stops the game; it catches no touch."""
    flash = "#E0141400"  # DamageWarning sets the alpha

    def edge(name, oid, anchor_min, anchor_max, pivot, across):
        # Three bands, each inside the last, so that the red deepens toward the edge.
        def band(i, width):
            size = (width, 0) if across == "x" else (0, width)
            return image(f"{name}Band{i}", flash, rect(anchor_min, anchor_max, pivot, (0, 0), size), raycast=False)
        size = (110, 0) if across == "x" else (0, 110)
        return image(name, flash, rect(anchor_min, anchor_max, pivot, (0, 0), size), oid=oid, raycast=False,
                     children=[band(1, 70), band(2, 34)])

    return {"name": "DamageWarning", "components": [
        stretch(),
        {"type": "DamageWarning", "playerHealth": "@player:DonePlayerHealth",
         "flashLeft": "@flashLeft:Image", "flashRight": "@flashRight:Image", "flashTop": "@flashTop:Image",
         "flashBottom": "@flashBottom:Image", "healthFrame": "@healthBar:Image",
         "spottedNotice": "@spottedNotice", "flashAlpha": 0.45}],
        "children": [
            edge("FlashLeft", "flashLeft", (0, 0), (0, 1), (0, 0.5), "x"),
            edge("FlashRight", "flashRight", (1, 0), (1, 1), (1, 0.5), "x"),
            edge("FlashTop", "flashTop", (0, 1), (1, 1), (0.5, 1), "y"),
            edge("FlashBottom", "flashBottom", (0, 0), (1, 0), (0.5, 0), "y"),
            # Under the health bar beside the pause button, clear of the view's middle, the sticks
            # and the mission panel.
            image("SpottedNotice", "#7A0E0EE0", rect((0, 1), pivot=(0, 1), pos=(115, -140), size=(210, 48)),
                  oid="spottedNotice", raycast=False, outline="#FFFFFFA0", outline_width=2, children=[
                      text("SpottedText", "SPOTTED", 28, "MiddleCenter", "#FFFFFF"),
                  ]),
        ]}


def minimap_camera(name, target):
    # Top right, below nothing: a square-ish view from 50 m up, north at the top.
    return scene_minimap_camera(name, target, PLAYER_START)


def aim_reticle(shooter):
    """While aiming: a reticle where the muzzle's ray meets something, red on a person."""
    tick = "#FFFFFFE6"
    ticks = [image(f"Tick{k}", tick, rect((0.5, 0.5), pivot=(0.5, 0.5), pos=pos, size=size), raycast=False,
                   outline="#000000B0", outline_width=1)
             for k, (pos, size) in enumerate((((0, 13), (3, 10)), ((0, -13), (3, 10)), ((-13, 0), (10, 3)),
                                              ((13, 0), (10, 3))))]
    centre = image("ReticleCentre", tick, rect((0.5, 0.5), pivot=(0.5, 0.5), size=(6, 6)), raycast=False,
                   outline="#000000B0", outline_width=1, oid="reticleCentre")
    reticle = {"id": "reticle", "name": "Reticle", "active": False,
               "components": [rect((0, 0), pivot=(0.5, 0.5), size=(40, 40))], "children": ticks + [centre]}
    return {"name": "AimReticle", "components": [stretch(), {"type": "AimReticle", "shooter": shooter + ":ThirdPersonShooter",
                                                              "reticle": "@reticle",
                                                              "centre": "@reticleCentre:Image"}],
            "children": [reticle]}
