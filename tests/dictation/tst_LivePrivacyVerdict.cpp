/*
 * Checks the rules that decide whether dictation may go live and how long it may take. Known facts
 * about the focused application and field give a yes or no before anything is sent, and a second
 * check judges the place where the text is released. The rest is arithmetic on time: a deadline
 * that grows up to a cap, and a circuit breaker that rests longer after each opening. These are
 * plain values and functions, with times passed in, so nothing here waits.
 */
#include "dictation/live/LivePrivacyVerdict.h"

#include <QTest>

using namespace qh;
using namespace qh::LivePrivacyVerdict;

Q_DECLARE_METATYPE(qh::LivePrivacyVerdict::Facts)

namespace {

// The baseline that is allowed. Rows spoil a fact or two of it, so a refusal can be traced to that
// change. Both the accessibility trust and an application identifier are needed, as the rows
// without them show.
Facts harmless()
{
    Facts facts;
    facts.accessibilityTrusted = true;
    facts.bundleIdentifier = QStringLiteral("org.mozilla.firefox");
    return facts;
}

} // namespace

class tst_LivePrivacyVerdict : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void evaluate_data()
    {
        QTest::addColumn<Facts>("facts");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("harmless") << harmless() << true;
        Facts f = harmless();
        f.accessibilityTrusted = false;
        QTest::newRow("no accessibility") << f << false;
        f = harmless();
        f.isQuillhaven = true;
        QTest::newRow("own window") << f << false;
        f = harmless();
        f.bundleIdentifier.reset();
        QTest::newRow("no app") << f << false;
        f = harmless();
        f.bundleIdentifier = QStringLiteral("org.keepassxc.KeePassXC");
        QTest::newRow("password manager") << f << false;
        // Not reset to harmless first: rows that follow without a reset keep the earlier changes.
        // The exclusion list and the secure input flag further down are carried over in the same
        // way.
        f.bundleIdentifier = QStringLiteral("Bitwarden"); // its window class, on the writing-context gate's list
        QTest::newRow("password manager by window class") << f << false;
        // GNOME's Wayland names Seahorse "seahorse": the tables' names match whatever their case.
        f.bundleIdentifier = QStringLiteral("seahorse");
        QTest::newRow("password manager in another case") << f << false;
        f = harmless();
        f.excludedBundleIdentifiers = {QStringLiteral("org.mozilla.firefox")};
        QTest::newRow("excluded") << f << false;
        f.bundleIdentifier = QStringLiteral("Org.Mozilla.Firefox");
        QTest::newRow("excluded in another case") << f << false;
        // The program names the application too, as at the writing-context gate.
        f = harmless();
        f.excludedBundleIdentifiers = {QStringLiteral("firefox-esr")};
        f.bundleIdentifier = QStringLiteral("firefox");
        // Only the program is on the exclusion list here; the identifier "firefox" alone would not
        // match "firefox-esr".
        f.program = QStringLiteral("firefox-esr");
        QTest::newRow("excluded by its program") << f << false;
        f = harmless();
        f.bundleIdentifier = QStringLiteral("KeePass");
        f.program = QStringLiteral("keepass2");
        QTest::newRow("password manager by its program") << f << false;
        f = harmless();
        // The field's values are given by position: the role comes first and the placeholder
        // fourth. Text is matched whatever its case, and in Spanish too.
        f.field = LiveFocusedField{QStringLiteral("AXSecureTextField"), {}, {}, {}, {}};
        QTest::newRow("password field (AT-SPI password role)") << f << false;
        f = harmless();
        f.field = LiveFocusedField{{}, {}, {}, QStringLiteral("ENTER YOUR PASSWORD"), {}};
        QTest::newRow("password placeholder") << f << false;
        f = harmless();
        f.field = LiveFocusedField{{}, {}, {}, {}, QStringLiteral("Código de verificación")};
        QTest::newRow("spanish code") << f << false;
        f = harmless();
        f.field = LiveFocusedField{{}, QStringLiteral("message-body"), {}, QStringLiteral("Write a message"), {}};
        QTest::newRow("ordinary field") << f << true;
        f = harmless();
        f.secureEventInput = true;
        QTest::newRow("secure input, browser") << f << false;
        // Secure input is still on. It blocks the browser but not the terminal, so this fact is
        // judged together with the application.
        f.bundleIdentifier = QStringLiteral("org.gnome.Terminal");
        QTest::newRow("secure input, terminal") << f << true;
    }

    void evaluate()
    {
        QFETCH(Facts, facts);
        QFETCH(bool, allowed);
        QCOMPARE(LivePrivacyVerdict::evaluate(facts), allowed);
    }

    // A target is private through the gate's decision or through its field, and either is enough:
    // a secure field counts even when the gate allowed it. A plain Refused does not, nor does
    // having no target.
    void releaseTarget()
    {
        QVERIFY(!isPrivateReleaseTarget(std::nullopt));
        QVERIFY(!isPrivateReleaseTarget(ReleaseTarget{std::nullopt, GateDecision::Refused}));
        QVERIFY(isPrivateReleaseTarget(ReleaseTarget{std::nullopt, GateDecision::PasswordLike}));
        QVERIFY(isPrivateReleaseTarget(ReleaseTarget{std::nullopt, GateDecision::SecureField}));
        QVERIFY(isPrivateReleaseTarget(
            ReleaseTarget{LiveFocusedField{QStringLiteral("AXSecureTextField"), {}, {}, {}, {}}, GateDecision::Allowed}));
    }

    // 2500 ms plus 15 ms for each unit of the argument, with fractions of a millisecond cut off
    // and a cap of 4000. So 40.5 gives 2500 + 607.5, which becomes 3107, and the cap is reached at
    // 100. A negative value counts as 0.
    void hardDeadline()
    {
        using std::chrono::milliseconds;
        QCOMPARE(LivePrivacyVerdict::hardDeadline(0), milliseconds(2500));
        QCOMPARE(LivePrivacyVerdict::hardDeadline(0.1), milliseconds(2501));
        QCOMPARE(LivePrivacyVerdict::hardDeadline(10), milliseconds(2650));
        QCOMPARE(LivePrivacyVerdict::hardDeadline(40.5), milliseconds(3107));
        QCOMPARE(LivePrivacyVerdict::hardDeadline(1000), milliseconds(4000));
        QCOMPARE(LivePrivacyVerdict::hardDeadline(-3), milliseconds(2500));
    }

    void breakerOpensAndCloses()
    {
        const QDateTime noon(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);
        LiveCircuitBreaker breaker;
        breaker.recordFailure(noon);
        breaker.recordFailure(noon);
        // The success clears the count. Without it the next failure would be the third and would
        // open the breaker too soon.
        breaker.recordSuccess();
        breaker.recordFailure(noon);
        breaker.recordFailure(noon);
        QVERIFY(!breaker.isOpen(noon));
        breaker.recordFailure(noon);
        QVERIFY(breaker.isOpen(noon));
        QCOMPARE(*breaker.openUntil, noon.addSecs(120));
        // restSeconds is the length of the next rest, not of the current one: it doubles as the
        // breaker opens.
        QCOMPARE(breaker.restSeconds, 240.0);
        QVERIFY(breaker.isOpen(noon.addSecs(119)));
        // The end is exclusive: at exactly 120 seconds the breaker is closed again.
        QVERIFY(!breaker.isOpen(noon.addSecs(120)));

        const QDateTime later = noon.addSecs(121);
        // Opening also clears the count, so three new failures are needed. They open it once, for
        // 240 seconds, and the next rest becomes 480.
        for (int i = 0; i < 3; ++i)
            breaker.recordFailure(later);
        QCOMPARE(*breaker.openUntil, later.addSecs(240));
        QCOMPARE(breaker.restSeconds, 480.0);
        // A failure to open the connection counts at once, without waiting for three. The rest
        // would double from 480 to 960 but stops at 900 and stays there.
        breaker.recordOpeningFailure(later);
        breaker.recordOpeningFailure(later);
        breaker.recordOpeningFailure(later);
        QCOMPARE(breaker.restSeconds, 900.0);

        // A success ends even a rest that is still running and puts back all initial values,
        // including the first rest of 120 seconds.
        breaker.recordSuccess();
        QVERIFY(!breaker.isOpen(later));
        QCOMPARE(breaker, LiveCircuitBreaker{});

        LiveCircuitBreaker fresh;
        fresh.recordOpeningFailure(noon);
        QCOMPARE(*fresh.openUntil, noon.addSecs(120));
    }
};

QTEST_GUILESS_MAIN(tst_LivePrivacyVerdict)
#include "tst_LivePrivacyVerdict.moc"
