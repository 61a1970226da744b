"""Tablets for the end-to-end tests, built on tests/support/tablet_client.py.

Usage: EndToEndTablet.py OUT PORT MODE ARGS...; results go to OUT as lines
"name value".
  session UUID MINI FULL      a remembered tablet: authenticates, pans by
                              velocity (2000, 1000), taps once, types "q",
                              asks for screenshot 5, for file 9999, pings
  crowded UUID MINI FULL IDLE HELLOS
                              IDLE plain sockets and HELLOS tablets that
                              send a hello and nothing more, each from its
                              own loopback address, hold connections; then
                              the remembered tablet authenticates
  load COUNT GESTURES RELEASE UUID-PREFIX MINI FULL
                              COUNT remembered tablets (UUID-PREFIX + index,
                              index of three digits), at most a few pairing at
                              once; each sends GESTURES three-finger pans
                              (translationX the index, translationY the
                              sequence number); then one more tablet
                              authenticates; all stay connected until the
                              file RELEASE exists
"""
import os
import socket
import struct
import sys
import threading
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tablet_client  # noqa: E402
from tablet_client import pb  # noqa: E402

PNG_MAGIC = b"\x89PNG\r\n\x1a\n"
# Tablets still pairing at once; below the listener's cap of 8.
PAIRING_AT_ONCE = 6


class Results:
    def __init__(self, path):
        self.out = open(path, "w")
        self.lock = threading.Lock()

    def add(self, name, value):
        with self.lock:
            self.out.write("%s %s\n" % (name, value))
            self.out.flush()


def read_message(client, kind, cls, timeout):
    """The next frame of that kind, parsed; frames of other kinds are skipped."""
    while True:
        got = client.read_frame(timeout)
        if got is None:
            return None
        if got[0] == kind:
            message = cls()
            # Merging tolerates missing required fields, as the server does.
            message.MergeFromString(got[1])
            return message


def authenticated_tablet(port, uuid, mini, full, name="End To End"):
    client = tablet_client.TabletClient(port, timeout=20.0)
    client.mini_key, client.full_key = mini, full
    client.send_hello(uuid, name, "nonce-" + uuid)
    hello = read_message(client, pb.MessageServerHelloMessage, pb.ServerHelloMessage, None)
    if hello is None or hello.serverAuthSignature != "1":
        client.close()
        return None
    client.server_nonce = hello.serverNonce
    request = pb.AuthRequestMessage(timestamp=1, authType=pb.AuthRequestMessage.AuthTypeFull,
                                    authCodeHash=client.full_proof())
    client.send(pb.MessageAuthRequestMessage, request)
    answer = read_message(client, pb.MessageAuthResponseMessage, pb.AuthResponseMessage, None)
    if answer is None or not answer.authenticated:
        client.close()
        return None
    return client


def frame(kind, message):
    payload = message.SerializePartialToString()
    return struct.pack(">BI", kind, len(payload)) + payload


def gesture_pan(fingers, velocity_x=0.0, velocity_y=0.0, translation_x=0, translation_y=0):
    pan = pb.PanMessage(start=False, end=False, numberOfTouches=fingers, translationX=translation_x,
                        translationY=translation_y, velocityX=velocity_x, velocityY=velocity_y)
    return frame(pb.MessageQueloMessage, pb.QueloMessage(gesture=pb.PanGesture, timestamp=1, pan=pan))


def png_size(data):
    if not data.startswith(PNG_MAGIC):
        return None
    return struct.unpack(">II", data[16:24])


def report_screenshot(results, shot):
    response = shot.fileResponse
    results.add("screenshot-request", shot.requestId)
    results.add("screenshot-name", response.fileName)
    data = response.inlineData
    if response.fileEncoding == pb.FileEncodingZlib:
        data = zlib.decompress(data)
    size = png_size(data)
    results.add("screenshot-png", "%d %d" % size if size else "none")


def frames_until(client, kind, timeout):
    """The first frame of that kind, parsed by its class; None when none came."""
    classes = {pb.MessageScreenshotMessage: pb.ScreenshotMessage,
               pb.MessageFileResponseMessage: pb.FileResponseMessage}
    return read_message(client, kind, classes[kind], timeout)


def unexpected_frames(client, seconds):
    """Frames other than context and action-item broadcasts within the time."""
    broadcasts = (pb.MessageContextMessage, pb.MessageActionItemSetPushMessage, pb.MessageActionItemPushMessage)
    others = []
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        got = client.read_frame(deadline - time.monotonic())
        if got is None:
            break
        if got[0] not in broadcasts:
            others.append(got[0])
    return others


def session(results, port, uuid, mini, full):
    client = authenticated_tablet(port, uuid, mini, full)
    results.add("authenticated", int(client is not None))
    if client is None:
        return
    client.send_raw(gesture_pan(1, 2000.0, 1000.0))
    tap = pb.QueloMessage(gesture=pb.TapGesture, timestamp=1, tap=pb.TapMessage(numberOfTouches=1))
    client.send_raw(frame(pb.MessageQueloMessage, tap))
    client.send_raw(frame(pb.MessageKeyboardMessage, pb.KeyboardMessage(asciiKey=ord("q"))))
    client.send_raw(frame(pb.MessageScreenshotMessage, pb.ScreenshotMessage(timestamp=1, requestId=5, deviceId=99)))
    shot = frames_until(client, pb.MessageScreenshotMessage, 20.0)
    if shot is None:
        results.add("screenshot-request", "none")
    else:
        report_screenshot(results, shot)
    client.send_raw(frame(pb.MessageFileRequestMessage, pb.FileRequestMessage(timestamp=1, requestId=77,
                                                                               fileRef=9999)))
    answer = frames_until(client, pb.MessageFileResponseMessage, 10.0)
    results.add("file-status", "none" if answer is None else answer.requestStatus)
    client.send_raw(frame(pb.MessagePingMessage, pb.PingMessage(timestamp=1)))
    results.add("after-ping", len(unexpected_frames(client, 1.0)))
    client.close()


def load(results, port, count, gestures, release, prefix, mini, full):
    pairing = threading.Semaphore(PAIRING_AT_ONCE)
    clients = [None] * (count + 1)

    def connect(index):
        with pairing:
            try:
                clients[index] = authenticated_tablet(port, "%s%03d" % (prefix, index), mini, full)
            except OSError as error:
                results.add("connect-failed", "%d %s" % (index, type(error).__name__))
                clients[index] = None

    def send(index):
        blob = b"".join(gesture_pan(3, translation_x=index, translation_y=sequence)
                        for sequence in range(gestures))
        try:
            clients[index].send_raw(blob)
        except OSError:
            results.add("send-failed", index)

    run_all(connect, range(count))
    results.add("connected", sum(1 for client in clients if client is not None))
    if any(client is None for client in clients[:count]):
        return
    started = time.monotonic()
    run_all(send, range(count))
    results.add("send-seconds", "%.2f" % (time.monotonic() - started))
    connect(count)
    results.add("late-tablet", int(clients[count] is not None))
    deadline = time.monotonic() + 40.0
    while not os.path.exists(release) and time.monotonic() < deadline:
        time.sleep(0.02)
    for client in clients:
        if client is not None:
            client.close()


def crowded(results, port, uuid, mini, full, idle, hellos):
    attackers = []
    for index in range(idle):
        raw = socket.create_connection(("127.0.0.1", port), timeout=10.0,
                                       source_address=("127.0.0.%d" % (10 + index), 0))
        attackers.append(raw)
    for index in range(hellos):
        client = tablet_client.TabletClient(port, timeout=10.0, source="127.0.0.%d" % (40 + index))
        client.send_hello("ATTACKER-%d" % index, "Attacker", "attacker-nonce")
        attackers.append(client.sock)
    # The listener accepts one connection every 50 ms.
    time.sleep(0.2 + 0.06 * (idle + hellos))
    tablet = authenticated_tablet(port, uuid, mini, full)
    results.add("authenticated", int(tablet is not None))
    if tablet is not None:
        tablet.close()
    for sock in attackers:
        sock.close()


def run_all(work, indices):
    threads = [threading.Thread(target=work, args=(index,)) for index in indices]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


def main(argv):
    out, port, mode, args = argv[1], int(argv[2]), argv[3], argv[4:]
    results = Results(out)
    try:
        if mode == "session":
            session(results, port, *args)
        elif mode == "crowded":
            crowded(results, port, *args[:3], int(args[3]), int(args[4]))
        elif mode == "load":
            load(results, port, int(args[0]), int(args[1]), *args[2:])
        else:
            raise ValueError("unknown mode " + mode)
    except OSError as error:
        results.add("link-error", type(error).__name__)
    results.add("done", 1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
