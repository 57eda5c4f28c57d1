#pragma once

#include "core/Cancellation.h"
#include "core/Clock.h"
#include "insertion/accessibility/AXTypes.h"
#include "meetings/speakers/MeetingSpeakerCall.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace qh {

// A contact of the user's contact directory.
struct MeetingContact {
    QUuid id;
    QString name;
    std::optional<QString> email;
};

// The raw accessibility reads the active-speaker walk makes, in the attribute vocabulary of the
// insertion code ("AXRole", "AXTitle" …). The Linux one is AT-SPI (platform/atspi); tests may
// use others. Every read is bounded by its time-out in seconds.
class SpeakerAXTree {
public:
    struct Value {
        AXError error = AXErrorCode::Success;
        std::optional<QString> text;
        std::optional<bool> flag;
        std::optional<QStringList> texts;
        std::optional<std::vector<AXElement>> elements;
        std::optional<QUrl> url;
    };
    virtual ~SpeakerAXTree() = default;
    virtual std::optional<AXElement> application(qint32 pid, double timeout) = 0;
    virtual Value windows(const AXElement &application, double timeout) = 0;
    // The element's hash as call contexts print it (unsigned decimal).
    virtual quint64 hash(const AXElement &element) const = 0;
    // "AXRole", "AXHidden", "AXIdentifier", "AXDOMIdentifier", "AXDOMClassList", in one read.
    virtual std::array<Value, 5> basics(const AXElement &element, double timeout) = 0;
    // "AXTitle", "AXDescription".
    virtual std::array<Value, 2> texts(const AXElement &element, double timeout) = 0;
    virtual Value url(const AXElement &element, double timeout) = 0;
    virtual Value children(const AXElement &element, double timeout) = 0;
};

// Who is speaking in a call, read from the call application's participant tiles and mapped to
// exactly one contact. Fails closed: any doubt gives no answer.
class MeetingSpeakerDirectory {
public:
    enum class RosterApp { MeetInChrome, Teams, Zoom };

    explicit MeetingSpeakerDirectory(const std::vector<MeetingContact> &people);

    static QString normalized(const QString &name);
    std::optional<QUuid> contact(const QString &name) const;
    std::vector<QUuid> contacts(const QStringList &names) const;
    const QHash<QString, QSet<QUuid>> &names() const { return m_names; }

    static std::optional<RosterApp> rosterApp(const MeetingSpeakerCall &call);

    // The text readers of the walk; texts are already normalised. None: no label; empty: a
    // label without a name; else the name.
    static std::optional<QString> activeSpeakerName(const QString &text, const std::optional<QString> &localizedLabel);
    static std::optional<QString> speakingName(const QString &text);
    static bool containsSelfLabel(const QStringList &texts);

    struct Reading {
        std::optional<QUuid> contact;
        int tiles = 0;     // participant tiles found
        int processed = 0; // elements looked at
    };
    // The walk over the call window's tree within the budget (0.55 s, 0.06 s a call). A read
    // cancelled through `cancel` ends before the next element with no answer. `deadline` is a
    // time of `clock`, the boot clock by default: a read the machine slept through is over when
    // it wakes, not 0.55 s of waking time later.
    Reading readActiveSpeaker(SpeakerAXTree &tree, const MeetingSpeakerCall &call, RosterApp app,
                              const std::optional<QString> &localizedLabel, Duration deadline,
                              const CancellationToken &cancel = {}, const Clock &clock = SystemClock::boot()) const;

    // The entry point: checks the call and its process, then walks. `applicationID` names the
    // application of a running process (none when it is gone). The read's deadline is
    // `kReadSeconds` from now unless the caller set it earlier, before waiting for its turn on
    // the accessibility executor: that wait is part of the read's time.
    static Reading activeSpeaker(const MeetingSpeakerCall &call, const std::optional<MeetingSpeakerDirectory> &directory,
                                 const std::function<std::optional<QString>(qint32)> &applicationID, SpeakerAXTree &tree,
                                 std::optional<Duration> deadline = std::nullopt, const CancellationToken &cancel = {},
                                 const Clock &clock = SystemClock::boot());
    static Duration readDeadline(const Clock &clock = SystemClock::boot());

    static constexpr double kReadSeconds = 0.55;
    static constexpr double kCallTimeout = 0.06;
    static constexpr int kMaxProcessed = 420;
    static constexpr int kMaxQueued = 600;

private:
    QHash<QString, QSet<QUuid>> m_names;
};

} // namespace qh
