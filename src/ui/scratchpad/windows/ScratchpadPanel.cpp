#include "ui/scratchpad/windows/ScratchpadPanel.h"

#include "ui/design/controls/QHApplicationCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTextEdit>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMetaObject>

namespace qh {

ScratchpadPanel::ScratchpadPanel(Role role, QSize contentSize, ScratchpadDesktopEvents &desktop, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | (role == Role::Note ? Qt::WindowStaysOnTopHint : Qt::WindowFlags())),
      m_role(role), m_inputFocus(desktop)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumSize(minimumPanelSize);
    resize(contentSize);
    setWindowTitle(tr("Scratchpad"));
    setAccessibleName(tr("Scratchpad"));
    // Keys and clicks of every view inside pass here first.
    qApp->installEventFilter(this);
    // Ctrl+Q and Ctrl+, that no rule here takes reach the application's own commands.
    QHApplicationCommands::shared().join(this);
}

ScratchpadPanel::~ScratchpadPanel()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool ScratchpadPanel::ownsWidget(QObject *object) const
{
    auto *w = qobject_cast<QWidget *>(object);
    return w && (w == this || isAncestorOf(w));
}

QString ScratchpadPanel::baseCharacters(const QKeyEvent *event)
{
    const int key = event->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(u'a' + (key - Qt::Key_A)));
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return QString(QChar(char16_t(key)));
    return {};
}

bool ScratchpadPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && m_role == Role::Note && ownsWidget(watched)) {
        if (isVisible() && isActiveWindow())
            m_inputFocus.claim();
        return false;
    }
    if (event->type() != QEvent::KeyPress || !ownsWidget(watched))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // The owner first; the event reaches only the widget with the focus, so ask once there.
    if (watched != QApplication::focusWidget() && watched != this)
        return false;
    if (!windowKeys || !windowKeys(key))
        return false;
    key->accept();
    return true;
}

bool ScratchpadPanel::sendEditAction(ScratchpadPanelKeys::EditAction action)
{
    if (performEditAction)
        return performEditAction(action);
    QWidget *target = QApplication::focusWidget();
    if (!target || !isAncestorOf(target))
        return false;
    const char *slot = nullptr;
    switch (action) {
    case ScratchpadPanelKeys::EditAction::Cut:
        slot = "cut";
        break;
    case ScratchpadPanelKeys::EditAction::Copy:
        slot = "copy";
        break;
    case ScratchpadPanelKeys::EditAction::Paste:
        slot = "paste";
        break;
    case ScratchpadPanelKeys::EditAction::SelectAll:
        slot = "selectAll";
        break;
    case ScratchpadPanelKeys::EditAction::PasteAsPlainText:
        slot = "pasteAsPlainText";
        break;
    case ScratchpadPanelKeys::EditAction::Find:
    case ScratchpadPanelKeys::EditAction::None:
        return false;
    }
    if (action == ScratchpadPanelKeys::EditAction::PasteAsPlainText && target->metaObject()->indexOfMethod("pasteAsPlainText()") < 0) {
        // The stock text fields (a message's bubble, the search field) have no such command:
        // they get the clipboard's words without their formatting.
        const QString text = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->text() : QString();
        if (auto *edit = qobject_cast<QTextEdit *>(target); edit && !edit->isReadOnly()) {
            edit->insertPlainText(text);
            return true;
        }
        if (auto *line = qobject_cast<QLineEdit *>(target); line && !line->isReadOnly()) {
            line->insert(text);
            return true;
        }
        return false;
    }
    return QMetaObject::invokeMethod(target, slot);
}

// Reached by keys no view took.
void ScratchpadPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (onCancel)
            onCancel();
        event->accept();
        return;
    }
    const QString characters = baseCharacters(event);
    const ScratchpadPanelKeys::EditAction action = ScratchpadPanelKeys::editAction(event->modifiers(), characters);
    if (action != ScratchpadPanelKeys::EditAction::None && sendEditAction(action)) {
        event->accept();
        return;
    }
    // Ctrl shortcuts nobody took stop here, so they never act on the window below.
    if (m_role == Role::Note && ScratchpadPanelKeys::swallowsUnhandled(event->modifiers(), characters)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScratchpadPanel::closeEvent(QCloseEvent *event)
{
    // The panel is kept; its owner hides it.
    event->ignore();
    if (onHideRequest)
        onHideRequest();
}

} // namespace qh

#include "moc_ScratchpadPanel.cpp"
