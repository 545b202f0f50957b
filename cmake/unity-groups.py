#!/usr/bin/env python3
"""Sorts the sources of one test program into batches for a unity build.

    unity-groups.py <batch size> <source>...

Prints one line per source, "<group number> <source>". A batch is compiled as one file, so
two sources whose file-scope names (helpers in anonymous namespaces, file-local classes)
are the same cannot share one: each source goes into the first batch that has room and none
of its names. The names are read the simple way, from declarations that start a line, so a
clash this misses still shows as a compile error ("redefinition of ...") to be mended by a
rename.
"""
import re
import sys

SKIP = ('//', '#', '}', '{', 'namespace', 'public', 'private', 'protected', 'Q_', 'VELTRANE_', 'using namespace')
KEYWORDS = {'if', 'for', 'while', 'switch', 'return', 'operator', 'main', 'override', 'const', 'explicit'}
TYPE = re.compile(r'^(?:template\s*<.*>\s*)?(?:class|struct|union|enum class|enum struct|enum|using)\s+(\w+)\b(?!.*;\s*$)')
# A function or variable: the name is the last plain word before "(", "=", "{", "[" or ";",
# and is not qualified ("Type::name" defines a member, not a file-scope name).
NAME = re.compile(r'^[^(=\[{;]*?(?<![:\w])(\w+)\s*(?:\(|=|\{|\[|;)')


def names(path):
    found = set()
    with open(path, encoding='utf-8', errors='replace') as source:
        for line in source:
            if not line or line[0].isspace() or line.startswith(SKIP):
                continue
            if line.startswith('template <>') or line.startswith('char* toString('):
                continue  # a specialisation (Qt Test's toString) is one per type, not per file
            match = TYPE.match(line) or NAME.match(line)
            if match and match.group(1) not in KEYWORDS:
                found.add(match.group(1))
    return found


def main():
    size = int(sys.argv[1])
    groups = []  # [sources, names]
    for path in sys.argv[2:]:
        own = names(path) if path.endswith('.cpp') else set()
        for group in groups:
            if len(group[0]) < size and not (group[1] & own):
                group[0].append(path)
                group[1] |= own
                break
        else:
            groups.append([[path], set(own)])
    for number, (sources, _) in enumerate(groups):
        for path in sources:
            print(number, path)


main()
