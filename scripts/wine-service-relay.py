#!/usr/bin/env python3
"""Runs the project's Python test tools for tests that run under Wine.

A Windows program under Wine can start a Unix program, but it can't talk to it through pipes:
the Unix side never sees the pipe handles. The tests start their tools (the local HTTPS service
tools/local_service/serve.py, the stand-in game servers tools/game_server/serve_a2s.py) as
"python3 SCRIPT ARGUMENTS..." and talk to them over stdin and stdout. Under Wine, "python3" is
the small Windows program tests/support/wine_python_bridge.cpp, which hands its arguments to this
relay over a loopback connection and joins its own stdin and stdout to it; the relay starts the
real python3 and joins the script's stdin and stdout to the connection. So the tests run
unchanged. scripts/wine-run.sh starts one relay beside each Windows test program.

    wine-service-relay.py SOURCE_DIR

It listens on a free port of 127.0.0.1 and prints "<port> <token>" on stdout. Each connection
sends one line, "<token> <json array: script and its arguments>". Only scripts under
SOURCE_DIR/tools are run, and only for a client that knows the token. The script's stderr goes to
the relay's, which is the test's. The end of the connection ends the script's input, which
stops it. The relay ends when the process that started it does.

The local service gets --send-chain: Wine's crypt32 can't read the extra CA certificates that a
program adds, but accepts the CA when the server sends it, and the program's own check of the
root against its extra CA list still decides the trust.
"""

import json
import os
import secrets
import socket
import subprocess
import sys
import threading
import time


def copy_to_process(connection, process):
    try:
        while True:
            data = connection.recv(65536)
            if not data:
                break
            process.stdin.write(data)
            process.stdin.flush()
    except OSError:
        pass
    finally:
        try:
            process.stdin.close()
        except OSError:
            pass


def read_first_line(connection):
    # Byte by byte, so that nothing after the line is taken from serve.py's input.
    line = bytearray()
    while len(line) < 65536:
        byte = connection.recv(1)
        if not byte or byte == b"\n":
            break
        line += byte
    return line.decode("utf-8", "replace")


def command_for(arguments, tools_dir):
    if not isinstance(arguments, list) or not arguments:
        return None
    if not all(isinstance(argument, str) for argument in arguments):
        return None
    script = os.path.realpath(arguments[0])
    if not script.startswith(tools_dir + os.sep) or not script.endswith(".py"):
        return None
    extra = ["--send-chain"] if os.path.basename(script) == "serve.py" else []
    return [sys.executable, script, *extra, *arguments[1:]]


def serve_connection(connection, token, tools_dir):
    with connection:
        given, _, arguments = read_first_line(connection).strip().partition(" ")
        if not secrets.compare_digest(given, token):
            return
        try:
            command = command_for(json.loads(arguments), tools_dir)
        except ValueError:
            return
        if command is None:
            print(f"wine-service-relay: refused to run {arguments[:200]}", file=sys.stderr)
            return
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   bufsize=0)
        threading.Thread(target=copy_to_process, args=(connection, process), daemon=True).start()
        try:
            while True:
                data = os.read(process.stdout.fileno(), 65536)
                if not data:
                    break
                connection.sendall(data)
        except OSError:
            pass
        finally:
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def watch_parent(parent):
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


def main(argv):
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    tools_dir = os.path.join(os.path.realpath(argv[0]), "tools")
    token = secrets.token_hex(16)
    listener = socket.create_server(("127.0.0.1", 0))
    print(f"{listener.getsockname()[1]} {token}", flush=True)
    sys.stdout.close()
    threading.Thread(target=watch_parent, args=(os.getppid(),), daemon=True).start()
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve_connection, args=(connection, token, tools_dir),
                         daemon=True).start()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
