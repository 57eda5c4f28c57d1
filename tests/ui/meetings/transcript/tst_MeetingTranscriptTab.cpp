#include "ui/meetings/transcript/MeetingTranscriptTab.h"

#include "ui/meetings/kit/MeetingScreenFixtures.h"
#include "ui/meetings/transcript/TranscriptBubble.h"
#include "ui/meetings/transcript/TranscriptFindBar.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/meetings/transcript/TranscriptRows.h"
#include "ui/meetings/transcript/TranscriptSpeakerFilter.h"
#include "keeping/KeepCheck.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHColor.h"
#include "design/AccessibilityEvents.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QWheelEvent>

using namespace qh;

namespace {

// Lines "id:speaker:text", 10 s apart, 5 s long.
MeetingTranscriptTab::Inputs inputs(const QStringList &lines, bool separated = true)
{
    MeetingTranscriptTab::Inputs in;
    in.transcript.speakersSeparated = separated;
    for (const char *id : {"S0", "S1", "S2"}) {
        MeetingTranscript::Speaker s;
        s.id = QString::fromLatin1(id);
        in.transcript.speakers.push_back(s);
    }
    double at = 0;
    for (const QString &line : lines) {
        MeetingTranscript::Utterance u;
        u.id = line.section(QLatin1Char(':'), 0, 0);
        u.speaker = line.section(QLatin1Char(':'), 1, 1);
        u.text = line.section(QLatin1Char(':'), 2);
        u.start = at;
        u.end = at + 5;
        at += 10;
        in.transcript.utterances.push_back(u);
    }
    return in;
}

void name(MeetingTranscriptTab::Inputs &in)
{
    in.names.emplace(in.transcript, in.edits, std::nullopt, MeetingSpeakerNames::Labels::standard(), QList<MeetingPerson>{});
}

struct Shown {
    ScreenPasteboard clipboard;
    QScrollArea area;
    MeetingTranscriptTab *tab;
    explicit Shown(MeetingTranscriptTab::Inputs in)
    {
        name(in);
        tab = new MeetingTranscriptTab(std::move(in), nullptr, {}, clipboard, nullptr, SystemClock::monotonic(),
                                       QLocale(QLocale::English, QLocale::UnitedStates));
        area.setWidgetResizable(true);
        area.setWidget(tab);
        area.resize(800, 600);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
    }
};

// The speaker chips over new edits of a line and over a choice of another speaker.
const QList<keep_check::Row> &chipsKeeping()
{
    const auto scene = [](std::function<void(Shown &)> change) {
        auto shown = std::make_shared<Shown>(inputs({"a:S0:one", "b:S1:two", "c:S0:three"}));
        keep_check::Scene scene;
        scene.keep = shown;
        scene.root = std::shared_ptr<QWidget>(shown, &shown->area);
        TranscriptSpeakerFilter *chips = shown->tab->speakerFilter();
        scene.pressed = chips->chips().value(1);
        scene.focused = scene.pressed;
        Shown *s = shown.get();
        scene.publish = [s, change] { change(*s); };
        return scene;
    };
    static const QList<keep_check::Row> table{
        {"speaker chips", "a line's words are edited", [scene] {
             return scene([](Shown &s) {
                 auto next = s.tab->inputs();
                 next.edits.utteranceText.insert(QStringLiteral("b"), QStringLiteral("deux"));
                 s.tab->setInputs(next);
             });
         }},
        {"speaker chips", "another speaker is chosen", [scene] {
             return scene([](Shown &s) { s.tab->speakerFilter()->chips().value(2)->click(); });
         }},
    };
    return table;
}

// The lines over an edit of another line, its words or its speaker (the page publishes the
// meeting's edits back): the first line's row, its header's speaker label pressed, its menu
// open, its draft being typed and selected, is still the one the user holds.
const QList<keep_check::Row> &linesKeeping()
{
    // `typing`: the held line's words are being edited (the focus and a selection in its draft);
    // else its speaker label is pressed and its menu open.
    const auto scene = [](bool typing, std::function<void(MeetingTranscriptTab::Inputs &)> edit) {
        auto shown = std::make_shared<Shown>(inputs({"a:S0:one", "b:S1:two", "c:S0:three"}));
        MeetingTranscriptTab *tab = shown->tab;
        keep_check::Scene scene;
        scene.keep = shown;
        scene.root = std::shared_ptr<QWidget>(shown, &shown->area);
        TranscriptLineRow *held = tab->row(QStringLiteral("a"));
        auto *header = held ? qobject_cast<TranscriptRunHeader *>(held->header()) : nullptr;
        TranscriptBubble *bubble = held ? held->bubble() : nullptr;
        if (!header || !bubble)
            return keep_check::Scene{};
        if (typing) {
            bubble->startEditing();
            scene.focused = bubble->editor();
            scene.selectable = bubble->editor();
        } else {
            new QHOverlayHost(&shown->area, SystemClock::monotonic()); // where the line's menu shows
            scene.pressed = header->label();
            QPointer<TranscriptBubble> menu = bubble;
            scene.openMenu = [menu] {
                if (menu)
                    menu->setShowsMenu(true);
                return bool(menu);
            };
            scene.menuIsOpen = [menu] { return menu && menu->showsMenu(); };
        }
        QPointer<MeetingTranscriptTab> lines = tab;
        scene.publish = [lines, edit] {
            if (!lines)
                return;
            auto next = lines->inputs();
            edit(next);
            lines->setInputs(next);
        };
        return scene;
    };
    const auto words = [](MeetingTranscriptTab::Inputs &in) { in.edits.utteranceText.insert(QStringLiteral("c"), QStringLiteral("trois")); };
    const auto speaker = [](MeetingTranscriptTab::Inputs &in) { in.edits.utteranceSpeakers.insert(QStringLiteral("c"), QStringLiteral("S2")); };
    static const QList<keep_check::Row> table{
        {"transcript lines", "another line's words are edited", [scene, words] { return scene(false, words); }},
        {"transcript lines", "another line's words are edited while one is typed into", [scene, words] { return scene(true, words); }},
        {"transcript lines", "another line is given to another speaker", [scene, speaker] { return scene(false, speaker); }},
        {"transcript lines", "another line is given to another speaker while one is typed into", [scene, speaker] {
             return scene(true, speaker);
         }},
    };
    return table;
}

} // namespace

class tst_MeetingTranscriptTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rowsPaddingsAndHeaders()
    {
        Shown s(inputs({"a:S0:one", "b:S0:two", "c:S1:three"}));
        const auto rows = s.tab->builtRows();
        QCOMPARE(rows.size(), 3);
        QVERIFY(rows[0]->header());
        QVERIFY(!rows[1]->header());
        QVERIFY(rows[2]->header());
        QCOMPARE(rows[0]->content()->y(), 20 + 6);       // no padding above the first run
        QCOMPARE(rows[1]->content()->y(), 2);            // within a run
        QCOMPARE(rows[2]->header()->y(), 16);            // a later run
        QCOMPARE(qobject_cast<TranscriptRunHeader *>(rows[2]->header())->timeText(), QStringLiteral("00:20"));
        QVERIFY(!s.tab->showsNotice());
    }

    // A run's start time is heard after its speaker, as it is drawn after the label.
    void aRunHeaderSaysItsSpeakerThenItsTime()
    {
        Shown s(inputs({"a:S0:one", "b:S0:two", "c:S1:three"}));
        auto *header = qobject_cast<TranscriptRunHeader *>(s.tab->builtRows()[2]->header());
        QVERIFY(header);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(header);
        QVERIFY(accessible);
        QStringList heard;
        for (int i = 0; i < accessible->childCount(); ++i)
            heard << accessible->child(i)->text(QAccessible::Name);
        QCOMPARE(heard, (QStringList{header->label()->displayName(), QStringLiteral("00:20")}));
        QAccessibleInterface *time = accessible->child(1);
        QCOMPARE(time->role(), QAccessible::StaticText);
        QVERIFY(time->rect().left() > accessible->child(0)->rect().right());
    }

    void noticeWhenVoicesWereNotToldApart()
    {
        Shown s(inputs({}, false));
        QVERIFY(s.tab->showsNotice());
        QCOMPARE(s.tab->lineCount(), 0);
        QCOMPARE(s.tab->speakerFilter()->chips().size(), 1); // "All" alone, no utterance, no speaker
    }

    // The notice says the other voices appear as one only while they do: voices the user named
    // apart, or gave lines to, are no longer one; voices given one name still are.
    void noticeOnlyWhileTheOthersAreOne_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("names"); // "speaker=name"
        QTest::addColumn<bool>("notice");
        const QStringList lines{"a:S0:one", "b:S1:two", "c:S2:three"};
        QTest::newRow("nobody named") << lines << QStringList{} << true;
        QTest::newRow("two voices named") << lines << QStringList{"S1=Maria", "S2=Tom"} << false;
        QTest::newRow("one named, the rest together") << lines << QStringList{"S1=Maria"} << false;
        QTest::newRow("both given one name") << lines << QStringList{"S1=Maria", "S2=Maria"} << true;
        QTest::newRow("one other voice, named") << QStringList{"a:S0:one", "b:S1:two"} << QStringList{"S1=Maria"} << true;
    }
    void noticeOnlyWhileTheOthersAreOne()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, names);
        QFETCH(bool, notice);
        auto in = inputs(lines, false);
        in.transcript.speakers[0].isSelf = true;
        for (const QString &entry : names)
            in.edits.speakerNames.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        Shown s(in);
        QCOMPARE(s.tab->showsNotice(), notice);
        // The filter narrows the lines, not the meeting the notice speaks of.
        auto filtered = s.tab->inputs();
        filtered.filter = QStringLiteral("S1");
        s.tab->setInputs(filtered);
        QCOMPARE(s.tab->showsNotice(), notice);
    }

    // Voices that could not be told apart appear as one: one "Everyone else" chip, whose time
    // counts them all, one run of their lines, and they are one voice to give a line to.
    void everyoneElseIsOneVoice()
    {
        auto in = inputs({"a:S0:one", "b:S1:two", "c:S2:three", "d:S1:four"}, false);
        in.transcript.speakers[0].isSelf = true;
        Shown s(in);
        const QList<QHChip *> chips = s.tab->speakerFilter()->chips();
        QStringList titles;
        for (const QHChip *chip : chips)
            titles << chip->text();
        QCOMPARE(titles, (QStringList{QStringLiteral("All"), QStringLiteral("You · 5 sec"), QStringLiteral("Everyone else · 15 sec")}));
        QCOMPARE(s.tab->runs().runs().size(), size_t(2));
        QVERIFY(!s.tab->row(QStringLiteral("c"))->header()); // inside the run of b
        const auto voices = s.tab->runs().voices(QStringLiteral("S0"));
        QCOMPARE(voices.size(), size_t(1));
        QCOMPARE(s.tab->runs().colorIndex(QStringLiteral("S2")), s.tab->runs().colorIndex(QStringLiteral("S1")));
        chips[2]->click();
        QCOMPARE(s.tab->lineCount(), 3);
    }

    void removedLineKeepsItsPlaceAndRestores()
    {
        auto in = inputs({"a:S0:budget one", "b:S0:budget two"});
        in.edits.removedUtterances.insert(QStringLiteral("a"));
        Shown s(in);
        auto *removed = qobject_cast<RemovedLineRow *>(s.tab->row(QStringLiteral("a"))->content());
        QVERIFY(removed);
        QVERIFY(s.tab->row(QStringLiteral("a"))->header()); // still opens its run
        QSignalSpy restore(s.tab, &MeetingTranscriptTab::removeLineRequested);
        removed->restoreButton()->click();
        QCOMPARE(restore.count(), 1);
        QCOMPARE(restore.at(0).at(0).toString(), QStringLiteral("a"));
        QCOMPARE(restore.at(0).at(1).toBool(), false);
        s.tab->setQuery(QStringLiteral("budget"));
        QCOMPARE(s.tab->find().matches.size(), size_t(1)); // find skips it
    }

    // A reader meets a removed line once, as "Line removed" with its Restore button, not its
    // words and its middle dot again as texts of their own.
    // Removing a line or restoring it from the keyboard replaces the line's row; the keyboard
    // stays with that line (on its Restore, or on its actions), not on the next run's speaker.
    void theKeyboardStaysWithALineThatIsRemovedOrRestored_data()
    {
        QTest::addColumn<bool>("removedBefore");
        QTest::newRow("Restore") << true;
        QTest::newRow("Remove Line") << false;
    }
    void theKeyboardStaysWithALineThatIsRemovedOrRestored()
    {
        QFETCH(bool, removedBefore);
        auto in = inputs({"a:S0:budget one", "b:S0:budget two", "c:S1:three"});
        if (removedBefore)
            in.edits.removedUtterances.insert(QStringLiteral("b"));
        Shown s(in);
        s.area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.area));
        // As the page does: the change comes back as published edits.
        connect(s.tab, &MeetingTranscriptTab::removeLineRequested, s.tab, [tab = s.tab](const QString &id, bool removed) {
            auto next = tab->inputs();
            if (removed)
                next.edits.removedUtterances.insert(id);
            else
                next.edits.removedUtterances.remove(id);
            tab->setInputs(next);
        });
        TranscriptLineRow *row = s.tab->row(QStringLiteral("b"));
        QVERIFY(row);
        if (removedBefore) {
            auto *removed = qobject_cast<RemovedLineRow *>(row->content());
            QVERIFY(removed);
            removed->restoreButton()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(removed->restoreButton(), Qt::Key_Space);
        } else {
            QVERIFY(row->bubble());
            row->bubble()->moreButton()->setFocus(Qt::TabFocusReason);
            Q_EMIT row->bubble()->removeRequested(); // "Remove Line" chosen in the line's menu
        }
        TranscriptLineRow *now = s.tab->row(QStringLiteral("b"));
        QVERIFY(now && now != row);
        if (removedBefore) {
            QVERIFY(now->bubble());
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(now->bubble()->moreButton()));
        } else {
            auto *removed = qobject_cast<RemovedLineRow *>(now->content());
            QVERIFY(removed);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(removed->restoreButton()));
        }
    }

    // A run's speaker label and a line's "Edited" or "Moved" mark draw to their own edges: the
    // keyboard that reaches them (Tab, Backtab) finds the kit's ring round them, drawn in the
    // room about them (the tab's indent and a header's room, the bubble's padding) so neither
    // moves; focus a click gave shows none.
    void theKeyboardSeesTheLabelAndTheMark_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<Qt::FocusReason>("reason");
        QTest::addColumn<bool>("ring");
        for (const char *control : {"speaker label", "Edited", "Moved"}) {
            QTest::addRow("%s, Tab", control) << QString::fromLatin1(control) << Qt::TabFocusReason << true;
            QTest::addRow("%s, Backtab", control) << QString::fromLatin1(control) << Qt::BacktabFocusReason << true;
            QTest::addRow("%s, click", control) << QString::fromLatin1(control) << Qt::MouseFocusReason << false;
        }
    }
    void theKeyboardSeesTheLabelAndTheMark()
    {
        QFETCH(QString, control);
        QFETCH(Qt::FocusReason, reason);
        QFETCH(bool, ring);
        auto in = inputs({"a:S0:one", "b:S1:two"});
        in.edits.utteranceText.insert(QStringLiteral("b"), QStringLiteral("deux"));
        in.edits.utteranceSpeakers.insert(QStringLiteral("a"), QStringLiteral("S2"));
        Shown s(in);
        s.area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.area));
        const bool label = control == QStringLiteral("speaker label");
        TranscriptLineRow *row = s.tab->row(control == QStringLiteral("Moved") ? QStringLiteral("a") : QStringLiteral("b"));
        QVERIFY(row && row->bubble());
        TranscriptBubble *bubble = row->bubble();
        auto *header = qobject_cast<TranscriptRunHeader *>(row->header());
        QVERIFY(header);
        auto *mark = bubble->findChild<QAbstractButton *>(QStringLiteral("changeMark"));
        QVERIFY(mark && mark->isVisible());
        if (!label)
            QCOMPARE(mark->text(), control);
        QWidget *focused = label ? static_cast<QWidget *>(header->label()) : mark;
        QWidget *host = label ? static_cast<QWidget *>(s.tab) : bubble;
        const auto shown = [&] { return label ? s.tab->speakerFocusRing() : bubble->markFocusRing(); };
        const QRect before = focused->geometry();
        QVERIFY(!shown());
        focused->setFocus(reason);
        QTRY_VERIFY(focused->hasFocus());
        QCOMPARE(bool(shown()), ring);
        QCOMPARE(focused->geometry(), before);
        if (ring) {
            // Round the control, clear of it at the sides, and inside its host.
            const QRectF around = *shown();
            const QRectF itself(QPointF(focused->mapTo(host, QPoint(0, 0))), QSizeF(focused->size()));
            QVERIFY(around.contains(itself));
            QVERIFY(around.left() + 1 < itself.left() && around.right() - 1 > itself.right());
            QVERIFY(QRectF(host->rect()).contains(around));
        }
        // And drawn: the ring's colour at its leading side.
        const QImage drawn = host->grab().toImage();
        const QRectF at = shown().value_or(QRectF());
        if (ring) {
            const QColor pixel = drawn.pixelColor((QPointF(at.left(), at.center().y()) * host->devicePixelRatioF()).toPoint());
            const QColor expected = QHColor::ring.resolve(QHDrawContext::of(host).appearance);
            const int off = std::abs(pixel.red() - expected.red()) + std::abs(pixel.green() - expected.green())
                + std::abs(pixel.blue() - expected.blue());
            QVERIFY2(off <= 24 && pixel.alpha() > 200, qPrintable(pixel.name(QColor::HexArgb)));
        }
        focused->clearFocus();
        QVERIFY(!shown());
    }

    // A label the keyboard reached keeps its ring when its row is made anew under it (its line
    // given to another voice): the focus goes on to the new row's label, and the ring with it.
    void aRemadeRowKeepsTheLabelsRing()
    {
        Shown s(inputs({"a:S0:one", "b:S1:two", "c:S0:three"}));
        s.area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.area));
        TranscriptLineRow *row = s.tab->row(QStringLiteral("b"));
        auto *header = row ? qobject_cast<TranscriptRunHeader *>(row->header()) : nullptr;
        QVERIFY(header);
        header->label()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(s.tab->speakerFocusRing());
        auto next = s.tab->inputs();
        next.edits.utteranceSpeakers.insert(QStringLiteral("b"), QStringLiteral("S2"));
        s.tab->setInputs(next);
        TranscriptLineRow *now = s.tab->row(QStringLiteral("b"));
        QVERIFY(now && now != row);
        auto *remade = qobject_cast<TranscriptRunHeader *>(now->header());
        QVERIFY(remade);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(remade->label()));
        QVERIFY(s.tab->speakerFocusRing());
    }

    void aRemovedLineIsReadAsOneElement()
    {
        auto in = inputs({"a:S0:budget one", "b:S0:budget two"});
        in.edits.removedUtterances.insert(QStringLiteral("a"));
        Shown s(in);
        auto *removed = qobject_cast<RemovedLineRow *>(s.tab->row(QStringLiteral("a"))->content());
        QVERIFY(removed);
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(removed);
        QVERIFY(row);
        QCOMPARE(row->text(QAccessible::Name), QStringLiteral("Line removed"));
        QCOMPARE(row->childCount(), 1);
        QAccessibleInterface *restore = row->child(0);
        QVERIFY(restore);
        QCOMPARE(restore->object(), removed->restoreButton());
        QCOMPARE(restore->text(QAccessible::Name), QStringLiteral("Restore"));
        QCOMPARE(row->indexOfChild(restore), 0);
        QCOMPARE(restore->parent()->object(), removed);
    }

    void restoreSendsTextBeforeSpeaker()
    {
        auto in = inputs({"a:S0:one"});
        in.edits.utteranceText.insert(QStringLiteral("a"), QStringLiteral("uno"));
        Shown s(in);
        QStringList calls;
        connect(s.tab, &MeetingTranscriptTab::editLineRequested, s.tab,
                [&](const QString &, const QString &text) { calls << QStringLiteral("edit:") + text; });
        connect(s.tab, &MeetingTranscriptTab::assignLineRequested, s.tab,
                [&](const QString &, const std::optional<QString> &speaker) { calls << QStringLiteral("assign:") + speaker.value_or(QStringLiteral("none")); });
        Q_EMIT s.tab->row(QStringLiteral("a"))->bubble()->restoreRequested();
        QCOMPARE(calls, (QStringList{QStringLiteral("edit:"), QStringLiteral("assign:none")}));
    }

    // Typing, stepping and rebuilding reveal a line only when the current match changes.
    void revealFollowsTheCurrentMatch()
    {
        Shown s(inputs({"a:S0:x and x", "b:S1:x", "c:S2:y"}));
        QSignalSpy reveal(s.tab, &MeetingTranscriptTab::revealRequested);
        s.tab->findBar()->field()->setText(QStringLiteral("x"));
        QCOMPARE(reveal.count(), 1);
        QCOMPARE(reveal.last().at(0).toString(), QStringLiteral("a"));
        QCOMPARE(s.tab->findBar()->counterText(), QStringLiteral("1/3"));
        s.tab->findBar()->field()->setText(QStringLiteral("x ")); // same trimmed query
        QCOMPARE(reveal.count(), 1);
        QTest::keyClick(s.tab->findBar()->field(), Qt::Key_Return); // second x on the same line
        QCOMPARE(reveal.count(), 2);
        QCOMPARE(reveal.last().at(0).toString(), QStringLiteral("a"));
        QTest::keyClick(s.tab->findBar()->field(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClick(s.tab->findBar()->field(), Qt::Key_Up); // wraps to the last
        QCOMPARE(s.tab->findBar()->counterText(), QStringLiteral("3/3"));
        QCOMPARE(reveal.last().at(0).toString(), QStringLiteral("b"));

        // Removing the current match's line keeps the position, clamped.
        auto next = s.tab->inputs();
        next.edits.removedUtterances.insert(QStringLiteral("b"));
        s.tab->setInputs(next);
        QCOMPARE(s.tab->find().current, 1);
        QCOMPARE(reveal.last().at(0).toString(), QStringLiteral("a"));

        const int before = reveal.count();
        QTest::keyClick(s.tab->findBar()->field(), Qt::Key_Escape);
        QCOMPARE(s.tab->query(), QString());
        QCOMPARE(s.tab->findBar()->counterText(), QString());
        QCOMPARE(reveal.count(), before);
    }

    // In the field, Return steps forward whatever else is held but Shift, which steps back; the
    // arrows step; each press stays in the field (a Down that went on would scroll the page),
    // also while a blank query has nothing to step through.
    void stepKeysStayInTheField_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("counter");
        const QString x = QStringLiteral("x"), blank = QStringLiteral("  ");
        QTest::newRow("Return") << x << int(Qt::Key_Return) << Qt::KeyboardModifiers() << "2/3";
        QTest::newRow("keypad Enter") << x << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << "2/3";
        QTest::newRow("Shift+Return") << x << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << "3/3";
        QTest::newRow("Ctrl+Return") << x << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier) << "2/3";
        QTest::newRow("Alt+Return") << x << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::AltModifier) << "2/3";
        QTest::newRow("Ctrl+Shift+Return") << x << int(Qt::Key_Return) << (Qt::ControlModifier | Qt::ShiftModifier) << "3/3";
        QTest::newRow("Down") << x << int(Qt::Key_Down) << Qt::KeyboardModifiers() << "2/3";
        QTest::newRow("Up") << x << int(Qt::Key_Up) << Qt::KeyboardModifiers() << "3/3";
        QTest::newRow("blank query, Return") << blank << int(Qt::Key_Return) << Qt::KeyboardModifiers() << "";
        QTest::newRow("blank query, Down") << blank << int(Qt::Key_Down) << Qt::KeyboardModifiers() << "";
        QTest::newRow("blank query, Up") << blank << int(Qt::Key_Up) << Qt::KeyboardModifiers() << "";
    }
    void stepKeysStayInTheField()
    {
        QFETCH(QString, query);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, counter);
        Shown s(inputs({"a:S0:x and x", "b:S1:x", "c:S2:y"}));
        QLineEdit *field = s.tab->findBar()->field();
        field->setText(query);
        struct Heard : QObject {
            int keys = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                // The modifiers' own presses go on as they do from any field.
                if (event->type() == QEvent::KeyPress) {
                    const int key = static_cast<QKeyEvent *>(event)->key();
                    keys += key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta;
                }
                return false;
            }
        } heard;
        s.tab->installEventFilter(&heard);
        QTest::keyClick(field, Qt::Key(key), modifiers);
        QCOMPARE(s.tab->findBar()->counterText(), counter);
        QCOMPARE(field->text(), query);
        QCOMPARE(heard.keys, 0);
    }

    // What the counter counts is what the lines mark: case and accents fold, an ellipsis, a
    // ligature or a full-width letter is no dot, no "fi" and no "a".
    void theCounterCountsWhatTheLinesMark_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QList<int>>("marks"); // on lines a, b and c
        QTest::newRow("dots") << "." << "1/3" << QList<int>{1, 2, 0};
        QTest::newRow("a ligature's letters") << "FI" << "1/1" << QList<int>{0, 1, 0};
        QTest::newRow("accents and case") << "resume" << "1/2" << QList<int>{0, 0, 2};
        QTest::newRow("full width") << "a" << "0/0" << QList<int>{0, 0, 0};
    }
    void theCounterCountsWhatTheLinesMark()
    {
        QFETCH(QString, query);
        QFETCH(QString, counter);
        QFETCH(QList<int>, marks);
        Shown s(inputs({QString::fromUtf8("a:S0:so… ok."), QString::fromUtf8("b:S1:\uFB01ne. fine."),
                        QString::fromUtf8("c:S2:R\u00C9SUM\u00C9 \uFF41 r\u00E9sum\u00E9")}));
        s.tab->findBar()->field()->setText(query);
        QCOMPARE(s.tab->findBar()->counterText(), counter);
        QList<int> marked;
        for (const char *id : {"a", "b", "c"})
            marked << int(s.tab->row(QString::fromLatin1(id))->bubble()->marks().size());
        QCOMPARE(marked, marks);
    }

    // The counter has no focus of its own: where the match stands is said to a reader typing or
    // stepping in the field, once per change of the words, and not while the keyboard is away.
    void findCounterIsSaidWhileTheKeyboardIsInTheBar_data()
    {
        QTest::addColumn<bool>("inTheBar");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("heard");
        QTest::newRow("typing a query") << true << QStringList{"type:x"} << QStringList{"Match 1 of 3"};
        QTest::newRow("stepping both ways")
            << true << QStringList{"type:x", "next", "next", "previous"}
            << QStringList{"Match 1 of 3", "Match 2 of 3", "Match 3 of 3", "Match 2 of 3"};
        QTest::newRow("nothing matches") << true << QStringList{"type:zz"} << QStringList{"No matches"};
        QTest::newRow("a trailing space changes nothing") << true << QStringList{"type:x", "type:x "} << QStringList{"Match 1 of 3"};
        QTest::newRow("clearing says nothing") << true << QStringList{"type:x", "type:"} << QStringList{"Match 1 of 3"};
        QTest::newRow("keyboard elsewhere") << false << QStringList{"type:x", "arrive"} << QStringList{};
    }

    void findCounterIsSaidWhileTheKeyboardIsInTheBar()
    {
        QFETCH(bool, inTheBar);
        QFETCH(QStringList, actions);
        QFETCH(QStringList, heard);
        Shown s(inputs({"a:S0:x and x", "b:S1:x", "c:S2:y"}));
        auto *elsewhere = new QLineEdit(&s.area);
        elsewhere->show();
        s.area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.area));
        QLineEdit *field = s.tab->findBar()->field();
        if (inTheBar)
            field->setFocus();
        else
            elsewhere->setFocus();
        QTRY_VERIFY((inTheBar ? static_cast<QWidget *>(field) : elsewhere)->hasFocus());
        QSignalSpy said(QHAnnouncer::of(s.area.window()), &QHAnnouncer::announced);
        for (const QString &action : actions) {
            if (action.startsWith(QStringLiteral("type:")))
                field->setText(action.mid(5));
            else if (action == QStringLiteral("next"))
                QTest::keyClick(field, Qt::Key_Return);
            else if (action == QStringLiteral("previous"))
                QTest::keyClick(field, Qt::Key_Up);
            else if (action == QStringLiteral("arrive")) {
                auto next = inputs({"a:S0:x and x", "b:S1:x", "c:S2:y", "d:S0:x"});
                name(next);
                s.tab->setInputs(next);
            }
        }
        QStringList words;
        for (const QList<QVariant> &args : said)
            words << args.at(0).toString();
        QCOMPARE(words, heard);
    }

    void findBarControls()
    {
        Shown s(inputs({"a:S0:one"}));
        TranscriptFindBar *bar = s.tab->findBar();
        QVERIFY(!bar->clearButton()->isVisibleTo(bar));
        bar->field()->setText(QStringLiteral("   "));
        QVERIFY(bar->clearButton()->isVisibleTo(bar));
        QVERIFY(!bar->nextButton()->isVisibleTo(bar)); // no counter for a blank query
        bar->field()->setText(QStringLiteral("zzz"));
        QCOMPARE(bar->counterText(), QStringLiteral("0/0"));
        QCOMPARE(bar->counterAccessibleName(), QStringLiteral("No matches"));
        QVERIFY(!bar->nextButton()->isEnabled());
        bar->clearButton()->click();
        QCOMPARE(s.tab->query(), QString());
        // The keys are named as everywhere else in the application.
        QCOMPARE(bar->nextButton()->findChild<TooltipModifier *>()->content().shortcut, std::optional<QString>(QStringLiteral("Enter")));
        QCOMPARE(bar->previousButton()->findChild<TooltipModifier *>()->content().shortcut,
                 std::optional<QString>(QStringLiteral("Shift+Enter")));
    }

    // A screen reader meets the bar's controls and its counter, each by its name; the search
    // icon only draws and is none of them.
    void aReaderMeetsTheBarsControlsOnly()
    {
        Shown s(inputs({"a:S0:one"}));
        TranscriptFindBar *bar = s.tab->findBar();
        bar->field()->setText(QStringLiteral("one"));
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(bar);
        QVERIFY(face);
        QStringList shown;
        for (int i = 0; i < face->childCount(); ++i) {
            QAccessibleInterface *child = face->child(i);
            if (child && !child->state().invisible)
                shown << child->text(QAccessible::Name);
        }
        QCOMPARE(shown, QStringList({QStringLiteral("Find in the transcript"), QStringLiteral("Match 1 of 1"),
                                     QStringLiteral("Previous match"), QStringLiteral("Next match"), QStringLiteral("Clear")}));
    }

    // The clear button goes once the query is empty: pressed from the keyboard, it hands the
    // keyboard back to the field, where the next query is typed.
    void clearFromTheKeyboardLeavesItInTheField()
    {
        Shown s(inputs({"a:S0:one"}));
        TranscriptFindBar *bar = s.tab->findBar();
        s.area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.area));
        bar->field()->setText(QStringLiteral("one"));
        bar->clearButton()->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), bar->clearButton());
        QTest::keyClick(bar->clearButton(), Qt::Key_Space);
        QCOMPARE(s.tab->query(), QString());
        QVERIFY(!bar->clearButton()->isVisibleTo(bar));
        QCOMPARE(QApplication::focusWidget(), bar->field());
    }

    void filterChipsToggle()
    {
        auto in = inputs({"a:S0:one", "b:S1:two", "c:S0:three"});
        Shown s(in);
        QSignalSpy filter(s.tab, &MeetingTranscriptTab::filterChanged);
        QList<QHChip *> chips = s.tab->speakerFilter()->chips();
        QCOMPARE(chips.size(), 3);
        QVERIFY(chips[0]->isSelected());
        QVERIFY2(chips[1]->text().endsWith(QStringLiteral(" · 10 sec")), qPrintable(chips[1]->text()));
        chips[2]->click(); // S1
        QCOMPARE(filter.count(), 1);
        QCOMPARE(s.tab->lineCount(), 1);
        chips = s.tab->speakerFilter()->chips();
        QVERIFY(chips[2]->isSelected());
        chips[2]->click(); // again: all lines
        QCOMPARE(s.tab->lineCount(), 3);
        QCOMPARE(s.tab->inputs().filter, std::nullopt);
    }

    // The speakers' row scrolls sideways under a plain wheel turn, as a mouse without a sideways
    // wheel has it, and a sideways swipe; at its start a turn back goes on to the page.
    void speakersRowScrollsUnderAPlainWheel_data()
    {
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<QPoint>("pixels");
        QTest::newRow("wheel turned down") << QPoint(0, -120) << QPoint();
        QTest::newRow("sideways swipe") << QPoint(-120, 0) << QPoint(-40, 0);
    }

    void speakersRowScrollsUnderAPlainWheel()
    {
        QFETCH(QPoint, angle);
        QFETCH(QPoint, pixels);
        QWidget window;
        auto *row = new TranscriptSpeakerFilter(&window);
        std::vector<TranscriptSpeakerFilter::Chip> chips{{QString(), QStringLiteral("All"), std::nullopt, true}};
        for (int i = 0; i < 12; ++i)
            chips.push_back({QStringLiteral("S%1").arg(i), QStringLiteral("Speaker number %1 · 12 min").arg(i), std::nullopt, false});
        row->setChips(chips);
        row->setGeometry(0, 0, 300, 28);
        window.resize(320, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QScrollBar *bar = row->horizontalScrollBar();
        QVERIFY(bar->maximum() > 0);
        const QPointF at(150, 14);
        QWheelEvent turn(at, row->viewport()->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(row->viewport(), &turn);
        QVERIFY(bar->value() > 0);
        QVERIFY(turn.isAccepted());
        bar->setValue(0);
        QWheelEvent back(at, row->viewport()->mapToGlobal(at), -pixels, -angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(row->viewport(), &back);
        QCOMPARE(bar->value(), 0);
        QVERIFY(!back.isAccepted());
    }

    // Space on a chip chooses it: the chips stay, the focus stays on the chosen one, and a screen
    // reader hears it become selected.
    void keepingLines_data() { keep_check::addRows(linesKeeping()); }
    void keepingLines()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(linesKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void keeping_data() { keep_check::addRows(chipsKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(chipsKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void choosingAChipKeepsTheChips()
    {
        Shown s(inputs({"a:S0:one", "b:S1:two", "c:S0:three"}));
        QList<QPointer<QHChip>> before;
        for (QHChip *chip : s.tab->speakerFilter()->chips())
            before << chip;
        QCOMPARE(before.size(), 3);
        test::AccessibilityEvents told;
        before[2]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before[2], Qt::Key_Space);
        QCOMPARE(s.tab->lineCount(), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QHChip *> after = s.tab->speakerFilter()->chips();
        QCOMPARE(after.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(after[i], before[i].data());
        QVERIFY(after[2]->isSelected() && !after[0]->isSelected());
        QCOMPARE(s.area.focusWidget(), after[2]);
        const QList<QObject *> selectedChanges = told.stateChanges([](const QAccessible::State &s) { return bool(s.selected); });
        QVERIFY(selectedChanges.contains(after[2]));
        QVERIFY(selectedChanges.contains(after[0]));
    }

    // New edits published while a line is edited must not throw the user's draft away.
    void aDraftSurvivesNewInputs()
    {
        Shown s(inputs({"a:S0:one", "b:S1:two"}));
        TranscriptBubble *bubble = s.tab->row(QStringLiteral("a"))->bubble();
        bubble->startEditing();
        bubble->editor()->setPlainText(QStringLiteral("one and a half"));
        QSignalSpy edited(s.tab, &MeetingTranscriptTab::editLineRequested);
        auto next = s.tab->inputs();
        next.edits.utteranceText.insert(QStringLiteral("b"), QStringLiteral("deux"));
        s.tab->setInputs(next);
        QCoreApplication::processEvents();
        TranscriptBubble *rebuilt = s.tab->row(QStringLiteral("a"))->bubble();
        QVERIFY(rebuilt->isEditing());
        QCOMPARE(rebuilt->draft(), std::optional(QStringLiteral("one and a half")));
        QCOMPARE(edited.count(), 0);
        QTest::keyClick(rebuilt->editor(), Qt::Key_Return);
        QCOMPARE(edited.count(), 1);
        QCOMPARE(edited.at(0).at(1).toString(), QStringLiteral("one and a half"));
    }

    // Moving the highlight or the playing line keeps the rows: hover, menus and drafts stay.
    void highlightUpdatesInPlace()
    {
        Shown s(inputs({"a:S0:one", "b:S1:two"}));
        TranscriptBubble *before = s.tab->row(QStringLiteral("b"))->bubble();
        auto next = s.tab->inputs();
        next.highlighted = QStringLiteral("b");
        next.playing = QStringLiteral("a");
        s.tab->setInputs(next);
        QCOMPARE(s.tab->row(QStringLiteral("b"))->bubble(), before);
        QVERIFY(before->inputs().isHighlighted);
        QVERIFY(s.tab->row(QStringLiteral("a"))->bubble()->inputs().isPlaying);
    }

    // The page scrolls to a line under a still pointer (opening at a line, an animated scroll):
    // the line that leaves the pointer lets its hover go, the one that comes under it shows it,
    // and the line scrolled far away is dropped holding nothing.
    void aScrollUnderAStillPointerPassesTheHover()
    {
        QStringList lines;
        for (int i = 0; i < 300; ++i)
            lines << QStringLiteral("u%1:S0:line %1 of a long meeting").arg(i);
        Shown s(inputs(lines));
        s.area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.area));
        const auto bubbleUnderPointer = [] {
            for (QWidget *w = QApplication::widgetAt(QCursor::pos()); w; w = w->parentWidget())
                if (auto *bubble = qobject_cast<TranscriptBubble *>(w))
                    return bubble;
            return static_cast<TranscriptBubble *>(nullptr);
        };
        QPointer<TranscriptBubble> first = s.tab->row(QStringLiteral("u3"))->bubble();
        QVERIFY(first);
        QCursor::setPos(s.area.mapToGlobal(QPoint(2, 2)));
        QCoreApplication::processEvents();
        QTest::mouseMove(first, QPoint(20, first->height() / 2));
        QTRY_VERIFY(first->areActionsVisible());
        QCOMPARE(bubbleUnderPointer(), first.data());

        // A few lines on: the first is still built, another lies under the pointer.
        QScrollBar *bar = s.area.verticalScrollBar();
        bar->setValue(bar->value() + 2 * first->height());
        TranscriptBubble *under = bubbleUnderPointer();
        QVERIFY(under && under != first);
        QVERIFY(first);
        QVERIFY(!first->areActionsVisible());
        QVERIFY(under->underMouse());
        QTRY_VERIFY(under->areActionsVisible());

        // Far on, as opening at a line does: the lines that passed under the pointer are dropped
        // (the sentinel fails a line dropped while it still held the hover).
        const auto far = s.tab->lineRect(QStringLiteral("u250"));
        QVERIFY(far);
        bar->setValue(far->top());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        QTRY_VERIFY(bubbleUnderPointer() && bubbleUnderPointer()->areActionsVisible());
    }

    void onlyVisibleRowsAreBuilt()
    {
        QStringList lines;
        for (int i = 0; i < 2000; ++i)
            lines << QStringLiteral("u%1:S%2:line number %1 of a long meeting").arg(i).arg(i % 3);
        Shown s(inputs(lines));
        QCOMPARE(s.tab->lineCount(), 2000);
        const int built = s.tab->builtRows().size();
        QVERIFY2(built > 5 && built < 200, qPrintable(QString::number(built)));
        const auto far = s.tab->lineRect(QStringLiteral("u1500"));
        QVERIFY(far);
        s.area.verticalScrollBar()->setValue(far->top());
        QVERIFY(s.tab->row(QStringLiteral("u1500")));
        QVERIFY(!s.tab->row(QStringLiteral("u0")));
        // Find covers every line, built or not, and keeps its folded texts between keys.
        s.tab->setQuery(QStringLiteral("numb"));
        s.tab->setQuery(QStringLiteral("number 15"));
        QCOMPARE(s.tab->find().matches.size(), size_t(111)); // 15, 150-159, 1500-1599
        QCOMPARE(s.tab->find().matches.front().lineID, QStringLiteral("u15"));
    }
};

QTEST_MAIN(tst_MeetingTranscriptTab)
#include "tst_MeetingTranscriptTab.moc"
