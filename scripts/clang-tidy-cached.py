#!/usr/bin/env python3
"""clang-tidy over one source, skipped when this machine has already found that exact input clean.

run-clang-tidy calls this in place of clang-tidy (scripts/check-code.sh). For a call over one
file it reads the file's compile command from the build's compile_commands.json, asks clang's
preprocessor for every file the source includes, and makes a key from clang-tidy's version, the
.clang-tidy configuration, clang-tidy's arguments, the compile command and the bytes of the source
and of each included file (with the clone's own folder written as one placeholder, so that
another clone of the same code has the same key). When clang-tidy has found that input clean
before on this machine, it is clean now; otherwise clang-tidy runs, and a clean result is kept in
${XDG_CACHE_HOME:-~/.cache}/duskpine/clang-tidy/. Findings are never kept: they are found again.
Anything else (such as -list-checks) goes to clang-tidy as it is.
"""

import hashlib
import json
import os
import shlex
import subprocess
import sys

TIDY = os.environ.get("DUSKPINE_CLANG_TIDY", "clang-tidy")
ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
CACHE = os.path.join(os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"),
                     "duskpine", "clang-tidy")


def run_tidy(arguments):
    os.execvp(TIDY, [TIDY] + arguments)


def placeholder(text):
    return text.replace(ROOT, "<clone>")


def compile_command(build, source):
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as database:
        for entry in json.load(database):
            path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
            if path == source:
                words = entry.get("arguments") or shlex.split(entry["command"])
                return entry["directory"], words
    return None, None


def included_files(directory, words, source):
    """Every file the preprocessor reads for source, as clang sees them (clang-tidy is clang)."""
    flags = []
    skip = False
    for word in words[1:]:
        if skip:
            skip = False
            continue
        if word in ("-o", "-MF", "-MT", "-MQ", "-c"):
            skip = word != "-c"
            continue
        if word in ("-MD", "-MMD") or word == source or os.path.realpath(
                os.path.join(directory, word)) == source:
            continue
        flags.append(word)
    depends = subprocess.run(["clang++", "-w", "-M", "-MG"] + flags + [source], cwd=directory,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    if depends.returncode != 0:
        return None
    text = depends.stdout.decode("utf-8", "replace").replace("\\\n", " ")
    names = text.split(":", 1)[1].split() if ":" in text else []
    return sorted({os.path.realpath(os.path.join(directory, name)) for name in names})


def configurations(source):
    """The .clang-tidy files clang-tidy may read for source: in its folder and every one above."""
    found = []
    folder = os.path.dirname(source)
    while True:
        candidate = os.path.join(folder, ".clang-tidy")
        if os.path.exists(candidate):
            found.append(candidate)
        parent = os.path.dirname(folder)
        if parent == folder:
            return found
        folder = parent


def main():
    arguments = sys.argv[1:]
    files = [word for word in arguments if not word.startswith("-")]
    builds = [word[3:] for word in arguments if word.startswith("-p=")]
    if len(files) != 1 or len(builds) != 1 or any(word == "-export-fixes" for word in arguments):
        run_tidy(arguments)
    source = os.path.realpath(files[0])
    directory, words = compile_command(os.path.realpath(builds[0]), source)
    if words is None:
        run_tidy(arguments)
    # What -extra-arg adds can change what the source includes, so the preprocessor gets it too.
    before = [word.split("=", 1)[1] for word in arguments if word.startswith("-extra-arg-before=")]
    after = [word.split("=", 1)[1] for word in arguments if word.startswith("-extra-arg=")]
    inputs = included_files(directory, words[:1] + before + words[1:] + after, source)
    if inputs is None:
        run_tidy(arguments)

    key = hashlib.sha256()
    version = subprocess.run([TIDY, "--version"], stdout=subprocess.PIPE, check=True).stdout
    key.update(version)
    for part in arguments + ["--"] + words:
        key.update(placeholder(part).encode() + b"\0")
    for path in configurations(source) + [source] + inputs:
        key.update(placeholder(path).encode() + b"\0")
        try:
            with open(path, "rb") as content:
                key.update(hashlib.sha256(content.read().replace(ROOT.encode(),
                                                                 b"<clone>")).digest())
        except OSError:
            key.update(b"missing")
    stamp = os.path.join(CACHE, key.hexdigest())
    if os.path.exists(stamp):
        return 0

    tidy = subprocess.run([TIDY] + arguments, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          check=False)
    sys.stdout.buffer.write(tidy.stdout)
    sys.stderr.buffer.write(tidy.stderr)
    found = b"warning:" in tidy.stdout + tidy.stderr or b"error:" in tidy.stdout + tidy.stderr
    if tidy.returncode == 0 and not found:
        os.makedirs(CACHE, exist_ok=True)
        temporary = f"{stamp}.{os.getpid()}"
        with open(temporary, "w", encoding="utf-8") as out:
            out.write(placeholder(source) + "\n")
        os.replace(temporary, stamp)
    return tidy.returncode


if __name__ == "__main__":
    sys.exit(main())
