#include "ui/main/pagekit/TargetedUndo.h"

#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>

namespace qh {

class TargetedUndoCommand final : public QUndoCommand {
public:
    TargetedUndoCommand(const QString &text, std::shared_ptr<UndoTarget> target, std::function<void()> undo,
                        std::function<void()> redo)
        : QUndoCommand(text)
        , m_target(std::move(target))
        , m_undo(std::move(undo))
        , m_redo(std::move(redo))
    {
        m_target->m_steps.push_back(this);
    }
    ~TargetedUndoCommand() override
    {
        auto &steps = m_target->m_steps;
        steps.erase(std::remove(steps.begin(), steps.end(), this), steps.end());
    }
    void undo() override
    {
        if (m_undo)
            m_undo();
    }
    void redo() override
    {
        // QUndoStack::push redoes at once; the step's work was done before it was pushed.
        if (m_pushed && m_redo)
            m_redo();
        m_pushed = true;
    }

private:
    std::shared_ptr<UndoTarget> m_target;
    std::function<void()> m_undo;
    std::function<void()> m_redo;
    bool m_pushed = false;
};

UndoTarget::~UndoTarget() = default;

int UndoTarget::liveSteps() const
{
    return int(std::count_if(m_steps.begin(), m_steps.end(), [](const TargetedUndoCommand *c) { return !c->isObsolete(); }));
}

void TargetedUndo::push(QUndoStack *stack, const std::shared_ptr<UndoTarget> &target, const QString &actionName,
                        std::function<void()> undo, std::function<void()> redo)
{
    if (!stack || !target)
        return;
    UndoStackSweeper::attach(stack);
    stack->push(new TargetedUndoCommand(actionName, target, std::move(undo), std::move(redo)));
}

void TargetedUndo::removeAll(QUndoStack *stack, const UndoTarget *target)
{
    if (!stack || !target)
        return;
    for (TargetedUndoCommand *step : target->m_steps)
        step->setObsolete(true);
    UndoStackSweeper::attach(stack)->sweep();
}

UndoStackSweeper *UndoStackSweeper::attach(QUndoStack *stack)
{
    if (auto *existing = stack->findChild<UndoStackSweeper *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new UndoStackSweeper(stack);
}

UndoStackSweeper::UndoStackSweeper(QUndoStack *stack)
    : QObject(stack)
    , m_stack(stack)
{
    // After the stack's own change has finished, never inside it.
    connect(stack, &QUndoStack::indexChanged, this, [this] { QMetaObject::invokeMethod(this, &UndoStackSweeper::sweep, Qt::QueuedConnection); });
}

void UndoStackSweeper::sweep()
{
    if (m_sweeping)
        return;
    m_sweeping = true;
    // QUndoStack deletes an obsolete command it reaches without running it, so stepping onto one
    // only removes it: on the undo side the index drops by one, on the redo side it stays.
    while (m_stack->index() > 0 && m_stack->command(m_stack->index() - 1)->isObsolete())
        m_stack->undo();
    while (m_stack->index() < m_stack->count() && m_stack->command(m_stack->index())->isObsolete())
        m_stack->redo();
    m_sweeping = false;
}

} // namespace qh

#include "moc_TargetedUndo.cpp"
