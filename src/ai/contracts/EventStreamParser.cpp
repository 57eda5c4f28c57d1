#include "ai/contracts/EventStreamParser.h"

namespace qh {

namespace {
Error tooLarge()
{
    return Error{QStringLiteral("event_too_large"), QStringLiteral("The AI service sent an event that is too large."), {}};
}
} // namespace

Result<QList<EventStreamParser::Event>> EventStreamParser::feed(QByteArrayView bytes)
{
    if (m_failed)
        return tooLarge();
    QList<Event> events;
    for (const char byte : bytes) {
        if (byte == '\n') {
            if (m_line.endsWith('\r'))
                m_line.chop(1);
            line(events);
            m_line.clear();
            continue;
        }
        m_line.append(byte);
        if (++m_eventBytes > m_limit) {
            m_failed = true;
            return tooLarge();
        }
    }
    return events;
}

Result<QList<EventStreamParser::Event>> EventStreamParser::finish()
{
    return feed("\n\n");
}

void EventStreamParser::line(QList<Event> &events)
{
    if (m_line.isEmpty()) {
        if (m_hasData) {
            Event event;
            if (!m_name.isEmpty())
                event.name = QString::fromUtf8(m_name);
            event.data = m_data;
            events.append(event);
        }
        m_name.clear();
        m_data.clear();
        m_hasData = false;
        m_eventBytes = 0;
        return;
    }
    if (m_line.startsWith(':'))
        return;
    // Invalid UTF-8 is read as replacement characters.
    const QByteArray text = QString::fromUtf8(m_line).toUtf8();
    const qsizetype colon = text.indexOf(':');
    const QByteArray field = colon < 0 ? text : text.first(colon);
    QByteArray value = colon < 0 ? QByteArray() : text.sliced(colon + 1);
    if (value.startsWith(' '))
        value.remove(0, 1);
    if (field == "event") {
        m_name = value;
    } else if (field == "data") {
        if (m_hasData)
            m_data.append('\n');
        m_data.append(value);
        m_hasData = true;
    }
}

} // namespace qh
