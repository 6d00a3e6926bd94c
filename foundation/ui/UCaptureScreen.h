#pragma once
#include <string>

class QImage;
class QWidget;

namespace qm::UCaptureScreen {

// Copies that rectangle of the screen into a JPEG file (quality 70). When the
// platform gives no screen image (Wayland, offscreen), `fallback`'s own grab
// stands in. Raises when nothing can be captured or the file cannot be written.
void CaptureScreenRect(int left, int top, int right, int bottom, const std::string& fileName,
                       QWidget* fallback = nullptr);
// The image as a baseline JPEG, written beside the file and renamed into place.
void SaveJpeg(const QImage& image, const std::string& fileName, int quality = 70);

}  // namespace qm::UCaptureScreen
