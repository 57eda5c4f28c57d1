#include "ui/meetings/kit/MeetingScreenFixtures.h"

#include "meetings/library/MeetingPeopleStore.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/questions/MeetingAskClient.h"
#include "meetings/questions/MeetingAskSession.h"
#include "meetings/records/MeetingRecord.h"
#include "meetings/store/MeetingStore.h"
#include "ui/design/controls/QHScrollBar.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/screens/ScreenBackdrop.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QDir>
#include <QEventLoop>
#include <QScrollArea>
#include <QSemaphore>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace qh {

MeetingTranscript screenTranscriptOfSpeakers(std::initializer_list<const char *> speakers, bool separated)
{
    MeetingTranscript transcript;
    transcript.speakersSeparated = separated;
    for (const char *id : speakers) {
        MeetingTranscript::Speaker s;
        s.id = QString::fromLatin1(id);
        s.isSelf = s.id == QStringLiteral("S0");
        transcript.speakers.push_back(s);
    }
    return transcript;
}

MeetingTranscript screenTranscript(std::initializer_list<const char *> speakers,
                                   const std::vector<std::pair<const char *, const char *>> &lines, double start, double step)
{
    MeetingTranscript transcript = screenTranscriptOfSpeakers(speakers);
    double at = start;
    int n = 0;
    for (const auto &[speaker, text] : lines) {
        MeetingTranscript::Utterance u;
        u.id = QStringLiteral("m%1").arg(n++);
        u.speaker = QString::fromLatin1(speaker);
        u.text = QString::fromLatin1(text);
        u.start = at;
        u.end = at + 8;
        at += step;
        transcript.utterances.push_back(u);
    }
    return transcript;
}

namespace {

// Takes every question and never answers.
class IdleAsker final : public MeetingAsking {
public:
    QCoro::Task<std::optional<AiServiceFailure>> ask(QByteArray, std::function<void(const MeetingAskEvent &)>, CancellationToken) override
    {
        co_return std::nullopt;
    }
};

} // namespace

ScreenAskSession::ScreenAskSession(MeetingChatStore *chats) : m_asker(std::make_unique<IdleAsker>())
{
    MeetingAskSession::Dependencies d;
    d.asker = [asker = m_asker.get()] { return asker; };
    d.safetyIdentifier = [] { return QStringLiteral("screens"); };
    d.languageHints = [] { return QStringList{QStringLiteral("en")}; };
    d.permitsRequest = [] { return false; };
    d.now = [] { return ScreenContext::fixedNow(); };
    d.chats = chats;
    m_session = std::make_unique<MeetingAskSession>(
        MeetingAskSession::Scope::Library, std::nullopt, d,
        [](QString, std::vector<MeetingAskRequestBody::LineRef>, MeetingAskContext) -> QCoro::Task<std::optional<MeetingAskSources>> {
            co_return std::nullopt;
        });
}

ScreenAskSession::~ScreenAskSession() = default;

ScreenMeetingLibrary::ScreenMeetingLibrary(Clock &clock)
{
    const QString root = m_dir.path() + QStringLiteral("/Meetings");
    QDir().mkpath(root);
    m_store = std::make_unique<MeetingStore>(root, clock);
    m_people = std::make_unique<MeetingPeopleStore>(root + QStringLiteral("/people.json"));
}

ScreenMeetingLibrary::~ScreenMeetingLibrary() = default;

void ScreenMeetingLibrary::write(const MeetingRecord &record, const std::vector<std::pair<QString, meetingjson::Json>> &files)
{
    m_store->sync([&](MeetingStore &s) {
        QDir().mkpath(s.meetingFolder(record.id));
        (void)s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), record.id);
        for (const auto &[name, value] : files)
            (void)s.writeFile(value, name, record.id);
    });
}

std::unique_ptr<MeetingDocument> ScreenMeetingLibrary::open(const QUuid &id, MeetingDocument::Hooks hooks)
{
    auto document = std::make_unique<MeetingDocument>(id, *m_store, *m_people, QStringLiteral("Ada"), std::move(hooks));
    QCoro::waitFor(document->load());
    return document;
}

std::shared_ptr<QSemaphore> ScreenMeetingLibrary::index(MeetingsLibrary &library, bool indexed)
{
    if (!indexed) {
        auto hold = std::make_shared<QSemaphore>();
        // The store's worker runs a coroutine frame made here, so this stays out of an anonymous
        // namespace.
        m_store->run([hold](MeetingStore &) { hold->acquire(); });
        return hold;
    }
    QEventLoop loop;
    QObject::connect(&library, &MeetingsLibrary::indexingFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    QCoro::waitFor(library.refresh());
    if (!library.hasIndexed())
        loop.exec();
    return {};
}

QStringList ScreenPasteboard::types(int item) const
{
    if (item != 0 || !m_text)
        return {};
    return m_html ? QStringList{QStringLiteral("text/plain"), QStringLiteral("text/html")} : QStringList{QStringLiteral("text/plain")};
}

std::optional<QByteArray> ScreenPasteboard::data(int item, const QString &type) const
{
    if (item != 0 || !m_text)
        return std::nullopt;
    if (type == QLatin1String("text/plain"))
        return m_text->toUtf8();
    if (type == QLatin1String("text/html") && m_html)
        return m_html->toUtf8();
    return std::nullopt;
}

void ScreenPasteboard::clear()
{
    m_text.reset();
    m_html.reset();
    ++m_count;
}

bool ScreenPasteboard::writeText(const QString &text, const std::optional<QString> &html)
{
    m_text = text;
    m_html = html;
    ++m_count;
    return true;
}

ScreenBackdrop *scrollingScreen(Clock &clock, std::shared_ptr<void> keep, const QMargins &margins, const ScreenColumnFill &fill)
{
    auto *page = new ScreenBackdrop(QHColor::background, std::move(keep));
    new QHOverlayHost(page, clock);
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // As the meeting page's column scrolls: under the kit's bar, never sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    QHScrollBar::attach(scroll, clock);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(margins);
    // The scroll area sizes its widget by what it holds when it takes it.
    fill(content, column);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    return page;
}

} // namespace qh
