// Where the keyboard goes when Escape closes the skills lists over the question field, on the X11
// display rather than offscreen: there the focus lands only in an active window, as on a desktop.

#include "QuestionsTestSession.h"

#include "core/AppDefaults.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/questions/MeetingSkillCatalog.h"
#include "ui/design/controls/QHChip.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/meetings/ask/AskInputField.h"
#include "ui/meetings/questions/AskAnythingBar.h"
#include "ui/meetings/questions/AskComposer.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace qh;
using namespace qh::test;

namespace {

// The stores a bar stands on.
struct BarStores {
    QTemporaryDir dir;
    AppDefaults defaults{dir.filePath(QStringLiteral("s.conf")), QStringLiteral("Test")};
    MeetingPreferences preferences{defaults};
    MeetingsNavigator navigator;
    MeetingSkillCatalog skills{dir.filePath(QStringLiteral("MeetingSkills.json")), MeetingAskSkill::builtIns};
    QuestionsSession questions;
    SilentAsker asker;
};

enum class Opening { barSkillsPill, skillsButton, slashMenu };

} // namespace

Q_DECLARE_METATYPE(Opening)

class tst_QuestionFieldFocus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QFAIL("needs the X11 display of scripts/test-env (QT_QPA_PLATFORM=xcb)");
    }

    // Escape closes the skills picker or the "/" menu and leaves the keyboard in the question
    // field, however the lists were opened: from the bar's Skills pill with the field never
    // focused, from the composer's own Skills button (the notepad's and the meeting page's
    // fields), or by typing "/".
    void escapeLeavesTheKeyboardInTheField_data()
    {
        QTest::addColumn<Opening>("opening");
        QTest::newRow("the Ask anything bar's Skills pill") << Opening::barSkillsPill;
        QTest::newRow("a compact field's Skills button") << Opening::skillsButton;
        QTest::newRow("the \"/\" menu") << Opening::slashMenu;
    }
    void escapeLeavesTheKeyboardInTheField()
    {
        QFETCH(Opening, opening);
        BarStores stores;
        stores.preferences.setNotesWithAI(true);
        stores.questions.asker = &stores.asker;
        QWidget window;
        window.resize(800, 600);
        new QHOverlayHost(&window);
        AskAnythingBar *bar = nullptr;
        AskComposer *composer = nullptr;
        if (opening == Opening::skillsButton) {
            composer = new AskComposer(QStringLiteral("Ask anything"), AskComposer::Options{MeetingSkillScope::Meeting, true, true}, &window);
            composer->setSkills(MeetingAskSkill::builtIns(MeetingSkillScope::Meeting));
            composer->setOverlayHost(&window);
            composer->setGeometry(20, 520, 760, composer->sizeHint().height());
        } else {
            bar = new AskAnythingBar(stores.navigator, stores.preferences, *stores.questions.session, stores.skills, false, &window);
            bar->setGeometry(0, 400, 800, 200);
            composer = bar->composer();
        }
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        switch (opening) {
        case Opening::barSkillsPill:
            bar->setExpanded(true);
            QVERIFY(bar->skillsPill()->isVisible());
            QTest::mouseClick(bar->skillsPill(), Qt::LeftButton);
            QTRY_VERIFY(composer->isPickerOpen());
            QTRY_VERIFY(composer->searchField()->hasFocus());
            QTest::keyClick(composer->searchField(), Qt::Key_Escape);
            QVERIFY(!composer->isPickerOpen());
            break;
        case Opening::skillsButton:
            composer->field()->setFocused(true);
            QTRY_VERIFY(composer->field()->isFocused());
            QTest::mouseClick(composer->skillsButton(), Qt::LeftButton);
            QTRY_VERIFY(composer->isPickerOpen());
            QTRY_VERIFY(composer->searchField()->hasFocus());
            QTest::keyClick(composer->searchField(), Qt::Key_Escape);
            QVERIFY(!composer->isPickerOpen());
            break;
        case Opening::slashMenu:
            composer->field()->setFocused(true);
            QTRY_VERIFY(composer->field()->isFocused());
            QTest::keyClicks(composer->field()->editor(), QStringLiteral("/"));
            QTRY_VERIFY(composer->model().showsSlashMenu());
            QTest::keyClick(composer->field()->editor(), Qt::Key_Escape);
            QVERIFY(!composer->model().showsSlashMenu());
            break;
        }
        QTRY_VERIFY(composer->field()->isFocused());
        QCOMPARE(QApplication::focusWidget(), composer->field()->editor());
        if (bar)
            QVERIFY(bar->isExpanded()); // the bar counts the field's focus: it stays open
    }
};

QTEST_MAIN(tst_QuestionFieldFocus)
#include "tst_QuestionFieldFocus.moc"
