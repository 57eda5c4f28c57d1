/*
 * Turns lists of cited sources into rows of time pills and checks what comes out: which sources
 * get a pill, its label, tooltip and spoken name, and how it answers the pointer. The rules are
 * called directly with a lookup that maps a source string to a line or to nothing; the widgets are
 * built on the same kind of lookup, then rendered, clicked or sent events. Motion cases sit in one
 * static table, which a data slot registers and its test slot reads back by row number.
 */
#include "ui/meetings/kit/CitationPills.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/controls/QHHoverTracker.h"

#include <QEnterEvent>
#include <QHoverEvent>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include "motion/MotionCheck.h"

using namespace qh;
namespace rules = qh::CitationPillRules;

namespace {

// Only speaker "S1" gets a name here, and it comes in through the edits. The lines in these tests
// are all spoken by "S1", so passing these names or a null pointer decides whether "Maria"
// appears.
MeetingSpeakerNames namesWithMaria()
{
    MeetingEdits edits;
    edits.speakerNames.insert(QStringLiteral("S1"), QStringLiteral("Maria"));
    return MeetingSpeakerNames(std::nullopt, edits, std::nullopt, MeetingSpeakerNames::Labels::standard(), {});
}

// Sources "a".."g" start at 10, 20, ... seconds; "b" resolves to nothing.
MeetingCitedLineLookup lookupCounting(QStringList *asked)
{
    // The list is captured by pointer, so it must outlive the lookup. Each source is noted before
    // the result is chosen, which is why "b" counts as asked although it yields nothing.
    return [asked](const QString &source) -> std::optional<MeetingCitedLine> {
        asked->append(source);
        if (source == QLatin1String("b"))
            return std::nullopt;
        // "a" gives 10 * 1 = 10 s and "c" gives 10 * 3 = 30 s. The first character is read
        // unchecked, so a source must not be empty.
        const double start = 10.0 * (source.at(0).unicode() - 'a' + 1);
        return MeetingCitedLine{QStringLiteral("S1"), start, QStringLiteral("We ship on Friday.")};
    };
}

// A citation pill alone in a window, at rest or hovered; the change is the pointer's.
motion_check::Scene pillScene(bool hovered, bool hover)
{
    auto *pill = new CitationPillButton(QStringLiteral("03:12"));
    motion_check::Scene scene;
    scene.root = motion_check::window(pill, {120, 60});
    scene.moves = pill;
    // For the pointer leaving, the pill must already be at its full hover size. The wait runs the
    // event loop until the growth stops, so that the change sets off the way back and nothing
    // else.
    if (hovered) {
        pill->hoverTracker()->setHovered(true);
        (void)QTest::qWaitFor([pill] { return !pill->scaleAnimator()->isRunning(); });
    }
    // The change runs after this function has returned. The guarded pointer turns null if the pill
    // is destroyed first, and the change then does nothing.
    QPointer<CitationPillButton> shown = pill;
    scene.change = [shown, hover] {
        if (shown)
            shown->hoverTracker()->setHovered(hover);
    };
    return scene;
}

const QList<motion_check::Row> &pillMotion()
{
    using motion_check::Row;
    // Built on the first call and kept, so a row number handed out by motion_data() still means
    // the same row in motion(). The rows hold functions rather than scenes, so filling the table
    // creates no widget.
    static const QList<Row> table{
        {"citation pill", "the pointer enters", QHMotion::spring150(), "the fill, growing to 103 %", QHReducedMotion::Fade,
         [] { return pillScene(false, true); }},
        {"citation pill", "the pointer leaves", QHMotion::spring150(), "the fill, back to 100 %", QHReducedMotion::Fade,
         [] { return pillScene(true, false); }},
    };
    return table;
}

QPoint pointIn(const QWidget &pill, const QString &where)
{
    // One pixel in from each edge: inside the widget, but outside the capsule's rounded end.
    if (where == QLatin1String("corner"))
        return {1, 1};
    // The last pixel is at width - 1 and height - 1; the full width and height would already lie
    // outside the widget.
    if (where == QLatin1String("far corner"))
        return {pill.width() - 1, pill.height() - 1};
    // Any other word ends up here, not just "middle", so a misspelt place name would quietly test
    // the centre.
    return {pill.width() / 2, pill.height() / 2};
}

} // namespace

class tst_CitationPills : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void motion_data() { motion_check::addRows(pillMotion()); }
    void motion()
    {
        QFETCH(int, row);
        // The check answers with a description of what went wrong, empty when nothing did, and
        // that text becomes the failure message.
        const QString fault = motion_check::check(pillMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Qt Test runs this before the first test, so whatever reads the default locale later gets US
    // English on every machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void atMostFiveSourcesAndUnresolvedSkipped()
    {
        QStringList asked;
        // The limit of five applies to the sources looked up, not to the pills made. Seven are
        // offered, "a" to "e" are asked, "b" fails, and four pills remain: "f" is not fetched to
        // fill the gap.
        const auto pills = rules::pills({"a", "b", "c", "d", "e", "f", "g"}, lookupCounting(&asked), nullptr);
        QCOMPARE(asked, (QStringList{"a", "b", "c", "d", "e"}));
        QStringList shown;
        for (const auto &pill : pills)
            shown << pill.source;
        QCOMPARE(shown, (QStringList{"a", "c", "d", "e"}));
        QCOMPARE(pills.front().label, QStringLiteral("00:10"));
        // No names were passed, so the speaker is spoken of as "Someone".
        QCOMPARE(pills.front().accessibleName, QStringLiteral("Someone at 00:10"));
    }

    void noneResolvableIsEmpty()
    {
        MeetingCitationPills row({"x"}, [](const QString &) { return std::optional<MeetingCitedLine>(); }, std::nullopt);
        QVERIFY(row.buttons().isEmpty());
        // A row without pills asks for no width at all, not even for margins.
        QCOMPARE(row.sizeHint().width(), 0);
    }

    // The capsules stand 4 apart, however much room each button keeps for its capsule's growth
    // under the pointer: read off the painted row at rest, along its middle line.
    void pillsStandFourApart_data()
    {
        QTest::addColumn<QList<double>>("starts");
        QTest::newRow("short labels") << QList<double>{10, 20, 30};
        QTest::newRow("an hour's label beside short ones") << QList<double>{10, 3600, 20};
        // 36000 s is ten hours, which needs a wider label than 10 s or one hour.
        QTest::newRow("long labels") << QList<double>{36000, 36001};
    }
    void pillsStandFourApart()
    {
        QFETCH(QList<double>, starts);
        QStringList sources;
        // The sources are named "0", "1" and so on, so the lookup below can turn each back into
        // its index in the list of starts.
        for (int i = 0; i < starts.size(); ++i)
            sources << QString::number(i);
        MeetingCitationPills row(sources, [&starts](const QString &source) -> std::optional<MeetingCitedLine> {
            return MeetingCitedLine{QStringLiteral("S1"), starts.at(source.toInt()), QStringLiteral("words")};
        }, std::nullopt);
        row.resize(row.sizeHint());
        QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
        // At a ratio of 1 an image column is one point wide, so counted columns can be compared
        // with the spacing in points.
        image.setDevicePixelRatio(1);
        image.fill(Qt::transparent);
        // Only the children are drawn, without the window background. Whatever no pill covers
        // stays transparent, and the alpha value alone tells pill from gap.
        row.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const int y = image.height() / 2;
        QList<int> gaps;
        int clear = 0;
        bool inPill = false;
        for (int x = 0; x < image.width(); ++x) {
            const bool painted = qAlpha(image.pixel(x, y)) > 0;
            // A gap counts when a painted column ends it. With columns 2 to 9 painted and 10 to 13
            // clear, x = 14 finds clear = 4 and notes 4. At x = 2, clear is 2 as well, so x >
            // clear fails and the left margin is not taken for a gap. The right margin has no
            // painted column after it and never counts.
            if (painted && !inPill && clear > 0 && x > clear)
                gaps << clear;
            if (painted)
                clear = 0;
            else
                ++clear;
            inPill = painted;
        }
        // Pills that touch or go unpainted would give too few gaps, so the count is checked before
        // the sizes.
        QCOMPARE(gaps.size(), starts.size() - 1);
        // The capsules' edges fall between pixels: 4 points of gap leave 3 or 4 clear columns.
        for (const int gap : std::as_const(gaps))
            QVERIFY2(gap >= 3 && gap <= 4, qPrintable(QStringLiteral("%1 clear columns between two pills").arg(gap)));
    }

    void labels_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<QString>("label");
        // Fractions are dropped, not rounded: 59.9 s stays at 00:59. The hour appears from 3600 s
        // on, and a time below zero reads as zero.
        QTest::newRow("59.9 s") << 59.9 << "00:59";
        QTest::newRow("3599 s") << 3599.0 << "59:59";
        QTest::newRow("an hour") << 3600.0 << "1:00:00";
        QTest::newRow("negative") << -4.0 << "00:00";
    }
    void labels()
    {
        QFETCH(double, start);
        QFETCH(QString, label);
        // The lookup ignores which source it is asked for, so the start time is all that varies
        // between rows.
        const auto pills = rules::pills({"a"}, [start](const QString &) { return std::optional(MeetingCitedLine{"S1", start, "x"}); }, nullptr);
        QCOMPARE(pills.at(0).label, label);
    }

    void tooltips_data()
    {
        QTest::addColumn<QString>("words");
        QTest::addColumn<bool>("withNames");
        QTest::addColumn<QString>("tooltip");
        const QString x140(140, QLatin1Char('x'));
        const QString x141(141, QLatin1Char('x'));
        // One visible character made of two code points, the hand and its skin tone, which take
        // four UTF-16 units.
        const QString thumb = QStringLiteral("👍🏽");
        QTest::newRow("140 quoted whole") << x140 << true << "Maria: \u201C" + x140 + "\u201D";
        QTest::newRow("141 cut") << x141 << true << "Maria: \u201C" + x140 + "\u2026\u201D";
        // Without names the words come back bare: no speaker, no quotation marks and no cut at
        // 140.
        QTest::newRow("no names, all of it") << x141 << false << x141;
        QTest::newRow("empty without names") << QString() << false << "";
        // The limit counts characters: 140 emoji are 560 units and stay whole.
        QTest::newRow("140 emoji whole") << thumb.repeated(140) << true << "Maria: \u201C" + thumb.repeated(140) + "\u201D";
        // 139 letters, the emoji and "y" make 141 characters, so the cut falls after the emoji.
        // Counted in units, 140 would fall inside it and leave half a character.
        QTest::newRow("emoji at the cut kept whole")
            << (x140.left(139) + thumb + QStringLiteral("y")) << true << "Maria: \u201C" + x140.left(139) + thumb + "\u2026\u201D";
        // A flag is a pair of regional letters. The first flag is character 140 and stays whole;
        // the second is character 141 and goes.
        QTest::newRow("flag at the cut kept whole")
            << (x140.left(139) + QStringLiteral("🇫🇷🇫🇷")) << true
            << "Maria: \u201C" + x140.left(139) + QStringLiteral("🇫🇷") + "\u2026\u201D";
    }
    void tooltips()
    {
        QFETCH(QString, words);
        QFETCH(bool, withNames);
        QFETCH(QString, tooltip);
        const MeetingSpeakerNames names = namesWithMaria();
        const MeetingCitedLine line{"S1", 3, words};
        QCOMPARE(rules::tooltip(line, withNames ? &names : nullptr), tooltip);
    }

    void spokenNameUsesTheSpeaker()
    {
        const MeetingSpeakerNames names = namesWithMaria();
        // 192 s is 3 * 60 + 12, hence 03:12. The line's words are empty, which must not affect the
        // spoken name.
        const auto pills = rules::pills({"c"}, [](const QString &) { return std::optional(MeetingCitedLine{"S1", 192, ""}); }, &names);
        QCOMPARE(pills.at(0).accessibleName, QStringLiteral("Maria at 03:12"));
    }

    void clickCitesItsOwnSource()
    {
        QStringList asked;
        MeetingCitationPills row({"a", "b", "c"}, lookupCounting(&asked), namesWithMaria());
        QSignalSpy cited(&row, &MeetingCitationPills::cited);
        // "b" resolves to nothing, so positions in the row and in the source list differ: button 1
        // stands for "c", while source 1 is "b". The click below therefore shows that a button
        // carries its own source rather than its position.
        QCOMPARE(row.buttons().size(), 2);
        row.buttons().at(1)->click();
        QCOMPARE(cited.size(), 1);
        QCOMPARE(cited.at(0).at(0).toString(), QStringLiteral("c"));
        QCOMPARE(row.buttons().at(1)->accessibleDescription(), QStringLiteral("Shows it in the transcript"));
    }

    // The widget keeps room around the pill for its growth: a click there, beyond the capsule,
    // reaches nothing, and the pointer there lights nothing (nor shows the hand) either.
    void takesClicksOnThePillAlone_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("clicks");
        QTest::newRow("the middle") << QStringLiteral("middle") << true;
        QTest::newRow("the widget's top-left corner") << QStringLiteral("corner") << false;
        QTest::newRow("the widget's bottom-right corner") << QStringLiteral("far corner") << false;
    }
    void takesClicksOnThePillAlone()
    {
        QFETCH(QString, where);
        QFETCH(bool, clicks);
        CitationPillButton pill(QStringLiteral("03:12"));
        pill.resize(pill.sizeHint());
        pill.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pill));
        int clicked = 0;
        connect(&pill, &QAbstractButton::clicked, this, [&] { ++clicked; });
        QTest::mouseClick(&pill, Qt::LeftButton, {}, pointIn(pill, where)); // (0, 0) is the middle to QTest
        QCOMPARE(clicked, clicks ? 1 : 0);
    }

    void hoversOnThePillAlone_data()
    {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<bool>("hovered");
        QTest::newRow("into the middle") << QStringList{"middle"} << true;
        QTest::newRow("into the top-left corner") << QStringList{"corner"} << false;
        // The pointer leaves the capsule but not the widget, so no leave event comes. The hover
        // has to end on a move alone.
        QTest::newRow("middle, then the bottom-right corner") << QStringList{"middle", "far corner"} << false;
        QTest::newRow("corner, then the middle") << QStringList{"corner", "middle"} << true;
    }
    void hoversOnThePillAlone()
    {
        QFETCH(QStringList, path);
        QFETCH(bool, hovered);
        CitationPillButton pill(QStringLiteral("03:12"));
        pill.resize(pill.sizeHint());
        // The pointer comes in at the path's first point and moves on inside.
        const QPoint first = pointIn(pill, path.first());
        // The pill is its own window here, so its local and window positions are the same point.
        // Events are sent straight to it, and it need not be shown.
        QEnterEvent enter(first, first, pill.mapToGlobal(first));
        QCoreApplication::sendEvent(&pill, &enter);
        // The enter event used up the first point, so moves start at the second, each with the
        // point before it as the old position. A path of one point sends no move.
        for (qsizetype i = 1; i < path.size(); ++i) {
            const QPoint at = pointIn(pill, path[i]);
            QHoverEvent move(QEvent::HoverMove, at, pill.mapToGlobal(at), pointIn(pill, path[i - 1]));
            QCoreApplication::sendEvent(&pill, &move);
        }
        QCOMPARE(pill.isHovered(), hovered);
    }

    void hoverGrowsThePill()
    {
        // Declared before the pill, so it is destroyed after it and the pill never outlives its
        // clock.
        ManualClock clock;
        CitationPillButton pill(QStringLiteral("03:12"), nullptr, clock);
        QCOMPARE(pill.scale(), 1.0);
        pill.hoverTracker()->setHovered(true);
        // Two seconds are enough for the growth to settle. No event loop runs here, so the tick is
        // called by hand, and the scale must then be the final 1.03.
        clock.advance(2s);
        pill.scaleAnimator()->tick();
        QCOMPARE(pill.scale(), 1.03);
    }
};

// The macro supplies main() with an application object, which widgets need. The include after it
// brings in the generated meta-object code, because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(tst_CitationPills)
#include "tst_CitationPills.moc"
