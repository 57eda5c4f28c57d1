#include "ui/meetings/folders/FolderGlyph.h"
#include "ui/meetings/folders/FolderIconBox.h"

#include <QAccessible>
#include <QTest>

using namespace qh;

Q_DECLARE_METATYPE(FolderAppearance)
Q_DECLARE_METATYPE(std::optional<QHDynamicColor>)

class tst_FolderGlyph : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void iconTable()
    {
        const auto icons = allFolderIcons();
        QCOMPARE(icons.size(), size_t(32));
        QSet<QString> keys;
        for (const FolderIcon icon : icons) {
            QCOMPARE(folderIconKey(icon), QStringLiteral("folder.icon.") + folderIconName(icon));
            keys.insert(folderIconKey(icon));
            QVERIFY(!folderIconSearchKeywords(icon).empty());
            for (const char *keyword : folderIconSearchKeywords(icon)) {
                const QString k = QString::fromUtf8(keyword);
                QCOMPARE(k, k.toLower());
            }
        }
        QCOMPARE(keys.size(), 32);
        QCOMPARE(folderIconSymbol(FolderIcon::Building), QHIconName::building2);
        QCOMPARE(folderIconSymbol(FolderIcon::Home), QHIconName::house);
        QCOMPARE(folderIconSymbol(FolderIcon::Code), QHIconName::braces);
        QCOMPARE(folderIconEnglishName(FolderIcon::Users), QStringLiteral("People"));
        QCOMPARE(folderIconEnglishName(FolderIcon::Globe), QStringLiteral("World"));
    }

    // Without a translation every name is its English default.
    void namesFallBackToEnglish()
    {
        for (const FolderIcon icon : allFolderIcons())
            QCOMPARE(folderIconDisplayName(icon), folderIconEnglishName(icon));
        QCOMPARE(folderColorDisplayName(FolderColor::Ink), QStringLiteral("Default"));
        QCOMPARE(folderColorKey(FolderColor::Pink), QStringLiteral("folder.color.pink"));
        QCOMPARE(folderColorDisplayName(FolderColor::Yellow), QStringLiteral("Yellow"));
    }

    void tint_data()
    {
        QTest::addColumn<FolderAppearance>("appearance");
        QTest::addColumn<std::optional<QHDynamicColor>>("plain");
        QTest::addColumn<QString>("light");
        QTest::addColumn<QString>("dark");
        const std::optional<QHDynamicColor> none;
        const std::optional<QHDynamicColor> plain = QHDynamicColor(QHColor::neutral600);
        QTest::newRow("no colour: tertiary") << FolderAppearance{} << none << "#71716e" << "#9d9c98";
        QTest::newRow("no colour, plain tint") << FolderAppearance{} << plain << "#30302f" << "#deddd7";
        QTest::newRow("colour beats plain tint")
            << FolderAppearance{std::nullopt, FolderColor::Red} << plain << "#d0443a" << "#f27d73";
        QTest::newRow("explicit ink: foreground")
            << FolderAppearance{std::nullopt, FolderColor::Ink} << plain << "#1a1a1a" << "#e9e8e1";
        QTest::newRow("pink") << FolderAppearance{FolderIcon::Star, FolderColor::Pink} << none << "#c4417f" << "#f287b9";
    }
    void tint()
    {
        QFETCH(FolderAppearance, appearance);
        QFETCH(std::optional<QHDynamicColor>, plain);
        QFETCH(QString, light);
        QFETCH(QString, dark);
        const QHDynamicColor tint = FolderGlyph::tint(appearance, plain);
        QCOMPARE(tint.resolve(QHAppearance::light).name(), light);
        QCOMPARE(tint.resolve(QHAppearance::dark).name(), dark);
    }

    // The palette pairs are the design system's folder colours, blended in high contrast.
    void tintFollowsThePalette()
    {
        for (const FolderColor color : allFolderColors()) {
            if (color == FolderColor::Ink)
                continue;
            const FolderAppearance a{std::nullopt, color};
            QCOMPARE(FolderGlyph::tint(a), folderColor(color));
        }
        const QColor hc = FolderGlyph::tint({std::nullopt, FolderColor::Red}).resolve(QHAppearance::lightHighContrast);
        QVERIFY(hc != QColor(0xd0443a));
    }

    // A stored unknown icon or colour reads as none: the plain folder in the neutral tint.
    void unknownNamesDrawAsThePlainFolder()
    {
        MeetingFolder folder;
        folder.icon = folderIconFromName(QStringLiteral("spaceship"));
        folder.color = folderColorFromName(QStringLiteral("teal"));
        QCOMPARE(folderSymbol(folder), QHIconName::folder);
        QCOMPARE(FolderGlyph::tint(folder.appearance()), QHDynamicColor(QHColor::foregroundTertiary));
    }

    void iconBox_data()
    {
        QTest::addColumn<FolderAppearance>("appearance");
        QTest::addColumn<bool>("hasRules");
        QTest::addColumn<QHIconName>("symbol");
        QTest::newRow("plain") << FolderAppearance{} << false << QHIconName::folder;
        QTest::newRow("rules, no icon") << FolderAppearance{} << true << QHIconName::folderCog;
        QTest::newRow("rules, colour") << FolderAppearance{std::nullopt, FolderColor::Blue} << true << QHIconName::folderCog;
        QTest::newRow("own icon wins") << FolderAppearance{FolderIcon::Rocket, std::nullopt} << true << QHIconName::rocket;
    }
    void iconBox()
    {
        QFETCH(FolderAppearance, appearance);
        QFETCH(bool, hasRules);
        QFETCH(QHIconName, symbol);
        QCOMPARE(FolderIconBox::symbol(appearance, hasRules), symbol);
    }

    void iconBoxKeepsItsSize()
    {
        FolderIconBox box({}, true, 32, 20);
        QCOMPARE(box.size(), QSize(32, 32));
    }

    void glyphsAreHiddenFromScreenReaders()
    {
        FolderGlyph glyph(FolderAppearance{}, 14);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&glyph);
        QVERIFY(iface);
        QVERIFY(iface->state().invisible);
    }
};

QTEST_MAIN(tst_FolderGlyph)
#include "tst_FolderGlyph.moc"
