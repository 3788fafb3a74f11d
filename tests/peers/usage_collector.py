#!/usr/bin/env python3
"""The local usage collector: an HTTPS server on loopback that answers every request with 200 and
records it, one JSON object a line, in the order the requests arrived:
    {"method": "GET", "target": "/collect?v=1&t=event...", "body": ""}
The target is the request line's, query included; the body is the request's (Latin-1, as sent).
Started by tests/peers/peer (usage-collector) inside the isolated network only.
    usage_collector.py --port N --certificate PEM --key PEM --record FILE
A test may empty the record file between its cases (it is opened for appending at each line)."""
import argparse
import json
import socket
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# A request body larger than this is refused (413) and not recorded: the measurement protocol's
# bodies are a few kilobytes at most.
MAX_BODY = 64 * 1024
# A connection that sends nothing for this long is dropped.
IDLE_SECONDS = 60


class Collector(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "PravonUsageCollector/1"
    timeout = IDLE_SECONDS

    def answer(self, status):
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", "0")
        self.end_headers()

    def handle_any(self):
        length = self.headers.get("Content-Length")
        chunked = self.headers.get("Transfer-Encoding", "").lower() == "chunked"
        if chunked:
            self.close_connection = True
            self.answer(411)
            return
        try:
            size = int(length) if length is not None else 0
        except ValueError:
            size = -1
        if size < 0 or size > MAX_BODY:
            self.close_connection = True
            self.answer(413)
            return
        body = self.rfile.read(size) if size else b""
        self.server.record({"method": self.command, "target": self.path, "body": body.decode("latin-1")})
        self.answer(200)

    do_GET = handle_any
    do_POST = handle_any

    def log_message(self, format, *args):
        sys.stderr.write("%s\n" % (format % args))


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, context, record_file):
        super().__init__(address, Collector)
        self.context = context
        self.record_file = record_file
        self.lock = threading.Lock()

    def record(self, entry):
        line = json.dumps(entry, ensure_ascii=True) + "\n"
        with self.lock, open(self.record_file, "a", encoding="ascii") as f:
            f.write(line)
            f.flush()

    # The TLS handshake happens on the request's own thread, so that a client that connects and
    # says nothing (a port check) holds up no other.
    def finish_request(self, request, client_address):
        request.settimeout(IDLE_SECONDS)
        try:
            secure = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as error:
            sys.stderr.write("handshake with %s failed: %s\n" % (client_address[0], error))
            return
        try:
            self.RequestHandlerClass(secure, client_address, self)
        finally:
            try:
                secure.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            secure.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--certificate", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--record", required=True)
    args = parser.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.certificate, args.key)
    open(args.record, "w").close()
    server = Server(("127.0.0.1", args.port), context, args.record)
    sys.stderr.write("collecting on https://127.0.0.1:%d/, recording to %s\n" % (args.port, args.record))
    sys.stderr.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
