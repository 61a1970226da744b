"""A tablet for tests: TLS to the server, frames in and out, the hello and
both pairing proofs, computed here on their own from the rules of the link.

Imports QueloMessages_pb2 from the folder named by QUELO_TEST_PYTHON_DIR.

Command line: tablet_client.py OUT PORT [--option value ...] STEP...
Results go to OUT as lines "name value" (written as they happen).

Options: --uuid, --name, --nonce, --app-version, --environment (the hello's
fields), --mini and --full (keys of a remembered tablet), --timeout seconds
for each wait (default 10), --source ADDRESS (the loopback address to connect
from, so tests can play tablets on several addresses at once).

Steps (each one argv item, "verb" or "verb=argument"):
  hello                   send the device hello
  read-hello              wait for the server hello: "signature S", "nonce-length N",
                          "server-version V"
  code=CODE | code=@PATH  screen-code proof with CODE, or the code read from PATH once
                          that file exists; "code-answer A S" (authenticated 0/1, salt
                          length); a positive answer's salt becomes the full key, "salt K"
  full                    full proof with the keys held; "full-answer A"
  full-wrong              a full proof that cannot match; "full-answer A"
  full+gesture            the full proof and a tap in one write; "full-answer A"
  code-wrong              a wrong screen-code proof; "code-answer A S"
  send-ping | send-gesture | send-file-request=REF | send-screenshot=REQUESTID
  send-header=HEX         raw bytes (hex) written as they are
  send-big-frame=N        a frame of type 1 announcing and carrying N payload bytes
  frames=SECONDS          records each frame that arrives for that long: "frame T" and,
                          for some kinds, their fields
  closed                  waits for the server to close: "closed 1" or "closed 0"; frames
                          that arrive meanwhile are recorded as by frames
  sleep=MS
  counted-hello           the hello, then "hellos N", the number sent so far this way
  wait-file=PATH          waits until the file exists (at most the timeout)
"""
import hashlib
import os
import socket
import ssl
import struct
import sys
import time

import link_digests

sys.path.insert(0, os.environ.get("QUELO_TEST_PYTHON_DIR", "."))
import QueloMessages_pb2 as pb  # noqa: E402

# The strong hash's constants, as the server's QueloSSLStrongHash.h fixes them.
BLOCK_BYTES = 64            # K
ROUNDS_PER_UNIT = 2048      # R
BUFFER_PER_UNIT = ROUNDS_PER_UNIT * BLOCK_BYTES  # B
FULL_HASH_INTERVAL = 1024   # F
PAIRING_WORK_FACTOR = 16    # W


# --- digests -----------------------------------------------------------------

def _drop_last(text):
    data = text.encode() if isinstance(text, str) else text
    return data[:-1] if data else b""


def sha1(text):
    return hashlib.sha1(_drop_last(text)).hexdigest()


def sha1_base26(text):
    return link_digests.base26(hashlib.sha1(_drop_last(text)).digest())


def strong_hash(text, work_factor=PAIRING_WORK_FACTOR):
    data = text.encode() if isinstance(text, str) else text
    return link_digests.strong_hash(data, work_factor, BUFFER_PER_UNIT, ROUNDS_PER_UNIT, FULL_HASH_INTERVAL,
                                    BLOCK_BYTES)


# --- the certificate's key fingerprint ---------------------------------------

def _der_item(data, offset):
    """(tag, content start, content end) of the DER item at offset."""
    tag = data[offset]
    length = data[offset + 1]
    start = offset + 2
    if length & 0x80:
        count = length & 0x7F
        length = int.from_bytes(data[start:start + count], "big")
        start += count
    return tag, start, start + length


def _der_children(data, start, end):
    children = []
    while start < end:
        item = _der_item(data, start)
        children.append(item)
        start = item[2]
    return children


def modulus_fingerprint(der_certificate):
    """SHA-1 of the RSA modulus bytes of a DER certificate, 40 hex digits."""
    _, start, end = _der_item(der_certificate, 0)
    tbs = _der_children(der_certificate, start, end)[0]
    fields = _der_children(der_certificate, tbs[1], tbs[2])
    if fields[0][0] == 0xA0:
        fields = fields[1:]
    key_info = fields[5]
    bit_string = _der_children(der_certificate, key_info[1], key_info[2])[1]
    rsa_key = der_certificate[bit_string[1] + 1: bit_string[2]]
    _, seq_start, seq_end = _der_item(rsa_key, 0)
    modulus = _der_children(rsa_key, seq_start, seq_end)[0]
    number = int.from_bytes(rsa_key[modulus[1]:modulus[2]], "big")
    return hashlib.sha1(number.to_bytes((number.bit_length() + 7) // 8, "big")).hexdigest()


# --- the link ------------------------------------------------------------------

class TabletClient:
    def __init__(self, port, host="127.0.0.1", timeout=10.0, source=None):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        raw = socket.create_connection((host, port), timeout=timeout,
                                       source_address=None if source is None else (source, 0))
        self.sock = context.wrap_socket(raw)
        self.sock.settimeout(timeout)
        self.timeout = timeout
        self.fingerprint = modulus_fingerprint(self.sock.getpeercert(binary_form=True))
        self.received = b""
        self.device_nonce = ""
        self.server_nonce = ""
        self.signature = ""
        self.mini_key = ""
        self.full_key = ""

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass

    def send_raw(self, data):
        self.sock.sendall(data)

    def send(self, kind, message):
        payload = message.SerializePartialToString()
        self.send_raw(struct.pack(">BI", kind, len(payload)) + payload)

    def read_frame(self, timeout=None):
        """(type, payload), or None when the connection ended or time ran out."""
        deadline = time.monotonic() + (self.timeout if timeout is None else timeout)
        while True:
            if len(self.received) >= 5:
                kind, length = struct.unpack(">BI", self.received[:5])
                if len(self.received) >= 5 + length:
                    payload = self.received[5:5 + length]
                    self.received = self.received[5 + length:]
                    return kind, payload
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(65536)
            except (socket.timeout, ssl.SSLError, OSError):
                return None
            if not chunk:
                return None
            self.received += chunk

    def read_message(self, kind, cls, timeout=None):
        """The next frame of that kind, parsed; frames of other kinds are skipped."""
        while True:
            frame = self.read_frame(timeout)
            if frame is None:
                return None
            if frame[0] == kind:
                message = cls()
                message.MergeFromString(frame[1])
                return message

    def send_hello(self, uuid, name, nonce, app_version="1.0", environment="TestOS 1.0"):
        self.device_nonce = nonce
        hello = pb.DeviceHelloMessage(timestamp=int(time.time()), deviceUUID=uuid, deviceName=name,
                                      deviceAppVersion=app_version, deviceEnvironment=environment,
                                      deviceNonce=nonce)
        self.send(pb.MessageDeviceHelloMessage, hello)

    def read_server_hello(self):
        hello = self.read_message(pb.MessageServerHelloMessage, pb.ServerHelloMessage)
        if hello is not None:
            self.server_nonce = hello.serverNonce
            self.signature = hello.serverAuthSignature
        return hello

    def screen_code_proof(self, code):
        return strong_hash(self.device_nonce + code + self.server_nonce + self.fingerprint)

    def full_proof(self):
        return sha1(self.device_nonce + self.mini_key + self.full_key + self.server_nonce + self.fingerprint)

    def request(self, auth_type, proof):
        request = pb.AuthRequestMessage(timestamp=int(time.time()), authType=auth_type, authCodeHash=proof)
        self.send(pb.MessageAuthRequestMessage, request)
        return self.read_message(pb.MessageAuthResponseMessage, pb.AuthResponseMessage)

    def authenticate_with_code(self, code):
        answer = self.request(pb.AuthRequestMessage.AuthTypeScreenCode, self.screen_code_proof(code))
        if answer is not None and answer.authenticated:
            self.mini_key = code
            self.full_key = answer.salt
        return answer

    def authenticate_full(self):
        return self.request(pb.AuthRequestMessage.AuthTypeFull, self.full_proof())

    def still_open(self, seconds):
        """True when the server has not closed the connection within the time."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return True
            self.sock.settimeout(left)
            try:
                if not self.sock.recv(65536):
                    return False
            except socket.timeout:
                return True
            except (ssl.SSLError, OSError):
                return False

    def wait_closed(self, on_frame=None):
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline:
            frame = self.read_frame(deadline - time.monotonic())
            if frame is None:
                return time.monotonic() < deadline
            if on_frame is not None:
                on_frame(*frame)
        return False


# --- command line --------------------------------------------------------------

class Results:
    def __init__(self, path):
        self.out = open(path, "w")

    def add(self, name, value):
        self.out.write("%s %s\n" % (name, value))
        self.out.flush()


def _wait_for_file(path, timeout):
    deadline = time.monotonic() + timeout
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            return ""
        time.sleep(0.02)
    with open(path) as f:
        return f.read().strip()


def _describe_frame(results, kind, payload):
    results.add("frame", kind)
    if kind == pb.MessageFileResponseMessage:
        message = pb.FileResponseMessage()
        message.MergeFromString(payload)
        results.add("file-status", message.requestStatus)
        results.add("file-request", message.requestId)
    elif kind == pb.MessageScreenshotMessage:
        message = pb.ScreenshotMessage()
        message.MergeFromString(payload)
        results.add("screenshot-request", message.requestId)
    elif kind == pb.MessageContextMessage:
        message = pb.ContextMessage()
        message.MergeFromString(payload)
        results.add("context-domain", message.activeDomain)


def _answer(results, name, answer):
    if answer is None:
        results.add(name, "none")
    else:
        results.add(name, "%d %d" % (int(answer.authenticated), len(answer.salt)))


def _big_frame(size):
    return struct.pack(">BI", pb.MessageQueloMessage, size) + b"\0" * size


def run_step(client, options, results, step):
    verb, _, argument = step.partition("=")
    if verb == "hello":
        client.send_hello(options["uuid"], options["name"], options["nonce"], options["app-version"],
                          options["environment"])
    elif verb == "read-hello":
        hello = client.read_server_hello()
        if hello is None:
            results.add("signature", "none")
        else:
            results.add("signature", hello.serverAuthSignature)
            results.add("nonce-length", len(hello.serverNonce))
            results.add("server-version", hello.serverVersion)
    elif verb == "code":
        code = _wait_for_file(argument[1:], client.timeout) if argument.startswith("@") else argument
        answer = client.authenticate_with_code(code)
        _answer(results, "code-answer", answer)
        if answer is not None and answer.authenticated:
            results.add("salt", answer.salt)
    elif verb == "code-wrong":
        _answer(results, "code-answer", client.request(pb.AuthRequestMessage.AuthTypeScreenCode, "0" * 40))
    elif verb == "full":
        _answer(results, "full-answer", client.authenticate_full())
    elif verb == "full+gesture":
        # The proof and a gesture in one write: the gesture must survive the handover.
        request = pb.AuthRequestMessage(timestamp=1, authType=pb.AuthRequestMessage.AuthTypeFull,
                                        authCodeHash=client.full_proof())
        gesture = pb.QueloMessage(gesture=pb.TapGesture, timestamp=1, tap=pb.TapMessage(numberOfTouches=1))
        data = b""
        for kind, message in ((pb.MessageAuthRequestMessage, request), (pb.MessageQueloMessage, gesture)):
            payload = message.SerializePartialToString()
            data += struct.pack(">BI", kind, len(payload)) + payload
        client.send_raw(data)
        _answer(results, "full-answer", client.read_message(pb.MessageAuthResponseMessage, pb.AuthResponseMessage))
    elif verb == "full-wrong":
        _answer(results, "full-answer", client.request(pb.AuthRequestMessage.AuthTypeFull, "0" * 40))
    elif verb == "send-ping":
        client.send(pb.MessagePingMessage, pb.PingMessage(timestamp=1))
    elif verb == "send-gesture":
        message = pb.QueloMessage(gesture=pb.TapGesture, timestamp=1, tap=pb.TapMessage(numberOfTouches=1))
        client.send(pb.MessageQueloMessage, message)
    elif verb == "send-file-request":
        request = pb.FileRequestMessage(timestamp=1, requestId=77, fileRef=int(argument))
        client.send(pb.MessageFileRequestMessage, request)
    elif verb == "send-screenshot":
        request = pb.ScreenshotMessage(timestamp=1, requestId=int(argument), deviceId=4242)
        client.send(pb.MessageScreenshotMessage, request)
    elif verb == "send-header":
        client.send_raw(bytes.fromhex(argument))
    elif verb == "send-big-frame":
        try:
            client.send_raw(_big_frame(int(argument)))
        except OSError:
            pass  # the server may close as soon as it reads the header
    elif verb == "frames":
        deadline = time.monotonic() + float(argument)
        while time.monotonic() < deadline:
            frame = client.read_frame(deadline - time.monotonic())
            if frame is None:
                break
            _describe_frame(results, *frame)
    elif verb == "still-open":
        results.add("still-open", int(client.still_open(float(argument))))
    elif verb == "send-empty-auth":
        # Frames whose required fields are all missing.
        client.send_raw(struct.pack(">BI", pb.MessageAuthRequestMessage, 0) * int(argument))
    elif verb == "closed":
        results.add("closed", int(client.wait_closed(lambda kind, payload: _describe_frame(results, kind, payload))))
    elif verb == "sleep":
        time.sleep(int(argument) / 1000.0)
    elif verb == "counted-hello":
        client.send_hello(options["uuid"], options["name"], options["nonce"], options["app-version"],
                          options["environment"])
        options["hellos"] = options.get("hellos", 0) + 1
        results.add("hellos", options["hellos"])
    elif verb == "wait-file":
        _wait_for_file(argument, client.timeout)
    else:
        raise ValueError("unknown step " + step)


def main(argv):
    out, port, rest = argv[1], int(argv[2]), argv[3:]
    options = {"uuid": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "name": "Test Tablet",
               "nonce": "tablet-nonce-0001", "app-version": "1.0", "environment": "TestOS 1.0",
               "mini": "", "full": "", "timeout": "10", "source": ""}
    steps = []
    i = 0
    while i < len(rest):
        if rest[i].startswith("--"):
            options[rest[i][2:]] = rest[i + 1]
            i += 2
        else:
            steps.append(rest[i])
            i += 1
    results = Results(out)
    try:
        client = TabletClient(port, timeout=float(options["timeout"]), source=options["source"] or None)
    except (OSError, ssl.SSLError) as error:
        results.add("connect-failed", type(error).__name__)
        return 1
    results.add("connected", 1)
    client.mini_key, client.full_key = options["mini"], options["full"]
    try:
        for step in steps:
            run_step(client, options, results, step)
    except (OSError, ssl.SSLError) as error:
        results.add("link-error", type(error).__name__)
    finally:
        client.close()
    results.add("done", 1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
