#!/usr/bin/env python3
"""Runs a share of one GoogleTest program's tests in as few processes as possible, for Wine.

    wine-test-program.py --results FILE [--shard K/N] [--test-timeout S] [--process-per-case]
                         -- COMMAND... PROGRAM.exe
    wine-test-program.py --junit FILE BUILD_DIR   every case of BUILD_DIR's CTest tests, as JUnit

Under Wine each process start costs about a second of CPU time, so CTest runs a test program (or
the K-th of N shares of its test suites) as one test, and this runner keeps every test case's own
verdict: it lists the program's tests, runs each test suite of its share in one process of its
own (cases of one suite are written to run together; cases of different suites may leave state
behind in a process, such as an installed translator) and reads each case's result from
GoogleTest's output. A case that runs longer than --test-timeout is ended as timed out, and a case
during which the program ended is failed; the cases after it then run in a new process, so every
case runs once and none twice. A process that ends before the program's main has begun (a
failure in Wine's own start-up, before any case could run) is said and started again, at most
twice. --process-per-case gives each case a process of its own, for a program whose cases are
known to disturb each other within one process. GTEST_FILTER, when set, narrows the list (for a
run by hand).

FILE gets one line per case, "STATUS<TAB>NAME", NAME as CTest names a discovered test, STATUS one
of Passed, Failed, Timeout, Skipped, Disabled, NotRun; or the single line "ListingFailed<TAB>..."
when the program could not list its tests. The exit status is 0 only when every case passed or
skipped.
"""

import argparse
import json
import os
import queue
import re
import signal
import subprocess
import sys
import threading
import time
import xml.etree.ElementTree as ElementTree

LISTING_TIMEOUT = 120  # the first listing may also wait for Wine's prefix
RESULT = re.compile(r"^\[ +(OK|FAILED|SKIPPED) +\] (\S+)(?: \(\d+ ms\))?$")
STARTED = re.compile(r"^\[ RUN +\] (\S+)$")
# The first and the last line of a test program's main (tests/support/test_exit.h).
MAIN_BEGAN = "test program started"
REPORTED_EXIT = re.compile(r"test program exit status: (-?\d+)")
# Wine's own messages (its error channel is on for the tests: see main()).
WINE_MESSAGE = re.compile(r"^[0-9a-f]{4,8}:(err|fixme|warn|trace):")
# A Wine process killed while it reports a client error ("wine client error:4bc: ", then the
# error) can get only the first part out, with no end of line: the next line on the same pipe,
# a test's own from a program whose children share its error channel, then starts with it.
WINE_CLIENT_ERROR_START = re.compile(r"^(?:wine client error:[0-9a-f]+: )+")
# A process that ended before the program's main began, with no output of the program's own,
# failed in Wine's start-up, before any of the program's code ran: it is started again, up to
# this many times in all, each time said. The cases had not run, so none runs twice.
STARTS = 3
# Once a Windows process's last thread has ended, wineserver gives its Unix process about half a
# second to go and then kills it (server/process.c, process_sigkill): on a busy machine a program
# that ended cleanly can come back as killed, its real status lost. That one status is then
# taken from the program's own last line, when nothing (a crash report) came after it; every
# other end, and a kill of ours, counts as it is.
WINE_KILLED = (-signal.SIGKILL, 128 + signal.SIGKILL)


def ended_as(status, output, killed_by_us):
    """The program's exit status, with a kill by Wine after a reported exit read as that exit."""
    lines = own_lines(output) or [""]
    reported = REPORTED_EXIT.fullmatch(lines[-1].strip())
    if status in WINE_KILLED and not killed_by_us and reported:
        say(f"Wine killed the program's process after it had ended with status "
            f"{reported.group(1)}; counted as that status")
        return int(reported.group(1))
    return status


def own_text(line):
    """A line of output without the start of a Wine client error glued in front of it."""
    return WINE_CLIENT_ERROR_START.sub("", line)


def own_lines(output):
    """The program's own lines of output, without Wine's messages and blank lines."""
    lines = (own_text(line) for line in output.replace("\r\n", "\n").split("\n"))
    return [line for line in lines if line.strip() and not WINE_MESSAGE.match(line)]


def began(output):
    return MAIN_BEGAN in (line.strip() for line in own_lines(output))


def say(text):
    print(f"wine-test-program: {text}", flush=True)


def write_results(path, rows):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    temporary = f"{path}.part"
    with open(temporary, "w", encoding="utf-8") as out:
        for status, name in rows:
            out.write(f"{status}\t{name}\n")
    os.replace(temporary, path)


def end_group(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()


# A hang under Wine leaves nothing to read on the Unix side: every thread sits in a read of its
# wait pipe and wineserver sits idle. So before a hung program is ended, winedbg prints where
# every thread of every process in the prefix waits (a wait on another process shows there too).
BACKTRACE_TIMEOUT = 120
BACKTRACE_LINES = 1500
CONTROL = re.compile(r"[\x00-\x08\x0b-\x1f\x7f]")


def report_hang(command):
    """Prints the Windows backtraces of every process in command's Wine prefix, bounded."""
    if len(command) < 3 or not command[0].endswith("wine-run.sh"):
        return
    environment = dict(os.environ, WINE_RUN_DEBUG="-all")
    say("backtraces of every process under Wine, before the hung program is ended:")
    try:
        done = subprocess.run(command[:2] + ["winedbg", "--command", "bt all"],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, env=environment,
                              timeout=BACKTRACE_TIMEOUT, check=False)
        lines = done.stdout.decode("utf-8", "replace").splitlines()
    except subprocess.TimeoutExpired as expired:
        lines = (expired.stdout or b"").decode("utf-8", "replace").splitlines()
        lines.append(f"(winedbg did not end within {BACKTRACE_TIMEOUT} s)")
    # The hung program's own threads first, then the rest, which may be what it waits for.
    blocks = [[]]
    for line in lines:
        if line.startswith("Backtracing for thread "):
            blocks.append([])
        blocks[-1].append(line)
    program = os.path.basename(command[-1]).lower()
    blocks.sort(key=lambda block: not (block and program in block[0].lower()))
    lines = [line for block in blocks for line in block]
    for line in lines[:BACKTRACE_LINES]:
        print("  winedbg: " + CONTROL.sub(lambda c: f"\\x{ord(c.group()):02x}", line), flush=True)
    if len(lines) > BACKTRACE_LINES:
        print(f"  winedbg: ({len(lines) - BACKTRACE_LINES} more lines left out)", flush=True)


def run_to_end(command, timeout):
    """(exit status or None when it ran past timeout, output). The end of the process is what
    counts, not the end of its output: a process it started may hold the pipe far longer."""
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, start_new_session=True)
    chunks = []
    reader = threading.Thread(target=lambda: chunks.extend(iter(process.stdout.readline, b"")),
                              daemon=True)
    reader.start()
    try:
        returncode = process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        end_group(process)
        returncode = None
    reader.join(timeout=5)
    output = b"".join(list(chunks)).decode("utf-8", "replace")
    if returncode is not None:
        returncode = ended_as(returncode, output.replace("\r\n", "\n"), killed_by_us=False)
    return returncode, output


def list_tests(command):
    """Returns [(ctest_name, filter_name, suite, disabled)] or raises RuntimeError with the output."""
    for start in range(1, STARTS + 1):
        returncode, output = run_to_end(command + ["--gtest_list_tests"], LISTING_TIMEOUT)
        if returncode is None:
            raise RuntimeError(f"timed out after {LISTING_TIMEOUT} s\n{output}")
        text = output.replace("\r\n", "\n")
        if returncode == 0 or began(text) or start == STARTS:
            break
        say(f"the listing's process ended (exit status {returncode}) before the program's main "
            f"began; starting it again. Its output:\n{text}")
    if returncode != 0:
        raise RuntimeError(f"exit status {returncode}\n{text}")
    tests = []
    suite = None
    for line in own_lines(text):
        if line.strip() == MAIN_BEGAN or REPORTED_EXIT.fullmatch(line.strip()):
            continue
        if not line.startswith(" "):
            # "Suite." or "Prefix/Suite.  # TypeParam = ..."
            suite = line.split("  #", 1)[0].strip()
            if not suite.endswith("."):
                raise RuntimeError(f"unexpected listing line {line!r}\n{text}")
            continue
        if suite is None:
            raise RuntimeError(f"a test before its suite in the listing\n{text}")
        case = line.strip()
        plain = case.split("  #", 1)[0].strip()
        disabled = suite.split("/")[-1].startswith("DISABLED_") or plain.startswith("DISABLED_")
        tests.append((suite + case, suite + plain, suite, disabled))
    return tests


def run_share(command, share, test_timeout, verdicts):
    """Runs the filter names in share (in order) in one process; fills verdicts[filter_name].
    Returns (exit status, whether the program's main began)."""
    process = subprocess.Popen(command + ["--gtest_filter=" + ":".join(share)],
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, start_new_session=True)
    lines = queue.Queue()

    def read():
        for raw in process.stdout:
            lines.put(raw.decode("utf-8", "replace").rstrip("\r\n"))
        lines.put(None)

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    wanted = set(share)
    heard = []
    killed_by_us = False
    current = None
    current_started = time.monotonic()
    last_finished = None
    idle_since = time.monotonic()
    ended_at = None
    while True:
        try:
            line = lines.get(timeout=0.5)
        except queue.Empty:
            line = ""
        if line is None:
            break
        if line:
            print(line, flush=True)
            heard.append(line)
            text = own_text(line)
            started = STARTED.match(text)
            result = RESULT.match(text)
            if started and started.group(1) in wanted and started.group(1) not in verdicts:
                current, current_started = started.group(1), time.monotonic()
            elif result and result.group(2) == current:
                verdicts[current] = {"OK": "Passed", "FAILED": "Failed",
                                     "SKIPPED": "Skipped"}[result.group(1)]
                last_finished, current = current, None
                idle_since = time.monotonic()
        now = time.monotonic()
        if ended_at is None and process.poll() is not None:
            ended_at = now
        if ended_at is not None:
            # Something the program started may still hold the pipe: its end is what counts.
            if now - ended_at > 5:
                break
            continue
        if current is not None and now - current_started > test_timeout:
            report_hang(command)
            end_group(process)
            killed_by_us = True
            say(f"{current} timed out after {test_timeout} s")
            verdicts[current] = "Timeout"
            current = None
            ended_at = now
        elif current is None and now - idle_since > test_timeout:
            report_hang(command)
            end_group(process)
            killed_by_us = True
            if last_finished is not None and verdicts.get(last_finished) == "Passed":
                say(f"the program did not end within {test_timeout} s after {last_finished}")
                verdicts[last_finished] = "Timeout"
            else:
                say(f"the program did nothing for {test_timeout} s")
            ended_at = now
    status = ended_as(process.wait(), "\n".join(heard), killed_by_us)
    if current is not None:
        say(f"the program ended (exit status {status}) during {current}")
        verdicts[current] = "Failed"
    elif status != 0 and all(verdicts.get(name) in ("Passed", "Skipped") for name in share
                             if name in verdicts) and last_finished is not None \
            and verdicts.get(last_finished) != "Timeout":
        # Every case passed and yet the program failed: at exit, after its last case.
        say(f"the program failed (exit status {status}) after {last_finished}")
        verdicts[last_finished] = "Failed"
    return status, began("\n".join(heard))


def write_junit(build, path):
    """Writes every case's verdict of the CTest tests of BUILD as a JUnit file in CTest's form,
    for scripts/sum-tests.py. A CTest test whose program could not list its tests, or that left
    no results, is one failed case named after the CTest test."""
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], check=True,
                             stdout=subprocess.PIPE).stdout
    files = []
    for test in json.loads(listing)["tests"]:
        command = test.get("command", [])
        if "--results" in command:
            files.append((test["name"], command[command.index("--results") + 1]))
    cases = []
    for entry, results_path in files:
        try:
            with open(results_path, encoding="utf-8") as results:
                rows = [line.rstrip("\n").split("\t", 1) for line in results if line.strip()]
        except FileNotFoundError:
            cases.append(("Failed", entry, "left no results"))
            continue
        for status, name in rows:
            if status == "ListingFailed":
                cases.append(("Failed", entry, f"listing the tests of {name} failed"))
            else:
                cases.append((status, name, {"NotRun": "Not Run"}.get(status, status)))
    # CTest's own words: run, fail, notrun (with a <skipped>), disabled.
    suite = ElementTree.Element("testsuite", name="cases under Wine", tests=str(len(cases)))
    for status, name, message in cases:
        shown = {"Passed": "run", "Skipped": "notrun", "Disabled": "disabled"}.get(status, "fail")
        case = ElementTree.SubElement(suite, "testcase", name=name, classname=name, time="0",
                                      status=shown)
        if shown == "fail":
            ElementTree.SubElement(case, "failure", message=message)
        elif shown == "notrun":
            ElementTree.SubElement(case, "skipped", message=message)
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    ElementTree.ElementTree(suite).write(f"{path}.part", encoding="UTF-8", xml_declaration=True)
    os.replace(f"{path}.part", path)
    say(f"{len(cases)} cases of {len(files)} CTest tests (each a program or a share of one) "
        f"in {path}")
    return 0 if files else 1


def main():
    if sys.argv[1:2] == ["--junit"] and len(sys.argv) == 4:
        return write_junit(sys.argv[3], sys.argv[2])
    parser = argparse.ArgumentParser()
    parser.add_argument("--results", required=True)
    parser.add_argument("--shard", default="0/1")
    parser.add_argument("--test-timeout", type=float, default=300)
    parser.add_argument("--process-per-case", action="store_true")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    options = parser.parse_args()
    # Wine's error messages (on stderr) are in each case's output: they name a failure of Wine's
    # own, which otherwise ends a process without a word. scripts/wine-run.sh reads this. Not
    # the two lines every networked program gets about NTLM, which nothing here uses.
    os.environ.setdefault("WINE_RUN_DEBUG", "-all,err+all,-ntlm,-winediag")
    command = options.command[1:] if options.command[:1] == ["--"] else options.command
    index, count = (int(part) for part in options.shard.split("/"))

    try:
        tests = list_tests(command)
    except RuntimeError as error:
        say(f"listing the tests of {command[-1]} failed: {error}")
        write_results(options.results, [("ListingFailed", command[-1])])
        return 1
    # Whole suites to each share, the largest share first filled least: shares of about one size.
    suites = {}
    for _, plain, suite, disabled in tests:
        if not disabled:
            suites.setdefault(suite, []).append(plain)
    shares = [[] for _ in range(count)]
    for cases in sorted(suites.values(), key=len, reverse=True):
        min(shares, key=lambda share: sum(len(suite) for suite in share)).append(cases)
    my_suites = shares[index]
    if options.process_per_case:
        my_suites = [[plain] for cases in my_suites for plain in cases]
    mine = [plain for cases in my_suites for plain in cases]
    names = {plain: name for name, plain, _, _ in tests}
    rows = [("Disabled", name) for name, _, _, disabled in tests if disabled and index == 0]
    write_results(options.results, rows + [("NotRun", names[plain]) for plain in mine])

    verdicts = {}
    pending = []
    for cases in my_suites:
        pending = list(cases)
        starts = 0
        while pending:
            before = len(verdicts)
            status, main_began = run_share(command, pending, options.test_timeout, verdicts)
            starts += 1
            if len(verdicts) == before and not main_began and starts < STARTS:
                say(f"the process ended (exit status {status}) before the program's main began; "
                    f"starting it again")
                continue
            if len(verdicts) == before:
                say(f"no test ran of {len(pending)} asked for (exit status {status}): "
                    f"{', '.join(pending[:5])} ...")
                break
            starts = 0
            pending = [plain for plain in pending if plain not in verdicts]
        for plain in pending:
            verdicts[plain] = "NotRun"
    write_results(options.results, rows + [(verdicts[plain], names[plain]) for plain in mine])
    bad = [(verdicts[plain], names[plain]) for plain in mine
           if verdicts[plain] not in ("Passed", "Skipped")]
    say(f"{len(mine) - len(bad)} of {len(mine)} passed or skipped"
        + "".join(f"\n  {name} ({status})" for status, name in bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
