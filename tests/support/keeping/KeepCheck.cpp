#include "keeping/KeepCheck.h"

#include "sentinel/Sentinel.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QVBoxLayout>

#include <optional>

namespace qh::keep_check {

namespace {

void flush()
{
    // The change's queued work and the deletions it asked for, as the event loop would run them.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Selects the whole text; what is selected, or none for a widget that holds no text.
std::optional<QString> select(QWidget *widget)
{
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        // A rich text is selected by its characters, not its markup.
        const bool rich = label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        const QString plain = rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
        label->setSelection(0, int(plain.size()));
        return label->selectedText();
    }
    if (auto *line = qobject_cast<QLineEdit *>(widget)) {
        line->selectAll();
        return line->selectedText();
    }
    if (auto *edit = qobject_cast<QTextEdit *>(widget)) {
        edit->selectAll();
        return edit->textCursor().selectedText();
    }
    if (auto *edit = qobject_cast<QPlainTextEdit *>(widget)) {
        edit->selectAll();
        return edit->textCursor().selectedText();
    }
    return std::nullopt;
}

std::optional<QString> selected(QWidget *widget)
{
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->selectedText();
    if (auto *line = qobject_cast<QLineEdit *>(widget))
        return line->selectedText();
    if (auto *edit = qobject_cast<QTextEdit *>(widget))
        return edit->textCursor().selectedText();
    if (auto *edit = qobject_cast<QPlainTextEdit *>(widget))
        return edit->textCursor().selectedText();
    return std::nullopt;
}

const char *nameOf(Hold hold)
{
    switch (hold) {
    case Hold::Press: return "press";
    case Hold::Menu: return "menu";
    case Hold::Focus: return "focus";
    case Hold::Selection: return "selection";
    }
    return "";
}

} // namespace

QString check(const Row &row, Hold hold)
{
    const Scene scene = row.scene();
    const QString at = QStringLiteral("%1, %2: ").arg(QLatin1String(nameOf(hold)), QLatin1String(row.change));
    if (!scene.root || !scene.publish)
        return at + QStringLiteral("the scene has no shown window or no change");
    switch (hold) {
    case Hold::Press: {
        if (!scene.pressed)
            return {};
        QPointer<QWidget> control = scene.pressed;
        auto *button = qobject_cast<QAbstractButton *>(control.data());
        std::unique_ptr<QSignalSpy> clicks;
        if (button)
            clicks = std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked);
        QTest::mousePress(control, Qt::LeftButton);
        if (button && !button->isDown())
            return at + QStringLiteral("the control does not take the press");
        scene.publish();
        flush();
        if (!control)
            return at + QStringLiteral("the pressed control was deleted");
        if (button && !button->isDown())
            return at + QStringLiteral("the press was let go");
        {
            // The release clicks the control, which may take its row away (a Remove button): the
            // user's click, not the change held across.
            const sentinel::Allowance allow("the press ends in the control's own click");
            QTest::mouseRelease(control, Qt::LeftButton);
        }
        if (clicks && clicks->isEmpty())
            return at + QStringLiteral("the release made no click");
        return {};
    }
    case Hold::Menu:
        if (!scene.openMenu || !scene.menuIsOpen)
            return {};
        if (!scene.openMenu() || !scene.menuIsOpen())
            return at + QStringLiteral("the menu does not open");
        scene.publish();
        flush();
        return scene.menuIsOpen() ? QString() : at + QStringLiteral("the menu closed");
    case Hold::Focus: {
        if (!scene.focused)
            return {};
        QPointer<QWidget> target = scene.focused;
        target->setFocus(Qt::OtherFocusReason);
        if (scene.root->focusWidget() != target)
            return at + QStringLiteral("the row's widget does not take the focus");
        scene.publish();
        flush();
        if (!target)
            return at + QStringLiteral("the focused widget was deleted");
        return scene.root->focusWidget() == target ? QString() : at + QStringLiteral("the focus left the row");
    }
    case Hold::Selection: {
        if (!scene.selectable)
            return {};
        QPointer<QWidget> text = scene.selectable;
        const std::optional<QString> before = select(text);
        if (!before || before->isEmpty())
            return at + QStringLiteral("the row's text cannot be selected");
        scene.publish();
        flush();
        if (!text)
            return at + QStringLiteral("the selected text was deleted");
        return selected(text) == before ? QString() : at + QStringLiteral("the selection was lost");
    }
    }
    return {};
}

QString check(const Row &row)
{
    QStringList faults;
    for (Hold hold : {Hold::Press, Hold::Menu, Hold::Focus, Hold::Selection})
        if (const QString fault = check(row, hold); !fault.isEmpty())
            faults << fault;
    return faults.join(QLatin1Char('\n'));
}

void addRows(const QList<Row> &rows)
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < rows.size(); ++i)
        QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(rows[i].view), QLatin1String(rows[i].change)))) << i;
}

std::shared_ptr<QWidget> window(QWidget *view, QSize size)
{
    auto root = std::make_shared<QWidget>();
    auto *layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(view);
    layout->addStretch(1);
    root->resize(size);
    root->show();
    if (!QTest::qWaitForWindowExposed(root.get()))
        return {};
    flush();
    return root;
}

} // namespace qh::keep_check
