// SaveWindowPng (window_driver.h), with GDI+'s PNG encoder.
#include <windows.h>

#include <algorithm>
// GDI+'s headers call min and max unqualified, where windows.h's macros would be (NOMINMAX).
using std::max;
using std::min;
// After windows.h, which it needs.
#include <gdiplus.h>

#include <vector>

#include "window_driver.h"

namespace orvane::windows_test {
namespace {

// Finds the encoder by its MIME type, among those installed. GDI+ must already be started; encoder
// is left untouched when false is returned.
bool PngEncoder(CLSID& encoder) {
    UINT count = 0;
    UINT size = 0;
    if (Gdiplus::DllExports::GdipGetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0)
        return false;
    // Sized in bytes, not in elements: the block holds the ImageCodecInfo array followed by the
    // strings its members point to, so it must outlive the loop.
    std::vector<BYTE> buffer(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::DllExports::GdipGetImageEncoders(count, size, codecs) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; ++i) {
        if (std::wstring(codecs[i].MimeType) == L"image/png") {
            encoder = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

}  // namespace

bool SaveWindowPng(HWND window, const std::wstring& path) {
    // Screen coordinates with right and bottom exclusive: edges 100 and 740 give a width of 640.
    // Pixels are copied from the screen, so whatever covers the window is in the picture too.
    RECT frame{};
    if (!::GetWindowRect(window, &frame)) return false;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    // Made from the screen's context, as a new memory context holds a monochrome bitmap. It is
    // selected out again before GDI+ reads it.
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY | CAPTUREBLT);
    ::SelectObject(memory, previous);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);

    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    bool saved = false;
    CLSID encoder{};
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok) {
        Gdiplus::GpBitmap* image = nullptr;
        if (PngEncoder(encoder) && Gdiplus::DllExports::GdipCreateBitmapFromHBITMAP(
                                       bitmap, nullptr, &image) == Gdiplus::Ok) {
            saved = Gdiplus::DllExports::GdipSaveImageToFile(image, path.c_str(), &encoder,
                                                             nullptr) == Gdiplus::Ok;
            // Must come before GdiplusShutdown, after which no GDI+ object may be used.
            Gdiplus::DllExports::GdipDisposeImage(image);
        }
        Gdiplus::GdiplusShutdown(token);
    }
    ::DeleteObject(bitmap);
    return saved;
}

}  // namespace orvane::windows_test
