"""Pillow's decode of a picture, for comparison with the engine's.

usage: reference.py FILE MODE   (MODE: RGB or RGBA)
       reference.py --all DIR   (every file below DIR, once in each mode,
                                 into DIR/reference/PATH.MODE)

Writes "WIDTH HEIGHT CHANNELS\n" and then the pixels, rows packed, top row
first. 16-bit grey samples are cut to their high byte first. With --all, a
file Pillow cannot read gets no decode.
"""
import os
import sys
import warnings

from PIL import Image


def decode(path, mode):
    im = Image.open(path)
    if im.mode in ("I;16", "I;16B", "I"):
        high = bytes(min(v >> 8, 255) for v in im.getdata())
        im = Image.frombytes("L", im.size, high)
    im = im.convert(mode)
    return f"{im.width} {im.height} {len(mode)}\n".encode() + im.tobytes()


def decode_all(top):
    warnings.simplefilter("ignore")
    out = os.path.join(top, "reference")
    files = [os.path.relpath(os.path.join(folder, name), top)
             for folder, _, names in os.walk(top) if not folder.startswith(out) for name in names]
    for name in files:
        for mode in ("RGB", "RGBA"):
            try:
                data = decode(os.path.join(top, name), mode)
            except (OSError, ValueError, SyntaxError):
                continue
            os.makedirs(os.path.dirname(os.path.join(out, name)), exist_ok=True)
            with open(os.path.join(out, f"{name}.{mode}"), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    if sys.argv[1] == "--all":
        decode_all(sys.argv[2])
    else:
        sys.stdout.buffer.write(decode(sys.argv[1], sys.argv[2]))
