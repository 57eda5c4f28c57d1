#include "ui/scratchpad/transforms/ScratchpadTransformDetails.h"
#include "ui/scratchpad/transforms/ScratchpadTransformProgress.h"
#include "ui/scratchpad/transforms/ScratchpadTransformsBar.h"

#include "core/EventWait.h"
#include "keeping/KeepCheck.h"
#include "motion/MotionCheck.h"
#include "scratchpad/notes/ScratchpadAI.h"
#include "ui/design/controls/QHChip.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHScrollBar.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "scratchpad/notes/ScratchpadWake.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace qh;

namespace {

class Editor final : public ScratchpadEditorPort {
public:
    bool empty = false;
    QString text = QStringLiteral("Milk");
    qint64 revision() const override { return 1; }
    bool isEmpty() const override { return empty; }
    bool isReadOnly() const override { return false; }
    bool isTransforming() const override { return false; }
    void setTransforming(bool) override {}
    ScratchpadBlocks projectedBlocks() const override { return {ScratchpadBlock::paragraph({{ScratchpadRun(text)}})}; }
    ScratchpadTransformTarget makeTransformTarget() const override
    {
        ScratchpadTransformTarget target;
        target.encoded.markdown = QStringLiteral("Milk");
        return target;
    }
    void insertAnswer(const QString &, const ScratchpadEditSource &) override {}
    std::pair<QString, QString> surroundingText(int, int) const override { return {}; }
    qint64 selectionStart() const override { return 0; }
    bool insertDictatedText(const QString &) override { return false; }
};

class Session final : public ScratchpadSessionPort {
public:
    Session() { transformsModel.setSession(this); }
    Editor editorPort;
    ScratchpadTransformsModel transformsModel;
    bool readOnly = false;
    QUuid id() const override { return m_id; }
    QUuid noteID() const override { return m_id; }
    ScratchpadEditorPort *editor() const override { return const_cast<Editor *>(&editorPort); }
    bool isReadOnly() const override { return readOnly; }
    bool isDirty() const override { return false; }
    bool contentSaveFailed() const override { return false; }
    bool isDiscarded() const override { return false; }
    ScratchpadTransformsModel *transforms() const override { return const_cast<ScratchpadTransformsModel *>(&transformsModel); }
    void flush() override {}
    void discard() override {}
    bool applyRewrite(const QString &, const ScratchpadTransformTarget &, bool, const QString &) override { return true; }

private:
    QUuid m_id = QUuid::createUuid();
};

// Suggests two chips at once; a transform waits until the test lets it answer (with `answer`, when
// set; a network failure otherwise).
class Service final : public ScratchpadAIServing {
public:
    QObject owner;
    ScratchpadWake gate{&owner};
    std::optional<QString> answer;
    QList<ScratchpadTransformBody> transforms;
    QStringList suggestedFor;
    // Suggestions wait for `suggestGate` while set.
    bool holdSuggestions = false;
    ScratchpadWake suggestGate{&owner};
    QCoro::Task<ScratchpadAIResult<QList<ScratchpadSuggestion>>> suggest(ScratchpadSuggestBody body, CancellationToken) override
    {
        suggestedFor.append(body.note);
        if (holdSuggestions)
            co_await suggestGate.next();
        co_return QList<ScratchpadSuggestion>{{QStringLiteral("1"), QStringLiteral("Summarize"), QStringLiteral("Sum")},
                                              {QStringLiteral("2"), QStringLiteral("Shorter"), QStringLiteral("Short")}};
    }
    QCoro::Task<ScratchpadAIResult<ScratchpadAIOutcome>> transform(ScratchpadTransformBody body, CancellationToken) override
    {
        transforms.append(body);
        co_await gate.next();
        if (answer)
            co_return ScratchpadAIOutcome{ScratchpadAIOutcome::Kind::Answer, {}, {}, *answer};
        co_return ScratchpadAIResult<ScratchpadAIOutcome>(AiServiceFailure::network());
    }
};

struct Bar {
    Session session;
    Service serving;
    ScratchpadAIService service{&serving, {}};
    QWidget window;
    ScratchpadTransformsBar *bar;
    QStringList copies, notices;
    bool clipboardTakes = true;
    int noteFocus = 0;

    explicit Bar(bool compact, bool available = true)
    {
        static ScratchpadAIService none(nullptr, {});
        bar = new ScratchpadTransformsBar(
            &session, available ? &service : &none, compact,
            [this](const QString &t) {
                copies.append(t);
                return clipboardTakes;
            },
            &window);
        bar->showNotice = [this](const QString &t, bool) { notices.append(t); };
        bar->focusNote = [this] { ++noteFocus; };
        window.resize(500, 420);
        bar->setGeometry(0, 300, 500, 120);
        window.show();
    }

    // "What is on it?" asked and answered; the full bar is given room for the answer's card, as
    // its owner gives the bar its height.
    bool answered(bool compact)
    {
        serving.answer = QStringLiteral("Only milk.");
        session.transformsModel.setInput(QStringLiteral("What is on it?"));
        bar->submit();
        if (!QTest::qWaitFor([this] { return serving.transforms.size() == 1; }))
            return false;
        serving.gate.notify();
        if (!QTest::qWaitFor([this] { return bool(session.transformsModel.answer()); }))
            return false;
        if (!compact)
            bar->setGeometry(window.rect());
        return true;
    }

    // The answer card's shown button `name`: in the popover of the compact bar, in the details
    // of the full one.
    QAbstractButton *answerButton(bool compact, const QString &name)
    {
        QWidget *holder = compact ? static_cast<QWidget *>(bar->popover()) : bar->details();
        QAbstractButton *found = nullptr;
        (void)QTest::qWaitFor([&] {
            for (auto *candidate : holder ? holder->findChildren<QAbstractButton *>() : QList<QAbstractButton *>{})
                if (candidate->isVisible() && (candidate->text() == name || candidate->accessibleName() == name))
                    found = candidate;
            return found != nullptr;
        });
        return found;
    }
};

// The bar's details while new suggestions load and arrive under an answer: the chips give way
// to skeletons and back, the answer card the user holds (a press or the keyboard on Copy, a
// selection in its text) stays.
const QList<keep_check::Row> &barKeeping()
{
    static const QList<keep_check::Row> table{
        {"transforms bar details", "new suggestions arrive under an answer", [] {
             auto b = std::make_shared<Bar>(false);
             b->serving.answer = QStringLiteral("Milk is on the list twice.");
             b->session.transformsModel.setInput(QStringLiteral("What is on it twice?"));
             b->bar->submit();
             (void)QTest::qWaitFor([&] { return b->serving.transforms.size() == 1; }, 5000);
             b->serving.gate.notify();
             ScratchpadTransformDetails *details = b->bar->details();
             (void)QTest::qWaitFor([&] { return details->answerCard() != nullptr; }, 5000);
             b->bar->setGeometry(b->window.rect());
             keep_check::Scene scene;
             scene.keep = b;
             scene.root = std::shared_ptr<QWidget>(b, &b->window);
             for (auto *button : details->answerCard()->findChildren<QAbstractButton *>())
                 if (button->text() == QStringLiteral("Copy"))
                     scene.pressed = button;
             scene.focused = scene.pressed;
             scene.selectable = details->answerCard()->textLabel();
             Bar *bar = b.get();
             scene.publish = [bar] {
                 bar->session.editorPort.text = QStringLiteral("Milk, eggs and bread for the week");
                 bar->session.transformsModel.refreshSuggestions(&bar->service, true);
                 (void)QTest::qWaitFor([bar] { return bar->bar->details()->chips().size() == 2; }, 5000);
             };
             return scene;
         }},
    };
    return table;
}

} // namespace

class tst_ScratchpadTransformsBar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The working dots give way to the stop square along the hover motion.
    void progressTurnsIntoStopWithTheHoverMotion()
    {
        using namespace motion_check;
        const Row row{"transform progress", "the pointer enters", QHMotion::ease150(), "the dots and the stop square",
                      QHReducedMotion::Keep, [] {
                          auto *progress = new ScratchpadTransformProgress;
                          Scene scene;
                          scene.root = window(progress, {120, 70});
                          scene.moves = progress;
                          scene.change = [progress] { hoverTracker(progress)->setHovered(true); };
                          return scene;
                      }};
        const QString fault = check(row);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Reached from the keyboard, the stop button shows where the keyboard is: the kit's focus
    // ring round the part a click stops. A click leaves none.
    void progressShowsWhereTheKeyboardIs()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *before = new QLineEdit(&window);
        auto *progress = new ScratchpadTransformProgress(&window);
        layout->addWidget(before);
        layout->addWidget(progress);
        window.resize(120, 80);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QPoint edge(14, 1); // inside the ring's 2-point line, above the breathing dots
        progress->setFocus(Qt::MouseFocusReason);
        QVERIFY(progress->hasFocus());
        const QRgb plain = progress->grab().toImage().pixel(edge);
        before->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_VERIFY(progress->hasFocus());
        QVERIFY(progress->grab().toImage().pixel(edge) != plain);
        QTest::keyClick(progress, Qt::Key_Backtab);
        QTRY_VERIFY(before->hasFocus());
        QCOMPARE(progress->grab().toImage().pixel(edge), plain);
    }

    void unavailableWithoutAnAIService()
    {
        Bar b(false, false);
        QVERIFY(!b.bar->transformsAvailable());
        QVERIFY(!b.bar->field());
        QCOMPARE(b.session.transformsModel.chips().state, ScratchpadTransformsModel::Chips::State::Hidden);
    }

    // A client, but no way to reach the AI service (signed out): nothing is sent and the notice
    // says why and what would enable it.
    void unreachableServiceSaysWhy()
    {
        Session session;
        Service serving;
        ScratchpadAIService service(&serving, {});
        service.setUnreachableReason([] { return QStringLiteral("Sign in to enable: add your access token in Settings › AI Enhancement."); });
        QWidget window;
        auto *bar = new ScratchpadTransformsBar(&session, &service, false, [](const QString &) { return true; }, &window);
        QVERIFY(!bar->transformsAvailable());
        QVERIFY(!bar->field());
        auto *text = bar->findChild<QLabel *>(QStringLiteral("unavailableText"));
        QVERIFY(text);
        QVERIFY(text->text().startsWith(QStringLiteral("Transforms aren’t available. Sign in to enable")));
        QCOMPARE(session.transformsModel.chips().state, ScratchpadTransformsModel::Chips::State::Hidden);
        QVERIFY(!service.canSend());
        QVERIFY(serving.transforms.isEmpty());
    }

    // The notice without a service stands on its style's line of 20, not on its font's 18.
    void theUnavailableNoticeStandsOnItsLine()
    {
        Bar b(false, false);
        auto *text = b.bar->findChild<QLabel *>(QStringLiteral("unavailableText"));
        QVERIFY(text);
        QCOMPARE(text->text(), QStringLiteral("Transforms aren’t available right now."));
        const QMargins margins = text->contentsMargins();
        QCOMPARE(text->sizeHint().height() - margins.top() - margins.bottom(), 20);
    }

    // The notice's sparkles take the look the window has now, not the one it had when the
    // notice was made.
    void theUnavailableIconFollowsTheLook()
    {
        Bar b(false, false);
        QVERIFY(QTest::qWaitForWindowExposed(&b.window));
        QWidget *icon = b.bar->findChild<QWidget *>(QStringLiteral("unavailableIcon"));
        QVERIFY(icon);
        const auto drawn = [icon](QHAppearance look) {
            AppAppearanceAnchor::pinAppearance(icon->window(), look);
            QImage image(icon->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            icon->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        const QImage light = drawn(QHAppearance::light);
        const QImage dark = drawn(QHAppearance::dark);
        QVERIFY(QHColor::neutral600.resolve(QHAppearance::light) != QHColor::neutral600.resolve(QHAppearance::dark));
        QVERIFY(light != dark);
    }

    void returnSendsShiftReturnBreaksEscapeGoesBackToTheNote()
    {
        Bar b(false);
        QTRY_COMPARE(b.session.transformsModel.chips().state, ScratchpadTransformsModel::Chips::State::Loaded);
        QTextEdit *field = b.bar->field();
        QVERIFY(!b.bar->sendButton()->isEnabled()); // blank field
        QTest::keyClicks(field, QStringLiteral("make it a list"));
        QVERIFY(b.bar->sendButton()->isEnabled());
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(field->toPlainText(), QStringLiteral("make it a list\n"));
        QVERIFY(b.serving.transforms.isEmpty());
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(b.noteFocus, 1);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(b.serving.transforms.size(), 1);
        QVERIFY(b.session.transformsModel.isWorking());
        // The progress row stands in for the field; a click on it stops the transform.
        QVERIFY(b.bar->progress()->isVisible());
        QVERIFY(!field->isVisible());
        QTest::mouseClick(b.bar->progress(), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!b.session.transformsModel.isWorking());
        QTRY_VERIFY(field->isVisible());
        b.serving.gate.notify();
    }

    // The stop square shows wherever the pointer is over the row's button: a click anywhere there
    // stops the transform, the far corners included.
    void theStopSquareShowsOnlyWhereAClickStops_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("bottom");
        QTest::newRow("top left") << false << false;
        QTest::newRow("top right") << true << false;
        QTest::newRow("bottom right") << true << true;
    }
    void theStopSquareShowsOnlyWhereAClickStops()
    {
        QFETCH(bool, right);
        QFETCH(bool, bottom);
        Bar b(false);
        b.bar->setGeometry(b.window.rect());
        b.session.transformsModel.setInput(QStringLiteral("shorter"));
        b.bar->submit();
        QTRY_VERIFY(b.bar->progress()->isVisible());
        QAbstractButton *progress = b.bar->progress();
        const QRect area = progress->rect();
        QTest::mouseClick(progress, Qt::LeftButton, {}, QPoint(right ? area.right() : area.left(), bottom ? area.bottom() : area.top()));
        QVERIFY(!b.session.transformsModel.isWorking());
        b.serving.gate.notify();
    }

    // While a transform runs, the row in place of the follow-up field is the stop control's own
    // 28 × 25 frame, 12 in from the bar's edge, with nothing above or below it: the bar is that
    // much lower while it works, in either layout.
    void theProgressRowIsAsHighAsItsFrame_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::newRow("full") << false;
        QTest::newRow("compact") << true;
    }
    void theProgressRowIsAsHighAsItsFrame()
    {
        QFETCH(bool, compact);
        Bar b(compact);
        b.session.transformsModel.setInput(QStringLiteral("shorter"));
        b.bar->submit();
        QTRY_VERIFY(b.bar->progress()->isVisible());
        QWidget *row = b.bar->progress()->parentWidget();
        QCOMPARE(row->sizeHint().height(), 25);
        QCOMPARE(row->minimumSizeHint().height(), 25);
        QCOMPARE(b.bar->progress()->mapTo(b.bar, QPoint(0, 0)).x(), 12);
        // The compact bar holds nothing else while it works.
        if (compact)
            QCOMPARE(b.bar->sizeHint().height(), 25);
        b.serving.gate.notify();
    }

    // The bar turning compact or full under a user typing in it: the keyboard stays in the
    // follow-up field, with its text and caret, both ways.
    void aLayoutChangeKeepsTheFieldsKeyboard()
    {
        Bar b(false);
        b.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&b.window));
        b.bar->field()->setFocus();
        QTest::keyClicks(b.bar->field(), QStringLiteral("shorter please"));
        QTextCursor caret = b.bar->field()->textCursor();
        caret.setPosition(7);
        b.bar->field()->setTextCursor(caret);
        for (const bool compact : {true, false}) {
            b.bar->setCompact(compact);
            QTextEdit *field = b.bar->field();
            QVERIFY(field);
            QCOMPARE(field->toPlainText(), QStringLiteral("shorter please"));
            QVERIFY2(field->hasFocus(), compact ? "compact" : "full");
            QCOMPARE(field->textCursor().position(), 7);
        }
    }

    // Send reached by Tab stays the keyboard's, ring and all, when the bar changes layout under
    // it; reached otherwise it keeps the focus without a ring.
    void aLayoutChangeKeepsSendsKeyboard_data()
    {
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("reached by Tab") << true;
        QTest::newRow("focused without the keyboard") << false;
    }
    void aLayoutChangeKeepsSendsKeyboard()
    {
        QFETCH(bool, byKeyboard);
        Bar b(false);
        b.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&b.window));
        b.session.transformsModel.setInput(QStringLiteral("shorter please"));
        QTRY_VERIFY(b.bar->sendButton()->isEnabled());
        b.bar->sendButton()->setFocus(byKeyboard ? Qt::TabFocusReason : Qt::OtherFocusReason);
        for (const bool compact : {true, false}) {
            b.bar->setCompact(compact);
            auto *send = qobject_cast<QHIconButton *>(b.bar->sendButton());
            QVERIFY(send);
            QVERIFY2(send->hasFocus(), compact ? "compact" : "full");
            QCOMPARE(send->showsFocusRing(), byKeyboard);
        }
    }

    // The field's one line sits level with what stands beside it: the disclosure button in the
    // compact bar, the hint and the send button otherwise.
    void fieldLineIsLevelWithItsNeighbours()
    {
        for (const bool compact : {true, false}) {
            Bar b(compact);
            QTRY_COMPARE(b.session.transformsModel.chips().state, ScratchpadTransformsModel::Chips::State::Loaded);
            QTextEdit *field = b.bar->field();
            const QRect caret = field->cursorRect(QTextCursor(field->document()));
            const double line = field->viewport()->mapTo(b.bar, caret.center()).y() + 0.5;
            QWidget *beside = compact ? b.bar->disclosureButton() : b.bar->sendButton();
            const double centre = beside->mapTo(b.bar, QPoint(0, 0)).y() + beside->height() / 2.0;
            QVERIFY2(std::abs(line - centre) <= 1.5, qPrintable(QStringLiteral("%1: line at %2, beside at %3").arg(compact).arg(line).arg(centre)));
        }
    }

    // The send button's arrow is the 14-point arrow with a 2.5 stroke, not the surrounding 2.
    void theSendArrowHasItsOwnStroke()
    {
        Bar b(false);
        QWidget *send = b.bar->sendButton();
        QHIconButton reference(QHIconName::arrowUp, QStringLiteral("Send"),
                               QHIconButtonStyle{QHIconButtonStyle::Variant::primary, QHIconButtonStyle::Size::sm, false, std::nullopt},
                               &b.window);
        reference.setIconSizeOverride(14);
        env::set(&reference, qhIconStroke, 2.5);
        reference.setEnabled(send->isEnabled());
        reference.setGeometry(QRect(QPoint(0, 0), send->size()));
        reference.hide();
        QCOMPARE(send->grab().toImage(), reference.grab().toImage());
    }

    void sendIsDisabledForAnEmptyOrReadOnlyNote()
    {
        Bar b(false);
        b.session.transformsModel.setInput(QStringLiteral("shorter"));
        QVERIFY(b.bar->sendButton()->isEnabled());
        b.session.editorPort.empty = true;
        b.session.transformsModel.setInput(QStringLiteral("shorter please"));
        QVERIFY(!b.bar->sendButton()->isEnabled());
        b.session.editorPort.empty = false;
        b.session.readOnly = true;
        b.session.transformsModel.setInput(QStringLiteral("shorter"));
        QVERIFY(!b.bar->sendButton()->isEnabled());
    }

    // The field grows with what is typed into it: a line box (18) per line, up to four in the
    // full bar and one in the compact bar, beyond which it scrolls; long text wraps into lines.
    void theFieldGrowsUpToItsLines_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("lines");
        const QString word = QStringLiteral("tomatoes ");
        QTest::newRow("full, one line") << false << QStringLiteral("shorter") << 1;
        QTest::newRow("full, two lines") << false << QStringLiteral("a\nb") << 2;
        QTest::newRow("full, five lines stop at four") << false << QStringLiteral("a\nb\nc\nd\ne") << 4;
        QTest::newRow("full, wrapped") << false << word.repeated(30) << 4;
        QTest::newRow("compact, two lines stay one") << true << QStringLiteral("a\nb") << 1;
    }
    void theFieldGrowsUpToItsLines()
    {
        QFETCH(bool, compact);
        QFETCH(QString, typed);
        QFETCH(int, lines);
        Bar b(compact);
        QTextEdit *field = b.bar->field();
        QVERIFY(QTest::qWaitForWindowExposed(&b.window));
        field->setFocus();
        for (const QString &line : typed.split(u'\n')) {
            if (line != typed.split(u'\n').first())
                QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
            QTest::keyClicks(field, line);
        }
        QCOMPARE(field->height(), lines * 18 + 6);
        // Each line stands on its box of 18, not on the font's own spacing: four lines fill the
        // field that four line boxes made.
        (void)field->document()->documentLayout()->documentSize();
        QList<double> tops;
        for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next())
            for (int i = 0; i < block.layout()->lineCount(); ++i)
                tops << block.layout()->position().y() + block.layout()->lineAt(i).y();
        // The first line's letters stand at the top, where the placeholder's do.
        QCOMPARE(tops.value(0, -1), 0.0);
        for (int k = 1; k < tops.size(); ++k)
            QCOMPARE(tops[k] - tops[0], 18.0 * k);
    }

    // The field's height follows the lines its text wraps into at the bar's width: a window made
    // narrower gives a long instruction more lines, one made wider gives the room back.
    void theFieldRefitsWhenTheBarChangesWidth()
    {
        Bar b(false);
        QTextEdit *field = b.bar->field();
        QVERIFY(QTest::qWaitForWindowExposed(&b.window));
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("tomatoes ").repeated(4));
        QCOMPARE(field->height(), 1 * 18 + 6);

        b.window.resize(300, 420);
        b.bar->setGeometry(0, 300, 300, 120);
        QTRY_COMPARE(field->height(), 2 * 18 + 6);

        b.window.resize(900, 420);
        b.bar->setGeometry(0, 300, 900, 120);
        QTRY_COMPARE(field->height(), 1 * 18 + 6);
    }

    // Past its lines the field scrolls under the design kit's thin bar, as the other text areas
    // do, not beside a stock scroll bar that would take a compact field's one line.
    void aFullFieldScrollsUnderTheKitsBar_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::newRow("compact") << true;
        QTest::newRow("full") << false;
    }
    void aFullFieldScrollsUnderTheKitsBar()
    {
        QFETCH(bool, compact);
        Bar b(compact);
        QTextEdit *field = b.bar->field();
        QVERIFY(QTest::qWaitForWindowExposed(&b.window));
        field->setFocus();
        for (int line = 0; line < 6; ++line) {
            if (line > 0)
                QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
            QTest::keyClicks(field, QStringLiteral("line %1").arg(line));
        }
        auto *bar = field->findChild<QHScrollBar *>();
        QVERIFY(bar);
        QTRY_VERIFY(bar->isVisible());
        QVERIFY(!field->verticalScrollBar()->isVisible());
        // The caret's line stays in view.
        QVERIFY(field->viewport()->rect().contains(field->cursorRect().center()));
    }

    // Details taller than the popover's card scroll under the kit's thin bar too.
    void aTallPopoverScrollsUnderTheKitsBar()
    {
        QWidget window;
        window.resize(500, 420);
        auto *anchor = new QWidget(&window);
        anchor->setGeometry(12, 380, 80, 24);
        auto *content = new QWidget;
        content->setMinimumHeight(2000);
        auto *layer = new ScratchpadDisclosureLayer(&window, anchor, content, [] {});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *scroll = layer->findChild<QScrollArea *>();
        QVERIFY(scroll);
        auto *bar = scroll->findChild<QHScrollBar *>();
        QVERIFY(bar);
        QTRY_VERIFY(bar->isVisible());
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
    }

    // The popover stands on its button wherever the button goes without the window changing size:
    // the note beside an opening rail moves the bar sideways, a follow-up growing to a second
    // line lifts the button.
    void thePopoverFollowsItsButton_data()
    {
        QTest::addColumn<QPoint>("holderAt"); // where the bar's holder goes in the window
        QTest::addColumn<QPoint>("buttonAt"); // where the button goes in the holder
        QTest::addColumn<QRectF>("card");
        QTest::newRow("the holder moves sideways") << QPoint(100, 0) << QPoint(12, 380) << QRectF(112, 252, 236, 124);
        QTest::newRow("the button rises in it") << QPoint(0, 0) << QPoint(12, 300) << QRectF(12, 172, 236, 124);
    }
    void thePopoverFollowsItsButton()
    {
        QFETCH(QPoint, holderAt);
        QFETCH(QPoint, buttonAt);
        QFETCH(QRectF, card);
        QWidget window;
        window.resize(500, 420);
        auto *holder = new QWidget(&window);
        holder->setGeometry(0, 0, 500, 420);
        auto *button = new QWidget(holder);
        button->setGeometry(12, 380, 80, 24);
        auto *layer = new ScratchpadDisclosureLayer(&window, button, new QWidget, [] {});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(layer->cardFrame(), QRectF(12, 252, 236, 124));
        holder->move(holderAt);
        button->move(buttonAt);
        QCOMPARE(layer->cardFrame(), card);
        // Clicks in the band above the button's new top edge still close it; the button's own
        // row takes its clicks.
        QVERIFY(layer->mask().contains(QPoint(card.toRect().right() + 20, holderAt.y() + buttonAt.y() - 2)));
        QVERIFY(!layer->mask().contains(QPoint(card.toRect().right() + 20, holderAt.y() + buttonAt.y() + 2)));
    }

    // A window that draws its own shadow keeps a clear room around its outline: the card stays
    // 8 inside the outline, not the room, or it would hang past the window's edge where no
    // click reaches it. The button sits at the outline's right, which pushes the card left.
    void thePopoverStaysInsideTheWindowsOutline()
    {
        QWidget window;
        window.setContentsMargins(19, 9, 19, 29);
        window.resize(338, 238);
        auto *button = new QWidget(&window);
        button->setGeometry(223, 173, 80, 24);
        auto *layer = new ScratchpadDisclosureLayer(&window, button, new QWidget, [] {});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRectF outline(window.contentsRect());
        const QRectF card = layer->cardFrame();
        QVERIFY2(card.left() >= outline.left() + 8 && card.right() <= outline.right() - 8 &&
                     card.top() >= outline.top() + 8 && card.bottom() <= outline.bottom() - 8,
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(card.x()).arg(card.y()).arg(card.width()).arg(card.height())));
        // The card is where its clicks land.
        QWidget *hit = window.childAt(card.center().toPoint());
        QVERIFY(hit && layer->isAncestorOf(hit));
    }

    // The card's shadow falls inside the window's rounded outline, never into the room around
    // it that the window's own shadow takes: a card in the outline's bottom right corner (its
    // shadow reaches 19 sideways and 29 below, the card stands 8 inside) leaves every pixel past
    // the outline clear.
    void theCardsShadowStaysInsideTheWindowsOutline()
    {
        QWidget window;
        window.setAttribute(Qt::WA_TranslucentBackground);
        window.setContentsMargins(19, 9, 19, 29);
        window.resize(338, 338);
        auto *button = new QWidget(&window);
        button->setGeometry(242, 149, 80, 24); // the card goes below it, pushed left
        auto *layer = new ScratchpadDisclosureLayer(&window, button, new QWidget, [] {});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRectF outline(window.contentsRect());
        const QRectF card = layer->cardFrame();
        QCOMPARE(card.bottom(), outline.bottom() - 8);
        QCOMPARE(card.right(), outline.right() - 8);
        // A pixel past the outline by more than the edge's antialiasing.
        const QPainterPath inside = QHShapeTokens::roundedRect(outline.adjusted(-1, -1, 1, 1), 13);
        const QImage picture = window.grab().toImage();
        const qreal ratio = picture.devicePixelRatio();
        int shadowed = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (!inside.contains(QPointF(x + 0.5, y + 0.5) / ratio) && qAlpha(picture.pixel(x, y)) != 0)
                    ++shadowed;
            }
        }
        QCOMPARE(shadowed, 0);
        // The shadow is there, inside: just below the card.
        QVERIFY(qAlpha(picture.pixel((card.center() * ratio).toPoint().x(), int((card.bottom() + 4) * ratio))) != 0);
    }

    // The field and Send follow the note as it changes under them: Send enables once the note
    // it would rewrite gets text, and goes off with the field once the note may no longer change.
    void sendAndTheFieldFollowTheNote()
    {
        Bar b(false);
        b.session.editorPort.empty = true;
        b.session.transformsModel.setInput(QStringLiteral("shorter"));
        QVERIFY(!b.bar->sendButton()->isEnabled());
        b.session.editorPort.empty = false;
        Q_EMIT b.session.contentChanged();
        QVERIFY(b.bar->sendButton()->isEnabled());
        b.session.readOnly = true;
        Q_EMIT b.session.contentChanged();
        QVERIFY(!b.bar->sendButton()->isEnabled());
        QVERIFY(!b.bar->field()->isEnabled());
        b.session.readOnly = false;
        Q_EMIT b.session.contentChanged();
        QVERIFY(b.bar->sendButton()->isEnabled());
        QVERIFY(b.bar->field()->isEnabled());
    }

    // The chips and the answer's Insert follow the note as well: once it may no longer change
    // (its deletion pending, say) no chip can run and there is nothing to insert, while Copy and
    // Close stay; they come back when the note may change again.
    void theDetailsFollowTheNotesEditability()
    {
        Bar b(false);
        b.serving.answer = QStringLiteral("Milk is on the list twice.");
        b.session.transformsModel.setInput(QStringLiteral("What is on it twice?"));
        b.bar->submit();
        QTRY_COMPARE(b.serving.transforms.size(), 1);
        b.serving.gate.notify();
        ScratchpadTransformDetails *details = b.bar->details();
        QTRY_VERIFY(details->answerCard());
        b.session.editorPort.text = QStringLiteral("Milk, eggs and bread for the week");
        b.session.transformsModel.refreshSuggestions(&b.service, true);
        QTRY_COMPARE(details->chips().size(), 2);
        QVERIFY(details->answerCard()->insertButton());

        const auto chipsEnabled = [details] {
            const QList<QAbstractButton *> chips = details->chips();
            return std::all_of(chips.cbegin(), chips.cend(), [](QAbstractButton *c) { return c->isEnabled(); });
        };
        const auto chipsDisabled = [details] {
            const QList<QAbstractButton *> chips = details->chips();
            return std::none_of(chips.cbegin(), chips.cend(), [](QAbstractButton *c) { return c->isEnabled(); });
        };
        b.session.readOnly = true;
        Q_EMIT b.session.contentChanged();
        QTRY_VERIFY(!details->answerCard()->insertButton());
        QVERIFY(chipsDisabled());
        QVERIFY(details->refreshButton()->isEnabled());

        b.session.readOnly = false;
        Q_EMIT b.session.contentChanged();
        QTRY_VERIFY(details->answerCard()->insertButton());
        QVERIFY(chipsEnabled());
    }

    // "Copied to clipboard" only for a copy the clipboard took.
    void copyIsConfirmedOnceTheClipboardTookIt()
    {
        Bar b(false);
        b.bar->copy(QStringLiteral("An answer"));
        QCOMPARE(b.copies, QStringList{QStringLiteral("An answer")});
        QCOMPARE(b.notices, QStringList{QStringLiteral("Copied to clipboard")});
        b.clipboardTakes = false;
        b.bar->copy(QStringLiteral("Another answer"));
        QCOMPARE(b.copies.size(), 2);
        QCOMPARE(b.notices.size(), 1);
    }

    // The tab shows another note (the switch hid the chips of the one before): the bar asks for
    // the new note's suggestions.
    void anotherNoteInTheTabGetsItsOwnSuggestions()
    {
        Bar b(false);
        QTRY_COMPARE(b.session.transformsModel.chips().state, ScratchpadTransformsModel::Chips::State::Loaded);
        QVERIFY(b.serving.suggestedFor.isEmpty()); // a two-word note gets the starters
        b.session.transformsModel.reset();
        b.session.editorPort.text = QStringLiteral("Call the plumber about the leak under the sink");
        Q_EMIT b.session.noteChanged();
        QTRY_COMPARE(b.session.transformsModel.chips().state, ScratchpadTransformsModel::Chips::State::Loaded);
        QCOMPARE(b.serving.suggestedFor.size(), 1);
        QVERIFY(b.serving.suggestedFor.first().contains(QStringLiteral("plumber")));
        QCOMPARE(b.session.transformsModel.chips().suggestions.first().label, QStringLiteral("Summarize"));
    }

    void compactPopover()
    {
        Bar b(true);
        QTextEdit *field = b.bar->field();
        QCOMPARE(field->placeholderText(), QStringLiteral("Ask"));
        QTRY_VERIFY(b.bar->disclosureButton()->isVisible());
        QTest::mouseClick(b.bar->disclosureButton(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(b.bar->showsDetails());
        QVERIFY(b.bar->popover());
        // Above the button, 8 from the window's left edge at least.
        const QRectF card = b.bar->popover()->cardFrame();
        QVERIFY(card.bottom() <= b.bar->mapTo(&b.window, b.bar->disclosureButton()->pos()).y() - 4 + 1);
        QVERIFY(card.left() >= 8);
        // Only the band above the button and the card take clicks: the bar just under the
        // button's top edge, within reach of the card's shadow, is not the popover's.
        const int anchorTop = b.bar->disclosureButton()->mapTo(&b.window, QPoint(0, 0)).y();
        for (const int x : {b.bar->field()->mapTo(&b.window, QPoint(4, 0)).x(), int(card.right()) + 6}) {
            QWidget *hit = b.window.childAt(QPoint(x, anchorTop + 4));
            QVERIFY2(hit && (hit == b.bar || b.bar->isAncestorOf(hit)), qPrintable(QString::number(x)));
        }
        // Escape inside closes it.
        QTest::keyClick(b.bar->popover(), Qt::Key_Escape);
        QVERIFY(!b.bar->showsDetails());
        QTRY_VERIFY(!b.bar->popover());
        // Starting a transform closes it; leaving compact layout closes it.
        b.bar->setShowsDetails(true);
        b.session.transformsModel.setInput(QStringLiteral("shorter"));
        b.bar->submit();
        QTRY_VERIFY(!b.bar->showsDetails());
        b.session.transformsModel.cancelTransform();
        b.serving.gate.notify();
        b.bar->setShowsDetails(true);
        b.bar->setCompact(false);
        QVERIFY(!b.bar->showsDetails());
        QVERIFY(b.bar->details());
    }

    // An answer arriving in the compact bar opens the popover by itself, standing on its button,
    // also when the button appears only with the answer (no suggestions for a long note).
    void anAnswerOpensTheCompactPopoverOnItsButton_data()
    {
        QTest::addColumn<bool>("suggestionsShown");
        QTest::newRow("suggestions shown") << true;
        QTest::newRow("no suggestions: the button comes with the answer") << false;
    }

    void anAnswerOpensTheCompactPopoverOnItsButton()
    {
        QFETCH(bool, suggestionsShown);
        Bar b(true);
        QTRY_VERIFY(b.bar->disclosureButton()->isVisible());
        if (!suggestionsShown) {
            b.session.transformsModel.hideSuggestions();
            QTRY_VERIFY(!b.bar->disclosureButton()->isVisible());
        }
        QVERIFY(!b.bar->showsDetails());
        b.serving.answer = QStringLiteral("Only milk.");
        b.session.transformsModel.setInput(QStringLiteral("What is on it?"));
        b.bar->submit();
        QTRY_COMPARE(b.serving.transforms.size(), 1);
        b.serving.gate.notify();
        QTRY_VERIFY(b.bar->popover());
        QVERIFY(b.bar->showsDetails());
        QWidget *button = b.bar->disclosureButton();
        QTRY_VERIFY(button->isVisible());
        QCOMPARE(button->property("text").toString(), QStringLiteral("Answer"));
        // The card stands 4 above the button, at its left, once the row has laid the button out.
        const auto onButton = [&b, button] {
            const QPoint top = button->mapTo(&b.window, QPoint(0, 0));
            const QRectF card = b.bar->popover()->cardFrame();
            return std::abs(card.bottom() + 1 - (top.y() - 4)) <= 1 && int(card.left()) == std::max(top.x(), 8);
        };
        QTRY_VERIFY(onButton());
    }

    // The compact bar's Suggestions button takes the keyboard: reached by it, it wears the kit's
    // focus ring round its capsule; focused by a click it shows none, and the ring goes with the
    // focus.
    void theDisclosureShowsWhereTheKeyboardIs()
    {
        Bar b(true);
        b.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&b.window));
        QWidget *button = b.bar->disclosureButton();
        QTRY_VERIFY(button->isVisible());
        const QPoint edge(1, button->height() / 2); // inside the ring's 2-point line
        const QRgb plain = button->grab().toImage().pixel(edge);
        button->setFocus(Qt::MouseFocusReason);
        QVERIFY(button->hasFocus());
        QCOMPARE(button->grab().toImage().pixel(edge), plain);
        b.window.setFocus(Qt::MouseFocusReason);
        button->setFocus(Qt::TabFocusReason);
        QVERIFY(button->hasFocus());
        QVERIFY(button->grab().toImage().pixel(edge) != plain);
        button->clearFocus();
        QCOMPARE(button->grab().toImage().pixel(edge), plain);
    }

    // Close and Insert on the answer card end the answer; in the compact bar's popover they also
    // close the popover (the button then says "Suggestions" again).
    void theAnswersCloseAndInsertEndIt_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("button");
        QTest::newRow("popover, Close") << true << "Close";
        QTest::newRow("popover, Insert") << true << "Insert";
        QTest::newRow("full bar, Close") << false << "Close";
        QTest::newRow("full bar, Insert") << false << "Insert";
    }

    void theAnswersCloseAndInsertEndIt()
    {
        QFETCH(bool, compact);
        QFETCH(QString, button);
        Bar b(compact);
        QVERIFY(b.answered(compact));
        QAbstractButton *pressed = b.answerButton(compact, button);
        QVERIFY(pressed);
        QTest::mouseClick(pressed, Qt::LeftButton, {}, pressed->rect().center());
        QTRY_VERIFY(!b.session.transformsModel.answer());
        if (compact) {
            QTRY_VERIFY(!b.bar->popover());
            QVERIFY(!b.bar->showsDetails());
            QCOMPARE(b.bar->disclosureButton()->property("text").toString(), QStringLiteral("Suggestions"));
        } else {
            QTRY_VERIFY(!b.bar->details()->answerCard());
        }
    }

    // Close or Insert pressed from the keyboard ends the answer, and its card goes with the key
    // on it: the keyboard goes on in the follow-up field, where the next question is typed (in
    // the compact bar too, whose popover closes), not nowhere. A read-only note has no field to
    // type in: Close gives the keyboard back to the note.
    void theAnswersButtonsHandTheKeyboardToTheField_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("popover, Close") << true << "Close" << false;
        QTest::newRow("popover, Insert") << true << "Insert" << false;
        QTest::newRow("full bar, Close") << false << "Close" << false;
        QTest::newRow("full bar, Insert") << false << "Insert" << false;
        QTest::newRow("read-only note, Close") << false << "Close" << true;
    }

    void theAnswersButtonsHandTheKeyboardToTheField()
    {
        QFETCH(bool, compact);
        QFETCH(QString, button);
        QFETCH(bool, readOnly);
        Bar b(compact);
        // The note's text, which takes the keyboard when the bar gives it back.
        auto *note = new QLineEdit(&b.window);
        note->setGeometry(0, 0, 200, 30);
        note->show();
        b.bar->focusNote = [&b, note] {
            ++b.noteFocus;
            note->setFocus(Qt::OtherFocusReason);
        };
        b.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&b.window));
        QVERIFY(b.answered(compact));
        if (readOnly) {
            b.session.readOnly = true;
            Q_EMIT b.session.contentChanged();
            QTRY_VERIFY(!b.bar->field()->isEnabled());
        }
        QAbstractButton *pressed = b.answerButton(compact, button);
        QVERIFY(pressed);
        pressed->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pressed, Qt::Key_Space);
        QTRY_VERIFY(!b.session.transformsModel.answer());
        QTRY_VERIFY(compact ? !b.bar->popover() : !b.bar->details()->answerCard());
        if (readOnly) {
            QCOMPARE(b.noteFocus, 1);
            QCOMPARE(QApplication::focusWidget(), note);
        } else {
            QCOMPARE(QApplication::focusWidget(), b.bar->field());
            QCOMPARE(b.noteFocus, 0);
        }
    }

    // The chevron tells sighted users whether the popover is open; a screen reader hears the
    // same as the button's expanded state, however the popover opens or closes (a click, Escape
    // inside it, the bar itself, a transform starting).
    void theDisclosureIsHeardOpenOrClosed()
    {
        Bar b(true);
        QTRY_VERIFY(b.bar->disclosureButton()->isVisible());
        QWidget *disclosure = b.bar->disclosureButton();
        const auto heard = [disclosure] { return QAccessible::queryAccessibleInterface(disclosure)->state(); };
        const auto heardOpen = [&heard](bool open) {
            const QAccessible::State s = heard();
            return s.expandable && s.expanded == open && s.collapsed == !open;
        };
        QVERIFY(heardOpen(false));

        QTest::mouseClick(disclosure, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(b.bar->showsDetails());
        QVERIFY(heardOpen(true));

        QTest::keyClick(b.bar->popover(), Qt::Key_Escape);
        QVERIFY(!b.bar->showsDetails());
        QVERIFY(heardOpen(false));

        b.bar->setShowsDetails(true);
        QVERIFY(heardOpen(true));
        b.session.transformsModel.setInput(QStringLiteral("shorter"));
        b.bar->submit();
        QTRY_VERIFY(!b.bar->showsDetails());
        QVERIFY(heardOpen(false));
        b.session.transformsModel.cancelTransform();
        b.serving.gate.notify();
    }

    // Sent with Return, a question takes the keyboard along: to Stop while the transform runs
    // (the field stands aside), back to the field once the answer is in.
    void theKeyboardFollowsATransform()
    {
        Bar b(false);
        b.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&b.window));
        QTextEdit *field = b.bar->field();
        field->setFocus(Qt::TabFocusReason);
        b.serving.answer = QStringLiteral("Only milk.");
        QTest::keyClicks(field, QStringLiteral("What is on it?"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(b.serving.transforms.size(), 1);
        QCOMPARE(QApplication::focusWidget(), b.bar->progress());
        b.serving.gate.notify();
        QTRY_VERIFY(b.bar->details()->answerCard());
        QVERIFY(field->isVisible());
        QCOMPARE(QApplication::focusWidget(), field);
    }

    // Escape is the window's key to stop a running transform, wherever the keyboard is in it
    // (here the note beside the bar), and the keyboard stays there.
    void escapeInTheWindowStopsATransform()
    {
        Bar b(false);
        auto *note = new QPlainTextEdit(&b.window);
        note->setGeometry(0, 0, 500, 200);
        note->show();
        b.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&b.window));
        note->setFocus(Qt::MouseFocusReason);
        b.session.transformsModel.setInput(QStringLiteral("shorter"));
        b.bar->submit();
        QTRY_COMPARE(b.serving.transforms.size(), 1);
        QVERIFY(b.session.transformsModel.isWorking());
        QTRY_VERIFY(b.bar->progress()->isVisible());
        QTest::keyClick(note, Qt::Key_Escape);
        QVERIFY(!b.session.transformsModel.isWorking());
        QCOMPARE(QApplication::focusWidget(), note);
        b.serving.gate.notify();
    }

    // Space on a control the details then disable (a chip starting a transform, Get new
    // suggestions while they load): the keyboard waits on a shown control, Stop or the follow-up
    // field, and comes back to the same control once it is enabled again.
    void theKeyboardWaitsWhileItsControlIsDisabled_data()
    {
        QTest::addColumn<bool>("chip");
        QTest::newRow("a chip starts a transform") << true;
        QTest::newRow("Get new suggestions loads them") << false;
    }
    void theKeyboardWaitsWhileItsControlIsDisabled()
    {
        QFETCH(bool, chip);
        Bar b(false);
        ScratchpadTransformDetails *details = b.bar->details();
        b.bar->setGeometry(b.window.rect());
        QTRY_COMPARE(details->chips().size(), 3);
        b.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&b.window));
        QPointer<QAbstractButton> control = chip ? details->chips().first() : details->refreshButton();
        b.serving.answer = QStringLiteral("Milk, in short.");
        b.serving.holdSuggestions = !chip;
        b.session.editorPort.text = QStringLiteral("Milk, eggs and bread for the week"); // asks the service
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(control, Qt::Key_Space);
        QWidget *standIn = chip ? static_cast<QWidget *>(b.bar->progress()) : b.bar->field();
        QTRY_VERIFY(control && !control->isEnabled());
        QVERIFY(standIn->isVisible());
        QCOMPARE(QApplication::focusWidget(), standIn);
        if (chip)
            b.serving.gate.notify();
        else
            b.serving.suggestGate.notify();
        QTRY_VERIFY(control && control->isEnabled());
        QCOMPARE(QApplication::focusWidget(), control.data());
    }

    // Send or a chip pressed from the keyboard hands Stop the keyboard's focus ring, and the chip
    // has it back once the answer is in; pressed with the pointer, neither wears one.
    void stopWearsTheRingOfTheKeyboardThatStarted_data()
    {
        QTest::addColumn<bool>("chip");
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("Send reached by Tab, pressed with Space") << false << true;
        QTest::newRow("Send clicked from the field") << false << false;
        QTest::newRow("a chip reached by Tab, pressed with Space") << true << true;
        QTest::newRow("a chip clicked") << true << false;
    }
    void stopWearsTheRingOfTheKeyboardThatStarted()
    {
        QFETCH(bool, chip);
        QFETCH(bool, byKeyboard);
        Bar b(false);
        ScratchpadTransformDetails *details = b.bar->details();
        b.bar->setGeometry(b.window.rect());
        QTRY_COMPARE(details->chips().size(), 3);
        b.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&b.window));
        b.serving.answer = QStringLiteral("Milk, in short.");
        b.session.editorPort.text = QStringLiteral("Milk, eggs and bread for the week");
        QPointer<QAbstractButton> control;
        if (chip) {
            control = details->chips().first();
            control->setFocus(byKeyboard ? Qt::TabFocusReason : Qt::MouseFocusReason);
        } else {
            b.session.transformsModel.setInput(QStringLiteral("What is on it?"));
            control = qobject_cast<QAbstractButton *>(b.bar->sendButton());
            QTRY_VERIFY(control->isEnabled());
            if (byKeyboard)
                control->setFocus(Qt::TabFocusReason);
            else
                b.bar->field()->setFocus(Qt::MouseFocusReason);
        }
        if (byKeyboard)
            QTest::keyClick(control, Qt::Key_Space);
        else
            QTest::mouseClick(control, Qt::LeftButton);
        QTRY_COMPARE(b.serving.transforms.size(), 1);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(b.bar->progress()));
        QCOMPARE(b.bar->progress()->showsFocusRing(), byKeyboard);
        b.serving.gate.notify();
        QTRY_VERIFY(!b.session.transformsModel.isWorking());
        if (chip) {
            QTRY_VERIFY(control && control->isEnabled());
            QCOMPARE(QApplication::focusWidget(), control.data());
            QCOMPARE(qobject_cast<QHChip *>(control.data())->showsFocusRing(), byKeyboard);
        } else {
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(b.bar->field()));
        }
    }

    // In the compact bar a chip's popover closes as its transform starts: the keyboard goes to
    // Stop, and to the follow-up field once the answer is in (the popover's chips are new ones).
    void aChipInThePopoverHandsTheKeyboardToStop()
    {
        Bar b(true);
        b.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&b.window));
        QTRY_VERIFY(b.bar->disclosureButton()->isVisible());
        b.bar->setShowsDetails(true);
        QVERIFY(b.bar->popover());
        auto *details = b.bar->popover()->findChild<ScratchpadTransformDetails *>();
        QTRY_COMPARE(details->chips().size(), 3);
        QAbstractButton *chip = details->chips().first();
        chip->setFocus(Qt::TabFocusReason);
        b.serving.answer = QStringLiteral("Milk, in short.");
        QTest::keyClick(chip, Qt::Key_Space);
        QTRY_COMPARE(b.serving.transforms.size(), 1);
        QTRY_VERIFY(!b.bar->popover());
        QVERIFY(b.bar->progress()->isVisible());
        QCOMPARE(QApplication::focusWidget(), b.bar->progress());
        b.serving.gate.notify();
        QTRY_VERIFY(b.bar->field()->isVisible());
        QCOMPARE(QApplication::focusWidget(), b.bar->field());
    }

    // Inside the compact bar's popover, Get new suggestions pressed from the keyboard keeps the
    // keyboard in the popover while they load, and has it back once they are in.
    void theKeyboardWaitsInThePopoverWhileSuggestionsLoad()
    {
        Bar b(true);
        b.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&b.window));
        QTRY_VERIFY(b.bar->disclosureButton()->isVisible());
        b.bar->setShowsDetails(true);
        QPointer<QWidget> popover = b.bar->popover();
        QVERIFY(popover);
        auto *details = popover->findChild<ScratchpadTransformDetails *>();
        QTRY_COMPARE(details->chips().size(), 3);
        QPointer<QAbstractButton> refresh = details->refreshButton();
        b.serving.holdSuggestions = true;
        b.session.editorPort.text = QStringLiteral("Milk, eggs and bread for the week"); // asks the service
        refresh->setFocus(Qt::TabFocusReason);
        QTest::keyClick(refresh, Qt::Key_Space);
        QTRY_VERIFY(refresh && !refresh->isEnabled());
        QVERIFY(popover);
        QWidget *focused = QApplication::focusWidget();
        QVERIFY2(focused && details->isAncestorOf(focused) && focused->isVisible(),
                 focused ? focused->metaObject()->className() : "nothing");
        b.serving.suggestGate.notify();
        QTRY_VERIFY(refresh && refresh->isEnabled());
        QVERIFY(popover);
        QCOMPARE(QApplication::focusWidget(), refresh.data());
    }

    // The field shows the model's input: a question answered clears it (the field then sends
    // nothing), and so does another note in the tab.
    void theFieldFollowsTheInput()
    {
        Bar b(false);
        QTextEdit *field = b.bar->field();
        b.serving.answer = QStringLiteral("Only milk.");
        QTest::keyClicks(field, QStringLiteral("What is on it?"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(b.serving.transforms.size(), 1);
        b.serving.gate.notify();
        QTRY_VERIFY(b.bar->details()->answerCard());
        QCOMPARE(field->toPlainText(), QString());
        QVERIFY(!b.bar->sendButton()->isEnabled());
        b.session.transformsModel.setInput(QStringLiteral("shorter"));
        QCOMPARE(field->toPlainText(), QStringLiteral("shorter"));
        QTest::keyClicks(field, QStringLiteral("!"));
        QCOMPARE(b.session.transformsModel.input(), QStringLiteral("shorter!"));
        b.session.transformsModel.reset();
        QCOMPARE(field->toPlainText(), QString());
    }

    // A transform running and answering under a still pointer: the chips dim and come back, the
    // one under the pointer the same chip with its hover.
    void aTransformKeepsTheChipUnderThePointer()
    {
        Bar b(false);
        b.bar->setGeometry(b.window.rect());
        ScratchpadTransformDetails *details = b.bar->details();
        QTRY_COMPARE(details->chips().size(), 3);
        QPointer<QAbstractButton> chip = details->chips().first();
        QVERIFY(QTest::qWaitForWindowExposed(&b.window));
        // The pointer itself moves (the display's own crossings would undo a synthetic move), to
        // where the chip is once the window has settled.
        QVERIFY(processEventsUntil(
            [&] {
                const QPoint over = chip->mapToGlobal(chip->rect().center());
                if (QCursor::pos() != over)
                    QCursor::setPos(over);
                return chip->underMouse();
            },
            5000));
        b.serving.answer = QStringLiteral("Only milk.");
        b.session.transformsModel.setInput(QStringLiteral("What is on it?"));
        b.bar->submit();
        QTRY_VERIFY(!details->chips().first()->isEnabled());
        b.serving.gate.notify();
        QTRY_VERIFY(details->answerCard() && details->chips().first()->isEnabled());
        QCOMPARE(details->chips().first(), chip.data());
        QVERIFY(chip->underMouse());
    }

    // The details follow the model in place: new suggestions arriving under an answer keep the
    // answer card the user holds (the focus or a press on Copy, a selection in its text), and
    // "Get new suggestions" keeps the keyboard across its own click.
    void theDetailsKeepWhatTheUserHolds_data()
    {
        QTest::addColumn<QString>("held");
        QTest::newRow("Copy focused") << QStringLiteral("focus");
        QTest::newRow("Copy pressed") << QStringLiteral("press");
        QTest::newRow("the answer's text selected") << QStringLiteral("selection");
        QTest::newRow("Get new suggestions pressed with Space") << QStringLiteral("refresh");
    }
    void theDetailsKeepWhatTheUserHolds()
    {
        QFETCH(QString, held);
        Bar b(false);
        QTRY_COMPARE(b.session.transformsModel.chips().state, ScratchpadTransformsModel::Chips::State::Loaded);
        b.serving.answer = QStringLiteral("Milk is on the list twice.");
        b.session.transformsModel.setInput(QStringLiteral("What is on it twice?"));
        b.bar->submit();
        QTRY_COMPARE(b.serving.transforms.size(), 1);
        b.serving.gate.notify();
        ScratchpadTransformDetails *details = b.bar->details();
        QTRY_VERIFY(details->answerCard() && details->chips().size() == 3);
        b.bar->setGeometry(b.window.rect()); // room for the chips and the card
        b.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&b.window));
        const auto chipTexts = [details] {
            QStringList texts;
            for (QAbstractButton *chip : details->chips())
                texts << chip->text();
            return texts;
        };
        const QStringList before = chipTexts();
        QPointer<ScratchpadAnswerCard> card = details->answerCard();
        QPointer<QAbstractButton> copy;
        for (auto *button : card->findChildren<QAbstractButton *>())
            if (button->text() == QStringLiteral("Copy"))
                copy = button;
        QVERIFY(copy);
        QPointer<QAbstractButton> refresh = details->refreshButton();
        QLabel *text = card->textLabel();

        if (held == QLatin1String("refresh")) {
            refresh->setFocus(Qt::TabFocusReason);
            QTest::keyClick(refresh, Qt::Key_Space);
        } else {
            if (held == QLatin1String("focus"))
                copy->setFocus(Qt::TabFocusReason);
            else if (held == QLatin1String("press"))
                QTest::mousePress(copy, Qt::LeftButton, {}, QPoint(4, 4));
            else
                text->setSelection(0, 4);
            b.session.transformsModel.refreshSuggestions(&b.service, true);
        }
        QTRY_VERIFY(chipTexts() != before);
        QVERIFY(card && copy && refresh);
        QCOMPARE(details->answerCard(), card.data());
        QCOMPARE(details->refreshButton(), refresh.data());
        if (held == QLatin1String("refresh")) {
            QCOMPARE(QApplication::focusWidget(), refresh.data());
        } else if (held == QLatin1String("focus")) {
            QCOMPARE(QApplication::focusWidget(), copy.data());
        } else if (held == QLatin1String("press")) {
            QTest::mouseRelease(copy, Qt::LeftButton, {}, QPoint(4, 4));
            QCOMPARE(b.copies, QStringList{*b.serving.answer});
        } else {
            QCOMPARE(card->textLabel()->selectedText(), QStringLiteral("Milk"));
        }
    }

    // Last: its presses leave the pointer over where the other tests' chips stand.
    void keeping_data() { keep_check::addRows(barKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(barKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

QTEST_MAIN(tst_ScratchpadTransformsBar)
#include "tst_ScratchpadTransformsBar.moc"
