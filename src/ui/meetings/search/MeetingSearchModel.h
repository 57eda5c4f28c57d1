#pragma once

#include "core/Cancellation.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/records/MeetingFolders.h"
#include "meetings/store/MeetingStore.h"

#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace qh {

class Clock;
class MeetingAskSession;
class MeetingFolderLibrary;
class MeetingsLibrary;
struct MeetingFolder;

// What the search dialog starts with (the words typed elsewhere and the folder it was opened on)
// is the navigator's MeetingSearchSeed.

// The state of the meeting search dialog and everything it decides: which meetings the query,
// the date range and the folder leave, their snippets and transcript lines, the heading, the
// empty state, the keyboard selection, and the two ways out (open a meeting, ask about the
// words). The full-text lookup is debounced on the injected clock; dates are told in the
// default locale and the given zone. Main thread only.
class MeetingSearchModel : public QObject {
    Q_OBJECT
public:
    enum class DateRange { Any, Today, Week, Month };
    static constexpr DateRange allRanges[] = {DateRange::Any, DateRange::Today, DateRange::Week, DateRange::Month};
    enum class EmptyState { NoNotes, LookingUp, FilteredOut, NoMatch };

    struct Result {
        MeetingStore::IndexEntry entry;
        std::optional<QString> snippet;
        std::optional<QString> line; // the transcript line of the match
    };

    // Opens a meeting's page with the stepping order and the transcript line to show.
    using OpenMeeting = std::function<void(const QUuid &meeting, const std::vector<QUuid> &chrono,
                                           const std::optional<QString> &line)>;

    // The library-wide question session. Without one the ask row is never offered and asking
    // does nothing; with one it is offered while the session reaches a question client.
    using Ask = std::optional<std::reference_wrapper<MeetingAskSession>>;

    struct Services {
        Services(MeetingsLibrary &library, MeetingFolderLibrary &folders, MeetingsNavigator &navigator, Clock &clock, Ask ask);
        MeetingsLibrary &library;
        MeetingFolderLibrary &folders;
        MeetingsNavigator &navigator;
        Clock &clock;
        QPointer<MeetingAskSession> ask;
        // Defaults to the navigator's meeting route (without the line).
        OpenMeeting openMeeting;
        // Brings the window's Meetings page forward before either way out navigates: the dialog
        // also comes up over other pages (My Tasks), where the meetings area is not on screen.
        std::function<void()> showMeetings;
        QTimeZone zone = QTimeZone::systemTimeZone();
    };

    static constexpr auto kDebounce = std::chrono::milliseconds(150);
    static constexpr int kRecentLimit = 8;

    MeetingSearchModel(Services services, MeetingSearchSeed seed, std::function<void()> onClose, QObject *parent = nullptr);
    ~MeetingSearchModel() override;

    // Lifecycle: the seed and the first lookup; clearing the library's search when the dialog goes.
    void applySeed();
    void clearLibrarySearch();

    const QString &query() const { return m_query; }
    QString trimmedQuery() const;
    void setQuery(const QString &query);
    DateRange range() const { return m_range; }
    void setRange(DateRange range);
    const std::optional<QUuid> &folderID() const { return m_folderID; }
    void setFolderID(const std::optional<QUuid> &folder);
    void clearFilters();
    bool hasFilters() const { return m_range != DateRange::Any || m_folderID.has_value(); }
    int selected() const { return m_selected; }
    void setSelected(int index);
    bool isLookingUp() const { return m_isLookingUp; }

    std::vector<Result> results() const;
    std::optional<EmptyState> emptyState() const;
    EmptyState emptyState(const std::vector<Result> &results) const;
    QString heading() const;
    QString detail(const Result &result) const;
    QString dayText(const Result &result) const;
    bool offersAsk() const;

    // Keys of the query field. Return answers whether it opened a result.
    bool submit();
    void moveSelection(int step);

    void open(const Result &result);
    // The Close button and Escape.
    void close();
    void askAboutQuery();

    // The filter row's texts.
    static QString rangeTitle(DateRange range);
    QString datePillTitle() const;
    QString folderPillTitle() const;
    struct FolderChoice {
        QUuid id;
        QString name;
        FolderAppearance appearance;
    };
    std::vector<FolderChoice> folderChoices() const;
    std::optional<QString> chosenFolderName() const;
    // The chosen folder's look; none while no folder is chosen or the chosen one has gone.
    std::optional<FolderAppearance> chosenFolderAppearance() const;
    QString filteredOutMessage() const;
    bool includes(DateRange range, const QDateTime &startedAt) const;

    MeetingsLibrary &library() const { return m_services.library; }
    Clock &clock() const { return m_services.clock; }

Q_SIGNALS:
    // Anything the dialog draws changed: results, selection, filters, lookup state.
    void changed();
    void selectionChanged();
    void queryChanged();

private:
    std::vector<Result> form(const std::vector<MeetingStore::IndexEntry> &entries, const QString &trimmed) const;
    QCoro::Task<void> lookUp(QString query, CancellationToken token);
    void startLookUp();

    Services m_services;
    MeetingSearchSeed m_seed;
    std::function<void()> m_onClose;
    QString m_query;
    DateRange m_range = DateRange::Any;
    std::optional<QUuid> m_folderID;
    int m_selected = 0;
    bool m_isLookingUp = false;
    std::optional<CancellationSource> m_lookUp;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // For clearing the search on the way out, when the library may already be gone.
    QPointer<MeetingsLibrary> m_library;
};

} // namespace qh
