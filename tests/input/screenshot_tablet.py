"""A tablet that asks for screenshots: tests/overlays/sketch_tablet.py with two
more steps.

  flood-screenshots=FIRST,COUNT  COUNT screenshot requests with the ids FIRST on,
                                 in one write, without reading: "flooded COUNT"
  wait-answer=ID                 waits for the answer to request ID, skipping others:
                                 "screenshot ID" and "png-bytes N", or "screenshot none"
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "overlays"))
import sketch_tablet  # noqa: E402

tablet_client = sketch_tablet.tablet_client
pb = tablet_client.pb
_sketch_step = tablet_client.run_step


def _request_frame(request_id):
    payload = pb.ScreenshotMessage(timestamp=1, requestId=request_id, deviceId=4242).SerializePartialToString()
    return struct.pack(">BI", pb.MessageScreenshotMessage, len(payload)) + payload


def _wait_answer(client, results, request_id):
    while True:
        answer = client.read_message(pb.MessageScreenshotMessage, pb.ScreenshotMessage)
        if answer is None:
            results.add("screenshot", "none")
            return
        if answer.requestId == request_id:
            results.add("screenshot", request_id)
            results.add("png-bytes", len(answer.fileResponse.inlineData))
            return


def run_step(client, options, results, step):
    verb, _, argument = step.partition("=")
    if verb == "flood-screenshots":
        first, count = (int(v) for v in argument.split(","))
        client.send_raw(b"".join(_request_frame(first + i) for i in range(count)))
        results.add("flooded", count)
    elif verb == "wait-answer":
        _wait_answer(client, results, int(argument))
    else:
        _sketch_step(client, options, results, step)


tablet_client.run_step = run_step

if __name__ == "__main__":
    sys.exit(tablet_client.main(sys.argv))
