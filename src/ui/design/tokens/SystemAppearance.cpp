/*
 * Passes the desktop's appearance values on from an exchangeable source and publishes
 * reduce-motion to the environment.
 */
#include "ui/design/tokens/SystemAppearance.h"

#include "ui/design/tokens/Environment.h"

namespace qh {

void SystemAppearance::setSource(SystemAppearanceSource *source)
{
    // Read before the switch, so that changed() is sent only when the new source's values differ.
    const SystemAppearanceValues before = values();
    QObject::disconnect(m_connection);
    m_source = source;
    if (source) {
        m_connection = connect(source, &SystemAppearanceSource::changed, this, [this] {
            // Published first, so listeners to changed() already find the new value.
            publishReduceMotion();
            Q_EMIT changed();
        });
    }
    publishReduceMotion();
    if (values() != before)
        Q_EMIT changed();
}

void SystemAppearance::publishReduceMotion()
{
    // Animations everywhere read the desktop's wish through the environment.
    env::setApplicationValue(qhReduceMotion, values().reduceMotion);
}

SystemAppearanceValues SystemAppearance::values() const
{
    return m_source ? m_source->values() : SystemAppearanceValues{};
}

} // namespace qh

#include "moc_SystemAppearance.cpp"
