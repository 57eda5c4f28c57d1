#pragma once

#include "meetings/document/MeetingDocument.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/notes/MeetingNotesService.h"
#include "meetings/store/MeetingStore.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QPlainTextEdit;

namespace qh {

class PageText;

class MeetingsLibrary;

// What the destination builds documents and pages with.
struct MeetingPageDestinationServices {
    QPointer<MeetingsLibrary> library;
    QPointer<MeetingNotesService> notes;
    // A new, not yet loaded document for a meeting (the feature's openDocument).
    std::function<MeetingDocument *(const QUuid &meeting, QObject *parent)> makeDocument;
    // Writes the meeting's pending summary edits before its first read.
    std::function<QCoro::Task<void>(QUuid meeting)> flushDrafts;
    // The meeting's page for a shown document; the plain read-back page when unset.
    std::function<QWidget *(MeetingDocument &, std::optional<MeetingPageTab> requestedTab, QWidget *parent)> meetingPage;
    // Hands the route's tab to the page shown for its meeting, which stays with what the user
    // set there; false when the page takes none (the read-back page): it is built anew then.
    std::function<bool(QWidget *page, std::optional<MeetingPageTab> requestedTab)> requestTab;
};

// The page of one routed meeting. It owns the document shown and loads the routed meeting's
// whenever the route, the meeting's library row or its notes activity change. While another
// meeting's loaded document is on screen it stays there until the new one has loaded; a load
// that no longer matters (another route, or overtaken) changes nothing. Main thread.
class MeetingPageDestination : public QWidget {
    Q_OBJECT
public:
    // What a load is keyed by: a change of any part loads again.
    struct Read {
        QUuid id;
        std::optional<MeetingStore::IndexEntry> entry;
        std::optional<MeetingNotesService::Activity> activity;
        bool operator==(const Read &) const = default;
    };

    MeetingPageDestination(MeetingsNavigator &navigator, MeetingPageDestinationServices services, QWidget *parent = nullptr);
    ~MeetingPageDestination() override;

    void setRoute(const QUuid &id, std::optional<MeetingPageTab> tab);
    const QUuid &id() const { return m_id; }
    MeetingDocument *document() const { return m_document; }
    QWidget *page() const { return m_page; }
    // Whether a load for `generation` still matters.
    bool isCurrent(quint64 generation) const;

Q_SIGNALS:
    void documentShown(MeetingDocument *document);

private:
    Read read() const;
    void readChanged();
    static QCoro::Task<void> load(QPointer<MeetingPageDestination> self, quint64 generation, QPointer<MeetingDocument> current);
    void show(MeetingDocument *document);
    std::function<bool()> currentTest(quint64 generation);
    // A document made for a load that was not shown goes.
    void releaseUnshown(MeetingDocument *document);
    void rebuildPage();

    QPointer<MeetingsNavigator> m_navigator;
    MeetingPageDestinationServices m_services;
    QUuid m_id;
    std::optional<MeetingPageTab> m_tab;
    std::optional<Read> m_read;
    quint64 m_generation = 0;
    QPointer<MeetingDocument> m_document;
    QPointer<QWidget> m_page;
};

// The meeting's page until the full one is given: its title, date, the notes read back and the
// transcript, all as plain text. Main thread.
class MeetingReadBackPage : public QWidget {
    Q_OBJECT
public:
    explicit MeetingReadBackPage(MeetingDocument &document, QWidget *parent = nullptr);
    QString titleText() const;
    QString bodyText() const;

private:
    void update();
    QPointer<MeetingDocument> m_document;
    PageText *m_title;
    PageText *m_date;
    QPlainTextEdit *m_body;
};

} // namespace qh
