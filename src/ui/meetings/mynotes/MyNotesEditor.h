#pragma once

#include "ui/meetings/kit/CitationPills.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

class QVBoxLayout;

namespace qh {

class Clock;
class MeetingDocument;
class MeetingsLibrary;
class MyNotesEditorModel;
class MyNotesLineRow;
class Pasteboard;
class QHButton;

// The My Notes tab of a finished meeting: the user's own notes as an editable list of lines,
// one row per line of the editor model's draft, under the offer to update the summary once the
// notes changed after it was written. It has no scroll area of its own: the page's content
// scrolls it. Main thread; the document outlives it.
class MyNotesEditor final : public QWidget {
    Q_OBJECT
public:
    // `pasteboard` carries the lines' copies and pastes, mentions included; `library` is told
    // after a mention was linked to another person.
    MyNotesEditor(MeetingDocument &document, MeetingCitedLineLookup lookup, Clock &clock, Pasteboard &pasteboard, MeetingsLibrary &library,
                  QWidget *parent = nullptr);
    ~MyNotesEditor() override;

    static QString offerText();

    // The page's say on whether the notes can be written again now.
    void setCanRewrite(bool canRewrite);
    bool canRewrite() const { return m_canRewrite; }

    MyNotesEditorModel *model() const { return m_model; }
    // The offer's row; hidden while it does not show.
    QWidget *offer() const { return m_offer; }
    QHButton *updateButton() const { return m_update; }
    // The rows in draft order.
    QList<MyNotesLineRow *> rows() const;
    MyNotesLineRow *row(const QUuid &line) const;

Q_SIGNALS:
    // "Update Summary".
    void rewriteRequested();
    // A citation pill of a line's addition: the cited source and the line's anchor.
    void cited(const QString &source, const QString &anchor);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void sync();
    void syncOffer();

    MeetingDocument &m_document;
    MeetingCitedLineLookup m_lookup;
    Clock &m_clock;
    Pasteboard &m_pasteboard;
    MeetingsLibrary &m_library;
    MyNotesEditorModel *m_model;
    bool m_canRewrite = false;
    QWidget *m_offer;
    QHButton *m_update;
    QVBoxLayout *m_lines;
    QHash<QUuid, MyNotesLineRow *> m_rows;
};

} // namespace qh
