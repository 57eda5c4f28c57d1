#pragma once

#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qh {

// The pure parts of reading the text near the caret from a picture of the target window.
namespace ScreenText {

struct WindowCandidate {
    quint64 id = 0;
    QRectF frame; // global screen coordinates, top-left origin
    bool operator==(const WindowCandidate &) const = default;
};

// One recognised line; `top` and `left` are normalised to the picture (0 to 1), with `top`
// measured from the bottom so that larger is higher.
struct RecognizedLine {
    QString text;
    double top = 0;
    double left = 0;
    bool operator==(const RecognizedLine &) const = default;
};

std::optional<WindowCandidate> pickWindow(const QList<WindowCandidate> &frontToBack,
                                          const std::optional<QRectF> &fieldFrame);
// The region of the window to read, in the window's own coordinates.
QRectF captureRect(const std::optional<QRectF> &fieldFrame, bool bottomBand, const QRectF &windowFrame);
// Pixels per point: two, lowered so that the longer side stays within 4096 pixels.
double captureScale(const QSizeF &rect);
// Lines top to bottom, left to right; the last 1000 UTF-16 units; none when empty.
std::optional<QString> joinedText(QList<RecognizedLine> lines);

} // namespace ScreenText

// Reads the text near a field from a picture of the application's window, within one second.
class ScreenTextReading {
public:
    virtual ~ScreenTextReading() = default;
    virtual QCoro::Task<std::optional<QString>> text(qint32 pid, std::optional<QRectF> fieldFrame, bool bottomBand,
                                                     QStringList languages, QStringList customWords) = 0;
};

} // namespace qh
