"""A remembered tablet that pans and leaves, for the statistics tests.

Usage: analytics_tablet.py OUT PORT UUID MINI FULL PANS; results go to OUT as
lines "name value": "authenticated 0/1", then "sent PANS".
"""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "device"))
import EndToEndTablet  # noqa: E402


def main(argv):
    out, port, uuid, mini, full, pans = argv[1], int(argv[2]), argv[3], argv[4], argv[5], int(argv[6])
    results = EndToEndTablet.Results(out)
    client = EndToEndTablet.authenticated_tablet(port, uuid, mini, full, name="Statistics Tablet")
    results.add("authenticated", int(client is not None))
    if client is None:
        return 1
    for _ in range(pans):
        client.send_raw(EndToEndTablet.gesture_pan(1, 200.0, 100.0))
    results.add("sent", pans)
    # The answer to a request for a missing file comes after every earlier
    # frame was handled; closing before it, with the server's broadcasts
    # unread, would reset the connection and lose frames still in flight.
    request = EndToEndTablet.pb.FileRequestMessage(timestamp=1, requestId=7, fileRef=9999)
    client.send_raw(EndToEndTablet.frame(EndToEndTablet.pb.MessageFileRequestMessage, request))
    answer = EndToEndTablet.frames_until(client, EndToEndTablet.pb.MessageFileResponseMessage, 10.0)
    results.add("answered", int(answer is not None))
    client.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
