#!/usr/bin/env python3
"""The include checker on a small tree built here, under the repository's own rules: every kind
of include that runs back up is caught and named with its file, line and rule, and the
includes that run downward pass."""

import json
import shutil
import tempfile
import unittest
from pathlib import Path

import check_includes

RULES = Path(__file__).resolve().parent / "include_rules.json"

# (file, include line, the rule's words in the report, or None when the include is allowed)
CASES = [
    ("engine/core/log.cpp", '#include "engine/physics/rigidbody.h"', "engine/core includes no other engine module"),
    ("engine/physics/body.cpp", '#include "engine/core/log.h"', None),
    ("engine/vehicles/car.cpp", '#include "engine/input/input.h"', None),
    ("engine/vehicles/car.cpp", '#include "engine/core/log.h"', None),
    ("engine/ui/text.cpp", '#include "engine/render/camera.h"', "engine/ui stands on core, input only"),
    ("engine/physics/body.cpp", '#include "engine/assets/scene.h"', "engine/physics stands on core only"),
    ("engine/render/draw.cpp", '#include "game/state/game_manager.h"', "engine/ includes nothing of ours outside engine/"),
    ("engine/physics/body.cpp", '#include "app/session.h"', "engine/ includes nothing of ours outside engine/"),
    ("engine/physics/world.cpp", "#include <btBulletDynamicsCommon.h>", None),
    ("engine/physics/body_test.cpp", '#include "engine/testing/runtime_fixture.h"', None),
    ("game/state/end_flag.cpp", '#include "game/missions/level2_manager.h"',
     "game/missions is above game/state"),
    ("game/characters/enemy.cpp", '#include "game/player/shot_effects.h"',
     "game/player is above game/characters"),
    ("game/player/shooter.cpp", '#include "game/missions/mission_manager.h"', None),
    ("game/player/shooter.cpp", '#include "game/state/game_manager.h"', None),
    ("game/state/marker.cpp", '#include "game/register.h"', "sits above every game folder"),
    ("game/register.cpp", '#include "game/frontend/title.h"', None),
    ("game/state/car.cpp", "#include <btBulletDynamicsCommon.h>", "Bullet is hidden"),
    ("game/state/save.cpp", "#include <sqlite3.h>", "SQLite is hidden"),
    ("game/frontend/title.cpp", "#include <SDL.h>", "SDL is hidden"),
    ("game/player/look.cpp", '#include "engine/services/frame_services.h"',
     "never engine/services"),
    ("game/state/hud_test.cpp", '#include "engine/testing/runtime_fixture.h"', None),
    ("game/state/hud_test.cpp", '#include "game/missions/mission1.h"', None),
    ("game/state/hud_test.cpp", '#include "app/session.h"', "game/ stands on engine only"),
    ("game/state/hud_test.cpp", "#include <AL/al.h>", "OpenAL is hidden"),
    ("game/state/money.cpp", '#include "saved.h"', "by their path from the repository root"),
    ("app/session.cpp", '#include "game/register.h"', None),
    ("app/window.cpp", "#include <SDL.h>", "SDL is hidden"),
    ("bench/physics.cpp", "#include <btBulletDynamicsCommon.h>", None),
    ("tests/content/check.cpp", '#include "app/session.h"', None),
    ("app/session.cpp", '#include "tests/content/fixture.h"', "app/ stands on engine, game only"),
]


class CheckIncludesTest(unittest.TestCase):
    def setUp(self):
        self.rules = check_includes.Rules(json.loads(RULES.read_text(encoding="utf-8")))
        self.folder = tempfile.TemporaryDirectory()
        self.root = Path(self.folder.name)

    def tearDown(self):
        self.folder.cleanup()

    def write(self, name, text):
        path = self.root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")

    def test_each_case_alone(self):
        for source, include, expected in CASES:
            with self.subTest(source=source, include=include):
                for old in list(self.root.iterdir()):
                    shutil.rmtree(old)
                self.write(source, f"// a file\n\n{include}\n")
                self.write("game/state/saved.h", "#pragma once\n")
                found = check_includes.breaks(self.root, self.rules)
                if expected is None:
                    self.assertEqual(found, [])
                else:
                    self.assertEqual(len(found), 1, found)
                    file, line, _, rule = found[0]
                    self.assertEqual((file, line), (source, 3))
                    self.assertIn(expected, rule)

    def test_the_report_names_file_line_and_rule_and_fails(self):
        self.write("game/state/end_flag.cpp",
                   '#include "game/state/end_flag.h"\n#include "game/missions/level2_manager.h"\n')
        self.write("game/missions/level2_manager.cpp", '#include "game/state/end_flag.h"\n')
        rules = self.root / "rules.json"
        rules.write_text(RULES.read_text(encoding="utf-8"), encoding="utf-8")
        self.assertEqual(check_includes.main(["--root", str(self.root), "--rules", str(rules)]), 1)
        self.write("game/state/end_flag.cpp", '#include "game/state/end_flag.h"\n')
        self.assertEqual(check_includes.main(["--root", str(self.root), "--rules", str(rules)]), 0)

    def test_rules_that_go_round_in_a_circle_are_refused(self):
        table = json.loads(RULES.read_text(encoding="utf-8"))
        table["engineModules"]["core"] = ["assets"]
        with self.assertRaisesRegex(ValueError, "circle"):
            check_includes.Rules(table)


if __name__ == "__main__":
    unittest.main()
