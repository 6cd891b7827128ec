#!/usr/bin/env python3
"""Loopback HTTPS peer for network tests.

Started by a test fixture with a fresh work folder. It makes a throw-away certificate authority and a
server certificate for the given host names with the `openssl` command, listens on 127.0.0.1 at a port
chosen by the system, and prints one JSON line to stdout:

    {"port": 40123, "ca": ".../ca.pem", "untrustedCa": ".../untrusted-ca.pem"}

"untrustedCa" is an unrelated authority that did not sign the server certificate, for trust failures.

Answers come from a scenario file (JSON, re-read on every request, so a test may replace it at any time):

    {"routes": {"/api/v1/x": {"status": 200,
                              "headers": [["Content-Type", "application/json"]],
                              "body": "{}",            # or "bodyBase64": "..."
                              "delayMs": 0,            # wait before the status line
                              "declareLength": 123,    # Content-Length to announce instead of the real one
                              "chunked": false,        # chunked framing instead of Content-Length
                              "chunkSize": 1024,
                              "holdBodyUntilClose": false,  # send headers, then wait (up to 60 s) for the
                                                            # client to hang up
                              "holdUntil": "name",     # answer only once the file "released-<name>" exists
                                                       # next to the scenario (up to 60 s): the test
                                                       # releases it when its claim on the wait is made
                              "repeat": 1,             # the body is sent this many times over
                              "acceptsEvents": false,  # the body is {"accepted": n, "duplicates": 0} with
                                                       # n the length of the request's "events" array,
                                                       # as the analytics endpoint answers a batch
                              "sequence": [{...}, ...]}},  # answers for the 1st, 2nd, ... request of
                                                           # this key; the last one repeats
     "default": {...}}

A route that declares a length of its own closes its connection after the body, so a short body ends
the transfer instead of leaving the client waiting for the missing bytes.

A route key is matched against the whole request target first, then against its path without the query,
then "default". Unknown targets get 404 with an empty JSON object.

Every event is appended as one JSON line to the log file, written before the answer is sent:
    {"event": "connection", "connection": n}                  TLS handshake completed
    {"event": "tls_failed", "connection": n, "error": "..."}  TLS handshake failed
    {"event": "request", "connection": n, "method", "target", "path", "headers": [[name, value], ...],
     "bodyBase64", "bodyLength"}
    {"event": "head_sent", "connection": n, "target"}          a held answer's head went out; the body waits
    {"event": "closed_before_body", "connection": n, "target"} client hung up while the body was held
    {"event": "body_sent", "connection": n, "target"}          a held body was sent after all

The peer ends when its parent process goes away or on SIGTERM.
"""

import argparse
import base64
import itertools
import json
import os
import select
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def run_openssl(args, cwd):
    subprocess.run(["openssl"] + args, cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_authority(directory, name, common_name):
    run_openssl(["req", "-x509", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                 "-nodes", "-keyout", name + ".key", "-out", name + ".pem", "-days", "2",
                 "-subj", "/CN=" + common_name,
                 "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign"], directory)
    return os.path.join(directory, name + ".pem")


def make_certificates(directory, hosts):
    ca = make_authority(directory, "ca", "Korvane test authority")
    untrusted = make_authority(directory, "untrusted-ca", "Unrelated test authority")
    names = ",".join(["DNS:" + h for h in hosts] + ["IP:127.0.0.1"])
    with open(os.path.join(directory, "server.ext"), "w") as ext:
        ext.write("subjectAltName=" + names + "\n"
                  "basicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\n"
                  "extendedKeyUsage=serverAuth\n"
                  "subjectKeyIdentifier=hash\n"
                  "authorityKeyIdentifier=keyid,issuer\n")
    run_openssl(["req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                 "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=" + hosts[0]], directory)
    run_openssl(["x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                 "-set_serial", str(int(time.time() * 1000)), "-days", "2",
                 "-extfile", "server.ext", "-out", "server.pem"], directory)
    return ca, untrusted, os.path.join(directory, "server.pem"), os.path.join(directory, "server.key")


class EventLog:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()

    def write(self, entry):
        line = json.dumps(entry, separators=(",", ":")) + "\n"
        with self.lock, open(self.path, "a", encoding="utf-8") as f:
            f.write(line)
            f.flush()


def load_scenario(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def find_route(scenario, target, counters):
    routes = scenario.get("routes", {})
    path = target.split("?", 1)[0]
    key = target if target in routes else path if path in routes else None
    if key is not None:
        route = routes[key]
        sequence = route.get("sequence")
        if sequence:
            with counters["lock"]:
                if counters.get("serial") != scenario.get("serial"):  # new routes start their sequences anew
                    for name in [k for k in counters if k not in ("lock", "serial")]:
                        del counters[name]
                    counters["serial"] = scenario.get("serial")
                index = counters.setdefault(key, 0)
                counters[key] = index + 1
            return sequence[min(index, len(sequence) - 1)]
        return route
    return scenario.get("default", {"status": 404,
                                    "headers": [["Content-Type", "application/json"]],
                                    "body": "{}"})


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):  # quiet: the event log is the record
        pass

    def handle_any(self):
        server = self.server
        length = self.headers.get("Content-Length")
        body = b""
        if length is not None and length.isdigit():
            body = self.rfile.read(int(length))
        server.log.write({"event": "request", "connection": self.connection_id,
                          "method": self.command, "target": self.path,
                          "path": self.path.split("?", 1)[0],
                          "headers": [[k, v] for k, v in self.headers.items()],
                          "bodyBase64": base64.b64encode(body).decode("ascii"),
                          "bodyLength": len(body)})
        self.answer(find_route(load_scenario(server.scenario_path), self.path, server.counters), body)

    def answer(self, route, request_body=b""):
        delay = route.get("delayMs", 0)
        if delay:
            time.sleep(delay / 1000.0)
        hold = route.get("holdUntil", "")
        if hold:
            released = os.path.join(os.path.dirname(self.server.scenario_path), "released-" + hold)
            deadline = time.monotonic() + 60.0
            while not os.path.exists(released) and time.monotonic() < deadline:
                time.sleep(0.005)
        if route.get("acceptsEvents", False):
            try:
                events = json.loads(request_body.decode("utf-8")).get("events", [])
            except (ValueError, AttributeError):
                events = []
            count = len(events) if isinstance(events, list) else 0
            body = json.dumps({"accepted": count, "duplicates": 0}).encode("utf-8")
        elif "bodyBase64" in route:
            body = base64.b64decode(route["bodyBase64"])
        else:
            body = route.get("body", "").encode("utf-8")
        body = body * max(1, int(route.get("repeat", 1)))
        chunked = route.get("chunked", False)
        self.send_response_only(int(route.get("status", 200)))
        for name, value in route.get("headers", []):
            self.send_header(name, value)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(route.get("declareLength", len(body))))
            if "declareLength" in route:
                self.close_connection = True
        self.end_headers()
        self.wfile.flush()

        if route.get("holdBodyUntilClose", False):
            self.server.log.write({"event": "head_sent", "connection": self.connection_id, "target": self.path})
            readable, _, _ = select.select([self.connection], [], [], route.get("holdSeconds", 60))
            closed = False
            if readable:
                try:
                    closed = self.connection.recv(1) == b""
                except (OSError, ssl.SSLError):
                    closed = True
            if closed:
                self.server.log.write({"event": "closed_before_body", "connection": self.connection_id,
                                       "target": self.path})
                self.close_connection = True
                return
            self.server.log.write({"event": "body_sent", "connection": self.connection_id,
                                   "target": self.path})

        try:
            if chunked:
                size = max(1, int(route.get("chunkSize", 1024)))
                for start in range(0, len(body), size):
                    piece = body[start:start + size]
                    self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
                    self.wfile.flush()
                self.wfile.write(b"0\r\n\r\n")
            else:
                self.wfile.write(body)
            self.wfile.flush()
        except (OSError, ssl.SSLError):
            self.close_connection = True

    def __getattr__(self, name):
        if name.startswith("do_"):
            return self.handle_any
        raise AttributeError(name)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, context, log, scenario_path):
        self.context = context
        self.log = log
        self.scenario_path = scenario_path
        self.counter = itertools.count(1)
        self.counters = {"lock": threading.Lock()}
        super().__init__(("127.0.0.1", 0), Handler)

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread so a failing client cannot stall the others.
        connection_id = next(self.counter)
        try:
            request.settimeout(30)
            tls = self.context.wrap_socket(request, server_side=True)
        except (OSError, ssl.SSLError) as error:
            self.log.write({"event": "tls_failed", "connection": connection_id, "error": str(error)})
            return
        self.log.write({"event": "connection", "connection": connection_id})
        handler = Handler.__new__(Handler)
        handler.connection_id = connection_id
        Handler.__init__(handler, tls, client_address, self)
        try:
            tls.close()
        except OSError:
            pass


def watch_parent(parent):
    while True:
        if os.getppid() != parent:
            os._exit(0)
        time.sleep(0.5)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dir", required=True, help="work folder for certificates, scenario and log")
    parser.add_argument("--host", action="append", default=[], help="host name the certificate names")
    args = parser.parse_args()

    directory = os.path.abspath(args.dir)
    os.makedirs(directory, exist_ok=True)
    sys.stderr = open(os.path.join(directory, "stub-stderr.txt"), "a", buffering=1)
    hosts = args.host or ["localhost"]
    ca, untrusted, cert, key = make_certificates(directory, hosts)

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    context.set_alpn_protocols(["http/1.1"])

    log_path = os.path.join(directory, "log.jsonl")
    open(log_path, "w").close()
    scenario_path = os.path.join(directory, "scenario.json")
    if not os.path.exists(scenario_path):
        with open(scenario_path, "w") as f:
            f.write("{}")

    server = Server(context, EventLog(log_path), scenario_path)
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    threading.Thread(target=watch_parent, args=(os.getppid(),), daemon=True).start()

    sys.stdout.write(json.dumps({"port": server.server_address[1], "ca": ca, "untrustedCa": untrusted,
                                 "log": log_path, "scenario": scenario_path}) + "\n")
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
