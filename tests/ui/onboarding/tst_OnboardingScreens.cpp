/*
 * Builds each onboarding model step from the screen catalogue and compares its rendered texts with
 * the built-in model definitions. The screen is built under a fixed clock, shown, and taken
 * through the steps left in its context before any text is read. The texts are then searched
 * forwards only, so both the wording and the order of the rows are checked.
 */
#include "core/Clock.h"
#include "speech/models/ModelCatalogue.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/onboarding/OnboardingScreens.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QTest>

#include <algorithm>
#include <memory>

using namespace qh;

// The rendered onboarding screens stand for the application: what they show of the speech
// models is what the running model step shows, read from the one model catalogue.
class tst_OnboardingScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void modelStepsShowTheCataloguesModels_data()
    {
        QTest::addColumn<QString>("screen");
        for (const char *name : {"onboarding-step-model-none", "onboarding-step-model-downloading", "onboarding-step-model-ready"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void modelStepsShowTheCataloguesModels()
    {
        QFETCH(QString, screen);
        ScreenCatalogue catalogue;
        registerOnboardingScreens(catalogue);
        const Screen *found = catalogue.find(screen);
        QVERIFY2(found, qPrintable(screen));
        ManualClock clock(ScreenContext::fixedNow());
        ScreenContext context(AppAppearance::light, false, clock);
        const std::unique_ptr<QWidget> top(found->build(context));
        QVERIFY(top);
        top->resize(found->size);
        top->show();
        QVERIFY(QTest::qWaitForWindowExposed(top.get()));
        for (const auto &step : context.takeShownSteps())
            step();
        QStringList shown;
        for (const ListText *text : top->findChildren<ListText *>())
            shown << text->text();

        // Every row: the catalogue's name followed by its use case, the recommended one first.
        QList<WhisperModelDefinition> rows = WhisperModelDefinition::builtInDefinitions();
        // Stable, so models of one tier keep the definitions' own order, which the rows must
        // follow too.
        std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
            return int(a.guidance.recommendationTier) < int(b.guidance.recommendationTier);
        });
        QCOMPARE(rows.first().name, WhisperModelDefinition::recommended().name);
        qsizetype from = 0;
        for (const WhisperModelDefinition &d : rows) {
            // The search starts at `from`, which keeps the order: a name found at 4 has its use
            // case at 5, and the next search begins at 6, so a row standing too early is not
            // found.
            const qsizetype name = shown.indexOf(d.displayName, from);
            QVERIFY2(name >= 0, qPrintable(d.displayName + QStringLiteral(" in ") + shown.join(u'|')));
            QCOMPARE(shown.value(name + 1), d.guidance.primaryUseCase);
            from = name + 2;
        }
    }
};

QTEST_MAIN(tst_OnboardingScreens)
#include "tst_OnboardingScreens.moc"
