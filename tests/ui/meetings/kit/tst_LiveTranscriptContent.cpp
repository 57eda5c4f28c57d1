/*
 * Checks the transcript that grows during a meeting: how lines are grouped into runs by side, how
 * bubbles round their corners, and what happens to shown bubbles when lines arrive. Each update
 * hands setLines() the whole list, and the widget matches lines to bubbles by id. Bubbles for
 * known ids must stay the same objects, so that selection, focus and highlight survive. Helpers
 * build the lists from short strings of letters, where a longer string with the same start stands
 * for the same transcript with lines added.
 */
#include "ui/meetings/kit/LiveTranscriptContent.h"
#include "ui/meetings/kit/SelectableText.h"
#include "../people/FakePasteboard.h"
#include "keeping/KeepCheck.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace qh;
using Line = MeetingLiveTranscript::Line;

namespace {

// "UUTU": one line per letter, U for the user, T for them.
std::vector<Line> linesOf(const QString &sides, const QString &prefix = QStringLiteral("l"))
{
    // Ids are the prefix plus the position, so "UUT" gives l0, l1 and l2, starting at 0, 5 and 10
    // s. The same prefix repeats the ids and another prefix makes every line a new one.
    std::vector<Line> lines;
    for (qsizetype i = 0; i < sides.size(); ++i)
        lines.push_back({prefix + QString::number(i), sides.at(i) == QLatin1Char('U'), double(i * 5),
                         QStringLiteral("words %1").arg(i)});
    return lines;
}

// Sums up runs as text that is easy to compare: "UUTU" becomes "You2 Them1 You1", each number
// being the lines in that run.
QString shape(const std::vector<LiveTranscriptRun> &runs)
{
    QStringList parts;
    for (const auto &run : runs)
        parts << QString(run.isUser ? QStringLiteral("You") : QStringLiteral("Them")) + QString::number(run.lines.size());
    return parts.join(QLatin1Char(' '));
}

// The transcript during a meeting: a new line of either side while a bubble's words are
// selected or have the keyboard.
const QList<keep_check::Row> &transcriptKeeping()
{
    // Kept for the whole run, so row numbers stay valid between keeping_data() and keeping(). Each
    // row builds its widgets only when its function is called.
    static const QList<keep_check::Row> table{
        {"live transcript", "a new line of the same side", [] {
             auto *content = new LiveTranscriptContent;
             content->setLines(linesOf(QStringLiteral("UUT")));
             keep_check::Scene scene;
             scene.root = keep_check::window(content, {500, 400});
             // "l1" ends the user's run, and the added line extends the run after it, so the
             // bubble in use is not next to the change.
             QWidget *bubble = content->bubble(QStringLiteral("l1"));
             // Stays null when the bubble is missing, rather than calling findChild() on a null
             // pointer.
             scene.focused = bubble ? bubble->findChild<QLabel *>() : nullptr;
             scene.selectable = scene.focused;
             scene.publish = [content] { content->setLines(linesOf(QStringLiteral("UUTT"))); };
             return scene;
         }},
        {"live transcript", "a new line of the other side", [] {
             auto *content = new LiveTranscriptContent;
             content->setLines(linesOf(QStringLiteral("UUT")));
             keep_check::Scene scene;
             scene.root = keep_check::window(content, {500, 400});
             // "l2" is the last bubble shown, and the added line opens a new run right after it.
             QWidget *bubble = content->bubble(QStringLiteral("l2"));
             scene.focused = bubble ? bubble->findChild<QLabel *>() : nullptr;
             scene.selectable = scene.focused;
             scene.publish = [content] { content->setLines(linesOf(QStringLiteral("UUTU"))); };
             return scene;
         }},
    };
    return table;
}

} // namespace

class tst_LiveTranscriptContent : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runs_data()
    {
        QTest::addColumn<QString>("sides");
        QTest::addColumn<QString>("runs");
        QTest::newRow("none") << "" << "";
        QTest::newRow("you you them you") << "UUTU" << "You2 Them1 You1";
        QTest::newRow("one side") << "TTT" << "Them3";
        QTest::newRow("alternating") << "UTUT" << "You1 Them1 You1 Them1";
    }
    void runs()
    {
        QFETCH(QString, sides);
        QFETCH(QString, runs);
        const auto built = LiveTranscriptRun::build(linesOf(sides));
        QCOMPARE(shape(built), runs);
        // front() must not be called on an empty vector, which is what the "none" row produces. A
        // run takes its id from its first line.
        if (!built.empty())
            QCOMPARE(built.front().id(), QStringLiteral("l0"));
    }

    void corners_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("topLeft");
        QTest::addColumn<double>("bottomLeft");
        QTest::newRow("alone") << 0 << 1 << 12.0 << 12.0;
        // On the left, 12 marks the outer ends of a run and 4 the corners where two of its bubbles
        // meet. A single bubble is both first and last, so it has 12 twice.
        QTest::newRow("first of three") << 0 << 3 << 12.0 << 4.0;
        QTest::newRow("middle of three") << 1 << 3 << 4.0 << 4.0;
        QTest::newRow("last of three") << 2 << 3 << 4.0 << 12.0;
    }
    void corners()
    {
        QFETCH(int, index);
        QFETCH(int, count);
        QFETCH(double, topLeft);
        QFETCH(double, bottomLeft);
        const QHCornerRadii radii = LiveTranscriptRun::bubbleCorners(index, count);
        QCOMPARE(radii.topLeft, topLeft);
        QCOMPARE(radii.bottomLeft, bottomLeft);
        // The right corners are the same at every position in the run.
        QCOMPARE(radii.topRight, 12.0);
        QCOMPARE(radii.bottomRight, 12.0);
    }

    void placeholderUntilTheFirstLine()
    {
        LiveTranscriptContent content;
        QSignalSpy newLines(&content, &LiveTranscriptContent::newLines);
        QVERIFY(content.showsPlaceholder());
        // The end anchor is there before any line, so it can be found even while the placeholder
        // shows.
        QCOMPARE(content.endAnchor()->objectName(), QStringLiteral("live-transcript-end"));
        content.setLines(linesOf(QStringLiteral("U")));
        QVERIFY(!content.showsPlaceholder());
        QCOMPARE(newLines.size(), 1);
        QVERIFY(content.bubble(QStringLiteral("l0")));
    }

    void sameCountOfOtherLinesIsNoNews()
    {
        LiveTranscriptContent content;
        content.setLines(linesOf(QStringLiteral("UT")));
        QSignalSpy newLines(&content, &LiveTranscriptContent::newLines);
        content.setLines(linesOf(QStringLiteral("TU"), QStringLiteral("m")));
        // Both lines were replaced, but their number stayed at two, so no new line is announced.
        // The bubbles still follow the ids: m1 has one and l1 has lost its own.
        QCOMPARE(newLines.size(), 0);
        QVERIFY(content.bubble(QStringLiteral("m1")));
        QVERIFY(!content.bubble(QStringLiteral("l1")));
    }

    // A new line, of either side, leaves the bubbles already shown in place: a selection in one
    // and the focus there outlive it. A refined line keeps its bubble and shows its new words.
    void newLinesLeaveTheShownBubblesAlone_data()
    {
        QTest::addColumn<QString>("next");
        QTest::newRow("the same side goes on") << "UUTT";
        QTest::newRow("the other side answers") << "UUTU";
    }
    void newLinesLeaveTheShownBubblesAlone()
    {
        QFETCH(QString, next);
        QWidget window;
        auto *content = new LiveTranscriptContent(nullptr, &window);
        content->setLines(linesOf(QStringLiteral("UUT")));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Guarded pointers turn null when their widget is deleted, which is how the test later
        // tells a kept bubble from one that was rebuilt.
        QPointer<QWidget> bubble = content->bubble(QStringLiteral("l1"));
        QPointer<QWidget> last = content->bubble(QStringLiteral("l2"));
        QVERIFY(bubble && last);
        QPointer<QLabel> words = bubble->findChild<QLabel *>();
        QVERIFY(words);
        words->setFocus(Qt::OtherFocusReason);
        words->setSelection(0, 5);
        // The first five characters of "words 1". Had the label been rebuilt or its text set anew,
        // the selection would be gone.
        QCOMPARE(words->selectedText(), QStringLiteral("words"));

        content->setLines(linesOf(next));
        // Widgets dropped with deleteLater() are destroyed now. Without this, a discarded bubble
        // would still be alive and the guarded pointers would prove nothing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(bubble && last && words);
        QCOMPARE(content->bubble(QStringLiteral("l1")), bubble.data());
        QCOMPARE(words->selectedText(), QStringLiteral("words"));
        // Asks the window which child holds its focus, which works even if the window is not the
        // active one on the desktop.
        QCOMPARE(window.focusWidget(), words.data());
        // "UUTT" gives two runs and "UUTU" three, so the added line must have joined or opened a
        // run as its side requires.
        QCOMPARE(content->runCount(), int(LiveTranscriptRun::build(linesOf(next)).size()));
        QVERIFY(content->bubble(QStringLiteral("l3")));

        auto refined = linesOf(next);
        // Only the text changes; the line keeps the id l2. Its bubble must therefore be the same
        // object with new words, and the selection in l1 must remain.
        refined[2].text = QStringLiteral("refined words");
        content->setLines(refined);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(last);
        QCOMPARE(last->findChild<SelectableText *>()->plainText(), QStringLiteral("refined words"));
        QCOMPARE(words->selectedText(), QStringLiteral("words"));
    }

    // A bubble's words go out through the application's clipboard, which ends a dictation's loan
    // of it first, and wrap on the bubble's own 22-point lines.
    void bubbleWordsCopyAndWrapInTheirStyle()
    {
        // Declared before the window, so it is still there when the content that was given its
        // address is destroyed.
        test::FakePasteboard clipboard;
        QWidget window;
        auto *content = new LiveTranscriptContent(nullptr, &window, &clipboard);
        auto lines = linesOf(QStringLiteral("U"));
        lines[0].text = QStringLiteral("we ship the first build on friday and the second one a week after that");
        content->setLines(lines);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *words = content->bubble(QStringLiteral("l0"))->findChild<QLabel *>();
        QVERIFY(words);
        words->setFocus(Qt::OtherFocusReason);
        // Seven characters from the start are "we ship", the text expected on the clipboard after
        // the copy.
        words->setSelection(0, 7);
        QTest::keyClick(words, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard.text, std::optional<QString>(QStringLiteral("we ship")));

        const QFontMetricsF metrics(words->font());
        // The text is about four times as long as this phrase, so at the phrase's width it has to
        // take at least three lines.
        const int wrapped = words->heightForWidth(int(metrics.horizontalAdvance(QStringLiteral("we ship the first"))));
        // The height must be a whole number of 22-point lines, with one point allowed for
        // rounding: 66 or 67 passes for three lines, 68 does not.
        QVERIFY2(wrapped >= 3 * 22 && wrapped % 22 <= 1, qPrintable(QString::number(wrapped)));
    }

    // The placeholder and the side labels keep their 20-point lines when they wrap: in a narrow
    // notepad the placeholder takes several.
    void wrappedTextsKeepTheirLineHeight()
    {
        LiveTranscriptContent content;
        // The placeholder, 16 points of spacing, the 1-point end anchor.
        const int placeholder = content.heightForWidth(160) - 16 - 1;
        // The same test with lines of 20: three of them may measure 60 or 61, but not 62.
        QVERIFY2(placeholder >= 3 * 20 && placeholder % 20 <= 1, qPrintable(QString::number(placeholder)));
    }

    void keeping_data() { keep_check::addRows(transcriptKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(transcriptKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void highlighting()
    {
        LiveTranscriptContent content;
        content.setLines(linesOf(QStringLiteral("UUT")));
        QCOMPARE(content.highlightedBubble(), std::optional<QString>());
        content.setHighlighted(QStringLiteral("nowhere"));
        // An id without a bubble highlights nothing, and the query says so instead of returning
        // the unknown id.
        QCOMPARE(content.highlightedBubble(), std::optional<QString>());
        content.setHighlighted(QStringLiteral("l1"));
        QCOMPARE(content.highlightedBubble(), std::optional<QString>(QStringLiteral("l1")));
        // It survives the transcript publishing more lines.
        content.setLines(linesOf(QStringLiteral("UUTT")));
        // The update carried the whole list again, with l1 still in it, so the highlight has to
        // stay on that line without being set a second time.
        QCOMPARE(content.highlightedBubble(), std::optional<QString>(QStringLiteral("l1")));
    }
};

QTEST_MAIN(tst_LiveTranscriptContent)
#include "tst_LiveTranscriptContent.moc"
