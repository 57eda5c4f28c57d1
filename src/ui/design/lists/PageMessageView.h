#pragma once

#include "ui/design/tokens/QHIcon.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace qh {

class QHButton;
class QHEmptyState;

// Fills a page, or its list area, that has nothing to show: an icon, a title, a description and,
// when both a title and an action are given, one secondary button, in a centred column at most
// 420 px wide with 48 px above and below. No state of its own.
class PageMessageView : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumColumnWidth = 420;
    static constexpr int verticalPadding = 48;

    PageMessageView(QHIconName icon, const QString &title, const QString &description,
                    const std::optional<QString> &actionTitle = std::nullopt, std::function<void()> action = nullptr,
                    QWidget *parent = nullptr);

    QHEmptyState *emptyState() const { return m_state; }
    // None unless both a title and an action were given.
    QHButton *actionButton() const { return m_button; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QHEmptyState *m_state;
    QHButton *m_button = nullptr;
    std::function<void()> m_action;
};

// Whether assistive technologies (AT-SPI) are on for the desktop session, and the means to turn
// them on. The Linux implementation talks to the session bus (platform/dbus).
class AccessibilityAccess {
public:
    virtual ~AccessibilityAccess() = default;
    // None when nobody answers.
    virtual std::optional<bool> isEnabled() = 0;
    // Asks for assistive technologies to be switched on; true when the request was accepted.
    virtual bool enable() = 0;
    // Opens the desktop's accessibility settings; true only when a settings program started.
    virtual bool openSettings() = 0;
};

// Turns assistive technologies on for the Permissions section: none when they are on (already,
// or after switching them on), else a guidance text that says what really happened: the
// desktop's settings opened, or nothing could be done here.
std::optional<QString> requestAccessibilityAccess(AccessibilityAccess &access);

} // namespace qh
