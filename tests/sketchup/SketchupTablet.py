"""A remembered tablet driving SketchUp through the server, for the SketchUp
bridge tests; built on tests/support/tablet_client.py.

Usage: SketchupTablet.py OUT PORT UUID MINI FULL MODE
Results go to OUT as lines "name value".
  session   waits for SketchUp's context and fetches its menu; sends pans, a
            pinch, the seven views, gestures that make no command, the menu
            opening and two executed leaves, action codes (one that makes
            SketchUp offer an item, hostile ones, ones of 255 and 256 bytes
            of command), and a screenshot request whose file it fetches
  pan       sends one two-finger pan of translationY -50
  front-pan waits for SketchUp's context, then sends that pan
  offers    once SketchUp's context and default items have come, writes
            "ready 1"; then writes "offered TITLE" for each item SketchUp
            offers, until one titled "end" or for at most 60 seconds
"""
import json
import os
import struct
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tablet_client  # noqa: E402
from tablet_client import pb  # noqa: E402

# "_ExecuteAction(\"" and "\");" around the code.
CALL_BYTES = 19
INVALID_UTF8 = b"\xff\xfe\xc3(\xed\xa0\x80z\x80"
HOSTILE = [
    'x"); File.write(ENV["HOME"] + "/PWNED", "1"); ("',
    '#{File.write(ENV["HOME"] + "/PWNED", "1")}',
    "50% done%_TopView",
    "back\\slash\\",
    "ctl\x01\x1b\n\x7f end",
    "caf\u00e9 \u20ac",
]


def connected(port, seconds):
    """A TLS link, tried again while the server is not listening yet."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            return tablet_client.TabletClient(port, timeout=20.0)
        except ConnectionRefusedError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)


def authenticated(port, uuid, mini, full):
    client = connected(port, 20.0)
    client.mini_key, client.full_key = mini, full
    client.send_hello(uuid, "SketchUp Tablet", "nonce-" + uuid)
    if client.read_server_hello() is None:
        return None
    answer = client.authenticate_full()
    if answer is None or not answer.authenticated:
        return None
    return client


def gesture(kind, **fields):
    return pb.QueloMessage(gesture=kind, timestamp=1, **fields)


def pan(fingers, start, end, x, y):
    return gesture(pb.PanGesture, pan=pb.PanMessage(start=start, end=end, numberOfTouches=fingers,
                                                    translationX=x, translationY=y))


def menu(fingers, node, leaf, state):
    return pb.MenuMessage(numFingers=fingers, nodeDirection=node, leafDirection=leaf, state=state)


def action_frame(code):
    """An executed action item whose code is these bytes, valid UTF-8 or not:
    the message classes refuse invalid text, so zero bytes of the same length
    stand in for it and are replaced in the encoded payload."""
    item = pb.ActionItem(version=1, domain="sketchup", title="t", actionCode="\x00" * len(code))
    activity = pb.ActionItemActivityMessage(timestamp=1, actionSetUUID="sketchup.default", actionItem=item,
                                            activityType=pb.ActionItemActivityMessage.ActivityExecute)
    payload = activity.SerializePartialToString().replace(b"\x00" * len(code), code, 1)
    return struct.pack(">BI", pb.MessageActionItemActivityMessage, len(payload)) + payload


def inflated(data, encoding):
    return zlib.decompress(data) if encoding == pb.FileEncodingZlib and data else data


def file_data(client, file_ref):
    """A registered file's bytes, inline or out of band; None on failure."""
    client.send(pb.MessageFileRequestMessage, pb.FileRequestMessage(timestamp=1, requestId=file_ref, fileRef=file_ref))
    answer = client.read_message(pb.MessageFileResponseMessage, pb.FileResponseMessage, 10.0)
    if answer is None or answer.requestStatus != 0:
        return None
    if answer.transferType == pb.FileResponseMessage.FileTransferInline:
        return inflated(answer.inlineData, answer.fileEncoding)
    # A compressed block goes out as plain chunks of the zlib stream; a file
    # read from disk as chunks compressed each on its own.
    data = b""
    carried = 0
    chunks_compressed = False
    while carried < answer.oobStreamSize:
        chunk = client.read_message(pb.MessageFileResponseOOBChunkMessage, pb.FileResponseOOBChunk, 10.0)
        if chunk is None:
            return None
        if chunk.streamId == answer.oobStreamId:
            carried += len(chunk.inlineData)
            chunks_compressed = chunks_compressed or chunk.fileEncoding == pb.FileEncodingZlib
            data += inflated(chunk.inlineData, chunk.fileEncoding)
    return data if chunks_compressed else inflated(data, answer.fileEncoding)


def wait_context(client, domain, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        context = client.read_message(pb.MessageContextMessage, pb.ContextMessage, deadline - time.monotonic())
        if context is not None and context.activeDomain == domain:
            return context
    return None


def frames_for(client, timeout):
    """(type, payload) of each frame that arrives until the link ends or time runs out."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        frame = client.read_frame(deadline - time.monotonic())
        if frame is None:
            return
        yield frame


def parsed(cls, payload):
    message = cls()
    message.MergeFromString(payload)
    return message


def record_database(client, results, timeout):
    """SketchUp's ring set and default items, as the tablet received them."""
    got_set = got_items = False
    for kind, payload in frames_for(client, timeout):
        if kind == pb.MessageActionItemSetPushMessage:
            for item_set in parsed(pb.ActionItemSetPushMessage, payload).actionItemSet:
                if item_set.domain == "sketchup":
                    got_set = True
                    results.add("ring-set", "%s|%s|%d" % (item_set.uuid, item_set.title, item_set.menuType))
                    for item in item_set.actionItems:
                        results.add("ring-item", "%s|%s|%s" % (item.title, item.actionCode, item.domain))
        elif kind == pb.MessageActionItemPushMessage:
            push = parsed(pb.ActionItemPushMessage, payload)
            if push.defaultItem and push.actionItems and push.actionItems[0].domain == "sketchup":
                got_items = True
                for item in push.actionItems:
                    results.add("default-item", "%s|%s" % (item.title, item.actionCode))
        if got_set and got_items:
            return


def send_actions(client, results, codes):
    for code in codes:
        results.add("sent-action", code.hex())
        client.send_raw(action_frame(code))


def session(client, results):
    context = wait_context(client, "sketchup", 10.0)
    results.add("context", "none" if context is None else "%s %d" % (context.activeDomain, context.supportsTapAreas))
    if context is None:
        return
    record_database(client, results, 5.0)
    document = file_data(client, context.menuFileRef)
    results.add("menu-leaves", "none" if document is None else len(json.loads(document)[0]["nodes"][0]["children"]))

    for message in (pan(2, True, False, 5, -6), pan(3, False, True, -7, 8),
                    gesture(pb.PinchGesture, pinch=pb.PinchMessage(start=True, end=False, scale=4000000000))):
        client.send(pb.MessageQueloMessage, message)
    for area in range(7):
        client.send(pb.MessageQueloMessage, gesture(pb.DoubleTapGesture,
                                                    doubleTap=pb.DoubleTapMessage(numberOfTouches=2, tapArea=area)))
    client.send(pb.MessageQueloMessage, gesture(pb.DoubleTapGesture,
                                                doubleTap=pb.DoubleTapMessage(numberOfTouches=3, tapArea=1)))
    client.send(pb.MessageQueloMessage, pan(4, True, True, 1, 1))

    client.send(pb.MessageMenuMessage, menu(99, 99, 99, pb.MenuMessage.MenuStateStart))
    client.send(pb.MessageMenuMessage, menu(0, 0, 0, pb.MenuMessage.MenuStateHighlight))
    client.send(pb.MessageMenuMessage, menu(0, 0, 0, pb.MenuMessage.MenuStateExecute))
    client.send(pb.MessageMenuMessage, menu(0, 1, 2, pb.MenuMessage.MenuStateExecute))

    send_actions(client, results, [b"offer"])
    offered = client.read_message(pb.MessageActionItemPushMessage, pb.ActionItemPushMessage, 10.0)
    results.add("offered", "none" if offered is None else
                "%s %s %s" % (offered.actionItems[0].title, offered.actionItems[0].actionCode,
                              offered.actionItems[0].domain))
    send_actions(client, results, [code.encode() for code in HOSTILE] + [INVALID_UTF8])
    results.add("longest", (b"a" * (255 - CALL_BYTES)).hex())
    results.add("too-long", (b"b" * (256 - CALL_BYTES)).hex())
    send_actions(client, results, [b"a" * (255 - CALL_BYTES), b"b" * (256 - CALL_BYTES), b"last"])

    request = pb.ScreenshotMessage.Request(imageWidth=320, imageHeight=200, imageQuality=0.5)
    client.send(pb.MessageScreenshotMessage, pb.ScreenshotMessage(timestamp=1, requestId=7, request=request))
    shot = client.read_message(pb.MessageScreenshotMessage, pb.ScreenshotMessage, 10.0)
    if shot is None:
        results.add("screenshot", "none")
        return
    results.add("screenshot", "%d %s" % (shot.requestId, shot.response.fileName))
    image = file_data(client, shot.response.fileRef)
    results.add("screenshot-file", "none" if image is None else image.hex())


def offers(client, results):
    context = defaults = ready = False
    for kind, payload in frames_for(client, 60.0):
        if kind == pb.MessageContextMessage:
            domain = parsed(pb.ContextMessage, payload).activeDomain
            context = context or domain == "sketchup"
        elif kind == pb.MessageActionItemPushMessage:
            push = parsed(pb.ActionItemPushMessage, payload)
            items = [item for item in push.actionItems if item.domain == "sketchup"]
            if push.defaultItem:
                defaults = defaults or bool(items)
            for item in items if not push.defaultItem else []:
                results.add("offered", item.title)
                if item.title == "end":
                    return
        if context and defaults and not ready:
            ready = True
            results.add("ready", 1)


def main(argv):
    out, port, uuid, mini, full, mode = argv[1], int(argv[2]), argv[3], argv[4], argv[5], argv[6]
    results = tablet_client.Results(out)
    try:
        client = authenticated(port, uuid, mini, full)
        results.add("authenticated", int(client is not None))
        if client is not None:
            if mode == "session":
                session(client, results)
            elif mode == "offers":
                offers(client, results)
            else:
                if mode == "front-pan":
                    context = wait_context(client, "sketchup", 15.0)
                    results.add("context", "none" if context is None else context.activeDomain)
                client.send(pb.MessageQueloMessage, pan(2, False, False, 0, -50))
            time.sleep(0.5)
            client.close()
    except OSError as error:
        results.add("link-error", type(error).__name__)
    results.add("done", 1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
