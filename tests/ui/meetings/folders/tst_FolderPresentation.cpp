/*
 * Checks the folder helpers that turn lists and text into what the interface shows: icon search,
 * arrow movement over its matches, folder filtering, name shortening, name validation and
 * trimming. Most tests come in pairs, where a _data slot fills a table and the slot of the same
 * name runs once per row. The highlight tests feed the result of iconMatches into movedHighlight,
 * so they also depend on the order of the icons. No widgets or stores are involved.
 */
#include "ui/meetings/folders/FolderPresentation.h"

#include <QTest>

using namespace qh;
using namespace qh::folders;

namespace {

QStringList names(const std::vector<FolderIcon> &icons)
{
    QStringList out;
    for (const FolderIcon icon : icons)
        out << folderIconName(icon);
    return out;
}

MeetingFolder named(const QString &name)
{
    MeetingFolder f;
    f.id = QUuid::createUuid();
    f.name = name;
    return f;
}

} // namespace

// addColumn and QFETCH pass values through Qt's meta-type system, so the optional is declared to
// it, at global scope and ahead of its first use.
Q_DECLARE_METATYPE(std::optional<FolderIcon>)

class tst_FolderPresentation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest runs this before the first test, so code that reads the default locale sees US English
    // on every machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void iconSearch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("capitals") << "PEOPLE" << QStringList{"users"};
        QTest::newRow("accent folded") << "café" << QStringList{"coffee"};
        QTest::newRow("keyword with a colon") << "1:1" << QStringList{"user"};
        QTest::newRow("space matches at a term's start") << "one on" << QStringList{"user"};
        // The same two words swapped find nothing: a query is not split into words that match
        // separately.
        QTest::newRow("words out of order") << "on one" << QStringList{};
        QTest::newRow("word inside a term") << "ideas" << QStringList{"lightbulb"};
        // List comparison is order-sensitive, so this row also fixes the order of the matches,
        // which highlightOverMatches counts on.
        QTest::newRow("de") << "de" << QStringList{"lightbulb", "handshake", "presentation", "code", "terminal", "palette", "pen"};
        QTest::newRow("DES") << "DES" << QStringList{"code", "palette", "pen"};
        QTest::newRow("trimmed") << "  rocket \n" << QStringList{"rocket"};
    }
    void iconSearch()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        QCOMPARE(names(iconMatches(query)), expected);
    }

    void blankQueryShowsEveryIcon()
    {
        QCOMPARE(iconMatches(QStringLiteral("   ")).size(), size_t(32));
        QCOMPARE(iconMatches(QString()).front(), FolderIcon::Folder);
    }

    void highlightMoves_data()
    {
        QTest::addColumn<std::optional<FolderIcon>>("highlighted");
        QTest::addColumn<std::optional<FolderIcon>>("selected");
        QTest::addColumn<int>("step");
        QTest::addColumn<std::optional<FolderIcon>>("expected");
        // A streamed value must have exactly the column's type, so a bare std::nullopt would not
        // do; the wrapped icons below follow the same rule.
        const std::optional<FolderIcon> none;
        // With neither a highlight nor a selection, counting starts at index 0, so a step of 1
        // lands on index 1, Briefcase.
        QTest::newRow("right from nothing starts after folder") << none << none << 1 << std::optional(FolderIcon::Briefcase);
        QTest::newRow("right from the selected icon") << none << std::optional(FolderIcon::Rocket) << 1
                                                      << std::optional(FolderIcon::Target);
        QTest::newRow("left at folder stays") << none << none << -1 << std::optional(FolderIcon::Folder);
        // A step of 8 is one grid row. From the first row, minus 8 would fall below 0 and stops at
        // the first icon instead of wrapping.
        QTest::newRow("up from the first row") << std::optional(FolderIcon::Target) << none << -8 << std::optional(FolderIcon::Folder);
        QTest::newRow("down from the last row") << std::optional(FolderIcon::Music) << none << 8 << std::optional(FolderIcon::Home);
        QTest::newRow("down one row") << std::optional(FolderIcon::Users) << none << 8 << std::optional(FolderIcon::Money);
    }
    void highlightMoves()
    {
        QFETCH(std::optional<FolderIcon>, highlighted);
        QFETCH(std::optional<FolderIcon>, selected);
        QFETCH(int, step);
        QFETCH(std::optional<FolderIcon>, expected);
        QCOMPARE(movedHighlight(iconMatches(QString()), highlighted, selected, step), expected);
    }

    void highlightOverMatches()
    {
        const auto matches = iconMatches(QStringLiteral("de"));
        // A highlight outside the matches counts from the first match.
        QCOMPARE(movedHighlight(matches, FolderIcon::Rocket, std::nullopt, 1), std::optional(FolderIcon::Handshake));
        // Palette is at index 5 of the seven matches; 5 + 8 = 13 is past the end, so the highlight
        // stops at index 6, Pen.
        QCOMPARE(movedHighlight(matches, FolderIcon::Palette, std::nullopt, 8), std::optional(FolderIcon::Pen));
        QCOMPARE(movedHighlight({}, std::nullopt, std::nullopt, 1), std::nullopt);
    }

    void folderFilter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // Taken literally, three spaces would find only the third folder; a blank query filters
        // nothing.
        QTest::newRow("blank shows all, blank names too") << "   " << QStringList{"Café Notes", "Team Notes", "   "};
        QTest::newRow("accents folded") << "cafe" << QStringList{"Café Notes"};
        QTest::newRow("capitals") << "CAFÉ" << QStringList{"Café Notes"};
        QTest::newRow("substring") << "notes" << QStringList{"Café Notes", "Team Notes"};
        QTest::newRow("no match") << "budget" << QStringList{};
    }
    void folderFilter()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        const std::vector<MeetingFolder> all{named(QStringLiteral("Café Notes")), named(QStringLiteral("Team Notes")),
                                             named(QStringLiteral("   "))};
        QStringList got;
        for (const auto &f : filteredFolders(all, query))
            got << f.name;
        QCOMPARE(got, expected);
    }

    void shortenedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("14 whole") << "Fourteen chars" << "Fourteen chars";
        // The first 14 characters stay and the ellipsis comes on top of them, so the result is 15
        // long.
        QTest::newRow("15 cut") << "Fifteen chars!!" << "Fifteen chars!…";
        // Each emoji is five UTF-16 units, 70 in all, yet the 14 count as 14 characters and stay
        // whole.
        QTest::newRow("emoji counts once") << QString::fromUtf8("👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻")
                                           << QString::fromUtf8("👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻");
        QTest::newRow("accent composed of two units") << QString::fromUtf8("Cafe\u0301 1234567890!") << QString::fromUtf8("Cafe\u0301 123456789…");
    }
    void shortenedNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(shortenedName(name), expected);
    }

    void canSave_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("expected");
        QTest::newRow("blank") << " \n\t " << false;
        QTest::newRow("200") << QString(200, QLatin1Char('a')) << true;
        QTest::newRow("201") << QString(201, QLatin1Char('a')) << false;
        // Length is measured before trimming: 198 + 3 = 201 is over the limit, although the
        // trimmed name would fit.
        QTest::newRow("198 and three spaces") << QString(198, QLatin1Char('a')) + QStringLiteral("   ") << false;
        // These are 400 UTF-16 units, so the limit of 200 does not count units.
        QTest::newRow("200 emoji") << QString::fromUtf8("🙂").repeated(200) << true;
    }
    void canSave()
    {
        QFETCH(QString, name);
        QFETCH(bool, expected);
        QCOMPARE(canSaveName(name), expected);
    }

    void prefillKeepsLineBreaks()
    {
        QCOMPARE(trimmedSpacesAndTabs(QStringLiteral("  Weekly sync  ")), QStringLiteral("Weekly sync"));
        // Trimming stops at the line break: the tab and the last space go, the newline stays.
        QCOMPARE(trimmedSpacesAndTabs(QStringLiteral("\tA\n ")), QStringLiteral("A\n"));
    }
};

QTEST_MAIN(tst_FolderPresentation)
#include "tst_FolderPresentation.moc"
