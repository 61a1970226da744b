"""Clients that make TLS handshakes to the device listener, one thread per
source address, each closing and coming back after a pause short of what
would get its address refused before TLS. Runs until killed.

Command line: tls_handshakes.py PORT SOURCE...
"""
import socket
import ssl
import sys
import threading
import time

PAUSE = 0.25


def handshakes(port, source):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    while True:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=5, source_address=(source, 0)) as raw:
                with context.wrap_socket(raw):
                    pass
        except OSError:
            pass
        time.sleep(PAUSE)


def main():
    port = int(sys.argv[1])
    for source in sys.argv[2:]:
        threading.Thread(target=handshakes, args=(port, source), daemon=True).start()
    while True:
        time.sleep(1)


if __name__ == "__main__":
    main()
