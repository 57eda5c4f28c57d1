#include "ai/EventStreamParser.h"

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
    m_buffer.append(bytes);
    return takeLines({});
}

Result<QList<EventStreamParser::Event>> EventStreamParser::finish()
{
    if (m_failed)
        return tooLarge();
    m_buffer.append("\n\n");
    return takeLines({});
}

Result<QList<EventStreamParser::Event>> EventStreamParser::takeLines(QList<Event> events)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n', start);
        if (end < 0)
            break;
        QByteArrayView text(m_buffer.constData() + start, end - start);
        if (text.endsWith('\r'))
            text.chop(1);
        line(text, events);
        start = end + 1;
        if (m_data.size() > m_limit) {
            m_failed = true;
            return tooLarge();
        }
    }
    m_buffer.remove(0, start);
    if (m_buffer.size() > m_limit) {
        m_failed = true;
        return tooLarge();
    }
    return events;
}

void EventStreamParser::line(QByteArrayView text, QList<Event> &events)
{
    if (text.isEmpty()) {
        if (m_hasData || !m_name.isEmpty()) {
            Event event;
            if (!m_name.isEmpty())
                event.name = QString::fromUtf8(m_name);
            event.data = m_data;
            events.append(event);
        }
        m_name.clear();
        m_data.clear();
        m_hasData = false;
        return;
    }
    if (text.startsWith(':'))
        return;
    const qsizetype colon = text.indexOf(':');
    QByteArrayView field = colon < 0 ? text : text.first(colon);
    QByteArrayView value = colon < 0 ? QByteArrayView() : text.sliced(colon + 1);
    if (value.startsWith(' '))
        value = value.sliced(1);
    if (field == "event") {
        m_name = value.toByteArray();
    } else if (field == "data") {
        if (m_hasData)
            m_data.append('\n');
        m_data.append(value);
        m_hasData = true;
    }
}

} // namespace qh
