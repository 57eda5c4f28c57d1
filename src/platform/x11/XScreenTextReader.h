#pragma once

#include "insertion/context/ScreenText.h"

#include <QThreadPool>

#include <chrono>
#include <memory>

namespace qh {

class Clock;
class XWindowSystem;

// Screen text on X11: the target window's pixels from the X server and tesseract for the words,
// with the user's words as hints. X11 asks no consent for window pictures: the caller decides
// from the user's writing-context policy whether the screen may be read at all. Main thread;
// recognition runs on a worker and is abandoned after one second (`timeLimit`; tests on a busy
// machine allow more).
class XScreenTextReader final : public ScreenTextReading {
public:
    XScreenTextReader(XWindowSystem &windows, Clock &clock, std::chrono::milliseconds timeLimit = std::chrono::seconds(1));
    ~XScreenTextReader() override;
    Q_DISABLE_COPY_MOVE(XScreenTextReader)

    QCoro::Task<std::optional<QString>> text(qint32 pid, std::optional<QRectF> fieldFrame, bool bottomBand,
                                             QStringList languages, QStringList customWords) override;

    // Recognises the lines of a picture (any thread); languages are ISO 639-1 codes.
    static std::optional<QList<ScreenText::RecognizedLine>> recognize(const QImage &image, const QStringList &languages,
                                                                      const QStringList &customWords, int deadlineMs);

private:
    XWindowSystem &m_windows;
    Clock &m_clock;
    std::chrono::milliseconds m_timeLimit;
    QThreadPool m_pool;
};

} // namespace qh
