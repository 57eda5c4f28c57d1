// Which key events are a letter command, with a stand-in for the desktop's Latin-letter lookup:
// the physical key that carries "e" in the keyboard's Latin layout has scan code 26.
#include "ui/design/controls/QHLetterKeys.h"
#include "ui/design/lists/ListKeyboardNavigation.h"

#include <QKeyEvent>
#include <QTest>

using namespace qh;

// The table runs one key event per row against the letter e, and the two later tests build their
// events by hand. The lookup is set through a free function, so it outlives a single test; QTest
// calls init() and cleanup() around each data row as well.
class tst_QHLetterKeys : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Zero stands for a key without a Latin letter, so scan code 40 in the Dvorak row can
        // match only by its typed text.
        letterkeys::setLatinLetterLookup([](quint32 code) -> char16_t { return code == 26 ? u'e' : code == 44 ? u'j' : 0; });
    }
    void cleanup() { letterkeys::setLatinLetterLookup({}); }

    void isLetterCommand_data()
    {
        QTest::addColumn<QString>("text");
        // A value must have exactly its column's type, hence the u suffix here and the int() casts
        // around the modifiers.
        QTest::addColumn<quint32>("scanCode");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("isE");
        QTest::newRow("a Latin layout's e") << QStringLiteral("e") << 26u << 0 << true;
        QTest::newRow("e on another key (Dvorak)") << QStringLiteral("e") << 40u << 0 << true;
        QTest::newRow("keypad flag is no modifier") << QStringLiteral("e") << 26u << int(Qt::KeypadModifier) << true;
        QTest::newRow("Cyrillic on the E key") << QStringLiteral(u"\u0443") << 26u << 0 << true;
        QTest::newRow("Arabic, caseless, on the E key") << QStringLiteral(u"\u062b") << 26u << 0 << true;
        QTest::newRow("Cyrillic on another key") << QStringLiteral(u"\u043e") << 44u << 0 << false;
        // The lower-case form of this letter matches on the same key, so here the case alone
        // decides.
        QTest::newRow("Cyrillic under Caps Lock") << QStringLiteral(u"\u0423") << 26u << 0 << false;
        // The lookup would give e for this key, yet a typed Latin letter other than e is not
        // overridden by it.
        QTest::newRow("Latin-1 letter on the E key") << QStringLiteral(u"\u00e9") << 26u << 0 << false;
        QTest::newRow("upper-case E") << QStringLiteral("E") << 26u << 0 << false;
        QTest::newRow("Shift") << QStringLiteral(u"\u0443") << 26u << int(Qt::ShiftModifier) << false;
        QTest::newRow("Alt") << QStringLiteral("e") << 26u << int(Qt::AltModifier) << false;
        QTest::newRow("a digit on the E key") << QStringLiteral("3") << 26u << 0 << false;
        QTest::newRow("no text (a dead key)") << QString() << 26u << 0 << false;
        QTest::newRow("no scan code") << QStringLiteral(u"\u0443") << 0u << 0 << false;
    }
    void isLetterCommand()
    {
        QFETCH(QString, text);
        QFETCH(quint32, scanCode);
        QFETCH(int, modifiers);
        QFETCH(bool, isE);
        // Key_unknown leaves text, scan code and modifiers as the only things that can decide the
        // result.
        const QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, Qt::KeyboardModifiers(modifiers), scanCode, 0, 0, text);
        // The qh:: prefix is needed because this member function hides the free function of the
        // same name.
        QCOMPARE(qh::isLetterCommand(event, u'e'), isE);
        const QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::KeyboardModifiers(modifiers), scanCode, 0, 0, text);
        QVERIFY(!qh::isLetterCommand(release, u'e'));
    }

    // Without the desktop's lookup (a Wayland-native window) only the typed letter counts.
    void withoutALookupOnlyTheTypedLetter()
    {
        letterkeys::setLatinLetterLookup({});
        // The same text and scan code match in the table, where the lookup is installed.
        QVERIFY(!qh::isLetterCommand(QKeyEvent(QEvent::KeyPress, Qt::Key_unknown, {}, 26, 0, 0, QStringLiteral(u"\u0443")), u'e'));
        QVERIFY(qh::isLetterCommand(QKeyEvent(QEvent::KeyPress, Qt::Key_E, {}, 26, 0, 0, QStringLiteral("e")), u'e'));
    }

    // The list kit's J takes the same rule: its key under a Cyrillic layout, never with Shift.
    void theListsJ()
    {
        // Scan code 44 maps to j, so this event, which the table rejects for e, is a J here.
        QCOMPARE(classifyListKey(QKeyEvent(QEvent::KeyPress, Qt::Key_unknown, {}, 44, 0, 0, QStringLiteral(u"\u043e"))), ListKey::J);
        QCOMPARE(classifyListKey(QKeyEvent(QEvent::KeyPress, Qt::Key_J, Qt::ShiftModifier, 44, 0, 0, QStringLiteral("J"))), ListKey::Other);
    }
};

QTEST_MAIN(tst_QHLetterKeys)
#include "tst_QHLetterKeys.moc"
