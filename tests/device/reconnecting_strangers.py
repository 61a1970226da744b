"""Strangers that connect to the device listener, wait until it closes them
and connect again at once: one thread per source address given (an address
may repeat), for a number of seconds or until the file OUT.stop exists.

Command line: reconnecting_strangers.py OUT PORT SECONDS MODE SOURCE...
MODE tls: each connection completes the TLS handshake, then sends nothing;
MODE tcp: each connection sends nothing at all.
OUT gets "connections N" (made), "handshakes N" (TLS completed) and
"refused N" (closed before the handshake completed).
"""
import os
import socket
import ssl
import sys
import threading
import time


def _wait_closed(sock, deadline, stop):
    while not stop.is_set():
        left = min(0.2, deadline - time.monotonic())
        if left <= 0:
            return
        sock.settimeout(left)
        try:
            if not sock.recv(4096):
                return
        except socket.timeout:
            continue
        except (ssl.SSLError, OSError):
            return


def _stranger(port, source, mode, deadline, stop, counts, lock):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    made = shaken = refused = 0
    while time.monotonic() < deadline and not stop.is_set():
        try:
            raw = socket.create_connection(("127.0.0.1", port), timeout=max(0.1, deadline - time.monotonic()),
                                           source_address=(source, 0))
        except OSError:
            continue
        made += 1
        sock = raw
        try:
            if mode == "tls":
                sock = context.wrap_socket(raw)
                shaken += 1
            _wait_closed(sock, deadline, stop)
        except (ssl.SSLError, OSError):
            refused += 1
        finally:
            sock.close()
    with lock:
        counts["connections"] += made
        counts["handshakes"] += shaken
        counts["refused"] += refused


def main(argv):
    out, port, seconds, mode, sources = argv[1], int(argv[2]), float(argv[3]), argv[4], argv[5:]
    deadline = time.monotonic() + seconds
    counts = {"connections": 0, "handshakes": 0, "refused": 0}
    lock = threading.Lock()
    stop = threading.Event()
    threads = [threading.Thread(target=_stranger, args=(port, source, mode, deadline, stop, counts, lock))
               for source in sources]
    for thread in threads:
        thread.start()
    while time.monotonic() < deadline and not os.path.exists(out + ".stop"):
        time.sleep(0.05)
    stop.set()
    for thread in threads:
        thread.join()
    with open(out, "w") as f:
        for name, value in counts.items():
            f.write("%s %d\n" % (name, value))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
