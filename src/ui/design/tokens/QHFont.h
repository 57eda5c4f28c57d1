#pragma once

#include <QFont>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>

namespace qh {

// The application's typefaces.
enum class QHFontFamily { figtree, garamond };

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
    QFont makeFont(const class QHFontRegistry &registry) const;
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

// Registers the bundled font files with the process. Each of the four files is a collection of
// the static faces of one typeface and slant (made from the variable font of the same name).
// Registration runs once per registry; the shared registry is the one the application uses.
class QHFontRegistry {
public:
    enum class State { notAttempted, registered, failed };
    struct Key {
        QHFontFamily family;
        bool italic;
        friend auto operator<=>(const Key &, const Key &) = default;
    };

    // The folder of the application's own font files (a Qt resource).
    static QString bundledFontDirectory();
    // The four file names (without extension) in registration order.
    static QString fileName(QHFontFamily family, bool italic);

    static QHFontRegistry &shared();
    // Registers the shared registry from the bundled folder; the program entry calls it.
    static void registerBundledFonts();

    // Registers the four files found in `directory` (as "<name>.ttc"), once: a second call
    // returns at once, also after a failed first run. A file that is missing, cannot be
    // registered or holds no face joins the failed list; the others are still tried. Failures
    // are logged once, naming the failed files.
    void registerFonts(const QString &directory);

    State state() const { return m_state; }
    // The failed file names joined with ", " (empty unless failed).
    QString failure() const { return m_failure; }
    // The face families a file provided, or none when it failed.
    const QSet<QString> *families(QHFontFamily family, bool italic) const;

private:
    State m_state = State::notAttempted;
    QString m_failure;
    std::map<Key, QSet<QString>> m_families;
};

} // namespace qh
