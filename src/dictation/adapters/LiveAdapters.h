#pragma once

#include "dictation/controller/DictationPorts.h"
#include "dictation/live/LiveDictationService.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace qh {

class AppDefaults;
class EnhancementService;
struct VocabularyWord;

namespace dictation {

// What instant dictation reads of the AI enhancement service: the user's switch, whether the
// service is usable and its address, and the "Authorization" value of the token provider the
// service was given (the desktop's secret store). Not owning; main thread.
class EnhancementLiveEnvironment final : public LiveDictationEnvironment {
public:
    explicit EnhancementLiveEnvironment(EnhancementService &enhancement) : m_enhancement(&enhancement) {}

    bool instantDictationEnabled() const override;
    bool isAvailable() const override;
    QUrl baseUrl() const override;
    bool hasTokenProvider() const override;
    QCoro::Task<std::optional<QString>> authorization() override;
    void refreshAuthorization() override;

private:
    QPointer<EnhancementService> m_enhancement;
};

// Whether the network is reachable, read from the desktop's network monitor
// (QNetworkInformation), which this loads once. Answers true while the monitor knows nothing,
// and always where there is none: only a monitor that says "disconnected" makes it false.
std::function<bool()> monitorNetworkReachability();

// The heard-as pairs of an init frame, from the Dictionary's words in their order: term and
// heard form trimmed of spaces and tabs, each non-empty, free of control and format characters,
// the term at most 48 UTF-16 units and 4 words, the form at most 64 units and 5 words (a word is
// a run of letters and digits), the two different ignoring case; most often heard first (stable),
// at most 64.
QList<LiveHeardAs> liveHeardAsHints(const std::vector<VocabularyWord> &words);

// The init frame of one instant dictation: the safety identifier in `defaults`, the global
// writing style and the selected languages (sorted) of `enhancement`, the manual Dictionary
// words cut to 32 terms and 384 characters, and the heard-as hints (absent when there are none).
// Destination, context and pre-roll are left for the session.
LiveInitFrame makeLiveInitFrame(const QUuid &operationId, const EnhancementService &enhancement, AppDefaults &defaults,
                                const std::vector<VocabularyWord> &words);

// The instant-dictation service behind the controller's port. begin() makes a handle, starts its
// pump and opens its session in the background with the frame from `initFrame`; a session that
// arrives once a newer dictation has begun, or for a handle cancelled or let go of meanwhile, is
// cancelled at once, and a handle let go of cancels its stream. record() feeds the service's circuit breaker and writes the instant timings of the
// dictation being resolved (the last one whose session the controller took) to the pipeline
// trace. The tap handed to the recorder holds a qh::LiveAudioTap. Main thread.
class LiveDictationAdapter final : public QObject, public LiveDictation {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveDictationAdapter)
public:
    using InitFrameSource = std::function<LiveInitFrame(const QUuid &operationId)>;

    LiveDictationAdapter(LiveDictationService &service, InitFrameSource initFrame, QObject *parent = nullptr);
    ~LiveDictationAdapter() override;

    Decision decide(bool realTarget, const std::optional<QString> &appId) const override;
    bool isOffered() const override;
    std::shared_ptr<LiveHandle> begin(const QUuid &operationId) override;
    void record(const LiveOutcome &outcome) override;

    static Decision toControllerDecision(LiveDictationService::Decision decision);

    class Handle;

private:
    static QCoro::Task<void> openSession(QPointer<LiveDictationAdapter> self, std::weak_ptr<Handle> handle,
                                         QUuid operationId, LiveInitFrame frame);

    LiveDictationService &m_service;
    InitFrameSource m_initFrame;
    std::weak_ptr<Handle> m_current;   // the newest handle begun
    std::weak_ptr<Handle> m_resolving; // the handle whose session the controller took last
};

} // namespace dictation
} // namespace qh
