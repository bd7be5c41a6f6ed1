"""Makes the picture fixtures of one group in a directory.

usage: fixtures.py GROUP DIR   (GROUP: jpg, png, bmp, tga, pcx, gif)
       fixtures.py --all DIR    (every group, each in DIR/GROUP)

Pictures are drawn with Pillow and written by Pillow, by ImageMagick, or by
the small writers below where a variant needs exact control of the bytes.
"""
import io
import os
import struct
import subprocess
import sys
import zlib

from PIL import Image


def pattern(width, height, mode="RGB"):
    """A picture with different values in every row and column."""
    im = Image.new("RGB", (width, height))
    im.putdata([((x * 7 + y * 3) % 256, (x * 2 + y * 11) % 256, (x * y + 40) % 256)
                for y in range(height) for x in range(width)])
    return im.convert(mode) if mode != "RGB" else im


def palette_pattern(width, height, colours=256):
    """A palette picture that uses every one of `colours` entries."""
    im = Image.new("P", (width, height))
    im.putpalette([(i * 37 + c * 91) % 256 for i in range(colours) for c in range(3)])
    im.putdata([(x + y * 5) % colours for y in range(height) for x in range(width)])
    return im


def magick(*args):
    subprocess.run(["convert", *args], check=True)


# ---------------------------------------------------------------------------
# JPEG

def make_jpg(d):
    colour = pattern(800, 600)
    colour.save(f"{d}/colour.jpg", quality=90)
    pattern(97, 61, "L").save(f"{d}/grey.jpg", quality=90)
    pattern(203, 117).save(f"{d}/progressive.jpg", quality=85, progressive=True)
    # ICC data split over several APP2 segments: the second segment crosses
    # the first 64 KB of the file.
    pattern(64, 48).save(f"{d}/bigsegment.jpg", icc_profile=bytes(range(256)) * 600)
    cmyk = pattern(40, 30).convert("CMYK")
    cmyk.save(f"{d}/cmyk.jpg")
    data = open(f"{d}/colour.jpg", "rb").read()
    open(f"{d}/truncated.jpg", "wb").write(data[:len(data) // 2])
    # The JFIF segment replaced by an Exif one.
    app0_end = 4 + struct.unpack(">H", data[4:6])[0]
    exif = b"Exif\0\0" + b"\0" * 20
    open(f"{d}/exif.jpg", "wb").write(data[:2] + b"\xff\xe1" + struct.pack(">H", len(exif) + 2) + exif +
                                      data[app0_end:])


# ---------------------------------------------------------------------------
# PNG: written by hand for every colour type and bit depth

def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def write_png(path, width, height, depth, colour_type, rows, plte=None, trns=None):
    """rows: one bytes object of packed samples per row."""
    raw = b"".join(b"\0" + row for row in rows)
    data = b"\x89PNG\r\n\x1a\n"
    data += png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0))
    if plte:
        data += png_chunk(b"PLTE", plte)
    if trns is not None:
        data += png_chunk(b"tRNS", trns)
    data += png_chunk(b"IDAT", zlib.compress(raw))
    data += png_chunk(b"IEND", b"")
    open(path, "wb").write(data)


def pack_samples(values, depth):
    """Packs sample values of `depth` bits, most significant first."""
    if depth == 8:
        return bytes(values)
    if depth == 16:
        return b"".join(struct.pack(">H", v) for v in values)
    out, acc, bits = bytearray(), 0, 0
    for v in values:
        acc, bits = acc << depth | v, bits + depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def png_rows(width, height, channels, depth):
    top = (1 << depth) - 1
    rows = []
    for y in range(height):
        # 16-bit samples with different high and low bytes.
        values = [((x * 5 + y * 3 + c * 17) * 2654435761 >> 7) & top for x in range(width) for c in range(channels)]
        rows.append(pack_samples(values, depth))
    return rows


def make_png(d):
    w, h = 13, 7
    for depth in (1, 2, 4, 8, 16):
        write_png(f"{d}/grey{depth}.png", w, h, depth, 0, png_rows(w, h, 1, depth))
    for depth in (8, 16):
        write_png(f"{d}/greyalpha{depth}.png", w, h, depth, 4, png_rows(w, h, 2, depth))
        write_png(f"{d}/rgb{depth}.png", w, h, depth, 2, png_rows(w, h, 3, depth))
        write_png(f"{d}/rgba{depth}.png", w, h, depth, 6, png_rows(w, h, 4, depth))
    for depth in (1, 2, 4, 8):
        entries = 1 << depth
        plte = bytes((i * 37 + c * 91) % 256 for i in range(entries) for c in range(3))
        write_png(f"{d}/palette{depth}.png", w, h, depth, 3, png_rows(w, h, 1, depth), plte=plte)
    plte = bytes((i * 37 + c * 91) % 256 for i in range(16) for c in range(3))
    write_png(f"{d}/palettetrns.png", w, h, 4, 3, png_rows(w, h, 1, 4), plte=plte,
              trns=bytes(i * 16 for i in range(10)))
    write_png(f"{d}/greytrns.png", w, h, 8, 0, png_rows(w, h, 1, 8), trns=struct.pack(">H", 0x61))
    rows = png_rows(w, h, 3, 8)
    write_png(f"{d}/rgbtrns.png", w, h, 8, 2, rows, trns=struct.pack(">HHH", rows[0][0], rows[0][1], rows[0][2]))
    # Interlaced twins, written by ImageMagick.
    pattern(37, 29).save(f"{d}/flat.png")
    magick(f"{d}/flat.png", "-interlace", "PNG", f"{d}/interlaced.png")
    pattern(37, 29, "RGBA").save(f"{d}/flatrgba.png")
    magick(f"{d}/flatrgba.png", "-interlace", "PNG", f"{d}/interlacedrgba.png")
    # Damaged image data: a byte of the compressed data, and the check value.
    data = open(f"{d}/flat.png", "rb").read()
    idat = data.index(b"IDAT")
    length = struct.unpack(">I", data[idat - 4:idat])[0]
    for name, at in (("corrupt.png", idat + 6), ("badcrc.png", idat + 4 + length)):
        damaged = bytearray(data)
        damaged[at] ^= 0xFF
        open(f"{d}/{name}", "wb").write(bytes(damaged))


# ---------------------------------------------------------------------------
# BMP: header variants made from Pillow's 40-byte files

def bmp_with_header(source, header_size, palette_entry=4):
    """Rewrites a 40-byte-header BMP with an information header of another
    size: missing fields dropped, extra ones zero."""
    data = open(source, "rb").read()
    bits_offset = struct.unpack("<I", data[10:14])[0]
    info = data[14:54]
    width, height, planes, bit_count = struct.unpack("<iiHH", info[4:16])
    colours = data[54:bits_offset]
    if header_size == 12:
        head = struct.pack("<IHHHH", 12, width, height, planes, bit_count)
        table = b"".join(colours[i:i + 3] for i in range(0, len(colours), 4))
        table += b"\0" * (768 - len(table)) if bit_count == 8 else b""
    else:
        head = struct.pack("<I", header_size) + (info[4:] + b"\0" * 64)[:header_size - 4]
        table = colours
    pixels = data[bits_offset:]
    offset = 14 + len(head) + len(table)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + head + table + pixels


def make_bmp(d):
    palette_pattern(31, 17).save(f"{d}/pal8.bmp")
    pattern(29, 13).save(f"{d}/rgb24.bmp")
    pattern(801, 3).save(f"{d}/wide801.bmp")
    palette_pattern(31, 17, 16).save(f"{d}/pal8of16.png")
    magick(f"{d}/pal8of16.png", "-type", "Palette", "-compress", "RLE", f"BMP3:{d}/rle8.bmp")
    for size in (12, 16, 20, 24, 36, 42, 46, 52, 64, 41, 68):
        for name in ("pal8", "rgb24"):
            open(f"{d}/{name}_h{size}.bmp", "wb").write(bmp_with_header(f"{d}/{name}.bmp", size))
    pattern(5, 4, "1").save(f"{d}/bits1.bmp")
    magick(f"{d}/pal8of16.png", "-type", "Palette", "-depth", "4", f"BMP3:{d}/bits4.bmp")
    pattern(5, 4, "RGBA").save(f"{d}/bits32.bmp")


# ---------------------------------------------------------------------------
# TGA

def make_tga(d):
    rgb = pattern(37, 11)
    rgb.save(f"{d}/rgb_bl.tga")
    rgb.save(f"{d}/rgb_tl.tga", orientation=1)
    rgb.save(f"{d}/rgb_bl_rle.tga", rle=True)
    rgb.save(f"{d}/rgb_tl_rle.tga", rle=True, orientation=1)
    rgb.save(f"{d}/rgb_id.tga", id_section=b"twenty-six bytes of an id!")
    pattern(37, 11, "RGBA").save(f"{d}/rgba_tl_rle.tga", rle=True, orientation=1)
    pattern(3, 5).save(f"{d}/narrow.tga")
    pattern(37, 11, "L").save(f"{d}/grey.tga")
    pattern(37, 11, "L").save(f"{d}/grey_rle.tga", rle=True)
    palette_pattern(37, 11).save(f"{d}/palette.tga")
    palette_pattern(37, 11).save(f"{d}/palette_rle.tga", rle=True, orientation=1)
    pattern(37, 11, "LA").save(f"{d}/greyalpha.tga")


# ---------------------------------------------------------------------------
# PCX

def make_pcx(d):
    palette_pattern(5, 3).save(f"{d}/pal5.pcx")
    palette_pattern(64, 21).save(f"{d}/pal64.pcx")
    pattern(33, 9).save(f"{d}/rgb33.pcx")
    pattern(33, 9, "L").save(f"{d}/grey33.pcx")


# ---------------------------------------------------------------------------
# GIF

def make_gif(d):
    im = palette_pattern(61, 37)
    im.save(f"{d}/plain.gif", optimize=False, interlace=False)
    im.save(f"{d}/interlaced.gif", optimize=False, interlace=True)
    im.save(f"{d}/extensions.gif", optimize=False, interlace=False, transparency=3, comment=b"a comment",
            duration=40)
    second = palette_pattern(61, 37).transpose(Image.Transpose.FLIP_LEFT_RIGHT)
    im.save(f"{d}/frames.gif", optimize=False, interlace=False, save_all=True, append_images=[second],
            duration=100, disposal=1)
    palette_pattern(61, 37, 16).save(f"{d}/sixteen.png")
    magick(f"{d}/sixteen.png", "-colors", "16", f"{d}/sixteen.gif")
    magick(f"{d}/plain.gif", f"GIF87:{d}/v87.gif")
    # Large enough that the code table fills up and is cleared.
    palette_pattern(320, 200).save(f"{d}/large.gif", optimize=False, interlace=False)
    palette_pattern(173, 311).save(f"{d}/tall.gif", optimize=False, interlace=True)


MAKERS = {"jpg": make_jpg, "png": make_png, "bmp": make_bmp, "tga": make_tga, "pcx": make_pcx, "gif": make_gif}

if __name__ == "__main__":
    if sys.argv[1] == "--all":
        for group, make in MAKERS.items():
            os.makedirs(f"{sys.argv[2]}/{group}", exist_ok=True)
            make(f"{sys.argv[2]}/{group}")
    else:
        MAKERS[sys.argv[1]](sys.argv[2])
