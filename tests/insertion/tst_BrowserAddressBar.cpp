// A browser's address bar as AT-SPI shows it, from trees recorded in Chromium and Firefox ESR
// (data/atspi: the focused field's role, states and attributes and its ancestors' roles, only
// what the classification reads). The address bar gets the url trait, so a dictation there keeps
// no full stop and correction learning leaves the field alone; a field of a page stays a field.
#include "insertion/context/ContinuityRules.h"
#include "insertion/context/Destination.h"
#include "insertion/paste/PasteEngine.h"
#include "platform/atspi/AtspiReads.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace qh;

namespace {

struct Recorded {
    QString applicationId;
    FocusedField field;
};

// The field as AtspiAXClient reads it from the same answers.
Recorded load(const QString &name)
{
    QFile file(QStringLiteral(QUILLHAVEN_ATSPI_FIXTURES "/%1.json").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject tree = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject focused = tree.value(u"focused").toObject();
    const QJsonObject attributes = focused.value(u"attributes").toObject();
    Recorded r;
    r.applicationId = tree.value(u"applicationId").toString();
    const QString role = focused.value(u"role").toString();
    if (role == u"entry")
        r.field.role = AXRole::TextField;
    else if (role == u"combo box")
        r.field.role = AXRole::ComboBox;
    else
        r.field.role = role;
    if (attributes.contains(u"id"))
        r.field.domIdentifier = attributes.value(u"id").toString();
    if (attributes.contains(u"class"))
        r.field.toolkitClass = attributes.value(u"class").toString();
    QStringList ancestors;
    for (const QJsonValue &v : tree.value(u"ancestorRoles").toArray())
        ancestors << v.toString();
    r.field.inToolbar = atspi::inApplicationToolbar(ancestors);
    r.field.metrics = TextMetrics{};
    return r;
}

} // namespace

class tst_BrowserAddressBar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void classifiesRecordedFields_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("expected"); // kind/traits/engine
        QTest::addColumn<QString>("pasted");   // the dictation as it lands
        QTest::addColumn<bool>("watched");     // correction learning watches the field
        QTest::newRow("Chromium's address bar") << "chromium-address-bar" << "other/single_line+url/chromium"
                                                << "example.com" << false;
        QTest::newRow("Firefox's address bar") << "firefox-address-bar" << "other/single_line+url/gecko"
                                               << "example.com" << false;
        // The page's own field follows the page (web mail here); the address bar does not.
        QTest::newRow("a field of a page in Chromium") << "chromium-page-field" << "email/single_line/chromium"
                                                       << "example.com. " << true;
    }
    void classifiesRecordedFields()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, expected);
        QFETCH(QString, pasted);
        QFETCH(bool, watched);
        const Recorded r = load(fixture);
        QVERIFY2(!r.applicationId.isEmpty(), qPrintable(fixture));
        const Destination d = Destination::classify(r.applicationId, false, FocusRead::focused(r.field),
                                                    QUrl(QStringLiteral("https://mail.google.com/mail/u/0")));
        QCOMPARE(destinationKindCode(d.kind) + u'/' + d.traits.description() + u'/' + appEngineCode(d.engine), expected);

        // Rule R3: an address keeps no full stop (a page's field keeps the sentence and its space).
        const auto outcome = ContinuityRules::apply(QStringLiteral("example.com."), d.kind, d.traits, std::nullopt, {});
        QCOMPARE(outcome.text, pasted);

        DictationTarget target;
        target.application = TargetApplication{42, r.applicationId};
        target.destination = d;
        target.field = r.field;
        target.contextGate = ContextPrivacyGate::Decision::Allowed;
        const auto reason = PasteEngine::unwatchedReason(DeliveryVerification::Inserted, false, false, target, r.field,
                                                         outcome.text, false, r.applicationId);
        QCOMPARE(!reason.has_value(), watched);
        if (reason)
            QCOMPARE(*reason, QStringLiteral("search_or_address_field"));
    }

    // A page's own tool bar (an editor's formatting bar) is inside the web document: its fields
    // are no address bar.
    void toolbarOfAPageDoesNotCount()
    {
        QVERIFY(atspi::inApplicationToolbar({QStringLiteral("panel"), QStringLiteral("tool bar"), QStringLiteral("frame")}));
        QVERIFY(!atspi::inApplicationToolbar({QStringLiteral("section"), QStringLiteral("document web"), QStringLiteral("tool bar")}));
        QVERIFY(!atspi::inApplicationToolbar({}));
    }
};

QTEST_GUILESS_MAIN(tst_BrowserAddressBar)
#include "tst_BrowserAddressBar.moc"
