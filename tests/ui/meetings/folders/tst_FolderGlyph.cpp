/*
 * Pins down how a folder's icon and colour choice turns into names, search keywords, a symbol and
 * a painted tint. The table tests compare the lookup functions with lists written out here, the
 * translator tests watch which key and comment each name is looked up with, and the tint tests
 * follow one precedence rule from the colour value down to the pixels. The remaining tests cover
 * the widgets: which symbol the icon box picks, its size, and that assistive tools do not meet the
 * glyphs. Installed translators are shared by the whole application, so the test that adds one
 * also has to take it away.
 */
#include "ui/meetings/folders/FolderGlyph.h"
#include "ui/meetings/folders/FolderIconBox.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QTranslator>
#include <QScopeGuard>

using namespace qh;

// Lets the type travel in a QVariant, which is how QTest stores the columns that QFETCH reads
// back.
Q_DECLARE_METATYPE(FolderAppearance)
Q_DECLARE_METATYPE(std::optional<QHDynamicColor>)

namespace {

// The icon table as the product defines it, case by case in declaration order.
struct IconExpectation {
    // The last part of the lookup key: "users" gives "folder.icon.users", although its English
    // name is "People".
    const char *name;
    const char *english;
    // The symbol can have another name than the icon: "building" draws building2 and "home" draws
    // house.
    QHIconName symbol;
    // English words first, then Spanish ones, in lower case and without accents ("diseno"). The
    // comparison is exact, order included.
    QStringList keywords;
};

// Rows are paired with allFolderIcons() by position, so a new icon needs its row at the same
// place. The table is built on the first call and then shared.
const QList<IconExpectation> &iconTableExpected()
{
    static const QList<IconExpectation> table{
        {"folder", "Folder", QHIconName::folder, {"folder", "files", "carpeta", "archivos"}},
        {"briefcase", "Briefcase", QHIconName::briefcase, {"briefcase", "work", "job", "business", "maletin", "trabajo", "empleo", "negocio"}},
        {"users", "People", QHIconName::users, {"people", "team", "group", "users", "personas", "equipo", "grupo"}},
        {"user", "Person", QHIconName::user, {"person", "user", "one on one", "1:1", "persona", "usuario", "individual"}},
        {"building", "Office", QHIconName::building2, {"office", "company", "building", "client", "oficina", "empresa", "edificio", "cliente"}},
        {"calendar", "Calendar", QHIconName::calendar, {"calendar", "schedule", "events", "weekly", "calendario", "agenda", "eventos", "semanal"}},
        {"rocket", "Rocket", QHIconName::rocket, {"rocket", "launch", "startup", "cohete", "lanzamiento"}},
        {"target", "Target", QHIconName::target, {"target", "goals", "objectives", "okr", "diana", "objetivos", "metas"}},
        {"lightbulb", "Idea", QHIconName::lightbulb, {"idea", "lightbulb", "brainstorm", "bombilla", "lluvia de ideas"}},
        {"chart", "Chart", QHIconName::chartColumn, {"chart", "metrics", "stats", "analytics", "data", "grafico", "metricas", "estadisticas", "datos"}},
        {"money", "Money", QHIconName::circleDollarSign, {"money", "finance", "sales", "budget", "dinero", "finanzas", "ventas", "presupuesto"}},
        {"handshake", "Handshake", QHIconName::handshake, {"handshake", "deal", "partners", "clients", "acuerdo", "socios", "clientes"}},
        {"megaphone", "Megaphone", QHIconName::megaphone, {"megaphone", "marketing", "announcements", "megafono", "anuncios"}},
        {"presentation", "Presentation", QHIconName::presentation, {"presentation", "slides", "demo", "presentacion", "diapositivas"}},
        {"code", "Code", QHIconName::braces, {"code", "engineering", "development", "codigo", "ingenieria", "desarrollo"}},
        {"terminal", "Terminal", QHIconName::squareTerminal, {"terminal", "console", "devops", "consola"}},
        {"palette", "Palette", QHIconName::palette, {"palette", "design", "art", "paleta", "diseno", "arte"}},
        {"pen", "Pen", QHIconName::penTool, {"pen", "writing", "design", "pluma", "escritura", "diseno"}},
        {"book", "Book", QHIconName::bookOpen, {"book", "reading", "docs", "learning", "libro", "lectura", "documentacion"}},
        {"school", "School", QHIconName::graduationCap, {"school", "education", "class", "university", "escuela", "educacion", "clase", "universidad"}},
        {"science", "Science", QHIconName::flaskConical, {"science", "research", "lab", "experiment", "ciencia", "investigacion", "laboratorio"}},
        {"health", "Health", QHIconName::stethoscope, {"health", "medical", "doctor", "salud", "medico"}},
        {"law", "Law", QHIconName::scale, {"law", "legal", "contracts", "justice", "ley", "contratos", "justicia"}},
        {"globe", "World", QHIconName::globe, {"world", "globe", "international", "web", "mundo", "internacional"}},
        {"travel", "Travel", QHIconName::plane, {"travel", "plane", "trip", "flight", "viaje", "avion", "vuelo"}},
        {"heart", "Heart", QHIconName::heart, {"heart", "personal", "favorite", "corazon", "favorito"}},
        {"star", "Star", QHIconName::star, {"star", "important", "favorite", "estrella", "importante"}},
        {"flag", "Flag", QHIconName::flag, {"flag", "milestone", "priority", "bandera", "hito", "prioridad"}},
        {"music", "Music", QHIconName::music, {"music", "audio", "podcast", "musica"}},
        {"camera", "Camera", QHIconName::camera, {"camera", "photo", "video", "media", "camara", "foto"}},
        {"coffee", "Coffee", QHIconName::coffee, {"coffee", "break", "chat", "casual", "cafe", "charla"}},
        {"home", "Home", QHIconName::house, {"home", "house", "family", "casa", "hogar", "familia"}},
    };
    return table;
}

// Answers every name of the folder glyphs with its translator comment, so a test sees which
// comment each key is looked up with.
class CommentTranslator final : public QTranslator {
public:
    // A translator without a loaded file counts as empty, and installTranslator() refuses an empty
    // one, so this has to be false.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *disambiguation, int) const override
    {
        // A null string means "not translated", so texts of other contexts are left alone.
        if (QLatin1String(context) != QLatin1String("FolderGlyph"))
            return {};
        // For the star icon this gives "folder.icon.star | A folder icon's name", which shows the
        // key and the comment in one string. A null comment becomes an empty one.
        return QString::fromUtf8(source) + QStringLiteral(" | ") + QString::fromUtf8(disambiguation ? disambiguation : "");
    }
};

// The colours of `image` drawn with some ink, ignoring the edges' blend with the background.
QSet<QRgb> inkColours(const QImage &image)
{
    // Expects an image that started out transparent: an antialiased edge pixel then has an alpha
    // below 255 and is skipped, and only fully covered pixels count.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                colours.insert(image.pixel(x, y) | 0xff000000u);
    return colours;
}

} // namespace

class tst_FolderGlyph : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void iconTable()
    {
        const auto icons = allFolderIcons();
        // A new icon changes this count and the one after the loop, and also needs a row in
        // iconTableExpected().
        QCOMPARE(icons.size(), size_t(32));
        QSet<QString> keys;
        for (const FolderIcon icon : icons) {
            QCOMPARE(folderIconKey(icon), QStringLiteral("folder.icon.") + folderIconName(icon));
            // The set drops duplicates, so 32 entries at the end prove that no two icons share a
            // key.
            keys.insert(folderIconKey(icon));
            QVERIFY(!folderIconSearchKeywords(icon).empty());
            for (const char *keyword : folderIconSearchKeywords(icon)) {
                const QString k = QString::fromUtf8(keyword);
                // toLower() leaves lower-case text as it is, so this fails on any capital letter
                // in a keyword.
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

    // Every key, English name, symbol and keyword list, in declaration order.
    void iconTableIsTheProducts()
    {
        const auto icons = allFolderIcons();
        // Also guards the loop: a mismatch returns here, before an index could run past the
        // expected table.
        QCOMPARE(qsizetype(icons.size()), iconTableExpected().size());
        for (size_t i = 0; i < icons.size(); ++i) {
            const IconExpectation &want = iconTableExpected()[qsizetype(i)];
            const FolderIcon icon = icons[i];
            const QString name = QString::fromLatin1(want.name);
            QCOMPARE(folderIconName(icon), name);
            QCOMPARE(folderIconKey(icon), QStringLiteral("folder.icon.") + name);
            QCOMPARE(folderIconEnglishName(icon), QString::fromLatin1(want.english));
            QCOMPARE(folderIconSymbol(icon), want.symbol);
            QStringList keywords;
            for (const char *keyword : folderIconSearchKeywords(icon))
                keywords << QString::fromUtf8(keyword);
            // List equality looks at the order too, so moving a keyword fails the test.
            QCOMPARE(keywords, want.keywords);
        }
        // The two lists run in parallel, in the order of allFolderColors(). "ink" is the one key
        // whose English name is a different word, "Default".
        const QStringList colours{"ink", "red", "orange", "yellow", "green", "blue", "purple", "pink"};
        const QStringList english{"Default", "Red", "Orange", "Yellow", "Green", "Blue", "Purple", "Pink"};
        const auto all = allFolderColors();
        QCOMPARE(qsizetype(all.size()), colours.size());
        for (size_t i = 0; i < all.size(); ++i) {
            QCOMPARE(folderColorKey(all[i]), QStringLiteral("folder.color.") + colours[qsizetype(i)]);
            QCOMPARE(folderColorEnglishName(all[i]), english[qsizetype(i)]);
        }
    }

    // The names are looked up at each call, by key with its translator comment: a translation
    // installed or removed later shows at the next call.
    void namesAreLookedUpByKeyWithTheirComment()
    {
        CommentTranslator translator;
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // A failing QCOMPARE returns from the test early. The guard then still removes the
        // translator, so later tests that expect English names do not see its answers.
        auto removed = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });
        for (const FolderIcon icon : allFolderIcons())
            QCOMPARE(folderIconDisplayName(icon), folderIconKey(icon) + QStringLiteral(" | A folder icon's name"));
        for (const FolderColor color : allFolderColors()) {
            // Ink is looked up with a longer comment of its own; the other colours share one.
            const QString comment = color == FolderColor::Ink ? QStringLiteral("A folder color's name: the ink of the text")
                                                              : QStringLiteral("A folder color's name");
            QCOMPARE(folderColorDisplayName(color), folderColorKey(color) + QStringLiteral(" | ") + comment);
        }
        // From here the removal is done by hand, because the last check needs the translator gone
        // while the test still runs; dismissing the guard avoids a second removal.
        removed.dismiss();
        QCoreApplication::removeTranslator(&translator);
        // The same function now gives English again, so no name was kept from the calls above.
        QCOMPARE(folderIconDisplayName(FolderIcon::Users), QStringLiteral("People"));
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

    // The folder's own colour comes first, then the caller's plain tint, then the tertiary
    // foreground. With neutral600 as plain tint, a folder without colour resolves to #30302f in
    // light, a red one to #d0443a, and without either the result is #71716e.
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
        // Ink is a choice and not the absence of one: it gives the foreground #1a1a1a and is not
        // replaced by the plain tint, which would be #30302f.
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
        // QColor::name() writes lower-case #rrggbb, so the expected columns have to be written
        // that way.
        QCOMPARE(tint.resolve(QHAppearance::light).name(), light);
        QCOMPARE(tint.resolve(QHAppearance::dark).name(), dark);
    }

    // The palette pairs are the design system's folder colours, blended in high contrast.
    void tintFollowsThePalette()
    {
        for (const FolderColor color : allFolderColors()) {
            // Ink takes the foreground colour, which the tint rows cover, and is left out of the
            // palette comparison.
            if (color == FolderColor::Ink)
                continue;
            const FolderAppearance a{std::nullopt, color};
            // Compares the dynamic colours themselves, not one resolved appearance.
            QCOMPARE(FolderGlyph::tint(a), folderColor(color));
        }
        const QColor hc = FolderGlyph::tint({std::nullopt, FolderColor::Red}).resolve(QHAppearance::lightHighContrast);
        // 0xd0443a is the ordinary light red from the tint rows, so high contrast has to resolve
        // to something else.
        QVERIFY(hc != QColor(0xd0443a));
    }

    // A stored unknown icon or colour reads as none: the plain folder in the neutral tint.
    void unknownNamesDrawAsThePlainFolder()
    {
        MeetingFolder folder;
        folder.icon = folderIconFromName(QStringLiteral("spaceship"));
        folder.color = folderColorFromName(QStringLiteral("teal"));
        QCOMPARE(folderSymbol(folder), QHIconName::folder);
        // The same neutral tint as for a folder that never had a colour.
        QCOMPARE(FolderGlyph::tint(folder.appearance()), QHDynamicColor(QHColor::foregroundTertiary));
    }

    // A chosen icon wins, then the cog for a folder with rules, then the plain folder. Colour has
    // no say in the symbol: the blue folder with rules still gets folderCog.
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
        // The side of the box follows the 32, not the smaller 20 passed after it.
        QCOMPARE(box.size(), QSize(32, 32));
    }

    void glyphsAreHiddenFromScreenReaders()
    {
        FolderGlyph glyph(FolderAppearance{}, 14);
        // Qt keeps and owns the interface, so it is not deleted here.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&glyph);
        QVERIFY(iface);
        QVERIFY(iface->state().invisible);
    }

    // A reader walking the view that places a glyph or an icon box meets neither: they are no
    // children of it, not even unnamed ones.
    void glyphsAreNoChildrenOfTheirPlace()
    {
        QWidget place;
        place.setAccessibleName(QStringLiteral("Work"));
        // The parent deletes these widgets, so no pointers are kept.
        new FolderGlyph(FolderAppearance{FolderIcon::Rocket, FolderColor::Red}, 14, std::nullopt, &place);
        new FolderIconBox(FolderAppearance{}, true, 32, 20, &place);
        new QLabel(QStringLiteral("Work"), &place);
        place.show();
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&place);
        QVERIFY(iface);
        // Three widgets were added, yet only the label may be counted; the role check below
        // confirms that it is the one left.
        QCOMPARE(iface->childCount(), 1);
        QCOMPARE(iface->child(0)->role(), QAccessible::StaticText);
    }

    // The one drawing every place uses: the glyph view, a picker's row and cell, the icon box
    // all come here, so each shows the tint rule.
    void thePaintRoutineDrawsInTheTint_data()
    {
        // The expected inks are the light values of the tint rule, since the test paints with a
        // default QHDrawContext.
        QTest::addColumn<FolderAppearance>("appearance");
        QTest::addColumn<std::optional<QHDynamicColor>>("plain");
        QTest::addColumn<QString>("ink");
        const std::optional<QHDynamicColor> none;
        QTest::newRow("no colour") << FolderAppearance{FolderIcon::Star, std::nullopt} << none << "#71716e";
        QTest::newRow("no colour, plain tint") << FolderAppearance{} << std::optional(QHDynamicColor(QHColor::foreground))
                                               << "#1a1a1a";
        QTest::newRow("red") << FolderAppearance{FolderIcon::Heart, FolderColor::Red} << none << "#d0443a";
    }
    void thePaintRoutineDrawsInTheTint()
    {
        QFETCH(FolderAppearance, appearance);
        QFETCH(std::optional<QHDynamicColor>, plain);
        QFETCH(QString, ink);
        QImage image(40, 40, QImage::Format_ARGB32);
        // A new QImage has undefined content, and inkColours() needs a transparent ground to tell
        // ink from edges.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        FolderGlyph::paint(painter, QRectF(0, 0, 40, 40), appearance, 32, plain, QHDrawContext{});
        // Painting has to be finished before the pixels are read.
        painter.end();
        const QSet<QRgb> colours = inkColours(image);
        // Nothing painted, or no pixel fully covered, is reported here, apart from a wrong colour.
        QVERIFY(!colours.isEmpty());
        // The sets must be equal, so one stray pixel in a second opaque colour fails the test.
        QCOMPARE(colours, QSet<QRgb>{QColor(ink).rgb()});
    }
};

QTEST_MAIN(tst_FolderGlyph)
#include "tst_FolderGlyph.moc"
