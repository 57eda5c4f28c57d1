#include "ScratchpadFakes.h"
#include "keeping/KeepCheck.h"

#include "core/AppDefaults.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHDialogLayer.h"
#include "ui/design/controls/QHBadge.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHLetterKeys.h"
#include "ui/design/controls/QHMarkdownText.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/scratchpad/page/ScratchpadPage.h"
#include "ui/scratchpad/page/ScratchpadShortcutDialog.h"
#include "scratchpad/notes/ScratchpadFeature.h"
#include "scratchpad/notes/ScratchpadLibrary.h"
#include "scratchpad/notes/ScratchpadNoteStore.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using namespace qh::test;

namespace {

constexpr quint32 kS = 0x73, kK = 0x6b, kF5 = 0xFFC2;
// Under a Russian layout X11 names the K key Cyrillic_ka, a keysym of its own (not a Unicode one).
constexpr quint32 kCyrillicKa = 0x6cb, kKeyOfK = 45;

// The desktop's answer for the Latin letter of a key: the K key carries "k", no other key one.
struct LatinLetters {
    LatinLetters() { letterkeys::setLatinLetterLookup([](quint32 code) -> char16_t { return code == kKeyOfK ? u'k' : 0; }); }
    ~LatinLetters() { letterkeys::setLatinLetterLookup({}); }
};
const ScratchpadShortcut altS = ScratchpadShortcut::of(kS, ScratchpadShortcut::Alt);
const ScratchpadShortcut ctrlK = ScratchpadShortcut::of(kK, ScratchpadShortcut::Ctrl);

// A binding over fakes and its own settings file; `stored` is what "Quillhaven.Scratchpad.Shortcut"
// holds at the start (none: never written), and the shortcut is registered as at launch.
struct BindingFixture {
    QTemporaryDir dir;
    AppDefaults defaults{dir.filePath(QStringLiteral("d.conf")), QStringLiteral("Tests")};
    FakeRegistrar registrar;
    FakeComponent component;
    std::unique_ptr<ScratchpadShortcutBinding> binding;

    explicit BindingFixture(const std::optional<QString> &stored = altS.stored(), QList<ScratchpadShortcut> held = {})
    {
        if (stored)
            defaults.setValue(ScratchpadShortcutBinding::shortcutKey, *stored);
        registrar.held = std::move(held);
        binding = std::make_unique<ScratchpadShortcutBinding>(defaults, registrar, component);
        binding->refresh();
    }
    QString stored(const QString &key) const { return defaults.stringValue(key); }
};

// The dialog shown in a window of its own, counting closes and beeps.
struct DialogFixture {
    BindingFixture &f;
    int closes = 0;
    int beeps = 0;
    QWidget window;
    ScratchpadShortcutDialog *dialog;

    explicit DialogFixture(BindingFixture &fixture) : f(fixture)
    {
        dialog = new ScratchpadShortcutDialog(*f.binding, [this] { ++closes; }, &window);
        dialog->beep = [this] { ++beeps; };
        window.resize(521, 200);
        window.show();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(&window, key, modifiers); }
};

// The page's pill while the binding takes another combination (applied from the dialog or
// restored at launch): the pill, pressed or with the keyboard on it, is still the one held.
const QList<keep_check::Row> &pillKeeping()
{
    static const QList<keep_check::Row> table{
        {"scratchpad shortcut pill", "the binding takes another combination", [] {
             auto f = std::make_shared<BindingFixture>();
             auto dialogs = std::make_shared<QHDialogCenter>();
             auto *pill = new ScratchpadShortcutPill(*f->binding, dialogs.get());
             keep_check::Scene scene;
             scene.keep = std::make_shared<std::pair<std::shared_ptr<BindingFixture>, std::shared_ptr<QHDialogCenter>>>(f, dialogs);
             scene.root = keep_check::window(pill, {400, 100});
             scene.pressed = pill;
             scene.focused = pill;
             BindingFixture *binding = f.get();
             scene.publish = [binding] { binding->binding->setShortcut(ctrlK); };
             return scene;
         }},
    };
    return table;
}

} // namespace

class tst_ScratchpadShortcutDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keeping_data() { keep_check::addRows(pillKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(pillKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void shortcutFromKey_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<quint32>("native");
        QTest::addColumn<QString>("expected"); // stored form, or "-"
        QTest::addColumn<quint32>("scan");      // the key's native scan code (0: none)
        const int ctrl = Qt::ControlModifier, alt = Qt::AltModifier, shift = Qt::ShiftModifier, meta = Qt::MetaModifier;
        QTest::newRow("alt s, native") << int(Qt::Key_S) << alt << quint32(kS) << "115:2048" << quint32(0);
        QTest::newRow("shift makes the keysym upper-case") << int(Qt::Key_S) << (alt | shift) << quint32(0x53) << "115:2560" << quint32(0);
        QTest::newRow("no native keysym: from the Qt key") << int(Qt::Key_K) << ctrl << quint32(0) << "107:4096" << quint32(0);
        QTest::newRow("the layout's character wins") << int(Qt::Key_Z) << ctrl << quint32(0x79) << "121:4096" << quint32(0);
        QTest::newRow("unicode keysym kept") << int(Qt::Key_unknown) << alt << quint32(0x1000430) << "16778288:2048" << quint32(0);
        QTest::newRow("space") << int(Qt::Key_Space) << meta << quint32(0x20) << "32:256" << quint32(0);
        QTest::newRow("f5 alone") << int(Qt::Key_F5) << 0 << quint32(0xFFC2) << "65474:0" << quint32(0);
        QTest::newRow("f20 with shift") << int(Qt::Key_F20) << shift << quint32(0) << "65489:512" << quint32(0);
        QTest::newRow("modifier only") << int(Qt::Key_Control) << ctrl << quint32(0xFFE3) << "-" << quint32(0);
        QTest::newRow("return has no name") << int(Qt::Key_Return) << ctrl << quint32(0xFF0D) << "-" << quint32(0);
        QTest::newRow("arrow has no name") << int(Qt::Key_Left) << alt << quint32(0) << "-" << quint32(0);
        // A layout without Latin letters: the key's Latin letter, as the window's own shortcuts go.
        QTest::newRow("cyrillic letter: its key's latin letter") << 0x41A << (ctrl | alt) << kCyrillicKa << "107:6144" << kKeyOfK;
        QTest::newRow("cyrillic letter with shift: the same key") << 0x41A << (ctrl | shift) << quint32(0x6eb) << "107:4608" << kKeyOfK;
        QTest::newRow("a key that carries no latin letter") << 0x41A << ctrl << kCyrillicKa << "-" << quint32(99);
    }
    void shortcutFromKey()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(quint32, native);
        QFETCH(QString, expected);
        QFETCH(quint32, scan);
        const LatinLetters latin;
        const auto shortcut = ScratchpadShortcutDialog::shortcutFromKey(key, Qt::KeyboardModifiers(modifiers), native, scan);
        QCOMPARE(shortcut ? shortcut->stored() : QStringLiteral("-"), expected);
    }

    void firstDraft_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("expected");
        QTest::newRow("configured wins") << true << "65474:0" << "107:4096";
        QTest::newRow("last applied") << false << "65474:0" << "65474:0";
        QTest::newRow("unreadable last") << false << "garbage" << "110:2304";
        QTest::newRow("nothing") << false << "" << "110:2304";
    }
    void firstDraft()
    {
        QFETCH(bool, configured);
        QFETCH(QString, last);
        QFETCH(QString, expected);
        const auto draft = ScratchpadShortcutDialog::firstDraft(configured ? std::optional(ctrlK) : std::nullopt, last);
        QCOMPARE(draft.stored(), expected);
    }

    // Record Ctrl+K in place of Alt+S and apply it: recording holds every shortcut back, the new
    // combination registers and is stored twice, and the dialog closes.
    void recordsAndApplies()
    {
        BindingFixture f;
        {
            DialogFixture d(f);
            QVERIFY(QTest::qWaitForWindowExposed(&d.window));
            QVERIFY(f.binding->isEditing());
            QCOMPARE(d.dialog->shortcutButton()->text(), QStringLiteral("Alt+S"));
            QVERIFY(d.dialog->disableButton());

            QTest::mouseClick(d.dialog->shortcutButton(), Qt::LeftButton);
            QVERIFY(d.dialog->isRecording());
            QCOMPARE(d.dialog->shortcutButton()->text(), QStringLiteral("Press a shortcut"));
            QVERIFY(f.binding->isCapturing());
            QVERIFY(!f.component.enabled);
            QVERIFY(!f.registrar.registered);

            // Return is a key like any other while recording: it does not press Done.
            d.press(Qt::Key_Return, Qt::ControlModifier);
            QCOMPARE(d.closes, 0);
            QCOMPARE(d.beeps, 1);
            d.press(Qt::Key_Control, Qt::ControlModifier); // on the way to a combination: no beep
            QCOMPARE(d.beeps, 1);
            d.press(Qt::Key_K, Qt::ControlModifier);
            QVERIFY(!d.dialog->isRecording());
            QCOMPARE(d.dialog->draft(), ctrlK);
            QCOMPARE(d.dialog->shortcutButton()->text(), QStringLiteral("Ctrl+K"));
            // Recording ended: the old shortcut is back until Done.
            QVERIFY(!f.binding->isCapturing());
            QVERIFY(f.component.enabled);
            QCOMPARE(f.registrar.registered, std::optional(altS));
            QCOMPARE(f.stored(ScratchpadShortcutBinding::shortcutKey), altS.stored());

            // Keys no longer belong to the dialog.
            d.press(Qt::Key_J, Qt::ControlModifier);
            QCOMPARE(d.dialog->draft(), ctrlK);

            QTest::mouseClick(d.dialog->doneButton(), Qt::LeftButton);
            QCOMPARE(d.closes, 1);
            QCOMPARE(f.registrar.registered, std::optional(ctrlK));
            QCOMPARE(f.stored(ScratchpadShortcutBinding::shortcutKey), QStringLiteral("107:4096"));
            QCOMPARE(f.stored(ScratchpadShortcutBinding::lastShortcutKey), QStringLiteral("107:4096"));
        }
        QVERIFY(!f.binding->isEditing());
    }

    // From the keyboard alone: Tab reaches the shortcut button, Space starts recording and the
    // next combination is the draft.
    void recordsFromTheKeyboard()
    {
        BindingFixture f;
        DialogFixture d(f);
        d.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d.window));
        d.dialog->doneButton()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 4 && QApplication::focusWidget() != d.dialog->shortcutButton(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), d.dialog->shortcutButton());
        QTest::keyClick(d.dialog->shortcutButton(), Qt::Key_Space);
        QVERIFY(d.dialog->isRecording());
        d.press(Qt::Key_K, Qt::ControlModifier);
        QVERIFY(!d.dialog->isRecording());
        QCOMPARE(d.dialog->draft(), ctrlK);
        QCOMPARE(d.closes, 0);
    }

    // Ctrl+Alt+K pressed while a Russian layout is in force: recorded as the K key, not refused
    // with a beep as a key that cannot be a shortcut.
    void recordsUnderALayoutWithoutLatinLetters()
    {
        const LatinLetters latin;
        BindingFixture f;
        DialogFixture d(f);
        QVERIFY(QTest::qWaitForWindowExposed(&d.window));
        d.dialog->toggleRecording();
        QKeyEvent press(QEvent::KeyPress, 0x41A, Qt::ControlModifier | Qt::AltModifier, kKeyOfK, kCyrillicKa, 0,
                        QStringLiteral("\u043a"));
        QApplication::sendEvent(d.dialog->shortcutButton(), &press);
        QCOMPARE(d.beeps, 0);
        QVERIFY(!d.dialog->isRecording());
        QCOMPARE(d.dialog->draft(), ScratchpadShortcut::of(kK, ScratchpadShortcut::Ctrl | ScratchpadShortcut::Alt));
    }

    // The button is called "Scratchpad shortcut" for a reader, who also hears what it shows:
    // the combination Done applies, or that the next keys are being recorded.
    void aReaderHearsTheDraft()
    {
        BindingFixture f;
        DialogFixture d(f);
        QVERIFY(QTest::qWaitForWindowExposed(&d.window));
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(d.dialog->shortcutButton());
        QVERIFY(button);
        const auto heard = [button] { return std::pair(button->text(QAccessible::Name), button->text(QAccessible::Description)); };
        const QString name = QStringLiteral("Scratchpad shortcut");
        QCOMPARE(heard(), std::pair(name, QStringLiteral("Alt+S")));
        d.dialog->toggleRecording();
        QCOMPARE(heard(), std::pair(name, QStringLiteral("Press a shortcut")));
        d.press(Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(heard(), std::pair(name, QStringLiteral("Ctrl+K")));
        d.dialog->toggleRecording();
        d.press(Qt::Key_Escape);
        QCOMPARE(heard(), std::pair(name, QStringLiteral("Ctrl+K")));
    }

    // Escape, a refused key and a held key while recording: the draft stays, nothing is stored.
    void recordingEndsWithoutAChoice()
    {
        BindingFixture f;
        DialogFixture d(f);
        QVERIFY(QTest::qWaitForWindowExposed(&d.window));
        d.dialog->toggleRecording();
        d.press(Qt::Key_A, Qt::ShiftModifier); // a letter with Shift alone would take it from every app
        QCOMPARE(d.beeps, 1);
        QVERIFY(d.dialog->isRecording());
        QVERIFY(d.dialog->handleKeyPress(Qt::Key_K, Qt::ControlModifier, kK, true)); // held down
        QCOMPARE(d.beeps, 2);
        QVERIFY(d.dialog->isRecording());
        d.press(Qt::Key_Escape);
        QVERIFY(!d.dialog->isRecording());
        QCOMPARE(d.dialog->draft(), altS);
        QCOMPARE(d.closes, 0); // Escape ended the recording, not the dialog
        QCOMPARE(f.registrar.registered, std::optional(altS));

        // The shortcut button toggles recording off again as well.
        d.dialog->toggleRecording();
        QVERIFY(f.binding->isCapturing());
        d.dialog->toggleRecording();
        QVERIFY(!f.binding->isCapturing());
        QCOMPARE(f.registrar.registered, std::optional(altS));
    }

    // A combination the desktop will not give: Done keeps the dialog open with the message; a new
    // recording hides it.
    void refusedCombinationShowsTheMessage()
    {
        BindingFixture f(altS.stored(), {ctrlK});
        DialogFixture d(f);
        QVERIFY(QTest::qWaitForWindowExposed(&d.window));
        QVERIFY(!d.dialog->showsConflict());
        d.dialog->captured(ctrlK);
        d.dialog->done();
        QCOMPARE(d.closes, 0);
        QVERIFY(d.dialog->showsConflict());
        const auto message = d.dialog->findChildren<QLabel *>();
        QVERIFY(std::any_of(message.begin(), message.end(), [](QLabel *l) {
            return l->isVisible() && l->text() == QStringLiteral("This shortcut is unavailable. Choose another combination.");
        }));
        QCOMPARE(f.stored(ScratchpadShortcutBinding::shortcutKey), altS.stored());
        QCOMPARE(d.dialog->draft(), ctrlK);
        d.dialog->captured(ScratchpadShortcut::of(kF5, 0));
        QVERIFY(!d.dialog->showsConflict());
    }

    // The message stands on its style's line of 20, and the buttons 16 under it.
    void theMessageTakesItsLine()
    {
        BindingFixture f(altS.stored(), {ctrlK});
        DialogFixture d(f);
        QVERIFY(QTest::qWaitForWindowExposed(&d.window));
        d.dialog->captured(ctrlK);
        d.dialog->done();
        QVERIFY(d.dialog->showsConflict());
        QLabel *message = nullptr;
        for (QLabel *l : d.dialog->findChildren<QLabel *>())
            if (l->isVisible() && l->text() == QStringLiteral("This shortcut is unavailable. Choose another combination."))
                message = l;
        QVERIFY(message);
        // Its card gives it the height it asks for at the card's width.
        const int height = d.dialog->hasHeightForWidth() ? d.dialog->heightForWidth(521) : d.dialog->sizeHint().height();
        d.dialog->resize(521, height);
        d.dialog->layout()->activate();
        QCOMPARE(message->height(), 20);
        const auto done = d.dialog->findChildren<QAbstractButton *>();
        const auto button = std::find_if(done.begin(), done.end(), [](QAbstractButton *b) { return b->text() == QStringLiteral("Done"); });
        QVERIFY(button != done.end());
        QCOMPARE((*button)->mapTo(d.dialog, QPoint()).y(), message->mapTo(d.dialog, QPoint()).y() + 20 + 16);
    }

    // The keyboard stays on Done as the message turns up: a screen reader hears it, and hears it
    // again for a second refusal of the same combination.
    void aRefusalIsHeard()
    {
        BindingFixture f(altS.stored(), {ctrlK});
        DialogFixture d(f);
        QVERIFY(QTest::qWaitForWindowExposed(&d.window));
        QSignalSpy heard(QHAnnouncer::of(&d.window), &QHAnnouncer::announced);
        d.dialog->captured(ctrlK);
        d.dialog->done();
        const QString message = QStringLiteral("This shortcut is unavailable. Choose another combination.");
        QTRY_COMPARE(heard.size(), 1);
        QCOMPARE(heard.at(0).at(0).toString(), message);
        d.dialog->done();
        QTRY_COMPARE(heard.size(), 2);
        QCOMPARE(heard.at(1).at(0).toString(), message);
    }

    void opensWithTheMessageWhenUnavailable()
    {
        BindingFixture f(altS.stored(), {altS});
        QVERIFY(f.binding->unavailable());
        DialogFixture d(f);
        QVERIFY(d.dialog->showsConflict());
        QCOMPARE(d.dialog->draft(), altS);
    }

    // Disabling stores "disabled" and keeps the last combination, from which the next dialog starts;
    // without a configured shortcut there is nothing to disable.
    void disablesAndStartsAgainFromTheLast()
    {
        BindingFixture f;
        f.binding->setShortcut(ctrlK);
        {
            DialogFixture d(f);
            QTest::mouseClick(d.dialog->disableButton(), Qt::LeftButton);
            QCOMPARE(d.closes, 1);
        }
        QCOMPARE(f.stored(ScratchpadShortcutBinding::shortcutKey), QStringLiteral("disabled"));
        QCOMPARE(f.stored(ScratchpadShortcutBinding::lastShortcutKey), ctrlK.stored());
        QVERIFY(!f.registrar.registered);
        DialogFixture again(f);
        QVERIFY(!again.dialog->disableButton());
        QCOMPARE(again.dialog->draft(), ctrlK);
        again.dialog->done();
        QCOMPARE(f.registrar.registered, std::optional(ctrlK));
        QCOMPARE(f.stored(ScratchpadShortcutBinding::shortcutKey), ctrlK.stored());
    }

    // Closing the dialog mid-recording gives the shortcuts back.
    void closingWhileRecordingEndsTheCapture()
    {
        BindingFixture f;
        {
            DialogFixture d(f);
            QVERIFY(QTest::qWaitForWindowExposed(&d.window));
            d.dialog->toggleRecording();
            QVERIFY(!f.component.enabled);
        }
        QVERIFY(!f.binding->isCapturing());
        QVERIFY(!f.binding->isEditing());
        QVERIFY(f.component.enabled);
        QCOMPARE(f.registrar.registered, std::optional(altS));
    }

    // Closed with its close button while recording, the dialog gives the shortcuts back and the
    // keys back to the window as its card starts to go, not once the card is deleted.
    void closingWhileRecordingGivesTheKeysBackAtOnce()
    {
        BindingFixture f;
        QHDialogCenter dialogs;
        QWidget window;
        window.resize(900, 600);
        auto *field = new QLineEdit(&window);
        auto *pill = new ScratchpadShortcutPill(*f.binding, &dialogs, &window);
        pill->move(0, 40);
        auto *layer = new QHDialogLayer(&dialogs, &window);
        layer->setGeometry(window.rect());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        pill->presentDialog();
        ScratchpadShortcutDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = window.findChild<ScratchpadShortcutDialog *>()) != nullptr, 10000);
        dialog->toggleRecording();
        QVERIFY(f.binding->isCapturing());
        dialogs.dismiss();
        QVERIFY(!f.binding->isCapturing());
        QVERIFY(!f.binding->isEditing());
        QVERIFY(f.component.enabled);
        QCOMPARE(f.registrar.registered, std::optional(altS));
        QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
        QTest::keyClicks(field, QStringLiteral("ok"));
        QCOMPARE(field->text(), QStringLiteral("ok"));
    }

    void pillFollowsTheBinding_data()
    {
        QTest::addColumn<QString>("stored"); // "" for never written
        QTest::addColumn<bool>("held");
        QTest::addColumn<QStringList>("keycaps");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("accessible");
        QTest::addColumn<QString>("described"); // what a reader hears after the name
        QTest::addColumn<int>("padding");
        QTest::newRow("active") << QStringLiteral("115:6656") << false << QStringList{"Ctrl", "Alt", "Shift", "S"}
                                << "to Open" << "Scratchpad shortcut" << "Ctrl+Alt+Shift+S to Open" << 12;
        QTest::newRow("refused") << QStringLiteral("115:2048") << true << QStringList{} << "Shortcut unavailable"
                                 << "Shortcut unavailable" << "" << 14;
        QTest::newRow("disabled") << QStringLiteral("disabled") << false << QStringList{} << "Click to enable shortcut"
                                  << "Click to enable shortcut" << "" << 14;
    }
    void pillFollowsTheBinding()
    {
        QFETCH(QString, stored);
        QFETCH(bool, held);
        QFETCH(QStringList, keycaps);
        QFETCH(QString, message);
        QFETCH(QString, accessible);
        QFETCH(QString, described);
        QFETCH(int, padding);
        const auto shortcut = ScratchpadShortcut::fromStored(stored);
        BindingFixture f(stored, held && shortcut ? QList<ScratchpadShortcut>{*shortcut} : QList<ScratchpadShortcut>{});
        QHDialogCenter dialogs;
        ScratchpadShortcutPill pill(*f.binding, &dialogs);
        QCOMPARE(pill.keycaps(), keycaps);
        QCOMPARE(pill.message(), message);
        QCOMPARE(pill.accessibleName(), accessible);
        QCOMPARE(pill.layout()->contentsMargins().left(), padding);
        QCOMPARE(pill.layout()->contentsMargins().right(), padding);
        QCOMPARE(pill.sizeHint().height(), 36);
        const auto caps = pill.findChildren<QHKeycap *>();
        QStringList shown;
        for (QHKeycap *cap : caps)
            if (!cap->isHidden())
                shown << cap->label();
        QCOMPARE(shown, keycaps);
        // A reader on the pill hears the combination itself, once: the keycaps and the words
        // beside them are no parts of their own to read again.
        QAccessibleInterface *reading = QAccessible::queryAccessibleInterface(&pill);
        QVERIFY(reading);
        QCOMPARE(reading->text(QAccessible::Name), accessible);
        QCOMPARE(reading->text(QAccessible::Description), described);
        QCOMPARE(reading->childCount(), 0);
    }

    // While the dialog records, the pill says there is no shortcut; clicking it opens the dialog,
    // queued behind another one.
    void pillOpensTheDialog()
    {
        BindingFixture f;
        QHDialogCenter dialogs;
        QWidget window;
        window.resize(900, 600);
        auto *pill = new ScratchpadShortcutPill(*f.binding, &dialogs, &window);
        auto *layer = new QHDialogLayer(&dialogs, &window);
        layer->setGeometry(window.rect());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QHDialogCenter::Dialog other;
        other.title = QStringLiteral("Something else");
        dialogs.present(other);
        QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
        QCOMPARE(dialogs.queuedCount(), 1);
        dialogs.dismiss();
        QVERIFY(dialogs.current());
        QCOMPARE(dialogs.current()->title, QStringLiteral("Open Scratchpad"));
        QCOMPARE(dialogs.current()->message, std::optional<QString>(QStringLiteral("Press to open the scratchpad window")));
        QCOMPARE(dialogs.current()->width, std::optional<double>(521));
        QVERIFY(dialogs.current()->showsCloseButton);
        QVERIFY(dialogs.current()->actions.isEmpty());

        ScratchpadShortcutDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = window.findChild<ScratchpadShortcutDialog *>()) != nullptr, 10000);
        dialog->toggleRecording();
        QCOMPARE(pill->message(), QStringLiteral("Click to enable shortcut"));
        QCOMPARE(pill->accessibleName(), QStringLiteral("Click to enable shortcut"));
        dialog->captured(ctrlK);
        // Return, with the keyboard on the card, presses Done.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Return);
        QVERIFY(!dialogs.current());
        QCOMPARE(f.registrar.registered, std::optional(ctrlK));
        QCOMPARE(pill->keycaps(), (QStringList{"Ctrl", "K"}));
        pill->dismissDialog(); // nothing showing: nothing happens
        QVERIFY(!dialogs.current());
    }

    // Tab onto the pill rings its capsule; a click that focuses it does not, and the ring goes
    // with the focus.
    void pillShowsTheKeyboardFocus()
    {
        BindingFixture f;
        QHDialogCenter dialogs;
        QWidget window;
        window.resize(400, 100);
        auto *pill = new ScratchpadShortcutPill(*f.binding, &dialogs, &window);
        pill->resize(pill->sizeHint());
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(pill->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
        const QPoint edge(pill->width() / 2, 1);
        const auto drawn = [&] { return pill->grab().toImage().pixel(edge); };
        pill->setFocus(Qt::MouseFocusReason);
        QVERIFY(pill->hasFocus());
        const QRgb plain = drawn();
        pill->clearFocus();
        pill->setFocus(Qt::TabFocusReason);
        QVERIFY(pill->hasFocus());
        QVERIFY(drawn() != plain);
        pill->clearFocus();
        QCOMPARE(drawn(), plain);
    }

    // Return presses Done only with the keyboard on the card: typed into a field that lies under
    // the card it does nothing to the dialog.
    void returnIsTheCardsOwn()
    {
        BindingFixture f;
        QHDialogCenter dialogs;
        QWidget window;
        window.resize(900, 600);
        auto *under = new QLineEdit(&window);
        auto *pill = new ScratchpadShortcutPill(*f.binding, &dialogs, &window);
        auto *layer = new QHDialogLayer(&dialogs, &window);
        layer->setGeometry(window.rect());
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
        ScratchpadShortcutDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = window.findChild<ScratchpadShortcutDialog *>()) != nullptr, 10000);
        dialog->toggleRecording();
        dialog->captured(ctrlK);

        under->setFocus();
        QVERIFY(under->hasFocus());
        QTest::keyClick(under, Qt::Key_Return);
        QVERIFY(dialogs.current());
        QCOMPARE(f.registrar.registered, std::optional(altS));

        QWidget *card = dialog->parentWidget();
        card->setFocus();
        QTest::keyClick(card, Qt::Key_Enter);
        QVERIFY(!dialogs.current());
        QCOMPARE(f.registrar.registered, std::optional(ctrlK));
    }

    void pillHoverEasesAndKeepsItsSize()
    {
        BindingFixture f;
        QHDialogCenter dialogs;
        QWidget window;
        auto *pill = new ScratchpadShortcutPill(*f.binding, &dialogs, &window);
        pill->resize(pill->sizeHint());
        window.resize(400, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QSize before = pill->sizeHint();
        const QPointF inside = QRectF(pill->rect()).center();
        QHoverEvent enter(QEvent::HoverEnter, inside, inside, QPointF(-1, -1));
        QApplication::sendEvent(pill, &enter);
        QVERIFY(pill->isHovered());
        QCOMPARE(pill->sizeHint(), before);
        // The border eases over to its hovered look and back.
        QVERIFY(pill->hoverAmount() < 1);
        QTRY_COMPARE(pill->hoverAmount(), 1.0);
        QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), inside);
        QApplication::sendEvent(pill, &leave);
        QVERIFY(!pill->isHovered());
        QVERIFY(pill->hoverAmount() > 0);
        QTRY_COMPARE(pill->hoverAmount(), 0.0);
    }

    // The corners the capsule leaves out take no click, so they neither thicken the border nor
    // show the hand that promise one; inside the capsule both come, and go again at a corner.
    void pillHoversOnlyOverItsCapsule()
    {
        BindingFixture f;
        QHDialogCenter dialogs;
        QWidget window;
        auto *pill = new ScratchpadShortcutPill(*f.binding, &dialogs, &window);
        pill->resize(pill->sizeHint());
        window.resize(400, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto hand = [pill] {
            return pill->testAttribute(Qt::WA_SetCursor) && pill->cursor().shape() == Qt::PointingHandCursor;
        };
        QTest::mouseMove(pill, QPoint(2, 2));
        QTRY_VERIFY(pill->underMouse());
        QVERIFY(!pill->isHovered());
        QVERIFY(!hand());
        QTest::mouseMove(pill, pill->rect().center());
        QTRY_VERIFY(pill->isHovered());
        QVERIFY(hand());
        QTest::mouseMove(pill, QPoint(pill->width() - 3, pill->height() - 3));
        QTRY_VERIFY(!pill->isHovered());
        QVERIFY(!hand());
        // Clicks follow the same shape.
        QSignalSpy clicked(pill, &QAbstractButton::clicked);
        QTest::mouseClick(pill, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(clicked.count(), 0);
    }

    // The page's header: the widget switch writes its setting at once; the pill is the binding's.
    void pageHeader()
    {
        BindingFixture f;
        ScratchpadPreferences preferences(f.defaults, f.registrar, f.component);
        preferences.shortcutBinding().refresh();
        ScratchpadNoteStore store(f.dir.filePath(QStringLiteral("notes")), [] { return QDateTime::currentDateTimeUtc(); });
        ScratchpadLibrary library(store, [] { return scratchpadTime(QDateTime::currentDateTimeUtc()); });
        QHDialogCenter dialogs;
        ScratchpadPageServices services;
        services.library = &library;
        services.preferences = &preferences;
        services.dialogs = &dialogs;
        ScratchpadPage page(services);
        page.resize(1200, 720);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(page.shortcutPill());
        QCOMPARE(page.shortcutPill()->keycaps(), (QStringList{"Alt", "S"}));
        QAbstractButton *toggle = nullptr;
        for (QAbstractButton *button : page.findChildren<QAbstractButton *>()) {
            if (button->accessibleName() == QStringLiteral("Add to widget"))
                toggle = button;
        }
        QVERIFY(toggle);
        toggle->setChecked(true);
        QCOMPARE(f.defaults.storedBool(ScratchpadPreferences::inWidgetKey, f.defaults.domain()), std::optional(true));
        toggle->setChecked(false);
        QCOMPARE(f.defaults.storedBool(ScratchpadPreferences::inWidgetKey, f.defaults.domain()), std::optional(false));
        const auto labels = page.findChildren<QWidget *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QWidget *w) {
            return w->accessibleName() == QStringLiteral("Show a Scratchpad button on the widget so you can open notes from anywhere.");
        }));
        QTest::mouseClick(page.shortcutPill(), Qt::LeftButton, {}, page.shortcutPill()->rect().center());
        QVERIFY(dialogs.current());
        QCOMPARE(dialogs.current()->title, QStringLiteral("Open Scratchpad"));
    }
    // However narrow the page, the title's group and the controls keep 48 between them: 16 on
    // each side of a spacer that is never shorter than 16. A wide page gives the spacer the rest.
    void pageHeaderKeepsItsGroupsApart()
    {
        BindingFixture f;
        ScratchpadPreferences preferences(f.defaults, f.registrar, f.component);
        preferences.shortcutBinding().refresh();
        ScratchpadNoteStore store(f.dir.filePath(QStringLiteral("notes")), [] { return QDateTime::currentDateTimeUtc(); });
        ScratchpadLibrary library(store, [] { return scratchpadTime(QDateTime::currentDateTimeUtc()); });
        QHDialogCenter dialogs;
        ScratchpadPageServices services;
        services.library = &library;
        services.preferences = &preferences;
        services.dialogs = &dialogs;
        ScratchpadPage page(services);
        page.resize(1200, 720);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QWidget *badge = page.findChild<QHBadge *>();
        QWidget *addLabel = nullptr;
        for (QLabel *label : page.findChildren<QLabel *>())
            if (label->text() == QStringLiteral("Add to widget"))
                addLabel = label;
        QVERIFY(badge && addLabel);
        const auto gap = [&] {
            QCoreApplication::sendPostedEvents();
            return addLabel->mapTo(&page, QPoint(0, 0)).x() - (badge->mapTo(&page, QPoint(0, 0)).x() + badge->width());
        };
        QVERIFY(gap() > 48);
        // The column just as wide as the header needs (the page's 40 on each side outside it).
        QLayout *header = badge->parentWidget()->layout()->itemAt(0)->layout();
        QVERIFY(header);
        page.resize(header->minimumSize().width() + 80, 720);
        QTRY_COMPARE(gap(), 48);
    }

    // Each text of the page stands on its style's line: one line as tall as the line, a wrapped
    // text that many lines of it. A plain label takes the font's own height, line after line.
    void pageTextsStandOnTheirLines()
    {
        BindingFixture f;
        ScratchpadPreferences preferences(f.defaults, f.registrar, f.component);
        preferences.shortcutBinding().refresh();
        ScratchpadNoteStore store(f.dir.filePath(QStringLiteral("notes")), [] { return QDateTime::currentDateTimeUtc(); });
        ScratchpadLibrary library(store, [] { return scratchpadTime(QDateTime::currentDateTimeUtc()); });
        QHDialogCenter dialogs;
        ScratchpadPageServices services;
        services.library = &library;
        services.preferences = &preferences;
        services.dialogs = &dialogs;
        ScratchpadPage page(services);
        page.resize(1200, 720);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_VERIFY(library.isLoaded()); // an empty library: "No notes found"
        QCoreApplication::sendPostedEvents();

        const auto style = [](QHFontFamily family, double size, double weight, double line, double tracking = 0) {
            return QHTextStyle{QHFontSpec{family, size, weight, false, {}}, line, tracking};
        };
        const auto textOf = [](QWidget *w) {
            if (auto *label = qobject_cast<QLabel *>(w))
                return label->text();
            if (auto *text = qobject_cast<QHMarkdownText *>(w))
                return text->plainText();
            return QString();
        };
        const struct {
            const char *text; // the text, or how it begins
            QHTextStyle style;
            int wrapAt;       // 0: one line
        } rows[] = {
            {"Scratchpad", style(QHFontFamily::figtree, 24, 600, 32), 0},
            {"Add to widget", style(QHFontFamily::figtree, 15, 400, 20), 0},
            {"to Open", style(QHFontFamily::figtree, 15, 550, 20), 0},
            {"For quick thoughts", style(QHFontFamily::garamond, 36, 400, 44, -1.44), 300},
            {"A list for later", style(QHFontFamily::figtree, 15, 400, 20), 300},
            {"Recents", style(QHFontFamily::figtree, 15, 600, 20), 0},
            {"No notes found", style(QHFontFamily::figtree, 15, 400, 20), 0},
        };
        for (const auto &row : rows) {
            QWidget *shown = nullptr;
            for (QWidget *w : page.findChildren<QWidget *>())
                if (textOf(w).startsWith(QLatin1String(row.text)) && !w->isHidden())
                    shown = w;
            QVERIFY2(shown, row.text);
            const QMargins margins = shown->contentsMargins();
            int lines = 1;
            int height = shown->sizeHint().height();
            if (row.wrapAt > 0) {
                lines = int(QHTextLayout(textOf(shown), row.style).lines(row.wrapAt).size());
                QVERIFY2(lines >= 2, row.text);
                height = shown->heightForWidth(row.wrapAt + margins.left() + margins.right());
            }
            height -= margins.top() + margins.bottom();
            QVERIFY2(height == lines * int(*row.style.lineHeight),
                     qPrintable(QStringLiteral("%1: %2 high on %3 lines").arg(QLatin1String(row.text)).arg(height).arg(lines)));
        }
    }
};

QTEST_MAIN(tst_ScratchpadShortcutDialog)
#include "tst_ScratchpadShortcutDialog.moc"
