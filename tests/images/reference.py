"""Pillow's decode of a picture, for comparison with the engine's.

usage: reference.py FILE MODE   (MODE: RGB or RGBA)

Writes "WIDTH HEIGHT CHANNELS\n" and then the pixels, rows packed, top row
first. 16-bit grey samples are cut to their high byte first.
"""
import sys

from PIL import Image

path, mode = sys.argv[1], sys.argv[2]
im = Image.open(path)
if im.mode in ("I;16", "I;16B", "I"):
    high = bytes(min(v >> 8, 255) for v in im.getdata())
    im = Image.frombytes("L", im.size, high)
im = im.convert(mode)
sys.stdout.buffer.write(f"{im.width} {im.height} {len(mode)}\n".encode())
sys.stdout.buffer.write(im.tobytes())
