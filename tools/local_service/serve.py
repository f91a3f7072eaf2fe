#!/usr/bin/env python3
"""A local stand-in for the DuskPine server-list endpoint, for tests and demos.

It listens on 127.0.0.1 only and answers GET /api/public/boost-servers over HTTPS with a
throwaway certificate, in one of several modes that reproduce the faults a real endpoint or
network can show (error statuses, stalls, slow or cut-short bodies, redirects, other text
encodings, a certificate from an unknown authority). A second, plain-HTTP listener serves the
document too, so that a test can tell whether a client followed a redirect from https to http.

Usage:
    serve.py --cert-dir DIR [--host 127.0.0.1] [--port 0] [--document FILE | --demo]
             [--mode MODE] [--drip-interval SECONDS] [--drip-chunks N] [--send-chain]

--send-chain sends each authority's certificate after the server's in the handshake: Wine's
crypt32 can't use the extra CA certificates that a program adds, but takes one that the server
sends, so the Windows tests under Wine use it.

When ready it prints one line, "READY <https_port> <http_port> <ca_pem_path>". It then reads
commands on stdin, one per line, and answers each with one line on stdout, "ok ..." or
"error ...":

    mode NAME             switch to another mode
    document-file PATH    serve the bytes of this file
    document BASE64       serve these bytes
    requests              "ok <number of requests seen>"
    connections           "ok <connections open now> <connections accepted>", both listeners
    last-user-agent       "ok <User-Agent of the last request>"
    last-headers          "ok <base64 of the last request's raw head>"
    quit                  stop

End of input on stdin stops the service too, so it never outlives the process that started it.

Modes (what GET /api/public/boost-servers gets over HTTPS):

    ok                   the document, 200, application/json, and the connection closed
    keep-alive           the same, but the connection stays open for further requests
    404, 500             that status, with the document as the body
    html                 an HTML page, 200
    hang                 the connection is accepted and nothing more, not even the handshake
    hang-after-headers   status and headers, then silence
    drip                 the body in --drip-chunks pieces, one every --drip-interval seconds
    truncated            the whole document under a Content-Length 100 bytes longer, then close
    long-length          a Content-Length of 200 MiB, the document, then silence
    endless              a list with no Content-Length whose records never stop coming
    redirect             302 to another path of this service, which serves the document
    redirect-loop        302 to the same URL, every time
    redirect-http        302 to the plain-HTTP listener, which serves the document
    utf8-bom, utf16, utf16be, utf32, utf32be
                         the document re-encoded (LE forms with a byte-order mark, BE without)
    untrusted            the handshake presents a certificate from an unrelated authority

Every request on either listener is counted, whatever its path.
Without --document or --demo it serves demo.json from this folder; --demo serves the same
roster with player counts that wander from one request to the next.
"""

import argparse
import base64
import collections
import json
import os
import random
import secrets
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

ENDPOINT = "/api/public/boost-servers"
# Where the "redirect" mode sends the client; it serves the document whatever the mode.
MOVED = "/moved/boost-servers"
DEMO_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "demo.json")
MAX_HEAD_BYTES = 64 * 1024

ENCODINGS = {
    "utf8-bom": (b"\xef\xbb\xbf", "utf-8"),
    "utf16": (b"\xff\xfe", "utf-16-le"),
    "utf16be": (b"", "utf-16-be"),
    "utf32": (b"\xff\xfe\x00\x00", "utf-32-le"),
    "utf32be": (b"", "utf-32-be"),
}
MODES = frozenset(
    [
        "ok",
        "keep-alive",
        "404",
        "500",
        "html",
        "hang",
        "hang-after-headers",
        "drip",
        "truncated",
        "long-length",
        "endless",
        "redirect",
        "redirect-loop",
        "redirect-http",
        "untrusted",
    ]
    + list(ENCODINGS)
)

HTML_PAGE = (
    b"<!DOCTYPE html>\n<html><head><title>Manuten\xc3\xa7\xc3\xa3o</title></head>\n"
    b"<body><h1>Voltamos j\xc3\xa1</h1><p>O servi\xc3\xa7o est\xc3\xa1 em manuten\xc3\xa7\xc3\xa3o."
    b"</p></body></html>\n"
)


# --- Certificates ------------------------------------------------------------------------------

Certificates = collections.namedtuple(
    "Certificates", "ca server_cert server_key untrusted_cert untrusted_key"
)


def certificate_paths(folder):
    names = ("ca.pem", "server.pem", "server.key", "untrusted-server.pem", "untrusted-server.key")
    return Certificates(*(os.path.join(folder, name) for name in names))


def ensure_certificates(cert_dir):
    """Returns the certificate set in cert_dir, making it first when it is missing.

    Several services may start at once with the same folder: each builds a complete set in a
    folder of its own next to cert_dir and renames it into place, which only the first can do;
    the others then use the winner's files.
    """
    cert_dir = os.path.abspath(cert_dir)
    paths = certificate_paths(cert_dir)
    if all(os.path.isfile(path) for path in paths):
        return paths
    parent = os.path.dirname(cert_dir)
    os.makedirs(parent, exist_ok=True)
    staging = tempfile.mkdtemp(prefix=".certs-", dir=parent)
    try:
        make_certificates(staging)
        try:
            os.rename(staging, cert_dir)  # replaces an empty folder, never a full one
        except OSError:
            if not all(os.path.isfile(path) for path in paths):
                raise
    finally:
        shutil.rmtree(staging, ignore_errors=True)
    return paths


def make_certificates(folder):
    """Two unrelated authorities, each with a server certificate for localhost/127.0.0.1."""
    for prefix, authority in (("", "DuskPine Local Test CA"), ("untrusted-", "Unknown Test CA")):
        make_authority(folder, prefix + "ca", authority)
        make_server_certificate(folder, prefix + "server", prefix + "ca")
    # The authorities' keys and the requests have done their work; only the servers' keys stay.
    for name in os.listdir(folder):
        if name.endswith((".cnf", ".csr")) or name.endswith("ca.key"):
            os.remove(os.path.join(folder, name))


def openssl(folder, *arguments):
    subprocess.run(
        ["openssl", *arguments],
        cwd=folder,
        check=True,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE,
    )


def write_text(folder, name, text):
    with open(os.path.join(folder, name), "w", encoding="ascii") as file:
        file.write(text)


EC_KEY = ("-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes")
# Wine's crypt32 misreads an ECDSA signature whose r or s is shorter than the curve's 32 bytes
# (about one signature in 64): the chain then fails to verify, and every TLS test under Wine
# fails. A certificate is signed again until neither is short, this many times at most.
SIGNING_ATTEMPTS = 20


def der_elements(data, start, end):
    """The (tag, content start, content end) of each DER element in data[start:end]."""
    while start < end:
        tag, length = data[start], data[start + 1]
        start += 2
        if length & 0x80:
            count = length & 0x7F
            length = int.from_bytes(data[start:start + count], "big")
            start += count
        yield tag, start, start + length
        start += length


def full_length_signature(pem_path, size=32):
    """Whether the certificate's ECDSA signature has an r and an s of `size` bytes each."""
    with open(pem_path, encoding="ascii") as file:
        der = ssl.PEM_cert_to_DER_cert(file.read())
    _, start, end = next(der_elements(der, 0, len(der)))
    *_, (tag, bits_start, bits_end) = der_elements(der, start, end)
    # The signature's BIT STRING: a byte of unused bits, then SEQUENCE { r INTEGER, s INTEGER }.
    _, sequence_start, sequence_end = next(der_elements(der, bits_start + 1, bits_end))
    numbers = [der[a:b] for _, a, b in der_elements(der, sequence_start, sequence_end)]
    # A leading zero only keeps a number with its top bit set positive.
    return tag == 0x03 and len(numbers) == 2 and all(
        len(number) - (number[0] == 0) == size for number in numbers)


def sign_until_full_length(folder, name, sign):
    for _ in range(SIGNING_ATTEMPTS):
        sign()
        if full_length_signature(os.path.join(folder, name + ".pem")):
            return
    raise RuntimeError(f"{name}.pem: no full-length signature in {SIGNING_ATTEMPTS} attempts")


def make_authority(folder, name, common_name):
    write_text(
        folder,
        name + ".cnf",
        "[req]\ndistinguished_name = dn\nx509_extensions = ext\nprompt = no\n"
        f"[dn]\nCN = {common_name}\n"
        "[ext]\nbasicConstraints = critical, CA:TRUE\n"
        "keyUsage = critical, keyCertSign, cRLSign\nsubjectKeyIdentifier = hash\n",
    )
    sign_until_full_length(folder, name, lambda: openssl(
        folder, "req", "-x509", *EC_KEY, "-config", name + ".cnf", "-days", "3650",
        "-keyout", name + ".key", "-out", name + ".pem"))


def make_server_certificate(folder, name, authority):
    write_text(
        folder,
        name + ".cnf",
        "[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = localhost\n"
        "[ext]\nbasicConstraints = critical, CA:FALSE\n"
        "keyUsage = critical, digitalSignature\nextendedKeyUsage = serverAuth\n"
        "subjectAltName = DNS:localhost, IP:127.0.0.1\n"
        "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n",
    )
    openssl(folder, "req", "-new", *EC_KEY, "-config", name + ".cnf",
            "-keyout", name + ".key", "-out", name + ".csr")
    sign_until_full_length(folder, name, lambda: openssl(
        folder, "x509", "-req", "-in", name + ".csr", "-CA", authority + ".pem",
        "-CAkey", authority + ".key", "-set_serial", "0x" + secrets.token_hex(16),
        "-days", "825", "-extfile", name + ".cnf", "-extensions", "ext", "-out", name + ".pem"))


def tls_context(cert_file, key_file, issuer_file=None):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    if issuer_file is None:
        context.load_cert_chain(cert_file, key_file)
    else:
        # The handshake carries the issuing authority's certificate after the server's own.
        with tempfile.TemporaryDirectory() as folder:
            chain_file = os.path.join(folder, "chain.pem")
            with open(chain_file, "wb") as chain:
                for part in (cert_file, issuer_file):
                    with open(part, "rb") as file:
                        chain.write(file.read())
            context.load_cert_chain(chain_file, key_file)
    context.set_alpn_protocols(["http/1.1"])
    return context


# --- What is served ----------------------------------------------------------------------------


class Demo:
    """The demo roster, with players of online servers taking a bounded random walk."""

    def __init__(self, document, rng=None):
        self.document = document
        self.rng = rng or random.Random()

    def next_document(self):
        for server in self.document.get("top", []):
            if server.get("online"):
                step = self.rng.randint(-3, 3)
                server["players"] = min(max(server["players"] + step, 0), server["max_players"])
        return json.dumps(self.document, ensure_ascii=False).encode("utf-8")


Request = collections.namedtuple("Request", "mode body")


class State:
    """What the service answers with, and what it has seen; shared by every connection."""

    def __init__(self, mode, document, demo):
        self.lock = threading.Lock()
        self.mode = mode
        self.document = document  # bytes, or None while the demo is served
        self.demo = demo
        self.requests = 0
        self.last_head = b""
        self.open_connections = 0
        self.accepted_connections = 0

    def current_mode(self):
        with self.lock:
            return self.mode

    def record(self, head):
        """Counts a request and returns what it is answered with: the mode and the body as
        they are now, so that a command sent after the request was seen can't change them."""
        with self.lock:
            self.requests += 1
            self.last_head = head
            body = self.document if self.document is not None else self.demo.next_document()
            return Request(self.mode, body)



def re_encode(document, mode):
    bom, codec = ENCODINGS[mode]
    return bom + document.decode("utf-8", errors="replace").encode(codec)


def header_value(head, name):
    """The value of the first header called name in a raw request head, or b""."""
    for line in head.split(b"\r\n")[1:]:
        key, separator, value = line.partition(b":")
        if separator and key.strip().lower() == name.lower():
            return value.strip()
    return b""


def response_head(status, reason, headers, keep_alive=False):
    lines = [f"HTTP/1.1 {status} {reason}"]
    lines += [f"{key}: {value}" for key, value in headers]
    if not keep_alive:
        lines.append("Connection: close")
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")


def simple_response(status, reason, content_type, body, extra=(), keep_alive=False):
    head = response_head(
        status,
        reason,
        [("Content-Type", content_type), ("Content-Length", len(body)), *extra],
        keep_alive,
    )
    return head + body


JSON_TYPE = "application/json; charset=utf-8"


# --- Connections -------------------------------------------------------------------------------


def read_head(connection):
    """Reads up to the blank line that ends a request head; None if the client went away."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = connection.recv(4096)
        if not chunk or len(data) > MAX_HEAD_BYTES:
            return None
        data += chunk
    return data[: data.index(b"\r\n\r\n") + 4]


def request_path(head):
    parts = head.split(b"\r\n", 1)[0].split(b" ")
    return parts[1].decode("latin-1") if len(parts) >= 2 else ""


def hold_until_closed(connection):
    """Keeps a connection open, answering nothing, until the client gives up."""
    try:
        while connection.recv(4096):
            pass
    except OSError:
        pass


def close_quietly(connection):
    try:
        if isinstance(connection, ssl.SSLSocket):
            connection.settimeout(1.0)
            connection.unwrap()  # sends close_notify, so a short body is seen as cut off
    except (OSError, ValueError):
        pass
    finally:
        connection.close()


class Service:
    """The two listeners, and one thread per connection that answers as the mode says."""

    def __init__(self, state, certificates, host, https_port, options):
        self.state = state
        self.options = options
        issuers = (None, None)
        if options.send_chain:
            untrusted_ca = os.path.join(os.path.dirname(certificates.ca), "untrusted-ca.pem")
            issuers = (certificates.ca, untrusted_ca)
        self.trusted = tls_context(certificates.server_cert, certificates.server_key, issuers[0])
        self.untrusted = tls_context(
            certificates.untrusted_cert, certificates.untrusted_key, issuers[1]
        )
        family = socket.AF_INET6 if ":" in host else socket.AF_INET
        self.https = socket.create_server((host, https_port), family=family)
        self.http = socket.create_server((host, 0), family=family)
        # Redirects name the address that was bound, so they work for IPv6 too.
        address = self.https.getsockname()[0]
        self.url_host = f"[{address}]" if ":" in address else address
        self.https_port = self.https.getsockname()[1]
        self.http_port = self.http.getsockname()[1]

    def start(self):
        for listener, handler in ((self.https, self.handle_https), (self.http, self.handle_http)):
            threading.Thread(target=self.accept_loop, args=(listener, handler), daemon=True).start()

    def accept_loop(self, listener, handler):
        while True:
            connection, _ = listener.accept()
            # Small writes (TLS session tickets, drip pieces) go out at once, not after the
            # client's delayed acknowledgement.
            connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            threading.Thread(target=self.guarded, args=(handler, connection), daemon=True).start()

    def guarded(self, handler, connection):
        # A client that hangs up or rejects the certificate ends only its own connection.
        with self.state.lock:
            self.state.open_connections += 1
            self.state.accepted_connections += 1
        try:
            handler(connection)
        except OSError:
            connection.close()
        finally:
            with self.state.lock:
                self.state.open_connections -= 1

    def handle_https(self, connection):
        mode = self.state.current_mode()
        if mode == "hang":
            hold_until_closed(connection)  # not even the TLS handshake
            connection.close()
            return
        context = self.untrusted if mode == "untrusted" else self.trusted
        tls = context.wrap_socket(connection, server_side=True)
        self.answer(tls, self.https_answer)

    def handle_http(self, connection):
        self.answer(connection, self.document_answer)

    def answer(self, connection, respond):
        while True:
            head = read_head(connection)
            if head is None:
                connection.close()
                return
            request = self.state.record(head)
            respond(request_path(head), request)(connection)
            if request.mode != "keep-alive":
                break
        close_quietly(connection)

    # Each answer is a function that writes to the connection.

    def document_answer(self, path, request):
        keep_alive = request.mode == "keep-alive"
        if path != ENDPOINT and path != MOVED:
            return self.send(
                simple_response(404, "Not Found", "text/plain", b"not found\n", (), keep_alive)
            )
        return self.send(simple_response(200, "OK", JSON_TYPE, request.body, (), keep_alive))

    def https_answer(self, path, request):
        mode = request.mode
        if path != ENDPOINT:
            return self.document_answer(path, request)
        if mode in ("ok", "keep-alive", "untrusted"):
            return self.document_answer(path, request)
        if mode in ENCODINGS:
            body = re_encode(request.body, mode)
            return self.send(simple_response(200, "OK", "application/json", body))
        if mode in ("404", "500"):
            # The document itself comes with the error, so only the status tells them apart.
            status, reason = (404, "Not Found") if mode == "404" else (500, "Internal Server Error")
            return self.send(simple_response(status, reason, JSON_TYPE, request.body))
        if mode == "html":
            return self.send(simple_response(200, "OK", "text/html; charset=utf-8", HTML_PAGE))
        if mode.startswith("redirect"):
            return self.send(self.redirect(mode))
        if mode == "hang-after-headers":
            return lambda connection: self.hang_after_headers(connection, request.body)
        if mode == "drip":
            return lambda connection: self.drip(connection, request.body)
        if mode == "truncated":
            return lambda connection: self.truncated(connection, request.body)
        if mode == "long-length":
            return lambda connection: self.long_length(connection, request.body)
        if mode == "endless":
            return self.endless
        return self.send(simple_response(500, "Internal Server Error", "text/plain", b"?\n"))

    def redirect(self, mode):
        target = {
            "redirect": f"https://{self.url_host}:{self.https_port}{MOVED}",
            "redirect-loop": f"https://{self.url_host}:{self.https_port}{ENDPOINT}",
            "redirect-http": f"http://{self.url_host}:{self.http_port}{ENDPOINT}",
        }[mode]
        return simple_response(302, "Found", "text/plain", b"moved\n", [("Location", target)])

    @staticmethod
    def send(data):
        return lambda connection: connection.sendall(data)

    def hang_after_headers(self, connection, body):
        connection.sendall(
            response_head(200, "OK", [("Content-Type", JSON_TYPE), ("Content-Length", len(body))])
        )
        hold_until_closed(connection)

    def drip(self, connection, body):
        connection.sendall(
            response_head(200, "OK", [("Content-Type", JSON_TYPE), ("Content-Length", len(body))])
        )
        pieces = max(1, self.options.drip_chunks)
        size = max(1, -(-len(body) // pieces))  # rounded up: at most `pieces` are sent
        for start in range(0, len(body), size):
            time.sleep(self.options.drip_interval)
            connection.sendall(body[start : start + size])

    def truncated(self, connection, body):
        # The whole document, announced as longer than it is: only the length shows the fault.
        connection.sendall(
            response_head(
                200, "OK", [("Content-Type", JSON_TYPE), ("Content-Length", len(body) + 100)]
            )
            + body
        )


    @staticmethod
    def long_length(connection, body):
        # Announced far longer than any list, then silence: only the length shows the fault.
        connection.sendall(
            response_head(
                200, "OK", [("Content-Type", JSON_TYPE), ("Content-Length", 200 * 1024 * 1024)]
            )
            + body
        )
        hold_until_closed(connection)

    @staticmethod
    def endless(connection):
        # Valid records for as long as the client reads them; it ends by closing.
        connection.sendall(response_head(200, "OK", [("Content-Type", JSON_TYPE)]) + b'{"top": [')
        record = b'{"name": "Servidor sem fim", "address": "203.0.113.9:27015", "online": true},'
        piece = record * (64 * 1024 // len(record))
        while True:
            connection.sendall(piece)


# --- Control -----------------------------------------------------------------------------------


def command_mode(state, argument):
    if argument not in MODES:
        return "error unknown mode " + argument
    with state.lock:
        state.mode = argument
    return "ok " + argument


def command_document(state, argument):
    try:
        document = base64.b64decode(argument, validate=True)
    except ValueError:
        return "error invalid base64"
    with state.lock:
        state.document = document
    return f"ok {len(document)}"


def command_document_file(state, argument):
    try:
        with open(argument, "rb") as file:
            document = file.read()
    except OSError as error:
        return f"error {error.strerror}: {argument}"
    with state.lock:
        state.document = document
    return f"ok {len(document)}"


def command_requests(state, _):
    with state.lock:
        return f"ok {state.requests}"


def command_connections(state, _):
    with state.lock:
        return f"ok {state.open_connections} {state.accepted_connections}"


def command_last_user_agent(state, _):
    with state.lock:
        return "ok " + header_value(state.last_head, b"user-agent").decode("latin-1")


def command_last_headers(state, _):
    with state.lock:
        return "ok " + base64.b64encode(state.last_head).decode("ascii")


COMMANDS = {
    "mode": command_mode,
    "document": command_document,
    "document-file": command_document_file,
    "requests": command_requests,
    "connections": command_connections,
    "last-user-agent": command_last_user_agent,
    "last-headers": command_last_headers,
}


def run_control(state, commands, answers):
    """Answers commands until "quit" or the end of input."""
    for line in commands:
        name, _, argument = line.strip().partition(" ")
        if name == "quit":
            answers.write("ok bye\n")
            answers.flush()
            return
        handler = COMMANDS.get(name)
        answer = handler(state, argument.strip()) if handler else "error unknown command " + name
        answers.write(answer + "\n")
        answers.flush()


# --- Start-up ----------------------------------------------------------------------------------


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="Local HTTPS stand-in for the server list.")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0, help="0 lets the system pick one")
    parser.add_argument("--cert-dir", required=True)
    source = parser.add_mutually_exclusive_group()
    source.add_argument("--document", help="file whose bytes are served")
    source.add_argument("--demo", action="store_true", help="demo list with changing players")
    parser.add_argument("--mode", default="ok", choices=sorted(MODES))
    parser.add_argument("--drip-interval", type=float, default=0.3)
    parser.add_argument("--drip-chunks", type=int, default=6)
    parser.add_argument("--send-chain", action="store_true",
                        help="send the authority's certificate after the server's (for Wine)")
    options = parser.parse_args(argv)
    if options.host not in ("127.0.0.1", "localhost", "::1"):
        parser.error("the service listens on loopback only")
    return options


def initial_state(options):
    if options.demo:
        with open(DEMO_FILE, encoding="utf-8") as file:
            return State(options.mode, None, Demo(json.load(file)))
    with open(options.document or DEMO_FILE, "rb") as file:
        return State(options.mode, file.read(), None)


def main(argv):
    options = parse_arguments(argv)
    certificates = ensure_certificates(options.cert_dir)
    service = Service(initial_state(options), certificates, options.host, options.port, options)
    service.start()
    print(f"READY {service.https_port} {service.http_port} {certificates.ca}", flush=True)
    try:
        run_control(service.state, sys.stdin, sys.stdout)
    except BrokenPipeError:
        # Whoever controlled the service is gone; stop as on the end of input.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
