#include "ui/design/controls/QHAnnouncer.h"
#include "ui/main/settings/SettingsBlocks.h"
#include "ui/main/settings/ShortcutRecorder.h"
#include "ui/onboarding/popups/ShortcutsPopup.h"
#include "ui/onboarding/popups/VoiceCommandsPopup.h"
#include "ui/onboarding/container/PermissionGuide.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/tokens/AppAppearance.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace qh;

namespace {

class Shortcuts final : public NamedShortcuts {
public:
    QHash<QString, QString> stored;
    std::optional<QString> description(const QString &name) const override
    {
        return stored.contains(name) ? std::optional(stored.value(name)) : std::nullopt;
    }
    bool record(const QString &name, quint32, quint32) override
    {
        stored.insert(name, QStringLiteral("Ctrl+Alt+D"));
        Q_EMIT changed(name);
        return true;
    }
    void clear(const QString &name) override
    {
        stored.remove(name);
        Q_EMIT changed(name);
    }
    void set(const QString &name, const QString &text)
    {
        stored.insert(name, text);
        Q_EMIT changed(name);
    }
};

} // namespace

Q_DECLARE_METATYPE(qh::SpokenCommands::LanguageChoice)

class tst_Popups : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void commandLanguage_data();
    void commandLanguage();
    void voiceCommandRows();
    void aReferenceCardFitsTheWindowItShowsIn_data();
    void aReferenceCardFitsTheWindowItShowsIn();
    void aCardsBorderStandsInsideItsOutline_data();
    void aCardsBorderStandsInsideItsOutline();
    void aiSectionFollowsEnhancement();
    void aChangeKeepsTheRowsThatStay_data();
    void aChangeKeepsTheRowsThatStay();
    void shortcutsConflict_data();
    void shortcutsConflict();
    void shortcutKeyRows();
    void notesShortcutRecorded();
    void conflictIsHeardAsItComes();
};

void tst_Popups::commandLanguage_data()
{
    QTest::addColumn<QSet<QString>>("codes");
    QTest::addColumn<SpokenCommands::LanguageChoice>("choice");
    QTest::newRow("English and French") << QSet<QString>{"en", "fr"} << SpokenCommands::LanguageChoice(false);
    QTest::newRow("Spanish") << QSet<QString>{"es"} << SpokenCommands::LanguageChoice(true);
    QTest::newRow("German") << QSet<QString>{"de"} << SpokenCommands::LanguageChoice();
    QTest::newRow("English and Spanish") << QSet<QString>{"en", "es"} << SpokenCommands::LanguageChoice();
}

void tst_Popups::commandLanguage()
{
    QFETCH(QSet<QString>, codes);
    QFETCH(SpokenCommands::LanguageChoice, choice);
    QCOMPARE(VoiceCommandsPopup::commandLanguage(codes), choice);
}

// The card keeps 16 px above and below it in a window shorter than its lists need (a 1280x720
// screen at 150 % under a top bar): the lists scroll in the room there is instead of the card
// running off the window's top and bottom. A taller window gives it back its natural height.
void tst_Popups::aReferenceCardFitsTheWindowItShowsIn_data()
{
    QTest::addColumn<int>("windowHeight");
    QTest::addColumn<bool>("natural");
    QTest::newRow("as designed") << 850 << true;
    QTest::newRow("1366x768 under a top bar") << 700 << true;
    QTest::newRow("1280x720 at 150 %") << 650 << false;
    QTest::newRow("smaller still") << 420 << false;
}

void tst_Popups::aReferenceCardFitsTheWindowItShowsIn()
{
    QFETCH(int, windowHeight);
    QFETCH(bool, natural);
    bool ai = true;
    QSet<QString> languages{QStringLiteral("en")};
    QWidget window;
    window.resize(1000, 900);
    auto *popup = new VoiceCommandsPopup({[&] { return ai; }, [&] { return languages; }}, {});
    const int naturalHeight = popup->sizeHint().height();
    QVERIFY(naturalHeight > 699 - 32); // the lists ask for more than these windows have
    popup->setParent(&window);
    window.resize(1000, windowHeight);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(popup->height(), natural ? naturalHeight : windowHeight - 32);
    // Back in a window with the room, it is whole again.
    window.resize(1000, 900);
    QTRY_COMPARE(popup->height(), naturalHeight);
}

// The onboarding's cards draw their outline as the kit's outlined card does: filled to the edge,
// the 1 px border inside it on a corner half a pixel tighter. On the card's own corner the
// border's inner half strays off the curve at every corner.
void tst_Popups::aCardsBorderStandsInsideItsOutline_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<double>("radius");
    QTest::newRow("the Help menu's reference card") << QStringLiteral("reference") << 12.0;
    QTest::newRow("the permission guide's panel") << QStringLiteral("guide") << 16.0;
}

void tst_Popups::aCardsBorderStandsInsideItsOutline()
{
    QFETCH(QString, card);
    QFETCH(double, radius);
    std::unique_ptr<QWidget> drawn;
    if (card == QStringLiteral("reference"))
        drawn = std::make_unique<VoiceCommandsPopup>(VoiceCommandsPopup::State{[] { return true; }, [] { return QSet<QString>{"en"}; }},
                                                     std::function<void()>{});
    else
        drawn = std::make_unique<PermissionGuidePanel>();
    drawn->resize(drawn->sizeHint().width(), 120);
    const QSize size = drawn->size(); // as the card's own limits allow
    QHCard kit(QHCard::Style::outlined, 0, radius);
    kit.resize(size);
    const auto picture = [&](QWidget &w) {
        AppAppearanceAnchor::pinAppearance(&w, QHAppearance::light);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        w.render(&image, QPoint(), QRegion(), QWidget::RenderFlags()); // the card's own drawing, no children
        return image;
    };
    const QImage mine = picture(*drawn);
    const QImage expected = picture(kit);
    int off = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QRgb a = mine.pixel(x, y), b = expected.pixel(x, y);
            if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                          std::abs(qAlpha(a) - qAlpha(b))}) > 2)
                ++off;
        }
    QVERIFY2(off == 0, qPrintable(QStringLiteral("%1 pixels off the kit's outline").arg(off)));
}

void tst_Popups::voiceCommandRows()
{
    bool ai = true;
    QSet<QString> languages{QStringLiteral("es")};
    VoiceCommandsPopup popup({[&] { return ai; }, [&] { return languages; }}, {});
    const QStringList always = popup.rowSummaries(0);
    QVERIFY(always.contains(QStringLiteral("“punto y aparte”|. ¶")));
    QVERIFY(always.contains(QStringLiteral("“nueva línea” or “salto de línea”|↵")));
    QCOMPARE(popup.rowSummaries(1), (QStringList{"“coma”|,", "“punto”|.", "“dos puntos”|:"}));
    using W = SpokenCommands::ReferenceEntry::Writes;
    QCOMPARE(VoiceCommandsPopup::keycapName(W{W::Kind::Paragraph, QStringLiteral(".")}), QStringLiteral("Period and new paragraph"));
    QCOMPARE(VoiceCommandsPopup::keycapName(W{W::Kind::Paragraph, std::nullopt}), QStringLiteral("New paragraph"));
    QCOMPARE(VoiceCommandsPopup::keycapText(W{W::Kind::LineBreak, std::nullopt}), QStringLiteral("↵"));

    // Both languages: English first.
    languages = {QStringLiteral("de")};
    popup.refresh();
    const QStringList both = popup.rowSummaries(1);
    QCOMPARE(both.size(), 6);
    QCOMPARE(both.first(), QStringLiteral("“comma”|,"));
    QCOMPARE(both.at(3), QStringLiteral("“coma”|,"));
}

void tst_Popups::aiSectionFollowsEnhancement()
{
    bool ai = false;
    VoiceCommandsPopup popup({[&] { return ai; }, [] { return QSet<QString>{QStringLiteral("en")}; }}, {});
    QVERIFY(popup.aiRowsDimmed());
    QVERIFY(popup.showsFootnote());
    ai = true;
    popup.refresh();
    QVERIFY(!popup.aiRowsDimmed());
    QVERIFY(!popup.showsFootnote());
}

// AI Enhancement turned on or off, or a language added, while the card is open: the rows that
// stay are the same rows, so a reader keeps their place in the lists and the lists keep their
// scroll.
void tst_Popups::aChangeKeepsTheRowsThatStay_data()
{
    QTest::addColumn<bool>("aiBefore");
    QTest::addColumn<bool>("aiAfter");
    QTest::addColumn<QSet<QString>>("languagesAfter");
    QTest::newRow("AI Enhancement turned on") << false << true << QSet<QString>{"en"};
    QTest::newRow("AI Enhancement turned off") << true << false << QSet<QString>{"en"};
    QTest::newRow("Spanish added") << false << false << QSet<QString>{"en", "es"};
}

void tst_Popups::aChangeKeepsTheRowsThatStay()
{
    QFETCH(bool, aiBefore);
    QFETCH(bool, aiAfter);
    QFETCH(QSet<QString>, languagesAfter);
    bool ai = aiBefore;
    QSet<QString> languages{QStringLiteral("en")};
    VoiceCommandsPopup popup({[&] { return ai; }, [&] { return languages; }}, {});
    popup.show();
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    QHash<QString, QPointer<SettingsRow>> rows;
    QHash<QString, QAccessible::Id> ids;
    for (SettingsRow *row : popup.findChildren<SettingsRow *>()) {
        const QString summary = row->property("summary").toString();
        rows.insert(summary, row);
        ids.insert(summary, QAccessible::uniqueId(QAccessible::queryAccessibleInterface(row)));
    }
    QVERIFY(rows.size() > 6);
    auto *scroll = popup.findChild<QScrollArea *>();
    QVERIFY(scroll->verticalScrollBar()->maximum() > 40);
    scroll->verticalScrollBar()->setValue(40);

    ai = aiAfter;
    languages = languagesAfter;
    popup.refresh();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();

    QCOMPARE(popup.aiRowsDimmed(), !aiAfter);
    QCOMPARE(popup.showsFootnote(), !aiAfter);
    const QStringList after = popup.rowSummaries(0) + popup.rowSummaries(1);
    QVERIFY(after.size() >= rows.size());
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        QVERIFY2(after.contains(it.key()), qPrintable(it.key()));
        QVERIFY2(it.value(), qPrintable(it.key()));
        QCOMPARE(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(it.value())), ids.value(it.key()));
    }
    QCOMPARE(scroll->verticalScrollBar()->value(), 40);
}

void tst_Popups::shortcutsConflict_data()
{
    QTest::addColumn<bool>("custom");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("dictation");
    QTest::addColumn<bool>("conflict");
    const QString same = QStringLiteral("Ctrl+Alt+D");
    QTest::newRow("a key as dictation key") << false << same << same << false;
    QTest::newRow("custom, no dictation shortcut") << true << same << QString() << false;
    QTest::newRow("custom, the same") << true << same << same << true;
    QTest::newRow("custom, different") << true << same << QStringLiteral("Ctrl+Alt+E") << false;
    QTest::newRow("notes cleared") << true << QString() << same << false;
}

void tst_Popups::shortcutsConflict()
{
    QFETCH(bool, custom);
    QFETCH(QString, notes);
    QFETCH(QString, dictation);
    QFETCH(bool, conflict);
    const auto opt = [](const QString &s) { return s.isEmpty() ? std::nullopt : std::optional(s); };
    QCOMPARE(ShortcutsPopup::conflicts(custom, opt(notes), opt(dictation)), conflict);
}

void tst_Popups::shortcutKeyRows()
{
    ShortcutsPopup::Services services;
    services.pageTitles = {"Home", "Meetings", "My Tasks", "Dictionary", "Replacements", "Style", "Scratchpad"};
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ShortcutsPopup popup(services);
    QLocale::setDefault(before);
    const QStringList rows = popup.keyRows();
    // The pages joined as the locale joins a short list (in English with commas alone, no
    // "and"); two key caps with a dash between them.
    QVERIFY(rows.contains(QStringLiteral("Home, Meetings, My Tasks, Dictionary, Replacements, Style, Scratchpad|Ctrl+1 – Ctrl+7")));
    QVERIFY(rows.contains(QStringLiteral("Back|Esc or Ctrl+[")));
    QVERIFY(rows.contains(QStringLiteral("Keep going without holding|Space")));
    // Key caps name the keys a PC keyboard has: the lists open with Enter and delete with Delete.
    QVERIFY(rows.contains(QStringLiteral("Copy a transcript, or edit a word or replacement|Enter")));
    QVERIFY(rows.contains(QStringLiteral("Delete it|Delete")));
    for (const QString &row : rows) {
        for (const QString &glyph : {QStringLiteral("↩"), QStringLiteral("⌫"), QStringLiteral("⌘"), QStringLiteral("⌥")})
            QVERIFY2(!row.contains(glyph), qPrintable(row));
    }
    // Without the scratchpad's binding there is no pill for its shortcut.
    QVERIFY(!popup.scratchpadShortcutPill());
}

// The recorder holds the hotkeys while it records. Recording the custom dictation shortcut for
// notes saves it with a toast and shows the warning; changing the dictation shortcut elsewhere
// clears it; clearing the notes shortcut shows no toast.
void tst_Popups::notesShortcutRecorded()
{
    Shortcuts shortcuts;
    shortcuts.stored.insert(ShortcutsPopup::dictationShortcutName, QStringLiteral("Ctrl+Alt+D"));
    bool custom = true;
    QStringList toasts;
    int voice = 0;
    ShortcutsPopup::Services services;
    services.shortcuts = &shortcuts;
    services.customDictationKey = [&] { return custom; };
    services.toast = [&](const QString &message) { toasts << message; };
    services.onVoiceCommands = [&] { ++voice; };
    QList<bool> capturing;
    services.onCapturing = [&](bool on) { capturing << on; };
    ShortcutsPopup popup(services);
    QVERIFY(!popup.showsConflict());

    // While the recorder waits for a chord the hotkeys are told, so the chord does not dictate.
    auto *recorder = popup.findChild<ShortcutRecorder *>();
    QVERIFY(recorder);
    recorder->startRecording();
    recorder->cancelRecording();
    QCOMPARE(capturing, (QList<bool>{true, false}));

    shortcuts.record(ShortcutsPopup::notesShortcutName, 0, 0);
    QVERIFY(popup.showsConflict());
    QCOMPARE(toasts, QStringList{QStringLiteral("Shortcut saved")});

    shortcuts.set(ShortcutsPopup::dictationShortcutName, QStringLiteral("Ctrl+Alt+E"));
    QVERIFY(!popup.showsConflict());
    QCOMPARE(toasts.size(), 1);

    shortcuts.set(ShortcutsPopup::dictationShortcutName, QStringLiteral("Ctrl+Alt+D"));
    QVERIFY(popup.showsConflict());
    custom = false;
    popup.refresh();
    QVERIFY(!popup.showsConflict());
    custom = true;
    shortcuts.clear(ShortcutsPopup::notesShortcutName);
    QVERIFY(!popup.showsConflict());
    QCOMPARE(toasts.size(), 1);

    auto *button = popup.findChild<QAbstractButton *>(QStringLiteral("voiceCommandsButton"));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(voice, 1);
}

// The clash comes up beside the recorder while the user records, away from the focus: a reader
// hears it as it appears, again each time it comes back, and not while it stays or goes. A popup
// that opens on a clash says nothing of its own (the card is read as it opens).
void tst_Popups::conflictIsHeardAsItComes()
{
    const QString warning = QStringLiteral("This is also your dictation shortcut. Choose a different one for notes.");
    Shortcuts shortcuts;
    shortcuts.stored.insert(ShortcutsPopup::dictationShortcutName, QStringLiteral("Ctrl+Alt+D"));
    ShortcutsPopup::Services services;
    services.shortcuts = &shortcuts;
    services.customDictationKey = [] { return true; };
    ShortcutsPopup popup(services);
    popup.show();
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    QSignalSpy said(QHAnnouncer::of(popup.window()), &QHAnnouncer::announced);

    shortcuts.record(ShortcutsPopup::notesShortcutName, 0, 0);
    QVERIFY(popup.showsConflict());
    QTRY_COMPARE(said.size(), 1);
    QCOMPARE(said.last().first().toString(), warning);

    // The notes shortcut recorded again, still the same clash: nothing new to hear.
    shortcuts.set(ShortcutsPopup::notesShortcutName, QStringLiteral("Ctrl+Alt+D"));
    shortcuts.set(ShortcutsPopup::dictationShortcutName, QStringLiteral("Ctrl+Alt+E"));
    QVERIFY(!popup.showsConflict());
    shortcuts.set(ShortcutsPopup::dictationShortcutName, QStringLiteral("Ctrl+Alt+D"));
    QVERIFY(popup.showsConflict());
    QTRY_COMPARE(said.size(), 2);
    QCOMPARE(said.last().first().toString(), warning);

    ShortcutsPopup opened(services);
    QVERIFY(opened.showsConflict());
    QSignalSpy openedSaid(QHAnnouncer::of(opened.window()), &QHAnnouncer::announced);
    opened.show();
    QVERIFY(QTest::qWaitForWindowExposed(&opened));
    shortcuts.set(ShortcutsPopup::dictationShortcutName, QStringLiteral("Ctrl+Alt+E"));
    shortcuts.set(ShortcutsPopup::dictationShortcutName, QStringLiteral("Ctrl+Alt+D"));
    QTRY_COMPARE(openedSaid.size(), 1);
}

QTEST_MAIN(tst_Popups)
#include "tst_Popups.moc"
