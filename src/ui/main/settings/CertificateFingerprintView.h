#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace qh {

class ListText;

// A certificate's SHA-256 fingerprint as a person compares it with the one they were given: a
// sentence saying what to do with it, then the fingerprint on lines of its own, in the
// monospaced face, eight bytes a line. The settings row of the certificate and the trust
// confirmation show it; nothing else carries the fingerprint. Main thread.
class CertificateFingerprintView final : public QWidget {
    Q_OBJECT
public:
    explicit CertificateFingerprintView(QWidget *parent = nullptr);

    // `lead` in the detail style over the lines of `digest`; an empty lead shows only the lines.
    void setContent(const QString &lead, const QByteArray &digest);
    QString lead() const;
    // The lines as drawn ("3F:9A:…"), four for a SHA-256.
    const QStringList &lines() const;

private:
    ListText *m_lead;
    class Lines;
    Lines *m_lines;
};

} // namespace qh
