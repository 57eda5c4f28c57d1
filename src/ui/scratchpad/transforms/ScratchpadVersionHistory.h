#pragma once

#include "scratchpad/notes/ScratchpadNote.h"
#include "scratchpad/notes/ScratchpadPorts.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/scratchpad/views/ScratchpadControls.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qh {

class QHColorFade;
class QHHoverTracker;
class QHPopoverAnchor;

// One version of the note: the kind of change with its icon, and how long ago it was updated.
// Not a kit control: a whole version row pressed as one.
class ScratchpadVersionRow final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadVersionRow)
public:
    ScratchpadVersionRow(const ScratchpadVersion &version, const QDateTime &now, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {244, 30}; }

    static QString label(ScratchpadVersion::Source source);
    static QHIconName icon(ScratchpadVersion::Source source);
    // "now", "5 min. ago", "3 hr. ago", "yesterday", "4 days ago", in the words of `locale`.
    static QString relativeText(const QDateTime &updated, const QDateTime &now, const QLocale &locale = QLocale());

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ScratchpadVersion m_version;
    QString m_when;
    QHHoverTracker *m_hover;
};

// The popover's list: "Version history" and the versions, newest first; a click restores one.
class ScratchpadVersionList final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadVersionList)
public:
    ScratchpadVersionList(const QList<ScratchpadVersion> &versions, const QDateTime &now, QWidget *parent = nullptr);
    std::function<void(const ScratchpadVersion &)> onRestore;
    QList<ScratchpadVersionRow *> rows() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The clock button of a note's card: saves the note, loads its version log and shows it, newest
// first, in a popover; a row puts that version back into the note (a restore is saved at once
// and logged as a new typed change). A result for a note the tab no longer shows is dropped.
// It is the window's round button ("Version history", a clock) with the loading and the popover
// of the version log beside it.
class ScratchpadVersionHistoryButton final : public ScratchpadCircleButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadVersionHistoryButton)
public:
    using Load = std::function<QCoro::Task<QList<ScratchpadVersion>>(QUuid noteID)>;
    using Restore = std::function<void(const ScratchpadBlocks &)>;

    ScratchpadVersionHistoryButton(ScratchpadSessionPort *session, Load load, Restore restore, QWidget *parent = nullptr);
    ~ScratchpadVersionHistoryButton() override;

    void open();
    void restore(const ScratchpadVersion &version);
    bool isOpen() const;
    // The shown list, once the popover layer has built it.
    ScratchpadVersionList *list() const { return m_list; }
    QList<ScratchpadVersion> versions() const { return m_versions; }
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

private:
    QCoro::Task<void> load(QUuid noteID);
    void close();

    QPointer<ScratchpadSessionPort> m_session;
    Load m_load;
    Restore m_restore;
    std::optional<QUuid> m_sourceNoteID;
    QList<ScratchpadVersion> m_versions;
    // The kit's popover of the window's overlay host: a click outside closes it and goes no
    // further, Escape closes it, it casts the card's shadow.
    QHPopoverAnchor *m_popover;
    QPointer<ScratchpadVersionList> m_list;
};

} // namespace qh
