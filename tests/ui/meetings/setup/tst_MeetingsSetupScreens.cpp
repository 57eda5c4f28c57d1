/*
 * Builds each listed screen from the catalogue as the application would draw it, gathers the text
 * it exposes and picks out every size given in gigabytes. What remains after removing duplicates
 * must be the single formatted size of the bundled manifest. The registration calls fill the
 * catalogue before the lookup, and the screen's staged steps run only once its window is exposed.
 */
#include "core/FileSizeText.h"
#include "speech/models/MeetingModelManifest.h"
#include "ui/design/lists/ListPage.h"
#include "ui/main/settings/SettingsScreens.h"
#include "ui/meetings/setup/MeetingsSetupScreens.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace qh;

// Every screen that names the meeting download names one size in one formatting: the bytes of
// the bundled manifest, as the application reckons what is missing on a computer without them.
class tst_MeetingsSetupScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyScreenNamesTheDownloadsOneSize_data()
    {
        QTest::addColumn<QString>("screen");
        for (const char *name : {"meetings-setup-banner-downloading",
                                 "meetings-setup-banner-missing-fallback", "settings-pane-meetings-setup-download",
                                 "settings-pane-meetings-setup-downloading"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void everyScreenNamesTheDownloadsOneSize()
    {
        QFETCH(QString, screen);
        // Pins the exact byte count, so a changed manifest fails here with a plain number before
        // any screen text is compared.
        QCOMPARE(MeetingModelManifest::bundledDownloadSize(), qint64(1'255'897'319));
        ScreenCatalogue catalogue;
        registerMeetingsSetupScreens(catalogue);
        registerSettingsScreens(catalogue);
        const Screen *found = catalogue.find(screen);
        QVERIFY2(found, qPrintable(screen));
        // A clock fixed at the catalogue's own time keeps the screen the same on every run.
        ManualClock clock(ScreenContext::fixedNow());
        ScreenContext context(AppAppearance::light, false, clock);
        const std::unique_ptr<QWidget> top(found->build(context));
        QVERIFY(top);
        top->resize(found->size);
        top->show();
        QVERIFY(QTest::qWaitForWindowExposed(top.get()));
        for (const auto &step : context.takeShownSteps())
            step();
        QCoreApplication::processEvents();
        // What the screen says, as assistive technology reads it.
        QStringList texts;
        // Walks the accessibility tree depth first, skipping null nodes, and takes name,
        // description and value because a size may stand in any of them.
        const std::function<void(QAccessibleInterface *)> read = [&](QAccessibleInterface *node) {
            if (!node)
                return;
            texts << node->text(QAccessible::Name) << node->text(QAccessible::Description) << node->text(QAccessible::Value);
            for (int i = 0; i < node->childCount(); ++i)
                read(node->child(i));
        };
        read(QAccessible::queryAccessibleInterface(top.get()));
        // Adds the text of list lines directly. One found twice does no harm, since duplicates are
        // dropped below.
        for (QWidget *w : top->findChildren<QWidget *>())
            if (auto *line = qobject_cast<ListText *>(w))
                texts << line->text();
        const QString size = fileSizeText(MeetingModelManifest::bundledDownloadSize());
        // Matches "1.26 GB" and "1,26 GB", but not "600 MB".
        static const QRegularExpression gigabytes(QStringLiteral("\\d+(?:[.,]\\d+)? GB"));
        QStringList named;
        for (const QString &text : std::as_const(texts))
            for (auto m = gigabytes.globalMatch(text); m.hasNext();)
                named << m.next().captured();
        QVERIFY2(!named.isEmpty(), qPrintable(texts.join(u'|')));
        named.removeDuplicates();
        // A screen saying "0.4 GB of 1.26 GB" would leave two entries and fail.
        QCOMPARE(named, QStringList{size});
    }
};

QTEST_MAIN(tst_MeetingsSetupScreens)
#include "tst_MeetingsSetupScreens.moc"
