#pragma once

#include "core/Clock.h"
#include "ui/design/controls/QHChip.h"
#include "ui/design/controls/QHSidewaysScrollArea.h"
#include "ui/design/tokens/QHColor.h"

#include <optional>
#include <vector>

class QHBoxLayout;

namespace qh {

// The row of chips over the transcript: "All" and one per speaker with the talk time, in a
// strip that scrolls sideways without indicators (a plain wheel turn too). The chips tell what
// they were given; the tab decides what a choice does. Main thread.
class TranscriptSpeakerFilter final : public QHSidewaysScrollArea {
    Q_OBJECT
public:
    struct Chip {
        QString id; // empty for "All"
        QString title;
        std::optional<QHDynamicColor> color;
        bool selected = false;
    };

    explicit TranscriptSpeakerFilter(QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());

    void setChips(const std::vector<Chip> &chips);
    QList<QHChip *> chips() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    // The empty text for "All".
    void chipChosen(const QString &id);

private:
    const Clock &m_clock;
    QWidget *m_strip;
    QHBoxLayout *m_row;
};

} // namespace qh
