"""Strangers that connect to the device listener, wait until it closes them
and connect again at once: one thread per source address given (an address
may repeat), for a number of seconds or until the file OUT.stop exists.

Command line: reconnecting_strangers.py OUT PORT SECONDS MODE SOURCE...
MODE tls: each connection completes the TLS handshake, then sends nothing;
MODE tcp: each connection sends nothing at all;
MODE hello: the TLS handshake, a device hello, then nothing;
MODE tls-drop: the TLS handshake, then the stranger closes at once;
MODE hello-drop: the TLS handshake and a device hello, then it closes;
MODE big-frame: the TLS handshake and a frame far too large to pair with.
OUT gets "connections N" (made), "handshakes N" (TLS completed), "hellos N"
(hellos sent) and "refused N" (closed before the handshake completed).
OUT.live holds the same counts while they run, rewritten every 50 ms, and
"shut-out N": the strangers whose last 10 connections in a row were closed
before TLS.
"""
import os
import socket
import ssl
import struct
import sys
import threading
import time

sys.path.insert(0, os.environ.get("QUELO_TEST_PYTHON_DIR", "."))

SHUT_OUT_AFTER = 10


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


def _hello_frame(source):
    import QueloMessages_pb2 as pb
    hello = pb.DeviceHelloMessage(timestamp=int(time.time()), deviceUUID="STRANGER-" + source,
                                  deviceName="Stranger " + source, deviceAppVersion="1.0",
                                  deviceEnvironment="TestOS 1.0", deviceNonce="stranger-nonce")
    payload = hello.SerializePartialToString()
    return struct.pack(">BI", pb.MessageDeviceHelloMessage, len(payload)) + payload


def _after_handshake(sock, mode, hello, counts, lock, deadline, stop):
    if mode in ("hello", "hello-drop"):
        sock.sendall(hello)
        with lock:
            counts["hellos"] += 1
    elif mode == "big-frame":
        sock.sendall(struct.pack(">BI", 12, 16 * 1024 * 1024) + b"\0" * 4096)
    if mode in ("tls", "hello", "big-frame"):
        _wait_closed(sock, deadline, stop)


def _stranger(port, source, mode, deadline, stop, counts, lock):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    hello = _hello_frame(source) if mode.startswith("hello") else b""
    in_a_row = 0
    while time.monotonic() < deadline and not stop.is_set():
        try:
            raw = socket.create_connection(("127.0.0.1", port), timeout=max(0.1, deadline - time.monotonic()),
                                           source_address=(source, 0))
        except OSError:
            continue
        with lock:
            counts["connections"] += 1
        sock = raw
        shaken = False
        try:
            if mode != "tcp":
                sock = context.wrap_socket(raw)
                shaken = True
                with lock:
                    counts["handshakes"] += 1
                _after_handshake(sock, mode, hello, counts, lock, deadline, stop)
            else:
                _wait_closed(sock, deadline, stop)
        except (ssl.SSLError, OSError):
            pass
        finally:
            sock.close()
        if mode != "tcp" and not shaken:
            in_a_row += 1
            with lock:
                counts["refused"] += 1
                if in_a_row == SHUT_OUT_AFTER:
                    counts["shut-out"] += 1
        else:
            with lock:
                if in_a_row >= SHUT_OUT_AFTER:
                    counts["shut-out"] -= 1
            in_a_row = 0


def _write(path, counts, lock):
    with lock:
        text = "".join("%s %d\n" % (name, value) for name, value in counts.items())
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def main(argv):
    out, port, seconds, mode, sources = argv[1], int(argv[2]), float(argv[3]), argv[4], argv[5:]
    deadline = time.monotonic() + seconds
    counts = {"connections": 0, "handshakes": 0, "hellos": 0, "refused": 0, "shut-out": 0}
    lock = threading.Lock()
    stop = threading.Event()
    threads = [threading.Thread(target=_stranger, args=(port, source, mode, deadline, stop, counts, lock))
               for source in sources]
    for thread in threads:
        thread.start()
    while time.monotonic() < deadline and not os.path.exists(out + ".stop"):
        _write(out + ".live", counts, lock)
        time.sleep(0.05)
    stop.set()
    for thread in threads:
        thread.join()
    del counts["shut-out"]
    _write(out, counts, lock)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
