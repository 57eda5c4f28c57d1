#pragma once

#include "meetings/records/MeetingMentions.h"
#include "meetings/records/MeetingPerson.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/people/MeetingMentionHit.h"

#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QTextLayout>
#include <QUuid>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qh {

class MeetingDocument;
struct MeetingNotesDocument;

// One piece of meeting text with its mentions drawn in: every mention at weight 550 in its
// speaker's colour, dotted-underlined while no person stands behind it, with a hover and click
// target over each of its laid-out pieces (only with a document and a `choose` action).
// Optionally the whole text is a button that starts editing. Wraps; never truncates.
class MeetingMentionText : public QWidget {
    Q_OBJECT
public:
    using Choose = std::function<QCoro::Task<bool>(qsizetype runIndex, MeetingPerson person)>;
    using Edit = std::function<void(std::optional<QPointF> location)>;

    // The rectangle of one laid-out piece of a mention; `first` for the first piece of a run.
    struct Region {
        qsizetype index = 0;
        QRectF rect;
        bool first = true;
        bool operator==(const Region &) const = default;
    };
    // What keeps a hit (and its popover state) across re-layouts.
    struct AnchorIdentity {
        QUuid document;
        MeetingMentionTarget target;
        bool isExplicit = false;
        bool operator==(const AnchorIdentity &) const = default;
    };

    MeetingMentionText(std::vector<MeetingMentionRun> runs, QHTextStyle style, MeetingMentionContext context = {},
                       Choose choose = {}, Edit edit = {}, QString editHint = {}, QWidget *parent = nullptr);

    void setRuns(std::vector<MeetingMentionRun> runs);
    // Other actions for the same text (it turned editable or shown only); the hits of the
    // mentions stay where they can.
    void setActions(MeetingMentionContext context, Choose choose, Edit edit);
    // The colour of the text between mentions (foreground unless set).
    void setTextColor(const QHColorValue &color);
    // A solid line through the whole text, in its colour (a done task's title).
    void setStruck(bool struck);
    bool isStruck() const { return m_struck; }
    const std::vector<MeetingMentionRun> &runs() const { return m_runs; }
    // The joined text of the runs.
    QString text() const;
    bool isInteractive() const;
    bool isEditable() const { return bool(m_edit); }
    const QString &editHint() const { return m_editHint; }
    // Starts editing as the accessibility default action does (no location).
    void activate();

    std::vector<Region> regions() const;
    // Without `edit` the text can be selected with the pointer and copied (plain).
    QString selectedText() const;
    void selectAll();
    std::vector<MeetingMentionHit *> hits() const;

    // The colour a mention run is drawn in (the speaker's, or `fallback` without a colour index).
    static QColor runColor(const MeetingMentionRun &run, QHAppearance look, const QColor &fallback);
    // The mention font: the style's font spec at weight 550.
    static QFont mentionFont(const QHTextStyle &style);

    // Links the person to the run the user chose in a summary field: an explicit mention is
    // replaced by a linked one in the notes; a derived mention of a speaker binds the speaker.
    static QCoro::Task<bool> linkRun(qsizetype index, MeetingPerson person, std::vector<MeetingMentionRun> runs,
                                     std::optional<MeetingNotesDocument> notes, MeetingDocument *document, QString field);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Layout;
    std::unique_ptr<Layout> layoutFor(double width, QHAppearance look) const;
    void syncHits();
    void applyEditing();
    std::optional<qsizetype> runOf(const MeetingMentionHit *hit) const;
    int positionAt(const QPointF &point) const;

    std::vector<MeetingMentionRun> m_runs;
    QHTextStyle m_style;
    const QHColorValue *m_textColor = &QHColor::foreground;
    bool m_struck = false;
    MeetingMentionContext m_context;
    Choose m_choose;
    Edit m_edit;
    QString m_editHint;
    // Hits by their place in the region list, with the identity they were made for and the
    // index of the run they lie over now.
    struct HitSlot {
        AnchorIdentity identity;
        MeetingMentionHit *hit = nullptr;
        qsizetype run = 0;
    };
    std::vector<HitSlot> m_hits;
    QPointer<QObject> m_pointer; // the pointing hand while the text starts editing
    int m_selectionAnchor = -1;
    int m_selectionCursor = -1;
};

size_t qHash(const MeetingMentionText::AnchorIdentity &identity, size_t seed = 0);

} // namespace qh
