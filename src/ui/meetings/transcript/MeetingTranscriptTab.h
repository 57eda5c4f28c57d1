#pragma once

#include "core/Clock.h"
#include "meetings/notes/MeetingSpeakerNames.h"
#include "meetings/records/MeetingEdits.h"
#include "meetings/records/MeetingTranscript.h"
#include "ui/meetings/transcript/SpeakerLabel.h"
#include "ui/meetings/transcript/TranscriptBubble.h"
#include "ui/meetings/transcript/TranscriptFind.h"
#include "ui/meetings/transcript/TranscriptRuns.h"

#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractScrollArea;

namespace qh {

class ListText;
class MeetingDocument;
class TranscriptFindBar;
class TranscriptLineRow;
class TranscriptList;
class TranscriptEditActions;
class TranscriptSpeakerFilter;

// The Transcript tab of a meeting's page: the speaker filter and the find box over the lines,
// grouped into runs by effective speaker, each run under its speaker's label. It keeps only view
// state (the query and the find) and writes nothing: every change the user makes leaves by a
// signal keyed by the line's id, and the page hands the published result back through
// setInputs(). Rows are built only for what is on screen, so a long meeting opens at once; the
// tab has no scroll area of its own and follows the page's. Main thread.
class MeetingTranscriptTab final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        MeetingTranscript transcript;
        std::optional<MeetingSpeakerNames> names;
        MeetingEdits edits;
        std::optional<QString> filter;
        std::optional<QString> highlighted;
        std::optional<QString> playing;
        bool canPlay = false;
        QStringList nameSuggestions;
        QHash<QString, QString> heardNames;
    };

    // `refreshLibrary` brings the meetings library up to date after a speaker label linked a
    // voice to a contact or unlinked it (an empty one where no library is shown); `clipboard`
    // takes a line's selected text.
    MeetingTranscriptTab(Inputs inputs, MeetingDocument *meeting, SpeakerLabel::LibraryRefresh refreshLibrary, Pasteboard &clipboard,
                         QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic(), QLocale locale = QLocale());
    ~MeetingTranscriptTab() override;

    // The transcript, names and edits as the document publishes them, and the names heard in
    // the meeting that the notes report (the first for each voice).
    static Inputs inputsFrom(const MeetingDocument &document);

    // Follows the document's published transcript, names, edits and heard names (the page's own
    // inputs, such as the filter and the playing line, stay as set) and sends the user's changes
    // through `actions`. The usual wiring; a page may instead connect the signals itself.
    void follow(MeetingDocument &document, TranscriptEditActions &actions);

    // New inputs from the page; the find is rebuilt when the edits, the filter or the number of
    // lines changed.
    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }

    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    const TranscriptFind &find() const { return m_find; }
    void refreshFind();
    void stepFind(bool forward);
    void focusFind();

    TranscriptRuns runs() const;
    // Where a line's row stands in the tab (estimated until it has been built).
    std::optional<QRect> lineRect(const QString &lineID) const;
    // The rows built now, top to bottom.
    QList<TranscriptLineRow *> builtRows() const;
    TranscriptLineRow *row(const QString &lineID) const;
    TranscriptFindBar *findBar() const { return m_findBar; }
    TranscriptSpeakerFilter *speakerFilter() const { return m_filter; }
    bool showsNotice() const;
    int lineCount() const;
    // Where the speaker label the keyboard reached wears its focus ring: round the label, in the
    // tab's room beside the list, so the label keeps its place (the tab's coordinates).
    std::optional<QRectF> speakerFocusRing() const;

Q_SIGNALS:
    void filterChanged(const std::optional<QString> &speaker);
    void playRequested(double seconds);
    void renameRequested(const QString &speaker, const QString &name);
    void mergeRequested(const QString &speaker, const QString &into);
    void markAsUserRequested(const QString &speaker);
    void editLineRequested(const QString &lineID, const QString &text);
    void assignLineRequested(const QString &lineID, const std::optional<QString> &speaker);
    void removeLineRequested(const QString &lineID, bool removed);
    void revealRequested(const QString &lineID);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend class TranscriptList;
    QRectF ringAround(const SpeakerLabel *label) const;
    void setFilter(const std::optional<QString> &filter);
    void rebuildChips();
    void applyFind(TranscriptFind find);
    TranscriptLineRow *makeRow(size_t index, QWidget *parent);
    TranscriptBubble::Inputs bubbleInputs(size_t index, const TranscriptRuns &derived) const;
    SpeakerLabel::Inputs speakerInputs(size_t index, const TranscriptRuns &derived);
    // What a built row of the line cannot follow in place; a row whose shape changed is made anew.
    QString rowShape(size_t index, const TranscriptRuns &derived) const;
    void updateRow(TranscriptLineRow *row, size_t index, const TranscriptRuns &derived);

    Inputs m_inputs;
    QPointer<MeetingDocument> m_meeting;
    const Clock &m_clock;
    QLocale m_locale;
    SpeakerLabel::LibraryRefresh m_refresh;
    Pasteboard &m_clipboard;
    QString m_query;
    TranscriptFind m_find;
    TranscriptSpeakerFilter *m_filter;
    TranscriptFindBar *m_findBar;
    ListText *m_notice;
    TranscriptList *m_list;
    // Derived each time the inputs change; the rows point into m_inputs.transcript.
    std::vector<TranscriptRuns::Run> m_runs;
    std::vector<TranscriptRuns::Line> m_lines;
    // Derived from the inputs once, when first needed.
    std::optional<QHash<QString, double>> m_samples;
    // Shown texts folded for find, kept between keystrokes.
    QHash<QString, FoldedText> m_folded;
    // Where the speaker label's ring was last drawn: a row that moves takes it along.
    QRect m_paintedRing;
};

// One row of the list: the run header above a run's first line, then the bubble or the
// removed-line row, with the run's top padding.
class TranscriptLineRow final : public QWidget {
    Q_OBJECT
public:
    TranscriptLineRow(QString lineID, int topPadding, QWidget *header, QWidget *content, QWidget *parent);

    const QString &lineID() const { return m_id; }
    const QString &shape() const { return m_shape; }
    void setShape(QString shape) { m_shape = std::move(shape); }
    TranscriptBubble *bubble() const;
    QWidget *header() const { return m_header; }
    QWidget *content() const { return m_content; }
    // Where the keyboard goes when this row takes the place of its line's old one: the header's
    // speaker label when the keyboard was in a header and this row has one, else the line's own
    // control (Restore of a removed line, a bubble's draft or its actions).
    QWidget *keyboardTarget(bool fromHeader) const;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    // Called when the content asks for another height (a bubble starts or ends editing).
    std::function<void()> onHeightChange;
    void layoutContent();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString m_id;
    QString m_shape;
    int m_top;
    QWidget *m_header;
    QWidget *m_content;
};

} // namespace qh
