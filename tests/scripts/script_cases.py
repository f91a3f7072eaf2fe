#!/usr/bin/env python3
"""The cases of the scripts that sum the tests and check the layers, on the fixtures beside.

    script_cases.py --list    the cases' names, one a line (tests/scripts/CMakeLists.txt)
    script_cases.py CASE      runs one: the script's exit status and its whole output must be
                              the case's
"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
JUNIT = os.path.join(HERE, "fixtures", "junit")
LAYERS = os.path.join(HERE, "fixtures", "layers")
SUM = ["python3", os.path.join(ROOT, "scripts", "sum-tests.py"),
       "--allowed", os.path.join(JUNIT, "allowed-skips.txt"), "--timeout", "300"]
CHECK = ["python3", os.path.join(ROOT, "scripts", "check-layers.py"),
         "--tables", os.path.join(ROOT, "CONTRIBUTING.md")]


def junit(name):
    return os.path.join(JUNIT, name)


def tree(name):
    return os.path.join(LAYERS, name)


TABLE = "(the table in CONTRIBUTING.md)"
MISSING = junit("missing.xml")

# name: (command, exit status, output: stdout and stderr together)
CASES = {
    "sum_tests.passes": (
        SUM + ["dev=" + junit("passes.xml")], 0,
        "2 passed, 0 failed (0 of them timed out), 0 skipped\n"),
    # Two stages summed; a failure with no reason that ran for the whole bound timed out.
    "sum_tests.failures_and_timeouts": (
        SUM + ["dev=" + junit("passes.xml"), "windows=" + junit("failures.xml")], 1,
        "windows: failed: Text.Fails\n"
        "windows: timed out: Fetch.Hangs\n"
        "windows: timed out: Query.Hangs\n"
        "windows: failed: test_gui (listing the tests of Z:/build/test_gui.exe failed)\n"
        "3 passed, 4 failed (2 of them timed out), 0 skipped\n"),
    # Skips and a disabled test the list names with a reason (a table row up to its first space).
    "sum_tests.allowed_skips": (
        SUM + ["dev=" + junit("skips.xml")], 0,
        "skipped Endpoint.NeedsRoot: only root can give a socket file to another user\n"
        "skipped Rows/Table.Skips/row: the row needs a second display\n"
        "skipped Text.Off: kept for a platform this machine is not\n"
        "1 passed, 0 failed (0 of them timed out), 3 skipped\n"),
    "sum_tests.unexplained_skips": (
        SUM + ["dev=" + junit("unexplained-skip.xml")], 1,
        "skipped with no reason in tests/allowed-skips.txt: Listed.WithoutReason\n"
        "skipped with no reason in tests/allowed-skips.txt: Unlisted.Off\n"
        "1 passed, 0 failed (0 of them timed out), 2 skipped\n"),
    # A stage with no JUnit file, or one with no test, is named and never passes.
    "sum_tests.stage_that_ran_no_tests": (
        SUM + ["dev=" + junit("passes.xml"), "asan=" + MISSING, "windows=" + junit("empty.xml")], 1,
        f"asan: no tests ran: CTest wrote no results ({MISSING} is missing; its output says why)\n"
        f"windows: no tests ran: {junit('empty.xml')} holds no test\n"
        "2 passed, 0 failed (0 of them timed out), 0 skipped\n"),
    "sum_tests.a_stage_of_its_own": (
        SUM + ["--label", "cases under Wine", "windows=" + junit("passes.xml")], 0,
        "cases under Wine: passed 2, failed 0 (0 of them timed out), skipped 0\n"),
    "check_layers.clean": (
        CHECK + [tree("clean")], 0,
        f"check-layers: the includes of {tree('clean')}/src keep to the tables of CONTRIBUTING.md\n"),
    "check_layers.loop_between_gui_folders": (
        CHECK + [tree("gui-loop")], 1,
        'src/gui/server_list/fetch.h:4: includes "gui/server_query/query.h": gui/server_list may '
        f"not include gui/server_query {TABLE}; gui/server_query may include gui/server_list, "
        "so this would be a loop\n"
        "check-layers: 1 finding(s) against the tables of CONTRIBUTING.md\n"),
    "check_layers.include_of_a_higher_layer": (
        CHECK + [tree("higher-layer")], 1,
        'src/core/rules.h:4: includes "gui/widgets/theme.h", a header of the higher layer gui\n'
        "check-layers: 1 finding(s) against the tables of CONTRIBUTING.md\n"),
    "check_layers.gui_folder_not_in_the_table": (
        CHECK + [tree("unnamed-folder")], 1,
        "src/gui/network: a folder that the table of gui/'s folders in CONTRIBUTING.md doesn't "
        "name\n"
        'src/gui/network/network.h:3: includes "gui/server_list/fetch.h": gui/network may not '
        f"include gui/server_list {TABLE}\n"
        "check-layers: 2 finding(s) against the tables of CONTRIBUTING.md\n"),
    "check_layers.table_with_a_loop": (
        ["python3", os.path.join(ROOT, "scripts", "check-layers.py"),
         "--tables", tree("tables-with-loop.md"), tree("clean")], 1,
        f"check-layers: {tree('tables-with-loop.md')}: the table of gui/'s folders has a loop: "
        "server_query -> server_list -> server_query\n"),
}


def main():
    if sys.argv[1:] == ["--list"]:
        print("\n".join(CASES))
        return 0
    if len(sys.argv) != 2 or sys.argv[1] not in CASES:
        print(f"usage: {sys.argv[0]} --list | CASE", file=sys.stderr)
        return 2
    command, status, output = CASES[sys.argv[1]]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60,
                          check=False)
    said = done.stdout.decode("utf-8", "replace")
    if done.returncode == status and said == output:
        return 0
    print(f"{' '.join(command)}\nexit status {done.returncode}, expected {status}\n"
          f"--- output\n{said}--- expected\n{output}---")
    return 1


if __name__ == "__main__":
    sys.exit(main())
