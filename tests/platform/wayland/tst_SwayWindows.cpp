#include "platform/wayland/SwayWindows.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace qh::wayland;

Q_DECLARE_METATYPE(std::optional<qh::wayland::SwayFocusedWindow>)

namespace {

using Window = std::optional<SwayFocusedWindow>;

// A tree as sway's GET_TREE gives it: the root, one output, one workspace holding `nodes`, and
// `floating` among its floating nodes.
QByteArray tree(const QByteArray &nodes, const QByteArray &floating = {}, bool workspaceFocused = false)
{
    return R"({"type":"root","focused":false,"nodes":[{"type":"output","focused":false,"nodes":[{"type":"workspace",)"
           R"("focused":)"
        + QByteArray(workspaceFocused ? "true" : "false") + R"(,"nodes":[)" + nodes + R"(],"floating_nodes":[)"
        + floating + R"(]}]}]})";
}

// Answers one request on a socket of its own as sway would, with `reply` as its payload in the
// request's own type; `silent` reads the request and never answers.
class FakeSway {
public:
    FakeSway(QByteArray reply, bool silent)
        : m_reply(std::move(reply))
        , m_silent(silent)
    {
        m_path = m_dir.filePath(QStringLiteral("sway.sock"));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un un{};
        un.sun_family = AF_UNIX;
        const QByteArray path = m_path.toLocal8Bit();
        std::memcpy(un.sun_path, path.constData(), size_t(path.size()));
        ::bind(m_fd, reinterpret_cast<const sockaddr *>(&un), sizeof(un));
        ::listen(m_fd, 1);
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeSway()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
    }
    QString path() const { return m_path; }
    QByteArray request() const { return m_request; }

private:
    void serve()
    {
        const int peer = ::accept(m_fd, nullptr, nullptr);
        if (peer < 0)
            return;
        char header[14];
        uint32_t type = 4;
        if (::recv(peer, header, sizeof(header), MSG_WAITALL) == sizeof(header)) {
            m_request = QByteArray(header, sizeof(header));
            uint32_t length = 0;
            std::memcpy(&length, header + 6, 4);
            std::memcpy(&type, header + 10, 4);
            QByteArray payload(qsizetype(length), '\0');
            if (length > 0 && ::recv(peer, payload.data(), length, MSG_WAITALL) == ssize_t(length))
                m_request += payload;
        }
        if (!m_silent) {
            QByteArray message("i3-ipc");
            const uint32_t fields[2] = {uint32_t(m_reply.size()), type};
            message.append(reinterpret_cast<const char *>(fields), sizeof(fields));
            message.append(m_reply);
            (void)::send(peer, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
        } else {
            char byte;
            (void)::recv(peer, &byte, 1, 0); // until the client gives up
        }
        ::close(peer);
    }

    QTemporaryDir m_dir;
    QString m_path;
    QByteArray m_reply;
    bool m_silent = false;
    int m_fd = -1;
    QByteArray m_request;
    std::thread m_thread;
};

} // namespace

class tst_SwayWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The focused node with a process is the window; a workspace or an output has none.
    void focusedIn_data()
    {
        QTest::addColumn<QByteArray>("tree");
        QTest::addColumn<Window>("expected");
        const QByteArray editor =
            R"({"type":"con","focused":false,"pid":700,"app_id":"org.gnome.TextEditor","nodes":[]})";
        QTest::newRow("a Wayland client")
            << tree(editor + R"(,{"type":"con","focused":true,"pid":701,"app_id":"notes-term","nodes":[]})")
            << Window(SwayFocusedWindow{701, QStringLiteral("notes-term")});
        QTest::newRow("an X11 window has its class") << tree(
            R"({"type":"con","focused":true,"pid":702,"app_id":null,"shell":"xwayland","window_properties":{"class":"XTerm","instance":"xterm"},"nodes":[]})")
                                                     << Window(SwayFocusedWindow{702, QStringLiteral("XTerm")});
        QTest::newRow("a floating window")
            << tree(editor, R"({"type":"floating_con","focused":true,"pid":703,"app_id":"pavucontrol","nodes":[]})")
            << Window(SwayFocusedWindow{703, QStringLiteral("pavucontrol")});
        QTest::newRow("a window without an id") << tree(R"({"type":"con","focused":true,"pid":704,"nodes":[]})")
                                                << Window(SwayFocusedWindow{704, std::nullopt});
        QTest::newRow("an empty workspace") << tree({}, {}, true) << Window();
        QTest::newRow("nothing focused") << tree(editor) << Window();
        QTest::newRow("not a tree") << QByteArray("[1,2") << Window();
    }
    void focusedIn()
    {
        QFETCH(QByteArray, tree);
        QFETCH(Window, expected);
        QCOMPARE(SwayWindows::focusedIn(tree), expected);
    }

    // Every window, tiled and floating, in the tree's order, as "Add App…" lists them; a
    // workspace or an output is none.
    void windowsIn()
    {
        const QByteArray reply = tree(
            R"({"type":"con","focused":false,"pid":700,"app_id":"mousepad","nodes":[]},)"
            R"({"type":"con","focused":true,"pid":702,"app_id":null,"window_properties":{"class":"XTerm"},"nodes":[]})",
            R"({"type":"floating_con","focused":false,"pid":703,"app_id":"pavucontrol","nodes":[]})");
        QCOMPARE(SwayWindows::windowsIn(reply),
                 (QList<SwayFocusedWindow>{{700, QStringLiteral("mousepad")}, {702, QStringLiteral("XTerm")},
                                           {703, QStringLiteral("pavucontrol")}}));
        QVERIFY(SwayWindows::windowsIn(tree({}, {}, true)).isEmpty());
        QVERIFY(SwayWindows::windowsIn("[1,2").isEmpty());
    }

    // Each active output with what its shown workspace leaves to windows: a bottom bar keeps 23
    // rows of HDMI-A-1; DP-2 shows a workspace the tree does not hold, so all of it is usable.
    void outputAreasIn()
    {
        const QByteArray reply = R"({"type":"root","nodes":[)"
            R"({"type":"output","name":"__i3","rect":{"x":0,"y":0,"width":1280,"height":1024},"nodes":[)"
            R"({"type":"workspace","name":"__i3_scratch","rect":{"x":0,"y":0,"width":1280,"height":1024}}]},)"
            R"({"type":"output","name":"HDMI-A-1","active":true,"current_workspace":"2","rect":{"x":0,"y":0,"width":1920,"height":1080},"nodes":[)"
            R"({"type":"workspace","name":"1","rect":{"x":0,"y":0,"width":1920,"height":1080}},)"
            R"({"type":"workspace","name":"2","rect":{"x":0,"y":0,"width":1920,"height":1057}}]},)"
            R"({"type":"output","name":"DP-2","active":true,"current_workspace":"9","rect":{"x":1920,"y":0,"width":1280,"height":1024},"nodes":[]},)"
            R"({"type":"output","name":"DP-3","active":false,"rect":{"x":0,"y":0,"width":0,"height":0},"nodes":[]}]})";
        QCOMPARE(SwayWindows::outputAreasIn(reply),
                 (QList<SwayOutputArea>{{QStringLiteral("HDMI-A-1"), QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1057)},
                                        {QStringLiteral("DP-2"), QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)}}));
        QVERIFY(SwayWindows::outputAreasIn("[1,2").isEmpty());
    }

    // A window full screen on an output's shown workspace covers that output's bars (sway draws
    // it over them), one full screen across the layout covers every output's; a full-screen
    // window on a workspace not shown covers nothing. sway gives every workspace mode 1 of its
    // own, as the fixture does: a workspace is no window.
    void outputAreasInMarkFullScreen_data()
    {
        QTest::addColumn<QByteArray>("shownA");
        QTest::addColumn<QByteArray>("hiddenA");
        QTest::addColumn<QList<bool>>("fullScreen");
        const QByteArray tiled = R"({"type":"con","fullscreen_mode":0,"nodes":[]})";
        const auto nested = [](const char *mode) -> QByteArray {
            return QByteArray(R"({"type":"con","fullscreen_mode":0,"nodes":[{"type":"con","fullscreen_mode":)") + mode
                + R"(,"nodes":[]}]})";
        };
        QTest::newRow("nothing full screen") << tiled << tiled << QList<bool>{false, false};
        QTest::newRow("tiled window full screen, nested") << nested("1") << tiled << QList<bool>{true, false};
        QTest::newRow("full screen on a workspace not shown") << tiled << nested("1") << QList<bool>{false, false};
        QTest::newRow("full screen across the layout") << nested("2") << tiled << QList<bool>{true, true};
    }
    void outputAreasInMarkFullScreen()
    {
        QFETCH(QByteArray, shownA);
        QFETCH(QByteArray, hiddenA);
        QFETCH(QList<bool>, fullScreen);
        const QByteArray reply = QByteArray(R"({"type":"root","nodes":[)")
            + R"({"type":"output","name":"A","active":true,"current_workspace":"1","rect":{"x":0,"y":0,"width":1920,"height":1080},"nodes":[)"
            R"({"type":"workspace","name":"1","fullscreen_mode":1,"rect":{"x":0,"y":0,"width":1920,"height":1057},"nodes":[)" + shownA + R"(]},)"
            R"({"type":"workspace","name":"3","fullscreen_mode":1,"rect":{"x":0,"y":0,"width":1920,"height":1057},"nodes":[)" + hiddenA + R"(]}]},)"
            R"({"type":"output","name":"B","active":true,"current_workspace":"2","rect":{"x":1920,"y":0,"width":1280,"height":1024},"nodes":[)"
            R"({"type":"workspace","name":"2","fullscreen_mode":1,"rect":{"x":1920,"y":0,"width":1280,"height":994},"nodes":[],)"
            R"("floating_nodes":[{"type":"floating_con","fullscreen_mode":0,"nodes":[]}]}]}]})";
        const auto areas = SwayWindows::outputAreasIn(reply);
        QList<bool> seen;
        for (const auto &area : areas)
            seen << area.fullScreen;
        QCOMPARE(seen, fullScreen);
    }

    // One GET_TREE in the i3 framing; a sway that never answers gives nothing once the time is up.
    void asksOverTheSocket()
    {
        const QByteArray reply = tree(R"({"type":"con","focused":true,"pid":705,"app_id":"foot","nodes":[]})");
        {
            FakeSway sway(reply, false);
            QCOMPARE(SwayWindows(sway.path()).focusedWindow(5000),
                     Window(SwayFocusedWindow{705, QStringLiteral("foot")}));
            QByteArray expected("i3-ipc");
            const uint32_t fields[2] = {0, 4};
            expected.append(reinterpret_cast<const char *>(fields), sizeof(fields));
            QCOMPARE(sway.request(), expected);
        }
        {
            FakeSway sway(reply, true);
            QCOMPARE(SwayWindows(sway.path()).focusedWindow(200), Window());
        }
        QCOMPARE(SwayWindows(QStringLiteral("/nonexistent/sway.sock")).focusedWindow(200), Window());
    }

    // A window of the process is focused by sway's own command, "[pid=N] focus" in one
    // RUN_COMMAND; a criteria that matched nothing, a reply that is no result list, or a sway that
    // never answers is no focus.
    void focusesAProcess_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("focused");
        QTest::newRow("focused") << QByteArray(R"([{"success":true}])") << false << true;
        QTest::newRow("no window of the process")
            << QByteArray(R"([{"success":false,"parse_error":false,"error":"No matching node."}])") << false << false;
        QTest::newRow("no result") << QByteArray("[]") << false << false;
        QTest::newRow("not a result list") << QByteArray(R"({"success":true})") << false << false;
        QTest::newRow("sway never answers") << QByteArray() << true << false;
    }
    void focusesAProcess()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, silent);
        QFETCH(bool, focused);
        FakeSway sway(reply, silent);
        QCOMPARE(SwayWindows(sway.path()).focusProcess(4242, silent ? 200 : 5000), focused);
        if (silent)
            return;
        const QByteArray command("[pid=4242] focus");
        QByteArray expected("i3-ipc");
        const uint32_t fields[2] = {uint32_t(command.size()), 0};
        expected.append(reinterpret_cast<const char *>(fields), sizeof(fields));
        expected.append(command);
        QCOMPARE(sway.request(), expected);
    }

    void socketFromTheSession()
    {
        QProcessEnvironment env;
        QCOMPARE(SwayWindows::socketPath(env), std::nullopt);
        env.insert(QStringLiteral("SWAYSOCK"), QStringLiteral("/run/user/1000/sway-ipc.sock"));
        QCOMPARE(SwayWindows::socketPath(env), std::optional(QStringLiteral("/run/user/1000/sway-ipc.sock")));
    }
};

QTEST_GUILESS_MAIN(tst_SwayWindows)
#include "tst_SwayWindows.moc"
