#include "ui/main/style/StylePage.h"

#include "ai/AiAvailability.h"
#include "core/AppDefaults.h"
#include "shell/AppTips.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHAppIconStack.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHTips.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

class StylePageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void storedValueSelectsCard_data();
    void storedValueSelectsCard();
    void pickingStoresTheNameAndRetiresTheTip();
    void onlyTheRoundedCardTakesClicksAndHovers();
    void aCardIsReadAsOneSelectableElement();
    void theCardsWearTheRingOnlyFromTheKeyboard();
    void theTipIsShownOnOneVisitOnly();
    void theTipFadesInWhenTheTourEndsWhileThePageIsOpen();
    void enhancementOffOffersSettingsAndDimsTheSelection();
    void unreachableServiceIsExplained();
    void initial_data();
    void initial();
    void columnFollowsThePageWidth_data();
    void columnFollowsThePageWidth();
    void anApplicationInstalledTwiceShowsOnce();

private:
    std::unique_ptr<StylePage> page(bool aiOn = true, AiAvailability *availability = nullptr);
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<QHTipStore> m_tips;
    int m_turnOns = 0;
};

void StylePageTest::init()
{
    // The last test's settings go before their folder: saving on the way out would make it again.
    m_defaults.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    m_defaults = std::make_unique<AppDefaults>(m_dir->filePath(QStringLiteral("defaults.conf")), QStringLiteral("test"));
    m_tips = std::make_unique<QHTipStore>();
    m_turnOns = 0;
}

std::unique_ptr<StylePage> StylePageTest::page(bool aiOn, AiAvailability *availability)
{
    StylePage::Inputs inputs;
    inputs.availability = availability;
    inputs.defaults = m_defaults.get();
    inputs.tips = m_tips.get();
    inputs.enhancementEnabled = aiOn;
    inputs.fullName = QStringLiteral("Ada Lovelace");
    inputs.onTurnOn = [this] { ++m_turnOns; };
    auto page = std::make_unique<StylePage>(inputs);
    page->resize(1200, 800);
    return page;
}

void StylePageTest::storedValueSelectsCard_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<WritingStyle>("selected");
    QTest::newRow("nothing stored") << QVariant() << WritingStyle::Casual;
    QTest::newRow("formal") << QVariant(QStringLiteral("formal")) << WritingStyle::Formal;
    QTest::newRow("very casual") << QVariant(QStringLiteral("veryCasual")) << WritingStyle::VeryCasual;
    QTest::newRow("capital F") << QVariant(QStringLiteral("Formal")) << WritingStyle::Casual;
    QTest::newRow("unknown") << QVariant(QStringLiteral("fancy")) << WritingStyle::Casual;
}

void StylePageTest::storedValueSelectsCard()
{
    QFETCH(QVariant, stored);
    QFETCH(WritingStyle, selected);
    if (stored.isValid())
        m_defaults->setValue(StylePage::styleKey, stored);
    auto p = page();
    for (WritingStyle style : allWritingStyles())
        QCOMPARE(p->card(style)->isSelected(), style == selected);
    // Showing a value it does not know never rewrites it.
    if (stored.isValid())
        QCOMPARE(m_defaults->stringValue(StylePage::styleKey), stored.toString());
}

void StylePageTest::pickingStoresTheNameAndRetiresTheTip()
{
    auto p = page();
    QTest::mouseClick(p->card(WritingStyle::VeryCasual), Qt::LeftButton);
    QCOMPARE(m_defaults->stringValue(StylePage::styleKey), QStringLiteral("veryCasual"));
    QVERIFY(p->card(WritingStyle::VeryCasual)->isSelected());
    QVERIFY(!p->card(WritingStyle::Casual)->isSelected());
    QCOMPARE(m_tips->status(StylePage::tipId), QHTipStore::Status::invalidated);
    QTest::mouseClick(p->card(WritingStyle::Casual), Qt::LeftButton);
    QCOMPARE(m_defaults->stringValue(StylePage::styleKey), QStringLiteral("casual"));
}

// The card is its rounded rectangle: a press in a corner it cuts away picks nothing, and the
// pointer there neither rings the card nor starts its example; inside, both come at once.
void StylePageTest::onlyTheRoundedCardTakesClicksAndHovers()
{
    auto p = page();
    p->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.get()));
    StyleToneCard *card = p->card(WritingStyle::Formal);
    // A point one in from each corner (QTest takes a null point for the centre).
    const QPoint corners[] = {{1, 1}, {card->width() - 2, 1}, {1, card->height() - 2}, {card->width() - 2, card->height() - 2}};
    for (const QPoint &corner : corners) {
        QTest::mouseMove(card, corner);
        QTRY_VERIFY(card->underMouse());
        QVERIFY2(!card->isHovered(), qPrintable(QStringLiteral("hovered at %1,%2").arg(corner.x()).arg(corner.y())));
        QCOMPARE(card->borderWidth(), 1.0);
        QTest::mouseClick(card, Qt::LeftButton, {}, corner);
        QVERIFY(!card->isSelected());
        QCOMPARE(m_defaults->value(StylePage::styleKey), QVariant());
    }
    QTest::mouseMove(card, QPoint(4, card->height() / 2)); // the straight edge, inside the shape
    QTRY_VERIFY(card->isHovered());
    QCOMPARE(card->borderWidth(), 2.0);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(4, card->height() / 2));
    QVERIFY(card->isSelected());
    QCOMPARE(m_defaults->stringValue(StylePage::styleKey), QStringLiteral("formal"));
}

// A screen reader meets each card as one element: its name and traits, the example as its value,
// and whether it is the chosen style, which follows a pick.
void StylePageTest::aCardIsReadAsOneSelectableElement()
{
    auto p = page();
    p->show();
    const auto check = [&p](WritingStyle chosen) {
        for (WritingStyle style : allWritingStyles()) {
            QAccessibleInterface *card = QAccessible::queryAccessibleInterface(p->card(style));
            QVERIFY(card);
            const StylePresentation presentation = stylePresentation(style);
            QCOMPARE(card->text(QAccessible::Name), presentation.title + QStringLiteral(", ") + presentation.cardTraits);
            QCOMPARE(card->text(QAccessible::Value), presentation.previewText);
            QCOMPARE(card->childCount(), 0);
            QVERIFY(card->state().selectable);
            QCOMPARE(bool(card->state().selected), style == chosen);
        }
    };
    check(WritingStyle::Casual);
    QTest::mouseClick(p->card(WritingStyle::Formal), Qt::LeftButton);
    check(WritingStyle::Formal);
}

// The page is built anew at each visit: the tip shown on the first stays away on the next,
// though no style was picked.
// Tab walks the three cards, the one it stands on wearing the kit's ring; a card a click
// focused draws none.
void StylePageTest::theCardsWearTheRingOnlyFromTheKeyboard()
{
    auto p = page();
    p->show();
    p->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(p.get()));
    for (WritingStyle style : allWritingStyles()) {
        StyleToneCard *card = p->card(style);
        const QString name = card->text();
        p->setFocus(Qt::OtherFocusReason);
        const QImage rest = card->grab().toImage();
        card->setFocus(Qt::MouseFocusReason);
        QVERIFY2(card->hasFocus() && !QHFocusRing::shows(card), qPrintable(name));
        QVERIFY2(card->grab().toImage() == rest, qPrintable(name));

        p->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < 40 && QApplication::focusWidget() != card; ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : p.get(), Qt::Key_Tab);
        QVERIFY2(QApplication::focusWidget() == card, qPrintable(name));
        QVERIFY2(QHFocusRing::shows(card), qPrintable(name));
        QVERIFY2(card->grab().toImage() != rest, qPrintable(name));
    }
}

void StylePageTest::theTipIsShownOnOneVisitOnly()
{
    AppTips::resetForTesting();
    AppTips::configure(true);
    {
        auto first = page();
        first->show();
        QVERIFY(QTest::qWaitForWindowExposed(first.get()));
        QHTipView *tip = first->findChild<QHTipView *>();
        QVERIFY(tip && tip->isVisible());
    }
    auto second = page();
    second->show();
    QVERIFY(QTest::qWaitForWindowExposed(second.get()));
    QHTipView *tip = second->findChild<QHTipView *>();
    QVERIFY(tip && !tip->isVisible());
    AppTips::resetForTesting();
}

// The tip waits for the app tour; a tour that ends while the page is open brings it in there,
// not at the next visit.
void StylePageTest::theTipFadesInWhenTheTourEndsWhileThePageIsOpen()
{
    AppTips::resetForTesting();
    AppTips::configure(false);
    const auto reset = qScopeGuard([] { AppTips::resetForTesting(); });
    auto p = page();
    p->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.get()));
    QHTipView *tip = p->findChild<QHTipView *>();
    QVERIFY(tip);
    QVERIFY(!tip->isVisible());
    QCOMPARE(m_tips->status(StylePage::tipId), QHTipStore::Status::pending);
    AppTips::setHasFinishedTour(true);
    // Shown, it is counted as its one showing (and so retired for the next visit).
    QVERIFY(tip->isAvailable());
    QVERIFY(tip->isVisible());
    QCOMPARE(m_tips->invalidationReason(StylePage::tipId), QHTipStore::Reason::displayCountExceeded);
}

void StylePageTest::enhancementOffOffersSettingsAndDimsTheSelection()
{
    auto p = page(false);
    p->show();
    QVERIFY(!p->turnOnButton()->isHidden());
    QTest::mouseClick(p->turnOnButton(), Qt::LeftButton);
    QCOMPARE(m_turnOns, 1);
    StyleToneCard *selected = p->card(WritingStyle::Casual);
    QCOMPARE(selected->borderWidth(), 2.0);
    QCOMPARE(selected->borderColorName(), QStringLiteral("foregroundTertiary"));
    QCOMPARE(selected->accessibleDescription(), QStringLiteral("Chosen for when AI Enhancement is on."));
    QCOMPARE(p->card(WritingStyle::Formal)->borderWidth(), 1.0);
    QCOMPARE(p->card(WritingStyle::Formal)->borderColorName(), QStringLiteral("border"));

    p->setEnhancementEnabled(true);
    QVERIFY(p->turnOnButton()->isHidden());
    QCOMPARE(selected->borderColorName(), QStringLiteral("selectionRing"));
    QCOMPARE(selected->accessibleDescription(), QStringLiteral("Uses this style for your dictations."));
}

// Switched on but with no keyring to sign in with: the banner says why and what to do, and the
// chosen card reads as waiting, not as in use; once signed in the page says nothing more.
void StylePageTest::unreachableServiceIsExplained()
{
    bool keyring = false;
    AiAvailability::Sources sources;
    sources.serviceUrl = QUrl(QStringLiteral("https://ai.example.org"));
    sources.secretServiceReachable = [&keyring] { return keyring; };
    sources.hasToken = []() -> QCoro::Task<bool> { co_return true; };
    AiAvailability availability(sources);
    auto p = page(true, &availability);
    p->show();
    QVERIFY(p->unavailableNotice()->isVisible());
    QVERIFY(p->unavailableNotice()->text().contains(QStringLiteral("No Secret Service is running")));
    StyleToneCard *selected = p->card(WritingStyle::Casual);
    QCOMPARE(selected->borderColorName(), QStringLiteral("foregroundTertiary"));
    QVERIFY(p->turnOnButton()->isHidden()); // it is on: switching it on is not what is missing

    keyring = true;
    availability.refresh();
    QTRY_VERIFY(!p->unavailableNotice()->isVisible());
    QCOMPARE(selected->borderColorName(), QStringLiteral("selectionRing"));
}

void StylePageTest::initial_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initial");
    QTest::newRow("plain") << QStringLiteral("Ada Lovelace") << QStringLiteral("A");
    QTest::newRow("lower case") << QStringLiteral("ada") << QStringLiteral("A");
    QTest::newRow("spaces and tabs") << QStringLiteral(" \t émile ") << QStringLiteral("É");
    QTest::newRow("only spaces") << QStringLiteral("   ") << QStringLiteral("J");
    QTest::newRow("empty") << QString() << QStringLiteral("J");
}

void StylePageTest::initial()
{
    QFETCH(QString, name);
    QFETCH(QString, initial);
    QCOMPARE(styleInitial(name), initial);
}

// The column is at most half the page and never narrower than 800 while the page has the room,
// centred; on a smaller page (a small or scaled screen) it takes the room there is rather than
// run off the page's edge. The three cards share its width equally, whatever their texts ask for.
void StylePageTest::columnFollowsThePageWidth_data()
{
    QTest::addColumn<int>("pageWidth");
    QTest::addColumn<int>("columnWidth");
    QTest::newRow("narrower than the column: the room there is") << 800 << 720;
    QTest::newRow("1300 gives 800") << 1300 << 800;
    QTest::newRow("2000 gives half") << 2000 << 1000;
}

void StylePageTest::columnFollowsThePageWidth()
{
    QFETCH(int, pageWidth);
    QFETCH(int, columnWidth);
    auto p = page();
    p->resize(pageWidth, 900);
    p->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.get()));
    auto *column = p->findChild<QWidget *>(QStringLiteral("styleColumn"));
    QVERIFY(column);
    QCOMPARE(column->width(), columnWidth);
    const QPoint left = column->mapTo(p.get(), QPoint(0, 0));
    QVERIFY(qAbs(left.x() - (pageWidth - columnWidth) / 2) <= 1);
    const int formal = p->card(WritingStyle::Formal)->width();
    QVERIFY(qAbs(p->card(WritingStyle::Casual)->width() - formal) <= 1);
    QVERIFY(qAbs(p->card(WritingStyle::VeryCasual)->width() - formal) <= 1);
    QVERIFY(qAbs(3 * formal + 2 * 24 - columnWidth) <= 2);
}

// The banner's icons are the first four applications installed. One application can be
// installed twice, as a Flatpak and from the distribution (two desktop ids): it is still one
// application, one icon.
void StylePageTest::anApplicationInstalledTwiceShowsOnce()
{
    QTemporaryDir home;
    QTemporaryDir system;
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("applications")));
    QVERIFY(QDir(system.path()).mkpath(QStringLiteral("applications")));
    for (const char *id : {"com.slack.Slack", "slack", "org.gnome.Evolution"}) {
        QFile entry(home.filePath(QStringLiteral("applications/%1.desktop").arg(QLatin1String(id))));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=App\nIcon=no-such-icon-anywhere-xyz\n");
    }
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_DATA_HOME", dataHome);
        qputenv("XDG_DATA_DIRS", dataDirs);
    });
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_DIRS", system.path().toLocal8Bit());

    StylePage::Inputs inputs;
    inputs.defaults = m_defaults.get();
    inputs.bannerApplications = StylePage::defaultBannerApplications();
    StylePage p(inputs);
    auto *icons = p.findChild<QHAppIconStack *>();
    QVERIFY(icons);
    QCOMPARE(icons->iconList().size(), 2);
}

QTEST_MAIN(StylePageTest)
#include "tst_StylePage.moc"
