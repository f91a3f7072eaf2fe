#!/usr/bin/env python3
"""Checks the includes of ROOT/src against the two tables of CONTRIBUTING.md.

    check-layers.py [--tables FILE] [ROOT]     ROOT: the project's root by default;
                                               FILE: ROOT/CONTRIBUTING.md by default

The table whose first column is "layer" lists the layers, lowest first: a file below src/LAYER/
includes project headers of its own layer or a lower one. The table whose first columns are
"folder" and "may include" lists the folders of src/gui/ and, for each, the other folders its
files may include ("—" for none): any other include of a gui/ folder fails, and so does a folder
the table doesn't name. Each finding names the file and the line; any finding fails.
"""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^#include "([^"]+)"')
NONE = {"", "—", "-", "none"}


def tables(path):
    """Every markdown table of the file, as a list of rows, each a list of plain cells."""
    found, rows = [], []
    with open(path, encoding="utf-8") as lines:
        for line in list(lines) + [""]:
            line = line.strip()
            if line.startswith("|"):
                cells = [cell.strip() for cell in line.strip("|").split("|")]
                if not all(re.fullmatch(r":?-+:?", cell) for cell in cells):
                    rows.append(cells)
            elif rows:
                found.append(rows)
                rows = []
    return found


def name(cell):
    """`gui/` or `cards` as written in a cell, as a folder's name."""
    return cell.replace("`", "").strip().rstrip("/")


def read_tables(path):
    """(layers lowest first, {gui folder: allowed folders}), or raises ValueError."""
    layers = gui = None
    for rows in tables(path):
        header = [cell.lower() for cell in rows[0]]
        if header[:1] == ["layer"]:
            layers = [name(row[0]) for row in rows[1:]]
        elif header[:2] == ["folder", "may include"]:
            gui = {}
            for row in rows[1:]:
                if len(row) < 2:
                    raise ValueError(f"{path}: a row of the gui folders' table with no arrows: {row}")
                gui[name(row[0])] = {name(part) for part in row[1].split(",")} - NONE
    if not layers:
        raise ValueError(f"{path} has no table of layers (a table whose first column is \"layer\")")
    if gui is None:
        raise ValueError(f"{path} has no table of gui/'s folders (columns \"folder\", \"may include\")")
    for folder, allowed in gui.items():
        unknown = allowed - gui.keys()
        if unknown:
            raise ValueError(f"{path}: gui/{folder} may include {', '.join(sorted(unknown))}, "
                             f"which the table doesn't name")
    loop = find_loop(gui)
    if loop:
        raise ValueError(f"{path}: the table of gui/'s folders has a loop: {' -> '.join(loop)}")
    return layers, gui


def find_loop(arrows):
    """A list of folders that leads back to its first, or None."""
    done, path = set(), []

    def visit(folder):
        if folder in path:
            return path[path.index(folder):] + [folder]
        if folder in done:
            return None
        path.append(folder)
        for target in sorted(arrows.get(folder, ())):
            loop = visit(target)
            if loop:
                return loop
        path.pop()
        done.add(folder)
        return None

    for folder in sorted(arrows):
        loop = visit(folder)
        if loop:
            return loop
    return None


def sources(root):
    for directory, folders, files in os.walk(os.path.join(root, "src")):
        folders.sort()
        for file in sorted(files):
            if file.endswith((".h", ".cpp")):
                full = os.path.join(directory, file)
                yield os.path.relpath(full, root).replace(os.sep, "/"), full


def check(root, layers, gui, tables_path):
    """Prints each finding; returns their number."""
    findings = []
    rank = {layer: index for index, layer in enumerate(layers)}
    unnamed = set()
    for shown, full in sources(root):
        parts = shown.split("/")
        own = parts[1] if len(parts) > 2 else None
        if own not in rank:
            findings.append(f"{shown}: in {own or 'src/ itself'}, which is not a layer of {tables_path}")
            continue
        folder = parts[2] if own == "gui" and len(parts) > 3 else None
        if folder is not None and folder not in gui and folder not in unnamed:
            unnamed.add(folder)
            findings.append(f"src/gui/{folder}: a folder that the table of gui/'s folders in "
                            f"{tables_path} doesn't name")
        with open(full, encoding="utf-8", errors="replace") as lines:
            for number, line in enumerate(lines, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                included = match.group(1)
                theirs = included.split("/")
                if rank.get(theirs[0], -1) > rank[own]:
                    findings.append(f"{shown}:{number}: includes \"{included}\", a header of the "
                                    f"higher layer {theirs[0]}")
                elif (folder is not None and theirs[0] == "gui" and len(theirs) > 2
                      and theirs[1] != folder and theirs[1] not in gui.get(folder, ())):
                    loop = folder in gui.get(theirs[1], ())
                    findings.append(f"{shown}:{number}: includes \"{included}\": gui/{folder} may "
                                    f"not include gui/{theirs[1]} (the table in {tables_path})"
                                    + (f"; gui/{theirs[1]} may include gui/{folder}, so this "
                                       f"would be a loop" if loop else ""))
    for finding in findings:
        print(finding, file=sys.stderr)
    return len(findings)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--tables")
    parser.add_argument("root", nargs="?",
                        default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    options = parser.parse_args()
    tables_path = options.tables or os.path.join(options.root, "CONTRIBUTING.md")
    try:
        layers, gui = read_tables(tables_path)
    except (OSError, ValueError) as error:
        print(f"check-layers: {error}", file=sys.stderr)
        return 1
    shown_tables = os.path.basename(tables_path)
    count = check(options.root, layers, gui, shown_tables)
    if count:
        print(f"check-layers: {count} finding(s) against the tables of {shown_tables}",
              file=sys.stderr)
        return 1
    print(f"check-layers: the includes of {os.path.normpath(os.path.join(options.root, 'src'))} "
          f"keep to the tables of {shown_tables}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
