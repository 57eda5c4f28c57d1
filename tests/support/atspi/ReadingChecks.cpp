#include "atspi/ReadingChecks.h"

#include <QHash>
#include <QRegularExpression>

namespace qh::test {

namespace {

QString describe(AtspiAccessible *node)
{
    const QString name = nameOf(node);
    return name.isEmpty() ? roleNameOf(node) : QStringLiteral("%1 \"%2\"").arg(roleNameOf(node), name);
}

// An element that only carries words: a label, a text, a heading, with nothing inside it.
bool isWordsOnly(const Heard &h)
{
    static const QStringList roles{QStringLiteral("label"),   QStringLiteral("static"),    QStringLiteral("text"),
                                   QStringLiteral("heading"), QStringLiteral("paragraph"), QStringLiteral("caption")};
    return h.children == 0 && !h.focusable && roles.contains(h.role);
}

// What names a window, a dialog or an alert is its title, which its heading shows: a reader
// announces the one as it opens and reads the other in it. Neither is text heard twice.
bool namedByItsTitle(const Heard &h)
{
    static const QStringList roles{QStringLiteral("dialog"), QStringLiteral("alert"), QStringLiteral("window"),
                                   QStringLiteral("frame"), QStringLiteral("file chooser")};
    return roles.contains(h.role);
}

} // namespace

// The roles of elements that a user presses, picks or types into: each needs a name to be told
// apart from the others, focusable or not (a row's hover buttons are pressed over AT-SPI).
bool isControlRole(const QString &role)
{
    static const QStringList roles{
        QStringLiteral("push button"),     QStringLiteral("toggle button"),   QStringLiteral("check box"),
        QStringLiteral("radio button"),    QStringLiteral("combo box"),       QStringLiteral("menu item"),
        QStringLiteral("check menu item"), QStringLiteral("radio menu item"), QStringLiteral("page tab"),
        QStringLiteral("link"),            QStringLiteral("slider"),          QStringLiteral("spin button"),
        QStringLiteral("switch"),          QStringLiteral("entry"),           QStringLiteral("password text"),
        QStringLiteral("list item"),       QStringLiteral("table cell"),
    };
    return roles.contains(role);
}

// Containers that take the keyboard for keys of their own (a scroll area scrolls, a page has
// its shortcuts, a menu or a row of tabs hands the focus on to its items): a reader hears what
// is focused inside them, so they need no name of their own. Every other focusable element is
// heard by its name.
bool isContainerRole(const QString &role)
{
    static const QStringList roles{
        QStringLiteral("filler"),       QStringLiteral("panel"), QStringLiteral("scroll pane"), QStringLiteral("viewport"),
        QStringLiteral("menu"),         QStringLiteral("popup menu"), QStringLiteral("page tab list"),
    };
    return roles.contains(role);
}

// The words a reader says for an element: its name, else its text.
QString wordsOf(const Heard &h)
{
    return (h.name.isEmpty() ? h.text : h.name).trimmed();
}

// Names whose parts were joined with a second stop or a comma after one that ended its sentence:
// "Take notes of this call?. Take Notes", "… it.. Keep Going", "… together., Mar 10".
QStringList joinedPunctuation(const QList<Heard> &heard)
{
    static const QRegularExpression joined(QStringLiteral("[.?!…]\\.|\\.,"));
    QStringList found;
    for (const Heard &h : heard) {
        for (const QString &spoken : {h.name, h.description}) {
            if (joined.match(spoken).hasMatch())
                found << QStringLiteral("%1 \"%2\" joins its parts with doubled punctuation (in %3)").arg(h.role, spoken, h.path);
        }
    }
    return found;
}



// Text a reader hears twice in a row: a name its own description repeats; a words-only element
// inside another that says the other's name again (a notice whose line is its name); or two
// neighbours, one words-only, that say the same (two texts alike, or a placeholder drawn beside
// the field that it describes). Two controls of one name are told apart by what they do, and a
// field is named by the label beside it, so those are not counted.
QStringList heardTwice(const QList<Heard> &heard)
{
    const auto notification = [](const Heard &h) { return h.role == QLatin1String("notification"); };
    QStringList found;
    QHash<int, int> lastChild; // parent → the last child met, in the parent's order
    for (int i = 0; i < heard.size(); ++i) {
        const Heard &h = heard.at(i);
        if (notification(h))
            continue;
        const QString words = wordsOf(h);
        if (!words.isEmpty() && words == h.description.trimmed())
            found << QStringLiteral("%1 \"%2\" is described by its own name (in %3)").arg(h.role, words, h.path);
        if (h.parent < 0)
            continue;
        const Heard &parent = heard.at(h.parent);
        if (!words.isEmpty() && isWordsOnly(h) && !namedByItsTitle(parent) && words == wordsOf(parent))
            found << QStringLiteral("%1 \"%2\" says its parent's name again (in %3)").arg(h.role, words, h.path);
        if (const auto before = lastChild.constFind(h.parent); before != lastChild.constEnd()) {
            const Heard &previous = heard.at(*before);
            const QString previousWords = wordsOf(previous);
            const auto describes = [](const Heard &e, const QString &w) { return !w.isEmpty() && e.description.trimmed() == w; };
            const bool sameText = isWordsOnly(previous) && isWordsOnly(h) && !words.isEmpty() && words == previousWords;
            if (sameText || (isWordsOnly(previous) && describes(h, previousWords)) || (isWordsOnly(h) && describes(previous, words)))
                found << QStringLiteral("%1 \"%2\" and %3 \"%4\" beside it say the same (in %5)")
                             .arg(previous.role, previousWords.isEmpty() ? previous.description : previousWords, h.role,
                                  words.isEmpty() ? h.description : words, h.path);
        }
        lastChild.insert(h.parent, i);
    }
    return found;
}

// A part of a line that reads on into a control beside it on screen is heard alone as a broken
// sentence. The tests read the application in English.
QStringList brokenSentences(const QList<Heard> &heard)
{
    static const QRegularExpression dangling(QStringLiteral("\\b(or|and|the|a|an)$"), QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    for (const Heard &h : heard) {
        if (isWordsOnly(h) && dangling.match(wordsOf(h)).hasMatch())
            found << QStringLiteral("%1 \"%2\" stops in the middle of its sentence (in %3)").arg(h.role, wordsOf(h), h.path);
    }
    return found;
}

// Drawn pictures left in a reader's tree: inside a control a reader presses or picks (a row, a
// button), an element with no children and nothing to say, which a reader going through the
// control's parts stops on and calls by its role alone: an avatar, an application's tile.
QStringList silentLeaves(const QList<Heard> &heard)
{
    static const QStringList roles{QStringLiteral("panel"), QStringLiteral("filler"), QStringLiteral("image"),
                                   QStringLiteral("label"), QStringLiteral("static")};
    QStringList found;
    for (const Heard &h : heard) {
        if (h.parent < 0 || h.children != 0 || !roles.contains(h.role) || !wordsOf(h).isEmpty() || !h.description.trimmed().isEmpty()
            || h.extents.isEmpty())
            continue;
        // A text view's viewport is where its text is, no stop of its own.
        static const QStringList texts{QStringLiteral("text"), QStringLiteral("entry"), QStringLiteral("password text")};
        const Heard &parent = heard.at(h.parent);
        if (texts.contains(parent.role) || namedByItsTitle(parent))
            continue;
        if (isControlRole(parent.role) || (parent.focusable && !isContainerRole(parent.role)))
            found << QStringLiteral("%1 with nothing to say (in %2)").arg(h.role, h.path);
    }
    return found;
}

// Every showing element under `root` (an application, a window); a hidden element's subtree is left
// out, as a screen reader leaves it.
QList<Heard> heardIn(AtspiAccessible *root)
{
    atspi_accessible_clear_cache(root);
    QList<Heard> heard;
    QHash<AtspiAccessible *, QString> paths;
    QHash<AtspiAccessible *, int> places;
    walkTree(
        root,
        [&](AtspiAccessible *node, int depth) {
            if (depth == 0)
                return Visit::Descend;
            const GObjectPtr<AtspiStateSet> states = statesOf(node);
            if (!states || !atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING))
                return Visit::Skip;
            Heard h{roleNameOf(node), nameOf(node), bool(atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSABLE)), {}, {}, {},
                    extentsOf(node)};
            if (h.name.isEmpty() && !atspi_state_set_contains(states.get(), ATSPI_STATE_EDITABLE))
                h.text = textOf(node).value_or(QString());
            if (isControlRole(h.role))
                h.actions = actionNames(node);
            if (gchar *description = atspi_accessible_get_description(node, nullptr)) {
                h.description = QString::fromUtf8(description);
                g_free(description);
            }
            if (const Accessible parent{atspi_accessible_get_parent(node, nullptr)}) {
                h.path = paths.value(parent.get());
                h.parent = places.value(parent.get(), -1);
                if (h.parent >= 0)
                    ++heard[h.parent].children;
            }
            const QString here = h.path.isEmpty() ? describe(node) : h.path + QStringLiteral(" › ") + describe(node);
            paths.insert(node, here);
            places.insert(node, int(heard.size()));
            heard.append(h);
            return Visit::Descend;
        },
        {.nodes = 50000, .children = 5000});
    return heard;
}

QStringList readingFindings(const QList<Heard> &heard)
{
    return joinedPunctuation(heard) + heardTwice(heard) + brokenSentences(heard) + silentLeaves(heard);
}

} // namespace qh::test
