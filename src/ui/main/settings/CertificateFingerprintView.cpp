/*
 * Shows a certificate digest as rows of fixed-pitch text under an optional lead sentence.
 * setContent has AiCertificateTrust split the digest into strings and hands them to the inner
 * Lines widget, which measures itself from them and paints one string per row. The same list feeds
 * the accessible description and the lines() getter, so what is drawn, read aloud and returned
 * agree.
 */
#include "ui/main/settings/CertificateFingerprintView.h"

#include "ai/AiCertificateTrust.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace qh {

namespace {

QFont monospaced()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(14);
    font.setWeight(QFont::Normal);
    return font;
}

// Row pitch for both the size hint and the painting, so the two must share it: four lines ask for
// a height of 80.
constexpr double kLineHeight = 20;

} // namespace

// The fingerprint's lines, drawn in the look's foreground; read as the fingerprint itself.
class CertificateFingerprintView::Lines final : public QWidget {
public:
    explicit Lines(QWidget *parent) : QWidget(parent)
    {
        setFont(monospaced());
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setAccessibleName(CertificateFingerprintView::tr("SHA-256 fingerprint"));
    }

    void setLines(QStringList lines)
    {
        m_lines = std::move(lines);
        setAccessibleDescription(m_lines.join(QLatin1Char(' ')));
        // The size hint depends on the lines, so the layout is told as well; update() alone would
        // paint longer text into the old rectangle.
        updateGeometry();
        update();
    }
    const QStringList &lines() const { return m_lines; }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        double width = 0;
        for (const QString &line : m_lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        // Rounded up, since cutting a fraction off could clip the last glyph: a widest line of
        // 183.2 asks for 184. No lines give 0 by 0.
        return {int(std::ceil(width)), int(std::ceil(kLineHeight * double(m_lines.size())))};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(font());
        // Resolved at each paint, so no colour is kept that a change of appearance would leave
        // stale.
        painter.setPen(QHColor::foreground.resolve(QHDrawContext::of(this).appearance));
        for (qsizetype i = 0; i < m_lines.size(); ++i)
            painter.drawText(QRectF(0, kLineHeight * double(i), width(), kLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             m_lines.at(i));
    }

private:
    QStringList m_lines;
};

CertificateFingerprintView::CertificateFingerprintView(QWidget *parent)
    : QWidget(parent)
    , m_lead(new ListText(QString(), QHTextStyle::body, QHColor::neutral600, this))
    , m_lines(new Lines(this))
{
    setObjectName(QStringLiteral("certificateFingerprint"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_lead);
    column->addWidget(m_lines, 0, Qt::AlignLeft);
}

void CertificateFingerprintView::setContent(const QString &lead, const QByteArray &digest)
{
    m_lead->setText(lead);
    // A hidden label also leaves the layout, so the lines move up to the top instead of standing
    // below an empty gap.
    m_lead->setVisible(!lead.isEmpty());
    m_lines->setLines(AiCertificateTrust::fingerprintLines(digest));
}

QString CertificateFingerprintView::lead() const
{
    return m_lead->text();
}

const QStringList &CertificateFingerprintView::lines() const
{
    return m_lines->lines();
}

} // namespace qh

#include "moc_CertificateFingerprintView.cpp"
