#include "ui/design/controls/QHLetterKeys.h"

#include <QKeyEvent>

namespace qh {

namespace {

letterkeys::LatinLetterLookup &latinLetterLookup()
{
    static letterkeys::LatinLetterLookup lookup;
    return lookup;
}

} // namespace

void letterkeys::setLatinLetterLookup(LatinLetterLookup lookup)
{
    latinLetterLookup() = std::move(lookup);
}

char16_t letterkeys::latinLetterOf(quint32 nativeScanCode)
{
    const auto &lookup = latinLetterLookup();
    return lookup && nativeScanCode != 0 ? lookup(nativeScanCode) : 0;
}

bool isLetterCommand(const QKeyEvent &event, char16_t letter)
{
    if (event.type() != QEvent::KeyPress || (event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const QString text = event.text();
    if (text.size() != 1)
        return false;
    const QChar typed = text.front();
    if (typed == QChar(letter))
        return true;
    // A Latin layout (Latin-1 letters included: é, ß) answers by what it types alone, as Qt's
    // shortcut matching does; a letter of another script asks for the same key's Latin letter.
    // Upper case is Caps Lock here (Shift is a modifier); caseless scripts have none.
    if (typed.unicode() < 0x100 || !typed.isLetter() || typed.isUpper())
        return false;
    const char16_t latin = letterkeys::latinLetterOf(event.nativeScanCode());
    return latin != 0 && latin == letter;
}

} // namespace qh
