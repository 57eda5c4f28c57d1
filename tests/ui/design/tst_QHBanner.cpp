#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHBanner.h"
#include "design/AccessibilityEvents.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace qh;

namespace {

struct Page {
    QWidget root;
    QVBoxLayout *layout = new QVBoxLayout(&root);
    explicit Page(int width = 420)
    {
        env::set(&root, qhStaticRendering, true);
        layout->setContentsMargins(20, 20, 20, 20);
        root.resize(width, 300);
    }
    ~Page() { QTest::mouseMove(&root, QPoint(1, 1)); }
    void show()
    {
        layout->addStretch();
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
    }
};

} // namespace

class tst_QHBanner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void toneColours_data()
    {
        QTest::addColumn<QHBannerTone>("tone");
        QTest::addColumn<QColor>("edge");
        QTest::addColumn<QColor>("message");
        QTest::addColumn<QColor>("detail");
        const auto light = [](const QHColorValue &v) { return v.resolve(QHAppearance::light); };
        QTest::newRow("attention") << QHBannerTone::attention << light(QHColor::bannerAttentionEdge)
                                   << light(QHColor::bannerAttentionInk) << light(QHColor::bannerAttentionInk);
        QTest::newRow("error") << QHBannerTone::error << light(QHColor::bannerErrorEdge) << light(QHColor::bannerErrorInk)
                               << light(QHColor::bannerErrorInk);
        QTest::newRow("neutral") << QHBannerTone::neutral << light(QHColor::border) << light(QHColor::foreground)
                                 << light(QHColor::neutral600);
    }
    void toneColours()
    {
        QFETCH(QHBannerTone, tone);
        QFETCH(QColor, edge);
        QFETCH(QColor, message);
        QFETCH(QColor, detail);
        const QHBannerColors colors = QHBannerColors::of(tone, QHAppearance::light);
        QCOMPARE(colors.edge, edge);
        QCOMPARE(colors.message, message);
        QCOMPARE(colors.detail, detail);
        if (tone == QHBannerTone::neutral) {
            QCOMPARE(colors.fill, QHColor::background.resolve(QHAppearance::light));
        } else {
            QCOMPARE(colors.fill.rgb(), edge.rgb());
            QVERIFY(qAbs(colors.fill.alphaF() - 0.1) < 0.01);
        }
    }

    void layoutInsetsAndWrapping()
    {
        Page page;
        auto *plain = new QHBanner(QHBannerTone::neutral, std::nullopt, QStringLiteral("Saving is paused."));
        auto *long_ = new QHBanner(QHBannerTone::error, QHIconName::x,
                                   QStringLiteral("The list could not be read, so nothing you change here will be saved "
                                                  "until the file is repaired or removed from its folder."),
                                   QStringLiteral("Quit and try again."), new QHBannerButton(QStringLiteral("Retry")));
        page.layout->addWidget(plain);
        page.layout->addWidget(long_);
        page.show();
        // Without an icon the text starts 21 px in (15 px clear of the 6-px bar).
        QCOMPARE(plain->textRect().left(), 21);
        // Never shorter than 28 plus the 12-px paddings.
        QCOMPARE(plain->height(), 52);
        // The long message wraps and the box grows; icon and accessory stay centred.
        QVERIFY(long_->height() > 52 + 20);
        QCOMPARE(long_->iconRect().left(), 21);
        QCOMPARE(long_->textRect().left(), 21 + 16 + 12);
        QVERIFY(qAbs(long_->iconRect().center().y() - long_->height() / 2) <= 1);
        QVERIFY(qAbs(long_->accessory()->geometry().center().y() - long_->height() / 2) <= 1);
        QCOMPARE(long_->accessory()->height(), 28);
    }

    void bannerButtonOpacityThroughRealEvents()
    {
        Page page;
        auto *button = new QHBannerButton(QStringLiteral("Open settings"));
        page.layout->addWidget(button);
        page.show();
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QCOMPARE(button->opacity(), 0.8);
        QTest::mouseMove(button, button->rect().center());
        QTRY_VERIFY(button->isHovered());
        QTRY_COMPARE(button->opacity(), 1.0);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCOMPARE(clicked.count(), 1);
        button->setEnabled(false);
        QCOMPARE(button->opacity(), 0.5);
        QCOMPARE(button->height(), 28);
    }

    // The button's small shadow falls on the banner around it, whether the button is the
    // accessory itself or sits in a row of the accessory's that is no larger than it.
    void bannerButtonCastsItsShadow_data()
    {
        QTest::addColumn<bool>("inRow");
        QTest::newRow("the accessory") << false;
        QTest::newRow("in a row as tight as the button") << true;
    }
    void bannerButtonCastsItsShadow()
    {
        QFETCH(bool, inRow);
        Page page;
        auto *button = new QHBannerButton(QStringLiteral("Download"));
        QWidget *accessory = button;
        if (inRow) {
            accessory = new QWidget;
            auto *row = new QHBoxLayout(accessory);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(button);
        }
        auto *banner = new QHBanner(QHBannerTone::neutral, std::nullopt, QStringLiteral("The speech model is missing"),
                                    std::nullopt, accessory);
        page.layout->addWidget(banner);
        page.show();
        const QImage image = banner->grab().toImage();
        const QRect box(button->mapTo(banner, QPoint(0, 0)), button->size());
        const int x = box.center().x();
        const QColor under = image.pixelColor(x, box.bottom() + 1);
        const QColor clear = image.pixelColor(x, box.bottom() + 8);
        QVERIFY2(under.lightness() < clear.lightness(),
                 qPrintable(QStringLiteral("%1 under the button, %2 clear of it").arg(under.lightness()).arg(clear.lightness())));
    }

    // Only the rounded box takes the click: a press just outside its corner goes to what is
    // behind it.
    void bannerButtonHitsOnlyItsRoundedBox()
    {
        Page page;
        auto *button = new QHBannerButton(QStringLiteral("Open settings"));
        page.layout->addWidget(button);
        page.show();
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(clicked.count(), 0);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, 0));
        QCOMPARE(clicked.count(), 1);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 1, button->height() - 1));
        QCOMPARE(clicked.count(), 1);
    }

    // The corners the rounded box leaves out take no click, so they neither brighten the button
    // nor show the hand that promise one; inside the box both come, and go again at the corner.
    void bannerButtonHoversOnlyOverItsRoundedBox()
    {
        Page page;
        auto *button = new QHBannerButton(QStringLiteral("Open settings"));
        page.layout->addWidget(button);
        page.show();
        const auto hand = [button] {
            return button->testAttribute(Qt::WA_SetCursor) && button->cursor().shape() == Qt::PointingHandCursor;
        };
        const QPoint corner(1, 1);
        QTest::mouseMove(button, corner);
        QTRY_VERIFY(button->underMouse());
        QVERIFY(!button->isHovered());
        QVERIFY(!hand());
        QCOMPARE(button->opacity(), 0.8);
        QTest::mouseMove(button, button->rect().center());
        QTRY_VERIFY(button->isHovered());
        QVERIFY(hand());
        QTest::mouseMove(button, QPoint(button->width() - 2, button->height() - 2));
        QTRY_VERIFY(!button->isHovered());
        QVERIFY(!hand());
    }

    // A keyboard user sees where the focus is: the button Tab reaches wears the ring, and the one
    // it left, focused by a click, wears none.
    void bannerButtonShowsTheRingToTheKeyboardOnly()
    {
        Page page;
        auto *first = new QHBannerButton(QStringLiteral("Retry"));
        auto *second = new QHBannerButton(QStringLiteral("Open settings"));
        page.layout->addWidget(first);
        page.layout->addWidget(second);
        page.show();
        page.root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page.root));
        // The lightness of a button's top edge, in the middle, as drawn on the page.
        const auto edge = [&page](QHBannerButton *button) {
            const QImage image = page.root.grab().toImage();
            const QPointF at = QPointF(button->mapTo(&page.root, QPoint(button->width() / 2, 1))) * image.devicePixelRatio();
            return image.pixelColor(at.toPoint()).lightness();
        };
        first->setFocus(Qt::MouseFocusReason);
        QVERIFY(first->hasFocus());
        const int clicked = edge(first);
        const int plain = edge(second);
        QCOMPARE(clicked, plain);
        QTest::keyClick(first, Qt::Key_Tab);
        QTRY_VERIFY(second->hasFocus());
        QVERIFY2(edge(second) < plain - 60, qPrintable(QStringLiteral("%1 with the ring, %2 without").arg(edge(second)).arg(plain)));
        QCOMPARE(edge(first), plain);
    }

    void readAsOneElement()
    {
        QHBanner banner(QHBannerTone::attention, QHIconName::x, QStringLiteral("Microphone unavailable"),
                        QStringLiteral("Check the input device."), new QHBannerButton(QStringLiteral("Retry")));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&banner);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Microphone unavailable\nCheck the input device."));
        // The accessory stays pressable.
        QAccessibleInterface *retry = QAccessible::queryAccessibleInterface(banner.accessory());
        QCOMPARE(retry->role(), QAccessible::Button);
        QCOMPARE(retry->text(QAccessible::Name), QStringLiteral("Retry"));
    }

    // Inside the banner a reader meets only what it can press: the icon is drawn for the eye and
    // the lines are the banner's own name, so neither is an element of its own (an unnamed stop
    // a reader would land on, or the message heard a second time).
    void onlyTheAccessoryIsReadInside_data()
    {
        QTest::addColumn<bool>("withIcon");
        QTest::addColumn<bool>("withAccessory");
        QTest::newRow("icon and button") << true << true;
        QTest::newRow("button alone") << false << true;
        QTest::newRow("icon alone") << true << false;
        QTest::newRow("lines alone") << false << false;
    }

    void onlyTheAccessoryIsReadInside()
    {
        QFETCH(bool, withIcon);
        QFETCH(bool, withAccessory);
        QHBanner banner(QHBannerTone::error, withIcon ? std::optional(QHIconName::x) : std::nullopt,
                        QStringLiteral("Saving is blocked"), QStringLiteral("The list could not be read."),
                        withAccessory ? new QHBannerButton(QStringLiteral("Show File")) : nullptr);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&banner);
        QVERIFY(iface);
        QCOMPARE(iface->childCount(), withAccessory ? 1 : 0);
        if (withAccessory) {
            QAccessibleInterface *child = iface->child(0);
            QVERIFY(child);
            QCOMPARE(child->object(), banner.accessory());
            QCOMPARE(iface->indexOfChild(child), 0);
        }
    }

    // The name is message and detail together: a screen reader that keeps names hears that it
    // changed when either line follows a running value, so it never reads old sizes.
    void lineChangesRenameTheBanner()
    {
        test::AccessibilityEvents told;
        QHBanner banner(QHBannerTone::attention, std::nullopt, QStringLiteral("Downloading the meeting models"),
                        QStringLiteral("12 MB of 300 MB"));
        banner.setDetail(QStringLiteral("48 MB of 300 MB"));
        QCOMPARE(told.objects(QAccessible::NameChanged), QList<QObject *>{&banner});
        banner.setDetail(QStringLiteral("48 MB of 300 MB")); // the same line: nothing to tell
        banner.setMessage(QStringLiteral("Preparing the meeting models"));
        banner.setDetail(std::nullopt);
        QCOMPARE(told.objects(QAccessible::NameChanged), (QList<QObject *>{&banner, &banner, &banner}));
        QCOMPARE(QAccessible::queryAccessibleInterface(&banner)->text(QAccessible::Name),
                 QStringLiteral("Preparing the meeting models"));
    }
};

QTEST_MAIN(tst_QHBanner)
#include "tst_QHBanner.moc"
