/*
 * Runs one watch at a time over a fake field and checks how it stops and what it read on the way.
 * A watch first looks for the pasted passage in the field, the baseline, and then polls until an
 * edit has stayed the same for two seconds, the surroundings change, reads fail too often or the
 * window of 60 seconds is over. The environment reads the fixture's members when it is called, so
 * a test steers a running watch by changing them between clock steps or from inside a focus read.
 */
#include "FakeFocusedField.h"
#include "vocabulary/learning/CorrectionWatcher.h"

#include <QTest>

using namespace qh;
using Stop = CorrectionWatchStop;

class tst_CorrectionWatcher : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<ManualClock> m_bootClock; // moves with m_clock, and alone while the machine sleeps
    FakeFocusedField m_field;
    // The environment's callbacks look these up when called, so a change takes effect at the
    // watch's next check.
    WatchedApplication m_front;
    bool m_frontPresent = true;
    bool m_secureInput = false;
    bool m_readingAllowed = true;

    const QString prefix = QStringLiteral("Notes: ");
    const QString pasted = QStringLiteral("we met kevin lou at the office today and talked");

    // Describes a paste at the end of the field: 7 characters with the caret at 7 before it, 54
    // and 54 after it, 7 for the prefix and 47 for the passage. The field snapshot is taken now,
    // so a test must set the field's subrole and identifiers before calling this if the snapshot
    // should carry them.
    WatchedPaste paste(bool terminal = false)
    {
        WatchedPaste p;
        p.application = {42, QStringLiteral("org.example.Editor")};
        p.field = m_field.field();
        p.isTerminal = terminal;
        p.pastedText = pasted;
        p.baseline = {prefix.size(), prefix.size(), 0};
        p.landed = FieldTextMetrics{prefix.size() + pasted.size(), prefix.size() + pasted.size(), 0};
        return p;
    }

    CorrectionWatcher::Environment environment()
    {
        CorrectionWatcher::Environment env;
        env.reader = &m_field;
        env.frontmostApplication = [this]() -> std::optional<WatchedApplication> {
            if (!m_frontPresent)
                return std::nullopt;
            return m_front;
        };
        env.isSecureEventInputEnabled = [this] { return m_secureInput; };
        env.readingAllowed = [this](const WatchedApplication &) { return m_readingAllowed; };
        env.clock = m_clock.get();
        // The window is timed by this clock and the polls by the other, so the two can disagree
        // after a sleep.
        env.windowClock = m_bootClock.get();
        return env;
    }

    // Runs a watch; `user` is called before every step of the clock with the elapsed time.
    CorrectionWatcher::Report watch(const WatchedPaste &receipt, std::function<void(Duration)> user = {},
                                    CancellationSource *cancel = nullptr)
    {
        CorrectionWatcher watcher(receipt, environment());
        std::optional<CorrectionWatcher::Report> result;
        auto task = watcher.run(cancel ? cancel->token() : CancellationToken()).then([&](CorrectionWatcher::Report r) { result = r; });
        Duration elapsed{0};
        // 400 steps are 100 s, well past the 60 s window. The loop ends as soon as there is a
        // report, so m_clock shows when the watch stopped.
        for (int i = 0; i < 400 && !result; ++i) {
            // The user acts before the step, so something done at 1000 ms comes after the poll at
            // 1.0 s and shows at the poll at 1.5 s.
            if (user)
                user(elapsed);
            // Moved first, so that a poll woken by the next line finds both clocks at the same
            // time.
            m_bootClock->advance(250ms);
            m_clock->advance(250ms);
            elapsed += 250ms;
        }
        // Reading an empty optional is undefined, so a watch that hangs ends the whole run here.
        if (!result)
            qFatal("watch did not finish");
        return *result;
    }

private Q_SLOTS:
    // Several tests call this between their cases too, because a finished watch leaves its edits,
    // switches and clock times behind.
    void init()
    {
        m_clock = std::make_unique<ManualClock>();
        m_bootClock = std::make_unique<ManualClock>();
        m_field = FakeFocusedField();
        m_field.text = prefix + pasted;
        m_field.caret = m_field.text.size();
        // Lets the fake field spend readCost on the clock that the watch measures with.
        m_field.clock = m_clock.get();
        m_front = {42, QStringLiteral("org.example.Editor")};
        m_frontPresent = true;
        m_secureInput = false;
        m_readingAllowed = true;
    }

    void settlesOnOneCorrection()
    {
        const auto report = watch(paste(), [&](Duration t) {
            if (t == 1000ms)
                m_field.edit(QStringLiteral("kevin lou"), QStringLiteral("Kevin Liu"));
        });
        QCOMPARE(report.stop, Stop::Settled);
        QCOMPARE(report.baselineAttempts, 1);
        QCOMPARE(report.settled->substitutions.size(), size_t(1));
        QCOMPARE(report.settled->substitutions.front().old, QStringLiteral("kevin lou"));
        QCOMPARE(report.settled->substitutions.front().replacement, QStringLiteral("Kevin Liu"));
        // Edited after the poll at 1.0 s: first seen at 1.5 s, settled at the first poll two seconds later.
        QCOMPARE(m_clock->now(), Duration(3500ms));
    }

    void untouchedTimesOut()
    {
        const auto report = watch(paste());
        QCOMPARE(report.stop, Stop::Timeout);
        QVERIFY(!report.settled);
        QVERIFY(m_clock->now() >= Duration(60s));
    }

    void sleepInsideTheWindowEndsIt()
    {
        // The lid closes a second in, for two hours: at wake the window has passed, whatever
        // the monotonic clock, which stood still, says; an edit made after wake is not learned.
        const auto report = watch(paste(), [&](Duration t) {
            if (t == 1000ms)
                m_bootClock->advance(2h);
            if (t == 1500ms)
                m_field.edit(QStringLiteral("kevin lou"), QStringLiteral("Kevin Liu"));
        });
        QCOMPARE(report.stop, Stop::Timeout);
        QVERIFY(!report.settled);
        // The monotonic clock stands below 5 s, so it was the two hours on the other clock that
        // closed the window.
        QVERIFY(m_clock->now() < Duration(5s));
    }

    // The first edit is only half a second old when it is taken back, short of the two seconds it
    // needs to settle. After that the text equals the paste again, and there is nothing to learn.
    void changeAndUndoNeverSettles()
    {
        const auto report = watch(paste(), [&](Duration t) {
            if (t == 1000ms)
                m_field.edit(QStringLiteral("kevin lou"), QStringLiteral("Kevin Louis"));
            if (t == 1500ms)
                m_field.edit(QStringLiteral("Kevin Louis"), QStringLiteral("kevin lou"));
        });
        QCOMPARE(report.stop, Stop::Timeout);
    }

    void editsOutsideThePasteAreIgnored()
    {
        m_field.text = QStringLiteral("Dear team, ") + prefix + pasted + QStringLiteral(" Regards from all of us here");
        WatchedPaste p = paste();
        // 28 is the length of the closing " Regards from all of us here". The field held 46
        // characters (11, 7 and 28) with the caret at 18; the paste of 47 makes it 93 with the
        // caret at 65.
        p.baseline = {QStringLiteral("Dear team, ").size() + prefix.size() + 28, QStringLiteral("Dear team, ").size() + prefix.size(), 0};
        p.landed = FieldTextMetrics{m_field.text.size(), p.baseline.selectionLocation + pasted.size(), 0};
        m_field.caret = p.landed->selectionLocation;
        const auto report = watch(p, [&](Duration t) {
            if (t == 1000ms)
                m_field.edit(QStringLiteral("from all of"), QStringLiteral("from every one of"));
        });
        QCOMPARE(report.stop, Stop::Timeout);
    }

    // The checks run before the first read: a password field or an excluded application is never read.
    void noReadBeforeChecks_data()
    {
        QTest::addColumn<int>("situation");
        QTest::addColumn<Stop>("stop");
        QTest::newRow("password field") << 0 << Stop::SecureInput;
        QTest::newRow("reading off") << 1 << Stop::ReadingOff;
        QTest::newRow("secure input") << 2 << Stop::SecureInput;
        QTest::newRow("other app") << 3 << Stop::AppChanged;
    }
    void noReadBeforeChecks()
    {
        QFETCH(int, situation);
        QFETCH(Stop, stop);
        // Set before paste() runs, so the snapshot in the receipt already names a password field
        // and no focus read is needed to stop.
        if (situation == 0)
            m_field.subrole = QStringLiteral("AXSecureTextField");
        m_readingAllowed = situation != 1;
        m_secureInput = situation == 2;
        // Situation 3 is the case of no application in front, which also counts as a change of
        // application.
        m_frontPresent = situation != 3;
        const auto report = watch(paste());
        QCOMPARE(report.stop, stop);
        QCOMPARE(report.reads, 0);
        QCOMPARE(m_field.textReads, 0);
        QCOMPARE(m_field.focusReads, 0);
    }

    void surroundingsWhilePolling()
    {
        auto report = watch(paste(), [&](Duration t) {
            if (t == 2000ms)
                m_front = {7, QStringLiteral("org.example.Other")};
        });
        QCOMPARE(report.stop, Stop::AppChanged);

        init();
        report = watch(paste(), [&](Duration t) {
            if (t == 1000ms)
                m_front.processIdentifier = 43; // relaunched, same bundle
            if (t == 1500ms)
                m_field.edit(QStringLiteral("kevin lou"), QStringLiteral("Kevin Liu"));
        });
        QCOMPARE(report.stop, Stop::Settled);

        init();
        WatchedPaste withIdentifier = paste();
        withIdentifier.field.element = QStringLiteral("old-element");
        withIdentifier.field.identifier = QStringLiteral("body");
        report = watch(withIdentifier);
        QCOMPARE(report.stop, Stop::FocusChanged);

        init();
        report = watch(paste(), [&](Duration t) {
            if (t == 1000ms)
                m_field.subrole = QStringLiteral("AXSecureTextField");
        });
        QCOMPARE(report.stop, Stop::SecureInput);
    }

    void baselineFailures()
    {
        WatchedPaste spaces = paste();
        // Blanks give no words to look for, so the watch stops before the first attempt.
        spaces.pastedText = QStringLiteral("   ");
        auto report = watch(spaces);
        QCOMPARE(report.stop, Stop::NotFound);
        QCOMPARE(report.baselineAttempts, 0);

        // Close to the passage but reworded, so it is not accepted as the baseline; the watch
        // tries five times, with one read each, before it blames the application.
        m_field.text = prefix + QStringLiteral("We met Kevin at the office, talked all day long about things");
        report = watch(paste());
        QCOMPARE(report.stop, Stop::AppRewrotePaste);
        QCOMPARE(report.baselineAttempts, 5);
        QCOMPARE(report.reads, 5);

        // An attempt whose focus read finds another field never read the text: it is not counted.
        init();
        m_field.text = prefix + QStringLiteral("We met Kevin at the office, talked all day long about things");
        WatchedPaste identified = paste();
        // The snapshot needs an identifier here: with none, another element could not be checked
        // and would count as Unverifiable, not as Changed.
        identified.field.identifier = QStringLiteral("body");
        report = watch(identified, [&](Duration t) {
            if (t == 250ms)
                m_field.element = QStringLiteral("field-2");
        });
        QCOMPARE(report.stop, Stop::FocusChanged);
        QCOMPARE(report.baselineAttempts, 1);
        QCOMPARE(report.reads, 1);

        init();
        WatchedPaste otherField = paste();
        otherField.field.element = QStringLiteral("old-element");
        otherField.field.identifier = QStringLiteral("body");
        report = watch(otherField);
        QCOMPARE(report.stop, Stop::FocusChanged);
        QCOMPARE(report.baselineAttempts, 0);
        QCOMPARE(report.reads, 0);
    }

    void shrinkingFieldIsTextGone()
    {
        const auto report = watch(paste(), [&](Duration t) {
            if (t == 1000ms) {
                // Two of ten words are left, which is taken as the text being gone and not as a
                // correction.
                m_field.text = prefix + QStringLiteral("we met");
                m_field.caret = m_field.text.size();
            }
        });
        QCOMPARE(report.stop, Stop::TextGone);
    }

    void slowReads()
    {
        // Each read takes 100 ms of the manual clock. The watch gives up at the third one counted
        // as slow, before the second edit has had its two quiet seconds.
        m_field.readCost = 100ms;
        const auto report = watch(paste(), [&](Duration t) {
            if (t == 1000ms)
                m_field.edit(QStringLiteral("kevin"), QStringLiteral("Kevin"));
            if (t == 2000ms)
                m_field.edit(QStringLiteral("lou"), QStringLiteral("Liu"));
        });
        QCOMPARE(report.stop, Stop::SlowTarget);
        QCOMPARE(report.slowReads, 3);
    }

    // Polls that give nothing to compare: "U" a focus read that answers nothing, "N" a focus read
    // whose text read answers nothing, "G" a poll that reads the passage. Every later poll reads it.
    // The third miss in a row ends the watch, the kind of that third one naming the stop; a poll
    // that reads the passage starts the count again.
    void missesInARowEndTheWatch_data()
    {
        QTest::addColumn<QString>("polls");
        QTest::addColumn<Stop>("stop");
        QTest::newRow("three unreadable texts") << "NNN" << Stop::AnchorLost;
        QTest::newRow("three unavailable focus reads") << "UUU" << Stop::SlowTarget;
        QTest::newRow("mixed, an unreadable text third") << "UUN" << Stop::AnchorLost;
        QTest::newRow("mixed, an unavailable focus third") << "NNU" << Stop::SlowTarget;
        QTest::newRow("a read in between starts again") << "NNGNNN" << Stop::AnchorLost;
        QTest::newRow("two misses are not enough") << "NNG" << Stop::Timeout;
    }
    void missesInARowEndTheWatch()
    {
        QFETCH(QString, polls);
        QFETCH(Stop, stop);
        m_field.duringFocusRead = [&] {
            // The first poll is focus read 2 and takes letter 0; the baseline gives -1 and reads
            // normally, as does any poll past the last letter.
            const int poll = m_field.focusReads - 2; // the first focus read is the baseline's
            const QChar kind = poll >= 0 && poll < polls.size() ? polls.at(poll) : QLatin1Char('G');
            m_field.available = kind != u'U';
            m_field.textAvailable = kind != u'N';
            m_field.caret = prefix.size() + m_field.focusReads; // a moved caret: the text is read again
        };
        const auto report = watch(paste());
        QCOMPARE(report.stop, stop);
        QVERIFY(!report.settled);
        // One focus read for the baseline and one per letter: "NNGNNN" must end after exactly 7. A
        // timeout goes on polling past the letters, so its count is not compared.
        if (stop != Stop::Timeout)
            QCOMPARE(m_field.focusReads, 1 + int(polls.size()));
    }

    // Before every baseline attempt after the first the application, secure input and reading
    // are looked at again; an attempt that ends there read nothing and is not counted.
    void surroundingsBeforeEachBaselineAttempt_data()
    {
        QTest::addColumn<int>("situation");
        QTest::addColumn<Stop>("stop");
        QTest::newRow("reading off") << 1 << Stop::ReadingOff;
        QTest::newRow("secure input") << 2 << Stop::SecureInput;
        QTest::newRow("no application in front") << 3 << Stop::AppChanged;
        QTest::newRow("another application") << 4 << Stop::AppChanged;
    }
    void surroundingsBeforeEachBaselineAttempt()
    {
        QFETCH(int, situation);
        QFETCH(Stop, stop);
        // The first attempt finds the passage rewritten, so a second one follows.
        m_field.text = prefix + QStringLiteral("We met Kevin at the office, talked all day long about things");
        // The switches flip during the first attempt's focus read, when its own checks have
        // passed, so it is the look before the second attempt that sees them.
        m_field.duringFocusRead = [&] {
            m_readingAllowed = situation != 1;
            m_secureInput = situation == 2;
            m_frontPresent = situation != 3;
            if (situation == 4)
                m_front = {7, QStringLiteral("org.example.Other")};
        };
        const auto report = watch(paste());
        QCOMPARE(report.stop, stop);
        QCOMPARE(report.baselineAttempts, 1);
        QCOMPARE(report.reads, 1);
        QCOMPARE(m_field.focusReads, 1);
    }

    void unavailableFocusThreeTimes()
    {
        const auto report = watch(paste(), [&](Duration t) {
            // Stays off from here on, so no good poll starts the count again and the third miss
            // ends the watch.
            if (t == 1000ms)
                m_field.available = false;
        });
        QCOMPARE(report.stop, Stop::SlowTarget);
    }

    void cancelledDuringPause()
    {
        // The cancel comes between two clock steps, while no read is under way; the run still
        // delivers a report, which watch() waits for.
        CancellationSource cancel;
        const auto report = watch(paste(), [&](Duration t) {
            if (t == 1000ms)
                cancel.cancel();
        }, &cancel);
        QCOMPARE(report.stop, Stop::Cancelled);
        QVERIFY(!report.settled);
    }

    // A watch cancelled while a focus read is under way (a new dictation, or the application
    // closing its services) reads nothing more of the field.
    void cancelledDuringFocusRead_data()
    {
        QTest::addColumn<bool>("terminal");
        // The number of the focus read in which the cancel comes: 1 is the baseline's, 3 is the
        // second poll's.
        QTest::addColumn<int>("cancellingRead");
        QTest::newRow("baseline") << false << 1;
        QTest::newRow("poll") << false << 3;
        QTest::newRow("terminal baseline") << true << 1;
        QTest::newRow("terminal poll") << true << 3;
    }
    void cancelledDuringFocusRead()
    {
        QFETCH(bool, terminal);
        QFETCH(int, cancellingRead);
        CancellationSource cancel;
        m_field.caret = prefix.size() + pasted.size() - 3; // the user goes on typing: every poll reads
        // -1 stays if the cancelling read does not happen, and then the last comparison fails.
        int textReadsAtCancel = -1;
        m_field.duringFocusRead = [&] {
            if (m_field.focusReads == cancellingRead) {
                cancel.cancel();
                textReadsAtCancel = m_field.textReads;
            }
            // Moves the caret at each focus read; from 51, three reads bring it to 54, the end of
            // the text.
            ++m_field.caret;
        };
        const auto report = watch(paste(terminal), {}, &cancel);
        QCOMPARE(report.stop, Stop::Cancelled);
        QCOMPARE(m_field.textReads, textReadsAtCancel);
    }

    void terminals()
    {
        WatchedPaste long_ = paste(true);
        // 1001 characters are too long for a terminal: the watch stops without a read.
        long_.pastedText = QString(1001, 'a');
        auto report = watch(long_);
        QCOMPARE(report.stop, Stop::NotFound);
        QCOMPARE(report.reads, 0);

        // The terminal shows a placeholder in place of the passage. That is recognised at the
        // first attempt, and no further one is made.
        m_field.text = QStringLiteral("$ [Pasted text #1 +3 lines]");
        report = watch(paste(true));
        QCOMPARE(report.stop, Stop::CollapsedPaste);
        QCOMPARE(report.baselineAttempts, 1);

        init();
        // The frame and the prompt sign do not count as part of the text, so the passage is found
        // inside them.
        m_field.text = QStringLiteral("│ ❯ ") + pasted + QStringLiteral(" │");
        report = watch(paste(true), [&](Duration t) {
            if (t == 1000ms)
                m_field.edit(QStringLiteral("kevin lou"), QStringLiteral("Kevin Liu"));
        });
        QCOMPARE(report.stop, Stop::Settled);
        QCOMPARE(report.settled->substitutions.front().replacement, QStringLiteral("Kevin Liu"));
    }

    // Whether the focused field is still the pasted one: the element, else what the pasted
    // snapshot carries of identifier and DOM identifier decides.
    void focusIdentity_data()
    {
        QTest::addColumn<QStringList>("pasted");  // element, identifier, DOM identifier ("" = none)
        QTest::addColumn<QStringList>("current");
        QTest::addColumn<int>("match");
        const int same = int(FocusMatch::SameElement), ids = int(FocusMatch::SameIdentifiers),
                  unverifiable = int(FocusMatch::Unverifiable), changed = int(FocusMatch::Changed);
        // The same element decides alone, even with both identifiers different.
        QTest::newRow("same element") << QStringList{"e1", "body", "a"} << QStringList{"e1", "other", "b"} << same;
        QTest::newRow("identifier and DOM id equal") << QStringList{"e1", "body", "a"} << QStringList{"e2", "body", "a"} << ids;
        QTest::newRow("identifier alone on both") << QStringList{"e1", "body", ""} << QStringList{"e2", "body", ""} << ids;
        QTest::newRow("same identifier, other DOM id") << QStringList{"e1", "body", "a"} << QStringList{"e2", "body", "b"} << changed;
        // An identifier that is present on one side and absent on the other does not match, in
        // either direction; two absent ones do, as in the row for the identifier alone.
        QTest::newRow("same identifier, DOM id gone") << QStringList{"e1", "body", "a"} << QStringList{"e2", "body", ""} << changed;
        QTest::newRow("same identifier, DOM id new") << QStringList{"e1", "body", ""} << QStringList{"e2", "body", "a"} << changed;
        QTest::newRow("other identifier") << QStringList{"e1", "body", "a"} << QStringList{"e2", "head", "a"} << changed;
        // The snapshot carries neither identifier, so what the current field has cannot confirm or
        // rule out that it is the same.
        QTest::newRow("nothing to check by") << QStringList{"e1", "", ""} << QStringList{"e2", "body", "a"} << unverifiable;
        QTest::newRow("DOM id alone, equal") << QStringList{"e1", "", "a"} << QStringList{"e2", "", "a"} << ids;
        QTest::newRow("DOM id alone, identifier now") << QStringList{"e1", "", "a"} << QStringList{"e2", "body", "a"} << changed;
    }

    void focusIdentity()
    {
        QFETCH(QStringList, pasted);
        QFETCH(QStringList, current);
        QFETCH(int, match);
        auto field = [](const QStringList &parts) {
            auto part = [](const QString &s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };
            WatchedField f;
            f.element = parts.at(0);
            f.identifier = part(parts.at(1));
            f.domIdentifier = part(parts.at(2));
            return f;
        };
        QCOMPARE(int(matchFocus(field(pasted), field(current))), match);
    }

    // A page whose fields share one identifier: the focus moving to another of them ends the
    // watch, so nothing is learned from a field the dictation never went into.
    void siblingFieldWithTheSameIdentifierEndsTheWatch()
    {
        // Set before paste(), so the snapshot carries both; with the identifier alone, the move
        // below would pass as the same field.
        m_field.identifier = QStringLiteral("textbox");
        m_field.domIdentifier = QStringLiteral("note-1");
        const auto report = watch(paste(), [&](Duration t) {
            if (t == 1000ms) {
                m_field.element = QStringLiteral("field-2");
                m_field.domIdentifier = QStringLiteral("note-2");
            }
        });
        QCOMPARE(report.stop, Stop::FocusChanged);
    }
};

// The guiless main starts without a display. The moc file is included because the class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_CorrectionWatcher)
#include "tst_CorrectionWatcher.moc"
