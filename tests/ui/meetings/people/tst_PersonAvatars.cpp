/*
 * Checks the avatar, facepile and provider-icon helpers through plain function calls, small fake
 * lookups and widgets painted into images. Initials, colours, cell layouts and icon choices are
 * compared with fixed values, several of them from data tables whose rows run one by one through
 * the slot of the same name. Desktop-entry lookups run against temporary directory trees, so what
 * is installed on the machine does not matter to them. The icon cache gets a hand-driven clock and
 * a lookup supplied by the test, which makes both expiry and the number of lookups exact.
 */
#include "ui/meetings/people/ApplicationIcons.h"
#include "ui/design/controls/PersonAvatars.h"

#include "ui/design/tokens/QHColor.h"

#include <QAccessible>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using Service = MeetingCatalog::Service;

namespace {

// A desktop-entry tree: "<root>/applications/<id>.desktop" pointing at a PNG of its own.
struct DesktopFixture {
    // The tree is deleted with the fixture, so a DesktopFixture has to outlive the lookups made in
    // it.
    QTemporaryDir dir;
    QString root() const { return dir.path(); }
    // May be called repeatedly on one fixture, since mkpath also succeeds when the folder is
    // there. A failing QVERIFY in here leaves only this helper; the calling test goes on.
    void install(const QString &id)
    {
        QDir().mkpath(root() + QStringLiteral("/applications"));
        // The picture lies in the root, outside applications, and the entry names it by absolute
        // path.
        const QString png = root() + u'/' + id + QStringLiteral(".png");
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::red);
        image.save(png);
        QFile entry(root() + QStringLiteral("/applications/") + id + QStringLiteral(".desktop"));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        // The localized key comes first on purpose of the lookup: a reader that took any line
        // starting with "Icon" would get the name "nothing" and find no picture.
        entry.write("[Desktop Entry]\nType=Application\nName=App\nIcon[de]=nothing\nIcon=" + png.toUtf8() + "\n");
    }
};

} // namespace

// Each slot builds its own fixtures and widgets and keeps no state in the class, so the slots can
// run alone or in any order. A slot ending in _data fills the table for the slot it is named
// after.
class tst_PersonAvatars : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initial_data()
    {
        // The column types have to match the QFETCH types in initial() exactly, as Qt Test checks
        // them at run time.
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("leading spaces") << std::optional<QString>(QStringLiteral("  mara")) << QStringLiteral("M");
        // No name and a name of spaces only both end in "?", so a caller need not tell them apart.
        QTest::newRow("none") << std::optional<QString>() << QStringLiteral("?");
        QTest::newRow("spaces only") << std::optional<QString>(QStringLiteral("   ")) << QStringLiteral("?");
        // Two code units, e and a combining acute, form one visible letter. Taking only the first
        // would drop the accent.
        QTest::newRow("accent stays whole") << std::optional<QString>(QStringLiteral("e\u0301mile")) << QStringLiteral("E\u0301");
        // Outside the basic plane, so it takes two UTF-16 units; cutting after one QChar would
        // leave half a surrogate pair.
        QTest::newRow("emoji") << std::optional<QString>(QStringLiteral("\U0001F600 x")) << QStringLiteral("\U0001F600");
        // Sharp s has no single-character upper case in QString's mapping, so the initial can be
        // longer than the letter it came from.
        QTest::newRow("grows on upper-casing") << std::optional<QString>(QStringLiteral("\u00DFen")) << QStringLiteral("SS");
        // Turkish case rules would turn i into a dotted capital, U+0130. The expected letter is
        // the plain I.
        QTest::newRow("dotless i is not turkish") << std::optional<QString>(QStringLiteral("ida")) << QStringLiteral("I");
    }
    void initial()
    {
        QFETCH(std::optional<QString>, name);
        QFETCH(QString, initial);
        QCOMPARE(avatarInitial(name), initial);
    }

    void coloursComeFromTheUntrimmedName()
    {
        // A missing name and an empty one share the neutral pair, whose fill the next check pins.
        QCOMPARE(avatarColors(std::nullopt), avatarColors(QString()));
        QCOMPARE(avatarColors(std::nullopt).fill, QColor(0xee, 0xeb, 0xe3));
        // Spaces alone show "?" but in a palette colour, not the neutral pair.
        QVERIFY(avatarColors(QStringLiteral("  ")) != avatarColors(std::nullopt));
        // The same in every look: the pair is not a token.
        QCOMPARE(avatarColors(QStringLiteral("Ana")), avatarColors(QStringLiteral("Ana")));
    }

    void overlappingFacesShowThreeAtMost()
    {
        // With five names the first three are kept in the order given, and the rest are dropped
        // without a "+2" as in the facepile.
        OverlappingFaces five({"a", "b", "c", "d", "e"}, 20, QHColor::sidePanel);
        QCOMPARE(five.shownNames(), QStringList({"a", "b", "c"}));
        // Faces of 20 plus their 1.5 rings, each next one 30 % of 20 over the one before.
        QCOMPARE(five.sizeHint(), QSize(23 + 2 * 17, 23));
        // Equal names are not merged: two people can be called the same, and each gets a face.
        OverlappingFaces twins({"Ana", "Ana"}, 20, QHColor::sidePanel);
        QCOMPARE(twins.shownNames().size(), 2);
    }

    void overlappingFacesDrawTheAvatarAtItsSizeInsideTheRing()
    {
        // The avatar keeps the size asked for; the ring goes around it, not into it.
        OverlappingFaces face({QStringLiteral("Ana")}, 20, QHColor::background);
        // The widget is never shown, so no layout sizes it. Without this the grab would not have
        // the size the measurements below rely on.
        face.resize(face.sizeHint());
        // RGB32 makes every pixel opaque, so a pixel can be compared directly with the QRgb of the
        // fill colour.
        const QImage image = face.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb fill = avatarColors(QStringLiteral("Ana")).fill.rgb();
        const int middle = image.height() / 2;
        // The width is taken from the outermost matching pixels rather than by counting matches,
        // because the letter painted on the disc interrupts the row.
        int first = -1;
        int last = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, middle) != fill)
                continue;
            if (first < 0)
                first = x;
            last = x;
        }
        // With no match both ends stay -1 and the width would come out as 1, so a missing colour
        // is reported here first.
        QVERIFY(first >= 0);
        // Whole pixels of the disc's own colour across its middle: the 20-wide disc less its
        // anti-aliased edges, not a disc shrunk by the ring.
        QVERIFY2(last - first + 1 >= 19, qPrintable(QString::number(last - first + 1)));
        // The leftmost pixel lies in the ring, 1.5 wide around the disc, and must not carry the
        // avatar's colour.
        QCOMPARE(image.pixel(0, middle) == fill, false);
    }

    void facepileCells_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("texts");
        // Up to four names get a letter each. From five on, three letters stay and the fourth cell
        // counts the others: 5 - 3 gives "+2", 7 - 3 gives "+4". Four names therefore never end in
        // "+1".
        QTest::newRow("none") << 0 << QStringList();
        QTest::newRow("one") << 1 << QStringList{"A"};
        QTest::newRow("three") << 3 << QStringList{"A", "B", "C"};
        QTest::newRow("four") << 4 << QStringList{"A", "B", "C", "D"};
        QTest::newRow("five") << 5 << QStringList{"A", "B", "C", "+2"};
        QTest::newRow("seven") << 7 << QStringList{"A", "B", "C", "+4"};
    }
    void facepileCells()
    {
        QFETCH(int, count);
        QFETCH(QStringList, texts);
        QStringList names;
        // Makes "ann", "bnn", "cnn" and so on, so the expected letters follow the order of the
        // names.
        for (int i = 0; i < count; ++i)
            names << QString(QChar(u'a' + i)) + QStringLiteral("nn");
        QStringList got;
        // The qh:: prefix is needed: inside this class the bare name finds the test slot, which
        // hides the function.
        for (const auto &cell : qh::facepileCells(names, 40))
            got << cell.text;
        QCOMPARE(got, texts);
    }

    void facepileThreeLeavesOnePointGaps()
    {
        // A side of 25 less a gap of 1 leaves two columns of 12, the second starting at 13. The
        // first cell takes the full height, and the other two split theirs the same way, at 0 and
        // 13.
        const auto cells = qh::facepileCells({"a", "b", "c"}, 25);
        QCOMPARE(cells.at(0).rect, QRectF(0, 0, 12, 25));
        QCOMPARE(cells.at(1).rect, QRectF(13, 0, 12, 12));
        QCOMPARE(cells.at(2).rect, QRectF(13, 13, 12, 12));
        // The text size depends on how many cells share the tile: 10 for the tall cell here, but
        // 12.5, half the side, when one name has the tile to itself.
        QCOMPARE(cells.at(0).textSize, 10.0);
        QCOMPARE(qh::facepileCells({"a"}, 25).at(0).textSize, 12.5);
    }

    void tileCorners()
    {
        // The step lies just above 24: a tile of 24 still has the small radius, one of 25 the
        // larger.
        QCOMPARE(meetingTileRadius(24), 6.0);
        QCOMPARE(meetingTileRadius(25), 8.0);
    }

    void desktopEntryIcons()
    {
        DesktopFixture f;
        f.install(QStringLiteral("us.zoom.Zoom"));
        // A file beside the applications folder that a crafted id could reach.
        f.install(QStringLiteral("evil"));
        // Puts a real entry where "../evil" leads from the applications folder. Its refusal below
        // then comes from the form of the id and not from a missing file.
        QFile::copy(f.root() + QStringLiteral("/applications/evil.desktop"), f.root() + QStringLiteral("/evil.desktop"));
        DesktopEntryIcons icons({f.root()});
        QVERIFY(icons.icon(QStringLiteral("us.zoom.Zoom")));
        // Ids are matched whole; the last part of an installed id in lower case does not find it.
        QVERIFY(!icons.icon(QStringLiteral("zoom")));
        QVERIFY(!icons.entryPath(QStringLiteral("../evil")));
        QVERIFY(!icons.entryPath(QStringLiteral("applications/evil")));
        QVERIFY(!icons.entryPath(QStringLiteral("..")));
        // The same entry is found under its plain id, which shows the refusals above are about the
        // path parts.
        QVERIFY(icons.entryPath(QStringLiteral("evil")));

        // An entry's icon name may not walk out of the icon folders either.
        QFile crafted(f.root() + QStringLiteral("/applications/crafted.desktop"));
        QVERIFY(crafted.open(QIODevice::WriteOnly));
        // A file evil.png does exist in the root, so the name has something to reach if it were
        // simply joined to an icon folder.
        crafted.write("[Desktop Entry]\nIcon=../../evil\n");
        // Closing flushes the buffered text, so the lookup reads a complete entry.
        crafted.close();
        // The entry was written after the icons object was made and is still found: entries are
        // looked up on disk, not listed at construction. Only its icon is refused.
        QVERIFY(icons.entryPath(QStringLiteral("crafted")));
        QVERIFY(!icons.icon(QStringLiteral("crafted")));
    }

    // An entry naming its icon, found in a folder the icon theme does not search (Flatpak's
    // exports in a session that lacks them): the icon comes from that folder's hicolor tree.
    void desktopEntryIconFromItsOwnFolder()
    {
        QTemporaryDir root;
        const QString id = QStringLiteral("org.example.Meetings");
        // A precondition of the test: if the theme searched this folder, QIcon could find the
        // picture by itself and the fallback would go untested.
        QVERIFY(!QIcon::themeSearchPaths().contains(root.path() + QStringLiteral("/icons")));
        QVERIFY(QDir().mkpath(root.path() + QStringLiteral("/applications")));
        QVERIFY(QDir().mkpath(root.path() + QStringLiteral("/icons/hicolor/48x48/apps")));
        QImage image(48, 48, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        // The file is named after the id because the entry below gives a bare icon name, not a
        // path as in DesktopFixture.
        QVERIFY(image.save(root.path() + QStringLiteral("/icons/hicolor/48x48/apps/") + id + QStringLiteral(".png")));
        QFile entry(root.path() + QStringLiteral("/applications/") + id + QStringLiteral(".desktop"));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Meetings\nIcon=" + id.toUtf8() + "\n");
        entry.close();
        const auto icon = DesktopEntryIcons({root.path()}).icon(id);
        QVERIFY(icon);
        // An optional that holds a value may still hold a null QIcon, so both are checked before
        // painting.
        QVERIFY(!icon->isNull());
        // Comparing the colour of the centre pixel proves the picture came from this tree and is
        // not some placeholder.
        QCOMPARE(icon->pixmap(QSize(48, 48)).toImage().pixelColor(24, 24), QColor(Qt::blue));
        // A name the folder has no picture for is still none.
        QFile other(root.path() + QStringLiteral("/applications/other.desktop"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("[Desktop Entry]\nIcon=org.example.Nothing\n");
        other.close();
        QVERIFY(!DesktopEntryIcons({root.path()}).icon(QStringLiteral("other")));
    }

    void dataDirectoriesFollowTheEnvironment()
    {
        // Both variables are set so that the result does not depend on the session running the
        // test.
        qputenv("XDG_DATA_HOME", "/tmp/home-data");
        qputenv("XDG_DATA_DIRS", "/a:/b");
        const QStringList dirs = DesktopEntryIcons::dataDirectories();
        // Order is precedence: the user's own directory comes first, then the shared ones as the
        // variable lists them.
        QCOMPARE(dirs.mid(0, 3), QStringList({"/tmp/home-data", "/a", "/b"}));
        // Neither variable names this folder, so it has to be added by the function itself.
        QVERIFY(dirs.contains(QStringLiteral("/var/lib/flatpak/exports/share")));
        // Ubuntu's store installs clients as snaps, whose entries live apart.
        QVERIFY(dirs.contains(QStringLiteral("/var/lib/snapd/desktop")));
        // The environment belongs to the whole process, so the made-up paths are removed before
        // other slots run.
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_DATA_DIRS");
    }

    void cacheKeepsLookupsThirtySeconds()
    {
        // Time moves only through advance(), so the edge at thirty seconds is hit exactly and
        // without waiting.
        ManualClock clock;
        int asked = 0;
        bool installed = false;
        // The lookup captures by reference, so flipping installed later changes what the next real
        // lookup returns. A found icon is an empty QIcon here; only its presence counts.
        ApplicationIconCache cache(clock, [&](const QString &) -> std::optional<QIcon> {
            ++asked;
            return installed ? std::optional<QIcon>(QIcon()) : std::nullopt;
        });
        QVERIFY(!cache.icon(QStringLiteral("us.zoom.Zoom")));
        installed = true;
        clock.advance(29s);
        // The miss itself was kept: the application is installed by now, but the cache does not
        // ask again at 29 seconds.
        QVERIFY(!cache.icon(QStringLiteral("us.zoom.Zoom")));
        QCOMPARE(asked, 1);
        // 29 + 1 makes exactly 30 seconds, at which age the entry no longer counts.
        clock.advance(1s);
        QVERIFY(cache.icon(QStringLiteral("us.zoom.Zoom")));
        QCOMPARE(asked, 2);
        // Ids that could name a path never reach the lookup.
        QVERIFY(!cache.icon(QStringLiteral("../x")));
        QCOMPARE(asked, 2);
    }

    void providerChoice_data()
    {
        // The installed column lists the ids the fake lookup will find; kind and source are the
        // expected choice. The enum travels as an int, and a fallback has no source.
        QTest::addColumn<std::optional<Service>>("provider");
        QTest::addColumn<std::optional<QString>>("host");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("source");
        using K = ProviderIconChoice::Kind;
        const QString meetApp = QStringLiteral("brave-kjgfgldnnfoeklkmfkjfagphfepbbdan-Default");
        QTest::newRow("zoom not installed") << std::optional(Service::Zoom) << std::optional<QString>() << QStringList() << int(K::fallback) << QString();
        QTest::newRow("zoom installed") << std::optional(Service::Zoom) << std::optional<QString>() << QStringList{"zoom"} << int(K::application) << "zoom";
        // Two web-app ids are installed, and the one that is the host of the call wins.
        QTest::newRow("meet web app host") << std::optional(Service::Meet) << std::optional(meetApp) << QStringList{meetApp, "chrome-kjgfgldnnfoeklkmfkjfagphfepbbdan-Default"} << int(K::application) << meetApp;
        QTest::newRow("discord resource") << std::optional(Service::Discord) << std::optional<QString>() << QStringList() << int(K::resource) << "MeetingDiscord";
        // Whereby and the browser stay with the fallback even though their host is installed: a
        // found host alone does not make an application icon.
        QTest::newRow("whereby") << std::optional(Service::Whereby) << std::optional<QString>("whereby") << QStringList{"whereby"} << int(K::fallback) << QString();
        QTest::newRow("browser with host") << std::optional(Service::Browser) << std::optional<QString>("firefox") << QStringList{"firefox"} << int(K::fallback) << QString();
        // The helper is installed too, yet the icon comes from "teams", so being the host does not
        // make any id acceptable for a known provider.
        QTest::newRow("teams helper host") << std::optional(Service::Teams) << std::optional<QString>("teams-helper") << QStringList{"teams-helper", "teams"} << int(K::application) << "teams";
        // Microsoft's own Flatpak ran the call: its icon, though a client tried before it is there too.
        QTest::newRow("teams flatpak host") << std::optional(Service::Teams) << std::optional<QString>("com.microsoft.Teams") << QStringList{"com.microsoft.Teams", "teams-for-linux"} << int(K::application) << "com.microsoft.Teams";
        QTest::newRow("teams flatpak alone") << std::optional(Service::Teams) << std::optional<QString>() << QStringList{"com.microsoft.Teams"} << int(K::application) << "com.microsoft.Teams";
        // Clients installed from Ubuntu's store: desktop ids "<snap>_<app>".
        QTest::newRow("zoom snap") << std::optional(Service::Zoom) << std::optional<QString>("zoom") << QStringList{"zoom-client_zoom-client"} << int(K::application) << "zoom-client_zoom-client";
        QTest::newRow("slack snap") << std::optional(Service::Slack) << std::optional<QString>() << QStringList{"slack_slack"} << int(K::application) << "slack_slack";
        // Compare with "discord resource": an installed application goes before the shipped image.
        QTest::newRow("discord snap") << std::optional(Service::Discord) << std::optional<QString>() << QStringList{"discord_discord"} << int(K::application) << "discord_discord";
        QTest::newRow("teams snap") << std::optional(Service::Teams) << std::optional<QString>() << QStringList{"teams-for-linux_teams-for-linux"} << int(K::application) << "teams-for-linux_teams-for-linux";
        QTest::newRow("telegram snap") << std::optional(Service::Telegram) << std::optional<QString>() << QStringList{"telegram-desktop_telegram-desktop"} << int(K::application) << "telegram-desktop_telegram-desktop";
        QTest::newRow("signal snap") << std::optional(Service::Signal) << std::optional<QString>() << QStringList{"signal-desktop_signal-desktop"} << int(K::application) << "signal-desktop_signal-desktop";
        // Without a provider the host's own id is what is looked up.
        QTest::newRow("no provider, host") << std::optional<Service>() << std::optional<QString>("org.gnome.Maps") << QStringList{"org.gnome.Maps"} << int(K::application) << "org.gnome.Maps";
        QTest::newRow("no provider, empty host") << std::optional<Service>() << std::optional<QString>("") << QStringList{""} << int(K::fallback) << QString();
    }
    void providerChoice()
    {
        QFETCH(std::optional<Service>, provider);
        QFETCH(std::optional<QString>, host);
        QFETCH(QStringList, installed);
        QFETCH(int, kind);
        QFETCH(QString, source);
        QStringList asked;
        // The two lambdas replace the system: the first answers for applications and records each
        // id asked, the second knows a single shipped image.
        const auto choice = chooseProviderIcon(
            provider, host,
            [&](const QString &id) -> std::optional<QIcon> {
                asked << id;
                return installed.contains(id) ? std::optional<QIcon>(QIcon()) : std::nullopt;
            },
            [](const QString &name) -> std::optional<QIcon> {
                return name == QLatin1String("MeetingDiscord") ? std::optional<QIcon>(QIcon()) : std::nullopt;
            });
        QCOMPARE(int(choice.kind), kind);
        QCOMPARE(choice.source, source);
        // Without a provider the host is the only lead, and it must not be looked up twice.
        if (host && !provider)
            QVERIFY(asked.count(*host) <= 1);
    }

    // The four services whose application may be missing show the image the application ships
    // for them, in its own colours; the others fall back to the video glyph.
    void shippedImagesStandInForMissingApplications_data()
    {
        QTest::addColumn<Service>("service");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("image");
        // A named image means the shipped one is expected; an empty image column, as for Whereby
        // and Zoom, means the fallback.
        QTest::newRow("discord") << Service::Discord << "discord" << "MeetingDiscord";
        QTest::newRow("telegram") << Service::Telegram << "telegram" << "MeetingTelegram";
        QTest::newRow("zoho") << Service::Zoho << "zoho" << "MeetingZoho";
        QTest::newRow("brave talk") << Service::BraveTalk << "braveTalk" << "MeetingBraveTalk";
        QTest::newRow("whereby") << Service::Whereby << "whereby" << QString();
        QTest::newRow("zoom") << Service::Zoom << "zoom" << QString();
    }
    void shippedImagesStandInForMissingApplications()
    {
        QFETCH(Service, service);
        QFETCH(QString, provider);
        QFETCH(QString, image);
        // Serves both the direct choice and the cache behind the tile, so neither can pick up an
        // application.
        const auto nothingInstalled = [](const QString &) { return std::optional<QIcon>(); };
        // Unlike in providerChoice, the image lookup is the real one, so the images have to be
        // built into the test.
        const ProviderIconChoice choice = chooseProviderIcon(service, std::nullopt, nothingInstalled, shippedProviderImage);
        if (image.isEmpty()) {
            QCOMPARE(int(choice.kind), int(ProviderIconChoice::Kind::fallback));
            return;
        }
        QCOMPARE(int(choice.kind), int(ProviderIconChoice::Kind::resource));
        QCOMPARE(choice.source, image);

        // A 36-point tile draws it at 0.72 of its side: coloured, not the grey tile or a glyph.
        ManualClock clock;
        // The clock, the cache and the tile are declared in this order so that each outlives the
        // one using it.
        ApplicationIconCache cache(clock, nothingInstalled);
        MeetingAppTile tile(MeetingApp{QString(), QString(), provider}, 36, false, cache);
        tile.resize(tile.sizeHint());
        const QImage drawn = tile.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // At 0.72 of 36 the image is about 26 wide, leaving about 5 on each side if centred; x = 9
        // is inside its left edge and y = 18 is half the height.
        const QColor edge = drawn.pixelColor(9, 18); // inside the image, beside its letter
        // Saturation runs from 0 to 255 and is 0 for any grey, so a grey tile or glyph cannot
        // pass.
        QVERIFY2(edge.hsvSaturation() > 150, qPrintable(edge.name()));
    }

    void appTileUsesTheCatalogue()
    {
        // No provider is stored here, so the service is worked out from the application id.
        MeetingApp app{QStringLiteral("us.zoom.Zoom"), QString(), std::nullopt};
        QCOMPARE(meetingAppService(app), std::optional(Service::Zoom));
        // A provider string the catalogue does not know gives no icon id, and the application id
        // "x" does not help either.
        MeetingApp unknownProvider{QStringLiteral("x"), QString(), QStringLiteral("nope")};
        QVERIFY(!unknownProvider.iconBundleID());
        // A browser is a known provider value but not a meeting service, so the result is empty.
        MeetingApp browser{QStringLiteral("firefox"), QString(), QStringLiteral("browser")};
        QVERIFY(!meetingAppService(browser));
    }

    // Pictures of what the row beside them names: none is an element a reader stops on.
    void decorationsAreNoElementOfTheReadersTree()
    {
        ManualClock clock;
        ApplicationIconCache cache(clock, [](const QString &) { return std::nullopt; });
        // Declared after the cache, so the row and the children it owns are destroyed before the
        // cache they were given.
        QWidget row;
        new LetterAvatar(QStringLiteral("Mara"), 28, &row);
        new OverlappingFaces({QStringLiteral("Mara"), QStringLiteral("Ana")}, 20, QHColor::background, &row);
        new MeetingFacepile({QStringLiteral("Mara")}, 36, &row);
        new MeetingProviderIcon(Service::Zoom, std::nullopt, 14, cache, &row);
        new MeetingAppTile(std::nullopt, 36, false, cache, &row);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&row);
        // Qt returns null when it has no interface for an object, so this is checked before asking
        // for children.
        QVERIFY(face);
        // The row has five child widgets, yet none of them may appear in the accessibility tree.
        QCOMPARE(face->childCount(), 0);
    }
};

// Widgets and pixmaps need a QApplication, which this macro creates. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_PersonAvatars)
#include "tst_PersonAvatars.moc"
