#pragma once

// Four lines of an editor's text at a usual size, as the screen-text reader crops them near the
// caret: the picture the reading tests and benchmark recognise.

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

namespace qh::test {

inline QImage editorPicture()
{
    QImage picture(1200, 240, QImage::Format_RGB888);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    QFont font = painter.font();
    font.setPixelSize(26);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(10, 40, QStringLiteral("The quick brown fox jumps over the lazy dog and keeps running"));
    painter.drawText(10, 90, QStringLiteral("across the field until the evening comes back to the farm house"));
    painter.drawText(10, 140, QStringLiteral("Sounds good, see you at the meeting tomorrow at nine o'clock"));
    painter.drawText(10, 190, QStringLiteral("Please bring the quarterly figures and the draft of the letter"));
    return picture;
}

} // namespace qh::test
