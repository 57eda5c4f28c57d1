#include "ui/main/pagekit/PageUndo.h"

#include "ui/design/overlays/ToastCenter.h"

#include <QAction>
#include <QUndoCommand>
#include <QUndoStack>
#include <QWidget>

namespace qh {

// The stack's record of a step. It owns the step's state jointly with the toast, so the
// handler stays alive as long as either can still run it.
class PageUndoCommand final : public QUndoCommand {
public:
    PageUndoCommand(const QString &text, std::shared_ptr<PageUndoStep> step)
        : QUndoCommand(text)
        , m_step(std::move(step))
    {
        m_step->m_command = this;
    }
    ~PageUndoCommand() override
    {
        if (m_step->m_command == this)
            m_step->m_command = nullptr;
    }
    // The step's work was done before it was pushed.
    void redo() override {}
    void undo() override
    {
        m_step->runHandler();
        // Undone steps leave the stack: there is no redo.
        setObsolete(true);
    }

private:
    std::shared_ptr<PageUndoStep> m_step;
};

std::shared_ptr<PageUndoStep> PageUndoStep::push(QUndoStack *stack, const QString &actionName, std::function<void()> handler)
{
    std::shared_ptr<PageUndoStep> step(new PageUndoStep);
    step->m_handler = std::move(handler);
    step->m_stack = stack;
    if (stack) {
        PageUndoTidier::attach(stack);
        stack->push(new PageUndoCommand(actionName, step));
    }
    return step;
}

PageUndoStep::~PageUndoStep() = default;

void PageUndoStep::runHandler()
{
    if (m_undone)
        return;
    m_undone = true;
    if (m_handler)
        m_handler();
}

bool PageUndoStep::isOnStack() const
{
    return m_stack && m_command && !m_command->isObsolete();
}

bool PageUndoStep::isOnTop() const
{
    return isOnStack() && m_stack->index() > 0 && m_stack->command(m_stack->index() - 1) == m_command;
}

void PageUndoStep::undo()
{
    if (m_undone)
        return;
    if (isOnTop()) {
        m_stack->undo();
        return;
    }
    runHandler();
    if (m_stack && m_command) {
        // Out of turn: the step is spent; the tidier drops it once nothing lies above it.
        m_command->setObsolete(true);
        PageUndoTidier::attach(m_stack)->tidy();
    }
}

void showUndoToast(ToastCenter *toasts, const QString &message, const std::shared_ptr<PageUndoStep> &step)
{
    if (!toasts)
        return;
    ToastCenter::Toast toast;
    toast.message = message;
    toast.kind = ToastCenter::Toast::Kind::info;
    toast.undo = ToastCenter::UndoAction{QObject::tr("Undo"), [step] { step->undo(); }, true};
    toasts->show(toast, std::chrono::seconds(5));
}

PageUndoTidier *PageUndoTidier::attach(QUndoStack *stack)
{
    if (auto *existing = stack->findChild<PageUndoTidier *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new PageUndoTidier(stack);
}

PageUndoTidier::PageUndoTidier(QUndoStack *stack)
    : QObject(stack)
    , m_stack(stack)
{
    // After the stack's own change has finished, never inside it.
    connect(stack, &QUndoStack::indexChanged, this, [this] { QMetaObject::invokeMethod(this, &PageUndoTidier::tidy, Qt::QueuedConnection); });
}

void PageUndoTidier::tidy()
{
    if (m_tidying)
        return;
    m_tidying = true;
    // An obsolete step on top is deleted by undo() without running it.
    while (m_stack->index() > 0 && m_stack->command(m_stack->index() - 1)->isObsolete())
        m_stack->undo();
    m_tidying = false;
}

WindowUndoAction::WindowUndoAction(QWidget *window, QUndoStack *stack, ToastCenter *toasts)
    : QObject(window)
    , m_stack(stack)
    , m_toasts(toasts)
    , m_action(new QAction(tr("Undo"), window))
{
    m_action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(m_action);
    PageUndoTidier::attach(stack);
    connect(m_action, &QAction::triggered, this, [this] {
        if (!m_stack)
            return;
        PageUndoTidier::attach(m_stack)->tidy();
        m_stack->undo();
    });
    connect(stack, &QUndoStack::canUndoChanged, this, &WindowUndoAction::sync);
    connect(stack, &QUndoStack::undoTextChanged, this, &WindowUndoAction::sync);
    if (toasts)
        connect(toasts, &ToastCenter::currentChanged, this, &WindowUndoAction::sync);
    sync();
}

void WindowUndoAction::sync()
{
    const bool toastTakesKey = m_toasts && m_toasts->current() && m_toasts->current()->undo
                               && m_toasts->current()->undo->takesCommandZ;
    m_action->setShortcuts(toastTakesKey ? QList<QKeySequence>() : QKeySequence::keyBindings(QKeySequence::Undo));
    m_action->setEnabled(m_stack && m_stack->canUndo());
    const QString name = m_stack ? m_stack->undoText() : QString();
    m_action->setText(name.isEmpty() ? tr("Undo") : tr("Undo %1").arg(name));
}

} // namespace qh

#include "moc_PageUndo.cpp"
