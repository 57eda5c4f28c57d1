#pragma once

#include <QString>

class QImage;

namespace qh {

// Writes a picture of the catalogue as a PNG file, as QImage::save would store it (RGB, or RGBA
// when the format carries alpha; the resolution), but with no row filter and the fastest
// compression: on these flat pictures that is smaller and several times quicker than libpng's
// per-row choice among all filters. Pictures in other formats than 32-bit RGB(A), or with text
// or a colour space attached, go to QImage::save. False when the file could not be written.
bool writePng(const QImage &image, const QString &path);

} // namespace qh
