#include "insertion/context/ContextPrivacyGate.h"

#include <QTest>

using namespace qh;
using Decision = ContextPrivacyGate::Decision;

class tst_ContextPrivacyGate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void evaluate_data()
    {
        QTest::addColumn<bool>("reads");
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("subrole");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("secureInput");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("program");
        const QString secure = QStringLiteral("AXSecureTextField");
        QTest::newRow("turned-off-beats-all") << false << "KeePassXC" << "" << secure << "" << "" << true << "turned_off" << "";
        QTest::newRow("password-manager") << true << "org.keepassxc.KeePassXC" << "" << "" << "" << "" << false << "excluded_app" << "";
        // A password manager under the other names desktops give it: GNOME's accessibility bus
        // names Seahorse in lower case, KDE's its wallet manager by a title its program is not.
        QTest::newRow("password-manager-other-case") << true << "seahorse" << "" << "" << "" << "" << false << "excluded_app" << "";
        QTest::newRow("password-manager-by-program") << true << "KDE Wallet Manager" << "" << "" << "" << "" << false << "excluded_app" << "kwalletmanager5";
        QTest::newRow("excluded-secure") << true << "com.example.Excluded" << "" << secure << "" << "" << false << "excluded_app" << "";
        QTest::newRow("sign-in-capitals") << true << "firefox" << "https://ACCOUNTS.GOOGLE.COM/x" << "" << "" << "" << false << "sign_in_page" << "";
        QTest::newRow("okta-subdomain") << true << "firefox" << "https://acme.okta.com/" << "" << "" << "" << false << "sign_in_page" << "";
        QTest::newRow("okta-bare") << true << "firefox" << "https://okta.com/" << "" << "" << "" << false << "allowed" << "";
        QTest::newRow("secure-field-and-input") << true << "" << "" << secure << "" << "" << true << "secure_field" << "";
        QTest::newRow("secure-input") << true << "" << "" << "" << "" << "" << true << "secure_input" << "";
        QTest::newRow("pin") << true << "" << "" << "" << "Enter PIN" << "" << false << "password_like" << "";
        QTest::newRow("spinner") << true << "" << "" << "" << "Spinner" << "" << false << "allowed" << "";
        // "pin" must be a whole word at both ends: a word that only ends in it is no PIN.
        QTest::newRow("backspin") << true << "" << "" << "" << "Backspin" << "" << false << "allowed" << "";
        QTest::newRow("pin-code") << true << "" << "" << "" << "PIN-Code" << "" << false << "password_like" << "";
        QTest::newRow("compass") << true << "" << "" << "" << "Compass" << "" << false << "password_like" << "";
        QTest::newRow("passport") << true << "" << "" << "" << "Passport" << "" << false << "allowed" << "";
        QTest::newRow("contrasena") << true << "" << "" << "" << "Contraseña" << "" << false << "password_like" << "";
        QTest::newRow("one-time") << true << "" << "" << "" << "One-time code" << "" << false << "password_like" << "";
        QTest::newRow("api-key-id") << true << "" << "" << "" << "" << "API_KEY" << false << "password_like" << "";
        QTest::newRow("address-bar") << true << "" << "" << "" << "" << "WEB_BROWSER_ADDRESS_AND_SEARCH_FIELD" << false << "allowed" << "";
    }
    void evaluate()
    {
        QFETCH(bool, reads);
        QFETCH(QString, app);
        QFETCH(QString, url);
        QFETCH(QString, subrole);
        QFETCH(QString, placeholder);
        QFETCH(QString, identifier);
        QFETCH(bool, secureInput);
        QFETCH(QString, expected);
        QFETCH(QString, program);
        WritingContextPolicy policy;
        policy.readsNearbyText = reads;
        policy.excludedApplicationIds = {QStringLiteral("com.example.Excluded")};
        FocusedField field;
        if (!subrole.isEmpty())
            field.subrole = subrole;
        if (!placeholder.isEmpty())
            field.placeholder = placeholder;
        if (!identifier.isEmpty())
            field.identifier = identifier;
        const auto decision = ContextPrivacyGate::evaluate(
            policy, app.isEmpty() ? std::nullopt : std::optional(app),
            url.isEmpty() ? std::nullopt : std::optional(QUrl(url)), &field, secureInput,
            program.isEmpty() ? std::nullopt : std::optional(program));
        QCOMPARE(ContextPrivacyGate::decisionCode(decision), expected);
        QCOMPARE(ContextPrivacyGate::decisionFromCode(expected), std::optional(decision));
    }
    void noFieldSkipsFieldTests()
    {
        const auto d = ContextPrivacyGate::evaluate(WritingContextPolicy{}, std::nullopt, std::nullopt, nullptr, false);
        QCOMPARE(d, Decision::Allowed);
        QVERIFY(!ContextPrivacyGate::decisionFromCode(QStringLiteral("nope")));
    }
};

QTEST_GUILESS_MAIN(tst_ContextPrivacyGate)
#include "tst_ContextPrivacyGate.moc"
