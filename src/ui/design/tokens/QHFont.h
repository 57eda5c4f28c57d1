#pragma once

#include "ui/design/tokens/QHFontRegistry.h"

#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>

namespace qh {

// A font by value. Sizes are in device-independent pixels (the design's points); the weight is a
// value of the typeface's weight axis (400 regular, 700 bold, in-between values allowed).
struct QHFontSpec {
    QHFontFamily family = QHFontFamily::figtree;
    double size = 15;
    double weight = 400;
    bool italic = false;
    // OpenType feature tags switched on ("tnum": tabular figures, the only one with faces of its own).
    QStringList features;

    friend bool operator==(const QHFontSpec &, const QHFontSpec &) = default;

    // The font for this font spec from the process-wide cache (built on its first use).
    QFont font() const;
    // A new font through the shared registry, registering the bundled fonts first if nobody has.
    QFont makeFont() const;
    // A new font through `registry` (no cache).
    QFont makeFont(const QHFontRegistry &registry) const;
    // The system's font for this spec, used when the typeface could not be registered.
    QFont systemFallbackFont() const;

    // The axis value of a named weight.
    static double numericWeight(QFont::Weight weight);
    // The font of one run of scratchpad text: `marks` are the run's mark bits (bold 1, italic 2,
    // underline 4, strikethrough 8, code 16).
    static QFont scratchpadInlineFont(int marks, bool heading);

    // The bundled static faces: the weight a spec's weight is drawn with (nearest face) and the
    // family name of that face.
    static int faceWeight(QHFontFamily family, double weight);
    static QString faceFamily(QHFontFamily family, int faceWeight, bool italic, bool tabular);
    static bool hasTabularFaces(QHFontFamily family);
};

size_t qHash(const QHFontSpec &spec, size_t seed = 0);

} // namespace qh
