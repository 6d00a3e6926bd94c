/*
 * Turns a screen rectangle or a given image into a JPEG file. CaptureScreenRect obtains the
 * picture, and SaveJpeg converts it, has it encoded in memory and writes the file only once all
 * the bytes exist, so a failed encoding leaves the target untouched.
 */
#include "foundation/ui/UCaptureScreen.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <string>

#include "foundation/Exception.h"
#include "foundation/UFileUtil.h"

namespace qm::UCaptureScreen {

namespace {

// Manager must stay the first member: libjpeg knows only its address, and OnJpegError casts that
// back to reach Jump.
struct TJpegError {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
};

void OnJpegError(j_common_ptr info) {
    // libjpeg cannot carry a C++ exception through its frames: jump back out.
    std::longjmp(reinterpret_cast<TJpegError*>(info->err)->Jump, 1);
}

// The JPEG bytes of the image into out; false when libjpeg failed.
bool EncodeJpeg(const QImage& rgb, std::string& out, int quality) {
    jpeg_compress_struct info{};
    TJpegError error{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    info.err = jpeg_std_error(&error.Manager);
    error.Manager.error_exit = OnJpegError;
    // The jump target is set before the first call that can report an error through OnJpegError;
    // such an error resumes here with a nonzero value.
    if (setjmp(error.Jump) != 0) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(rgb.width());
    info.image_height = static_cast<JDIMENSION>(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Rows are fetched one by one because QImage pads them to four bytes: 5 pixels take 15
        // bytes but occupy 16. libjpeg advances next_scanline itself.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    out.assign(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return true;
}

}  // namespace

void SaveJpeg(const QImage& image, const std::string& fileName, int quality) {
    if (image.isNull()) throw Exception("There is no image to save as \"" + fileName + "\".");
    // Three bytes per pixel in red, green, blue order, as EncodeJpeg declares to libjpeg.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    std::string bytes;
    if (!EncodeJpeg(rgb, bytes, quality)) throw Exception("Cannot write \"" + fileName + "\"");
    UFileUtil::WriteFileAtomically(fileName, bytes);
}

void CaptureScreenRect(int left, int top, int right, int bottom, const std::string& fileName, QWidget* fallback) {
    const int width = right - left, height = bottom - top;
    QPixmap shot;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QString platform = QGuiApplication::platformName();
        if (platform != QLatin1String("offscreen") && platform != QLatin1String("wayland"))
            shot = screen->grabWindow(0, left, top, width, height);
    }
    // A picture of another size than asked for is rejected too. The fallback is grabbed whole,
    // whatever the rectangle; without one, a null picture makes SaveJpeg raise.
    if ((shot.isNull() || shot.size() != QSize(width, height)) && fallback != nullptr) shot = fallback->grab();
    SaveJpeg(shot.toImage(), fileName);
}

}  // namespace qm::UCaptureScreen
