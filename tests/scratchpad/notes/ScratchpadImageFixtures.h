#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace qh::test {

// A small opaque PNG of the given size.
inline QByteArray pngBytes(int width = 4, int height = 3)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace qh::test
