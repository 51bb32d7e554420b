#include "ui/win32/win32_images.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>

#include "base/trace.h"
#include "ui/win32/common_controls.h"

namespace vx::ui::win32 {
namespace {

// Each side of a target pixel is drawn as this many canvas pixels.
constexpr int kSupersample = 4;
// Canvas pixels never drawn on: what keeps this colour stays transparent.
constexpr COLORREF kKey = RGB(254, 1, 253);
constexpr uint32_t kKeyPixel = 0x00FE01FD;  // the same as a DIB pixel (0x00RRGGBB)
constexpr COLORREF kNone = CLR_INVALID;

// The size, in pixels at 96 DPI, that each image is designed for.
int NominalSize(Image image) {
  switch (image) {
    case Image::Tick:
      return 11;
    case Image::ArrowLeft:
    case Image::ArrowRight:
      return 14;
    default:
      return 32;
  }
}

struct Pt {
  double x;
  double y;
};

HBITMAP CreateDib(HDC dc, int width, int height, uint32_t** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* data = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &data, nullptr, 0);
  *bits = static_cast<uint32_t*>(data);
  return bitmap;
}

// A GDI drawing surface with coordinates in design units: a quarter of a pixel of the image at
// its nominal size, so a 32-pixel image spans 128 units whatever size it is drawn at.
class Canvas {
 public:
  Canvas(int width, int height, int nominal)
      : width_(width * kSupersample),
        height_(height * kSupersample),
        scale_(static_cast<double>(width) / nominal) {
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDib(dc_, width_, height_, &bits_);
    if (bitmap_) {
      old_ = SelectObject(dc_, bitmap_);
      for (int i = 0; i < width_ * height_; ++i) bits_[i] = kKeyPixel;
    }
  }
  ~Canvas() {
    if (bitmap_) {
      SelectObject(dc_, old_);
      DeleteObject(bitmap_);
    }
    DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  bool ok() const { return bitmap_ != nullptr; }
  HDC dc() const { return dc_; }
  int X(double units) const { return static_cast<int>(std::lround(units * scale_)); }
  POINT P(Pt p) const { return {X(p.x), X(p.y)}; }

  template <size_t N>
  void Polygon(const Pt (&points)[N], COLORREF fill, COLORREF line, double width) {
    POINT device[N];
    for (size_t i = 0; i < N; ++i) device[i] = P(points[i]);
    Polygon(device, static_cast<int>(N), fill, line, width);
  }
  void Polygon(const POINT* points, int count, COLORREF fill, COLORREF line, double width) {
    Select(fill, line, width);
    ::Polygon(dc_, points, count);
    Unselect();
  }
  void Ellipse(double cx, double cy, double r, COLORREF fill, COLORREF line, double width) {
    Select(fill, line, width);
    ::Ellipse(dc_, X(cx - r), X(cy - r), X(cx + r), X(cy + r));
    Unselect();
  }
  void RoundRect(double x0, double y0, double x1, double y1, double r, COLORREF fill, COLORREF line,
                 double width) {
    Select(fill, line, width);
    ::RoundRect(dc_, X(x0), X(y0), X(x1), X(y1), X(2 * r), X(2 * r));
    Unselect();
  }
  void Rectangle(double x0, double y0, double x1, double y1, COLORREF fill, COLORREF line,
                 double width) {
    Select(fill, line, width);
    ::Rectangle(dc_, X(x0), X(y0), X(x1), X(y1));
    Unselect();
  }
  // A wedge of the circle, counter-clockwise from angle a0 to a1 (degrees, 0 = east, y down).
  void Wedge(double cx, double cy, double r, double a0, double a1, COLORREF fill) {
    const double k = 3.14159265358979 / 180;
    Select(fill, kNone, 0);
    ::Pie(dc_, X(cx - r), X(cy - r), X(cx + r), X(cy + r), X(cx + r * std::cos(a0 * k)),
          X(cy - r * std::sin(a0 * k)), X(cx + r * std::cos(a1 * k)), X(cy - r * std::sin(a1 * k)));
    Unselect();
  }
  // Fills the clip area between rows y0 and y1 with colours running from top to bottom.
  void VerticalGradient(double y0, double y1, COLORREF top, COLORREF bottom) {
    int d0 = X(y0);
    int d1 = X(y1);
    for (int y = d0; y < d1; ++y) {
      double t = d1 - d0 > 1 ? static_cast<double>(y - d0) / (d1 - d0 - 1) : 0;
      auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
      HBRUSH brush = CreateSolidBrush(RGB(mix(GetRValue(top), GetRValue(bottom)),
                                          mix(GetGValue(top), GetGValue(bottom)),
                                          mix(GetBValue(top), GetBValue(bottom))));
      RECT row{0, y, width_, y + 1};
      FillRect(dc_, &row, brush);
      DeleteObject(brush);
    }
  }

  // Averages each block of canvas pixels into one target pixel: the share of drawn canvas
  // pixels gives the alpha, their colours the premultiplied colour.
  HBITMAP Resolve(bool greyed) const {
    int width = width_ / kSupersample;
    int height = height_ / kSupersample;
    uint32_t* out = nullptr;
    HBITMAP result = CreateDib(dc_, width, height, &out);
    if (!result) return nullptr;
    GdiFlush();
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        int n = 0;
        int r = 0;
        int g = 0;
        int b = 0;
        for (int sy = 0; sy < kSupersample; ++sy) {
          const uint32_t* row = bits_ + (y * kSupersample + sy) * width_ + x * kSupersample;
          for (int sx = 0; sx < kSupersample; ++sx) {
            uint32_t p = row[sx] & 0x00FFFFFF;
            if (p == kKeyPixel) continue;
            ++n;
            r += (p >> 16) & 0xFF;
            g += (p >> 8) & 0xFF;
            b += p & 0xFF;
          }
        }
        const int area = kSupersample * kSupersample;
        int a = (n * 255 + area / 2) / area;
        r = (r + area / 2) / area;
        g = (g + area / 2) / area;
        b = (b + area / 2) / area;
        if (greyed) {
          // Lighter grey, and fainter.
          int lum = (r * 30 + g * 59 + b * 11) / 100;
          int grey = (lum + a * 170 / 255) / 2;
          r = g = b = grey * 3 / 5;
          a = a * 3 / 5;
        }
        out[y * width + x] = (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) |
                             (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
      }
    }
    return result;
  }

 private:
  void Select(COLORREF fill, COLORREF line, double width) {
    if (fill == kNone) {
      brush_ = nullptr;
      old_brush_ = SelectObject(dc_, GetStockObject(NULL_BRUSH));
    } else {
      brush_ = CreateSolidBrush(fill);
      old_brush_ = SelectObject(dc_, brush_);
    }
    if (line == kNone) {
      pen_ = nullptr;
      old_pen_ = SelectObject(dc_, GetStockObject(NULL_PEN));
    } else {
      LOGBRUSH lb{BS_SOLID, line, 0};
      DWORD w = static_cast<DWORD>(std::max(1L, std::lround(width * scale_)));
      pen_ = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_JOIN_ROUND | PS_ENDCAP_ROUND, w, &lb, 0,
                          nullptr);
      old_pen_ = SelectObject(dc_, pen_);
    }
  }
  void Unselect() {
    SelectObject(dc_, old_brush_);
    SelectObject(dc_, old_pen_);
    if (brush_) DeleteObject(brush_);
    if (pen_) DeleteObject(pen_);
  }

  int width_;
  int height_;
  double scale_;  // canvas pixels per design unit
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  uint32_t* bits_ = nullptr;
  HBRUSH brush_ = nullptr;
  HPEN pen_ = nullptr;
  HGDIOBJ old_brush_ = nullptr;
  HGDIOBJ old_pen_ = nullptr;
};

// An information sign in a speech bubble.
void DrawInfoBubble(Canvas& c) {
  HRGN bubble = CreateRoundRectRgn(c.X(6), c.X(6), c.X(122) + 1, c.X(94) + 1, c.X(48), c.X(44));
  POINT tail[] = {c.P({28, 78}), c.P({14, 122}), c.P({62, 90})};
  HRGN tail_region = CreatePolygonRgn(tail, 3, WINDING);
  CombineRgn(bubble, bubble, tail_region, RGN_OR);
  DeleteObject(tail_region);
  SelectClipRgn(c.dc(), bubble);
  c.VerticalGradient(0, 128, RGB(255, 255, 255), RGB(196, 218, 248));
  SelectClipRgn(c.dc(), nullptr);
  HBRUSH edge = CreateSolidBrush(RGB(36, 86, 168));
  FrameRgn(c.dc(), bubble, edge, c.X(4), c.X(4));
  DeleteObject(edge);
  DeleteObject(bubble);
  // The letter i.
  const COLORREF blue = RGB(28, 84, 184);
  c.Ellipse(64, 26, 9, blue, kNone, 0);
  c.RoundRect(55, 41, 73, 80, 5, blue, kNone, 0);
}

// A software box with a disc in front of it.
void DrawSoftwareBox(Canvas& c) {
  const COLORREF edge = RGB(24, 42, 100);
  c.Polygon({{8, 38}, {36, 12}, {110, 12}, {82, 38}}, RGB(132, 170, 236), edge, 3);
  c.Polygon({{82, 38}, {110, 12}, {110, 88}, {82, 116}}, RGB(32, 62, 142), edge, 3);
  HRGN front = CreateRectRgn(c.X(8), c.X(38), c.X(82), c.X(116));
  SelectClipRgn(c.dc(), front);
  c.VerticalGradient(38, 116, RGB(82, 132, 224), RGB(40, 78, 170));
  SelectClipRgn(c.dc(), nullptr);
  DeleteObject(front);
  c.Rectangle(8, 38, 82, 116, kNone, edge, 3);
  c.Rectangle(16, 54, 72, 74, RGB(255, 206, 64), RGB(168, 112, 0), 2);
  c.Rectangle(16, 82, 50, 88, RGB(236, 242, 255), kNone, 0);
  c.Rectangle(16, 94, 42, 100, RGB(236, 242, 255), kNone, 0);
  // The disc.
  const double cx = 90;
  const double cy = 90;
  c.Ellipse(cx, cy, 33, RGB(206, 211, 224), RGB(98, 104, 120), 3);
  c.Wedge(cx, cy, 31, 25, 70, RGB(190, 232, 246));
  c.Wedge(cx, cy, 31, 205, 250, RGB(242, 210, 236));
  c.Wedge(cx, cy, 31, 100, 120, RGB(240, 244, 252));
  c.Ellipse(cx, cy, 11, RGB(236, 239, 245), RGB(120, 126, 142), 2);
  c.Ellipse(cx, cy, 4.5, RGB(120, 126, 142), kNone, 0);
}

// One key: its bow centred at (cx, cy), the blade pointing at angle (degrees, y down).
void DrawKey(Canvas& c, double cx, double cy, double angle, COLORREF body, COLORREF dark) {
  const double k = 3.14159265358979 / 180;
  const double ca = std::cos(angle * k);
  const double sa = std::sin(angle * k);
  auto at = [&](double x, double y) { return c.P({cx + x * ca - y * sa, cy + x * sa + y * ca}); };
  const std::pair<double, double> blade[] = {{10, -6}, {64, -6}, {70, 0}, {64, 6}, {57, 6},
                                             {57, 15}, {50, 15}, {50, 6}, {44, 6}, {44, 12},
                                             {37, 12}, {37, 6},  {10, 6}};
  POINT points[std::size(blade)];
  for (size_t i = 0; i < std::size(blade); ++i) points[i] = at(blade[i].first, blade[i].second);
  c.Polygon(points, static_cast<int>(std::size(blade)), body, dark, 2.5);
  c.Ellipse(cx, cy, 16, body, dark, 2.5);
  c.Ellipse(cx, cy, 9, kNone, RGB(255, 255, 255), 1.5);
}

// A bunch of keys on a ring.
void DrawKeys(Canvas& c) {
  const double rx = 42;
  const double ry = 34;
  const double rr = 24;
  const COLORREF ring = RGB(112, 118, 130);
  c.Ellipse(rx, ry, rr, kNone, ring, 6);
  struct Key {
    double x, y, angle;
    COLORREF body, dark;
  };
  const Key keys[] = {{62, 48, 28, RGB(196, 202, 212), RGB(92, 98, 112)},
                      {34, 58, 68, RGB(232, 182, 52), RGB(140, 94, 8)}};
  for (const Key& key : keys) {
    DrawKey(c, key.x, key.y, key.angle, key.body, key.dark);
    // The hole of the bow, with the ring running through it.
    const double k = 3.14159265358979 / 180;
    const double hx = key.x - 7 * std::cos(key.angle * k);
    const double hy = key.y - 7 * std::sin(key.angle * k);
    HRGN hole = CreateEllipticRgn(c.X(hx - 5), c.X(hy - 5), c.X(hx + 5), c.X(hy + 5));
    SelectClipRgn(c.dc(), hole);
    HBRUSH clear = CreateSolidBrush(kKey);
    FillRgn(c.dc(), hole, clear);
    DeleteObject(clear);
    c.Ellipse(rx, ry, rr, kNone, ring, 6);
    SelectClipRgn(c.dc(), nullptr);
    DeleteObject(hole);
    c.Ellipse(hx, hy, 5, kNone, key.dark, 1.5);
  }
}

// A green tick of 8 x 8 pixels centred in 11 x 11.
void DrawTick(Canvas& c) {
  const double o = 6;  // (11 - 8) / 2 pixels
  c.Polygon({{o + 1, o + 17},
             {o + 6, o + 12},
             {o + 12, o + 18},
             {o + 26, o + 3},
             {o + 31, o + 8},
             {o + 12, o + 29}},
            RGB(24, 168, 40), RGB(0, 104, 16), 2);
}

void DrawArrow(Canvas& c, bool right) {
  auto x = [right](double v) { return right ? v : 56 - v; };
  c.Polygon(
      {{x(6), 21}, {x(28), 21}, {x(28), 8}, {x(50), 28}, {x(28), 48}, {x(28), 35}, {x(6), 35}},
      RGB(52, 164, 64), RGB(18, 96, 30), 2.5);
}

}  // namespace

HBITMAP RenderImage(Image image, int width, int height, bool greyed) {
  if (width <= 0 || height <= 0) return nullptr;
  trace::Point("image rendered");
  Canvas canvas(width, height, NominalSize(image));
  if (!canvas.ok()) return nullptr;
  switch (image) {
    case Image::None:
      break;
    case Image::InfoBubble:
      DrawInfoBubble(canvas);
      break;
    case Image::SoftwareBox:
      DrawSoftwareBox(canvas);
      break;
    case Image::Keys:
      DrawKeys(canvas);
      break;
    case Image::Tick:
      DrawTick(canvas);
      break;
    case Image::ArrowLeft:
      DrawArrow(canvas, false);
      break;
    case Image::ArrowRight:
      DrawArrow(canvas, true);
      break;
  }
  return canvas.Resolve(greyed);
}

HIMAGELIST MakeButtonImageList(Image image, int size) {
  // Image list order of the button states: normal, hot, pressed, disabled, default, stylus.
  constexpr int kStates = 6;
  constexpr int kDisabled = 3;
  HBITMAP normal = RenderImage(image, size, size, false);
  HBITMAP greyed = RenderImage(image, size, size, true);
  HIMAGELIST list = nullptr;
  if (normal && greyed) {
    list = common_controls::ImageListCreate(size, size, ILC_COLOR32, kStates, 0);
    for (int s = 0; list && s < kStates; ++s)
      common_controls::ImageListAdd(list, s == kDisabled ? greyed : normal, nullptr);
  }
  if (normal) DeleteObject(normal);
  if (greyed) DeleteObject(greyed);
  return list;
}

void DrawAlphaBitmap(HDC dc, HBITMAP bitmap, int x, int y, int width, int height) {
  if (!bitmap) return;
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, bitmap);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // gdi32's own entry (msimg32's AlphaBlend forwards to it): gdi32 is one of Windows' known
  // DLLs, so no DLL of that name beside the program can stand in for it.
  GdiAlphaBlend(dc, x, y, width, height, source, 0, 0, width, height, blend);
  SelectObject(source, old);
  DeleteDC(source);
}

}  // namespace vx::ui::win32
