#include "ui/main/settings/SettingsTabs.h"
#include "ui/main/settings/SettingsSidebar.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAccessible>
#include <QImage>
#include <QKeySequence>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <cstdlib>

using namespace qh;

class SettingsTabsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rawValuesMatchExactly();
    void groupsListTheirTabsInOrder();
    void stepping_data();
    void stepping();
    void attention_data();
    void attention();
    void rowFillHasTheKitsCorners();
    void aReaderHearsWhichTabNeedsAttention();
    void aTitlesAmpersandTakesNoKey();
    void theVersionKeepsToOneLine();
};

void SettingsTabsTest::rawValuesMatchExactly()
{
    for (SettingsTab tab : allSettingsTabs())
        QCOMPARE(settingsTabFromRaw(toRawValue(tab)), tab);
    QCOMPARE(toRawValue(SettingsTab::SpeechModel), QStringLiteral("speechModel"));
    QVERIFY(!settingsTabFromRaw(QStringLiteral("General")));
    QCOMPARE(settingsAnchorFromRaw(QStringLiteral("dictationKey")), SettingsAnchor::DictationKey);
    QVERIFY(!settingsAnchorFromRaw(QStringLiteral("DictationKey")));
    QVERIFY(!settingsAnchorFromRaw(QStringLiteral("micro")));
}

void SettingsTabsTest::groupsListTheirTabsInOrder()
{
    QCOMPARE(settingsTabs(SettingsTabGroup::Settings),
             (QList<SettingsTab>{SettingsTab::General, SettingsTab::SpeechModel, SettingsTab::AiEnhancement,
                                 SettingsTab::Meetings, SettingsTab::AppUpdates}));
    QCOMPARE(settingsTabs(SettingsTabGroup::Account), QList<SettingsTab>{SettingsTab::DataPrivacy});
    QCOMPARE(settingsTabTitle(SettingsTab::AppUpdates), QStringLiteral("App & Updates"));
}

void SettingsTabsTest::stepping_data()
{
    QTest::addColumn<SettingsTab>("from");
    QTest::addColumn<int>("step");
    QTest::addColumn<SettingsTab>("to");
    QTest::newRow("down from the last wraps") << SettingsTab::DataPrivacy << 1 << SettingsTab::General;
    QTest::newRow("up from the first wraps") << SettingsTab::General << -1 << SettingsTab::DataPrivacy;
    QTest::newRow("down") << SettingsTab::General << 1 << SettingsTab::SpeechModel;
}

void SettingsTabsTest::stepping()
{
    QFETCH(SettingsTab, from);
    QFETCH(int, step);
    QFETCH(SettingsTab, to);
    QCOMPARE(steppedSettingsTab(from, step), to);
}

void SettingsTabsTest::attention_data()
{
    QTest::addColumn<SettingsAttentionInputs>("inputs");
    QTest::addColumn<int>("general");
    QTest::addColumn<int>("meetings");
    QTest::addColumn<int>("total");
    QTest::newRow("all granted") << SettingsAttentionInputs{} << 0 << 0 << 0;
    QTest::newRow("everything missing, Fn not monitored")
        << SettingsAttentionInputs{false, false, false, true, false, true} << 4 << 1 << 5;
    QTest::newRow("Fn monitored adds nothing") << SettingsAttentionInputs{true, true, true, true, true, false} << 0 << 0 << 0;
    QTest::newRow("another key, Fn status ignored") << SettingsAttentionInputs{true, true, true, false, false, false} << 0 << 0 << 0;
    QTest::newRow("accessibility missing") << SettingsAttentionInputs{true, false, true, false, true, false} << 1 << 0 << 1;
}

void SettingsTabsTest::attention()
{
    QFETCH(SettingsAttentionInputs, inputs);
    QFETCH(int, general);
    QFETCH(int, meetings);
    QFETCH(int, total);
    QCOMPARE(settingsAttention(SettingsTab::General, inputs), general);
    QCOMPARE(settingsAttention(SettingsTab::Meetings, inputs), meetings);
    QCOMPARE(settingsAttention(SettingsTab::SpeechModel, inputs), 0);
    QCOMPARE(settingsAttentionTotal(inputs), total);
}

// The selected (or hovered) row's fill is the kit's rounded rectangle with continuous corners:
// along its top edge the corner's curve reaches further in than a circular corner of radius 8,
// so the pixels just past 8 points are only partly covered.
void SettingsTabsTest::rowFillHasTheKitsCorners()
{
    SettingsSidebarRow row(SettingsTab::General);
    row.setSelected(true);
    QImage drawn(row.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    row.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);

    QImage kit(row.size(), QImage::Format_ARGB32_Premultiplied);
    kit.fill(Qt::transparent);
    {
        QPainter p(&kit);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(QHShapeTokens::roundedRect(QRectF(row.rect()), 8), Qt::black);
    }
    // The top edge's first pixels, at both ends: only the fill is drawn there.
    for (int x : {0, 3, 6, 8, 9, 10, 11, 12, 13}) {
        for (int at : {x, row.width() - 1 - x}) {
            const int want = qAlpha(kit.pixel(at, 0));
            const int got = qAlpha(drawn.pixel(at, 0));
            QVERIFY2(std::abs(want - got) <= 8, qPrintable(QStringLiteral("x %1: alpha %2, the kit's %3").arg(at).arg(got).arg(want)));
        }
    }
    // Unselected and not hovered, the row draws no fill at all.
    row.setSelected(false);
    drawn.fill(Qt::transparent);
    row.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    QCOMPARE(qAlpha(drawn.pixel(row.width() / 2, 0)), 0);
}

// The count badge is a mark inside the row's button: a reader on the row hears that the tab needs
// attention in the row's own name, and no separate element inside the button says it again.
void SettingsTabsTest::aReaderHearsWhichTabNeedsAttention()
{
    SettingsSidebarRow row(SettingsTab::General);
    QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(&row);
    const auto childNames = [heard] {
        QStringList names;
        for (int i = 0; i < heard->childCount(); ++i)
            names << heard->child(i)->text(QAccessible::Name);
        return names;
    };
    QCOMPARE(heard->text(QAccessible::Name), QStringLiteral("General"));
    for (int count : {2, 1}) {
        row.setAttention(count);
        QCOMPARE(heard->text(QAccessible::Name), QStringLiteral("General, Needs attention"));
        QVERIFY2(!childNames().contains(QStringLiteral("Needs attention")), qPrintable(childNames().join(u'|')));
    }
    row.setAttention(0);
    QCOMPARE(heard->text(QAccessible::Name), QStringLiteral("General"));
}

// "App & Updates" and "Data & Privacy" show their ampersands as words; neither row takes a key for
// them (a button's text would make Alt+Space the shortcut of both).
void SettingsTabsTest::aTitlesAmpersandTakesNoKey()
{
    for (SettingsTab tab : allSettingsTabs()) {
        SettingsSidebarRow row(tab);
        QCOMPARE(row.text(), settingsTabTitle(tab));
        QVERIFY2(row.shortcut().isEmpty(), qPrintable(row.text() + QStringLiteral(": ") + row.shortcut().toString()));
    }
}

// The footer is 40 points high: a version that wrapped would run out of it.
void SettingsTabsTest::theVersionKeepsToOneLine()
{
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("0.31.0-beta.12+build.20270104.abcdef0123"));
    SettingsSidebar sidebar(allSettingsTabs(), nullptr);
    QCoreApplication::setApplicationVersion(version);
    auto *label = sidebar.findChild<ListText *>(QStringLiteral("settingsVersion"));
    QVERIFY(label);
    QVERIFY(label->text().startsWith(QStringLiteral("Quillhaven 0.31.0-beta.12")));
    QCOMPARE(label->heightForWidth(140), int(std::ceil(QHTextStyle::caption.lineBoxHeight())));
}

QTEST_MAIN(SettingsTabsTest)
#include "tst_SettingsTabs.moc"
