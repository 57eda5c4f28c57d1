#pragma once

#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace qh {

// The Help menu's reference cards: 560 wide, the title and subtitle with the close button at the
// top, and under them the lists, scrolling within 540 px with no scroll bar while the header
// stays; in a window too short for that, within what leaves the card 16 px above and below.
// The modal layer gives it the xl shadow of its 12 px corners.
class ReferenceCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardWidth = 560;
    static constexpr int listsMaxHeight = 540;
    static constexpr int windowMargin = 16;

    ReferenceCard(const QString &title, const QString &subtitle, std::function<void()> onClose, QWidget *parent = nullptr);

protected:
    // Where the sections go, in order.
    QVBoxLayout *lists() const { return m_lists; }
    // Sizes the lists' viewport to their content, at most 540 px and at most what the window
    // leaves, after a change of sections and whenever the window it shows in is resized.
    void fitLists();
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QScrollArea *m_scroll;
    QWidget *m_watched = nullptr;
    QVBoxLayout *m_lists;
};

} // namespace qh
