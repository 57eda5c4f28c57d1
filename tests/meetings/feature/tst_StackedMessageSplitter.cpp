// The stacked-messages splitter: which dictations become several chat messages, and where a
// text is cut into sentences.

#include "meetings/feature/StackedMessageSplitter.h"

#include <QtTest>

using namespace qh;
using Context = StackedMessageSplitter::Context;

namespace {

Context chatContext()
{
    Context c;
    c.enabled = true;
    c.isPasteRoute = true;
    c.appId = QStringLiteral("org.telegram.desktop");
    c.destinationKind = DestinationKind::Chat;
    c.canPostEvents = true;
    return c;
}

} // namespace

Q_DECLARE_METATYPE(Context)

class tst_StackedMessageSplitter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sentences_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("three kinds of end") << QStringLiteral("Hi there. How are you? See you soon!")
                                            << QStringList{"Hi there", "How are you?", "See you soon!"};
        QTest::newRow("title") << QStringLiteral("Call Dr. Smith at noon. Thanks.")
                               << QStringList{"Call Dr. Smith at noon", "Thanks"};
        QTest::newRow("initial") << QStringLiteral("Meet J. Doe. Then go.") << QStringList{"Meet J. Doe", "Then go"};
        QTest::newRow("lower-case single letter ends") << QStringLiteral("Plan b. Go.") << QStringList{"Plan b", "Go"};
        QTest::newRow("page p") << QStringLiteral("See p. 4 now.") << QStringList{"See p. 4 now"};
        QTest::newRow("periods run kept") << QStringLiteral("Wait... what? Yes.") << QStringList{"Wait... what?", "Yes"};
        QTest::newRow("inverted closed") << QStringLiteral("¿Vienes? Sí.") << QStringList{"¿Vienes?", "Sí"};
        QTest::newRow("inverted open") << QStringLiteral("¿Vienes. Sí?") << QStringList{"¿Vienes. Sí?"};
        QTest::newRow("inner periods") << QStringLiteral("Use e.g. this. Done.") << QStringList{"Use e.g. this", "Done"};
        QTest::newRow("quoted abbreviation") << QStringLiteral("Ask (Prof.) Lee. Ok.") << QStringList{"Ask (Prof.) Lee", "Ok"};
        QTest::newRow("accented abbreviation") << QStringLiteral("Ver pág. 3 ahora. Bien.")
                                               << QStringList{"Ver pág. 3 ahora", "Bien"};
        QTest::newRow("number then period") << QStringLiteral("It costs 5. Fine.") << QStringList{"It costs 5", "Fine"};
        QTest::newRow("no space after period") << QStringLiteral("Go to example.com now. Bye.")
                                               << QStringList{"Go to example.com now", "Bye"};
        QTest::newRow("ellipsis character") << QStringLiteral("Well… ok. Sure.") << QStringList{"Well… ok", "Sure"};
        QTest::newRow("closing quote") << QStringLiteral("He said \"no.\" Then left.") << QStringList{"He said \"no.\" Then left"};
        QTest::newRow("blank pieces dropped") << QStringLiteral("  One.  \n . Two!  ") << QStringList{"One", "Two!"};
        QTest::newRow("emoji graphemes") << QStringLiteral("Nice 👍🏽. Bye.") << QStringList{"Nice 👍🏽", "Bye"};
    }
    void sentences()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(StackedMessageSplitter::sentences(text), expected);
    }

    void lists_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("list");
        QTest::newRow("hyphen") << QStringLiteral("Buy.\n- milk. Then go.") << true;
        QTest::newRow("bullet indented") << QStringLiteral("Buy.\n \t• milk") << true;
        QTest::newRow("star") << QStringLiteral("* one. Two.") << true;
        QTest::newRow("number paren") << QStringLiteral("Steps.\n2) go there. Ok.") << true;
        QTest::newRow("two digits") << QStringLiteral("12. go there") << true;
        QTest::newRow("three digits") << QStringLiteral("123. go there. Ok.") << false;
        QTest::newRow("hyphen inside") << QStringLiteral("Well - maybe. Sure.") << false;
        QTest::newRow("no space") << QStringLiteral("-milk. Two.") << false;
        // Any line break starts a line, not only a line feed.
        QTest::newRow("carriage return") << QStringLiteral("Buy.\r- milk. Then go.") << true;
        QTest::newRow("line separator") << QStringLiteral("Steps.\u20282) go there. Ok.") << true;
        QTest::newRow("paragraph separator") << QStringLiteral("Buy.\u2029* milk") << true;
        QTest::newRow("next line") << QStringLiteral("Buy.\u0085• milk") << true;
    }
    void lists()
    {
        QFETCH(QString, text);
        QFETCH(bool, list);
        QCOMPARE(StackedMessageSplitter::containsList(text), list);
    }

    void decisions_data()
    {
        QTest::addColumn<Context>("context");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count"); // 0: pasted whole

        const QString three = QStringLiteral("Hi there. How are you? See you soon!");
        QTest::newRow("chat application") << chatContext() << three << 3;
        QTest::newRow("one sentence") << chatContext() << QStringLiteral("Just this.") << 0;
        QTest::newRow("ten sentences") << chatContext() << QStringLiteral("A1. A2. A3. A4. A5. A6. A7. A8. A9. A10.") << 10;
        QTest::newRow("eleven sentences") << chatContext() << QStringLiteral("A1. A2. A3. A4. A5. A6. A7. A8. A9. A10. A11.") << 0;
        QTest::newRow("list") << chatContext() << QStringLiteral("Buy.\n- milk. Then go.") << 0;

        Context c = chatContext();
        c.enabled = false;
        QTest::newRow("setting off") << c << three << 0;
        c = chatContext();
        c.isPasteRoute = false;
        QTest::newRow("not pasted") << c << three << 0;
        c = chatContext();
        c.isSecureField = true;
        QTest::newRow("secure field") << c << three << 0;
        c = chatContext();
        c.secureInputEnabled = true;
        QTest::newRow("secure input") << c << three << 0;
        c = chatContext();
        c.canPostEvents = false;
        QTest::newRow("cannot post events") << c << three << 0;
        c = chatContext();
        c.destinationKind = DestinationKind::Terminal;
        QTest::newRow("terminal") << c << three << 0;
        c = chatContext();
        c.appId = QStringLiteral("ORG.TELEGRAM.DESKTOP");
        QTest::newRow("application id in another case") << c << three << 0;
        c = chatContext();
        c.appId = QStringLiteral("firefox");
        c.pageHost = QStringLiteral("WEB.WhatsApp.com");
        QTest::newRow("chat page host in upper case") << c << three << 3;
        c.pageHost = QStringLiteral("mail.example.com");
        QTest::newRow("other page") << c << three << 0;
        c.pageHost.reset();
        QTest::newRow("other application") << c << three << 0;
    }
    // On X11 a chat client without a desktop id of its own is known by its window class, which
    // an Electron client takes from its product name.
    void chatClientsByTheirWindowClass_data()
    {
        QTest::addColumn<QString>("appId");
        QTest::newRow("Telegram") << QStringLiteral("TelegramDesktop");
        QTest::newRow("Signal") << QStringLiteral("Signal");
        QTest::newRow("Discord") << QStringLiteral("discord");
        QTest::newRow("Element") << QStringLiteral("Element");
        QTest::newRow("Beeper") << QStringLiteral("Beeper");
        QTest::newRow("Caprine (Messenger)") << QStringLiteral("Caprine");
    }
    void chatClientsByTheirWindowClass()
    {
        QFETCH(QString, appId);
        QVERIFY(StackedMessageSplitter::isChatApplication(appId));
    }
    void decisions()
    {
        QFETCH(Context, context);
        QFETCH(QString, text);
        QFETCH(int, count);
        const auto messages = StackedMessageSplitter::messages(text, context);
        QCOMPARE(messages ? int(messages->size()) : 0, count);
    }
};

QTEST_GUILESS_MAIN(tst_StackedMessageSplitter)
#include "tst_StackedMessageSplitter.moc"
