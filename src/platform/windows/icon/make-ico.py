#!/usr/bin/python3
"""Turns the icon table that tools/icon/makeicon writes (VelvIcon.cpp: one
picture of 0xAARRGGBB pixels, top row first) into a Windows .ico and the
resource script that names it by the same resource number."""
import re
import struct
import sys

source, ico, rc = sys.argv[1:4]
text = open(source).read()
number, width, height = map(int, re.search(r"\{\{(\d+), (\d+), (\d+), kPixels\}\}", text).groups())
pixels = [int(p, 16) for p in re.findall(r"0x([0-9A-Fa-f]{8})u", text)]
if len(pixels) != width * height:
    sys.exit(f"{source}: {len(pixels)} pixels for a {width} x {height} icon")

# A 32-bit picture: BGRA rows bottom up, then an all-clear AND mask.
rows = [pixels[y * width:(y + 1) * width] for y in range(height)]
xor = b"".join(struct.pack("<I", p) for row in reversed(rows) for p in row)
mask = bytes(((width + 31) // 32) * 4 * height)
header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
image = header + xor + mask
directory = struct.pack("<HHH", 0, 1, 1) + struct.pack(
    "<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(image), 6 + 16)
with open(ico, "wb") as out:
    out.write(directory + image)
with open(rc, "w") as out:
    out.write(f'{number} ICON "{ico}"\n')
