#!/usr/bin/env python3
"""Fails when a source of the widget program includes a header of the application.

    check_statuslet_includes.py <Statuslet folder>

The widget program shares no code with the application beyond the JSON and localisation
kits: a quoted include names one of its own headers ("Statuslet/...") or one of those
kits ("Support/Json/...", "Support/L10n/..."). Linking cannot catch a header that needs
no code.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ALLOWED = ("Statuslet/", "Support/Json/", "Support/L10n/")


def main():
    root = sys.argv[1]
    bad = []
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as source:
                for number, line in enumerate(source, start=1):
                    match = INCLUDE.match(line)
                    if match and not match.group(1).startswith(ALLOWED):
                        bad.append(f"{path}:{number}: includes {match.group(1)}")
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
