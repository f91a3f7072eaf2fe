#!/usr/bin/env python3
"""Sums the JUnit files of test stages into one closing line.

    sum-tests.py [--allowed FILE] [--timeout S] [--label TEXT] STAGE=JUNIT_FILE...

Prints a line for each test that failed (and whether it timed out), for each skipped or disabled
test (its reason from FILE, tests/allowed-skips.txt by default), for each stage that ran no tests
at all (no JUnit file, or one with no test in it: a test program that fails while CTest lists its
tests stops CTest before the first test), then the closing line:

    N passed, N failed (N of them timed out), N skipped

A skipped or disabled test counts apart from the passed ones. The exit status is 1 when a test
failed or timed out, a stage ran no tests, or a test skipped that FILE does not name with a
reason; otherwise 0. With --label the closing line reads "TEXT: passed N, failed N (N of them
timed out), skipped N", so that a stage's own count is not mistaken for the closing line.

CTest 3.25 writes no reason for a failure into its JUnit file: a failed test whose time reached
--timeout (the bound CTest was given) counts as timed out, as does one whose failure says
"Timeout" (later CTest, scripts/wine-test-program.py).
"""

import argparse
import os
import sys
import xml.etree.ElementTree as ElementTree

MAX_BYTES = 256 * 1024 * 1024  # a JUnit file of a whole suite, outputs included, is far smaller


def allowed_skips(path):
    """{name: reason} from the file: a name and its reason a line; # starts a comment line."""
    reasons = {}
    try:
        with open(path, encoding="utf-8") as lines:
            for line in lines:
                parts = line.strip().split(None, 1)
                if len(parts) == 2 and not parts[0].startswith("#"):
                    reasons[parts[0]] = parts[1]
    except FileNotFoundError:
        pass
    return reasons


def failure_message(case):
    """The message of the case's <failure> (or <error>), "" when it has none."""
    for tag in ("failure", "error"):
        failure = case.find(tag)
        if failure is not None:
            return failure.get("message", "")
    return ""


def verdict(case, timeout):
    """One of passed, failed, timeout, skipped, disabled, for a <testcase> as CTest writes it."""
    status = case.get("status", "")
    if status == "disabled":
        return "disabled"
    if status == "notrun" or case.find("skipped") is not None:
        return "skipped"
    if status == "fail" or case.find("failure") is not None or case.find("error") is not None:
        message = failure_message(case)
        try:
            seconds = float(case.get("time", "0"))
        except ValueError:
            seconds = 0.0
        if message == "Timeout" or (timeout and seconds >= timeout):
            return "timeout"
        return "failed"
    return "passed"


def read_stage(path):
    """The <testcase> elements of the file, or a reason why there are none."""
    try:
        if os.path.getsize(path) > MAX_BYTES:
            return None, f"{path} is larger than {MAX_BYTES} bytes"
        root = ElementTree.parse(path).getroot()
    except FileNotFoundError:
        return None, f"CTest wrote no results ({path} is missing; its output says why)"
    except (ElementTree.ParseError, OSError) as error:
        return None, f"{path} is not a JUnit file: {error}"
    cases = list(root.iter("testcase"))
    if not cases:
        return None, f"{path} holds no test"
    return cases, None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--allowed", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                          "..", "tests", "allowed-skips.txt"))
    parser.add_argument("--timeout", type=float, default=0)
    parser.add_argument("--label")
    parser.add_argument("stages", nargs="+", metavar="STAGE=JUNIT_FILE")
    options = parser.parse_args()
    reasons = allowed_skips(options.allowed)

    counts = dict.fromkeys(("passed", "failed", "timeout", "skipped", "disabled"), 0)
    bad = False
    for stage in options.stages:
        name, separator, path = stage.partition("=")
        if not separator or not name or not path:
            parser.error(f"{stage!r} is not STAGE=JUNIT_FILE")
        cases, why_none = read_stage(path)
        if cases is None:
            print(f"{name}: no tests ran: {why_none}")
            bad = True
            continue
        for case in cases:
            result = verdict(case, options.timeout)
            counts[result] += 1
            # The name as CTest lists it up to the first space, as tests/allowed-skips.txt has it.
            test = (case.get("name", "").split() or ["(unnamed)"])[0]
            if result in ("failed", "timeout"):
                message = failure_message(case)
                said = f" ({message})" if message not in ("", "Failed", "Timeout") else ""
                print(f"{name}: {'timed out' if result == 'timeout' else 'failed'}: {test}{said}")
                bad = True
            elif result in ("skipped", "disabled"):
                if test in reasons:
                    print(f"skipped {test}: {reasons[test]}")
                else:
                    print(f"skipped with no reason in tests/allowed-skips.txt: {test}")
                    bad = True

    failed = counts["failed"] + counts["timeout"]
    skipped = counts["skipped"] + counts["disabled"]
    if options.label:
        print(f"{options.label}: passed {counts['passed']}, failed {failed} "
              f"({counts['timeout']} of them timed out), skipped {skipped}")
    else:
        print(f"{counts['passed']} passed, {failed} failed ({counts['timeout']} of them timed out), "
              f"{skipped} skipped")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
