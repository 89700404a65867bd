#!/usr/bin/env python3
"""Fails on any include that runs back up: against the direction app -> game -> engine, from
one engine module to one above it, from a game folder to one above it, or from outside its
module to a library an engine module hides (Bullet, Recast, SQLite, SDL, OpenGL, OpenAL).

The rules are tools/include_rules.json. Every break is printed as
    <file>:<line>: includes <header>: <the rule it breaks>
and the exit status is 1 when there is one.

    python3 tools/check_includes.py [--root DIR] [--rules FILE]
"""

import argparse
import json
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = {".cpp", ".h"}
# Test code: *_test.cpp, and the fixtures and helpers beside the tests (physics_test_fixture.h,
# assets_test_support.h, test_input_feed.h, content_check_fixture.h).
TEST_CODE = re.compile(r"(_test\.cpp|_test_\w+\.h|_fixture\.h|^test_\w+\.h)$")


def closure(direct):
    """Each name with everything it stands on, directly or through another."""
    full = {}

    def visit(name, seen):
        if name in full:
            return full[name]
        if name in seen:
            raise ValueError(f"the rules go round in a circle through {name}")
        below = set()
        for lower in direct.get(name, []):
            below |= {lower} | visit(lower, seen | {name})
        full[name] = below
        return below

    for name in direct:
        visit(name, set())
    return full


class Rules:
    def __init__(self, table):
        self.programs = {name: set(below) for name, below in table["programs"].items()}
        self.modules = closure(table["engineModules"])
        self.game_engine = set(table["gameEngineModules"])
        self.game_folders = list(table["gameFolders"])
        self.hidden = [(lib["name"], re.compile(lib["headers"]), lib["in"])
                       for lib in table["hiddenLibraries"]]

    def check(self, source, header, quoted):
        """The rule that `source` including `header` breaks, or None."""
        here = Path(source).parts
        for name, pattern, allowed in self.hidden:
            if pattern.search(header) and not any(
                    source == place or source.startswith(place + "/") for place in allowed):
                return f"{name} is hidden behind the engine modules {', '.join(allowed)}"
        if not quoted:
            return None
        there = Path(header).parts
        if len(there) < 2 or there[0] not in self.programs:
            return None
        program, target = here[0], there[0]
        if program not in self.programs:
            return None
        if target != program and target not in self.programs[program]:
            if not self.programs[program]:
                return f"{program}/ includes nothing of ours outside {program}/"
            return f"{program}/ stands on {', '.join(sorted(self.programs[program]))} only"
        if TEST_CODE.search(here[-1]):
            return None
        if program == "engine" and target == "engine":
            return self.check_engine(here, there)
        if program == "game" and target == "engine":
            module = there[1]
            if module not in self.game_engine:
                return (f"game/ includes the engine modules {', '.join(sorted(self.game_engine))}"
                        f" only, never engine/{module}")
        if program == "game" and target == "game":
            return self.check_game(here, there)
        return None

    def check_engine(self, here, there):
        module, other = here[1], there[1]
        if module == other or len(here) < 3:
            return None
        if module not in self.modules:
            return f"engine/{module} is not in the rules' table of engine modules"
        if other not in self.modules[module]:
            if not self.modules[module]:
                return f"engine/{module} includes no other engine module"
            return f"engine/{module} stands on {', '.join(sorted(self.modules[module]))} only"
        return None

    def check_game(self, here, there):
        order = " < ".join(self.game_folders)
        folder = here[1] if len(here) > 2 else None
        other = there[1] if len(there) > 2 else None
        if folder is None:  # game/register.cpp: above every folder
            return None
        if other is None:
            return f"game/{there[-1]} sits above every game folder ({order})"
        if folder not in self.game_folders:
            return f"game/{folder} is not in the rules' order of game folders ({order})"
        if other not in self.game_folders:
            return f"game/{other} is not in the rules' order of game folders ({order})"
        if self.game_folders.index(other) > self.game_folders.index(folder):
            return f"game/{other} is above game/{folder} in the order of game folders ({order})"
        return None


def sources(root, programs):
    for program in sorted(programs):
        base = root / program
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if path.suffix in SOURCE_SUFFIXES and path.is_file():
                yield path


def breaks(root, rules):
    """(file, line, header, rule) for every include that breaks a rule under `root`."""
    found = []
    for path in sources(root, rules.programs):
        source = path.relative_to(root).as_posix()
        text = path.read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), start=1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quoted, header = match.group(1) == '"', match.group(2)
            rule = rules.check(source, header, quoted)
            if rule is None and quoted and "/" not in header and (path.parent / header).exists():
                rule = "our own headers are included by their path from the repository root"
            if rule:
                found.append((source, number, header, rule))
    return found


def main(argv=None):
    here = Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", type=Path, default=here.parent)
    parser.add_argument("--rules", type=Path, default=here / "include_rules.json")
    args = parser.parse_args(argv)
    try:
        rules = Rules(json.loads(args.rules.read_text(encoding="utf-8")))
    except (OSError, ValueError, KeyError) as error:
        print(f"{args.rules}: unreadable rules: {error}", file=sys.stderr)
        return 2
    found = breaks(args.root, rules)
    for source, number, header, rule in found:
        print(f"{source}:{number}: includes {header}: {rule}")
    if found:
        print(f"check_includes: {len(found)} include(s) run back up (rules: {args.rules})")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
