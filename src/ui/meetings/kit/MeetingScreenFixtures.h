#pragma once

#include "insertion/paste/Pasteboard.h"
#include "meetings/document/MeetingDocument.h"
#include "meetings/records/MeetingJson.h"
#include "meetings/records/MeetingTranscript.h"

#include <QMargins>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class QSemaphore;
class QVBoxLayout;
class QWidget;

namespace qh {

class Clock;
class MeetingAskSession;
class MeetingAsking;
class MeetingChatStore;
class MeetingPeopleStore;
struct MeetingRecord;
class MeetingsLibrary;
class MeetingStore;
class ScreenBackdrop;

// The fixed meetings the meeting screens draw, shared so that each screen builds them alike.

// A transcript of the speakers, "S0" being the user, told apart by voice where `separated`.
MeetingTranscript screenTranscriptOfSpeakers(std::initializer_list<const char *> speakers, bool separated = true);
// The speakers' lines (speaker, text) named "m0", "m1" ..., each eight seconds long, the first
// at `start` and one every `step` seconds.
MeetingTranscript screenTranscript(std::initializer_list<const char *> speakers,
                                   const std::vector<std::pair<const char *, const char *>> &lines, double start, double step);

// A meetings folder of its own in a temporary folder, with its store and people, for Ada.
class ScreenMeetingLibrary {
public:
    explicit ScreenMeetingLibrary(Clock &clock);
    ~ScreenMeetingLibrary();
    Q_DISABLE_COPY_MOVE(ScreenMeetingLibrary)

    MeetingStore &store() const { return *m_store; }
    MeetingPeopleStore &people() const { return *m_people; }

    // Writes the meeting's record and the named files into its folder.
    void write(const MeetingRecord &record, const std::vector<std::pair<QString, meetingjson::Json>> &files);
    // The meeting opened through its document, loaded.
    std::unique_ptr<MeetingDocument> open(const QUuid &id, MeetingDocument::Hooks hooks = {});
    // Indexes the library before it returns; or, where `indexed` is false, holds the store's
    // worker (while the returned semaphore is not released) so the library stays loading.
    std::shared_ptr<QSemaphore> index(MeetingsLibrary &library, bool indexed);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<MeetingStore> m_store;
    std::unique_ptr<MeetingPeopleStore> m_people;
};

// The screens' clipboard: one item of text (and HTML) kept in memory, so a screen never writes
// to the desktop's.
class ScreenPasteboard final : public Pasteboard {
public:
    qint64 changeCount() const override { return m_count; }
    int itemCount() const override { return m_text ? 1 : 0; }
    QStringList types(int item) const override;
    std::optional<QByteArray> data(int item, const QString &type) const override;
    void clear() override;
    bool writeItems(const QList<QList<PasteboardRepresentation>> &) override { return false; }
    bool writePromise(std::shared_ptr<TranscriptPromise>, const QList<PasteboardRepresentation> &) override { return false; }
    bool writeText(const QString &text, const std::optional<QString> &html = std::nullopt) override;

private:
    std::optional<QString> m_text;
    std::optional<QString> m_html;
    qint64 m_count = 0;
};

// A library-wide question session over a client that never answers: enough for the screens'
// question bars and ask rows to be on. `chats` (may be none) holds its saved chats.
class ScreenAskSession {
public:
    explicit ScreenAskSession(MeetingChatStore *chats = nullptr);
    ~ScreenAskSession();
    Q_DISABLE_COPY_MOVE(ScreenAskSession)

    MeetingAskSession &session() const { return *m_session; }

private:
    std::unique_ptr<MeetingAsking> m_asker;
    std::unique_ptr<MeetingAskSession> m_session;
};

// The meeting page's ground with a scrolling column `margins` in from its sides, which `fill`
// puts the views into (on `content`) before it scrolls; `keep` is released after the views.
using ScreenColumnFill = std::function<void(QWidget *content, QVBoxLayout *column)>;
ScreenBackdrop *scrollingScreen(Clock &clock, std::shared_ptr<void> keep, const QMargins &margins, const ScreenColumnFill &fill);

} // namespace qh
