#!/usr/bin/env python3
"""Checks that the committed content is what the generators write: runs citygen.py and
levelgen.py into a temporary folder and compares every file they write, byte for byte, with
the one under content/, and does the same for the sources layergen.py writes (the game's
layer numbers). Exits 1 naming each file that differs or is missing, and each committed file
that says it is generated but that no generator writes any more.
    python3 tools/check_generated.py
"""

import os
import subprocess
import sys
import tempfile

TOOLS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(TOOLS)
CONTENT = os.path.join(ROOT, "content")
GENERATORS = ("citygen.py", "levelgen.py")
GENERATED_MARK = "// Written by tools/"
# Generators of source files: each writes under --out as it would under the repository.
SOURCE_GENERATORS = ("layergen.py",)


def files_under(folder):
    found = set()
    for base, _, names in os.walk(folder):
        for name in names:
            found.add(os.path.relpath(os.path.join(base, name), folder))
    return found


def says_generated(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            head = [f.readline() for _ in range(3)]
    except OSError:
        return False
    return any(line.startswith(GENERATED_MARK) for line in head)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def run_generator(generator, out):
    """Runs one tools/ generator into `out`; says so and returns False when it fails."""
    # -B: no bytecode cache left beside the tools.
    run = subprocess.run([sys.executable, "-B", os.path.join(TOOLS, generator), "--out", out],
                         capture_output=True, text=True)
    if run.returncode != 0:
        print(f"tools/{generator} failed ({run.returncode}):\n{run.stdout}{run.stderr}", file=sys.stderr)
        return False
    return True


def main():
    problems = []
    with tempfile.TemporaryDirectory(prefix="backstreets-content-") as out:
        for generator in GENERATORS:
            if not run_generator(generator, out):
                return 1
        written = files_under(out)
        with tempfile.TemporaryDirectory(prefix="backstreets-sources-") as sources:
            for generator in SOURCE_GENERATORS:
                if not run_generator(generator, sources):
                    return 1
            for rel in sorted(files_under(sources)):
                committed = os.path.join(ROOT, rel)
                if not os.path.isfile(committed):
                    problems.append(f"{rel}: written by tools/layergen.py but not committed")
                elif read_bytes(committed) != read_bytes(os.path.join(sources, rel)):
                    problems.append(f"{rel}: differs from what tools/layergen.py writes")
        for rel in sorted(written):
            committed = os.path.join(CONTENT, rel)
            if not os.path.isfile(committed):
                problems.append(f"content/{rel}: written by the generators but not committed")
            elif read_bytes(committed) != read_bytes(os.path.join(out, rel)):
                problems.append(f"content/{rel}: differs from what the generators write")
    for rel in sorted(files_under(CONTENT) - written):
        if says_generated(os.path.join(CONTENT, rel)):
            problems.append(f"content/{rel}: marked as generated but no generator writes it")
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"{len(problems)} file(s) out of step: change the generator, run it and commit its output "
              "(python3 tools/layergen.py; python3 tools/citygen.py; python3 tools/levelgen.py)", file=sys.stderr)
        return 1
    print(f"{len(written)} generated files match the committed content")
    return 0


if __name__ == "__main__":
    sys.exit(main())
