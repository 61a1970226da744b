"""tablet_client.py from a chosen loopback source address, so tests can play
tablets on several addresses at once.

Usage: PromptLineTablet.py OUT PORT SOURCE [--option value ...] STEP...
Options and steps are those of tests/support/tablet_client.py.
"""
import os
import ssl
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tablet_client  # noqa: E402


def main(argv):
    out, port, source, rest = argv[1], int(argv[2]), argv[3], argv[4:]
    options = {"uuid": "5B1E7C40-2D3A-4F6B-9C8D-0E1F2A3B4C5D", "name": "Test Tablet",
               "nonce": "tablet-nonce-0001", "app-version": "1.0", "environment": "TestOS 1.0",
               "mini": "", "full": "", "timeout": "10"}
    steps = []
    i = 0
    while i < len(rest):
        if rest[i].startswith("--"):
            options[rest[i][2:]] = rest[i + 1]
            i += 2
        else:
            steps.append(rest[i])
            i += 1
    results = tablet_client.Results(out)
    try:
        client = tablet_client.TabletClient(port, timeout=float(options["timeout"]), source=source)
    except (OSError, ssl.SSLError) as error:
        results.add("connect-failed", type(error).__name__)
        return 1
    results.add("connected", 1)
    client.mini_key, client.full_key = options["mini"], options["full"]
    try:
        for step in steps:
            tablet_client.run_step(client, options, results, step)
    except (OSError, ssl.SSLError) as error:
        results.add("link-error", type(error).__name__)
    finally:
        client.close()
    results.add("done", 1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
