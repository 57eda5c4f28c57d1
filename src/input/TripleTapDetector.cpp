#include "input/TripleTapDetector.h"

namespace qh {

TripleTapDetector::Decision TripleTapDetector::keyDown(double t)
{
    const auto n = taps.size();
    if (n == 1 && t - taps[0].up <= maxGap) {
        pendingDown = t;
        swallowsNextUp = true;
        return Decision::SecondTap;
    }
    if (n == 2 && t - taps[1].up <= maxGap && t - taps[0].down <= maxSpan) {
        taps.clear();
        pendingDown = t;
        swallowsNextUp = true;
        return Decision::TripleTap;
    }
    taps.clear();
    pendingDown = t;
    swallowsNextUp = false;
    return Decision::Pass;
}

TripleTapDetector::Decision TripleTapDetector::keyUp(double t)
{
    if (!pendingDown)
        return Decision::Pass;
    const double down = *pendingDown;
    pendingDown.reset();
    const bool isShort = t - down <= shortTap;
    if (!swallowsNextUp) {
        taps.clear();
        if (isShort)
            taps.append({down, t});
        return Decision::Pass;
    }
    swallowsNextUp = false;
    if (isShort && taps.size() == 1)
        taps.append({down, t});
    else
        taps.clear();
    return Decision::Swallow;
}

void DictationKeyTestModel::setPressed(bool pressed)
{
    if (m_isPressed == pressed)
        return;
    m_isPressed = pressed;
    Q_EMIT isPressedChanged();
}

void DictationKeyTestModel::setPressCount(qint64 count)
{
    if (m_pressCount == count)
        return;
    m_pressCount = count;
    Q_EMIT pressCountChanged();
}

} // namespace qh

#include "moc_TripleTapDetector.cpp"
