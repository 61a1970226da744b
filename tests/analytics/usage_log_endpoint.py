"""A usage-log endpoint for tests, on 127.0.0.1.

Command line: usage_log_endpoint.py OUT MODE CERT KEY
MODE: "answer=STATUS" answers every request with STATUS; "hang" reads each
request and never answers; "plain" is a plain-TCP listener that only notes
connections. Lines written to OUT as they happen: "port N" once listening,
then per connection "connection", "tls-failed", "request METHOD PATH",
"content-type VALUE", "body HEX".
"""
import socket
import ssl
import sys


class Out:
    def __init__(self, path):
        self.file = open(path, "a", buffering=1)

    def add(self, name, value=""):
        self.file.write(f"{name} {value}\n")


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    length = int(headers.get("content-length", "0"))
    while len(body) < length:
        chunk = conn.recv(4096)
        if not chunk:
            break
        body += chunk
    return lines[0].split(" ")[:2], headers, body


def serve(out, mode, listener, context):
    held = []
    while True:
        raw, _ = listener.accept()
        out.add("connection")
        if mode == "plain":
            held.append(raw)
            continue
        try:
            conn = context.wrap_socket(raw, server_side=True)
        except (ssl.SSLError, OSError):
            out.add("tls-failed")
            raw.close()
            continue
        request = read_request(conn)
        if request is None:
            conn.close()
            continue
        (method, path), headers, body = request
        out.add("request", f"{method} {path}")
        out.add("content-type", headers.get("content-type", ""))
        out.add("body", body.hex())
        if mode == "hang":
            held.append(conn)
            continue
        status = mode.partition("=")[2]
        conn.sendall(f"HTTP/1.1 {status} Status\r\nContent-Length: 0\r\nConnection: close\r\n\r\n".encode())
        conn.close()


def main(argv):
    out, mode, cert, key = argv[1:5]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    output = Out(out)
    output.add("port", listener.getsockname()[1])
    serve(output, mode, listener, context)


if __name__ == "__main__":
    main(sys.argv)
