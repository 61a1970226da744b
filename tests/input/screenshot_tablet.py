"""A tablet that asks for screenshots: tests/support/tablet_client.py with
three more steps.

  flood-screenshots=FIRST,COUNT  COUNT screenshot requests with the ids FIRST on,
                                 in one write, without reading: "flooded COUNT"
  wait-screenshot=ID             waits for the answer to request ID, skipping others:
                                 "screenshot ID" and "png-bytes N", or "screenshot none"
  wait-file=PATH                 waits (at most the time-out) until PATH exists
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tablet_client  # noqa: E402

pb = tablet_client.pb
_plain_step = tablet_client.run_step


def _request_frame(request_id):
    payload = pb.ScreenshotMessage(timestamp=1, requestId=request_id, deviceId=4242).SerializePartialToString()
    return struct.pack(">BI", pb.MessageScreenshotMessage, len(payload)) + payload


def _wait_screenshot(client, results, request_id):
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
    elif verb == "wait-screenshot":
        _wait_screenshot(client, results, int(argument))
    elif verb == "wait-file":
        tablet_client._wait_for_file(argument, client.timeout)
        results.add("waited", int(os.path.exists(argument)))
    else:
        _plain_step(client, options, results, step)


tablet_client.run_step = run_step

if __name__ == "__main__":
    sys.exit(tablet_client.main(sys.argv))
