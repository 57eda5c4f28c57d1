#include "PeopleFixture.h"

#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHTextField.h"
#include "ui/meetings/people/MeetingPersonForm.h"

#include <QLineEdit>

using namespace qh;
using namespace qh::test;

class tst_MeetingPersonForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void saving_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("message"); // empty: stored
        QTest::addColumn<std::optional<QString>>("storedEmail");
        QTest::newRow("address trimmed") << "Doz" << "  doz@example.com \n" << "" << std::optional<QString>("doz@example.com");
        QTest::newRow("spaces only: no address") << "Doz" << "   " << "" << std::optional<QString>();
        QTest::newRow("name trimmed by the store") << "  Doz " << "" << "" << std::optional<QString>();
        QTest::newRow("duplicate address, other case") << "Doz" << "ANA@example.com" << "A contact already uses this email address."
                                                      << std::optional<QString>();
        QTest::newRow("invalid address") << "Doz" << "doz@example" << "Enter a valid email address." << std::optional<QString>();
        QTest::newRow("empty name through Return") << "  " << "x@example.com" << "Enter a contact name of up to 200 characters."
                                                    << std::optional<QString>();
    }
    void saving()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, message);
        QFETCH(std::optional<QString>, storedEmail);
        PeopleMeeting m({}, false);
        m.addContact(QStringLiteral("Ana"), QStringLiteral("ana@example.com"));
        auto doc = m.open();
        std::optional<MeetingPerson> saved;
        MeetingPersonForm form(*doc, std::nullopt, name, {[&](const MeetingPerson &p) { saved = p; }, {}});
        form.setEmail(email);
        // Return in the address field saves even when Save is disabled.
        QTest::keyClick(form.emailField()->editor(), Qt::Key_Return);
        QTRY_VERIFY(!form.isSaving());
        if (message.isEmpty()) {
            QVERIFY(saved);
            QCOMPARE(saved->name, name.trimmed());
            QCOMPARE(saved->email, storedEmail);
            QVERIFY(std::any_of(doc->people().begin(), doc->people().end(), [&](const MeetingPerson &p) { return p == *saved; }));
            QVERIFY(!form.error());
        } else {
            QVERIFY(!saved);
            QCOMPARE(form.error(), std::optional(message));
            // What was typed stays.
            QCOMPARE(form.name(), name);
            QCOMPARE(form.email(), email);
        }
    }

    void saveIsDisabledForABlankName()
    {
        PeopleMeeting m({}, false);
        auto doc = m.open();
        MeetingPersonForm form(*doc, std::nullopt, QStringLiteral(" \t"), {});
        QVERIFY(!form.saveButton()->isEnabled());
        form.setName(QStringLiteral("Bo"));
        QVERIFY(form.saveButton()->isEnabled());
    }

    void editingKeepsTheIDAndAnEmptyAddress()
    {
        PeopleMeeting m({}, false);
        const MeetingPerson ana = m.addContact(QStringLiteral("Ana"));
        auto doc = m.open();
        std::optional<MeetingPerson> saved;
        MeetingPersonForm form(*doc, ana, QStringLiteral("ignored"), {[&](const MeetingPerson &p) { saved = p; }, {}});
        QCOMPARE(form.name(), QStringLiteral("Ana"));
        QCOMPARE(form.email(), QString());
        form.setName(QStringLiteral("Ana Lima"));
        form.save();
        QTRY_VERIFY(saved);
        QCOMPARE(saved->id, ana.id);
        QCOMPARE(saved->email, std::nullopt);
        QCOMPARE(doc->people().size(), 1);
        QCOMPARE(doc->people().at(0).name, QStringLiteral("Ana Lima"));
    }

    void anEarlierMessageStaysUntilReplaced()
    {
        PeopleMeeting m({}, false);
        auto doc = m.open();
        std::optional<MeetingPerson> saved;
        MeetingPersonForm form(*doc, std::nullopt, QStringLiteral("Bo"), {[&](const MeetingPerson &p) { saved = p; }, {}});
        form.setEmail(QStringLiteral("nope"));
        form.save();
        QTRY_VERIFY(form.error());
        form.setEmail(QString());
        form.save();
        QVERIFY(form.error());
        QTRY_VERIFY(saved);
    }
};

QTEST_MAIN(tst_MeetingPersonForm)
#include "tst_MeetingPersonForm.moc"
