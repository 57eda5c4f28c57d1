#include "ui/design/tokens/QHShadow.h"
#include "ui/main/shell/ModalOverlay.h"
#include "ui/meetings/search/MeetingSearchDialog.h"
#include "ui/meetings/search/MeetingSearchScreens.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QTest>

#include <memory>

using namespace qh;

// The catalogue shows the search card as the main window does: in the window's modal layer,
// over its scrim, with the shadow the card asks that layer for.
class tst_MeetingSearchScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theCardStandsInTheModalLayerWithItsShadow_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::newRow("results") << "meeting-search-results";
        QTest::newRow("empty") << "meeting-search-empty";
    }
    void theCardStandsInTheModalLayerWithItsShadow()
    {
        QFETCH(QString, screen);
        ScreenCatalogue catalogue;
        registerMeetingSearchScreens(catalogue);
        const Screen *found = catalogue.find(screen);
        QVERIFY(found);
        ManualClock clock(ScreenContext::fixedNow());
        ScreenContext context(AppAppearance::light, false, clock);
        const std::unique_ptr<QWidget> top(found->build(context));
        QVERIFY(top);
        auto *dialog = top->findChild<MeetingSearchDialog *>();
        QVERIFY(dialog);
        auto *layer = qobject_cast<ModalLayer *>(dialog->parentWidget());
        QVERIFY(layer);
        QCOMPARE(layer->card(), dialog);
        bool shadowed = false;
        for (QHShadowBackdrop *shadow : top->findChildren<QHShadowBackdrop *>())
            shadowed = shadowed || shadow->parentWidget() == layer;
        QVERIFY(shadowed);
    }
};

QTEST_MAIN(tst_MeetingSearchScreens)
#include "tst_MeetingSearchScreens.moc"
