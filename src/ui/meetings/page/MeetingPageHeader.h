#pragma once

#include "ui/design/tokens/QHIcon.h"
#include "ui/meetings/page/MeetingPageModel.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace qh {

class QHHoverTracker;
class QHPopoverAnchor;

// A 32-pixel square glyph button of the page's top row: a rounded 8-pixel fill while hovered
// (or, filled, always in the secondary background), dimmed to 0.3 while disabled.
// Not a kit control: QHIconButton has no 32-point square with an 8-point fill and a 0.3 disabled
// dimming.
class PageNavButton final : public QAbstractButton {
    Q_OBJECT
public:
    PageNavButton(QHIconName icon, std::optional<double> iconSize, std::optional<double> stroke, bool filled,
                  const QString &label, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {32, 32}; }
    bool isHovered() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QHIconName m_icon;
    std::optional<double> m_size;
    std::optional<double> m_stroke;
    bool m_filled;
    QHHoverTracker *m_hover;
};

// The page's top row: Back at the left; More actions (the meeting's menu) and Previous / Next
// note at the right. It owns nothing: the rows and their enabling come from the page's model,
// rebuilt each time the menu opens and whenever the model changes while it is open.
class MeetingPageHeader final : public QWidget {
    Q_OBJECT
public:
    MeetingPageHeader(MeetingPageModel &model, MeetingPageModel::HeaderActions actions, QWidget *parent = nullptr);
    ~MeetingPageHeader() override;

    PageNavButton *backButton() const { return m_back; }
    PageNavButton *moreButton() const { return m_more; }
    PageNavButton *previousButton() const { return m_previous; }
    PageNavButton *nextButton() const { return m_next; }
    QList<QHMenuItem> menuItems() const;
    bool showsMore() const;
    void toggleMore();
    void refresh();

private:
    QPointer<MeetingPageModel> m_model;
    MeetingPageModel::HeaderActions m_actions;
    PageNavButton *m_back;
    PageNavButton *m_more;
    PageNavButton *m_previous;
    PageNavButton *m_next;
    // Hangs the menu off More: it follows the button as it moves and leaves with it.
    QHPopoverAnchor *m_menu;
};

} // namespace qh
