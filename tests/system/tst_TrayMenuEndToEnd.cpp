// The tray menu of the real application, as a desktop's panel shows it: the icon registers with
// the stand-in StatusNotifierWatcher of scripts/test-env and its menu is read and clicked over
// com.canonical.dbusmenu. "Start Dictation" and then "Stop Dictation" dictate into the editor.
#include "SystemEndToEnd.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QtTest>

using namespace qh::test;

namespace {

const QString kApp = QStringLiteral(QUILLHAVEN_APP);
const QString kEditor = QStringLiteral(QUILLHAVEN_TEST_EDITOR);
constexpr int kTranscriptBoundMs = 90000;

struct MenuItem {
    int id = 0;
    QVariantMap properties;
    QList<MenuItem> children;
};

MenuItem parseItem(const QDBusArgument &argument)
{
    MenuItem item;
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        item.children << parseItem(child.variant().value<QDBusArgument>());
    }
    argument.endArray();
    argument.endStructure();
    return item;
}

std::optional<MenuItem> find(const MenuItem &root, const QString &label)
{
    if (root.properties.value(QStringLiteral("label")).toString().remove(QLatin1Char('&')) == label)
        return root;
    for (const MenuItem &child : root.children) {
        if (auto found = find(child, label))
            return found;
    }
    return std::nullopt;
}

} // namespace

class tst_TrayMenuEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QString environment = DictationHarness::checkEnvironment();
        QVERIFY2(environment.isEmpty(), qPrintable(environment));
        QCOMPARE(m_files.make(), QString());
    }

    void cleanup()
    {
        if (m_harness && QTest::currentTestFailed())
            qWarning().noquote() << m_harness->appLogTail(60);
        m_harness.reset();
    }

    void startAndStopDictationFromTheTrayMenu()
    {
        m_harness = std::make_unique<DictationHarness>();
        QCOMPARE(m_files.prepare(*m_harness), QString());
        QCOMPARE(m_harness->startApp(kApp), QString());
        QString error;
        const qint64 editor = m_harness->startEditor(kEditor, {}, &error);
        QVERIFY2(editor > 0, qPrintable(error));

        // The icon registered with the watcher, and its menu's object.
        QString item;
        QVERIFY2(waitUntil([&] {
                     item = registeredItem(m_harness->appPid());
                     return !item.isEmpty();
                 }, 20000),
                 "the application registered no tray icon with the StatusNotifierWatcher");
        const qsizetype slash = item.indexOf(QLatin1Char('/'));
        m_service = item.left(slash);
        m_menuPath = property(m_service, item.mid(slash), QStringLiteral("org.kde.StatusNotifierItem"),
                              QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        QVERIFY2(!m_menuPath.isEmpty(), "the tray icon has no menu");

        // "Start Dictation" is enabled once nothing blocks a start (right after launch the model
        // may still be looked at).
        QVERIFY(waitUntil([&] {
            if (click(QStringLiteral("Start Dictation")))
                return true;
            QTest::qWait(500);
            return false;
        }, 30000));
        QCOMPARE(m_harness->playIntoMicrophone(m_files.clip, 20000), QString());
        // While recording the menu offers the stop and the cancel.
        QVERIFY(waitUntil([&] { return layoutHas(QStringLiteral("Cancel Dictation")); }, 10000));
        QVERIFY(click(QStringLiteral("Stop Dictation")));

        std::optional<QList<HistoryEntry>> history;
        QVERIFY2(waitUntil([&] {
                     history = m_harness->history();
                     return history && !history->isEmpty();
                 }, kTranscriptBoundMs),
                 "no transcript was recorded");
        const QString text = history->constFirst().text;
        QVERIFY2(waitUntil([&] { return m_harness->editorText(editor) == text; }, 15000),
                 qPrintable(QStringLiteral("the editor holds \"%1\", not \"%2\"")
                                .arg(m_harness->editorText(editor).value_or(QString()), text)));
    }

private:
    // The icon the application registered (an earlier test's application may still be listed
    // for a moment after it ended).
    static QString registeredItem(qint64 pid)
    {
        const QStringList items = property(QStringLiteral("org.kde.StatusNotifierWatcher"),
                                           QStringLiteral("/StatusNotifierWatcher"),
                                           QStringLiteral("org.kde.StatusNotifierWatcher"),
                                           QStringLiteral("RegisteredStatusNotifierItems"))
                                      .toStringList();
        for (const QString &item : items) {
            QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                              QStringLiteral("/org/freedesktop/DBus"),
                                                              QStringLiteral("org.freedesktop.DBus"),
                                                              QStringLiteral("GetConnectionUnixProcessID"));
            ask << item.left(item.indexOf(QLatin1Char('/')));
            const QDBusMessage reply = QDBusConnection::sessionBus().call(ask, QDBus::Block, 5000);
            if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toLongLong() == pid)
                return item;
        }
        return {};
    }

    static QVariant property(const QString &service, const QString &path, const QString &interface, const QString &name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << interface << name;
        const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().constFirst().value<QDBusVariant>().variant();
    }

    QDBusMessage menuCall(const QString &method, const QVariantList &arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(m_service, m_menuPath, QStringLiteral("com.canonical.dbusmenu"),
                                                           method);
        call.setArguments(arguments);
        return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    }

    // The menu as the panel would show it: it is about to open, then its layout.
    std::optional<MenuItem> layout()
    {
        menuCall(QStringLiteral("AboutToShow"), {0});
        const QDBusMessage reply = menuCall(QStringLiteral("GetLayout"), {0, -1, QStringList()});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
            return std::nullopt;
        return parseItem(reply.arguments().at(1).value<QDBusArgument>());
    }

    bool layoutHas(const QString &label)
    {
        const auto root = layout();
        return root && find(*root, label).has_value();
    }

    bool click(const QString &label)
    {
        const auto root = layout();
        const auto item = root ? find(*root, label) : std::nullopt;
        if (!item) {
            qWarning() << "no menu item" << label;
            return false;
        }
        if (!item->properties.value(QStringLiteral("enabled"), true).toBool())
            return false;
        const QDBusMessage reply = menuCall(QStringLiteral("Event"),
                                            {item->id, QStringLiteral("clicked"),
                                             QVariant::fromValue(QDBusVariant(0)), uint(0)});
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    SpokenDictationFiles m_files;
    QString m_service;
    QString m_menuPath;
    std::unique_ptr<DictationHarness> m_harness;
};

QTEST_MAIN(tst_TrayMenuEndToEnd)
#include "tst_TrayMenuEndToEnd.moc"
