#pragma once

#include "core/Clock.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/questions/MeetingAnswerCitation.h"
#include "ui/meetings/questions/MeetingAnswerDocument.h"
#include "ui/meetings/questions/MeetingAnswerMarkdown.h"

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextObjectInterface>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QUrl;

namespace qh {

class MeetingAnswerObjectHandler;
class QHAnimator;

// One answer as selectable, read-only rich text: inline emphasis and links, a citation chip at
// each marker of a paragraph and a blinking caret at the end while the answer is being written.
// The chips and the caret are inline text objects drawn by the view itself.
//
// Redrawn at every streamed change, the update keeps what it can: the paragraphs before the first
// changed one are only compared (their chips not visited), the text is replaced only from the
// first character (or format) that differs, the selection is put back, chips keep their identity
// by citation id, and the whole layout is redone only when a chip changed width.
// Copying gives plain text without the chips. Links open only when they are web or mail
// addresses: an answer is steered by what people said in a meeting, so a file: or a program's
// scheme in it is never followed. Main thread.
class MeetingAnswerText final : public QTextBrowser {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingAnswerText)

public:
    using LineRef = MeetingAskRequestBody::LineRef;

    explicit MeetingAnswerText(QWidget *parent = nullptr, Clock &clock = SystemClock::monotonic());
    ~MeetingAnswerText() override;

    void render(MeetingAnswerDocument document, const QHTextStyle &style, bool showsCaret);

    // A chip was clicked.
    std::function<void(const LineRef &)> onCite;
    // Opens a link that passed the scheme check; unset: the desktop opens it.
    std::function<void(const QUrl &)> openLink;
    // Shows the context menu at a global point; unset: the window's menu registry.
    std::function<void(const QList<QHMenuItem> &, const QPoint &)> menuPresenter;

    // The selection as plain text, chips and caret left out.
    QString selectedPlainText() const;
    QList<QHMenuItem> menuItems();
    // Follows a link the way a click does; true when it was handed on.
    bool activateLink(const QUrl &url);
    // Clicks the chip with this citation id; false when there is none.
    bool activateChip(const QString &id);
    // Chip ids in text order (the caret as "caret").
    QStringList objectIDs() const;
    // The text as shown, chips and caret as U+FFFC each.
    QString shownText() const;
    // How often an update laid the whole text out again (a chip changed width).
    int fullRelayouts() const { return m_fullRelayouts; }
    // How many characters the last update replaced, from which position.
    std::pair<int, int> lastReplacement() const { return m_lastReplacement; }
    // The chip under a viewport point, by id; empty when none.
    QString chipAt(const QPoint &viewportPoint) const;
    QString hoveredChip() const { return m_hovered; }
    // How far a chip shows its hovered look now; its colours and arrow ease in and out.
    MeetingAnswerCitation::Hover chipHover(const QString &id) const;
    bool isCaretOn() const;
    // The invisible buttons over the chips, as assistive technologies find them.
    QList<QAbstractButton *> chipButtons() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    QMimeData *createMimeDataFromSelection() const override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class MeetingAnswerObjectHandler;
    struct Run {
        QString text;
        QTextCharFormat format;
    };
    struct Chip {
        MeetingAnswerDocument::Citation citation;
        double width = 0;
        quint64 seen = 0; // the render that last showed it
    };

    void apply(size_t keptRuns, qsizetype keptText, std::vector<Run> tail);
    void scheduleBlink();
    void scheduleChipButtons();
    void dropChipButton(QAbstractButton *button);
    void syncChipButtons();
    void setHovered(const QString &id);
    void easeChip(const QString &id, bool hovered);

    Clock &m_clock;
    std::unique_ptr<QObject> m_handler;
    std::vector<Run> m_applied;
    QHash<QString, Chip> m_chips;
    quint64 m_renders = 0;
    QString m_appliedText;
    QHash<QString, QTextCharFormat> m_formats;          // by marks and link, for this look
    QHash<QString, std::shared_ptr<const std::vector<Run>>> m_paragraphs; // by Markdown and chips: the runs shown
    struct Shown {
        QString markdown;
        QList<MeetingAnswerDocument::Citation> citations; // shared with the document's

        size_t runStart = 0;      // where the paragraph (its line break first) starts in m_applied
        qsizetype textStart = 0;  // and in the text
    };
    std::vector<Shown> m_shown;
    size_t m_caretRunStart = 0;   // the end of the paragraphs, where the caret follows
    qsizetype m_caretTextStart = 0;
    mutable QHash<QString, QRectF> m_objectRects; // document coordinates, as last drawn
    QTextBlockFormat m_blockFormat;
    std::optional<QHTextStyle> m_style;
    std::optional<MeetingAnswerDocument> m_document;
    bool m_showsCaret = false;
    QHAppearance m_appearance = QHAppearance::light;
    QString m_hovered;
    struct ChipEase {
        QHAnimator *colors = nullptr;
        QHAnimator *arrow = nullptr;
    };
    QHash<QString, ChipEase> m_chipEases;
    QString m_pressed;
    int m_fullRelayouts = 0;
    std::pair<int, int> m_lastReplacement{0, 0};
    std::shared_ptr<void> m_blink;
    QHash<QString, QPointer<QAbstractButton>> m_chipButtons;
    bool m_chipButtonsPending = false;
};

} // namespace qh
