#pragma once

#include <QObject>
#include <QPointer>

namespace qh {

// What the desktop says about how to look: its colour scheme, its high-contrast setting and
// whether animations are off (the reduce-motion setting). Without a desktop source: light,
// normal contrast, motion on.
struct SystemAppearanceValues {
    bool prefersDark = false;
    bool highContrast = false;
    bool reduceMotion = false;
    friend bool operator==(const SystemAppearanceValues &, const SystemAppearanceValues &) = default;
};

// Where those values come from (the desktop portal on Linux, see platform/portal). Emits
// changed() whenever one of them changes.
class SystemAppearanceSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual SystemAppearanceValues values() const = 0;
Q_SIGNALS:
    void changed();
};

// The process-wide desktop values, read from the source the service root installs. The design
// environment owns the one instance.
class SystemAppearance : public QObject {
    Q_OBJECT
public:
    // The design environment's (defined with it).
    static SystemAppearance &shared();

    // Not owned; none goes back to the defaults.
    void setSource(SystemAppearanceSource *source);
    SystemAppearanceValues values() const;

Q_SIGNALS:
    void changed();

private:
    friend class QHDesignEnvironment;
    SystemAppearance() = default;
    void publishReduceMotion();
    QPointer<SystemAppearanceSource> m_source;
    QMetaObject::Connection m_connection;
};

} // namespace qh
