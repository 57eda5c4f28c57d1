#include "insertion/target/DictationTarget.h"

#include <QCoreApplication>
#include <QTest>

using namespace qh;
using Match = FocusIdentity::Match;

Q_DECLARE_METATYPE(qh::FocusedField)

namespace {
class Handle final : public AXElementHandle {
public:
    explicit Handle(int id) : id(id) {}
    bool equals(const AXElementHandle &o) const override { return static_cast<const Handle &>(o).id == id; }
    std::size_t hash() const override { return std::size_t(id); }
    int id;
};

FocusedField field(int element, const char *identifier = nullptr, const char *dom = nullptr)
{
    FocusedField f;
    f.element = AXElement(std::make_shared<Handle>(element));
    if (identifier)
        f.identifier = QString::fromLatin1(identifier);
    if (dom)
        f.domIdentifier = QString::fromLatin1(dom);
    return f;
}

DictationTarget target(qint32 pid, const char *app, bool editable, std::optional<InsertionContext> context = {})
{
    DictationTarget t;
    t.application = {pid, app ? std::optional(QString::fromLatin1(app)) : std::nullopt};
    t.field = field(pid);
    if (editable)
        t.field->metrics = TextMetrics{1, 1, 0};
    t.context = context;
    return t;
}
} // namespace

class tst_DictationTarget : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A terminal started under an id of its own (a window rule's) is still known by its program.
    void classifiedId_data()
    {
        QTest::addColumn<QString>("applicationId"); // empty: none
        QTest::addColumn<QString>("program"); // empty: none
        QTest::addColumn<QString>("classified");
        QTest::newRow("foot under an id of its own") << "notes-term"
                                                     << "foot"
                                                     << "foot";
        QTest::newRow("xterm under a class of its own") << "Notes"
                                                        << "xterm"
                                                        << "xterm";
        QTest::newRow("a known terminal keeps its id") << "org.gnome.Terminal"
                                                       << "gnome-terminal-server"
                                                       << "org.gnome.Terminal";
        QTest::newRow("an editor keeps its id") << "notes"
                                                << "gnome-text-editor"
                                                << "notes";
        QTest::newRow("no program") << "notes"
                                    << ""
                                    << "notes";
        QTest::newRow("no id") << ""
                               << "kitty"
                               << "kitty";
    }
    void classifiedId()
    {
        QFETCH(QString, applicationId);
        QFETCH(QString, program);
        QFETCH(QString, classified);
        const auto optional = [](const QString &s) { return s.isEmpty() ? std::nullopt : std::optional(s); };
        const TargetApplication application{77, optional(applicationId), optional(program)};
        QCOMPARE(application.classifiedId(), optional(classified));
    }

    void compare_data()
    {
        QTest::addColumn<FocusedField>("captured");
        QTest::addColumn<FocusedField>("current");
        QTest::addColumn<int>("expected");
        QTest::newRow("itself") << field(1) << field(1) << int(Match::SameElement);
        QTest::newRow("same identifier") << field(1, "send") << field(2, "send") << int(Match::SameIdentifiers);
        QTest::newRow("different dom") << field(1, "send", "a") << field(2, "send", "b") << int(Match::Changed);
        QTest::newRow("dom dropped") << field(1, "send", "a") << field(2, "send") << int(Match::Changed);
        QTest::newRow("nothing captured") << field(1) << field(2, "x") << int(Match::Unverifiable);
        QTest::newRow("dom only vs identifier") << field(1, nullptr, "q") << field(2, "id", "q") << int(Match::Changed);
    }
    void compare()
    {
        QFETCH(FocusedField, captured);
        QFETCH(FocusedField, current);
        QFETCH(int, expected);
        QCOMPARE(int(FocusIdentity::compare(captured, current)), expected);
    }

    void traceFieldsHoldOnlySizes()
    {
        DictationTarget t;
        QCOMPARE(t.traceFields(), QStringLiteral("category=unknown kind=other traits=none engine=native gate=none "
                                                 "before=0 after=0 selection=0 ai=false"));
        QCOMPARE(DictationTarget::sizeBucket(QString(64, u'a')), QStringLiteral("1-64"));
        QCOMPARE(DictationTarget::sizeBucket(QString(65, u'a')), QStringLiteral("65-256"));
        QCOMPARE(DictationTarget::sizeBucket(QString(257, u'a')), QStringLiteral("257-1000"));
        const TargetApplication other{7, std::nullopt};
        QCOMPARE(other.logDescription(), QStringLiteral("pid=7 bundle=nil"));
        // The log names the application by its id alone, whatever its program is called.
        const TargetApplication unnamed{7, std::nullopt, QStringLiteral("foot")};
        QCOMPARE(unnamed.logDescription(), QStringLiteral("pid=7 bundle=nil"));
        const TargetApplication editor{8, QStringLiteral("org.gnome.TextEditor"), QStringLiteral("gnome-text-editor")};
        QCOMPARE(editor.logDescription(), QStringLiteral("pid=8 bundle=org.gnome.TextEditor"));
        const TargetApplication self{qint32(QCoreApplication::applicationPid()), std::nullopt};
        QVERIFY(self.isOwnApplication());
    }

    void settle()
    {
        const auto start = target(10, "org.gnome.TextEditor", true);
        QCOMPARE(DictationTarget::settle(start, std::nullopt), std::optional(start));
        const auto own = target(qint32(QCoreApplication::applicationPid()), nullptr, true);
        QCOMPARE(DictationTarget::settle(start, own), std::optional(start));
        // A launcher or the shell by the id its windows publish (Plasma's windows name its desktop
        // file), by a window class in its own capitals, or by its program under another id.
        for (const char *id : {"krunner", "plasmashell", "ulauncher", "albert", "org.kde.plasmashell", "Ulauncher", "Albert"}) {
            const auto launcher = target(11, id, true);
            QVERIFY2(DictationTarget::settle(start, launcher) == std::optional(start), id);
        }
        auto byProgram = target(11, "org.kde.plasma.desktop", true);
        byProgram.application.program = QStringLiteral("plasmashell");
        QCOMPARE(DictationTarget::settle(start, byProgram), std::optional(start));
        const auto otherEditable = target(12, "thunderbird", true);
        QCOMPARE(DictationTarget::settle(start, otherEditable), std::optional(otherEditable));
        const auto terminal = target(13, "org.gnome.Terminal", true);
        QCOMPARE(DictationTarget::settle(start, terminal), std::optional(start));
        const auto guake = target(15, "Guake", true); // a terminal of the paste chords' table
        QCOMPARE(DictationTarget::settle(start, guake), std::optional(start));
        const auto button = target(14, "thunderbird", false);
        QCOMPARE(DictationTarget::settle(start, button), std::optional(start));
        // Two applications a Wayland compositor names without their processes (process 0) are two.
        const auto startUnnamed = target(0, "org.gnome.TextEditor", true);
        const auto footUnnamed = target(0, "foot", true);
        QCOMPARE(DictationTarget::settle(startUnnamed, footUnnamed), std::optional(startUnnamed));

        auto screen = InsertionContext::fromScreenText(QStringLiteral("seen on screen"));
        const auto startWithScreen = target(10, "org.gnome.TextEditor", true, screen);
        const auto sameAppEmpty = target(10, "org.gnome.TextEditor", true);
        QCOMPARE(DictationTarget::settle(startWithScreen, sameAppEmpty)->context, screen);
        InsertionContext ax;
        ax.before = QStringLiteral("typed");
        const auto startWithAx = target(10, "org.gnome.TextEditor", true, ax);
        QCOMPARE(DictationTarget::settle(startWithAx, sameAppEmpty)->context, std::nullopt);
    }
};

QTEST_GUILESS_MAIN(tst_DictationTarget)
#include "tst_DictationTarget.moc"
