/*
 * Tests the text widget that lays out runs of plain words and mentions, along with the linking of
 * a run to a person. A test hands over a list of runs, then reads the regions, which are the
 * laid-out pieces of mentions, and the hits, which are the interactive children over them. A hit
 * carries a button and an interaction, so a press, the focus or an open picker lasts only as long
 * as its hit is kept when new runs arrive. Several tests therefore set runs twice and compare what
 * was kept. Others compare images, accessibility events or roles before and after a change.
 */
#include "FakePasteboard.h"
#include "PeopleFixture.h"

#include "ui/meetings/people/MeetingMentionButton.h"
#include "ui/meetings/people/MeetingMentionHit.h"
#include "ui/meetings/people/MeetingMentionText.h"

#include "keeping/KeepCheck.h"
#include "design/AccessibilityEvents.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QFocusEvent>
#include <QPainterPath>
#include <QTest>

#include <functional>

using namespace qh;
using namespace qh::test;

namespace {

// A run without a target is plain words: it takes part in the layout but gets neither a region nor
// a hit.
MeetingMentionRun plain(const QString &text)
{
    return {text, std::nullopt, std::nullopt, false, false};
}

// The defaults give a derived mention with a colour index. The last argument marks the mention as
// explicit, which counts as another mention even when the words and the speaker stay the same.
MeetingMentionRun speaker(const QString &text, const QString &id, std::optional<qint64> color = 1, bool isExplicit = false)
{
    return {text, MeetingMentionTarget::forSpeaker(id), color, false, isExplicit};
}

// One fixed style for all the tests; the wrapping test measures with this same font to choose a
// width that forces a line break.
QHTextStyle body()
{
    QHTextStyle s;
    s.spec = QHFontSpec{QHFontFamily::figtree, 15, 400, false, {}};
    s.lineHeight = 20;
    return s;
}

// A callback that refuses each choice. Its presence still matters, because mentions are
// interactive only when there is something to call.
MeetingMentionText::Choose never()
{
    return [](qsizetype, MeetingPerson) -> QCoro::Task<bool> { co_return false; };
}

// A text naming Ana and Bo while a mention of Cy is put in before them: Bo's hit keeps the
// press, its picker and the focus.
struct MentionScene {
    // The document's initialiser opens this meeting, so the meeting has to be declared first.
    PeopleMeeting m;
    std::unique_ptr<MeetingDocument> doc = m.open();
    ManualClock clock;
};

// The table is built once, at the first call. Both the data slot and the test slot read it, so a
// row number handed out by one means the same row in the other. The scenes themselves are made
// when a row's lambda is called.
const QList<keep_check::Row> &mentionKeeping()
{
    static const QList<keep_check::Row> table{
        {"mention text", "a mention is put in before the others", [] {
             auto m = std::make_shared<MentionScene>();
             auto *text = new MeetingMentionText({plain("Met "), speaker("Ana", "S1"), plain(" and "), speaker("Bo", "S2")}, body(),
                                                 {m->doc.get(), {}, &m->clock}, never());
             keep_check::Scene scene;
             // The text's context holds plain pointers into m. Storing the shared pointer in the
             // scene keeps the meeting, the document and the clock alive for as long as the scene
             // is used.
             scene.keep = m;
             scene.root = keep_check::window(text, {400, 120});
             const auto hits = text->hits();
             // Two mentions on one line give two hits, the second being Bo's. If the layout gives
             // another number, bo stays null and the scene reports no open menu. The QPointer also
             // turns null if new runs delete the hit, so the lambdas below do not touch a dead
             // object.
             QPointer<MeetingMentionHit> bo = hits.size() == 2 ? hits.at(1) : nullptr;
             scene.pressed = bo ? bo->button() : nullptr;
             scene.focused = bo ? bo->button() : nullptr;
             scene.openMenu = [bo] {
                 if (bo)
                     bo->interaction().pin(MeetingMentionInteraction::Panel::picker);
                 return bo && bo->interaction().isOpen();
             };
             scene.menuIsOpen = [bo] { return bo && bo->interaction().isOpen(); };
             QPointer<MeetingMentionText> shown = text;
             // Putting Cy in front moves Ana from run 1 to run 2 and Bo from run 3 to run 4. Hits
             // matched by their place in the list would lose Bo's press, focus and picker here.
             scene.publish = [shown] {
                 if (shown)
                     shown->setRuns({speaker("Cy", "S0"), plain(", "), speaker("Ana", "S1"), plain(" and "), speaker("Bo", "S2")});
             };
             return scene;
         }},
    };
    return table;
}

} // namespace

// Where a test has a meeting, a document and a clock, they are declared before the text or the
// window that owns it. The widgets are then destroyed first, while the plain pointers in their
// context are still valid.
class tst_MeetingMentionText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The index wraps round a palette of 12 in both directions: 25 leaves 1 after two rounds, 12
    // starts again at 0, and -1 becomes the last entry, 11. The remainder operator alone would
    // give -1 for the last case.
    void speakerPalette_data()
    {
        QTest::addColumn<qint64>("index");
        QTest::addColumn<int>("entry");
        QTest::newRow("-1") << qint64(-1) << 11;
        QTest::newRow("12") << qint64(12) << 0;
        QTest::newRow("25") << qint64(25) << 1;
    }
    void speakerPalette()
    {
        QFETCH(qint64, index);
        QFETCH(int, entry);
        const auto run = speaker(QStringLiteral("Ana"), QStringLiteral("S1"), index);
        for (auto look : {QHAppearance::light, QHAppearance::dark})
            QCOMPARE(MeetingMentionText::runColor(run, look, Qt::black), speakerColor(entry).resolve(look));
        // A mention without a colour index takes the fallback colour passed in. Above, the black
        // fallback must not come through, since those runs have an index.
        QCOMPARE(MeetingMentionText::runColor(speaker("Ana", "S1", std::nullopt), QHAppearance::light, Qt::magenta), QColor(Qt::magenta));
    }

    void plainTextHasNoHits()
    {
        PeopleMeeting m;
        auto doc = m.open();
        ManualClock clock;
        // A document and a callback are both given, so the empty lists below come from the missing
        // mention alone.
        MeetingMentionText text({plain("Just text")}, body(), {doc.get(), {}, &clock}, never());
        text.resize(300, 40);
        QVERIFY(text.regions().empty());
        QVERIFY(text.hits().empty());
    }

    void withoutDocumentOrChooseMentionsAreNotInteractive()
    {
        PeopleMeeting m;
        auto doc = m.open();
        ManualClock clock;
        const std::vector<MeetingMentionRun> runs{plain("Ask "), speaker("Ana", "S1")};
        // The first text lacks a document and the second lacks a callback; either gap is enough to
        // leave the mention without a hit.
        MeetingMentionText noDocument(runs, body(), {}, never());
        MeetingMentionText noChoose(runs, body(), {doc.get(), {}, &clock});
        for (auto *t : {&noDocument, &noChoose}) {
            t->resize(300, 40);
            // The mention is still laid out as a region, so it can be told from the plain words
            // though it cannot be pressed. It is one region because the short text fits on one
            // line at this width.
            QCOMPARE(t->regions().size(), size_t(1));
            QVERIFY(t->hits().empty());
        }
    }

    void aWrappedMentionHasTwoPieces()
    {
        PeopleMeeting m;
        auto doc = m.open();
        ManualClock clock;
        MeetingMentionText text({plain("Met "), speaker("Annabelle Fitzgerald-Montgomery", "S1"), plain(" and "), speaker("Ana", "S1")},
                                body(), {doc.get(), {}, &clock}, never());
        // The width fits "Met Annabelle " with 4 to spare, so the surname has to go to the next
        // line. Measuring with the text's own font keeps this true whatever font the machine
        // supplies.
        text.resize(int(QFontMetricsF(body().font()).horizontalAdvance(QStringLiteral("Met Annabelle "))) + 4, 200);
        text.show();
        const auto regions = text.regions();
        // Two pieces of the long name and at least one of "Ana". A region's index is that of its
        // run, so both pieces of the long name carry 1, and only the flag tells the first piece
        // from the further one.
        QVERIFY(regions.size() >= 3);
        QCOMPARE(regions.at(0).index, qsizetype(1));
        QVERIFY(regions.at(0).first);
        QCOMPARE(regions.at(1).index, qsizetype(1));
        QVERIFY(!regions.at(1).first);
        QVERIFY(regions.at(1).rect.top() > regions.at(0).rect.top());
        // Two mentions of one person: separate hits; only the first piece is focusable and named.
        const auto hits = text.hits();
        // Each piece gets its own hit, so both lines of the wrapped name can be pressed. The name
        // and the keyboard focus belong to the first piece alone; otherwise one mention would be
        // two Tab stops.
        QCOMPARE(hits.size(), regions.size());
        QCOMPARE(hits.at(0)->button()->label(), QStringLiteral("Annabelle Fitzgerald-Montgomery"));
        QCOMPARE(hits.at(1)->button()->label(), QString());
        QCOMPARE(hits.at(1)->button()->focusPolicy(), Qt::NoFocus);
        // A region's rectangle can have fractions while a widget sits on whole pixels. The aligned
        // rectangle rounds outwards: 28.4 to 90.2 becomes 28 to 91, so no part of the letters is
        // left out.
        QCOMPARE(hits.at(0)->geometry(), regions.at(0).rect.toAlignedRect());
        // A screen reader meets each mention once, by its name, pressable; the further piece is
        // not in the tree. Disabled, no mention offers a press.
        const auto buttons = [&text] {
            // Collects the buttons in tree order. A null child is passed on to walk, whose loop
            // condition ends at once for it.
            QList<QAccessibleInterface *> found;
            std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
                for (int i = 0; node && i < node->childCount(); ++i) {
                    QAccessibleInterface *child = node->child(i);
                    if (child && child->role() == QAccessible::Button)
                        found << child;
                    walk(child);
                }
            };
            walk(QAccessible::queryAccessibleInterface(&text));
            return found;
        };
        QStringList named;
        for (QAccessibleInterface *b : buttons()) {
            named << b->text(QAccessible::Name);
            QCOMPARE(b->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        }
        QCOMPARE(named, (QStringList{QStringLiteral("Annabelle Fitzgerald-Montgomery"), QStringLiteral("Ana")}));
        // Asked for directly, the further piece still has an interface, but one that reports
        // itself invisible.
        QVERIFY(QAccessible::queryAccessibleInterface(hits.at(1)->button())->state().invisible);
        // Disabling the text disables its child buttons too. The tree is walked afresh, and the
        // buttons may stay in it as long as they offer no action.
        text.setEnabled(false);
        for (QAccessibleInterface *b : buttons())
            QVERIFY2(b->actionInterface()->actionNames().isEmpty(), qPrintable(b->text(QAccessible::Name)));
    }

    // The text is named by its words: runs that change only what a mention is (the same words)
    // tell a reader nothing, new words are told once.
    void onlyNewWordsAreTold_data()
    {
        QTest::addColumn<bool>("newWords");
        QTest::addColumn<int>("told");
        QTest::newRow("same words, another mention") << false << 0;
        QTest::newRow("new words") << true << 1;
    }
    // In the first row only the explicit flag changes, so the mention is made anew under the same
    // words. In the second the words change, and one event is expected, not one for each run.
    void onlyNewWordsAreTold()
    {
        QFETCH(bool, newWords);
        QFETCH(int, told);
        test::AccessibilityEvents events;
        PeopleMeeting m;
        auto doc = m.open();
        ManualClock clock;
        QWidget window;
        auto *text = new MeetingMentionText({plain("Hi "), speaker("Ana", "S1")}, body(), {doc.get(), {}, &clock}, never(), {}, {}, &window);
        window.resize(300, 40);
        // The keyboard away from the mentions, which another mention makes anew.
        window.setFocusPolicy(Qt::StrongFocus);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setFocus();
        // Showing the window and moving the focus raise events of their own; they are dropped so
        // that only those from setRuns are counted.
        events.clear();
        if (newWords)
            text->setRuns({plain("Hello "), speaker("Ana", "S1")});
        else
            text->setRuns({plain("Hi "), speaker("Ana", "S1", 1, true)});
        // Only events sent for the text itself are counted, not those of the mentions inside it.
        QCOMPARE(events.objects(QAccessible::NameChanged).count(text), told);
        // The name must match the words in both rows, so the silent case is not silent because the
        // name went stale.
        QCOMPARE(QAccessible::queryAccessibleInterface(text)->text(QAccessible::Name), text->text());
    }

    // A mention takes its hint again at each edit of the meeting and each change of its
    // interaction: the hint is told to a reader only when it changes (the sentinel fails one told
    // again unchanged).
    void aMentionsHintIsToldOnlyWhenItChanges()
    {
        PeopleMeeting m;
        auto doc = m.open();
        ManualClock clock;
        MeetingMentionText text({plain("Hi "), speaker("Ana", "S1")}, body(), {doc.get(), {}, &clock}, never());
        text.resize(300, 40);
        text.show();
        QVERIFY(QTest::qWaitForWindowExposed(&text));
        MeetingMentionButton *button = text.hits().at(0)->button();
        // The recorder starts after the text is shown, so the first setting of the hint is not
        // counted.
        test::AccessibilityEvents events;
        // The signals are sent by hand though nothing in the meeting changed. The mention works
        // out its hint again and arrives at the same words, which must not be told a second time.
        Q_EMIT doc->editsChanged();
        Q_EMIT doc->peopleChanged();
        QCOMPARE(events.objects(QAccessible::DescriptionChanged).count(button), 0);
        QCOMPARE(button->accessibleDescription(), QStringLiteral("Assign contact"));
    }

    // Words put in before a mention move it, but its hit is kept by what the mention is. The
    // pinned picker is the state that would be lost if the hit were replaced.
    void hitsSurviveARelayoutWithTheSameIdentity()
    {
        PeopleMeeting m;
        auto doc = m.open();
        ManualClock clock;
        MeetingMentionText text({plain("Hi "), speaker("Ana", "S1")}, body(), {doc.get(), {}, &clock}, never());
        text.resize(300, 40);
        text.show();
        MeetingMentionHit *before = text.hits().at(0);
        before->interaction().pin(MeetingMentionInteraction::Panel::picker);
        text.setRuns({plain("Hello "), speaker("Ana", "S1")});
        QCOMPARE(text.hits().at(0), before);
        QVERIFY(before->interaction().isOpen());
        // The explicit flag is part of a mention's identity, so changing it alone gives a new hit
        // even though the words and the speaker are the same.
        text.setRuns({plain("Hello "), speaker("Ana", "S1", 1, true)});
        QVERIFY(text.hits().at(0) != before);
    }

    // A mention put in before kept ones is Tabbed to where it reads: Cy, then Ana, then Bo.
    void tabTakesTheMentionsAsTheyRead()
    {
        PeopleMeeting m;
        auto doc = m.open();
        ManualClock clock;
        QWidget window;
        auto *text = new MeetingMentionText({plain("Met "), speaker("Ana", "S1"), plain(" and "), speaker("Bo", "S2")}, body(),
                                            {doc.get(), {}, &clock}, never(), {}, QString(), &window);
        text->resize(400, 40);
        window.show();
        // Cy's button is created after the other two, and Qt puts a new widget at the end of the
        // focus chain. Left alone, Tab would go Ana, Bo, Cy, so the text has to reorder its
        // mentions after new runs.
        text->setRuns({speaker("Cy", "S0"), plain(", "), speaker("Ana", "S1"), plain(" and "), speaker("Bo", "S2")});
        QList<QWidget *> tabbed;
        // The focus chain is a ring, so starting after the window and stopping on return to it
        // visits each widget once.
        for (QWidget *w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && qobject_cast<MeetingMentionButton *>(w))
                tabbed << w;
        // The hits are listed in reading order, which makes their buttons the expected order. The
        // count is checked first, so two equally short lists cannot pass.
        QList<QWidget *> reading;
        for (MeetingMentionHit *hit : text->hits())
            reading << hit->button();
        QCOMPARE(reading.size(), 3);
        QCOMPARE(tabbed, reading);
    }

    // Without `edit` the text is selected with the pointer and Ctrl+C puts it, plain, on the
    // context's clipboard (a meeting page's).
    void withoutEditTheTextIsSelectable()
    {
        FakePasteboard clipboard;
        // The context has only a clipboard. Without a document the mention gets no hit, so the
        // drag below crosses its letters and stays with the text.
        MeetingMentionText text({plain("Ask "), speaker("Ana", "S1"), plain(" now")}, body(), {{}, {}, nullptr, &clipboard});
        text.resize(300, 40);
        QVERIFY(text.selectedText().isEmpty());
        QTest::mousePress(&text, Qt::LeftButton, {}, QPoint(1, 10));
        // The drag ends beyond the last letter, so the selection takes in the whole line, the
        // mention's words included.
        QTest::mouseMove(&text, QPoint(299, 10));
        QTest::mouseRelease(&text, Qt::LeftButton, {}, QPoint(299, 10));
        QCOMPARE(text.selectedText(), QStringLiteral("Ask Ana now"));
        QTest::keyClick(&text, Qt::Key_C, Qt::ControlModifier);
        // The copy lands in the context's clipboard object, so the test neither reads nor changes
        // the one of the desktop.
        QCOMPARE(clipboard.text, std::optional<QString>(QStringLiteral("Ask Ana now")));
        QCOMPARE(QAccessible::queryAccessibleInterface(&text)->role(), QAccessible::StaticText);
    }

    void editTakesTheWholeFrame()
    {
        std::vector<std::optional<QPointF>> calls;
        MeetingMentionText text({plain("Short")}, body(), {}, {}, [&](std::optional<QPointF> p) { calls.push_back(p); },
                                QStringLiteral("Edit summary text"));
        text.resize(300, 40);
        // The point lies well past the word "Short", near the corner of a frame 300 by 40. A click
        // there still starts editing, and the callback gets the point where it fell.
        QTest::mouseClick(&text, Qt::LeftButton, {}, QPoint(280, 30));
        QCOMPARE(calls.size(), size_t(1));
        QCOMPARE(calls.at(0), std::optional(QPointF(280, 30)));
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&text);
        QCOMPARE(a->role(), QAccessible::Button);
        QCOMPARE(a->text(QAccessible::Description), QStringLiteral("Edit summary text"));
        // A press through the accessibility interface has no position, so the callback receives
        // nullopt. Code that handles an edit must cope with both forms.
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(calls.size(), size_t(2));
        QCOMPARE(calls.at(1), std::nullopt);
    }

    // A text that starts editing is a Tab stop: the keyboard's place shows as the kit's ring,
    // which a click leaves off.
    void anEditableTextTheKeyboardIsOnWearsTheRing()
    {
        QWidget window;
        auto *text = new MeetingMentionText({plain("Short")}, body(), {}, {}, [](std::optional<QPointF>) {},
                                            QStringLiteral("Edit summary text"), &window);
        text->setGeometry(10, 10, 300, 30);
        window.resize(320, 50);
        window.show();
        window.activateWindow();
        // A widget has the focus only while its window is active, so the focus checks below depend
        // on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(text->focusPolicy() & Qt::TabFocus);
        text->setFocus(Qt::MouseFocusReason);
        QVERIFY(text->hasFocus());
        const QImage clicked = text->grab().toImage();
        // Setting the focus on a widget that already has it sends no new focus event. It is
        // cleared first so that the text hears of the Tab reason.
        text->clearFocus();
        text->setFocus(Qt::TabFocusReason);
        // The text, its size and its focus are the same in both images and only the reason for the
        // focus differs, so the ring is what sets them apart.
        QVERIFY(text->grab().toImage() != clicked);
    }

    // The keyboard's place on a mention is a ring round the mention, outside its letters: no
    // pixel of the window it changes lies in the mention's rounded rectangle, and it shows on
    // each of its four sides, also where the mention starts the text. It
    // shows for focus the keyboard brought, and again when the focus comes back to a mention the
    // keyboard pressed (its pinned panel closed, the window came forward again); not for a click.
    // Steps: tab, backtab, click (presses it), space (presses it), away (the focus goes into the
    // panel, or elsewhere, as a program moves it), clickAway (a click elsewhere), back (the pinned
    // panel closes and hands the focus back), window (the window goes behind and comes back).
    void theMentionTheKeyboardIsOnWearsARingOutsideIt_data()
    {
        // A row is a sequence of steps and whether the ring shows at its end. Rows with the same
        // ending and another beginning show that the mention remembers how it was reached: after
        // "away" and "back" the ring returns for the keyboard and stays off for the mouse.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("ring");
        QTest::newRow("tab") << QStringList{"tab"} << true;
        QTest::newRow("backtab") << QStringList{"backtab"} << true;
        QTest::newRow("click") << QStringList{"click"} << false;
        QTest::newRow("tab, space, panel closes") << QStringList{"tab", "space", "away", "back"} << true;
        QTest::newRow("click, panel closes") << QStringList{"click", "away", "back"} << false;
        QTest::newRow("tab, then a click on it") << QStringList{"tab", "click"} << false;
        QTest::newRow("tab, window away and back") << QStringList{"tab", "window"} << true;
        QTest::newRow("tab, then a click elsewhere") << QStringList{"tab", "clickAway"} << false;
    }
    void theMentionTheKeyboardIsOnWearsARingOutsideIt()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, ring);
        PeopleMeeting m;
        auto doc = m.open();
        ManualClock clock;
        QWidget window;
        auto *text = new MeetingMentionText({speaker("Ana", "S1"), plain(" met us today")}, body(),
                                            {doc.get(), {}, &clock}, never(), {}, QString(), &window);
        text->setGeometry(10, 10, 300, 40);
        auto *other = new QWidget(&window);
        other->setFocusPolicy(Qt::StrongFocus);
        other->setGeometry(10, 60, 20, 20);
        window.resize(320, 90);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The focus is parked on another widget, so the image taken below shows the mention
        // without a ring and can serve as the baseline.
        other->setFocus(Qt::OtherFocusReason);
        QCOMPARE(text->hits().size(), size_t(1));
        MeetingMentionHit *hit = text->hits().at(0);
        MeetingMentionButton *button = hit->button();
        const QImage plainText = window.grab().toImage();

        for (const QString &step : std::as_const(steps)) {
            if (step == QLatin1String("tab") || step == QLatin1String("backtab")) {
                // The focus reason tells the button that the keyboard brought the focus; no Tab
                // key is really pressed.
                button->setFocus(step == QLatin1String("tab") ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            } else if (step == QLatin1String("click")) {
                QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
            } else if (step == QLatin1String("space")) {
                QTest::keyClick(button, Qt::Key_Space);
            } else if (step == QLatin1String("away")) {
                other->setFocus(Qt::OtherFocusReason);
            } else if (step == QLatin1String("clickAway")) {
                QTest::mouseClick(other, Qt::LeftButton);
            } else if (step == QLatin1String("back")) {
                // This step needs an earlier click or space, since that press is what pinned the
                // panel. Closing with true is expected to give the focus back to the button, which
                // the check after the loop confirms.
                QVERIFY(hit->interaction().pinned());
                hit->interaction().close(true);
            } else if (step == QLatin1String("window")) {
                // The events go straight to the button with the reason Qt uses when a window is
                // switched. The real focus does not move, so the check for it after the loop still
                // holds.
                QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
                QCoreApplication::sendEvent(button, &out);
                QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
                QCoreApplication::sendEvent(button, &in);
            }
        }
        // Only the sequence with "clickAway" ends with the focus elsewhere. In the others a
        // missing ring would mean nothing if the button had lost the focus.
        if (!steps.contains(QLatin1String("clickAway")))
            QVERIFY(button->hasFocus());

        const QImage shown = window.grab().toImage();
        QCOMPARE(shown.size(), plainText.size());
        const QRect mention(hit->mapTo(&window, QPoint(0, 0)), hit->size());
        // The mention starts the text, so the ring's left side falls at x below 10, outside the
        // text widget's own rectangle. That is why the whole window is grabbed and not just the
        // text.
        QCOMPARE(mention.left(), text->x());
        // The mention's shape is its rectangle with corners of radius 3; a point in from it, for
        // the ring's smoothed inner edge.
        QPainterPath letters;
        // Moving the rectangle in by 1 takes the radius from 3 to 2, so the inner shape keeps the
        // same corner centres.
        letters.addRoundedRect(QRectF(mention).adjusted(1, 1, -1, -1), 2, 2);
        bool inside = false, left = false, right = false, above = false, below = false;
        // Each pixel that differs from the baseline is sorted by where it lies. Pixels diagonal to
        // a corner count for no side, so a side is marked only by a change straight beside, above
        // or below the mention.
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (shown.pixel(x, y) == plainText.pixel(x, y))
                    continue;
                const QPoint p(x, y);
                // The centre of the pixel is tested, so a pixel the shape's edge runs through
                // counts as inside only when its middle is.
                inside = inside || letters.contains(QPointF(x + 0.5, y + 0.5));
                left = left || (x < mention.left() && y >= mention.top() && y <= mention.bottom());
                // QRect's right() is the last column inside: with left 10 and width 30 it is 39,
                // so 40 is the first column that counts as outside. The same holds for bottom().
                right = right || (x > mention.right() && y >= mention.top() && y <= mention.bottom());
                above = above || (y < mention.top() && x >= mention.left() && x <= mention.right());
                below = below || (y > mention.bottom() && x >= mention.left() && x <= mention.right());
            }
        }
        QVERIFY2(!inside, "the ring lies over the mention's letters");
        // Two checks, because one would leave a gap: this one demands all four sides when a ring
        // is due, and the next demands that no side shows when it is not. A ring on three sides
        // fails in either case.
        QCOMPARE(left && right && above && below, ring);
        QCOMPARE(left || right || above || below, ring);
    }

    // A line that turns editable, or back to shown only, keeps its text widget: assistive tools
    // must hear it as a button only while a press starts editing.
    void turningEditableChangesWhatItIsHeardAs()
    {
        int edits = 0;
        MeetingMentionText text({plain("Short")}, body());
        // The same interface is asked throughout, so its role and actions have to follow the
        // text's present state and not the one it was created in.
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&text);
        QCOMPARE(a->role(), QAccessible::StaticText);
        text.setActions({}, {}, [&](std::optional<QPointF>) { ++edits; });
        QCOMPARE(a->role(), QAccessible::Button);
        QVERIFY(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(edits, 1);
        // With the callback gone, the role and the action list must both go back; a button without
        // an action, or plain text with one, would mislead a reader.
        text.setActions({}, {}, {});
        QCOMPARE(a->role(), QAccessible::StaticText);
        QVERIFY(a->actionInterface()->actionNames().isEmpty());
    }

    // The index points into the three runs built in the test: 0 is plain, 1 a contact mention, 2
    // an explicit speaker mention, and 5 lies past the end. Notes are given wherever possible, so
    // their absence can explain the refusal in one row alone.
    void linkRunRefuses_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("withNotes");
        QTest::newRow("implicit contact mention") << 1 << true;
        QTest::newRow("explicit mention without notes") << 2 << false;
        QTest::newRow("out of range") << 5 << true;
        QTest::newRow("plain run") << 0 << true;
    }
    void linkRunRefuses()
    {
        QFETCH(int, index);
        QFETCH(bool, withNotes);
        PeopleMeeting m;
        const MeetingPerson ana = m.addContact(QStringLiteral("Ana"));
        auto doc = m.open();
        // Run 2 is the one that could be linked if notes were there. A derived mention of a
        // speaker needs none, as the next test shows.
        const std::vector<MeetingMentionRun> runs{plain("x"), {"Ana", MeetingMentionTarget::forContact(ana.id), {}, true, false},
                                                  speaker("Bo", "S1", 1, true)};
        const auto notes = withNotes ? std::optional(MeetingNotesDocument{}) : std::nullopt;
        QVERIFY(!await(MeetingMentionText::linkRun(index, ana, runs, notes, doc.get(), QStringLiteral("overview"))));
    }

    void linkRunBindsADerivedSpeaker()
    {
        PeopleMeeting m;
        const MeetingPerson ana = m.addContact(QStringLiteral("Ana"));
        auto doc = m.open();
        const std::vector<MeetingMentionRun> runs{speaker("Person 1", "S1")};
        // No notes are passed and the section's name is empty, yet the link succeeds: a derived
        // mention is bound through its speaker in the document.
        QVERIFY(await(MeetingMentionText::linkRun(0, ana, runs, std::nullopt, doc.get(), QString())));
        // The person is read back from the document by speaker, so the test proves that the link
        // was stored and not merely reported.
        QCOMPARE(doc->person(MeetingMentionTarget::forSpeaker("S1")), std::optional(ana));
    }

    void keeping_data() { keep_check::addRows(mentionKeeping()); }
    // The row number picks a scene from the same table that filled the data rows. The check
    // returns an empty string when all was kept and otherwise a text, which becomes the failure
    // message.
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(mentionKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

QTEST_MAIN(tst_MeetingMentionText)
#include "tst_MeetingMentionText.moc"
