#include "insertion/paste/RoutedKeystrokes.h"

#include <qcoro/qcorotask.h>

#include <QTest>

using namespace qh;

namespace {

// Records which poster a chord went to.
class RecordingPoster final : public KeystrokePosting {
public:
    RecordingPoster(QString name, QStringList &log, std::optional<quint16> key) : m_name(std::move(name)), m_log(log), m_key(key) {}
    QCoro::Task<ModifierWait> waitForModifierRelease() override { co_return ModifierWait{}; }
    QCoro::Task<bool> postPaste(quint16 keyCode, PasteChord chord) override
    {
        m_log << QStringLiteral("%1:%2:%3").arg(m_name).arg(keyCode).arg(PasteChords::code(chord));
        co_return true;
    }
    QCoro::Task<bool> postReturn() override
    {
        m_log << m_name + QStringLiteral(":return");
        co_return true;
    }
    std::optional<PasteKeyResolution> resolvePasteKey() override
    {
        if (!m_key)
            return std::nullopt;
        return PasteKeyResolution{*m_key, m_name, false};
    }

private:
    QString m_name;
    QStringList &m_log;
    std::optional<quint16> m_key;
};

} // namespace

class tst_RoutedKeystrokes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Where the chord goes at the moment of the paste, and what the engine is told beforehand.
    void chordGoesWhereTheFocusIs_data()
    {
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<bool>("xtest");
        QTest::addColumn<bool>("virtualKeyboard");
        QTest::addColumn<int>("focusedIsX11"); // -1: cannot be told
        QTest::addColumn<QString>("posted");    // empty: nothing posted, the post fails
        QTest::addColumn<quint16>("keyCode");   // 0: no paste key
        QTest::newRow("X11 session") << false << true << false << 1 << "xtest:55:ctrl_v" << quint16(55);
        QTest::newRow("sway, XWayland window") << true << true << true << 1 << "xtest:55:ctrl_v" << quint16(55);
        QTest::newRow("sway, Wayland client") << true << true << true << 0 << "vk:55:ctrl_v" << quint16(55);
        QTest::newRow("sway without XWayland") << true << false << true << -1 << "vk:55:ctrl_v" << quint16(55);
        // XTest events never reach a Wayland client: no post, the text stays on the clipboard.
        QTest::newRow("GNOME, Wayland client, no portal") << true << true << false << 0 << "" << quint16(0);
        QTest::newRow("X11 session without XTest") << false << false << false << 1 << "" << quint16(0);
        QTest::newRow("Wayland, nothing at all") << true << false << false << -1 << "" << quint16(0);
    }
    void chordGoesWhereTheFocusIs()
    {
        QFETCH(bool, wayland);
        QFETCH(bool, xtest);
        QFETCH(bool, virtualKeyboard);
        QFETCH(int, focusedIsX11);
        QFETCH(QString, posted);
        QFETCH(quint16, keyCode);
        QStringList log;
        RecordingPoster x(QStringLiteral("xtest"), log, quint16(55));
        RecordingPoster vk(QStringLiteral("vk"), log, quint16(55));
        PasteCapabilities caps;
        caps.waylandSession = wayland;
        caps.xtest = xtest;
        caps.virtualKeyboard = virtualKeyboard;
        RoutedKeystrokes routed(caps, {&x, virtualKeyboard ? &vk : nullptr, nullptr}, [focusedIsX11]() -> FocusedIsX11 {
            return focusedIsX11 < 0 ? FocusedIsX11{} : FocusedIsX11(focusedIsX11 == 1);
        });
        const auto key = routed.resolvePasteKey();
        QCOMPARE(key ? key->keyCode : quint16(0), keyCode);
        // A Wayland session never asks for a permission it cannot get: the post fails instead.
        QCOMPARE(routed.canPost(), wayland || xtest || virtualKeyboard);
        const bool ok = QCoro::waitFor(routed.postPaste(55, PasteChord::ControlV));
        QCOMPARE(ok, !posted.isEmpty());
        QCOMPARE(log, posted.isEmpty() ? QStringList() : QStringList{posted});
    }

    // A terminal's chord goes through the same route unchanged.
    void terminalChordKeepsItsShape()
    {
        QStringList log;
        RecordingPoster vk(QStringLiteral("vk"), log, quint16(55));
        PasteCapabilities caps;
        caps.waylandSession = true;
        caps.virtualKeyboard = true;
        RoutedKeystrokes routed(caps, {nullptr, &vk, nullptr}, [] { return FocusedIsX11(false); });
        QVERIFY(QCoro::waitFor(routed.postPaste(55, PasteChord::ControlShiftV)));
        QVERIFY(QCoro::waitFor(routed.postReturn()));
        QCOMPARE(log, (QStringList{QStringLiteral("vk:55:ctrl_shift_v"), QStringLiteral("vk:return")}));
    }

    // What every poster sends for a chord: the key 8 ms after its modifiers are down, up 2 ms
    // later, the modifiers released 8 ms after that, and nothing left held.
    void chordSequence_data()
    {
        QTest::addColumn<PasteChord>("chord");
        QTest::addColumn<QString>("keys");
        QTest::newRow("ctrl+v") << PasteChord::ControlV << QStringLiteral("ctrl+ 8 v+ 2 v- 8 ctrl- 0");
        QTest::newRow("ctrl+shift+v") << PasteChord::ControlShiftV
                                      << QStringLiteral("ctrl+ 2 shift+ 8 v+ 2 v- 8 shift- 2 ctrl- 0");
        QTest::newRow("shift+insert") << PasteChord::ShiftInsert << QStringLiteral("shift+ 8 insert+ 2 insert- 8 shift- 0");
    }

    void chordSequence()
    {
        QFETCH(PasteChord, chord);
        QFETCH(QString, keys);
        QStringList written;
        for (const ChordKey &k : PasteChords::sequence(chord)) {
            const char *name = k.key == ChordKey::Key::Control ? "ctrl"
                : k.key == ChordKey::Key::Shift                ? "shift"
                : k.key == ChordKey::Key::Insert               ? "insert"
                                                               : "v";
            written << QString::fromLatin1(name) + (k.down ? u'+' : u'-') << QString::number(k.pauseAfterMs);
        }
        QCOMPARE(written.join(u' '), keys);
    }
};

QTEST_GUILESS_MAIN(tst_RoutedKeystrokes)
#include "tst_RoutedKeystrokes.moc"
