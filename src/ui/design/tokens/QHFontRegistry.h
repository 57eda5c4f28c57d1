#pragma once

#include <QSet>
#include <QString>

#include <map>

namespace qh {

// The application's typefaces. `rounded` is the sans with rounded ends (Nunito), upright only.
enum class QHFontFamily { figtree, garamond, rounded };

// Registers the bundled font files with the process. Each of the five files is a collection of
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
    // The file names (without extension) in registration order; none for an italic the
    // typeface does not have.
    static QString fileName(QHFontFamily family, bool italic);

    // The design environment's (defined with it).
    static QHFontRegistry &shared();
    // Registers the shared registry from the bundled folder; the program entry calls it.
    static void registerBundledFonts();

    // Registers the five files found in `directory` (as "<name>.ttc"), once: a second call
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
