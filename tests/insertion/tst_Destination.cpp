#include "insertion/context/Destination.h"

#include <QTest>

using namespace qh;

class tst_Destination : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void classify_data()
    {
        QTest::addColumn<QString>("app");
        QTest::addColumn<bool>("electron");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("subrole");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected"); // kind/traits/engine
        QTest::newRow("terminal") << "org.gnome.Terminal" << false << "AXTextArea" << "" << "" << "" << "" << "terminal/multi_line/native";
        // Terminals as X11 and Wayland name them, in either table of terminals.
        QTest::newRow("guake by its class") << "Guake" << false << "AXTextArea" << "" << "" << "" << "" << "terminal/multi_line/native";
        QTest::newRow("kitty by its app id") << "net.kovidgoyal.kitty" << false << "AXTextArea" << "" << "" << "" << "" << "terminal/multi_line/native";
        QTest::newRow("jetbrains") << "jetbrains-idea" << false << "AXTextArea" << "" << "" << "" << "" << "code_editor/multi_line/native";
        QTest::newRow("jetbrains-terminal-pane") << "com.jetbrains.PyCharm-Community" << false << "AXTextArea" << "" << "" << "Terminal" << "" << "terminal/multi_line/native";
        QTest::newRow("editor-unread") << "code" << false << "-" << "" << "" << "" << "" << "code_editor/none/native";
        QTest::newRow("chrome-address-bar") << "google-chrome" << false << "AXTextField" << "" << "WEB_BROWSER_ADDRESS_AND_SEARCH_FIELD" << "" << "https://mail.google.com/" << "other/single_line+url/chromium";
        QTest::newRow("search-on-webmail") << "firefox" << false << "AXTextField" << "AXSearchField" << "" << "" << "https://mail.google.com/" << "other/single_line+search/gecko";
        QTest::newRow("gmail-chat") << "firefox" << false << "AXTextArea" << "" << "" << "" << "https://mail.google.com/chat/u/0" << "chat/multi_line/gecko";
        QTest::newRow("gmail-inbox") << "firefox" << false << "AXTextArea" << "" << "" << "" << "https://mail.google.com/mail/u/0" << "email/multi_line/gecko";
        QTest::newRow("notion-site") << "firefox" << false << "AXTextArea" << "" << "" << "" << "https://team.notion.site/page" << "document/multi_line/gecko";
        QTest::newRow("notion-site-bare") << "firefox" << false << "AXTextArea" << "" << "" << "" << "https://notion.site/" << "other/multi_line/gecko";
        QTest::newRow("unlisted-electron") << "com.example.Electron" << true << "AXTextArea" << "" << "" << "" << "" << "other/multi_line/electron";
        QTest::newRow("no-id") << "" << false << "AXTextField" << "" << "" << "" << "" << "other/single_line/native";
        QTest::newRow("thunderbird") << "thunderbird" << false << "AXTextArea" << "" << "" << "" << "" << "email/multi_line/native";
        QTest::newRow("firefox-unlisted") << "firefox" << false << "AXTextArea" << "" << "" << "" << "https://example.org/" << "other/multi_line/gecko";
    }
    void classify()
    {
        QFETCH(QString, app);
        QFETCH(bool, electron);
        QFETCH(QString, role);
        QFETCH(QString, subrole);
        QFETCH(QString, identifier);
        QFETCH(QString, description);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        FocusedField f;
        if (!role.isEmpty() && role != QLatin1String("-"))
            f.role = role;
        if (!subrole.isEmpty())
            f.subrole = subrole;
        if (!identifier.isEmpty())
            f.identifier = identifier;
        if (!description.isEmpty())
            f.fieldDescription = description;
        const FocusRead focus = role == QLatin1String("-") ? FocusRead::unavailable(-25204) : FocusRead::focused(f);
        const Destination d = Destination::classify(app.isEmpty() ? std::nullopt : std::optional(app), electron, focus,
                                                    url.isEmpty() ? std::nullopt : std::optional(QUrl(url)));
        QCOMPARE(destinationKindCode(d.kind) + u'/' + d.traits.description() + u'/' + appEngineCode(d.engine), expected);
    }
    void codesRoundTrip()
    {
        for (auto k : {DestinationKind::Terminal, DestinationKind::CodeEditor, DestinationKind::AIPrompt})
            QCOMPARE(destinationKindFromCode(destinationKindCode(k)), std::optional(k));
        QVERIFY(!destinationKindFromCode(QStringLiteral("Terminal")));
    }
};

QTEST_GUILESS_MAIN(tst_Destination)
#include "tst_Destination.moc"
