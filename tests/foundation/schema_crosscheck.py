"""Independent side of the schema cross-check, on Debian's python3-protobuf.

usage: schema_crosscheck.py MODULE_DIR check FILE   -- verify frames made in C++
       schema_crosscheck.py MODULE_DIR make FILE    -- write frames for C++ to verify
"""
import struct
import sys

sys.path.insert(0, sys.argv[1])
import QueloMessages_pb2 as Q  # noqa: E402


def frames(data):
    at = 0
    while at < len(data):
        kind = struct.unpack("b", data[at:at + 1])[0]
        (length,) = struct.unpack(">I", data[at + 1:at + 5])
        yield kind, data[at + 5:at + 5 + length]
        at += 5 + length


def frame(kind, message):
    payload = message.SerializePartialToString()
    return struct.pack(">BI", kind & 0xFF, len(payload)) + payload


def expect(condition, what):
    if not condition:
        print("mismatch: " + what)
        sys.exit(1)


def check(path):
    got = list(frames(open(path, "rb").read()))
    expect([k for k, _ in got] == [1, 10, 18, 8, 16], "frame kinds %r" % [k for k, _ in got])

    pan = Q.QueloMessage.FromString(got[0][1])
    expect(got[0][1].hex() == "0803" "10e807" "3213" "0801" "1000" "1802" "20fdffffffffffffffff01" "280c",
           "pan bytes " + got[0][1].hex())
    expect(pan.gesture == Q.PanGesture and pan.pan.translationX == -3 and pan.pan.translationY == 12, "pan")

    key = Q.KeyboardMessage.FromString(got[1][1])
    expect(key.asciiKey == 65 and key.shiftModifier and not key.HasField("ctrlModifier"), "keyboard")

    push = Q.ActionItemPushMessage.FromString(got[2][1])
    item = push.actionItems[0]
    expect(push.defaultItem and item.domain == "sketchup" and item.title == "Undo", "item push")
    expect(item.HasField("description") and item.description == "", "empty description present")

    shot = Q.ScreenshotMessage()
    shot.ParseFromString(got[3][1])
    expect(shot.deviceId == 2 and shot.request.imageWidth == 640 and shot.request.imageHeight == 768, "screenshot")

    registration = Q.PluginRegistrationMessage.FromString(got[4][1])
    inline = registration.menuInlineData
    expect(registration.pluginName == "QueloMaya" and registration.capabilities.supportsTapAreas, "registration")
    expect(inline.fileName == "menu.json" and inline.fileEncoding == Q.FileEncodingZlib and
           inline.transferType == Q.FileResponseMessage.FileTransferInline, "menu inline file")


def make(path):
    hello = Q.DeviceHelloMessage(timestamp=7, deviceUUID="UUID-1", deviceName="Tablette \u00e9",
                                 deviceAppVersion="2.0", deviceEnvironment="iOS 6.1", deviceNonce="n0nce")
    auth = Q.AuthRequestMessage(timestamp=8, authType=Q.AuthRequestMessage.AuthTypeFull, authCodeHash="a" * 40)
    menu = Q.MenuMessage(numFingers=Q.MenuMessage.MenuNumFingersTwo, nodeDirection=Q.MenuMessage.MenuDirectionBottom,
                         leafDirection=Q.MenuMessage.MenuDirectionLeft, state=Q.MenuMessage.MenuStateExecute)
    context = Q.ContextMessage(timestamp=0, activeProcessName="Menu")
    context.viewportDimentions.x = -5
    context.viewportDimentions.y = 7
    context.viewportDimentions.width = 800
    context.viewportDimentions.height = 600
    activity = Q.ActionItemActivityMessage(timestamp=1, actionSetUUID="set",
                                           activityType=Q.ActionItemActivityMessage.ActivityNone)
    activity.actionItem.title = "t"
    activity.actionItem.actionCode = "c"
    for name in ("a.png", "b.png"):
        image = activity.activityImages.add()
        image.timestamp, image.requestId, image.requestStatus = 0, 0, 0
        image.fileName, image.fileSize = name, 3
        image.fileEncoding = Q.FileEncodingZlib
        image.transferType = Q.FileResponseMessage.FileTransferInline
        image.inlineData = b"\x78\x9c"
    with open(path, "wb") as out:
        out.write(frame(12, hello) + frame(14, auth) + frame(9, menu) + frame(4, context) + frame(19, activity))


if __name__ == "__main__":
    {"check": check, "make": make}[sys.argv[2]](sys.argv[3])
