"""A tablet that draws without a pause: tests/overlays/sketch_tablet.py with
one more step.

  draw-for=SECONDS   drawings of 200 points each, one after the other, for that
                     long; every 50th point lies ten million points off the
                     area; "drawings N" and "points N"
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "overlays"))
import sketch_tablet  # noqa: E402

tablet_client = sketch_tablet.tablet_client
_sketch_step = tablet_client.run_step
POINTS_PER_DRAWING = 200
FAR = 10000000


def _draw(client, drawing):
    sketch_tablet._pan(client, start=True, x=1000, y=750)
    for i in range(POINTS_PER_DRAWING):
        if i % 50 == 49:
            sketch_tablet._pan(client, x=FAR if drawing % 2 else -FAR, y=FAR)
        else:
            sketch_tablet._pan(client, x=(i * 37 + drawing * 11) % 1000, y=(i * 53 + drawing * 7) % 750)
    sketch_tablet._pan(client, end=True)


def run_step(client, options, results, step):
    verb, _, argument = step.partition("=")
    if verb != "draw-for":
        _sketch_step(client, options, results, step)
        return
    deadline = time.monotonic() + float(argument)
    drawings = 0
    while time.monotonic() < deadline:
        _draw(client, drawings)
        drawings += 1
    results.add("drawings", drawings)
    results.add("points", drawings * POINTS_PER_DRAWING)


tablet_client.run_step = run_step

if __name__ == "__main__":
    sys.exit(tablet_client.main(sys.argv))
