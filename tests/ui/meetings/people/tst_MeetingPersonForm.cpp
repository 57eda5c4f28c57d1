/*
 * Fills in the contact form, saves it with Return, a button or a direct call, and checks what was
 * stored, which message a refusal shows and where the keyboard focus ends up. The form reports
 * through two callbacks, first the saved contact and then a cancel, which the tests capture or
 * count. Saving ends later than the call that starts it, so the tests wait for it before they
 * compare the callbacks with the document's people.
 */
#include "PeopleFixture.h"

#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHTextField.h"
#include "ui/meetings/people/MeetingPersonForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

using namespace qh;
using namespace qh::test;

class tst_MeetingPersonForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An empty message marks a row that is stored. The stored address is compared for those rows
    // only, so refused rows leave it unset.
    void saving_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("message"); // empty: stored
        QTest::addColumn<std::optional<QString>>("storedEmail");
        QTest::newRow("address trimmed") << "Doz" << "  doz@example.com \n" << "" << std::optional<QString>("doz@example.com");
        // A blank address is stored as no value at all, not as an empty string.
        QTest::newRow("spaces only: no address") << "Doz" << "   " << "" << std::optional<QString>();
        QTest::newRow("name trimmed by the store") << "  Doz " << "" << "" << std::optional<QString>();
        QTest::newRow("duplicate address, other case") << "Doz" << "ANA@example.com" << "A contact already uses this email address."
                                                      << std::optional<QString>();
        QTest::newRow("invalid address") << "Doz" << "doz@example" << "Enter a valid email address." << std::optional<QString>();
        // A blank name disables Save, so Return in the address field is the way this row reaches
        // the store's own check of the name.
        QTest::newRow("empty name through Return") << "  " << "x@example.com" << "Enter a contact name of up to 200 characters."
                                                    << std::optional<QString>();
    }
    // Ana is added for each row, though only the duplicate row needs her. The form gets no
    // existing person, so a successful save adds a contact.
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
        // The save finishes through the event loop, so its outcome can't be read right after the
        // key press.
        QTRY_VERIFY(!form.isSaving());
        if (message.isEmpty()) {
            QVERIFY(saved);
            // The form passes the name on as typed: "  Doz " comes back as "Doz".
            QCOMPARE(saved->name, name.trimmed());
            QCOMPARE(saved->email, storedEmail);
            // Compares whole people, ID included, and does so right after the save ends: by then
            // the document's list must already hold the new contact.
            QVERIFY(std::any_of(doc->people().begin(), doc->people().end(), [&](const MeetingPerson &p) { return p == *saved; }));
            QVERIFY(!form.error());
        } else {
            QVERIFY(!saved);
            // Comparing optionals makes a missing message fail too, without dereferencing it.
            QCOMPARE(form.error(), std::optional(message));
            // What was typed stays.
            QCOMPARE(form.name(), name);
            QCOMPARE(form.email(), email);
        }
    }

    // The address field's Return saves and then goes on up to the form unhandled. A store that
    // answers before it arrives (a fast disk: the save has already ended) must not make the form
    // save a second time, which met the contact just stored as a duplicate.
    void anAddressReturnSavesOnceWhenTheStoreAnswersAtOnce()
    {
        PeopleMeeting m({}, false);
        auto doc = m.open();
        int saves = 0;
        MeetingPersonForm form(*doc, std::nullopt, QStringLiteral("Doz"), {[&](const MeetingPerson &) { ++saves; }, {}});
        form.setEmail(QStringLiteral("doz@example.com"));
        // Holds the key press back until the save has ended, which makes the fast-store case
        // happen on each run instead of depending on timing.
        struct StoreFirst : QObject {
            MeetingPersonForm *form;
            explicit StoreFirst(MeetingPersonForm *f) : form(f) {}
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return)
                    QTest::qWaitFor([this] { return !form->isSaving(); });
                // Letting the event through matters: the form's own key handling must still run,
                // now with no save in progress to stop it.
                return false;
            }
        } storeFirst(&form);
        // Installed on the form and not on the editor, so it sees the key only when the field has
        // passed it up, after the field's own save has begun.
        form.installEventFilter(&storeFirst);
        QTest::keyClick(form.emailField()->editor(), Qt::Key_Return);
        QTRY_VERIFY(!form.isSaving());
        QCOMPARE(saves, 1);
        QVERIFY(!form.error());
        // Counts the document's contacts as well as the callbacks, since a second save refused as
        // a duplicate would leave the callback count at 1.
        QCOMPARE(std::count_if(doc->people().begin(), doc->people().end(), [](const MeetingPerson &p) { return p.name == QStringLiteral("Doz"); }), 1);
    }

    // Return in the name field is Save's (the form's default action), so it does nothing while
    // Save is disabled; a refused save gives the keyboard back to the field it was in (the form
    // is disabled while it saves, which takes the focus out of it).
    void returnAndTheFocusAfterASave_data()
    {
        QTest::addColumn<bool>("inAddress");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("outcome"); // "stored", "nothing", or the message shown
        QTest::newRow("name field: stored") << false << "Doz" << "" << "stored";
        QTest::newRow("name field: refused") << false << "Doz" << "ana@EXAMPLE.com" << "A contact already uses this email address.";
        QTest::newRow("name field, blank name: nothing") << false << " " << "x@example.com" << "nothing";
        QTest::newRow("address field: refused") << true << "Doz" << "doz@example" << "Enter a valid email address.";
    }
    // The outcome column picks the checks: "nothing" returns before any waiting, "stored" expects
    // one callback, and other values are taken as the exact message of a refusal.
    void returnAndTheFocusAfterASave()
    {
        QFETCH(bool, inAddress);
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, outcome);
        PeopleMeeting m({}, false);
        m.addContact(QStringLiteral("Ana"), QStringLiteral("ana@example.com"));
        auto doc = m.open();
        int saves = 0;
        MeetingPersonForm form(*doc, std::nullopt, name, {[&](const MeetingPerson &) { ++saves; }, {}});
        form.setEmail(email);
        form.show();
        form.activateWindow();
        // The application reports a focus widget only while one of its windows is active, so the
        // focus checks have to wait for this.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QLineEdit *field = (inAddress ? form.emailField() : form.nameField())->editor();
        // Only the address rows ask for focus. For the others the name field is expected to have
        // it as soon as the form is up.
        if (inAddress)
            form.emailField()->setFocused(true);
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTest::keyClick(field, Qt::Key_Return);
        if (outcome == QLatin1String("nothing")) {
            QVERIFY(!form.isSaving()); // a save starts at once
            QVERIFY(!form.error());
            QCOMPARE(QApplication::focusWidget(), field);
            return;
        }
        QTRY_VERIFY(!form.isSaving());
        if (outcome == QLatin1String("stored")) {
            QCOMPARE(saves, 1);
            return;
        }
        QCOMPARE(saves, 0);
        QCOMPARE(form.error(), std::optional(outcome));
        // The focus must already be back when the save ends, so this check doesn't retry.
        QCOMPARE(QApplication::focusWidget(), field);
    }

    // Return on a button the user tabbed to presses that button, as on the application's dialog
    // cards: a tabbed-to Cancel cancels and stores nothing.
    void returnOnAFocusedButtonPressesIt_data()
    {
        QTest::addColumn<bool>("onCancel");
        QTest::newRow("Cancel") << true;
        QTest::newRow("Save") << false;
    }
    void returnOnAFocusedButtonPressesIt()
    {
        QFETCH(bool, onCancel);
        PeopleMeeting m({}, false);
        auto doc = m.open();
        int saves = 0;
        int cancels = 0;
        MeetingPersonForm form(*doc, std::nullopt, QStringLiteral("Doz"), {[&](const MeetingPerson &) { ++saves; }, [&] { ++cancels; }});
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // The casts give both branches of the conditional the same type.
        QWidget *button = onCancel ? static_cast<QWidget *>(form.cancelButton()) : static_cast<QWidget *>(form.saveButton());
        // Focus is given with the tab reason, to match a user who reached the button with the
        // keyboard.
        button->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), button);
        QTest::keyClick(button, Qt::Key_Return);
        QTRY_VERIFY(!form.isSaving());
        QCOMPARE(cancels, onCancel ? 1 : 0);
        QCOMPARE(saves, onCancel ? 0 : 1);
        // Checked in the document as well: a Return that both cancelled and saved would show up
        // here as a stored Doz.
        QCOMPARE(std::count_if(doc->people().begin(), doc->people().end(), [](const MeetingPerson &p) { return p.name == QStringLiteral("Doz"); }),
                 onCancel ? 0 : 1);
    }

    // Blank means nothing but white space, tabs included. The button follows setName() at once,
    // without events being processed.
    void saveIsDisabledForABlankName()
    {
        PeopleMeeting m({}, false);
        auto doc = m.open();
        MeetingPersonForm form(*doc, std::nullopt, QStringLiteral(" \t"), {});
        QVERIFY(!form.saveButton()->isEnabled());
        form.setName(QStringLiteral("Bo"));
        QVERIFY(form.saveButton()->isEnabled());
    }

    // When a person is passed in, the form starts from that person and the separate name argument
    // is not used, hence "ignored". Saving replaces the contact under the same ID, so the document
    // still has one.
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
        // The unset address shows as an empty field and goes back as unset; it must not turn into
        // an empty string.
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
        // No waiting here on purpose. Right after save() the second save hasn't reported yet, and
        // the message of the first must still be there; a retrying check could run past that
        // moment.
        QVERIFY(form.error());
        QTRY_VERIFY(saved);
    }
};

QTEST_MAIN(tst_MeetingPersonForm)
#include "tst_MeetingPersonForm.moc"
