"""Makes the pictures of the rendering tests in a directory.

usage: fixtures.py DIR

Every picture is drawn and written by Pillow.
"""
import sys

from PIL import Image

RED, GREEN, BLUE, WHITE = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)


def quadrants(width, height):
    """Red top left, green top right, blue bottom left, white bottom right."""
    im = Image.new("RGB", (width, height))
    half_w, half_h = width // 2, height // 2
    for box, colour in (((0, 0, half_w, half_h), RED), ((half_w, 0, width, half_h), GREEN),
                        ((0, half_h, half_w, height), BLUE), ((half_w, half_h, width, height), WHITE)):
        im.paste(colour, box)
    return im


def gradient(width, height):
    """Grey levels that change along both axes."""
    im = Image.new("L", (width, height))
    im.putdata([(x + 2 * y) % 256 for y in range(height) for x in range(width)])
    return im


def main(d):
    quadrants(800, 600).save(f"{d}/1.jpg", quality=95)
    Image.new("RGB", (800, 600), (250, 200, 0)).save(f"{d}/2.jpg", quality=95)
    quadrants(640, 480).save(f"{d}/640x480.jpg", quality=95)
    quadrants(256, 256).save(f"{d}/256x256.jpg", quality=95)
    gradient(256, 256).save(f"{d}/grey.jpg", quality=95)
    gradient(128, 256).save(f"{d}/narrowgrey.jpg", quality=95)
    # Left half transparent red, right half half-transparent blue.
    im = Image.new("RGBA", (256, 256), (255, 0, 0, 0))
    im.paste((0, 0, 255, 128), (128, 0, 256, 256))
    im.save(f"{d}/alpha.png")


if __name__ == "__main__":
    main(sys.argv[1])
