# Prints every entry of a property list as "path<TAB>type<TAB>value", in file
# order, so a test can check the exact types that an independent reader sees.
import json
import plistlib
import sys


def walk(node, path):
    for key, value in node.items():
        here = path + "/" + key if path else key
        if isinstance(value, dict):
            print(here + "\tdict")
            walk(value, here)
        elif isinstance(value, bytes):
            print(here + "\tbytes\t" + value.hex())
        elif isinstance(value, str):
            print(here + "\tstr\t" + json.dumps(value))
        else:
            print(here + "\t" + type(value).__name__ + "\t" + repr(value))


with open(sys.argv[1], "rb") as f:
    top = plistlib.load(f)
if not isinstance(top, dict):
    sys.exit("top level is " + type(top).__name__)
walk(top, "")
