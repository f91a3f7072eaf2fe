#!/usr/bin/env python3
"""Local stand-in game servers that answer the A2S_INFO and A2S_PLAYER queries over UDP, for tests,
benchmarks and the demo.

One process runs any number of servers, each on its own UDP port on loopback (127.0.0.1, or ::1
when asked), each with a behaviour of its own: the Source-style (0x49) or the older GoldSrc
(0x6D) info reply, with or without a challenge first, after a chosen delay, with garbage, from
a different port (which a client must ignore), never, or with its port closed (the client gets
the system's "port unreachable").

Usage:
    serve_a2s.py [--host 127.0.0.1|::1] [--server FIELDS]... [--count N] [--servers-file FILE]

    --server FIELDS one server; FIELDS is a comma-separated list of field=value, e.g.
                    "reply=goldsrc,challenge=1,delay=40,map=cs_italy,players=3,max_players=16"
    --count N       N more servers with the default behaviour (or --server's, when exactly one
                    --server is given, repeated); with --delay-range A-B their delays are spread
                    evenly from A to B milliseconds
    --servers-file FILE
                    a JSON file: {"defaults": {fields}, "servers": [{fields}, ...]}

Fields (defaults in brackets):
    port [0]          0 lets the system pick one
    host [--host]     127.0.0.1 or ::1
    mode [answer]     answer, silent, garbage, other-port, closed (the port is reserved for a
                      moment and closed again before READY: nothing listens there)
    reply [source]    source (0x49) or goldsrc (0x6D)
    challenge [0]     1: a plain request gets a challenge (0x41 and four bytes) and only the
                      request that carries it gets the info
    delay [0]         milliseconds before each answer (challenge or info)
    map [de_dust2], players [12], max_players [32], name [Servidor de teste <n>]
    bots [0]          how many of the players the info reply calls bots
    password [0]      1: the info reply says joining asks for a password
    vac [0]           1: the info reply says the server is VAC-secured
    roster [N]        the player list: a number N gives N players "Jogador 1".. with scores and
                      times of their own; in a servers file also a list of
                      {"name": ..., "score": ..., "seconds": ...}; [the players field]
    player_mode [same] how A2S_PLAYER is answered: same (as mode says), answer, silent, garbage,
                      other-port, too-many (a list of 255 that can't fit 1400 bytes),
                      long-names (300-character names), control-names (names holding control
                      and direction characters)

A2S_PLAYER (0x55) is answered with the player list (0x44). With challenge=1 a request whose
challenge is -1 or not the one given gets a challenge (0x41) first, as Source servers do; with
challenge=0 the list comes at once, as older servers send it.

Garbage, one kind after another for each request: random bytes, an info reply cut off in the
middle of its map, one longer than 1400 bytes, a split-packet header, an info reply whose
strings have no terminator.

When ready it prints one line, "READY <port> <port> ...", the servers' ports in the order given.
It then reads commands on stdin, one per line, and answers each with one line on stdout,
"ok ..." or "error ...". A server is named by its index (from 0) in that order, or "all":

    set WHICH field=value ...   change the behaviour (not the port or host)
    requests [WHICH]            "ok <A2S_INFO requests seen>", in all or by one server
    answers [WHICH]             "ok <info replies sent>"
    player_requests [WHICH]     "ok <A2S_PLAYER requests seen>"
    player_answers [WHICH]      "ok <player lists sent>"
    player_reply WHICH          "ok <hex>": the player list that server sends now (for garbage,
                                the list it would send in its place)
    client N                    "ok <host> <port>": where server N's last request came from
    ports                       "ok <port> <port> ..."
    flood HOST PORT SECONDS RATE
                                "ok", then RATE datagrams a second for SECONDS seconds to that
                                loopback port, from ports that were never asked: garbage,
                                empty datagrams and info replies by turns
    wait_floods                 "ok" once every flood has ended
    quit                        stop

End of input on stdin stops the servers too, so they never outlive the process that started
them.
"""

import argparse
import heapq
import json
import os
import random
import resource
import selectors
import socket
import struct
import sys
import threading
import time

REQUEST = b"\xff\xff\xff\xffTSource Engine Query\x00"
PLAYER_REQUEST = b"\xff\xff\xff\xffU"
HEADER = b"\xff\xff\xff\xff"
LOOPBACK = ("127.0.0.1", "::1")
MODES = ("answer", "silent", "garbage", "other-port")
PLAYER_MODES = ("same",) + MODES + ("too-many", "long-names", "control-names")
# A closed port answers nothing at all, whatever is asked.
SERVER_MODES = MODES + ("closed",)
REPLIES = ("source", "goldsrc")
FIELDS = ("port", "host", "mode", "reply", "challenge", "delay", "map", "players",
          "max_players", "name", "bots", "password", "vac", "roster", "player_mode")
INTEGER_FIELDS = ("port", "challenge", "players", "max_players", "bots", "password", "vac")


def text(value):
    return value.encode("utf-8") + b"\x00"


def source_info(server):
    return (HEADER + b"I" + bytes([48]) + text(server["name"]) + text(server["map"])
            + text("cstrike") + text("Counter-Strike") + struct.pack("<H", 10)
            + bytes([server["players"] & 0xFF, server["max_players"] & 0xFF, server["bots"]])
            + b"dl" + bytes([server["password"], server["vac"]]) + text("1.1.2.7/Stdio")
            # Extra data: the game port, as real servers append it.
            + bytes([0x80]) + struct.pack("<H", server["port"]))


def goldsrc_info(server, address):
    return (HEADER + b"m" + text(f"{address[0]}:{server['port']}") + text(server["name"])
            + text(server["map"]) + text("cstrike") + text("Counter-Strike")
            + bytes([server["players"] & 0xFF, server["max_players"] & 0xFF, 47])
            + b"dl" + bytes([server["password"], 0, server["vac"], server["bots"]]))


def roster(server):
    """The players as (name, score, seconds), from the roster field or the players count."""
    listed = server["roster"]
    if listed is None:
        listed = server["players"]
    if isinstance(listed, int):
        return [(f"Jogador {i + 1}", (listed - i) * 3, 60.0 * (i + 1) + 0.5)
                for i in range(listed)]
    return [(entry.get("name", ""), int(entry.get("score", 0)), float(entry.get("seconds", 0)))
            for entry in listed]


def player_list(players, count=None):
    packet = HEADER + b"D" + bytes([len(players) if count is None else count])
    for index, (name, score, seconds) in enumerate(players):
        encoded = name if isinstance(name, bytes) else name.encode("utf-8")
        packet += (bytes([index & 0xFF]) + encoded + b"\x00" + struct.pack("<i", score)
                   + struct.pack("<f", seconds))
    return packet


def players_reply(server, mode):
    """The player list that server sends in this player mode (answer or a hostile one)."""
    if mode == "too-many":
        return player_list([(f"Bot {i}", i, 1.0) for i in range(255)])
    if mode == "long-names":
        return player_list([("N" * 300, 1, 60.0), ("Zé", 2, 120.0)])
    if mode == "control-names":
        return player_list([(b"a\tb\x1b[31mc\x7f", 1, 60.0),
                            ("de_\u202etsud".encode("utf-8"), 2, 60.0),
                            (b"\xe9t\xe9", 3, 60.0)])
    return player_list(roster(server))


def garbage(server, counter, rng):
    kind = counter % 5
    if kind == 0:
        return bytes(rng.randrange(256) for _ in range(rng.randrange(1, 64)))
    info = source_info(server)
    if kind == 1:
        cut = info.index(text(server["map"])) + max(1, len(server["map"]) // 2)
        return info[:cut]
    if kind == 2:
        return info + b"x" * (1401 - len(info))
    if kind == 3:
        return b"\xff\xff\xff\xfe" + info[4:]
    return info.replace(b"\x00", b"?")


class Server:
    def __init__(self, index, fields):
        self.index = index
        self.fields = fields
        family = socket.AF_INET6 if ":" in fields["host"] else socket.AF_INET
        self.socket = socket.socket(family, socket.SOCK_DGRAM)
        self.socket.bind((fields["host"], fields["port"]))
        self.socket.setblocking(False)
        self.fields["port"] = self.socket.getsockname()[1]
        # Where "other-port" answers come from.
        self.other = socket.socket(family, socket.SOCK_DGRAM)
        self.other.bind((fields["host"], 0))
        self.challenges = {}  # client address -> the four bytes it was given
        self.requests = 0
        self.answers = 0
        self.player_requests = 0
        self.player_answers = 0
        self.garbage_sent = 0
        self.client = None  # (host, port) of the last request


class Servers:
    """Every server on one selector, and the delayed answers in one queue, on one thread."""

    def __init__(self, configs):
        self.lock = threading.Lock()
        self.servers = [Server(index, fields) for index, fields in enumerate(configs)]
        # Closed only once every socket is made, so that none of ours gets a closed port.
        for server in self.servers:
            if server.fields["mode"] == "closed":
                server.socket.close()
        self.selector = selectors.DefaultSelector()
        for server in self.servers:
            if server.fields["mode"] != "closed":
                self.selector.register(server.socket, selectors.EVENT_READ, server)
        self.pending = []  # (due, sequence, socket, data, address)
        self.sequence = 0
        self.rng = random.Random(11)
        self.floods = []  # threads of the floods under way

    def ports(self):
        return [server.fields["port"] for server in self.servers]

    def run(self):
        while True:
            timeout = None
            if self.pending:
                timeout = max(0.0, self.pending[0][0] - time.monotonic())
            for key, _ in self.selector.select(timeout):
                self.read(key.data)
            now = time.monotonic()
            while self.pending and self.pending[0][0] <= now:
                _, _, sock, data, address = heapq.heappop(self.pending)
                try:
                    sock.sendto(data, address)
                except OSError:
                    pass

    def read(self, server):
        while True:
            try:
                data, address = server.socket.recvfrom(2048)
            except (BlockingIOError, InterruptedError):
                return
            except OSError:
                return
            with self.lock:
                answer = self.answer(server, data, address)
            if answer is None:
                continue
            sock, packet, delay = answer
            due = time.monotonic() + delay / 1000.0
            self.sequence += 1
            heapq.heappush(self.pending, (due, self.sequence, sock, packet, address))

    def answer(self, server, data, address):
        """What server sends back for data, as (socket, packet, delay in ms), or None."""
        if data.startswith(PLAYER_REQUEST) and len(data) == 9:
            return self.answer_players(server, data, address)
        if not data.startswith(REQUEST):
            return None
        server.requests += 1
        server.client = address[:2]
        fields = server.fields
        mode = fields["mode"]
        if mode == "silent":
            return None
        delay = float(fields["delay"])
        if mode == "garbage":
            server.garbage_sent += 1
            return server.socket, garbage(fields, server.garbage_sent - 1, self.rng), delay
        sock = server.other if mode == "other-port" else server.socket
        if fields["challenge"]:
            given = data[len(REQUEST):]
            expected = server.challenges.get(address)
            if expected is None or given != expected:
                expected = bytes(self.rng.randrange(256) for _ in range(4))
                server.challenges[address] = expected
                return sock, HEADER + b"A" + expected, delay
        server.answers += 1
        if fields["reply"] == "goldsrc":
            return sock, goldsrc_info(fields, address), delay
        return sock, source_info(fields), delay


    def answer_players(self, server, data, address):
        server.player_requests += 1
        fields = server.fields
        mode = fields["player_mode"]
        if mode == "same":
            mode = fields["mode"]
        if mode == "silent":
            return None
        delay = float(fields["delay"])
        if mode == "garbage":
            server.garbage_sent += 1
            packet = players_reply(server.fields, "answer")
            kind = server.garbage_sent % 3
            if kind == 0:
                packet = packet[:len(packet) // 2 + 1]  # cut off inside the list
            elif kind == 1:
                packet = b"\xff\xff\xff\xfe" + packet[4:]  # a split packet
            else:
                packet = bytes(self.rng.randrange(256) for _ in range(self.rng.randrange(1, 64)))
            return server.socket, packet, delay
        sock = server.other if mode == "other-port" else server.socket
        if fields["challenge"]:
            given = data[len(PLAYER_REQUEST):]
            expected = server.challenges.get(address)
            if given == b"\xff\xff\xff\xff" or expected is None or given != expected:
                if expected is None:
                    expected = bytes(self.rng.randrange(256) for _ in range(4))
                    server.challenges[address] = expected
                return sock, HEADER + b"A" + expected, delay
        server.player_answers += 1
        return sock, players_reply(fields, mode), delay


# --- Behaviour fields ----------------------------------------------------------------------------


def default_fields(host, index):
    return {"port": 0, "host": host, "mode": "answer", "reply": "source", "challenge": 0,
            "delay": 0, "map": "de_dust2", "players": 12, "max_players": 32,
            "name": f"Servidor de teste {index}", "bots": 0, "password": 0, "vac": 0,
            "roster": None, "player_mode": "same"}


def check_field(name, value):
    """The value as stored, or raises ValueError with the reason."""
    if name not in FIELDS:
        raise ValueError(f"unknown field {name}")
    if name == "roster":
        return check_roster(value)
    if name in INTEGER_FIELDS:
        value = int(value)
        if name == "port" and not 0 <= value <= 65535:
            raise ValueError("port out of range")
        if name in ("players", "max_players", "bots") and not 0 <= value <= 255:
            raise ValueError(f"{name} out of range")
        if name in ("password", "vac") and value not in (0, 1):
            raise ValueError(f"{name} is 0 or 1")
        return value
    if name == "delay":
        value = float(value)
        if value < 0:
            raise ValueError("negative delay")
        return value
    value = str(value)
    if name == "host" and value not in LOOPBACK:
        raise ValueError("the servers listen on loopback only")
    if name == "mode" and value not in SERVER_MODES:
        raise ValueError(f"unknown mode {value}")
    if name == "reply" and value not in REPLIES:
        raise ValueError(f"unknown reply {value}")
    if name == "player_mode" and value not in PLAYER_MODES:
        raise ValueError(f"unknown player mode {value}")
    return value


def check_roster(value):
    if value is None:
        return None
    if isinstance(value, list):
        for entry in value:
            if not isinstance(entry, dict) or not set(entry) <= {"name", "score", "seconds"}:
                raise ValueError("a roster entry is {name, score, seconds}")
            if not -2**31 <= int(entry.get("score", 0)) < 2**31:
                raise ValueError("score out of range")
        return value
    value = int(value)
    if not 0 <= value <= 255:
        raise ValueError("roster out of range")
    return value


def parse_pairs(text_value):
    fields = {}
    for pair in filter(None, (part.strip() for part in text_value.split(","))):
        name, separator, value = pair.partition("=")
        if not separator:
            raise ValueError(f"expected field=value, got {pair}")
        fields[name.strip()] = check_field(name.strip(), value.strip())
    return fields


def build_servers(options):
    configs = []

    def add(overrides, base=None):
        fields = default_fields(options.host, len(configs))
        for source in (base or {}, overrides):
            for name, value in source.items():
                fields[name] = check_field(name, value)
        configs.append(fields)

    defaults = {}
    if options.servers_file:
        with open(options.servers_file, encoding="utf-8") as file:
            document = json.load(file)
        defaults = document.get("defaults", {})
        for overrides in document.get("servers", []):
            add(overrides, defaults)
    given = [parse_pairs(text) for text in options.server]
    for overrides in given:
        add(overrides, defaults)
    repeated = given[0] if len(given) == 1 else {}
    low, high = options.delay_range
    for i in range(options.count):
        overrides = dict(repeated)
        overrides["port"] = 0
        if options.count > 1 and (low, high) != (0.0, 0.0):
            overrides["delay"] = low + (high - low) * i / (options.count - 1)
        add(overrides, defaults)
    if not configs:
        add({})
    return configs


# --- Control -------------------------------------------------------------------------------------


def chosen(servers, which):
    if which in ("", "all"):
        return servers.servers
    index = int(which)
    if not 0 <= index < len(servers.servers):
        raise ValueError(f"no server {which}")
    return [servers.servers[index]]


def command(servers, line):
    name, _, argument = line.strip().partition(" ")
    argument = argument.strip()
    try:
        if name == "set":
            which, _, pairs = argument.partition(" ")
            changes = {}
            for pair in pairs.split():
                field, separator, value = pair.partition("=")
                if not separator:
                    raise ValueError(f"expected field=value, got {pair}")
                if field in ("port", "host"):
                    raise ValueError(f"{field} can't change")
                changes[field] = check_field(field, value)
            with servers.lock:
                for server in chosen(servers, which):
                    server.fields.update(changes)
                    server.challenges.clear()
            return "ok"
        if name == "requests":
            with servers.lock:
                return f"ok {sum(server.requests for server in chosen(servers, argument))}"
        if name == "answers":
            with servers.lock:
                return f"ok {sum(server.answers for server in chosen(servers, argument))}"
        if name == "player_requests":
            with servers.lock:
                return f"ok {sum(s.player_requests for s in chosen(servers, argument))}"
        if name == "player_answers":
            with servers.lock:
                return f"ok {sum(s.player_answers for s in chosen(servers, argument))}"
        if name == "player_reply":
            with servers.lock:
                server = chosen(servers, argument)[0]
                mode = server.fields["player_mode"]
                packet = players_reply(server.fields, "answer" if mode == "same" else mode)
            return "ok " + packet.hex()
        if name == "client":
            with servers.lock:
                client = chosen(servers, argument)[0].client
            return "ok " + (f"{client[0]} {client[1]}" if client else "none")
        if name == "ports":
            return "ok " + " ".join(map(str, servers.ports()))
        if name == "flood":
            host, port, seconds, rate = argument.split()
            if host not in LOOPBACK:
                raise ValueError("floods go to loopback only")
            target = (host, int(port))
            thread = threading.Thread(target=flood, daemon=True,
                                      args=(servers, target, float(seconds), int(rate)))
            thread.start()
            servers.floods.append(thread)
            return "ok"
        if name == "wait_floods":
            while servers.floods:
                servers.floods.pop().join()
            return "ok"
    except ValueError as error:
        return f"error {error}"
    return "error unknown command " + name


def flood(servers, target, seconds, rate):
    """Unsolicited datagrams from a handful of ports of their own, paced in steps of 10 ms."""
    family = socket.AF_INET6 if ":" in target[0] else socket.AF_INET
    senders = [socket.socket(family, socket.SOCK_DGRAM) for _ in range(8)]
    packets = [b"", b"\xff\xff\xff\xffA\x01\x02\x03\x04", source_info(servers.servers[0].fields)
               if servers.servers else b"x", bytes(range(64))]
    start = time.monotonic()
    sent = 0
    while time.monotonic() - start < seconds:
        due = int((time.monotonic() - start) * rate)
        while sent < due:
            try:
                senders[sent % len(senders)].sendto(packets[sent % len(packets)], target)
            except OSError:
                pass
            sent += 1
        time.sleep(0.01)
    for sender in senders:
        sender.close()


def run_control(servers, commands, answers):
    for line in commands:
        if line.strip() == "quit":
            answers.write("ok bye\n")
            answers.flush()
            return
        if not line.strip():
            continue
        answers.write(command(servers, line) + "\n")
        answers.flush()


# --- Start-up ------------------------------------------------------------------------------------


def delay_range(value):
    low, separator, high = value.partition("-")
    if not separator:
        raise argparse.ArgumentTypeError("expected A-B")
    return float(low), float(high)


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="Local stand-in A2S_INFO game servers.")
    parser.add_argument("--host", default="127.0.0.1", choices=LOOPBACK)
    parser.add_argument("--server", action="append", default=[], help="field=value,...")
    parser.add_argument("--count", type=int, default=0)
    parser.add_argument("--delay-range", type=delay_range, default=(0.0, 0.0))
    parser.add_argument("--servers-file", help="JSON file with defaults and servers")
    return parser.parse_args(argv)


def raise_file_limit(needed):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft != resource.RLIM_INFINITY and soft < needed:
        target = needed if hard == resource.RLIM_INFINITY else min(needed, hard)
        resource.setrlimit(resource.RLIMIT_NOFILE, (target, hard))


def main(argv):
    options = parse_arguments(argv)
    try:
        configs = build_servers(options)
    except (ValueError, OSError) as error:
        print(f"error {error}", file=sys.stderr)
        return 2
    raise_file_limit(2 * len(configs) + 64)
    servers = Servers(configs)
    threading.Thread(target=servers.run, daemon=True).start()
    print("READY " + " ".join(map(str, servers.ports())), flush=True)
    try:
        run_control(servers, sys.stdin, sys.stdout)
    except BrokenPipeError:
        # Whoever controlled the servers is gone; stop as on the end of input.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
