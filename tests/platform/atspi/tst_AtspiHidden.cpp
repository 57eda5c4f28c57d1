// "AXHidden" over AT-SPI: what a window has but does not draw now is not hidden. Chromium and
// Electron clear SHOWING on every element of a minimised window, whose call is still going on;
// VISIBLE stays, and goes only from what the page itself hides.
#include "platform/atspi/AtspiAXClient.h"

#include <QProcess>
#include <QTest>

using namespace qh;

class tst_AtspiHidden : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hiddenIsWhatTheWindowDoesNotShowAtAll()
    {
        QProcess window;
        window.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUILLHAVEN_GTK_STATES)});
        QVERIFY(window.waitForStarted(5000));
        QByteArray output;
        QTRY_VERIFY2_WITH_TIMEOUT((output += window.readAllStandardOutput()).contains("ready"),
                                  window.readAllStandardError().constData(), 20000);
        const auto pid = qint32(window.processId());
        AtspiAXClient client(QStringLiteral(".test"));
        QHash<QString, std::optional<bool>> hidden;
        // The buttons as the toolkit lists them, found by their titles.
        const auto walk = [&](const auto &self, const AXElement &element, int depth) -> void {
            const auto values = client.copyAttributeValues(
                element, {QStringLiteral("AXTitle"), QStringLiteral("AXChildren"), QStringLiteral("AXHidden")}, 5.0);
            if (const auto title = values.at(0).stringValue(); title && !title->isEmpty())
                hidden.insert(*title, values.at(2).boolValue());
            if (const QList<AXElement> *children = values.at(1).elements(); children && depth < 6)
                for (const AXElement &child : *children)
                    self(self, child, depth + 1);
        };
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                hidden.clear();
                const AXAttributeResult windows =
                    client.copyAttributeValue(client.applicationElement(pid), QStringLiteral("AXWindows"), 5.0);
                if (const QList<AXElement> *list = windows.elements())
                    for (const AXElement &w : *list)
                        walk(walk, w, 0);
                return hidden.contains(QStringLiteral("Invisible"));
            }(),
            20000);
        QCOMPARE(hidden.value(QStringLiteral("Shown")), std::optional(false));
        QCOMPARE(hidden.value(QStringLiteral("Not on screen")), std::optional(false));
        QCOMPARE(hidden.value(QStringLiteral("Invisible")), std::optional(true));
        window.kill();
        window.waitForFinished(5000);
    }
};

QTEST_GUILESS_MAIN(tst_AtspiHidden)
#include "tst_AtspiHidden.moc"
