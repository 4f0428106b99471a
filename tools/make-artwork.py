#!/usr/bin/python3
"""Draws the Tarnix client's artwork into src/resources/.

Run by hand with Debian's Python; the images it writes are committed and are build inputs,
so the build itself never runs this script. Every image is drawn at four times its size and
scaled down, which gives smooth edges without any anti-aliasing support in the drawing calls.
Every bitmap the client shows also gets a twice-as-large "@2x" twin, drawn again in finer units
rather than enlarged, which Qt picks on a screen scaled to 200 %.

    /usr/bin/python3 tools/make-artwork.py                   # rewrite every image
    /usr/bin/python3 tools/make-artwork.py --preview out.png # and draw a contact sheet
"""

import argparse
import math
import os
import struct
import sys

FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

try:
    from PIL import Image, ImageDraw, ImageFilter, ImageFont
except ImportError:
    sys.exit("make-artwork: Pillow is missing; tools/install-deps.sh installs it")

SUPERSAMPLE = 4  # supersampling factor
# Drawing units per pixel of an image's nominal size: the supersampling factor, times two while
# an @2x image is drawn.
SS = SUPERSAMPLE

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
RES = os.path.join(ROOT, "src", "resources")

# The product palette: the title-bar blue and the lighter sky blue of the style sheet.
BLUE = (0x00, 0x8C, 0xEE)
SKY = (0x30, 0xB1, 0xE0)
DEEP = (0x00, 0x6B, 0xC4)
PALE = (0x6C, 0xCB, 0xF5)
WHITE = (255, 255, 255)
GREEN = ((0x4C, 0xCB, 0x82), (0x1E, 0xA0, 0x5A))
INFO = (SKY, BLUE)
RED = ((0xFF, 0x6F, 0x61), (0xE0, 0x3A, 0x32))
AMBER = ((0xFF, 0xC5, 0x4A), (0xF2, 0x95, 0x0C))


# ---------------------------------------------------------------------------------------------
# Drawing helpers. Coordinates given to them are in final pixels; they scale by SS themselves.


class Canvas:
    def __init__(self, w, h, background=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.scale = SS // SUPERSAMPLE
        self.img = Image.new("RGBA", (w * SS, h * SS), background)

    def mask(self):
        return Image.new("L", self.img.size, 0)

    def paint(self, mask, fill):
        """Fills the mask's area with a colour or with an image of the canvas's size."""
        if not isinstance(fill, Image.Image):
            fill = Image.new("RGBA", self.img.size, fill + (255,) if len(fill) == 3 else fill)
        layer = fill.copy()
        alpha = Image.new("L", self.img.size, 0)
        alpha.paste(fill.getchannel("A"), (0, 0), mask)
        layer.putalpha(alpha)
        self.img = Image.alpha_composite(self.img, layer)

    def shadow(self, mask, offset=(0, 1), blur=1.5, opacity=0.35, colour=(0, 40, 80)):
        m = mask.filter(ImageFilter.GaussianBlur(blur * SS))
        m = m.point(lambda v: int(v * opacity))
        moved = Image.new("L", self.img.size, 0)
        moved.paste(m, (int(offset[0] * SS), int(offset[1] * SS)))
        self.paint(moved, colour)

    def result(self):
        return self.img.resize((self.w * self.scale, self.h * self.scale), Image.Resampling.BOX)


def at_scale(scale, draw, *args):
    """Runs a drawing function with every coordinate, width and blur `scale` times as large."""
    global SS
    SS = SUPERSAMPLE * scale
    try:
        return draw(*args)
    finally:
        SS = SUPERSAMPLE


def gradient(size, top, bottom, angle=90.0):
    """A linear gradient from `top` to `bottom` across the whole of `size`; angle 90 runs top
    to bottom, smaller angles tilt it towards running left to right."""
    w, h = size
    n = 64
    dx, dy = math.cos(math.radians(angle)), math.sin(math.radians(angle))
    corners = [x * dx + y * dy for x in (0, 1) for y in (0, 1)]
    lo, hi = min(corners), max(corners)
    ramp = Image.new("L", (n, n))
    ramp.putdata(
        [
            int(255 * ((x / (n - 1)) * dx + (y / (n - 1)) * dy - lo) / (hi - lo))
            for y in range(n)
            for x in range(n)
        ]
    )
    ramp = ramp.resize((w, h), Image.Resampling.BILINEAR)
    a = Image.new("RGBA", (w, h), top + (255,))
    b = Image.new("RGBA", (w, h), bottom + (255,))
    return Image.composite(b, a, ramp)


def disc(mask, cx, cy, r, value=255):
    ImageDraw.Draw(mask).ellipse(
        [(cx - r) * SS, (cy - r) * SS, (cx + r) * SS, (cy + r) * SS], fill=value
    )


def rounded_rect(mask, x0, y0, x1, y1, radius, value=255):
    ImageDraw.Draw(mask).rounded_rectangle(
        [x0 * SS, y0 * SS, x1 * SS - 1, y1 * SS - 1], radius=radius * SS, fill=value
    )


def stroke(mask, points, widths, value=255):
    """Strokes a polyline with round caps and a width that may change along it, by stamping
    discs close enough together to merge."""
    draw = ImageDraw.Draw(mask)
    if not isinstance(widths, (list, tuple)):
        widths = [widths] * len(points)
    for (x0, y0), (x1, y1), w0, w1 in zip(points, points[1:], widths, widths[1:]):
        steps = max(1, int(math.hypot(x1 - x0, y1 - y0) * SS))
        for i in range(steps + 1):
            t = i / steps
            x, y, r = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, (w0 + (w1 - w0) * t) / 2
            draw.ellipse([(x - r) * SS, (y - r) * SS, (x + r) * SS, (y + r) * SS], fill=value)


def bezier(p0, p1, p2, n=40):
    pts = []
    for i in range(n + 1):
        t = i / n
        u = 1 - t
        pts.append(
            (
                u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0],
                u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1],
            )
        )
    return pts


def arc_points(cx, cy, r, start, end, n=None):
    """Points on a circle from angle `start` to `end` in degrees, clockwise on screen,
    0 degrees pointing up."""
    n = n or max(2, int(abs(end - start) / 3))
    pts = []
    for i in range(n + 1):
        a = math.radians(start + (end - start) * i / n)
        pts.append((cx + r * math.sin(a), cy - r * math.cos(a)))
    return pts


# ---------------------------------------------------------------------------------------------
# The mark: a tern seen from below, its swept wings and forked tail drawn as a "T".


def mark_masks(canvas, cx, cy, size):
    """Returns the wing and body masks of the mark, `size` pixels across, centred at cx, cy."""
    s = size

    def p(x, y):
        return (cx + x * s, cy + y * s)

    wings = canvas.mask()
    for side in (-1, 1):
        pts = bezier(p(0, -0.15), p(side * 0.28, -0.34), p(side * 0.5, -0.30), 48)
        widths = [0.2 * s * (1 - i / len(pts)) ** 0.9 + 0.035 * s for i in range(len(pts))]
        stroke(wings, pts, widths)
    body = canvas.mask()
    stroke(body, [p(0, -0.12), p(0, 0.22)], [0.2 * s, 0.12 * s])
    # The forked tail of a tern.
    tail = [p(-0.06, 0.2), p(0.06, 0.2), p(0.12, 0.42), p(0, 0.36), p(-0.12, 0.42)]
    ImageDraw.Draw(body).polygon([(x * SS, y * SS) for x, y in tail], fill=255)
    return wings, body


def draw_mark(canvas, cx, cy, size, wing_fill, body_fill):
    wings, body = mark_masks(canvas, cx, cy, size)
    canvas.paint(body, body_fill)
    canvas.paint(wings, wing_fill)


def draw_tile(canvas, x0, y0, x1, y1, radius, shadow=True):
    """The product tile: a rounded blue square carrying the white mark."""
    tile = canvas.mask()
    rounded_rect(tile, x0, y0, x1, y1, radius)
    if shadow:
        canvas.shadow(tile, offset=(0, (y1 - y0) * 0.03), blur=(y1 - y0) * 0.03, opacity=0.35)
    canvas.paint(tile, gradient(canvas.img.size, SKY, BLUE, angle=60))
    # A soft highlight across the upper half gives the flat tile a little depth.
    shine = canvas.mask()
    disc(shine, (x0 + x1) / 2, y0 - (y1 - y0) * 0.9, (y1 - y0) * 1.35, 28)
    clipped = Image.new("L", canvas.img.size, 0)
    clipped.paste(shine, (0, 0), tile)
    canvas.paint(clipped, WHITE)
    size = (x1 - x0) * 0.66
    draw_mark(canvas, (x0 + x1) / 2, (y0 + y1) / 2 + size * 0.02, size, WHITE, WHITE)


# ---------------------------------------------------------------------------------------------
# The images.


def make_logo2():
    """Title-bar logo: white mark and word, on transparency over the blue title bar."""
    c = Canvas(99, 34)
    draw_mark(c, 15, 17, 28, WHITE, WHITE)
    font = ImageFont.truetype(FONT_PATH, 19 * SS)
    text = c.mask()
    draw = ImageDraw.Draw(text)
    left, top, right, bottom = draw.textbbox((0, 0), "Tarnix", font=font)
    x = 33 * SS
    y = (34 * SS - (bottom - top)) / 2 - top
    draw.text((x, y), "Tarnix", font=font, fill=255)
    c.paint(text, WHITE)
    return c.result()


def make_logo():
    """About-box logo: the product tile."""
    c = Canvas(55, 58)
    draw_tile(c, 2, 2, 53, 53, 12)
    return c.result()


def make_close(hover):
    """Close button on the blue title bar; the hover state puts a red disc under the cross."""
    c = Canvas(51, 52, BLUE + (255,))
    cx, cy = 25.5, 26
    if hover:
        d = c.mask()
        disc(d, cx, cy, 16)
        c.paint(d, gradient(c.img.size, (0xFF, 0x6A, 0x5C), (0xE4, 0x3D, 0x30)))
    cross = c.mask()
    arm = 6.5
    stroke(cross, [(cx - arm, cy - arm), (cx + arm, cy + arm)], 2.4 if hover else 2.0)
    stroke(cross, [(cx - arm, cy + arm), (cx + arm, cy - arm)], 2.4 if hover else 2.0)
    c.paint(cross, WHITE)
    return c.result().convert("RGB")


def make_float(state):
    """The floating button: a round badge with the mark, edged in white so that it stands out
    on dark and on blue desktops alike."""
    c = Canvas(60, 60)
    r = {"normal": 26, "hover": 26, "pressed": 24.5}[state]
    top, bottom = {
        "normal": (SKY, BLUE),
        "hover": (PALE, (0x1E, 0xA0, 0xF5)),
        "pressed": (BLUE, DEEP),
    }[state]
    cx, cy = 30, 29.5 if state != "pressed" else 30
    ring = c.mask()
    disc(ring, cx, cy, r + 2)
    c.shadow(ring, offset=(0, 1.2 if state != "pressed" else 0.5), blur=1.3, opacity=0.45)
    c.paint(ring, WHITE)
    body = c.mask()
    disc(body, cx, cy, r)
    c.paint(body, gradient(c.img.size, top, bottom))
    if state == "hover":
        glow = c.mask()
        disc(glow, cx, cy - r * 1.05, r * 1.35, 40)
        clipped = Image.new("L", c.img.size, 0)
        clipped.paste(glow, (0, 0), body)
        c.paint(clipped, WHITE)
    draw_mark(c, cx, cy + 1, r * 1.2, WHITE, WHITE)
    return c.result()


def message_icon(colours, glyph):
    """The message dialog's icons: a coloured disc with a white glyph, one family."""
    c = Canvas(80, 80)
    cx, cy, r = 40, 39, 33
    body = c.mask()
    disc(body, cx, cy, r)
    c.shadow(body, offset=(0, 1.5), blur=1.8, opacity=0.3, colour=(60, 60, 60))
    c.paint(body, gradient(c.img.size, colours[0], colours[1]))
    g = c.mask()
    w = 7.5
    if glyph == "ok":
        stroke(g, [(cx - 15, cy + 1), (cx - 4.5, cy + 11), (cx + 15, cy - 10)], w)
    elif glyph == "error":
        stroke(g, [(cx - 12, cy - 12), (cx + 12, cy + 12)], w)
        stroke(g, [(cx - 12, cy + 12), (cx + 12, cy - 12)], w)
    elif glyph == "info":
        disc(g, cx, cy - 14, w * 0.62)
        stroke(g, [(cx, cy - 3), (cx, cy + 15)], w)
    elif glyph == "ask":
        pts = arc_points(cx, cy - 9, 9.5, -80, 150)
        pts += bezier(pts[-1], (cx, cy + 1), (cx, cy + 5), 12)[1:]
        stroke(g, pts, w)
        disc(g, cx, cy + 16, w * 0.62)
    c.paint(g, WHITE)
    return c.result()


def make_upgrade():
    """Update picture: a blue cloud with a white arrow coming down out of it."""
    c = Canvas(60, 60)
    cloud = c.mask()
    disc(cloud, 33, 22, 15)
    disc(cloud, 18, 31, 11)
    disc(cloud, 45, 31, 11)
    rounded_rect(cloud, 7, 27, 56, 46, 9)
    c.shadow(cloud, offset=(0, 1.2), blur=1.5, opacity=0.3)
    c.paint(cloud, gradient(c.img.size, PALE, BLUE))
    arrow = c.mask()
    stroke(arrow, [(31.5, 19), (31.5, 39)], 5)
    stroke(arrow, [(23.5, 31.5), (31.5, 39.5), (39.5, 31.5)], 5)
    c.paint(arrow, WHITE)
    return c.result()


def make_new_version():
    """Tray-menu marker for a newer version: a red dot with a white arrow pointing up."""
    c = Canvas(20, 20)
    body = c.mask()
    disc(body, 10, 10, 9)
    c.paint(body, gradient(c.img.size, RED[0], RED[1]))
    g = c.mask()
    stroke(g, [(10, 14.5), (10, 5.8)], 2.2)
    stroke(g, [(6.3, 9.3), (10, 5.6), (13.7, 9.3)], 2.2)
    c.paint(g, WHITE)
    return c.result()


def make_none():
    """The empty marker: fully transparent white."""
    return Image.new("RGBA", (SS // SUPERSAMPLE,) * 2, (255, 255, 255, 0))


def make_tile_icon(size):
    c = Canvas(size, size)
    margin = max(1, size / 16)
    draw_tile(c, margin, margin * 0.6, size - margin, size - margin * 1.4, size * 0.2, size > 32)
    return c.result()


def ease(x):
    x = min(1.0, max(0.0, x))
    return x * x * (3 - 2 * x)


def make_loading_frames():
    """The loading spinner: an arc that stretches and shrinks while it turns round the mark,
    on the white of the loading cover. Two cycles of 20 frames make the 40-frame loop."""
    w, h = 159, 148
    cx, cy, r, thick = 79.5, 74, 38, 6
    frames = []
    for i in range(40):
        c = Canvas(w, h, WHITE + (255,))
        track = c.mask()
        stroke(track, arc_points(cx, cy, r, 0, 360, 120), thick)
        c.paint(track, (0xE4, 0xF3, 0xFC))
        t = (i % 20) / 20
        # Head and tail each gain 300 degrees on top of 420 of steady rotation per cycle, 720 in
        # all, so every cycle ends where it began.
        tail = 420 * t + 300 * ease(2 * t - 1)
        head = 16 + 420 * t + 300 * ease(2 * t)
        pts = arc_points(cx, cy, r, tail, head)
        draw = ImageDraw.Draw(c.img)
        n = len(pts)
        for k, ((x0, y0), (x1, y1)) in enumerate(zip(pts, pts[1:])):
            f = k / max(1, n - 2)
            col = tuple(int(SKY[j] + (BLUE[j] - SKY[j]) * f) for j in range(3))
            steps = max(1, int(math.hypot(x1 - x0, y1 - y0) * SS))
            for s in range(steps + 1):
                x = x0 + (x1 - x0) * s / steps
                y = y0 + (y1 - y0) * s / steps
                rr = thick / 2
                draw.ellipse([(x - rr) * SS, (y - rr) * SS, (x + rr) * SS, (y + rr) * SS], fill=col)
        draw_mark(c, cx, cy + 1, 36, SKY, BLUE)
        frames.append(c.result().convert("RGB"))
    return frames


def save_gif(frames, path):
    # 100 ms a frame, but the thirteenth holds for 200 ms.
    durations = [100] * len(frames)
    durations[12] = 200
    strip = Image.new("RGB", (frames[0].width, frames[0].height * len(frames)))
    for i, f in enumerate(frames):
        strip.paste(f, (0, i * f.height))
    palette = strip.quantize(colors=255, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    # Median cut averages the white background with the palest tints, and Pillow's own palette
    # mapping only finds an approximately nearest entry. The cover around the animation is pure
    # white, so white gets its own entry and every colour is mapped to its exact nearest one.
    entries = palette.getpalette()[: 255 * 3] + [255, 255, 255]
    table = [tuple(entries[i : i + 3]) for i in range(0, len(entries), 3)]
    nearest = {}
    indexed = []
    for f in frames:
        for _, colour in f.getcolors(f.width * f.height):
            if colour not in nearest:
                nearest[colour] = min(
                    range(len(table)),
                    key=lambda k: sum((a - b) ** 2 for a, b in zip(table[k], colour)),
                )
        q = Image.new("P", f.size)
        q.putpalette(entries)
        q.putdata([nearest[c] for c in f.getdata()])
        indexed.append(q)
    indexed[0].save(
        path,
        save_all=True,
        append_images=indexed[1:],
        duration=durations,
        loop=0,
        disposal=1,
        optimize=False,
    )
    with Image.open(path) as check:
        got = []
        for i in range(check.n_frames):
            check.seek(i)
            got.append(check.info.get("duration"))
        if check.n_frames != len(frames) or got != durations or check.info.get("loop") != 0:
            sys.exit("loading.gif came out wrong: %d frames, durations %s" % (check.n_frames, got))


def save_ico(image, path):
    """Writes a Windows icon holding exactly one 32-bit image with its AND mask."""
    w, h = image.size
    rgba = image.convert("RGBA")
    rows = []
    for y in reversed(range(h)):
        row = bytearray()
        for x in range(w):
            r, g, b, a = rgba.getpixel((x, y))
            row += bytes((b, g, r, a))
        rows.append(bytes(row))
    mask_stride = ((w + 31) // 32) * 4
    mask_rows = []
    for y in reversed(range(h)):
        bits = bytearray(mask_stride)
        for x in range(w):
            if rgba.getpixel((x, y))[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask_rows.append(bytes(bits))
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    body = header + b"".join(rows) + b"".join(mask_rows)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(body), 6 + 16)
    with open(path, "wb") as f:
        f.write(directory + entry + body)


def save_png(image, path):
    image.save(path, optimize=True)


def build():
    skin = os.path.join(RES, "skin")
    animate = os.path.join(RES, "animate")
    desktop = os.path.join(RES, "desktop")
    for d in (skin, animate, desktop):
        os.makedirs(d, exist_ok=True)

    # Name and drawing of every bitmap the client shows; each is written at 1x and at @2x.
    drawings = {
        "skin/logo2.png": (make_logo2,),
        "skin/logo.png": (make_logo,),
        "skin/close.png": (make_close, False),
        "skin/close_hover.png": (make_close, True),
        "skin/float_nml.png": (make_float, "normal"),
        "skin/float_hover.png": (make_float, "hover"),
        "skin/float_pressed.png": (make_float, "pressed"),
        "skin/icon_ok.png": (message_icon, GREEN, "ok"),
        "skin/icon_info.png": (message_icon, INFO, "info"),
        "skin/icon_error.png": (message_icon, RED, "error"),
        "skin/icon_ask.png": (message_icon, AMBER, "ask"),
        "skin/upgrade.png": (make_upgrade,),
        "skin/new_version.png": (make_new_version,),
        "skin/none.png": (make_none,),
    }
    images = {}
    for name, drawing in drawings.items():
        stem, ext = os.path.splitext(name)
        images[name] = drawing[0](*drawing[1:])
        images[stem + "@2x" + ext] = at_scale(2, *drawing)
    # The desktop entry's icons come in the sizes the icon theme asks for instead.
    for size in (32, 128, 256):
        images["desktop/tarnix-client-%d.png" % size] = make_tile_icon(size)
    for name, image in images.items():
        save_png(image, os.path.join(RES, name))

    for suffix, scale in (("", 1), ("@2x", 2)):
        tray = at_scale(scale, make_tile_icon, 32)
        save_ico(tray, os.path.join(skin, "trayico%s.ico" % suffix))
        images["skin/trayico%s.ico" % suffix] = tray

    frames = make_loading_frames()
    save_gif(frames, os.path.join(animate, "loading.gif"))
    save_gif(at_scale(2, make_loading_frames), os.path.join(animate, "loading@2x.gif"))
    return images, frames


def contact_sheet(images, frames, path):
    """Every image enlarged on the background it is shown on, with the spinner's frames."""
    zoom = 3
    pad = 12
    font = ImageFont.truetype(FONT_PATH, 12)
    on_blue = {"skin/logo2.png", "skin/close.png", "skin/close_hover.png"}
    cells = []
    for name, im in images.items():
        big = im.convert("RGBA").resize((im.width * zoom, im.height * zoom), Image.NEAREST)
        if name == "skin/none.png":
            big = big.resize((24, 24))
        backgrounds = [BLUE] if name.replace("@2x", "") in on_blue else [WHITE, (0x3A, 0x3F, 0x44)]
        if name.startswith("skin/float"):
            backgrounds.append((0x2B, 0x7F, 0xC4))
        cells.append((name, big, backgrounds))
    sheet_w = 1400
    x = y = pad
    row_h = 0
    placed = []
    for name, big, bgs in cells:
        cw = max(big.width * len(bgs) + pad * (len(bgs) - 1), 150)
        ch = big.height + 20
        if x + cw > sheet_w:
            x, y, row_h = pad, y + row_h + pad, 0
        placed.append((name, big, bgs, x, y))
        x += cw + pad
        row_h = max(row_h, ch)
    strip_y = y + row_h + pad
    step = 4
    fw = frames[0].width
    per_row = (sheet_w - pad) // (fw + pad)
    shown = frames[::step]
    rows = (len(shown) + per_row - 1) // per_row
    sheet = Image.new("RGB", (sheet_w, strip_y + rows * (frames[0].height + pad) + pad), (0xEE,) * 3)
    draw = ImageDraw.Draw(sheet)
    for name, big, bgs, px, py in placed:
        draw.text((px, py), name, fill=(0, 0, 0), font=font)
        bx = px
        for bg in bgs:
            tile = Image.new("RGBA", big.size, bg + (255,))
            tile = Image.alpha_composite(tile, big)
            sheet.paste(tile.convert("RGB"), (bx, py + 16))
            bx += big.width + pad
    for i, f in enumerate(shown):
        sheet.paste(f, (pad + (i % per_row) * (fw + pad), strip_y + (i // per_row) * (f.height + pad)))
    sheet.save(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--preview", metavar="PNG", help="also draw a contact sheet to this file")
    args = parser.parse_args()
    images, frames = build()
    if args.preview:
        contact_sheet(images, frames, args.preview)


if __name__ == "__main__":
    main()
