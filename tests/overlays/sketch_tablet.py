"""A tablet that draws on the server's screen: tests/support/tablet_client.py
with three more steps.

  sketch-start=W,H        a 12-touch pan start carrying the drawing area's size
  sketch-points=X,Y;...   one 12-touch pan step per point (9999,9999 lifts the pen)
  sketch-end              the 12-touch pan end
  wait-screenshot         waits for the screenshot answer: "screenshot 1" (0 on time-out)
  wait-file=PATH          waits (at most the time-out) until PATH exists
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tablet_client  # noqa: E402

pb = tablet_client.pb
_plain_step = tablet_client.run_step


def _pan(client, start=False, end=False, x=0, y=0):
    message = pb.QueloMessage(gesture=pb.PanGesture, timestamp=1,
                              pan=pb.PanMessage(start=start, end=end, numberOfTouches=12,
                                                translationX=x, translationY=y))
    client.send(pb.MessageQueloMessage, message)


def run_step(client, options, results, step):
    verb, _, argument = step.partition("=")
    if verb == "sketch-start":
        width, height = (int(v) for v in argument.split(","))
        _pan(client, start=True, x=width, y=height)
    elif verb == "sketch-points":
        for point in argument.split(";"):
            x, y = (int(v) for v in point.split(","))
            _pan(client, x=x, y=y)
        results.add("points-sent", 1)
    elif verb == "sketch-end":
        _pan(client, end=True)
    elif verb == "wait-screenshot":
        answer = client.read_message(pb.MessageScreenshotMessage, pb.ScreenshotMessage)
        results.add("screenshot", int(answer is not None))
    elif verb == "wait-file":
        tablet_client._wait_for_file(argument, client.timeout)
        results.add("waited", int(os.path.exists(argument)))
    else:
        _plain_step(client, options, results, step)


tablet_client.run_step = run_step

if __name__ == "__main__":
    sys.exit(tablet_client.main(sys.argv))
