#include "platform/atspi/AtspiElement.h"
#include "platform/atspi/AtspiThread.h"

#include <atspi/atspi.h>

#include <QHash>
#include <QString>

namespace qh {

namespace {

// Made on the AtspiThread. The key is read there once: libatspi clears an object's application
// when it goes defunct. The last release goes back to that thread, since disposing of an
// accessible changes its parent's children and libatspi's listeners.
class AtspiElement final : public AXElementHandle {
public:
    explicit AtspiElement(AtspiAccessible *a) : accessible(static_cast<AtspiAccessible *>(g_object_ref(a))), key(keyOf(a)) {}
    ~AtspiElement() override
    {
        AtspiAccessible *held = accessible;
        AtspiThread::instance().post([held] { g_object_unref(held); });
    }
    bool equals(const AXElementHandle &other) const override
    {
        const auto *o = dynamic_cast<const AtspiElement *>(&other);
        return o && key == o->key;
    }
    std::size_t hash() const override { return qHash(key); }
    static QString keyOf(AtspiAccessible *a)
    {
        const AtspiObject *obj = ATSPI_OBJECT(a);
        const char *bus = obj->app ? obj->app->bus_name : "";
        return QString::fromUtf8(bus) + u'|' + QString::fromUtf8(obj->path ? obj->path : "");
    }
    AtspiAccessible *const accessible;
    const QString key;
};

} // namespace

AXElement wrapAtspiAccessible(AtspiAccessible *accessible)
{
    return AXElement(std::make_shared<AtspiElement>(accessible));
}

AtspiAccessible *atspiAccessibleOf(const AXElement &element)
{
    const auto *e = dynamic_cast<const AtspiElement *>(element.handle());
    return e ? e->accessible : nullptr;
}

} // namespace qh
