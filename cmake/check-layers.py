#!/usr/bin/env python3
"""Fails when a source file under the source root includes a header of a later layer.

    check-layers.py <root> <layer>...

<root> holds one folder per layer (Veltrane/); the layers are listed bottom first, as
Veltrane/CMakeLists.txt declares them (Support/Json ... Platform ... Catalogue ...). A file
belongs to the longest listed folder that contains it; a file in a folder that is not
listed (App/) sits above every layer. A file may include headers of its own layer and of
the layers before it. Linking alone cannot enforce this: an include of a header that needs
no code from its library compiles and links whatever the order.

Both "..." and <...> includes are read. A quoted include is first looked up beside the
including file, as the compiler does, so "../Catalogue/X.h" is caught too; any other
include is taken relative to <root>. Includes that name no folder of <root> (Qt, the
standard library, generated headers such as BuildConfig.h) are not checked. Only the
preprocessor lines are read: an #include inside a /* */ comment is checked as well.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(relative_path, layers):
    """The listed folder that holds `relative_path` (a path under the root, with forward
    slashes), or None when no listed folder holds it."""
    best = None
    for layer in layers:
        if relative_path.startswith(layer + "/") and (best is None or len(layer) > len(best)):
            best = layer
    return best


def included_path(root, including_file, quote, name):
    """The included file as a path relative to `root`, or None when it lies outside `root`
    or names no folder of it."""
    candidates = []
    if quote == '"':
        beside = os.path.normpath(os.path.join(os.path.dirname(including_file), name))
        if os.path.isfile(beside):
            candidates.append(beside)
    candidates.append(os.path.normpath(os.path.join(root, name)))
    for candidate in candidates:
        relative = os.path.relpath(candidate, root).replace(os.sep, "/")
        if relative.startswith("../") or "/" not in relative:
            continue
        if os.path.isdir(os.path.join(root, relative.split("/")[0])):
            return relative
    return None


def check(root, layers):
    """Returns (violations, files checked); a violation is a readable line."""
    root = os.path.abspath(root)
    top = len(layers)
    rank = {layer: index for index, layer in enumerate(layers)}
    violations = []
    checked = 0
    for folder, subfolders, files in os.walk(root):
        subfolders.sort()
        for file_name in sorted(files):
            if not file_name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, file_name)
            relative = os.path.relpath(path, root).replace(os.sep, "/")
            own = layer_of(relative, layers)
            own_rank = rank[own] if own is not None else top
            checked += 1
            with open(path, encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, start=1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = included_path(root, path, match.group(1), match.group(2))
                    if target is None:
                        continue
                    other = layer_of(target, layers)
                    other_rank = rank[other] if other is not None else top
                    if other_rank > own_rank:
                        what = other if other is not None else target.split("/")[0] + " (not a layer: above all)"
                        violations.append(
                            f"{relative}:{number}: {own} includes {match.group(2)} of {what}; "
                            f"{own} may include only its own folder and the layers before it")
    return violations, checked


def main(argv):
    if len(argv) < 3:
        print("usage: check-layers.py <root> <layer>...", file=sys.stderr)
        return 2
    root, layers = argv[1], argv[2:]
    if not os.path.isdir(root):
        print(f"check-layers: {root} is not a folder", file=sys.stderr)
        return 2
    if len(set(layers)) != len(layers):
        print("check-layers: a layer is listed twice", file=sys.stderr)
        return 2
    violations, checked = check(root, layers)
    for violation in violations:
        print(violation)
    if violations:
        print(f"check-layers: {len(violations)} include(s) go up the layer order", file=sys.stderr)
        return 1
    if checked == 0:
        print(f"check-layers: no sources under {root}", file=sys.stderr)
        return 2
    print(f"check-layers: {checked} files follow the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
