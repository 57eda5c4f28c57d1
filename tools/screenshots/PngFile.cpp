/*
 * Writes plain 32-bit pictures straight through libpng and leaves the others to QImage::save:
 * writePng chooses the way and prepares the pixels, and writeRows encodes them.
 */
#include "PngFile.h"

#include <QColorSpace>
#include <QFile>
#include <QImage>

#include <png.h>

#include <cstdio>

namespace qh {
namespace {

// libpng reports errors by longjmp: nothing in here owns a C++ object, so nothing is skipped.
bool writeRows(std::FILE *file, const QImage &image, bool alpha)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // A libpng error after this point lands here with a non-zero value, frees both structs and
    // gives false. `png` and `info` are not changed after setjmp, so their values still hold after
    // the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0)
        png_set_pHYs(png, info, static_cast<png_uint_32>(image.dotsPerMeterX()),
                     static_cast<png_uint_32>(image.dotsPerMeterY()), PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // 32-bit pixels are 0xAARRGGBB words: B, G, R, A in memory on this little-endian target.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
    png_set_bgr(png);
    // RGB32 pixels take four bytes but an RGB row stores three; the filler setting makes libpng
    // drop the fourth.
    if (!alpha)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, image.constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool writePng(const QImage &image, const QString &path)
{
    if (image.isNull())
        return false;
    const QImage::Format format = image.format();
    const bool covered = (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
                          || format == QImage::Format_ARGB32_Premultiplied)
                         && image.textKeys().isEmpty() && !image.colorSpace().isValid();
    if (!covered)
        return image.save(path, "PNG", 80);
    const bool alpha = image.hasAlphaChannel();
    // PNG stores colours not multiplied by alpha, so premultiplied pixels are converted back:
    // 0x80808080 becomes 0x80FFFFFF.
    const QImage pixels = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    std::FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    const bool written = writeRows(file, pixels, alpha);
    // fclose comes first so that the file is closed even when the rows failed. It also reports
    // buffered data that could not be written. A failure can leave a partial file behind.
    return std::fclose(file) == 0 && written;
}

} // namespace qh
