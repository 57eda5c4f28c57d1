/*
 * Keeps one editor view on screen, that of the model's active session, and rebuilds the widgets
 * under it whenever that view changes. The model's change signal and the constructor both lead to
 * sync(), which compares the wanted view with m_shown and returns early when they match. Editor
 * views are hidden and reused, while the bar and the history button are made anew for each
 * session.
 */
#include "scratchpad/windows/ScratchpadPlainWindowView.h"

#include "scratchpad/window/ScratchpadSession.h"
#include "scratchpad/window/ScratchpadWindowModel.h"
#include "scratchpad/transforms_ui/ScratchpadTransformsBar.h"
#include "scratchpad/windows/ScratchpadWindowController.h"
#include "ui/design/AppAppearance.h"
#include "ui/design/QHColor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qh {

ScratchpadPlainWindowView::ScratchpadPlainWindowView(ScratchpadWindowController &controller, ScratchpadAIService *ai,
                                                     ScratchpadVersionHistoryButton::Load versions, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_ai(ai), m_versions(std::move(versions))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    setAccessibleName(tr("Scratchpad"));
    connect(&controller.model(), &ScratchpadWindowModel::changed, this, &ScratchpadPlainWindowView::sync);
    sync();
}

void ScratchpadPlainWindowView::sync()
{
    ScratchpadSession *active = m_controller.model().activeSession();
    QWidget *view = active ? m_controller.editorViewOf(active) : nullptr;
    if (view == m_shown)
        return;
    if (m_shown)
        m_shown->hide();
    // Both widgets are tied to the previous session. Their QPointers clear themselves on deletion,
    // and deleting null does nothing.
    delete m_bar.data();
    delete m_history.data();
    m_shown = view;
    if (!view)
        return;
    auto *column = static_cast<QVBoxLayout *>(layout());
    // A view shown before is still a child and in the layout, so it only needs show().
    if (view->parentWidget() != this) {
        view->setParent(this);
        // Index 0 keeps the editor above the bar, and stretch 1 gives it the spare height.
        column->insertWidget(0, view, 1);
    }
    view->show();
    // The transforms of the note in front, under it.
    m_bar = new ScratchpadTransformsBar(active, m_ai, false, this);
    ScratchpadWindowModel *model = &m_controller.model();
    m_bar->copyText = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    m_bar->showNotice = [model](const QString &text, bool isError) { model->showNotice(text, isError); };
    ScratchpadWindowController *controller = &m_controller;
    m_bar->focusNote = [controller] { controller->focusActiveEditor(); };
    column->addWidget(m_bar);
    if (m_versions) {
        // The restore callback may run after the session is gone; the QPointer then turns it into
        // a no-op.
        QPointer<ScratchpadSession> session(active);
        auto *history = new ScratchpadVersionHistoryButton(active, m_versions, [session](const ScratchpadBlocks &blocks) {
            if (session)
                session->replaceDocument(blocks, ScratchpadEditSource::restored());
        });
        column->addWidget(history, 0, Qt::AlignRight);
        m_history = history;
    }
    // The sync() from the constructor must not pull focus into a window not yet on screen.
    if (window()->isVisible())
        m_controller.focusActiveEditor();
}

void ScratchpadPlainWindowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset centres the outline on whole pixels: at width 200 it runs from 0.5 to
    // 199.5.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    painter.fillPath(card, QHColor::shadeWhite.resolve(look));
    painter.setPen(QHColor::border.resolve(look));
    painter.drawPath(card);
}

} // namespace qh
