#include "platform/x11/XScreenTextReader.h"

#include "platform/x11/XWindowSystem.h"

#include "core/Clock.h"
#include "core/FreedMemory.h"

#include <QHash>
#include <QLoggingCategory>
#include <QTemporaryFile>
#include <QTextStream>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorofuture.h>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

Q_LOGGING_CATEGORY(lcScreenText, "quillhaven.platform.screentext")

// OpenMP's own runtime call (libgomp, which tesseract is built with); declared here so that our
// code need not compile with OpenMP itself.
extern "C" void omp_set_max_active_levels(int levels);

namespace qh {

namespace {
// Tesseract's line recognizer asks OpenMP for four threads whatever the machine, and OpenMP's
// threads spin at a barrier after every step until all of them arrive. On idle cores one thread
// reads a 4-line picture about as fast (0.30 s against 0.26 s on four); beside other work on
// every core, or on all but one, the four took from 24 s to more than a minute, one thread 1.6 s
// and 0.37 s (bench_insertion_screen_text). No parallel region is made active (this process uses
// OpenMP for nothing else); set on every reading, since an OpenMP runtime may keep it per thread.
void recognizeOnOneThread()
{
    omp_set_max_active_levels(0);
}

// The installed recognition data's languages. Listing them needs an initialised engine, which
// loads a language's data: done once, not before every reading.
const std::vector<std::string> *availableLanguages()
{
    static const std::optional<std::vector<std::string>> languages = []() -> std::optional<std::vector<std::string>> {
        std::optional<std::vector<std::string>> names;
        {
            tesseract::TessBaseAPI probe;
            if (probe.Init(nullptr, "eng") == 0) {
                names.emplace();
                probe.GetAvailableLanguagesAsVector(&*names);
            }
        }
        tesseract::TessBaseAPI::ClearPersistentCache(); // see LetGoOfTheData
        return names;
    }();
    return languages ? &*languages : nullptr;
}

// ISO 639-1 codes to tesseract's language data names.
QString tesseractLanguage(const QString &code)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("en"), QStringLiteral("eng")}, {QStringLiteral("de"), QStringLiteral("deu")},
        {QStringLiteral("es"), QStringLiteral("spa")}, {QStringLiteral("fr"), QStringLiteral("fra")},
        {QStringLiteral("it"), QStringLiteral("ita")}, {QStringLiteral("pt"), QStringLiteral("por")},
        {QStringLiteral("nl"), QStringLiteral("nld")}, {QStringLiteral("pl"), QStringLiteral("pol")},
        {QStringLiteral("sv"), QStringLiteral("swe")}, {QStringLiteral("da"), QStringLiteral("dan")},
        {QStringLiteral("ru"), QStringLiteral("rus")}, {QStringLiteral("ja"), QStringLiteral("jpn")},
        {QStringLiteral("zh"), QStringLiteral("chi_sim")}, {QStringLiteral("ko"), QStringLiteral("kor")},
    };
    return names.value(code.section(u'-', 0, 0).toLower());
}

// Tesseract keeps every language's dictionaries it loaded in a process-wide cache after its engine
// goes (some 3.6 MB of heap for English, more with other languages and the user's words), so a
// dictation's one reading stayed resident for the rest of the process. Its engine loads them
// again at each Init whether they are cached or not (110–150 ms either way), so the cache saves
// nothing here: it is emptied after each reading, on the reading's thread, and the freed blocks
// go back to the system. Readings run one at a time on the reader's own thread, so no engine is
// alive then. The code and tables of tesseract, leptonica and the two libraries they read their
// data with stay mapped for the next reading, but the pages a reading ran (some 4 MB) are let go
// with it: a dictation's one reading kept them counted against the application until the kernel
// needed the memory.
struct LetGoOfTheData {
    ~LetGoOfTheData()
    {
        tesseract::TessBaseAPI::ClearPersistentCache();
        (void)releaseMappedPages({QByteArrayLiteral("libtesseract.so"), QByteArrayLiteral("liblept.so"),
                                  QByteArrayLiteral("libarchive.so"), QByteArrayLiteral("libtiff.so")});
        returnFreedMemory();
    }
};
} // namespace

XScreenTextReader::XScreenTextReader(XWindowSystem &windows, Clock &clock, std::chrono::milliseconds timeLimit)
    : m_windows(windows), m_clock(clock), m_timeLimit(timeLimit)
{
    m_pool.setMaxThreadCount(1);
}

XScreenTextReader::~XScreenTextReader()
{
    m_pool.waitForDone();
}

std::optional<QList<ScreenText::RecognizedLine>> XScreenTextReader::recognize(const QImage &source,
                                                                              const QStringList &languages,
                                                                              const QStringList &customWords,
                                                                              int deadlineMs)
{
    if (source.isNull())
        return std::nullopt;
    recognizeOnOneThread();
    const LetGoOfTheData letGo; // made before the engine, so it goes after it
    const std::vector<std::string> *available = availableLanguages();
    if (!available) {
        qCInfo(lcScreenText) << "Screen text unavailable: no recognition data";
        return std::nullopt;
    }
    tesseract::TessBaseAPI api;
    // Only the languages whose data is installed; English otherwise.
    QStringList wanted;
    for (const QString &code : languages) {
        const QString name = tesseractLanguage(code);
        if (!name.isEmpty() && std::find(available->begin(), available->end(), name.toStdString()) != available->end()
            && !wanted.contains(name))
            wanted << name;
    }
    if (wanted.isEmpty())
        wanted << QStringLiteral("eng");
    std::vector<std::string> names, values;
    QTemporaryFile words;
    if (!customWords.isEmpty() && words.open()) {
        QTextStream out(&words);
        for (const QString &w : customWords)
            out << w << '\n';
        out.flush();
        names.push_back("user_words_file");
        values.push_back(words.fileName().toStdString());
    }
    if (api.Init(nullptr, wanted.join(u'+').toUtf8().constData(), tesseract::OEM_DEFAULT, nullptr, 0, &names, &values,
                 false)
        != 0) {
        qCInfo(lcScreenText) << "Screen text unavailable: recognition could not start";
        return std::nullopt;
    }
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    api.SetImage(image.constBits(), image.width(), image.height(), 3, int(image.bytesPerLine()));
    tesseract::ETEXT_DESC monitor;
    monitor.set_deadline_msecs(deadlineMs);
    if (api.Recognize(&monitor) != 0) {
        qCInfo(lcScreenText) << "Screen text unavailable: recognition failed";
        return std::nullopt;
    }
    QList<ScreenText::RecognizedLine> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!text || !it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                continue;
            const QString line = QString::fromUtf8(text.get()).trimmed();
            if (line.isEmpty())
                continue;
            lines.append({line, 1.0 - double(top) / image.height(), double(left) / image.width()});
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    return lines;
}

QCoro::Task<std::optional<QString>> XScreenTextReader::text(qint32 pid, std::optional<QRectF> fieldFrame,
                                                            bool bottomBand, QStringList languages,
                                                            QStringList customWords)
{
    const Duration deadline = m_clock.now() + m_timeLimit;
    QList<ScreenText::WindowCandidate> candidates;
    for (const auto &[id, frame] : m_windows.windowsOfProcess(pid))
        candidates.append({id, QRectF(frame)});
    const auto picked = ScreenText::pickWindow(candidates, fieldFrame);
    if (!picked)
        co_return std::nullopt;
    const QImage window = m_windows.windowImage(picked->id);
    if (window.isNull()) {
        qCInfo(lcScreenText) << "Screen text unavailable: no picture of the window";
        co_return std::nullopt;
    }
    const QRectF rect = ScreenText::captureRect(fieldFrame, bottomBand, picked->frame);
    const double scale = ScreenText::captureScale(rect.size());
    const QImage region = window.copy(rect.toAlignedRect())
                              .scaled(int(rect.width() * scale), int(rect.height() * scale), Qt::IgnoreAspectRatio,
                                      Qt::SmoothTransformation);
    const int remainingMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - m_clock.now()).count());
    if (remainingMs <= 0)
        co_return std::nullopt;
    // The deadline holds from now: a reading that waited behind an abandoned one gets what is
    // left, and none when nothing is, instead of its whole time from when it starts.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(remainingMs);
    auto future = QtConcurrent::run(&m_pool, [region, languages, customWords, until]() -> std::optional<QList<ScreenText::RecognizedLine>> {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        return recognize(region, languages, customWords, int(left.count()));
    });
    // A recognition still running at the deadline is left to finish on its own; its result is dropped.
    while (!future.isFinished() && m_clock.now() < deadline)
        co_await m_clock.sleep(std::chrono::milliseconds(10));
    if (!future.isFinished())
        co_return std::nullopt;
    const auto lines = future.result();
    if (!lines)
        co_return std::nullopt;
    co_return ScreenText::joinedText(*lines);
}

} // namespace qh
