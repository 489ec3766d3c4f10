#!/usr/bin/env python3
"""Builds orvane.ico, the Windows icon of orvane.exe, orvane-cli.exe and the installer, from the
artwork beside it: the sizes Windows draws at 100 % to 200 % scale (small icons 16, 20, 24 and 32
pixels, large ones 32, 40, 48 and 64) and the 256 of Explorer's large views.

Sizes with a PNG here (orvane-N.png) take it as it is; the others (20 and 40) are rendered from
orvane.svg with librsvg. Images up to 64 pixels are stored as 32-bit bitmaps (every Windows
component reads those), the 256 one PNG-compressed as Windows stores it. Needs Python 3 and the
librsvg and cairo shared libraries (Debian: librsvg2-2, libcairo2); run it after changing the
artwork:  res/icons/make-ico.py
"""
import ctypes
import ctypes.util
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = [16, 20, 24, 32, 40, 48, 64, 256]
CAIRO_FORMAT_ARGB32 = 0


def load(name, soname):
    path = ctypes.util.find_library(name) or soname
    return ctypes.CDLL(path)


cairo = load("cairo", "libcairo.so.2")
rsvg = load("rsvg-2", "librsvg-2.so.2")
for fn, res in [("cairo_image_surface_create", ctypes.c_void_p),
                ("cairo_image_surface_create_from_png", ctypes.c_void_p),
                ("cairo_create", ctypes.c_void_p),
                ("cairo_image_surface_get_data", ctypes.POINTER(ctypes.c_ubyte)),
                ("cairo_image_surface_get_stride", ctypes.c_int),
                ("cairo_image_surface_get_width", ctypes.c_int),
                ("cairo_surface_status", ctypes.c_int)]:
    getattr(cairo, fn).restype = res
cairo.cairo_image_surface_create.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int]
cairo.cairo_image_surface_create_from_png.argtypes = [ctypes.c_char_p]
for fn in ["cairo_create", "cairo_image_surface_get_data", "cairo_image_surface_get_stride",
           "cairo_image_surface_get_width", "cairo_surface_flush", "cairo_surface_destroy",
           "cairo_destroy", "cairo_surface_status"]:
    getattr(cairo, fn).argtypes = [ctypes.c_void_p]
cairo.cairo_scale.argtypes = [ctypes.c_void_p, ctypes.c_double, ctypes.c_double]
rsvg.rsvg_handle_new_from_file.restype = ctypes.c_void_p
rsvg.rsvg_handle_new_from_file.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
rsvg.rsvg_handle_render_cairo.argtypes = [ctypes.c_void_p, ctypes.c_void_p]


def rendered(size):
    """A cairo surface of the SVG at size x size pixels (the artwork is 256 x 256)."""
    handle = rsvg.rsvg_handle_new_from_file(os.path.join(HERE, "orvane.svg").encode(), None)
    if not handle:
        sys.exit("make-ico: librsvg cannot read orvane.svg")
    surface = cairo.cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size)
    context = cairo.cairo_create(surface)
    cairo.cairo_scale(context, size / 256.0, size / 256.0)
    if not rsvg.rsvg_handle_render_cairo(handle, context):
        sys.exit("make-ico: librsvg cannot render orvane.svg")
    cairo.cairo_destroy(context)
    return surface


def surface_of(size):
    png = os.path.join(HERE, "orvane-%d.png" % size)
    if not os.path.exists(png):
        return rendered(size)
    surface = cairo.cairo_image_surface_create_from_png(png.encode())
    if cairo.cairo_surface_status(surface) != 0 or cairo.cairo_image_surface_get_width(surface) != size:
        sys.exit("make-ico: %s is not a %d-pixel PNG" % (png, size))
    return surface


def bgra_rows(surface, size):
    """Rows top to bottom of straight-alpha BGRA bytes (cairo holds premultiplied ones)."""
    cairo.cairo_surface_flush(surface)
    data = cairo.cairo_image_surface_get_data(surface)
    stride = cairo.cairo_image_surface_get_stride(surface)
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            b, g, r, a = (data[y * stride + 4 * x + i] for i in range(4))
            if a:
                b, g, r = (min(255, (c * 255 + a // 2) // a) for c in (b, g, r))
            row += bytes((b, g, r, a))
        rows.append(bytes(row))
    return rows


def bitmap_image(surface, size):
    """BITMAPINFOHEADER (height doubled for the mask), the colour rows bottom-up, the AND mask."""
    rows = bgra_rows(surface, size)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x in range(size):
            if row[4 * x + 3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         size * size * 4 + len(mask), 0, 0, 0, 0)
    return header + b"".join(reversed(rows)) + bytes(mask)


def png_image(size):
    with open(os.path.join(HERE, "orvane-%d.png" % size), "rb") as f:
        return f.read()


def main():
    images = []
    for size in SIZES:
        if size == 256:
            images.append((size, png_image(size)))
        else:
            surface = surface_of(size)
            images.append((size, bitmap_image(surface, size)))
            cairo.cairo_surface_destroy(surface)
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, data in images)
    with open(os.path.join(HERE, "orvane.ico"), "wb") as f:
        f.write(out)
    print("orvane.ico: %s pixels, %d bytes" % (", ".join(str(s) for s in SIZES), len(out)))


if __name__ == "__main__":
    main()
