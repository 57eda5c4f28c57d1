#!/usr/bin/python3
"""Makes the application's static font faces from the Fontsource variable-font packages.

Qt 6.4 can set neither a variable font's weight axis nor an OpenType feature, so every weight
the interface may ask for becomes a static face of its own, with a family name of its own:

  QH Figtree <weight>[ Italic][ Tabular]   weights 300 to 900 every 50
  QH EB Garamond <weight>[ Italic]         weights 400 to 800 every 100
  QH Nunito <weight>                       weights 400 to 900 every 100 (the rounded face)

"Tabular" faces map the digits (and whatever else the font's "tnum" feature covers) straight to
the tabular glyphs. Fontsource splits each font into unicode-range subsets; the latin and
latin-ext subsets of each instance are merged into one face.

The faces of one typeface and slant go into one TrueType collection named after the variable
font they come from (Figtree-VariableFont_wght.ttc, ...), so registration keeps one file per
typeface and slant.

Usage: make-font-instances.py FIGTREE_PACKAGE_DIR GARAMOND_PACKAGE_DIR NUNITO_PACKAGE_DIR OUTPUT_DIR
(the package dirs are unpacked npm tarballs: their "package" folder).
"""

import os
import sys
import tempfile

from fontTools import merge
from fontTools.ttLib import TTCollection, TTFont
from fontTools.varLib import instancer

TYPEFACES = [
    # (family name, fontsource id, collection base name, italic, weights, tabular faces)
    ("Figtree", "figtree", "Figtree-VariableFont_wght", False, range(300, 901, 50), True),
    ("Figtree", "figtree", "Figtree-Italic-VariableFont_wght", True, range(300, 901, 50), True),
    ("EB Garamond", "eb-garamond", "EBGaramond-VariableFont_wght", False, range(400, 801, 100), False),
    ("EB Garamond", "eb-garamond", "EBGaramond-Italic-VariableFont_wght", True, range(400, 801, 100), False),
    ("Nunito", "nunito", "Nunito-VariableFont_wght", False, range(400, 901, 100), False),
]
SUBSETS = ["latin", "latin-ext"]


def face_family(family, weight, italic, tabular):
    # Keep in step with QHFontSpec::faceFamily in src/ui/design/tokens/QHFont.cpp.
    name = "QH %s %d" % (family, weight)
    if italic:
        name += " Italic"
    if tabular:
        name += " Tabular"
    return name


def set_names(font, family, weight, italic, tabular):
    full = face_family(family, weight, italic, tabular)
    style = "Italic" if italic else "Regular"
    postscript = full.replace(" ", "")
    name = font["name"]
    # Only the plain family/style pair: typographic and variation names would let a font
    # matcher fold the faces back into one family.
    for name_id in (1, 2, 3, 4, 6, 16, 17, 21, 22, 25):
        name.removeNames(nameID=name_id)
    for name_id, text in ((1, full), (2, style), (3, postscript + ";quillhaven"), (4, full + " " + style),
                          (6, postscript + "-" + style)):
        name.setName(text, name_id, 3, 1, 0x409)
        name.setName(text, name_id, 1, 0, 0)
    os2 = font["OS/2"]
    os2.usWeightClass = weight
    # RIBBI bits: italic (bit 0) or regular (bit 6); never bold, since each face is its own family.
    selection = os2.fsSelection & ~((1 << 0) | (1 << 5) | (1 << 6))
    selection |= (1 << 0) if italic else (1 << 6)
    os2.fsSelection = selection
    font["head"].macStyle = 0b10 if italic else 0


def tabular_mapping(font):
    """The single substitutions of the font's "tnum" feature, glyph name to glyph name."""
    if "GSUB" not in font:
        return {}
    gsub = font["GSUB"].table
    lookup_indices = set()
    for record in gsub.FeatureList.FeatureRecord:
        if record.FeatureTag == "tnum":
            lookup_indices.update(record.Feature.LookupListIndex)
    mapping = {}
    for index in sorted(lookup_indices):
        lookup = gsub.LookupList.Lookup[index]
        for subtable in lookup.SubTable:
            if lookup.LookupType == 7:
                subtable = subtable.ExtSubTable
            if getattr(subtable, "mapping", None):
                mapping.update(subtable.mapping)
    return mapping


def make_tabular(font):
    mapping = tabular_mapping(font)
    if not mapping:
        raise SystemExit("the font has no tnum substitutions to build tabular faces from")
    for table in font["cmap"].tables:
        for codepoint, glyph in list(table.cmap.items()):
            if glyph in mapping:
                table.cmap[codepoint] = mapping[glyph]


def instance(package_dir, font_id, italic, weight, workdir):
    """The merged static instance of the latin and latin-ext subsets at one weight."""
    parts = []
    for subset in SUBSETS:
        path = os.path.join(package_dir, "files", "%s-%s-wght-%s.woff2" % (font_id, subset, "italic" if italic else "normal"))
        varfont = TTFont(path)
        static = instancer.instantiateVariableFont(varfont, {"wght": weight},
                                                   overlap=instancer.OverlapMode.KEEP_AND_SET_FLAGS)
        static.flavor = None
        out = os.path.join(workdir, "%s-%s-%d-%d.ttf" % (font_id, subset, weight, italic))
        static.save(out)
        parts.append(out)
    merged = merge.Merger().merge(parts)
    # Reload through a file so the merged tables are compiled and read back like any font.
    out = os.path.join(workdir, "%s-merged-%d-%d.ttf" % (font_id, weight, italic))
    merged.save(out)
    return out


def main():
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    packages = {"figtree": sys.argv[1], "eb-garamond": sys.argv[2], "nunito": sys.argv[3]}
    output = sys.argv[4]
    os.makedirs(output, exist_ok=True)
    with tempfile.TemporaryDirectory() as workdir:
        for family, font_id, collection_name, italic, weights, tabular in TYPEFACES:
            faces = []
            for weight in weights:
                merged = instance(os.path.join(packages[font_id]), font_id, italic, weight, workdir)
                face = TTFont(merged)
                set_names(face, family, weight, italic, False)
                faces.append(face)
                if tabular:
                    tab = TTFont(merged)
                    make_tabular(tab)
                    set_names(tab, family, weight, italic, True)
                    faces.append(tab)
            collection = TTCollection()
            collection.fonts = faces
            target = os.path.join(output, collection_name + ".ttc")
            collection.save(target + ".partial", shareTables=True)
            os.replace(target + ".partial", target)
            print("make-font-instances: %s (%d faces)" % (os.path.basename(target), len(faces)))


if __name__ == "__main__":
    main()
