#!/usr/bin/env python3
"""Writes game/state/layers.h, the game's layer numbers for its code, from content/layers.json,
the one list of them (tools/scene_parts.py reads the same file for the scene generators).

    python3 tools/layergen.py            (--out DIR writes DIR/game/state/layers.h instead)
The header is committed; tools/check_generated.py checks that it is what this writes.
"""

import argparse
import json
import os
import re
import sys

TOOLS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(TOOLS)
SOURCE = os.path.join(ROOT, "content", "layers.json")
HEADER = os.path.join("game", "state", "layers.h")
LINE = 100


def load_layers(path=SOURCE):
    """The game's layers from `path`, in file order: a list of dicts with name, number, about.
    Raises ValueError naming the file, the entry and the reason for a bad list. (A name or
    number of the engine's own layers is refused when the game registers its layers.)"""
    with open(path, encoding="utf-8") as f:
        text = "".join(line for line in f if not line.lstrip().startswith("//"))
    try:
        layers = json.loads(text)["layers"]
    except (ValueError, KeyError, TypeError) as e:
        raise ValueError(f"{path}: not a layer list ({e})") from None
    names, numbers = set(), set()
    for i, layer in enumerate(layers):
        where = f"{path}: /layers/{i}"
        name, number = layer.get("name"), layer.get("number")
        if not isinstance(name, str) or not re.fullmatch(r"[A-Z][A-Za-z0-9]*", name):
            raise ValueError(f"{where}: name must be a capitalised word, not {name!r}")
        if not isinstance(number, int) or isinstance(number, bool) or not 0 <= number < 32:
            raise ValueError(f"{where}: number must be 0..31, not {number!r}")
        if name in names or number in numbers:
            raise ValueError(f"{where}: {name} {number} repeats a name or number")
        names.add(name)
        numbers.add(number)
    return layers


def wrapped_comment(text, indent=""):
    lines, line = [], indent + "//"
    for word in text.split():
        if len(line) + 1 + len(word) > LINE:
            lines.append(line)
            line = indent + "//"
        line += " " + word
    lines.append(line)
    return lines


def header(layers):
    out = ["// Written by tools/layergen.py from content/layers.json: change the list there and run it",
           "// again.",
           "#pragma once",
           "// The game's named layers. The engine's own (Default, Ignore Raycast, ...) are in",
           "// engine/physics/layer_mask.h.",
           "",
           "#include <array>",
           "#include <string_view>",
           "",
           "namespace game {",
           ""]
    for layer in layers:
        out += wrapped_comment(layer["about"])
        out.append(f"inline constexpr int k{layer['name']}Layer = {layer['number']};")
    out += ["",
            "struct NamedLayer {",
            "    std::string_view name;",
            "    int number;",
            "};",
            "// Every layer above by the name scene files write.",
            f"inline constexpr std::array<NamedLayer, {len(layers)}> kNamedLayers{{{{"]
    out += [f"    {{\"{layer['name']}\", k{layer['name']}Layer}}," for layer in layers]
    out += ["}};", "", "}  // namespace game", ""]
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=ROOT, help="the folder to write game/state/layers.h under")
    args = parser.parse_args()
    try:
        layers = load_layers()
    except (OSError, ValueError) as e:
        print(e, file=sys.stderr)
        return 1
    path = os.path.join(args.out, HEADER)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(header(layers))
    return 0


if __name__ == "__main__":
    sys.exit(main())
