#!/usr/bin/python3
"""Builds the icon glyph table (a C++ source) from the Lucide and Material Symbols SVGs.

Each icon becomes two path texts in a 24 by 24 box with the origin at the top left: the outline
(stroked) and the fill. The text format is the one QHIconGlyph::parsePath reads: tokens separated
by single spaces, absolute commands only (M x y, L x y, Q cx cy x y, C c1x c1y c2x c2y x y, Z), each
segment with its own command letter, numbers unsigned with at most three decimals. Circles and
elliptical arcs become cubic curves of at most a quarter turn each (control points at
4/3 tan(angle/4) of the radius), so a circle is four quarter curves.

- Lucide drawings are stroked; elements filled with currentColor (the colour dots of "palette")
  go into the fill path, grown by half of Lucide's stroke width so that they keep the size Lucide
  draws. The centre dot of "disc2" (a zero-length stroke) becomes a fill dot as well.
- Material Symbols drawings are filled; their 960 box (origin at y -960) is scaled into 24.

Usage: make-icon-table.py NAMES_HEADER ICONS_DIR OUTPUT_CPP
(ICONS_DIR holds lucide/icons/*.svg and material/{rounded,outlined}/*.svg).
"""

import math
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

from svgelements import Arc, Close, CubicBezier, Line, Move, Path, QuadraticBezier, Rect

MATERIAL = {
    "msContentCut": "material:content_cut/materialsymbolsrounded/fill0",
    "msCreditCard": "material:credit_card/materialsymbolsrounded/fill0",
    "msFilePresent": "material:file_present/materialsymbolsrounded/fill0",
    "msLaptopMac": "material:laptop_mac/materialsymbolsrounded/fill0",
    "msMic": "material:mic/materialsymbolsoutlined/fill1",
    "msStickyNote2": "material:sticky_note_2/materialsymbolsrounded/fill0",
    "msTextFields": "material:text_fields/materialsymbolsrounded/fill0",
    "msTune": "material:tune/materialsymbolsrounded/fill0",
    "msVerifiedUser": "material:verified_user/materialsymbolsrounded/fill0",
}
LUCIDE_STROKE = 2.0
# Icons whose zero-length strokes (dots) are drawn as fill dots of Lucide's dot size.
DOT_FILL_ICONS = {"disc2"}
SVG_NS = "{http://www.w3.org/2000/svg}"


def lucide_identifier(name):
    kebab = re.sub(r"([A-Z])", lambda m: "-" + m.group(1).lower(), name)
    kebab = re.sub(r"([a-z])([0-9])", r"\1-\2", kebab)
    return "lucide:" + kebab


def number(value):
    text = "%.3f" % value
    text = text.rstrip("0").rstrip(".")
    if text in ("-0", ""):
        text = "0"
    if text.startswith("-") or float(text) > 24:
        raise ValueError("coordinate %s lies outside the 24 box" % text)
    return text


class Writer:
    """Collects commands in the output format, mapping source points into the 24 box."""

    def __init__(self, scale=1.0, dy=0.0):
        self.scale = scale
        self.dy = dy
        self.tokens = []

    def point(self, x, y):
        return [number(x * self.scale), number((y + self.dy) * self.scale)]

    def command(self, letter, *points):
        self.tokens.append(letter)
        for x, y in points:
            self.tokens.extend(self.point(x, y))

    def text(self):
        return " ".join(self.tokens)


def ellipse(writer, cx, cy, rx, ry):
    """Four quarter curves, clockwise on screen from the rightmost point, closed."""
    k = 4.0 / 3.0 * math.tan(math.pi / 8)
    writer.command("M", (cx + rx, cy))
    writer.command("C", (cx + rx, cy + k * ry), (cx + k * rx, cy + ry), (cx, cy + ry))
    writer.command("C", (cx - k * rx, cy + ry), (cx - rx, cy + k * ry), (cx - rx, cy))
    writer.command("C", (cx - rx, cy - k * ry), (cx - k * rx, cy - ry), (cx, cy - ry))
    writer.command("C", (cx + k * rx, cy - ry), (cx + rx, cy - k * ry), (cx + rx, cy))
    writer.command("Z")


def arc_to_cubics(writer, arc):
    if arc.rx == 0 or arc.ry == 0 or arc.sweep == 0:
        writer.command("L", (arc.end.x, arc.end.y))
        return
    theta = arc.get_rotation()
    cos_t, sin_t = math.cos(theta), math.sin(theta)
    cx, cy, rx, ry = arc.center.x, arc.center.y, arc.rx, arc.ry

    def at(t):
        x, y = rx * math.cos(t), ry * math.sin(t)
        return (cx + x * cos_t - y * sin_t, cy + x * sin_t + y * cos_t)

    def slope(t):
        x, y = -rx * math.sin(t), ry * math.cos(t)
        return (x * cos_t - y * sin_t, x * sin_t + y * cos_t)

    pieces = max(1, math.ceil(abs(arc.sweep) / (math.pi / 2) - 1e-9))
    delta = arc.sweep / pieces
    k = 4.0 / 3.0 * math.tan(delta / 4)
    t0 = arc.get_start_t()
    start = (arc.start.x, arc.start.y)
    for i in range(pieces):
        t1 = t0 + delta
        end = (arc.end.x, arc.end.y) if i == pieces - 1 else at(t1)
        d0, d1 = slope(t0), slope(t1)
        c1 = (start[0] + k * d0[0], start[1] + k * d0[1])
        c2 = (end[0] - k * d1[0], end[1] - k * d1[1])
        writer.command("C", c1, c2, end)
        start, t0 = end, t1


def subpaths(path):
    current = []
    for segment in path.segments():
        if isinstance(segment, Move) and current:
            yield current
            current = []
        current.append(segment)
    if current:
        yield current


def subpath_length(segments):
    return sum(segment.length() for segment in segments if not isinstance(segment, (Move, Close)))


def emit_path(writer, path):
    for segment in path.segments():
        if isinstance(segment, Move):
            writer.command("M", (segment.end.x, segment.end.y))
        elif isinstance(segment, Line):
            writer.command("L", (segment.end.x, segment.end.y))
        elif isinstance(segment, QuadraticBezier):
            writer.command("Q", (segment.control.x, segment.control.y), (segment.end.x, segment.end.y))
        elif isinstance(segment, CubicBezier):
            writer.command("C", (segment.control1.x, segment.control1.y), (segment.control2.x, segment.control2.y),
                           (segment.end.x, segment.end.y))
        elif isinstance(segment, Arc):
            arc_to_cubics(writer, segment)
        elif isinstance(segment, Close):
            writer.command("Z")
        else:
            raise ValueError("unexpected segment %r" % segment)


def attribute(element, name, default=0.0):
    value = element.get(name)
    return float(value) if value is not None else default


def lucide_glyph(name, path):
    stroke, fill = Writer(), Writer()
    root = ElementTree.parse(path).getroot()
    for element in root.iter():
        tag = element.tag.replace(SVG_NS, "")
        filled = element.get("fill") == "currentColor"
        grow = LUCIDE_STROKE / 2 if filled else 0.0
        target = fill if filled else stroke
        if tag == "circle":
            r = attribute(element, "r") + grow
            ellipse(target, attribute(element, "cx"), attribute(element, "cy"), r, r)
        elif tag == "ellipse":
            ellipse(target, attribute(element, "cx"), attribute(element, "cy"), attribute(element, "rx") + grow,
                    attribute(element, "ry") + grow)
        elif tag == "line":
            target.command("M", (attribute(element, "x1"), attribute(element, "y1")))
            target.command("L", (attribute(element, "x2"), attribute(element, "y2")))
        elif tag == "rect":
            if filled:
                raise ValueError("%s: filled rectangles are not converted" % name)
            rx = element.get("rx")
            ry = element.get("ry")
            rect = Rect(x=attribute(element, "x"), y=attribute(element, "y"), width=attribute(element, "width"),
                        height=attribute(element, "height"), rx=float(rx if rx is not None else (ry or 0)),
                        ry=float(ry if ry is not None else (rx or 0)))
            emit_path(target, Path(rect))
        elif tag == "path":
            if filled:
                raise ValueError("%s: filled paths are not converted" % name)
            for segments in subpaths(Path(element.get("d"))):
                part = Path(*segments)
                if name in DOT_FILL_ICONS and subpath_length(segments) < 0.05:
                    start = segments[0].end
                    ellipse(fill, start.x, start.y, LUCIDE_STROKE / 2, LUCIDE_STROKE / 2)
                else:
                    emit_path(stroke, part)
        elif tag in ("polyline", "polygon"):
            points = [float(v) for v in re.split(r"[\s,]+", element.get("points").strip())]
            target.command("M", (points[0], points[1]))
            for i in range(2, len(points), 2):
                target.command("L", (points[i], points[i + 1]))
            if tag == "polygon":
                target.command("Z")
        elif tag in ("svg", "title", "desc", "defs", "g"):
            if tag == "g" and len(element.attrib):
                raise ValueError("%s: groups with attributes are not converted" % name)
        else:
            raise ValueError("%s: element <%s> is not converted" % (name, tag))
    return stroke.text(), fill.text()


def material_glyph(name, path):
    root = ElementTree.parse(path).getroot()
    view_box = [float(v) for v in root.get("viewBox").split()]
    if view_box != [0, -960, 960, 960]:
        raise ValueError("%s: unexpected view box %s" % (name, view_box))
    fill = Writer(scale=24.0 / 960.0, dy=960.0)
    for element in root.iter(SVG_NS + "path"):
        emit_path(fill, Path(element.get("d")))
    return "", fill.text()


def material_file(icons_dir, identifier):
    match = re.fullmatch(r"material:(\w+)/materialsymbols(rounded|outlined|sharp)/fill([01])", identifier)
    if not match:
        raise ValueError("unknown Material identifier " + identifier)
    symbol, style, filled = match.groups()
    return os.path.join(icons_dir, "material", style, symbol + ("-fill" if filled == "1" else "") + ".svg")


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    header, icons_dir, output = sys.argv[1:]
    names = re.findall(r"^\s*X\((\w+)\)", open(header, encoding="utf-8").read(), re.MULTILINE)
    if len(names) != len(set(names)):
        raise SystemExit("make-icon-table: duplicate names in " + header)
    rows = []
    for name in names:
        if name in MATERIAL:
            identifier = MATERIAL[name]
            stroke, fill = material_glyph(name, material_file(icons_dir, identifier))
        else:
            identifier = lucide_identifier(name)
            svg = os.path.join(icons_dir, "lucide", "icons", identifier.split(":", 1)[1] + ".svg")
            stroke, fill = lucide_glyph(name, svg)
        if not stroke and not fill:
            raise SystemExit("make-icon-table: %s has no drawing" % name)
        rows.append((name, identifier, stroke, fill))

    lines = [
        "// Generated by scripts/dev/make-icon-table.py from the Lucide and Material Symbols drawings. Do not edit.",
        '#include "ui/design/tokens/QHIconData.h"',
        "",
        "namespace qh {",
        "",
        "const QHIconPathData qhIconPathData[] = {",
    ]
    for name, identifier, stroke, fill in rows:
        lines.append("    {%s, %s, %s}, // %s" % (c_string(identifier), c_string(stroke), c_string(fill), name))
    lines += ["};", "", "const int qhIconPathDataCount = %d;" % len(rows), "", "} // namespace qh", ""]
    text = "\n".join(lines)
    if not os.path.exists(output) or open(output, encoding="utf-8").read() != text:
        with open(output + ".partial", "w", encoding="utf-8") as handle:
            handle.write(text)
        os.replace(output + ".partial", output)


if __name__ == "__main__":
    main()
