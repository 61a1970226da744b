"""Independent peer and reader for the TLS endpoint's tests.

Usage: tls_tool.py OUT COMMAND ARGS...; results go to OUT as lines "name value".
  inspect PLIST CREDFILE          the values of root "Quelo", subkey "Server" (bytes as hex), the
                                  fields of its certificate (via the openssl command) and the
                                  modulus of the key stored as "ServerKey" in the credential file
  write-settings PLIST NAME=FILE  a settings file whose Server values are those files' bytes
  certinfo DERFILE                the fields of a DER certificate
  digests INFILE B R F K          sha1, base26 and strong hash of each case line "W hex"
  client PORT MODE [SIZE]         a TLS client; MODE is exchange, leave, hello-leave or garbage
"""
import hashlib
import os
import plistlib
import socket
import ssl
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from link_digests import base26, strong_hash  # noqa: E402

VALUES = "__QueloSettingsRegistryImplMac__values"


def write_lines(path, pairs):
    with open(path, "w") as out:
        for name, value in pairs:
            out.write("%s %s\n" % (name, value))


def settings(plist_path):
    with open(plist_path, "rb") as f:
        root = plistlib.load(f)
    values = root.get("Server", {}).get(VALUES, {})
    return [(name, value.hex() if isinstance(value, bytes) else value) for name, value in sorted(values.items())]


def write_settings(plist_path, assignments):
    values = {}
    for assignment in assignments:
        name, path = assignment.split("=", 1)
        with open(path, "rb") as f:
            values[name] = f.read()
    with open(plist_path, "wb") as f:
        plistlib.dump({"Server": {VALUES: values}}, f, fmt=plistlib.FMT_XML)


def openssl(args, der):
    return subprocess.run(["openssl"] + args, input=der, check=True, capture_output=True).stdout.decode()


def certinfo(der):
    output = openssl(["x509", "-inform", "DER", "-noout", "-text", "-startdate", "-enddate", "-modulus"], der)
    pairs = [("now", int(time.time()))]
    for line in output.splitlines():
        line = line.strip()
        name, _, value = line.partition("=")
        if name in ("notBefore", "notAfter"):
            pairs.append((name, int(ssl.cert_time_to_seconds(value))))
        elif name == "Modulus":
            number = int(value, 16)
            modulus_bytes = number.to_bytes((number.bit_length() + 7) // 8, "big")
            pairs.append(("modulus", value))
            pairs.append(("fingerprint", hashlib.sha1(modulus_bytes).hexdigest()))
        elif line:
            pairs.append(("text-line", line))
    return pairs


def credential(cred_path, name):
    # The credential file: a header line, then "hex(name) hex(secret)" lines.
    with open(cred_path) as f:
        lines = f.read().splitlines()
    pairs = [("credential-header", lines[0].replace(" ", "_"))]
    for line in lines[1:]:
        hex_name, hex_secret = line.split(" ", 1)
        if bytes.fromhex(hex_name).decode() == name:
            modulus = openssl(["rsa", "-inform", "DER", "-noout", "-modulus"], bytes.fromhex(hex_secret))
            pairs.append(("stored-modulus", modulus.strip().split("=", 1)[1]))
    return pairs


def inspect(plist_path, cred_path):
    pairs = settings(plist_path)
    certificate = dict(pairs).get("ServerCertificate")
    if certificate:
        pairs += certinfo(bytes.fromhex(certificate))
    return pairs + credential(cred_path, "ServerKey")


def digests(in_path, out_path, b, r, f, k):
    pairs = []
    with open(in_path) as cases:
        for line in cases:
            w, _, text_hex = line.rstrip("\n").partition(" ")
            data = bytes.fromhex(text_hex)
            digest = hashlib.sha1(data[:-1]).digest()
            pairs.append(("sha1", digest.hex()))
            pairs.append(("base26", base26(digest) or "-"))
            pairs.append(("strong", strong_hash(data, int(w), b, r, f, k) or "-"))
    write_lines(out_path, pairs)


def client_context():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    return context


def connect(port):
    raw = socket.create_connection(("127.0.0.1", port), timeout=10)
    return client_context().wrap_socket(raw, suppress_ragged_eofs=False)


def read_exactly(tls, size):
    data = bytearray()
    while len(data) < size:
        chunk = tls.recv(min(65536, size - len(data)))
        if not chunk:
            break
        data += chunk
    return bytes(data)


def exchange(tls, pairs, size):
    time.sleep(0.2)  # the server's first read finds nothing
    tls.sendall(b"hello from tablet")
    time.sleep(0.3)  # the server's writes meet a full window
    data = read_exactly(tls, size)
    pairs.append(("received", hashlib.sha256(data).hexdigest()))
    try:
        tls.unwrap()  # our close_notify, then wait for the server's
        pairs.append(("close", "clean"))
    except (ssl.SSLError, OSError) as error:
        pairs.append(("close", "unclean:" + type(error).__name__))


def send_garbage(tls):
    # A record that cannot be decrypted, written past the TLS layer.
    os.write(tls.fileno(), b"\x17\x03\x03\x00\x05junk!")
    raw = socket.socket(fileno=os.dup(tls.fileno()))
    raw.settimeout(10)
    try:
        while raw.recv(4096):
            pass
    except OSError:
        pass
    raw.close()


def hello_and_leave(port):
    # Sends the ClientHello and goes before the server can answer.
    raw = socket.create_connection(("127.0.0.1", port), timeout=10)
    tls = client_context().wrap_socket(raw, do_handshake_on_connect=False)
    tls.setblocking(False)
    try:
        tls.do_handshake()
    except ssl.SSLWantReadError:
        pass
    tls.close()


def client(port, mode, out_path, size):
    if mode == "hello-leave":
        hello_and_leave(port)
        write_lines(out_path, [("done", 1)])
        return
    pairs = []
    tls = connect(port)
    pairs.append(("cert", tls.getpeercert(binary_form=True).hex()))
    if mode == "exchange":
        exchange(tls, pairs, size)
    elif mode == "garbage":
        send_garbage(tls)
    # "leave": gone right after the handshake, without close_notify.
    tls.close()
    write_lines(out_path, pairs)


def main(argv):
    out_path, command, args = argv[1], argv[2], argv[3:]
    if command == "inspect":
        write_lines(out_path, inspect(args[0], args[1]))
    elif command == "write-settings":
        write_settings(args[0], args[1:])
    elif command == "certinfo":
        with open(args[0], "rb") as f:
            write_lines(out_path, certinfo(f.read()))
    elif command == "digests":
        digests(args[0], out_path, *[int(v) for v in args[1:5]])
    elif command == "client":
        client(int(args[0]), args[1], out_path, int(args[2]) if len(args) > 2 else 0)
    else:
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
