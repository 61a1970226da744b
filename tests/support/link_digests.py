"""The link's pairing digests, shared by the Python peers of the tests
(tablet_client.py and tests/tls/tls_tool.py)."""
import hashlib


def base26(digest):
    """The digest as a big-endian number, written least significant first in a-z."""
    value = int.from_bytes(digest, "big")
    letters = ""
    while value:
        value, digit = divmod(value, 26)
        letters += chr(ord("a") + digit)
    return letters


def strong_hash(data, w, b, r, f, k):
    """The strong hash of data without its last byte: work factor w, buffer
    bytes b, rounds r and block bytes k per unit, a full-buffer hash every f."""
    seed = data[:-1] * w
    if not seed:
        return ""
    size = (w * b) & 0xFFFFFFFF
    buf = bytearray(size)
    copies = size // len(seed)
    buf[: copies * len(seed)] = seed * copies
    # A view, so the block hashes do not copy the buffer.
    view = memoryview(buf)
    for i in range(w * r):
        digest = hashlib.sha1(view if i % f == 0 else view[:k]).digest()
        buf[0:20] = digest
        buf[i * k : i * k + 20] = digest
    return hashlib.sha1(buf).hexdigest()
