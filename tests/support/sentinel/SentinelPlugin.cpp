// The sentinel inside the real application, for the end-to-end harness: a Qt generic plugin, loaded
// when QT_QPA_GENERIC_PLUGINS names it and QT_PLUGIN_PATH holds its folder (the harness sets both;
// the application itself carries nothing of it). Each fault is appended at once to the file that
// QUILLHAVEN_SENTINEL_REPORT names, a line "fault <text>", and each known-faults line the first time
// it is met (KnownFaults.h: knownFaultMetPrefix), so a harness that ends the application hard
// still reads them.
#include "sentinel/KnownFaults.h"
#include "sentinel/Sentinel.h"

#include <QApplication>
#include <QFile>
#include <QGenericPlugin>

namespace {

void append(const QByteArray &line)
{
    QFile file(qEnvironmentVariable("QUILLHAVEN_SENTINEL_REPORT"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line + '\n');
}

void report(const qh::sentinel::Fault &fault)
{
    QByteArray text = fault.text().toUtf8();
    text.replace('\n', ' ');
    append("fault " + text);
}

} // namespace

class SentinelPlugin final : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "SentinelPlugin.json")
public:
    QObject *create(const QString &, const QString &) override
    {
        // The plugins load while the application object is being built, before any window.
        qh::sentinel::install(report);
        const QString known = qEnvironmentVariable("QUILLHAVEN_SENTINEL_KNOWN_FAULTS");
        if (!known.isEmpty())
            qh::sentinel::loadKnownFaults(known);
        // The test holds an allowance while a file of that name stands (DictationHarness::allow).
        if (const QString allowance = qEnvironmentVariable("QUILLHAVEN_SENTINEL_ALLOWANCE"); !allowance.isEmpty())
            qh::sentinel::setAllowanceSource([allowance] { return QFile::exists(allowance); });
        qh::sentinel::setKnownFaultMetHandler(
            [](const QString &line) { append((qh::sentinel::knownFaultMetPrefix + line).toUtf8()); });
        return new QObject;
    }
};

#include "SentinelPlugin.moc"
