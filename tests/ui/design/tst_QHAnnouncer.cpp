// The kit's announcer as a screen reader hears it over the accessibility bus: each announcement
// is a notification that turns "showing" with the text as its name, the same text again is heard
// again, and a hidden owner shown later says nothing it was not asked to. A notice (the kit's
// banner and callout) is heard once as it turns up in a window on screen, not with its window;
// the parts of one spoken text are joined without doubled punctuation.

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHBanner.h"
#include "ui/design/controls/QHSurfaces.h"

#include "atspi/AtspiEventLog.h"

#include <QCoreApplication>
#include <QtTest>

using namespace qh;
using namespace qh::test;

namespace {

constexpr int kHeardBoundMs = 15000;

bool isAnnouncement(const HeardEvent &e, const QString &text)
{
    return e.type == QLatin1String("object:state-changed:showing") && e.detail1 == 1 && e.role == QLatin1String("notification")
           && e.name == text;
}

} // namespace

class tst_QHAnnouncer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aScreenReaderHearsEveryAnnouncement()
    {
        AtspiEventLog log;
        QCOMPARE(log.start(), QString());
        QWidget window;
        window.resize(240, 120);
        auto *page = new QWidget(&window);
        page->setGeometry(0, 0, 240, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY2(log.waitUntilHeard(&window, kHeardBoundMs), "this process never sent what the listener hears");
        const qint64 pid = QCoreApplication::applicationPid();

        QHAnnouncer *announcer = QHAnnouncer::of(page);
        QCOMPARE(QHAnnouncer::of(page), announcer);
        for (const QString &text : {QStringLiteral("Pasted"), QStringLiteral("Pasted"), QStringLiteral("All set!")}) {
            QHAnnouncer::announceFrom(page, text);
            QVERIFY2(log.waitFor(pid, [&](const HeardEvent &e) { return isAnnouncement(e, text); }, kHeardBoundMs),
                     qPrintable(QStringLiteral("\"%1\" was not heard; heard:\n%2").arg(text, log.describe(pid))));
            log.forget();
        }

        // An owner hidden and shown again repeats nothing: only an announcement speaks.
        window.hide();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        announcer->announce(QStringLiteral("Copied to the clipboard"));
        QVERIFY(log.waitFor(pid, [](const HeardEvent &e) { return isAnnouncement(e, QStringLiteral("Copied to the clipboard")); },
                            kHeardBoundMs));
        QVERIFY2(!log.waitFor(pid, [](const HeardEvent &e) { return isAnnouncement(e, QStringLiteral("All set!")); }, 0),
                 "showing the window again said the last announcement again");
    }

    // An announcement is heard once in its own words, after another one heard already and right
    // after one made in the same turn (a failure said as the page says something else): a reader
    // reads the name as the event reaches it, so two showings in one turn were both heard in the
    // last words.
    void anAnnouncementAfterAnotherIsHeardOnce()
    {
        AtspiEventLog log;
        QCOMPARE(log.start(), QString());
        QWidget window;
        window.resize(240, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY2(log.waitUntilHeard(&window, kHeardBoundMs), "this process never sent what the listener hears");
        const qint64 pid = QCoreApplication::applicationPid();
        QHAnnouncer::announceFrom(&window, QStringLiteral("Notes ready"));
        QVERIFY(log.waitFor(pid, [](const HeardEvent &e) { return isAnnouncement(e, QStringLiteral("Notes ready")); }, kHeardBoundMs));
        const QString refused = QStringLiteral("The answer couldn’t be written.");
        QHAnnouncer::announceFrom(&window, refused);
        QVERIFY(log.waitFor(pid, [&](const HeardEvent &e) { return isAnnouncement(e, refused); }, kHeardBoundMs));
        QCOMPARE(log.count(pid, [&](const HeardEvent &e) { return isAnnouncement(e, refused); }, 1500), 1);
        log.forget();
        QHAnnouncer::announceFrom(&window, QStringLiteral("Chat saved"));
        QHAnnouncer::announceFrom(&window, refused);
        QVERIFY(log.waitFor(pid, [&](const HeardEvent &e) { return isAnnouncement(e, refused); }, kHeardBoundMs));
        QCOMPARE(log.count(pid, [&](const HeardEvent &e) { return isAnnouncement(e, refused); }, 1500), 1);

        // One turn after another (a toast as the page comes back, then the failure): a reader
        // that reads the first one's name only after the second was said still hears each in its
        // own words, once.
        log.forget();
        QHAnnouncer::announceFrom(&window, QStringLiteral("Notes ready: Weekly"));
        QCoreApplication::processEvents();
        QHAnnouncer::announceFrom(&window, refused);
        QVERIFY(log.waitFor(pid, [&](const HeardEvent &e) { return isAnnouncement(e, refused); }, kHeardBoundMs));
        QCOMPARE(log.count(pid, [&](const HeardEvent &e) { return isAnnouncement(e, refused); }, 1500), 1);
        QCOMPARE(log.count(pid, [](const HeardEvent &e) { return isAnnouncement(e, QStringLiteral("Notes ready: Weekly")); }, 0), 1);
        QCOMPARE(QHAnnouncer::of(&window)->accessibleName(), refused);

        // The same after a notice withdrew its words (a download no longer needed): the
        // notification that said them is hidden, yet a slow reader still reads its "showing".
        QWidget other;
        other.resize(240, 120);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        log.forget();
        const QString download = QStringLiteral("A download is needed");
        QHAnnouncer::announceFrom(&other, download);
        QCoreApplication::processEvents();
        QHAnnouncer::of(&other)->withdraw(download);
        QCoreApplication::processEvents();
        QHAnnouncer::announceFrom(&other, refused);
        QVERIFY(log.waitFor(pid, [&](const HeardEvent &e) { return isAnnouncement(e, refused); }, kHeardBoundMs));
        QCOMPARE(log.count(pid, [&](const HeardEvent &e) { return isAnnouncement(e, refused); }, 1500), 1);
        QCOMPARE(log.count(pid, [&](const HeardEvent &e) { return isAnnouncement(e, download); }, 0), 1);
        QCOMPARE(QHAnnouncer::of(&other)->shownWords(), refused);
    }

    // A notice is heard as it turns up in a window already on screen, once, in its own words; one
    // shown with its window is not, nor a running figure it follows; new words are heard.
    void aNoticeIsHeardOnceAsItTurnsUp()
    {
        AtspiEventLog log;
        QCOMPARE(log.start(), QString());
        QWidget window;
        window.resize(480, 240);
        auto *withWindow = new QHBanner(QHBannerTone::attention, std::nullopt, QStringLiteral("Already here"), std::nullopt, nullptr, &window);
        withWindow->setGeometry(0, 0, 480, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY2(log.waitUntilHeard(&window, kHeardBoundMs), "this process never sent what the listener hears");
        const qint64 pid = QCoreApplication::applicationPid();
        QSignalSpy said(QHAnnouncer::of(&window), &QHAnnouncer::announced);

        // Made on the shown window (a layout shows it on the next turn), and hidden then shown
        // again within one turn: heard once, message and detail as sentences.
        auto *banner = new QHBanner(QHBannerTone::error, std::nullopt, QStringLiteral("Couldn’t save the change"),
                                    QStringLiteral("Try again?"), nullptr, &window);
        banner->setGeometry(0, 60, 480, 60);
        banner->show();
        banner->hide();
        banner->show();
        const QString words = QStringLiteral("Couldn’t save the change. Try again?");
        QVERIFY2(log.waitFor(pid, [&](const HeardEvent &e) { return isAnnouncement(e, words); }, kHeardBoundMs),
                 qPrintable(log.describe(pid)));
        banner->setDetail(QStringLiteral("Try again now?"));
        QCoreApplication::processEvents();
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.first().first().toString(), words);

        // Hidden and shown later, it is heard again; a callout's new words are heard. While it
        // is gone, the announcer says nothing stale.
        banner->hide();
        QCoreApplication::processEvents();
        QVERIFY(QHAnnouncer::of(&window)->isHidden());
        banner->show();
        QTRY_COMPARE(said.size(), 2);
        auto *callout = new QHCallout(QHCallout::Tone::warning, std::nullopt, QStringLiteral("Turn on access first."), nullptr, &window);
        callout->setGeometry(0, 120, 480, 60);
        callout->show();
        QTRY_COMPARE(said.size(), 3);
        callout->setText(QStringLiteral("The desktop’s settings opened."));
        QTRY_COMPARE(said.size(), 4);
        QCOMPARE(said.last().first().toString(), QStringLiteral("The desktop’s settings opened."));
        callout->setText(QStringLiteral("The desktop’s settings opened."));
        QCoreApplication::processEvents();
        QCOMPARE(said.size(), 4);

        // The window hidden and shown again with them says nothing.
        window.hide();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        QCOMPARE(said.size(), 4);
        QVERIFY(std::none_of(said.cbegin(), said.cend(), [](const QList<QVariant> &a) { return a.first().toString() == QLatin1String("Already here"); }));
    }

    void partsAreJoinedAsSentences_data()
    {
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("plain parts") << QStringList{QStringLiteral("Meeting detected"), QStringLiteral("Take Notes")}
                                     << QStringLiteral("Meeting detected. Take Notes");
        QTest::newRow("a question") << QStringList{QStringLiteral("Take notes of this call?"), QStringLiteral("Take Notes")}
                                    << QStringLiteral("Take notes of this call? Take Notes");
        QTest::newRow("a full stop") << QStringList{QStringLiteral("You can keep going with it."), QStringLiteral("Keep Going")}
                                     << QStringLiteral("You can keep going with it. Keep Going");
        QTest::newRow("an exclamation and an ellipsis")
            << QStringList{QStringLiteral("All set!"), QStringLiteral("Downloading…"), QStringLiteral("Stop")}
            << QStringLiteral("All set! Downloading… Stop");
        QTest::newRow("empty and blank parts") << QStringList{QString(), QStringLiteral("Saved"), QStringLiteral("  ")}
                                               << QStringLiteral("Saved");
    }
    void partsAreJoinedAsSentences()
    {
        QFETCH(QStringList, parts);
        QFETCH(QString, spoken);
        QCOMPARE(qhSpokenSentences(parts), spoken);
    }

    // A row's name joins its parts with commas, but never after a part that ends its sentence.
    void partsAreJoinedAsPhrases()
    {
        QCOMPARE(qhSpokenPhrases({QStringLiteral("Pinned"), QStringLiteral("Groceries"), QString(), QStringLiteral("Mar 10")}),
                 QStringLiteral("Pinned, Groceries, Mar 10"));
        QCOMPARE(qhSpokenPhrases({QStringLiteral("Reply to Ada."), QStringLiteral("Mar 10"), QStringLiteral("9:41am")}),
                 QStringLiteral("Reply to Ada. Mar 10, 9:41am"));
        QCOMPARE(qhSpokenPhrases({QStringLiteral("Who owns it?"), QStringLiteral("New response ready")}),
                 QStringLiteral("Who owns it? New response ready"));
    }
};

QTEST_MAIN(tst_QHAnnouncer)
#include "tst_QHAnnouncer.moc"
