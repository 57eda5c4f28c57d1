#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QScrollArea;
class QWidget;

namespace qh {

class QHIconButton;

// A request to bring one list row into view; a fresh request id scrolls again to the same row.
struct MeetingTranscriptTarget {
    QString line;
    QUuid request = QUuid::createUuid();
    bool operator==(const MeetingTranscriptTarget &) const = default;
};

// Keeps a scroll area that grows at its end pinned to that end until the user scrolls away,
// and follows again when the user comes back within 20 pixels of the end, presses "Jump to
// Bottom", the target is cleared or the reset key changes. A target row is centred once per
// request. Only the user's own scrolling (wheel, keys, the scroll bar) detaches. Main thread.
class MeetingScrollFollowing final : public QObject {
    Q_OBJECT
public:
    static constexpr double kNearEnd = 20;

    struct Geometry {
        double offset = 0;
        double viewport = 0;
        double height = 0;
        bool operator==(const Geometry &) const = default;
        bool isNearEnd() const { return offset + viewport >= height - kNearEnd; }
    };

    // `rowFor` finds the widget of a row id inside the scroll area's content.
    MeetingScrollFollowing(QScrollArea *area, std::function<QWidget *(const QString &)> rowFor, QObject *parent = nullptr);

    bool followsEnd() const { return m_followsEnd; }
    void setTarget(std::optional<MeetingTranscriptTarget> target);
    const std::optional<MeetingTranscriptTarget> &target() const { return m_target; }
    void setResetKey(std::optional<QString> key);
    void jumpToEnd();
    // The list comes into view (again): at its target if it has one, else at its end and
    // following, wherever it had been scrolled to.
    void appear();
    Geometry geometry() const;
    QHIconButton *jumpButton() const { return m_jump; }

Q_SIGNALS:
    void followsEndChanged(bool follows);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setFollowsEnd(bool follows);
    void scrollToEnd();
    void scrollToTarget();
    void userScrolled(int position);
    bool userHoldsBar() const;
    void placeJumpButton();

    QPointer<QScrollArea> m_area;
    std::function<QWidget *(const QString &)> m_rowFor;
    std::optional<MeetingTranscriptTarget> m_target;
    std::optional<QString> m_resetKey;
    bool m_followsEnd = true;
    QHIconButton *m_jump;
};

} // namespace qh
