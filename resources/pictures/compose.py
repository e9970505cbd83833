#!/usr/bin/env python3
"""Writes the carried SVG pictures of this folder.

The pictures share parts (the laptop, the cable, the lettering and every
product, which reappears in its connected view), so they are composed here
from hand-drawn fragments instead of being kept in sync by hand. Run it after
changing a fragment:  python3 resources/pictures/compose.py
The SVG files it writes are committed; the build only reads them.

Only plain SVG that the program's SVG reader understands is used: rect,
circle, ellipse, path (lines, curves, arcs), groups with transforms, solid
colours and opacity. No text elements: lettering is drawn as strokes.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# Palette: the gold of the interface, dark greys of the hardware, white.
GOLD = "#b29659"
GOLD_LIGHT = "#d2bb86"
GOLD_DARK = "#8c7440"
INK = "#24282c"        # darkest: holes, screen bezels
BODY = "#2f3439"       # product bodies
BODY_TOP = "#3d4349"   # lit faces
PANEL = "#4a5158"      # knobs, keys
STEEL = "#6c747c"      # rims, small parts
SILVER = "#c5cacf"     # laptop shell
SILVER_DARK = "#a7adb3"
PAPER = "#f3f4f5"      # screens
SHADOW = "#000000"


def fmt(v):
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


# --- Lettering --------------------------------------------------------------
# A small stroke alphabet, cap height 10 units, y pointing down.
GLYPHS = {
    "A": (6.4, "M0 10 L3.2 0 L6.4 10 M1.2 6.6 L5.2 6.6"),
    "B": (5.8, "M0 10 L0 0 L3.3 0 C5.6 0 5.6 4.8 3.3 4.8 L0 4.8 M3.3 4.8 C6.2 4.8 6.2 10 3.3 10 L0 10"),
    "C": (6.0, "M6 2 C5.1 0.6 4.1 0 3.2 0 C1.2 0 0 2.2 0 5 C0 7.8 1.2 10 3.2 10 C4.1 10 5.1 9.4 6 8"),
    "D": (6.0, "M0 0 L0 10 L2.4 10 C5 10 6 7.6 6 5 C6 2.4 5 0 2.4 0 Z"),
    "E": (5.2, "M5.2 0 L0 0 L0 10 L5.2 10 M0 5 L4.4 5"),
    "I": (0.0, "M0 0 L0 10"),
    "K": (5.8, "M0 0 L0 10 M5.6 0 L0 6.2 M2.1 3.9 L5.8 10"),
    "L": (5.0, "M0 0 L0 10 L5 10"),
    "M": (7.6, "M0 10 L0 0 L3.8 7.4 L7.6 0 L7.6 10"),
    "N": (6.2, "M0 10 L0 0 L6.2 10 L6.2 0"),
    "O": (7.0, "M0 5 C0 2.1 1.5 0 3.5 0 C5.5 0 7 2.1 7 5 C7 7.9 5.5 10 3.5 10 C1.5 10 0 7.9 0 5 Z"),
    "P": (5.6, "M0 10 L0 0 L3 0 C5.6 0 5.6 5.4 3 5.4 L0 5.4"),
    "Q": (7.0, "M0 5 C0 2.1 1.5 0 3.5 0 C5.5 0 7 2.1 7 5 C7 7.9 5.5 10 3.5 10 C1.5 10 0 7.9 0 5 Z M4.4 7.2 L7 10.4"),
    "R": (5.8, "M0 10 L0 0 L3 0 C5.6 0 5.6 5.4 3 5.4 L0 5.4 M2.8 5.4 L5.8 10"),
    "S": (5.6, "M5.4 1.6 C4.7 0.5 3.8 0 2.8 0 C1.3 0 0.3 0.9 0.3 2.5 C0.3 6 5.6 4.2 5.6 7.5 C5.6 9.1 4.4 10 2.8 10 C1.6 10 0.6 9.4 0 8.4"),
    "T": (6.0, "M0 0 L6 0 M3 0 L3 10"),
    "V": (6.4, "M0 0 L3.2 10 L6.4 0"),
    "X": (6.0, "M0 0 L6 10 M6 0 L0 10"),
    "Y": (6.0, "M0 0 L3 5.2 L6 0 M3 5.2 L3 10"),
    "Z": (5.8, "M0.2 0 L5.8 0 L0 10 L5.8 10"),
    "3": (5.6, "M0.4 0 L5.4 0 L2.4 3.9 C4.3 3.9 5.6 5.1 5.6 7 C5.6 8.9 4.3 10 2.7 10 C1.6 10 0.6 9.5 0 8.6"),
    "-": (3.4, "M0 6 L3.4 6"),
    " ": (2.6, ""),
}


def text_width(text, tracking):
    widths = [GLYPHS[c][0] for c in text]
    return sum(widths) + tracking * (len(text) - 1)


def lettering(text, x, y, height, colour, weight=1.3, tracking=2.4, anchor="start"):
    """Text as strokes; (x, y) is the top of the capitals at the anchor."""
    scale = height / 10.0
    width = text_width(text, tracking) * scale
    if anchor == "middle":
        x -= width / 2
    elif anchor == "end":
        x -= width
    parts, cursor = [], 0.0
    for c in text:
        w, d = GLYPHS[c]
        if d:
            parts.append(f'<path transform="translate({fmt(cursor)} 0)" d="{d}"/>')
        cursor += w + tracking
    return (f'<g transform="translate({fmt(x)} {fmt(y)}) scale({fmt(scale)})" fill="none" stroke="{colour}" '
            f'stroke-width="{fmt(weight)}" stroke-linecap="round" stroke-linejoin="round">'
            + "".join(parts) + "</g>")


# --- Small parts ------------------------------------------------------------
def group(content, x=0.0, y=0.0, scale=1.0):
    return f'<g transform="translate({fmt(x)} {fmt(y)}) scale({fmt(scale)})">{content}</g>'


def shadow(cx, cy, rx, ry, opacity=0.10):
    return f'<ellipse cx="{fmt(cx)}" cy="{fmt(cy)}" rx="{fmt(rx)}" ry="{fmt(ry)}" fill="{SHADOW}" fill-opacity="{opacity}"/>'


def knob(cx, cy, r, cap=PANEL, ring=GOLD, angle=-40, ring_width=None):
    """A knob seen from the front: gold ring, cap, pointer at `angle` degrees from 12 o'clock."""
    import math
    rw = ring_width if ring_width is not None else max(1.2, r * 0.16)
    a = math.radians(angle)
    px, py = cx + math.sin(a) * r * 0.72, cy - math.cos(a) * r * 0.72
    qx, qy = cx + math.sin(a) * r * 0.25, cy - math.cos(a) * r * 0.25
    return (f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r)}" fill="{ring}"/>'
            f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r - rw)}" fill="{cap}"/>'
            f'<circle cx="{fmt(cx)}" cy="{fmt(cy - r * 0.12)}" r="{fmt((r - rw) * 0.78)}" fill="#ffffff" fill-opacity="0.06"/>'
            f'<path d="M{fmt(qx)} {fmt(qy)} L{fmt(px)} {fmt(py)}" stroke="#ffffff" stroke-width="{fmt(max(1.0, r * 0.13))}" '
            f'stroke-linecap="round" fill="none"/>')


def scale_arc(cx, cy, r, lit_to, width, start=-135, end=135):
    """A level arc around a knob: dim track, gold up to `lit_to` degrees."""
    def arc(a0, a1, colour):
        import math
        x0, y0 = cx + math.sin(math.radians(a0)) * r, cy - math.cos(math.radians(a0)) * r
        x1, y1 = cx + math.sin(math.radians(a1)) * r, cy - math.cos(math.radians(a1)) * r
        large = 1 if (a1 - a0) > 180 else 0
        return (f'<path d="M{fmt(x0)} {fmt(y0)} A{fmt(r)} {fmt(r)} 0 {large} 1 {fmt(x1)} {fmt(y1)}" fill="none" '
                f'stroke="{colour}" stroke-width="{fmt(width)}" stroke-linecap="round"/>')
    return arc(start, end, PANEL) + arc(start, lit_to, GOLD)


def jack(cx, cy, r, combo=False):
    out = (f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r)}" fill="{STEEL}"/>'
           f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r * 0.82)}" fill="{INK}"/>')
    if combo:
        out += (f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r * 0.3)}" fill="{STEEL}"/>'
                f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r * 0.2)}" fill="#111315"/>')
        for dx, dy in ((-0.48, -0.34), (0.48, -0.34), (0, 0.52)):
            out += f'<circle cx="{fmt(cx + dx * r)}" cy="{fmt(cy + dy * r)}" r="{fmt(r * 0.08)}" fill="{STEEL}"/>'
    else:
        out += f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r * 0.4)}" fill="#111315"/>'
    return out


def meter_row(x, y, count, lit, seg_w, seg_h, gap, vertical=False):
    out = ""
    for i in range(count):
        colour = GOLD if i < lit else PANEL
        if vertical:
            sy = y - i * (seg_h + gap) - seg_h
            out += f'<rect x="{fmt(x)}" y="{fmt(sy)}" width="{fmt(seg_w)}" height="{fmt(seg_h)}" rx="{fmt(min(seg_w, seg_h) * 0.3)}" fill="{colour}"/>'
        else:
            sx = x + i * (seg_w + gap)
            out += f'<rect x="{fmt(sx)}" y="{fmt(y)}" width="{fmt(seg_w)}" height="{fmt(seg_h)}" rx="{fmt(min(seg_w, seg_h) * 0.3)}" fill="{colour}"/>'
    return out


def led(cx, cy, r, on=True):
    return f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r)}" fill="{GOLD if on else PANEL}"/>'


def varnok_mark(cx, cy, size, colour=GOLD, cut="#ffffff"):
    """The maker's mark: a disc with a V whose right arm rises as level bars."""
    s = size / 100.0
    def p(x, y):
        return f"{fmt(cx + x * s)} {fmt(cy + y * s)}"
    out = f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(50 * s)}" fill="{colour}"/>'
    out += f'<path d="M{p(-30, -26)} L{p(-16, -26)} L{p(0, 16)} L{p(4, 6)} L{p(4, 30)} L{p(-8, 30)} Z" fill="{cut}"/>'
    for i, (x, top) in enumerate(((9, -2), (18, -14), (27, -26))):
        out += f'<rect x="{fmt(cx + x * s)}" y="{fmt(cy + top * s)}" width="{fmt(6 * s)}" height="{fmt((30 - top) * s)}" rx="{fmt(1.5 * s)}" fill="{cut}"/>'
    return out


# --- Computers and cables ---------------------------------------------------
def screen_ui(x, y, w, h):
    """What the screen shows: the updater at work (mark, title bar, progress)."""
    cx = x + w / 2
    out = f'<rect x="{fmt(x)}" y="{fmt(y)}" width="{fmt(w)}" height="{fmt(h)}" fill="{PAPER}"/>'
    out += f'<rect x="{fmt(x)}" y="{fmt(y)}" width="{fmt(w)}" height="{fmt(h * 0.09)}" fill="#e3e5e8"/>'
    out += varnok_mark(cx, y + h * 0.38, h * 0.30)
    bar_w, bar_h = w * 0.5, max(1.5, h * 0.055)
    bx, by = cx - bar_w / 2, y + h * 0.66
    out += f'<rect x="{fmt(bx)}" y="{fmt(by)}" width="{fmt(bar_w)}" height="{fmt(bar_h)}" rx="{fmt(bar_h / 2)}" fill="#dcdfe2"/>'
    out += f'<rect x="{fmt(bx)}" y="{fmt(by)}" width="{fmt(bar_w * 0.62)}" height="{fmt(bar_h)}" rx="{fmt(bar_h / 2)}" fill="{GOLD}"/>'
    line_h = max(1.0, h * 0.03)
    for i, lw in enumerate((0.34, 0.22)):
        out += (f'<rect x="{fmt(cx - w * lw / 2)}" y="{fmt(by + bar_h + h * (0.07 + i * 0.06))}" width="{fmt(w * lw)}" '
                f'height="{fmt(line_h)}" rx="{fmt(line_h / 2)}" fill="#c9cdd1"/>')
    return out


def laptop(x, y, w):
    """A laptop seen from the front, lid open; (x, y) is the top left of the lid; w its width.
    Returns the fragment and the points where its USB ports are (left, right)."""
    h = w * 0.64
    bezel = w * 0.035
    lid = f'<rect x="{fmt(x)}" y="{fmt(y)}" width="{fmt(w)}" height="{fmt(h)}" rx="{fmt(w * 0.035)}" fill="{INK}"/>'
    lid += f'<rect x="{fmt(x + w * 0.004)}" y="{fmt(y + w * 0.004)}" width="{fmt(w * 0.992)}" height="{fmt(h * 0.99)}" rx="{fmt(w * 0.032)}" fill="{BODY}"/>'
    lid += screen_ui(x + bezel, y + bezel * 1.2, w - 2 * bezel, h - bezel * 2.4)
    lid += f'<circle cx="{fmt(x + w / 2)}" cy="{fmt(y + bezel * 0.6)}" r="{fmt(w * 0.006)}" fill="{STEEL}"/>'
    base_y = y + h
    overhang = w * 0.07
    base_h = w * 0.045
    base = (f'<path d="M{fmt(x - overhang)} {fmt(base_y)} L{fmt(x + w + overhang)} {fmt(base_y)} '
            f'L{fmt(x + w + overhang * 0.8)} {fmt(base_y + base_h)} L{fmt(x - overhang * 0.8)} {fmt(base_y + base_h)} Z" fill="{SILVER}"/>')
    base += f'<rect x="{fmt(x - overhang)}" y="{fmt(base_y)}" width="{fmt(w + 2 * overhang)}" height="{fmt(base_h * 0.28)}" fill="#d9dde1"/>'
    notch_w = w * 0.16
    base += (f'<path d="M{fmt(x + w / 2 - notch_w / 2)} {fmt(base_y)} L{fmt(x + w / 2 + notch_w / 2)} {fmt(base_y)} '
             f'C{fmt(x + w / 2 + notch_w / 2)} {fmt(base_y + base_h * 0.45)} {fmt(x + w / 2 + notch_w * 0.4)} {fmt(base_y + base_h * 0.45)} '
             f'{fmt(x + w / 2 + notch_w * 0.35)} {fmt(base_y + base_h * 0.45)} L{fmt(x + w / 2 - notch_w * 0.35)} {fmt(base_y + base_h * 0.45)} '
             f'C{fmt(x + w / 2 - notch_w * 0.4)} {fmt(base_y + base_h * 0.45)} {fmt(x + w / 2 - notch_w / 2)} {fmt(base_y + base_h * 0.45)} '
             f'{fmt(x + w / 2 - notch_w / 2)} {fmt(base_y)} Z" fill="{SILVER_DARK}"/>')
    port_y = base_y + base_h * 0.55
    ports = ((x - overhang * 0.9, port_y), (x + w + overhang * 0.9, port_y))
    return lid + base, ports, base_y + base_h


def plug(tip_x, tip_y, direction, size):
    """A USB plug whose metal tip is at (tip_x, tip_y), pointing along `direction`
    ("left", "right", "up" or "down") into its socket. Returns the fragment and
    the point where the cable leaves the plug."""
    metal, body, thick = size * 1.1, size * 2.4, size * 1.3
    sign = -1 if direction in ("left", "up") else 1
    horizontal = direction in ("left", "right")

    def box(along0, along1, across, colour, rounded=0.0):
        a0, a1 = sorted((along0, along1))
        if horizontal:
            return (f'<rect x="{fmt(a0)}" y="{fmt(tip_y - across / 2)}" width="{fmt(a1 - a0)}" height="{fmt(across)}" '
                    f'rx="{fmt(rounded)}" fill="{colour}"/>')
        return (f'<rect x="{fmt(tip_x - across / 2)}" y="{fmt(a0)}" width="{fmt(across)}" height="{fmt(a1 - a0)}" '
                f'rx="{fmt(rounded)}" fill="{colour}"/>')

    tip = tip_x if horizontal else tip_y
    body_front = tip - sign * metal
    body_back = body_front - sign * body
    out = box(tip, body_front + sign * 0.5, thick * 0.66, SILVER_DARK)
    out += box(body_front, body_back, thick, BODY, thick * 0.22)
    out += box(body_front - sign * body * 0.12, body_front - sign * body * 0.3, thick, GOLD)
    end = (body_back, tip_y) if horizontal else (tip_x, body_back)
    return out, end


def usb_cable(start, end, width, sag=20.0, exit_dir="right", enter_dir="right", reach=None):
    """A cable from one plug's end to another's, leaving and arriving along the
    plugs' directions and hanging a little in between."""
    (x0, y0), (x1, y1) = start, end
    step = {"right": (1, 0), "left": (-1, 0), "down": (0, 1), "up": (0, -1)}
    ex, ey = step[exit_dir]
    nx, ny = step[enter_dir]
    if reach is None:
        reach = max(abs(x1 - x0), abs(y1 - y0)) * 0.45 + sag
    c0 = (x0 + ex * reach, y0 + ey * reach + sag)
    c1 = (x1 - nx * reach, y1 - ny * reach + sag)
    d = f"M{fmt(x0)} {fmt(y0)} C{fmt(c0[0])} {fmt(c0[1])} {fmt(c1[0])} {fmt(c1[1])} {fmt(x1)} {fmt(y1)}"
    return (f'<path d="{d}" fill="none" stroke="{BODY}" stroke-width="{fmt(width)}" stroke-linecap="round"/>')


# --- Products ---------------------------------------------------------------
def qz3():
    """QZ-3: a wide two-channel desk interface, front panel. 475 x 140 units, origin top left."""
    out = shadow(237, 150, 225, 9)
    out += f'<rect x="6" y="14" width="463" height="132" rx="16" fill="{INK}"/>'
    out += f'<rect x="6" y="10" width="463" height="130" rx="16" fill="{BODY}"/>'
    out += f'<rect x="16" y="18" width="443" height="114" rx="10" fill="{BODY_TOP}"/>'
    # inputs
    for cx in (62, 138):
        out += jack(cx, 80, 30, combo=True)
    # two gain knobs with level arcs and meters
    for i, cx in enumerate((222, 292)):
        out += scale_arc(cx, 66, 27, 40 if i == 0 else -10, 3.2)
        out += knob(cx, 66, 19, cap=PANEL, ring=STEEL, angle=40 if i == 0 else -10, ring_width=2.5)
        out += meter_row(cx - 20, 106, 5, 4 if i == 0 else 3, 6.4, 4.2, 2.0)
    # monitor knob, big, gold
    out += knob(377, 72, 40, cap=BODY, ring=GOLD, angle=30, ring_width=5)
    out += jack(443, 108, 11)
    out += led(443, 36, 4.2)
    out += lettering("QZ-3", 443, 58, 9, "#ffffff", weight=1.5, tracking=1.8, anchor="middle")
    out += lettering("VARNOK", 100, 118, 6.5, GOLD, weight=1.6, tracking=2.6, anchor="middle")
    return out


def brisko():
    """Brisko: a tall, slim desktop unit standing upright. 94 x 263 units."""
    out = shadow(47, 250, 42, 7)
    out += f'<rect x="6" y="8" width="82" height="238" rx="18" fill="{INK}"/>'
    out += f'<rect x="6" y="4" width="82" height="236" rx="18" fill="{BODY}"/>'
    out += f'<rect x="13" y="11" width="68" height="222" rx="13" fill="{BODY_TOP}"/>'
    out += scale_arc(47, 52, 31, 60, 3.4)
    out += knob(47, 52, 24, cap=BODY, ring=GOLD, angle=60, ring_width=3.5)
    # stereo meter
    for x, lit in ((31, 8), (49, 6)):
        out += meter_row(x, 178, 10, lit, 14, 6.5, 2.4, vertical=True)
    out += f'<circle cx="32" cy="198" r="7" fill="{PANEL}"/><circle cx="32" cy="198" r="4" fill="{GOLD}"/>'
    out += f'<circle cx="62" cy="198" r="7" fill="{PANEL}"/><circle cx="62" cy="198" r="3" fill="{STEEL}"/>'
    out += jack(47, 221, 8.5)
    return out


def mixbay_pro():
    """Mixbay Pro: a compact four-channel mixer seen from above. 170 x 130 units."""
    out = shadow(85, 124, 80, 5)
    out += f'<rect x="3" y="5" width="164" height="118" rx="9" fill="{INK}"/>'
    out += f'<rect x="3" y="3" width="164" height="116" rx="9" fill="{BODY}"/>'
    out += f'<rect x="8" y="8" width="154" height="106" rx="6" fill="{BODY_TOP}"/>'
    for i in range(4):
        cx = 22 + i * 24
        out += jack(cx, 19, 5.5, combo=True)
        out += knob(cx, 38, 6.2, cap=PANEL, ring=STEEL, angle=-60 + i * 35, ring_width=1.2)
        out += knob(cx, 55, 5.2, cap=PANEL, ring=GOLD if i == 1 else STEEL, angle=20 - i * 20, ring_width=1.1)
        out += f'<rect x="{fmt(cx - 1.2)}" y="68" width="2.4" height="38" rx="1.2" fill="{INK}"/>'
        pos = (84, 76, 90, 80)[i]
        out += f'<rect x="{fmt(cx - 6)}" y="{pos}" width="12" height="7" rx="1.5" fill="#e8eaec"/>'
        out += f'<rect x="{fmt(cx - 6)}" y="{pos + 3}" width="12" height="1.2" fill="{GOLD}"/>'
    # master section
    out += f'<rect x="111" y="12" width="47" height="98" rx="5" fill="{BODY}"/>'
    out += knob(134.5, 34, 13, cap=BODY, ring=GOLD, angle=35, ring_width=2.2)
    out += meter_row(123, 104, 8, 6, 6.5, 4.2, 1.8, vertical=True)
    out += meter_row(139, 104, 8, 5, 6.5, 4.2, 1.8, vertical=True)
    return out


def camtrel_xr(front_only=False):
    """Varnok Camtrel XR: a square desktop interface seen from the front and a little above. 212.6 x 212.6 units."""
    out = shadow(106, 186, 92, 10)
    # top face (squashed: a square seen at a low angle)
    out += f'<rect x="18" y="42" width="176" height="100" rx="16" fill="{BODY_TOP}"/>'
    # front face
    out += f'<path d="M18 92 L194 92 L194 166 C194 175 187 182 178 182 L34 182 C25 182 18 175 18 166 Z" fill="{BODY}"/>'
    out += f'<rect x="18" y="92" width="176" height="4" fill="{INK}" fill-opacity="0.35"/>'
    # big knob on top: a short cylinder
    out += f'<ellipse cx="106" cy="72" rx="46" ry="22" fill="{INK}" fill-opacity="0.35"/>'
    out += f'<path d="M72 62 L72 70 C72 80 87 88 106 88 C125 88 140 80 140 70 L140 62 Z" fill="{GOLD_DARK}"/>'
    out += f'<ellipse cx="106" cy="62" rx="34" ry="17" fill="{GOLD}"/>'
    out += f'<ellipse cx="106" cy="62" rx="27" ry="13.2" fill="{BODY}"/>'
    out += f'<ellipse cx="106" cy="60" rx="22" ry="10" fill="#ffffff" fill-opacity="0.06"/>'
    out += f'<path d="M106 55 L106 50" stroke="#ffffff" stroke-width="2.6" stroke-linecap="round"/>'
    # four keys on top, left and right
    for x in (30, 160):
        for y in (52, 66):
            out += f'<rect x="{x}" y="{y}" width="22" height="9" rx="3" fill="{PANEL}"/>'
    out += f'<rect x="30" y="52" width="22" height="9" rx="3" fill="{GOLD}"/>'
    # front: level strip, jacks, name
    out += meter_row(44, 108, 12, 8, 8.2, 3.4, 2.4)
    out += jack(48, 146, 13, combo=True)
    out += jack(86, 146, 13, combo=True)
    out += jack(148, 148, 8)
    out += jack(174, 148, 8)
    out += lettering("XR", 160, 121, 8, GOLD, weight=1.8, tracking=2.2, anchor="middle")
    return out


def delvo_mini():
    """Varnok Delvo Mini: a pocket interface with one big knob. 212.6 x 212.6 units."""
    out = shadow(106, 170, 78, 9)
    out += f'<rect x="36" y="62" width="140" height="84" rx="26" fill="{BODY_TOP}"/>'
    out += f'<path d="M36 96 L176 96 L176 138 C176 152 166 162 152 162 L60 162 C46 162 36 152 36 138 Z" fill="{BODY}"/>'
    out += f'<ellipse cx="106" cy="82" rx="40" ry="18" fill="{INK}" fill-opacity="0.35"/>'
    out += f'<path d="M76 74 L76 80 C76 89 89 95 106 95 C123 95 136 89 136 80 L136 74 Z" fill="{GOLD_DARK}"/>'
    out += f'<ellipse cx="106" cy="74" rx="30" ry="14" fill="{GOLD}"/>'
    out += f'<ellipse cx="106" cy="74" rx="24" ry="10.8" fill="{BODY}"/>'
    out += f'<path d="M106 68 L106 64" stroke="#ffffff" stroke-width="2.4" stroke-linecap="round"/>'
    out += led(52, 78, 3.6) + led(160, 78, 3.6, on=False)
    out += jack(66, 128, 14, combo=True)
    out += jack(146, 130, 8)
    out += meter_row(92, 124, 4, 3, 6, 3, 2.4)
    out += lettering("MINI", 106, 134, 6, GOLD, weight=1.7, tracking=2.4, anchor="middle")
    return out


# --- Documents --------------------------------------------------------------
def document(width, height, body, title):
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n<title>{title}</title>\n'
            # An empty frame the size of the view box: a drawable's bounds are
            # those of what it holds, and pages fit pictures by these bounds.
            f'<rect x="0" y="0" width="{width}" height="{height}" fill="none"/>\n{body}\n</svg>\n')


def write(name, width, height, body, title, folder=HERE):
    with open(os.path.join(folder, name), "w", encoding="utf-8", newline="\n") as f:
        f.write(document(width, height, body.replace("><", ">\n<"), title))


def logo():
    # The mark above the word, the pair centred in the view box.
    out = varnok_mark(214.9, 84, 132)
    out += lettering("VARNOK", 214.9, 176, 58, "#33383d", weight=1.7, tracking=3.2, anchor="middle")
    return out


def app_icon():
    # The mark alone, square, with the margin that icon themes leave around a
    # round icon. Installed with the program (packaging/), not carried in it.
    return varnok_mark(64, 64, 112)


def home_button():
    return (f'<circle cx="24.96" cy="24.96" r="22.8" fill="none" stroke="{GOLD}" stroke-width="2.6"/>'
            f'<path d="M24.96 12.4 L37.2 23.2 L34 23.2 L34 36.4 L28.2 36.4 L28.2 28.6 L21.7 28.6 L21.7 36.4 L15.9 36.4 '
            f'L15.9 23.2 L12.7 23.2 Z" fill="{GOLD}"/>')


def arrow():
    return (f'<circle cx="24.96" cy="24.96" r="22.8" fill="none" stroke="{GOLD}" stroke-width="2.6"/>'
            f'<path d="M14.2 24.96 L34.6 24.96 M26.2 16.2 L35 24.96 L26.2 33.7" fill="none" stroke="{GOLD}" '
            f'stroke-width="3.6" stroke-linecap="round" stroke-linejoin="round"/>')


def main():
    write("logo.svg", 429.8, 253.1, logo(), "Varnok")
    write("com.varnok.FirmwareUpdater.svg", 128, 128, app_icon(), "Varnok Firmware Updater",
          folder=os.path.join(HERE, "..", "..", "packaging"))
    write("home-button.svg", 49.92, 49.92, home_button(), "Home")
    write("arrow.svg", 49.92, 49.92, arrow(), "Next")

    write("qz3-front.svg", 474.98, 174.28, group(qz3(), 0, 8), "QZ-3")
    write("brisko-front.svg", 93.9, 263.3, brisko(), "Brisko")
    write("mixbay-pro-front.svg", 170.08, 130.39, mixbay_pro(), "Mixbay Pro")
    write("camtrel-xr-front.svg", 212.6, 212.6, group(camtrel_xr(), 0, -12), "Varnok Camtrel XR")
    write("delvo-mini-front.svg", 212.6, 212.6, group(delvo_mini(), -21.3, -37, 1.2), "Varnok Delvo Mini")

    # QZ-3 on the desk right of a laptop; the cable dips towards the desk between them.
    lap, ports, ground = laptop(30, 10, 228)
    s = 0.62
    px, py = 339, 184 - 146 * s
    body = shadow(150, ground + 2, 146, 4.5) + lap
    laptop_plug, a = plug(*ports[1], "left", 4.6)
    unit_plug, b = plug(px + 6 * s, py + (10 + 96) * s, "right", 4.6)
    body += usb_cable(a, b, 4, sag=26)
    body += laptop_plug + group(qz3(), px, py, s) + unit_plug
    write("qz3-connected.svg", 639.26, 202.35, body, "QZ-3 connected to a computer")

    # Brisko standing right of a laptop.
    lap, ports, ground = laptop(36, 56, 290)
    body = shadow(181, ground + 3, 180, 5.5) + lap
    bx, by, bs = 432, 16, 0.97
    laptop_plug, a = plug(*ports[1], "left", 5.5)
    unit_plug, b = plug(bx + 6 * bs, by + 204 * bs, "right", 5.5)
    body += usb_cable(a, b, 4.6, sag=34)
    body += laptop_plug + group(brisko(), bx, by, bs) + unit_plug
    write("brisko-connected.svg", 543.9, 287.6, body, "Brisko connected to a computer")

    # Mixbay Pro on the desk beside a desktop computer; drawn at a fifth of its size, then scaled up.
    inner = shadow(98, 157, 92, 4.5)
    inner += f'<path d="M86 118 L110 118 L114 149 L82 149 Z" fill="{SILVER_DARK}"/>'
    inner += f'<rect x="66" y="148" width="64" height="5" rx="2.5" fill="{SILVER}"/>'
    inner += f'<rect x="12" y="10" width="172" height="112" rx="6" fill="{INK}"/>'
    inner += f'<rect x="13" y="11" width="170" height="110" rx="5.5" fill="{BODY}"/>'
    inner += screen_ui(19, 17, 158, 90)
    inner += f'<path d="M13 107 L183 107 L183 115.5 C183 118.5 180.5 121 177.5 121 L18.5 121 C15.5 121 13 118.5 13 115.5 Z" fill="{SILVER}"/>'
    inner += f'<circle cx="98" cy="114" r="2.2" fill="{SILVER_DARK}"/>'
    # keyboard in front of the screen
    inner += f'<path d="M40 160 L156 160 L160 169 L36 169 Z" fill="{SILVER}"/>'
    for row in range(2):
        for k in range(15):
            kx = 43.5 + k * 7.6 - row * 1.6
            inner += f'<rect x="{fmt(kx)}" y="{fmt(161.5 + row * 3.5)}" width="6" height="2.4" rx="0.6" fill="#e9ebed"/>'
    ms, mx, my = 0.27, 176, 126
    screen_plug, a = plug(183, 66, "left", 1.6)
    mixer_plug, b = plug(mx + 130 * ms, my + 3 * ms, "down", 1.6)
    inner += usb_cable(a, (b[0], b[1]), 1.3, sag=8, exit_dir="right", enter_dir="down")
    inner += screen_plug + group(mixbay_pro(), mx, my, ms) + mixer_plug
    write("mixbay-pro-connected.svg", 1133.9, 862.3, group(inner, 0, 0, 5.0), "Mixbay Pro connected to a computer")

    # Camtrel XR below right of a laptop.
    lap, ports, ground = laptop(16, 12, 126)
    body = shadow(79, ground + 1.5, 76, 2.6) + lap
    ds, dx, dy = 0.5, 102, 104
    laptop_plug, a = plug(*ports[1], "left", 2.6)
    unit_plug, b = plug(dx + 170 * ds, dy + 45 * ds, "down", 2.6)
    body += usb_cable(a, b, 2.2, sag=4, enter_dir="down", reach=16)
    body += laptop_plug + group(camtrel_xr(), dx, dy, ds) + unit_plug
    write("camtrel-xr-connected.svg", 212.6, 212.6, body, "Varnok Camtrel XR connected to a computer")

    # Delvo Mini in front of a laptop.
    lap, ports, ground = laptop(16, 8, 124)
    body = shadow(78, ground + 1.5, 74, 2.6) + lap
    ds, dx, dy = 0.62, 18, 70
    laptop_plug, a = plug(*ports[1], "left", 2.6)
    unit_plug, b = plug(dx + 158 * ds, dy + 68 * ds, "down", 2.6)
    body += usb_cable(a, b, 2.2, sag=2, enter_dir="down", reach=9)
    body += laptop_plug + group(delvo_mini(), dx, dy, ds) + unit_plug
    write("delvo-mini-connected.svg", 168.03, 185.02, body, "Varnok Delvo Mini connected to a computer")


if __name__ == "__main__":
    main()
