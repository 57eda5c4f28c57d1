/*
 * Centres an empty-state column in a page, and separately tries to turn on assistive technologies.
 * The constructor builds the state and, given a title and a usable action, its button; the size
 * methods and resizeEvent share one capped width, so the height reported is the height laid out.
 * The access function reads the status, asks for the switch, then falls back to the desktop's
 * settings.
 */
#include "ui/design/lists/PageMessageView.h"

#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHSurfaces.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <algorithm>

namespace qh {

PageMessageView::PageMessageView(QHIconName icon, const QString &title, const QString &description,
                                 const std::optional<QString> &actionTitle, std::function<void()> action,
                                 QWidget *parent)
    : QWidget(parent)
    , m_action(std::move(action))
{
    QWidget *slot = nullptr;
    // Tests m_action, since the action parameter has already been moved from; an empty function
    // gives no button.
    if (actionTitle && m_action) {
        // The button stands 4 px further below the text than the state's own spacing.
        slot = new QWidget;
        auto *column = new QVBoxLayout(slot);
        column->setContentsMargins(0, 4, 0, 0);
        m_button = new QHButton(*actionTitle, {QHButtonStyle::Variant::secondary, QHButtonStyle::Size::md,
                                               QHButtonStyle::Shape::rounded},
                                slot);
        column->addWidget(m_button);
        connect(m_button, &QAbstractButton::clicked, this, [this] { m_action(); });
    }
    m_state = new QHEmptyState(icon, title, description, slot, this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int PageMessageView::heightForWidth(int width) const
{
    // At 600 px the state is measured at 420 and 96 px of padding is added, matching resizeEvent.
    return m_state->heightForWidth(std::min(width, maximumColumnWidth)) + 2 * verticalPadding;
}

QSize PageMessageView::sizeHint() const
{
    const int w = std::min(m_state->sizeHint().width(), maximumColumnWidth);
    return QSize(w, heightForWidth(w));
}

void PageMessageView::resizeEvent(QResizeEvent *)
{
    const int w = std::min(width(), maximumColumnWidth);
    m_state->setGeometry((width() - w) / 2, verticalPadding, w, m_state->heightForWidth(w));
}

std::optional<QString> requestAccessibilityAccess(AccessibilityAccess &access)
{
    if (access.isEnabled().value_or(false))
        return std::nullopt;
    // An accepted request is not enough: the status is read again, and no answer counts as off, so
    // the settings are tried next.
    if (access.enable() && access.isEnabled().value_or(false))
        return std::nullopt;
    if (access.openSettings())
        return QCoreApplication::translate("PageMessageView", "Your desktop opened its accessibility settings. Turn on "
                                                              "assistive technologies there, then come back.");
    return QCoreApplication::translate("PageMessageView", "Quillhaven couldn\u2019t turn on assistive technologies. Turn "
                                                          "them on in your desktop\u2019s accessibility settings, then "
                                                          "come back.");
}

} // namespace qh

#include "moc_PageMessageView.cpp"
