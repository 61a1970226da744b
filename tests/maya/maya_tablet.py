"""A remembered tablet that drives the Maya plug-in through the real server.

Command line: maya_tablet.py OUT SERVER_PID MINI_KEY FULL_KEY UUID IMAGE_OUT
Results go to OUT as "name value" lines, written as they happen:
  action-set UUID|DOMAIN|TITLE|ITEMS   each action-item set received
  action-item DEFAULT|TITLE|CODE|DOMAIN each action item received
  context DOMAIN|PROCESS_NAME           each context received
  sent NAME                            each gesture once written
  screenshot-ref REF                   the file reference of the screenshot answer
  file STATUS|TRANSFER|ENCODING|SIZE|NAME the file response for it
  screenshot-bytes N                   the size of the fetched file, written to IMAGE_OUT
  recent TITLE                         the recent item the host offered meanwhile
  done 1
"""
import os
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tablet_client  # noqa: E402
from tablet_client import pb  # noqa: E402


def listening_port(pid):
    """The TCP port the server process listens on, from /proc."""
    inodes = set()
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if fields[3] == "0A" and fields[9] in inodes:
                    return int(fields[1].split(":")[1], 16)
    return 0


class Session:
    def __init__(self, client, results):
        self.client = client
        self.results = results
        self.contexts = []
        self.items = []
        self.screenshot_ref = None
        self.file = None
        self.chunks = b""
        self.clock = 1000

    def record(self, kind, payload):
        if kind == pb.MessageActionItemSetPushMessage:
            message = pb.ActionItemSetPushMessage()
            message.MergeFromString(payload)
            for s in message.actionItemSet:
                self.results.add("action-set", "%s|%s|%s|%d" % (s.uuid, s.domain, s.title, len(s.actionItems)))
        elif kind == pb.MessageActionItemPushMessage:
            message = pb.ActionItemPushMessage()
            message.MergeFromString(payload)
            for i in message.actionItems:
                self.items.append(i.title)
                self.results.add("action-item", "%d|%s|%s|%s" % (int(message.defaultItem), i.title, i.actionCode,
                                                                  i.domain))
        elif kind == pb.MessageContextMessage:
            message = pb.ContextMessage()
            message.MergeFromString(payload)
            self.contexts.append(message.activeDomain)
            self.results.add("context", "%s|%s" % (message.activeDomain, message.activeProcessName))
        elif kind == pb.MessageScreenshotMessage:
            message = pb.ScreenshotMessage()
            message.MergeFromString(payload)
            if message.HasField("response"):
                self.screenshot_ref = message.response.fileRef
                self.results.add("screenshot-ref", message.response.fileRef)
        elif kind == pb.MessageFileResponseMessage:
            message = pb.FileResponseMessage()
            message.MergeFromString(payload)
            self.file = message
        elif kind == pb.MessageFileResponseOOBChunkMessage:
            chunk = pb.FileResponseOOBChunk()
            chunk.MergeFromString(payload)
            data = chunk.inlineData
            if chunk.fileEncoding == pb.FileEncodingZlib:
                data = zlib.decompress(data)
            self.chunks += data

    def pump(self, seconds, until=None):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if until is not None and until():
                return True
            frame = self.client.read_frame(min(0.1, max(0.0, deadline - time.monotonic())))
            if frame is not None:
                self.record(*frame)
        return until is not None and until()

    def gesture(self, name, **fields):
        self.clock += 1000
        message = pb.QueloMessage(timestamp=self.clock, **fields)
        self.client.send(pb.MessageQueloMessage, message)
        self.results.add("sent", name)
        self.pump(0.3)

    def send(self, name, kind, message):
        self.client.send(kind, message)
        self.results.add("sent", name)
        self.pump(0.3)


def drive(session):
    pan = pb.PanMessage(start=True, end=False, numberOfTouches=2, translationX=50, translationY=-30)
    session.gesture("pan", gesture=pb.PanGesture, pan=pan)
    session.gesture("pinch", gesture=pb.PinchGesture, pinch=pb.PinchMessage(start=True, end=False, scale=20000000))
    orbit = pb.PanMessage(start=True, end=False, numberOfTouches=3, translationX=10, translationY=20)
    session.gesture("orbit", gesture=pb.PanGesture, pan=orbit)
    tap = pb.DoubleTapMessage(numberOfTouches=2, tapArea=pb.DoubleTapMessage.TapAreaBottom)
    session.gesture("double-tap", gesture=pb.DoubleTapGesture, doubleTap=tap)
    none = pb.MenuMessage.MenuDirectionNone
    opened = pb.MenuMessage(numFingers=pb.MenuMessage.MenuNumFingersNone, nodeDirection=none, leafDirection=none,
                            state=pb.MenuMessage.MenuStateStart)
    session.send("menu-open", pb.MessageMenuMessage, opened)
    chosen = pb.MenuMessage(numFingers=pb.MenuMessage.MenuNumFingersOne,
                            nodeDirection=pb.MenuMessage.MenuDirectionRight,
                            leafDirection=pb.MenuMessage.MenuDirectionTop, state=pb.MenuMessage.MenuStateExecute)
    session.send("menu-execute", pb.MessageMenuMessage, chosen)
    item = pb.ActionItem(domain="maya", title="Delete", actionCode="doDelete")
    activity = pb.ActionItemActivityMessage(timestamp=1, actionSetUUID="maya.default", actionItem=item,
                                            activityType=pb.ActionItemActivityMessage.ActivityExecute)
    session.send("action-item", pb.MessageActionItemActivityMessage, activity)
    request = pb.ScreenshotMessage(timestamp=1, requestId=9,
                                   request=pb.ScreenshotMessage.Request(imageWidth=1024, imageHeight=768))
    session.send("screenshot", pb.MessageScreenshotMessage, request)


def fetch_screenshot(session, image_out):
    if not session.pump(10, lambda: session.screenshot_ref is not None):
        return
    request = pb.FileRequestMessage(timestamp=1, requestId=77, fileRef=session.screenshot_ref,
                                    inlineTransferMaxSize=16 * 1024 * 1024)
    session.client.send(pb.MessageFileRequestMessage, request)
    if not session.pump(10, lambda: session.file is not None):
        return
    message = session.file
    if message.transferType == pb.FileResponseMessage.FileTransferOOB:
        session.pump(10, lambda: len(session.chunks) >= message.fileSize)
        data = session.chunks
    else:
        data = zlib.decompress(message.inlineData) if message.fileEncoding == pb.FileEncodingZlib \
            else message.inlineData
    session.results.add("file", "%d|%d|%d|%d|%s" % (message.requestStatus, message.transferType,
                                                    message.fileEncoding, message.fileSize, message.fileName))
    with open(image_out, "wb") as f:
        f.write(data)
    session.results.add("screenshot-bytes", len(data))


def main(argv):
    out, pid, mini, full, uuid, image_out = argv[1], int(argv[2]), argv[3], argv[4], argv[5], argv[6]
    results = tablet_client.Results(out)
    # The device listener starts after the plug-in sockets.
    deadline = time.monotonic() + 20
    port = listening_port(pid)
    while port == 0 and time.monotonic() < deadline:
        time.sleep(0.05)
        port = listening_port(pid)
    client = tablet_client.TabletClient(port)
    client.mini_key, client.full_key = mini, full
    client.send_hello(uuid, "Maya Tablet", "maya-tablet-nonce-01")
    client.read_server_hello()
    answer = client.authenticate_full()
    results.add("authenticated", int(answer is not None and answer.authenticated))
    session = Session(client, results)
    # The host becomes the front application within the server's 1-second poll.
    if session.pump(15, lambda: session.contexts and session.contexts[-1] == "maya"):
        drive(session)
        fetch_screenshot(session, image_out)
        if session.pump(15, lambda: "polySphere" in session.items):
            results.add("recent", "polySphere")
    client.close()
    results.add("done", 1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
