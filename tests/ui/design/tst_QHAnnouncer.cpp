// The kit's announcer as a screen reader hears it over the accessibility bus: each announcement
// is a notification that turns "showing" with the text as its name, the same text again is heard
// again, and a hidden owner shown later says nothing it was not asked to.

#include "ui/design/controls/QHAnnouncer.h"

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
};

QTEST_MAIN(tst_QHAnnouncer)
#include "tst_QHAnnouncer.moc"
