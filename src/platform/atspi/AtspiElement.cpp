#include "platform/atspi/AtspiElement.h"

#include <atspi/atspi.h>

#include <QHash>
#include <QString>

namespace qh {

namespace {

class AtspiElement final : public AXElementHandle {
public:
    explicit AtspiElement(AtspiAccessible *a) : accessible(static_cast<AtspiAccessible *>(g_object_ref(a))) {}
    ~AtspiElement() override { g_object_unref(accessible); }
    bool equals(const AXElementHandle &other) const override
    {
        const auto *o = dynamic_cast<const AtspiElement *>(&other);
        return o && key() == o->key();
    }
    std::size_t hash() const override { return qHash(key()); }
    QString key() const
    {
        const AtspiObject *obj = ATSPI_OBJECT(accessible);
        const char *bus = obj->app ? obj->app->bus_name : "";
        return QString::fromUtf8(bus) + u'|' + QString::fromUtf8(obj->path ? obj->path : "");
    }
    AtspiAccessible *accessible;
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
