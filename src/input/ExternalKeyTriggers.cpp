#include "input/ExternalKeyTriggers.h"

#include "core/Clock.h"
#include "input/InputLogging.h"

#include <chrono>
#include <utility>

namespace qh {

QString externalTriggerCode(ExternalTrigger trigger)
{
    switch (trigger) {
    case ExternalTrigger::Dictation:
        return QStringLiteral("dictation");
    case ExternalTrigger::Scratchpad:
        return QStringLiteral("scratchpad");
    case ExternalTrigger::MeetingNotes:
        return QStringLiteral("meeting-notes");
    }
    return {};
}

QString externalKeySourceCode(ExternalKeySource source)
{
    switch (source) {
    case ExternalKeySource::None:
        return QStringLiteral("none");
    case ExternalKeySource::Portal:
        return QStringLiteral("portal");
    case ExternalKeySource::CompositorBinding:
        return QStringLiteral("binding");
    }
    return {};
}

QString externalKeyDeliveryCode(ExternalKeyDelivery delivery)
{
    switch (delivery) {
    case ExternalKeyDelivery::Delivered:
        return QStringLiteral("delivered");
    case ExternalKeyDelivery::Repeat:
        return QStringLiteral("repeat");
    case ExternalKeyDelivery::Unbound:
        return QStringLiteral("unbound");
    }
    return {};
}

ExternalKeyTriggers::ExternalKeyTriggers(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

ExternalKeyTriggers::~ExternalKeyTriggers() = default;

void ExternalKeyTriggers::setHandler(ExternalTrigger trigger, Handler handler)
{
    Key &k = key(trigger);
    k.handler = std::move(handler);
    k.down = false;
    k.heldBy = ExternalKeySource::None;
    k.earlyRelease.reset();
}

bool ExternalKeyTriggers::hasHandler(ExternalTrigger trigger) const
{
    return static_cast<bool>(key(trigger).handler);
}

bool ExternalKeyTriggers::isDown(ExternalTrigger trigger) const
{
    return key(trigger).down;
}

double ExternalKeyTriggers::nowSeconds() const
{
    return std::chrono::duration<double>(m_clock.now()).count();
}

void ExternalKeyTriggers::noteSource(ExternalKeySource source)
{
    if (source == m_lastSource)
        return;
    m_lastSource = source;
    Q_EMIT lastSourceChanged(source);
}

ExternalKeyDelivery ExternalKeyTriggers::press(ExternalTrigger trigger, ExternalKeySource source)
{
    Key &k = key(trigger);
    if (!k.handler) {
        qCInfo(lcInput).noquote() << QStringLiteral("external key=%1 source=%2 press=unbound")
                                         .arg(externalTriggerCode(trigger), externalKeySourceCode(source));
        return ExternalKeyDelivery::Unbound;
    }
    noteSource(source);
    if (k.down)
        return ExternalKeyDelivery::Repeat;
    if (m_quiet && trigger != ExternalTrigger::Scratchpad) {
        // Dropped, and with it any release heard before: the key is there, only quiet.
        k.earlyRelease.reset();
        qCInfo(lcInput).noquote() << QStringLiteral("external key=%1 source=%2 press=quiet")
                                         .arg(externalTriggerCode(trigger), externalKeySourceCode(source));
        return ExternalKeyDelivery::Repeat;
    }
    const double now = nowSeconds();
    const std::optional<double> early = std::exchange(k.earlyRelease, std::nullopt);
    // Copied: the handler may replace itself.
    const Handler handler = k.handler;
    if (early && now - *early <= reorderWindow) {
        qCInfo(lcInput).noquote() << QStringLiteral("external key=%1 source=%2 press=after_its_release")
                                         .arg(externalTriggerCode(trigger), externalKeySourceCode(source));
        handler(true, now);
        handler(false, now);
        return ExternalKeyDelivery::Delivered;
    }
    k.down = true;
    k.heldBy = source;
    handler(true, now);
    return ExternalKeyDelivery::Delivered;
}

ExternalKeyDelivery ExternalKeyTriggers::release(ExternalTrigger trigger, ExternalKeySource source)
{
    Key &k = key(trigger);
    if (!k.handler)
        return ExternalKeyDelivery::Unbound;
    noteSource(source);
    if (!k.down) {
        // A quiet key's release has no press to overtake: nothing is kept for the next one.
        if (m_quiet && trigger != ExternalTrigger::Scratchpad)
            return ExternalKeyDelivery::Repeat;
        k.earlyRelease = nowSeconds();
        qCInfo(lcInput).noquote() << QStringLiteral("external key=%1 source=%2 release=without_press")
                                         .arg(externalTriggerCode(trigger), externalKeySourceCode(source));
        return ExternalKeyDelivery::Repeat;
    }
    k.down = false;
    k.heldBy = ExternalKeySource::None;
    const Handler handler = k.handler;
    handler(false, nowSeconds());
    return ExternalKeyDelivery::Delivered;
}

ExternalKeyDelivery ExternalKeyTriggers::tap(ExternalTrigger trigger, ExternalKeySource source)
{
    if (!hasHandler(trigger))
        return ExternalKeyDelivery::Unbound;
    // A tap while held (a binding pair and a one-shot binding on the same key) only lets go.
    if (isDown(trigger))
        return release(trigger, source);
    key(trigger).earlyRelease.reset();
    press(trigger, source);
    return release(trigger, source);
}

void ExternalKeyTriggers::releaseAll(ExternalKeySource source)
{
    for (size_t i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i].down && m_keys[i].heldBy == source)
            release(static_cast<ExternalTrigger>(i), source);
    }
}

std::optional<ExternalKeyAction> parseExternalKeyAction(const QString &name)
{
    if (name == u"meeting-notes")
        return ExternalKeyAction{ExternalTrigger::MeetingNotes, std::nullopt};
    static const std::pair<QLatin1StringView, ExternalTrigger> prefixes[] = {
        {QLatin1StringView("dictation-"), ExternalTrigger::Dictation},
        {QLatin1StringView("scratchpad-"), ExternalTrigger::Scratchpad},
    };
    for (const auto &[prefix, trigger] : prefixes) {
        if (!name.startsWith(prefix))
            continue;
        const QStringView rest = QStringView(name).mid(prefix.size());
        if (rest == u"press")
            return ExternalKeyAction{trigger, true};
        if (rest == u"release")
            return ExternalKeyAction{trigger, false};
        if (rest == u"toggle")
            return ExternalKeyAction{trigger, std::nullopt};
    }
    return std::nullopt;
}

} // namespace qh

#include "moc_ExternalKeyTriggers.cpp"
