/*
 * Builds QFonts from font specs by computing the exact family name of a bundled static face and
 * checking that the registry holds it. font() answers from a cache and otherwise calls makeFont(),
 * which triggers registration if it was never tried. From there the choice degrades in steps:
 * italic to upright, tabular to ordinary figures, and finally the system font.
 */
#include "ui/design/tokens/QHFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

// Positive and negative zero hash alike.
double hashable(double value)
{
    // The spec's operator== treats 0.0 and -0.0 as equal, and equal keys must have equal hashes
    // for the cache to find them.
    return value == 0 ? 0.0 : value;
}

// Describes evenly spaced weights. The step must divide the span exactly, or faceWeight() could
// round to a weight beyond the heaviest face.
struct FaceRange {
    int lightest;
    int heaviest;
    int step;
};

FaceRange faceRange(QHFontFamily family)
{
    // Keep in step with scripts/dev/make-font-instances.py.
    switch (family) {
    case QHFontFamily::figtree: return FaceRange{300, 900, 50};
    case QHFontFamily::rounded: return FaceRange{400, 900, 100};
    case QHFontFamily::garamond: break;
    }
    return FaceRange{400, 800, 100};
}

QString typefaceName(QHFontFamily family)
{
    switch (family) {
    case QHFontFamily::figtree: return QStringLiteral("Figtree");
    case QHFontFamily::rounded: return QStringLiteral("Nunito");
    case QHFontFamily::garamond: break;
    }
    return QStringLiteral("EB Garamond");
}

int pixelSize(double size)
{
    // Halves round away from zero, so 14.5 becomes 15. The minimum of 1 is there because QFont
    // does not accept a pixel size of zero or less.
    return std::max(1, int(std::lround(size)));
}

} // namespace

size_t qHash(const QHFontSpec &spec, size_t seed)
{
    return qHashMulti(seed, int(spec.family), hashable(spec.size), hashable(spec.weight), spec.italic, spec.features);
}

int QHFontSpec::faceWeight(QHFontFamily family, double weight)
{
    const FaceRange range = faceRange(family);
    // NaN would pass through clamp, so non-finite weights become 400 first. For figtree, 430 is
    // 2.6 steps above 300, rounds to 3 and gives 450; 950 is clamped to 900.
    const double clamped = std::clamp(std::isfinite(weight) ? weight : 400.0, double(range.lightest), double(range.heaviest));
    const long steps = std::lround((clamped - range.lightest) / range.step);
    return range.lightest + int(steps) * range.step;
}

// The name is a lookup key into the registered families, so spacing and suffix order must match
// exactly, as in "QH Figtree 450 Italic Tabular".
QString QHFontSpec::faceFamily(QHFontFamily family, int faceWeight, bool italic, bool tabular)
{
    // Keep in step with face_family() in scripts/dev/make-font-instances.py.
    QString name = QStringLiteral("QH %1 %2").arg(typefaceName(family)).arg(faceWeight);
    if (italic)
        name += QStringLiteral(" Italic");
    if (tabular)
        name += QStringLiteral(" Tabular");
    return name;
}

bool QHFontSpec::hasTabularFaces(QHFontFamily family)
{
    return family == QHFontFamily::figtree;
}

QFont QHFontSpec::font() const
{
    static QHash<QHFontSpec, QFont> cache;
    const auto found = cache.constFind(*this);
    if (found != cache.constEnd())
        return *found;
    // A system fallback is cached like any other result; registration is not retried, so a later
    // build would not find more faces.
    const QFont made = makeFont();
    cache.insert(*this, made);
    return made;
}

QFont QHFontSpec::makeFont() const
{
    // Only an untried registry is registered. After a failed run the files that did load remain
    // usable, since makeFont(registry) checks each typeface and slant separately.
    if (QHFontRegistry::shared().state() == QHFontRegistry::State::notAttempted)
        QHFontRegistry::registerBundledFonts();
    return makeFont(QHFontRegistry::shared());
}

QFont QHFontSpec::makeFont(const QHFontRegistry &registry) const
{
    // An italic whose file failed is drawn upright in its own typeface.
    bool italicFace = italic;
    const QSet<QString> *families = registry.families(family, italic);
    // The rounded typeface has no italic file, so its italic specs also take this path.
    if (!families && italic) {
        families = registry.families(family, false);
        italicFace = false;
    }
    if (!families)
        return systemFallbackFont();

    const int weightOfFace = faceWeight(family, weight);
    // Other feature tags do not affect the font, and "tnum" is ignored for typefaces without
    // tabular faces.
    bool tabular = hasTabularFaces(family) && features.contains(QStringLiteral("tnum"));
    QString name = faceFamily(family, weightOfFace, italicFace, tabular);
    if (!families->contains(name)) {
        tabular = false;
        name = faceFamily(family, weightOfFace, italicFace, false);
        if (!families->contains(name))
            return systemFallbackFont();
    }

    QFont font(name);
    font.setPixelSize(pixelSize(size));
    // The weight is that of the chosen face, not the spec's own: a figtree spec of 430 asks for
    // 450.
    font.setWeight(QFont::Weight(weightOfFace));
    font.setStyle(italicFace ? QFont::StyleItalic : QFont::StyleNormal);
    // Unhinted outlines and metrics: the design's line heights and shifts are fractional.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont QHFontSpec::systemFallbackFont() const
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixelSize(size));
    // Bold is what remains from 650 up. A weight of 550 becomes Medium and 600 DemiBold; anything
    // under 475, light weights included, is Normal.
    QFont::Weight systemWeight = QFont::Bold;
    if (weight < 475)
        systemWeight = QFont::Normal;
    else if (weight < 575)
        systemWeight = QFont::Medium;
    else if (weight < 650)
        systemWeight = QFont::DemiBold;
    font.setWeight(systemWeight);
    if (family == QHFontFamily::garamond) {
        QFont serif = font;
        serif.setFamilies({QStringLiteral("serif")});
        serif.setStyleHint(QFont::Serif);
        // Resolving a family needs the GUI application, so without one the general font stays. The
        // copy already has size and weight; italic and hinting follow below for either font.
        if (QGuiApplication::instance() && !QFontInfo(serif).family().isEmpty())
            font = serif;
    }
    if (italic)
        font.setItalic(true);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

double QHFontSpec::numericWeight(QFont::Weight weight)
{
    // Qt's lightest named weight is the ultra-light one: it gets the lighter value.
    switch (weight) {
    // These differ from Qt's own numbers, where Thin is 100 and ExtraLight 200, so a plain cast
    // will not do. An in-between weight such as 550 falls to the default, 400.
    case QFont::Thin: return 200;
    case QFont::ExtraLight: return 250;
    case QFont::Light: return 300;
    case QFont::Medium: return 500;
    case QFont::DemiBold: return 600;
    case QFont::Bold: return 700;
    case QFont::ExtraBold: return 800;
    case QFont::Black: return 900;
    default: return 400;
    }
}

QFont QHFontSpec::scratchpadInlineFont(int marks, bool heading)
{
    constexpr int bold = 1, italicMark = 2, code = 16;
    // Code wins over every other mark and over heading. Otherwise marks of 3 give weight 700 in
    // italic and 0 gives 550 upright; underline and strikethrough do not change the font.
    if (marks & code) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(13);
        font.setWeight(QFont::Normal);
        return font;
    }
    QHFontSpec spec;
    spec.family = QHFontFamily::figtree;
    spec.size = 14;
    spec.weight = (heading || (marks & bold)) ? 700 : 550;
    spec.italic = (marks & italicMark) != 0;
    return spec.font();
}

} // namespace qh
