#pragma once

#include "core/Clock.h"
#include "meetings/notes/MeetingSpeakerNames.h"

#include <QAbstractButton>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace qh {

class QHAnimator;
class QHHoverTracker;

// What a cited transcript line is, as the owner of the pills resolves it.
struct MeetingCitedLine {
    QString speaker; // the transcript's speaker identifier
    double start = 0; // seconds from the start of the recording
    QString text;

    bool operator==(const MeetingCitedLine &) const = default;
};

using MeetingCitedLineLookup = std::function<std::optional<MeetingCitedLine>(const QString &source)>;

// The rules behind the row of citation pills. Pure; main thread (the lookup is the caller's).
namespace CitationPillRules {
inline constexpr int maximumPills = 5;
inline constexpr int tooltipLength = 140;

struct Pill {
    QString source;
    QString label;          // the line's time, "03:12"
    QString tooltip;        // empty: no tooltip
    QString accessibleName; // "Maria at 03:12"
    bool operator==(const Pill &) const = default;
};

// One pill per resolvable source among the first five, in citation order; the rest are never
// looked up.
std::vector<Pill> pills(const QStringList &sources, const MeetingCitedLineLookup &line, const MeetingSpeakerNames *names);
// Without names the words alone; with them "Name: “words”", the words cut at 140 characters.
QString tooltip(const MeetingCitedLine &line, const MeetingSpeakerNames *names);
} // namespace CitationPillRules

// One small capsule pill with a short label (a time): tertiary text, 8 points of padding, 20
// high; under the pointer its fill lightens and it grows by 3 % on a quick spring. Also used on
// its own for pills other views build. Main thread.
// Not a kit control: it grows under the pointer on a spring, which QHChip does not.
class CitationPillButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit CitationPillButton(const QString &label, QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());

    bool isHovered() const;
    QHHoverTracker *hoverTracker() const { return m_hover; }
    // 1.0 at rest, 1.03 while hovered (springs between).
    double scale() const;
    QHAnimator *scaleAnimator() const { return m_scale; }
    // The kit's focus ring round the pill, while the keyboard brought the focus here.
    bool showsFocusRing() const { return hasFocus() && m_keyboardFocus; }
    // The widget is the pill at rest with room around it for the pill's growth.
    QSize sizeHint() const override;
    // The pill at rest, centred in the widget.
    QRectF pillRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QHHoverTracker *m_hover;
    QHAnimator *m_scale; // 0 at rest, 1 hovered
    bool m_keyboardFocus = false;
};

// The sources of one AI statement as a row of time pills, 4 points apart, at its ideal size.
// Pointing at a pill tells who said what; clicking it emits cited() with the pill's source.
class MeetingCitationPills final : public QWidget {
    Q_OBJECT
public:
    MeetingCitationPills(QStringList sources, MeetingCitedLineLookup line, std::optional<MeetingSpeakerNames> names,
                         QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());

    // Shows the pills of new sources (the owner's inputs changed).
    void setSources(QStringList sources, MeetingCitedLineLookup line, std::optional<MeetingSpeakerNames> names);
    // Shows what `other` shows. Either way a pill that stays keeps its button, and with it a
    // press, the focus or the pointer on it.
    void follow(const MeetingCitationPills &other);
    const std::vector<CitationPillRules::Pill> &pills() const { return m_pills; }
    QList<CitationPillButton *> buttons() const;
    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }

Q_SIGNALS:
    void cited(const QString &source);

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild(const QStringList &sources, const MeetingCitedLineLookup &line);
    void showPills(std::vector<CitationPillRules::Pill> pills);
    CitationPillButton *makeButton(const CitationPillRules::Pill &pill);
    void place();

    std::optional<MeetingSpeakerNames> m_names;
    QList<CitationPillButton *> m_shown; // in the order of m_pills
    QSize m_size{0, 0};
    std::vector<CitationPillRules::Pill> m_pills;
    const Clock &m_clock;
};

} // namespace qh
