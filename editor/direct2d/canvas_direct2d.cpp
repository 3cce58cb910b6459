// The Windows canvas: Direct2D 1.1 draws through a render target bound to a device context (the
// window's memory DC, whose DIB section holds the surface's pixels), DirectWrite lays the text out
// with the bundle's fonts, and the Windows Imaging Component decodes the picture. Shapes come
// from the geometry the Linux canvas shares (editor/canvas_geometry.h) where Direct2D has no
// primitive of its own for them.
#include "editor/canvas.h"

#include "editor/canvas_background.h"
#include "editor/canvas_geometry.h"
#include "editor/direct2d/com_ptr.h"
#include "editor/direct2d/private_fonts.h"
#include "platform/win32/win32_module.h"
#include "platform/win32/wide_text.h"

#include <d2d1_1.h>
#include <dwrite_2.h>
#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace kv {
namespace {

// Direct2D expects brush and gradient colours with straight alpha, so the channels are not
// multiplied by the opacity.
D2D1_COLOR_F colourOf(Colour colour, float opacity) {
    const geometry::Channels c = geometry::channels(colour);
    return {static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue), opacity};
}

// Direct2D wants edges instead of a size: x 10, y 20, w 30, h 40 becomes 10, 20, 40, 60.
D2D1_RECT_F rectOf(Rect r) { return {r.x, r.y, r.x + r.w, r.y + r.h}; }

// The shared geometry works in doubles; this is where its points are narrowed to Direct2D's
// floats.
D2D1_POINT_2F pointOf(double x, double y) { return {static_cast<float>(x), static_cast<float>(y)}; }

// The shared geometry into a Direct2D path: every figure filled, open unless closed.
class PathSink {
public:
    // The sink is borrowed and must outlive this object.
    explicit PathSink(ID2D1GeometrySink* sink) : sink_(sink) {}
    // Direct2D refuses to close a sink with a figure still begun, so the last figure is ended
    // here. This object must therefore be gone before the sink's Close.
    ~PathSink() { endFigure(D2D1_FIGURE_END_OPEN); }

    // Starting a new figure ends the one before it, so a builder can chain several without closing
    // them. A lineTo or cubicTo needs a moveTo before it.
    void moveTo(double x, double y) {
        endFigure(D2D1_FIGURE_END_OPEN);
        sink_->BeginFigure(pointOf(x, y), D2D1_FIGURE_BEGIN_FILLED);
        open_ = true;
    }
    void lineTo(double x, double y) { sink_->AddLine(pointOf(x, y)); }
    void cubicTo(double x1, double y1, double x2, double y2, double x, double y) {
        sink_->AddBezier({pointOf(x1, y1), pointOf(x2, y2), pointOf(x, y)});
    }
    void close() { endFigure(D2D1_FIGURE_END_CLOSED); }

private:
    // The flag makes sure each BeginFigure gets one EndFigure: after close() the next moveTo or
    // the destructor finds nothing left to end.
    void endFigure(D2D1_FIGURE_END end) {
        if (open_) sink_->EndFigure(end);
        open_ = false;
    }

    ID2D1GeometrySink* sink_;
    bool open_ = false;
};

// Direct2D has a separate pop call for each kind of clip, so popClip must know which one was
// pushed.
enum class ClipKind { axisAligned, layer };

} // namespace

// Holds two groups of objects. The factories, fonts, text formats, decoded picture and stroke
// style do not depend on a render target and outlast its loss. The target, brush, background and
// cells bitmaps belong together: dropDeviceResources releases them, and the next frame builds them
// again.
struct Canvas::Backend {
    Backend(const std::string& resourceDirectory, std::span<const std::uint8_t> backgroundPng);
    ~Backend();

    bool createTarget();
    void dropDeviceResources();
    bool bindSurface(const PixelSurface& surface);
    void copyOwnPixelsTo(const PixelSurface& surface);
    void decodePicture(std::span<const std::uint8_t> png);
    void loadBackground();
    ID2D1SolidColorBrush* setBrush(Colour colour, float opacity);
    IDWriteTextFormat* textFormat(float size, int weight, Face face);
    // A path built by `build` with the shared geometry; null when Direct2D refuses one.
    template <typename Build>
    ComPtr<ID2D1PathGeometry> path(D2D1_FILL_MODE fillMode, Build build);
    ID2D1StrokeStyle* roundStroke();
    void fillDisc(double cx, double cy, double radius, Colour colour, float opacity);

    // The frame's target, or null outside a frame.
    ID2D1DCRenderTarget* frame() const { return inFrame ? target.get() : nullptr; }

    bool comInitialized = false;
    ComPtr<ID2D1Factory> factory;
    ComPtr<IDWriteFactory> textFactory;
    std::unique_ptr<PrivateFonts> fonts;
    std::map<int, ComPtr<IDWriteTextFormat>> textFormats;
    // The picture decoded once to premultiplied BGRA; each target makes its bitmap from it.
    ComPtr<IWICBitmap> picture;

    // The brush and the two bitmaps below are made by this target and cannot be used with another
    // one.
    ComPtr<ID2D1DCRenderTarget> target;
    ComPtr<ID2D1SolidColorBrush> brush;
    ComPtr<ID2D1Bitmap> background;
    ComPtr<ID2D1StrokeStyle> roundStrokeStyle;
    ComPtr<ID2D1Bitmap> cells;
    // Scratch memory for fillCells, kept between calls so that its storage can be reused.
    std::vector<std::uint32_t> cellPixels;

    // A surface that brings no device context is drawn in a DIB of our own and copied over.
    platform::DibSection ownPixels;

    // Kept from beginFrame because endFrame copies the pixels out; the caller's pixel memory must
    // stay valid until then.
    PixelSurface frameSurface;
    bool inFrame = false;
    // The open clips in the order they were pushed, the innermost last.
    std::vector<ClipKind> clips;
};

Canvas::Backend::Backend(const std::string& resourceDirectory, std::span<const std::uint8_t> backgroundPng) {
    // WIC is a COM server; the editor's thread is a single-threaded apartment, as the host's
    // user-interface thread is. A thread already in another apartment keeps it.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE, for a thread that was already initialized this way, counts as success too and needs
    // its own CoUninitialize. A refused call must not be balanced by one.
    comInitialized = SUCCEEDED(com);
    // Asks for the 1.1 factory first and falls back to the 1.0 interface. ID2D1Factory1 derives
    // from ID2D1Factory, so the same pointer serves for both. If both fail the factory stays null
    // and beginFrame returns false.
    if (FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), nullptr,
                                 factory.putAs<void>()))) {
        D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr, factory.putAs<void>());
    }
    DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory), reinterpret_cast<IUnknown**>(textFactory.put()));
    // Without a DirectWrite factory there are no fonts, and textFormat answers null.
    if (textFactory) fonts = std::make_unique<PrivateFonts>(textFactory.get(), platform::widen(resourceDirectory + "/fonts"));
    decodePicture(backgroundPng);
}

// Members are otherwise destroyed after this body, which would release the picture, a COM object,
// after CoUninitialize. The explicit resets put it before, and let the text formats go ahead of
// the fonts they were made from.
Canvas::Backend::~Backend() {
    dropDeviceResources();
    textFormats.clear();
    picture.reset();
    fonts.reset();
    textFactory.reset();
    factory.reset();
    if (comInitialized) CoUninitialize();
}

// Runs the bytes through stream, decoder, first frame and format converter into a bitmap. A
// failure at any step leaves picture null, and the canvas then works without a background.
void Canvas::Backend::decodePicture(std::span<const std::uint8_t> png) {
    if (png.empty()) return;
    ComPtr<IWICImagingFactory> imaging;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IWICImagingFactory),
                                imaging.putAs<void>())))
        return;
    ComPtr<IWICStream> stream;
    // The stream reads straight from the caller's memory without copying it, so the bytes must
    // stay valid until the decoding below is done.
    if (FAILED(imaging->CreateStream(stream.put())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(png.data()), static_cast<DWORD>(png.size()))))
        return;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> firstFrame;
    ComPtr<IWICFormatConverter> converter;
    // Converts whatever the file holds to premultiplied 32-bit BGRA, a format Direct2D can make a
    // bitmap from.
    if (FAILED(imaging->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnLoad, decoder.put())) ||
        FAILED(decoder->GetFrame(0, firstFrame.put())) || FAILED(imaging->CreateFormatConverter(converter.put())) ||
        FAILED(converter->Initialize(firstFrame.get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr,
                                     0.0, WICBitmapPaletteTypeCustom)))
        return;
    // Decoded now, so that neither the stream nor the bytes are needed later.
    imaging->CreateBitmapFromSource(converter.get(), WICBitmapCacheOnLoad, picture.put());
}

// Makes the target and what depends on it. After a failure at the brush the target is still set,
// so beginFrame drops everything and the next frame starts afresh.
bool Canvas::Backend::createTarget() {
    // At 96 dpi one Direct2D unit is one pixel, which leaves all scaling to the transform set in
    // beginFrame. The target's alpha is ignored, so the surface is treated as opaque.
    const D2D1_RENDER_TARGET_PROPERTIES properties{
        D2D1_RENDER_TARGET_TYPE_DEFAULT, {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE}, 96.0f, 96.0f,
        D2D1_RENDER_TARGET_USAGE_NONE, D2D1_FEATURE_LEVEL_DEFAULT};
    if (FAILED(factory->CreateDCRenderTarget(&properties, target.put()))) return false;
    brush.reset();
    // The black is a placeholder; setBrush sets colour and opacity before each use.
    if (FAILED(target->CreateSolidColorBrush(colourOf(0x000000, 1.0f), brush.put()))) return false;
    loadBackground();
    return true;
}

// Direct2D bitmaps belong to the target that made them, so every new target needs its own from the
// decoded picture. With no picture background stays null and drawBackground does nothing.
void Canvas::Backend::loadBackground() {
    background.reset();
    if (picture) target->CreateBitmapFromWicBitmap(picture.get(), nullptr, background.put());
}

// Releases the target's resources first, then the target, then the DIB it may be bound to. Text
// formats and the decoded picture stay, so rebuilding needs no new font lookup or decoding.
void Canvas::Backend::dropDeviceResources() {
    cells.reset();
    background.reset();
    brush.reset();
    target.reset();
    ownPixels.release();
}

// Runs every frame, since the surface's context or size may have changed. Our own DIB is created
// again just when the size differs.
bool Canvas::Backend::bindSurface(const PixelSurface& surface) {
    HDC context = static_cast<HDC>(surface.deviceContext);
    if (context == nullptr) {
        if ((ownPixels.width != surface.width || ownPixels.height != surface.height) &&
            !ownPixels.create(surface.width, surface.height))
            return false;
        context = ownPixels.context;
    }
    // The rectangle sets the target's size as well as its place in the context.
    const RECT client{0, 0, surface.width, surface.height};
    return SUCCEEDED(target->BindDC(context, &client));
}

// Does nothing for a surface with its own context, as the frame was drawn into that directly.
// Otherwise our DIB has the surface's size, because bindSurface made it so in this frame.
void Canvas::Backend::copyOwnPixelsTo(const PixelSurface& surface) {
    if (surface.deviceContext != nullptr || ownPixels.pixels == nullptr) return;
    // GDI may batch its work; it must be finished before the DIB's memory is read directly.
    GdiFlush();
    // Copied row by row because the strides can differ: with a width of 3 and a stride of 16, each
    // row copies 12 bytes and leaves the 4 bytes of padding untouched.
    for (int y = 0; y < surface.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(surface.pixels) +
                                                     static_cast<std::ptrdiff_t>(y) * surface.strideBytes);
        std::memcpy(row, ownPixels.pixels + static_cast<std::ptrdiff_t>(y) * ownPixels.width,
                    static_cast<std::size_t>(ownPixels.width) * 4);
    }
}

// One brush serves all plain drawing, and the next call changes it again. Use the result in the
// draw call at hand and do not hold on to it. The colour is set opaque, so opacity alone decides
// the transparency.
ID2D1SolidColorBrush* Canvas::Backend::setBrush(Colour colour, float opacity) {
    const D2D1_COLOR_F value = colourOf(colour, 1.0f);
    brush->SetColor(&value);
    brush->SetOpacity(opacity);
    return brush.get();
}

// Formats are cached by rounded size, weight and face, and the cache keeps ownership of the
// result. Returns null when no font file was loaded, the size rounds to 0 or less, or DirectWrite
// refuses; a refusal is not cached, so the next call tries again.
IDWriteTextFormat* Canvas::Backend::textFormat(float size, int weight, Face face) {
    const int roundedSize = static_cast<int>(std::lround(size));
    if (!fonts || fonts->loadedFileCount() == 0 || roundedSize <= 0) return nullptr;
    // Size 14 with weight 650 gives 1400000 + 6500 + face. The parts cannot run into each other
    // while the weight stays below 10000 and the face below 10.
    const int key = roundedSize * 100000 + weight * 10 + static_cast<int>(face);
    if (const auto found = textFormats.find(key); found != textFormats.end()) return found->second.get();
    ComPtr<IDWriteTextFormat> format;
    if (FAILED(textFactory->CreateTextFormat(fonts->family(face), fonts->collection(face),
                                             static_cast<DWRITE_FONT_WEIGHT>(weight), DWRITE_FONT_STYLE_NORMAL,
                                             DWRITE_FONT_STRETCH_NORMAL, static_cast<float>(roundedSize), L"en-us",
                                             format.put())))
        return nullptr;
    // Text is centred vertically in its rectangle and stays on one line; what does not fit is cut
    // off by the clip option in Canvas::text.
    format->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
    format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    // The fallback supplies characters the main font lacks. Setting it needs the newer
    // IDWriteTextFormat1 interface; without that the format is used as it is.
    if (fonts->fallback() != nullptr) {
        ComPtr<IDWriteTextFormat1> format1;
        if (SUCCEEDED(format->QueryInterface(__uuidof(IDWriteTextFormat1), format1.putAs<void>())))
            format1->SetFontFallback(fonts->fallback());
    }
    // Taken before the move, which leaves format empty. The object itself stays where it is, owned
    // by the map.
    IDWriteTextFormat* result = format.get();
    textFormats.emplace(key, std::move(format));
    return result;
}

// Opens a sink, lets build write figures into it and closes it. The drawing calls inside return
// nothing, so an error in them first shows up in Close, and the caller gets null. The fill mode
// has to be set before the first figure begins.
template <typename Build>
ComPtr<ID2D1PathGeometry> Canvas::Backend::path(D2D1_FILL_MODE fillMode, Build build) {
    ComPtr<ID2D1PathGeometry> geometry;
    ComPtr<ID2D1GeometrySink> sink;
    if (FAILED(factory->CreatePathGeometry(geometry.put())) || FAILED(geometry->Open(sink.put()))) return {};
    sink->SetFillMode(fillMode);
    {
        // The inner block makes the PathSink's destructor end the last figure before Close is
        // called.
        PathSink figures(sink.get());
        build(figures);
    }
    if (FAILED(sink->Close())) return {};
    return geometry;
}

// Made on first use. It comes from the factory, not the target, so it survives
// dropDeviceResources. If creation fails the result is null, which Direct2D takes as its default
// stroke.
ID2D1StrokeStyle* Canvas::Backend::roundStroke() {
    if (!roundStrokeStyle) {
        const D2D1_STROKE_STYLE_PROPERTIES properties{D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND,
                                                      D2D1_LINE_JOIN_ROUND, 10.0f, D2D1_DASH_STYLE_SOLID, 0.0f};
        factory->CreateStrokeStyle(&properties, nullptr, 0, roundStrokeStyle.put());
    }
    return roundStrokeStyle.get();
}

// Uses the target without checking for a frame; callers must have done that.
void Canvas::Backend::fillDisc(double cx, double cy, double radius, Colour colour, float opacity) {
    const auto r = static_cast<float>(radius);
    target->FillEllipse({pointOf(cx, cy), r, r}, setBrush(colour, opacity));
}

// Uses the picture built into the module. The other constructor takes any PNG bytes, or an empty
// span for no picture, and needs them just while it runs.
Canvas::Canvas(std::string resourceDirectory) : Canvas(std::move(resourceDirectory), embeddedBackgroundPng()) {}

Canvas::Canvas(std::string resourceDirectory, std::span<const std::uint8_t> backgroundPng)
    : backend_(std::make_unique<Backend>(resourceDirectory, backgroundPng)) {}

// Defined here, where Backend is a complete type, because the owning pointer needs that to delete
// it.
Canvas::~Canvas() = default;

// Prepares the target, binds it to the surface and clears it. On false no frame is open, and the
// drawing calls do nothing until a later beginFrame succeeds.
bool Canvas::beginFrame(const PixelSurface& surface) {
    Backend& backend = *backend_;
    // A frame left open is finished first, so that BeginDraw is not called twice in a row.
    if (backend.inFrame) endFrame();
    if (!backend.factory || !backend.textFactory || surface.width <= 0 || surface.height <= 0) return false;
    if (surface.pixels == nullptr && surface.deviceContext == nullptr) return false;
    if (!backend.target && !backend.createTarget()) {
        backend.dropDeviceResources();
        return false;
    }
    if (!backend.brush || !backend.bindSurface(surface)) return false;

    ID2D1DCRenderTarget* target = backend.target.get();
    target->BeginDraw();
    // Callers draw in design units whatever the surface's size: at twice the design width, x is
    // scaled by 2. Width and height scale separately, so a surface of other proportions stretches
    // the picture.
    target->SetTransform(D2D1::Matrix3x2F::Scale(surface.width / kDesignWidth, surface.height / kDesignHeight));
    target->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    const D2D1_COLOR_F clear = colourOf(geometry::kClearColour, 1.0f);
    target->Clear(&clear);
    backend.frameSurface = surface;
    backend.clips.clear();
    // Set last, since frame() hands out the target as soon as this is true.
    backend.inFrame = true;
    return true;
}

// Closes what is still open, finishes the drawing and delivers the pixels. Without an open frame
// it does nothing, so an extra call has no effect.
void Canvas::endFrame() {
    Backend& backend = *backend_;
    ID2D1DCRenderTarget* target = backend.frame();
    if (target == nullptr) return;
    while (!backend.clips.empty()) popClip();
    // Must come after the loop above: popClip works just inside a frame, and Direct2D reports an
    // error from EndDraw if a clip is still pushed.
    backend.inFrame = false;
    // Errors from the whole frame arrive here, a lost device among them. Everything tied to the
    // target is dropped and this frame is not copied out; the next beginFrame builds a new target.
    if (FAILED(target->EndDraw())) {
        backend.dropDeviceResources();
        return;
    }
    backend.copyOwnPixelsTo(backend.frameSurface);
}

// Ignored during a frame, because the target is then between BeginDraw and EndDraw.
void Canvas::releaseDeviceResources() {
    if (!backend_->inFrame) backend_->dropDeviceResources();
}

// An empty or negative rectangle draws nothing, so callers may pass a bar of width 0.
void Canvas::fillRoundRect(Rect r, Colour colour, float radius, float opacity) {
    Backend& backend = *backend_;
    ID2D1DCRenderTarget* target = backend.frame();
    if (target == nullptr || r.w <= 0.0f || r.h <= 0.0f) return;
    const auto corner = static_cast<float>(geometry::clampedCorner(r, radius));
    if (corner <= 0.0f)
        target->FillRectangle(rectOf(r), backend.setBrush(colour, opacity));
    else
        target->FillRoundedRectangle({rectOf(r), corner, corner}, backend.setBrush(colour, opacity));
}

// The stroke is centred on the rectangle's edge: a width of 1 reaches half a unit outwards and
// half a unit inwards.
void Canvas::strokeRoundRect(Rect r, Colour colour, float radius, float opacity, float strokeWidth) {
    Backend& backend = *backend_;
    ID2D1DCRenderTarget* target = backend.frame();
    if (target == nullptr || r.w <= 0.0f || r.h <= 0.0f) return;
    const auto corner = static_cast<float>(geometry::clampedCorner(r, radius));
    if (corner <= 0.0f)
        target->DrawRectangle(rectOf(r), backend.setBrush(colour, opacity), strokeWidth);
    else
        target->DrawRoundedRectangle({rectOf(r), corner, corner}, backend.setBrush(colour, opacity), strokeWidth);
}

// Runs from a to b, left to right if horizontal, else top to bottom. With ellipse set, radius is
// ignored and the ellipse fills the rectangle. The brush is made for each call; if that fails
// nothing is drawn.
void Canvas::fillGradient(Rect r, Colour a, Colour b, float radius, bool horizontal, float opacityA, float opacityB,
                          bool ellipse) {
    Backend& backend = *backend_;
    ID2D1DCRenderTarget* target = backend.frame();
    if (target == nullptr || r.w <= 0.0f || r.h <= 0.0f) return;
    const D2D1_GRADIENT_STOP stops[2] = {{0.0f, colourOf(a, opacityA)}, {1.0f, colourOf(b, opacityB)}};
    ComPtr<ID2D1GradientStopCollection> collection;
    ComPtr<ID2D1LinearGradientBrush> gradient;
    if (FAILED(target->CreateGradientStopCollection(stops, 2, collection.put()))) return;
    const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES line{
        pointOf(r.x, r.y), horizontal ? pointOf(r.x + r.w, r.y) : pointOf(r.x, r.y + r.h)};
    if (FAILED(target->CreateLinearGradientBrush(&line, nullptr, collection.get(), gradient.put()))) return;
    if (ellipse) {
        target->FillEllipse({pointOf(r.x + 0.5 * r.w, r.y + 0.5 * r.h), 0.5f * r.w, 0.5f * r.h}, gradient.get());
        return;
    }
    const auto corner = static_cast<float>(geometry::clampedCorner(r, radius));
    target->FillRoundedRectangle({rectOf(r), corner, corner}, gradient.get());
}

// False means nothing was drawn, so the caller can paint a simpler disc instead. The radius test
// is written so that NaN is refused as well.
bool Canvas::fillRadialDisc(float cx, float cy, float radius, float originDx, float originDy,
                            std::span<const GradientStop> stops) {
    Backend& backend = *backend_;
    ID2D1DCRenderTarget* target = backend.frame();
    if (target == nullptr || stops.empty() || !(radius > 0.0f)) return false;
    std::vector<D2D1_GRADIENT_STOP> gradientStops;
    for (const GradientStop& stop : stops) gradientStops.push_back({stop.position, colourOf(stop.colour, stop.opacity)});
    ComPtr<ID2D1GradientStopCollection> collection;
    ComPtr<ID2D1RadialGradientBrush> gradient;
    // Position 0 sits at the offset origin, position 1 on the disc's rim.
    const D2D1_RADIAL_GRADIENT_BRUSH_PROPERTIES shape{pointOf(cx, cy), pointOf(originDx, originDy), radius, radius};
    if (FAILED(target->CreateGradientStopCollection(gradientStops.data(), static_cast<UINT32>(gradientStops.size()),
                                                    collection.put())) ||
        FAILED(target->CreateRadialGradientBrush(&shape, nullptr, collection.get(), gradient.put())))
        return false;
    target->FillEllipse({pointOf(cx, cy), radius, radius}, gradient.get());
    return true;
}

// Ends flat at the two points, unlike segment.
void Canvas::line(float x0, float y0, float x1, float y1, Colour colour, float strokeWidth, float opacity) {
    Backend& backend = *backend_;
    ID2D1DCRenderTarget* target = backend.frame();
    if (target == nullptr) return;
    target->DrawLine(pointOf(x0, y0), pointOf(x1, y1), backend.setBrush(colour, opacity), strokeWidth);
}

// Round ends come from a disc of half the stroke width at each point: a width of 4 adds discs of
// radius 2, so the stroke reaches 2 units past both ends.
void Canvas::segment(float x0, float y0, float x1, float y1, Colour colour, float strokeWidth, float opacity) {
    Backend& backend = *backend_;
    ID2D1DCRenderTarget* target = backend.frame();
    if (target == nullptr) return;
    target->DrawLine(pointOf(x0, y0), pointOf(x1, y1), backend.setBrush(colour, opacity), strokeWidth);
    backend.fillDisc(x0, y0, 0.5 * strokeWidth, colour, opacity);
    backend.fillDisc(x1, y1, 0.5 * strokeWidth, colour, opacity);
}

// All points go into one path, so a translucent line is painted in a single stroke without darker
// spots at its joints. The figure stays open, so the last point is not joined to the first.
void Canvas::polyline(std::span<const Point> points, Colour colour, float strokeWidth, float opacity) {
    Backend& backend = *backend_;
    ID2D1DCRenderTarget* target = backend.frame();
    if (target == nullptr || points.size() < 2) return;
    const ComPtr<ID2D1PathGeometry> geometry = backend.path(D2D1_FILL_MODE_WINDING, [&](PathSink& sink) {
        sink.moveTo(points.front().x, points.front().y);
        for (const Point& point : points.subspan(1)) sink.lineTo(point.x, point.y);
    });
    if (geometry) target->DrawGeometry(geometry.get(), backend.setBrush(colour, opacity), strokeWidth, backend.roundStroke());
}

void Canvas::fillRoundRects(std::span<const Rect> rects, Colour colour, float radius, float opacity) {
    Backend& backend = *backend_;
    ID2D1DCRenderTarget* target = backend.frame();
    if (target == nullptr || rects.empty()) return;
    // Winding fill over figures of one orientation covers overlaps once.
    const ComPtr<ID2D1PathGeometry> geometry = backend.path(D2D1_FILL_MODE_WINDING, [&](PathSink& sink) {
        for (const Rect& r : rects) geometry::roundRectPath(sink, r, radius);
    });
    if (geometry) target->FillGeometry(geometry.get(), backend.setBrush(colour, opacity));
}

// Paints a grid as a bitmap with one pixel per cell, stretched over r. Cells are read row by row:
// with 8 columns, cell 9 is the second in the second row. Too few cells draw nothing; surplus ones
// are ignored.
void Canvas::fillCells(Rect r, int columns, int rows, std::span<const Cell> cells) {
    Backend& backend = *backend_;
    ID2D1DCRenderTarget* target = backend.frame();
    if (target == nullptr || columns <= 0 || rows <= 0 || r.w <= 0.0f || r.h <= 0.0f ||
        cells.size() < static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows)) {
        return;
    }
    // The bitmap is kept while the grid's size stays the same and just gets new contents.
    if (!backend.cells || backend.cells->GetPixelSize().width != static_cast<UINT32>(columns) ||
        backend.cells->GetPixelSize().height != static_cast<UINT32>(rows)) {
        const D2D1_BITMAP_PROPERTIES properties{{DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED}, 96.0f, 96.0f};
        backend.cells.reset();
        if (FAILED(target->CreateBitmap({static_cast<UINT32>(columns), static_cast<UINT32>(rows)}, nullptr, 0, &properties,
                                        backend.cells.put())))
            return;
    }
    backend.cellPixels.resize(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
    for (std::size_t i = 0; i < backend.cellPixels.size(); ++i) backend.cellPixels[i] = geometry::premultipliedPixel(cells[i]);
    // The pitch is the length of one row in bytes: 8 columns of 4 bytes make 32.
    backend.cells->CopyFromMemory(nullptr, backend.cellPixels.data(), static_cast<UINT32>(columns) * 4);
    // Nearest neighbour keeps the cell edges sharp; a smoothing mode would blend neighbouring
    // cells when stretched.
    target->DrawBitmap(backend.cells.get(), rectOf(r), 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR, nullptr);
}

void Canvas::fillCircle(float cx, float cy, float radius, Colour colour, float opacity) {
    Backend& backend = *backend_;
    if (backend.frame() == nullptr || !(radius > 0.0f)) return;
    backend.fillDisc(cx, cy, radius, colour, opacity);
}

void Canvas::strokeCircle(float cx, float cy, float radius, Colour colour, float strokeWidth, float opacity) {
    Backend& backend = *backend_;
    ID2D1DCRenderTarget* target = backend.frame();
    if (target == nullptr || !(radius > 0.0f)) return;
    target->DrawEllipse({pointOf(cx, cy), radius, radius}, backend.setBrush(colour, opacity), strokeWidth);
}

// The angles may come in either order. An arc shorter than kShortestArc, or one with a NaN angle,
// draws nothing. The path is stroked with flat ends, and a disc at each end rounds them off.
void Canvas::arc(float cx, float cy, float radius, float angle0, float angle1, Colour colour, float strokeWidth,
                 float opacity) {
    Backend& backend = *backend_;
    ID2D1DCRenderTarget* target = backend.frame();
    const float low = std::min(angle0, angle1);
    const float high = std::max(angle0, angle1);
    if (target == nullptr || !(high - low >= geometry::kShortestArc)) return;
    const ComPtr<ID2D1PathGeometry> geometry = backend.path(
        D2D1_FILL_MODE_WINDING, [&](PathSink& sink) { geometry::arcPath(sink, cx, cy, radius, low, high); });
    if (!geometry) return;
    target->DrawGeometry(geometry.get(), backend.setBrush(colour, opacity), strokeWidth);
    backend.fillDisc(geometry::arcX(cx, radius, low), geometry::arcY(cy, radius, low), 0.5 * strokeWidth, colour, opacity);
    backend.fillDisc(geometry::arcX(cx, radius, high), geometry::arcY(cy, radius, high), 0.5 * strokeWidth, colour, opacity);
}

// Drawn as separate strokes from the shared geometry, at full opacity and with a fixed width.
void Canvas::chevron(float x, float y, int direction, Colour colour) {
    Backend& backend = *backend_;
    ID2D1DCRenderTarget* target = backend.frame();
    if (target == nullptr) return;
    for (const geometry::Stroke& stroke : geometry::chevronStrokes(x, y, direction)) {
        target->DrawLine(pointOf(stroke.first.x, stroke.first.y), pointOf(stroke.second.x, stroke.second.y),
                         backend.setBrush(colour, 1.0f), geometry::kChevronWidth);
    }
}

// False means that no text format could be had. The format is looked up before the frame is
// checked, so a call outside a frame can still add to the cache; with a format, it returns true
// there and for empty text without drawing.
bool Canvas::text(std::string_view utf8, Rect r, float size, Colour colour, int weight, int align, float opacity,
                  Face face) {
    Backend& backend = *backend_;
    IDWriteTextFormat* format = backend.textFormat(size, weight, face);
    if (format == nullptr) return false;
    ID2D1DCRenderTarget* target = backend.frame();
    if (target == nullptr || utf8.empty()) return true;
    // Cached formats are shared between calls, so the alignment must be set every time; the
    // previous text of the same size, weight and face may have used another one.
    format->SetTextAlignment(align < 0   ? DWRITE_TEXT_ALIGNMENT_LEADING
                             : align > 0 ? DWRITE_TEXT_ALIGNMENT_TRAILING
                                         : DWRITE_TEXT_ALIGNMENT_CENTER);
    const std::wstring wide = platform::widen(utf8);
    target->DrawText(wide.data(), static_cast<UINT32>(wide.size()), format, rectOf(r), backend.setBrush(colour, opacity),
                     D2D1_DRAW_TEXT_OPTIONS_CLIP, DWRITE_MEASURING_MODE_NATURAL);
    return true;
}

// Within a frame each call pushes exactly one clip, so every pushClip can be paired with one
// popClip. Rounded corners need a layer; if that cannot be made, or the corner is 0, a plain
// rectangle clips instead.
void Canvas::pushClip(Rect r, float radius) {
    Backend& backend = *backend_;
    ID2D1DCRenderTarget* target = backend.frame();
    if (target == nullptr) return;
    // A negative size becomes 0, which clips everything away instead of handing Direct2D an
    // inverted rectangle.
    const Rect clip{r.x, r.y, std::max(r.w, 0.0f), std::max(r.h, 0.0f)};
    const auto corner = static_cast<float>(geometry::clampedCorner(clip, radius));
    ComPtr<ID2D1RoundedRectangleGeometry> rounded;
    ComPtr<ID2D1Layer> layer;
    if (corner > 0.0f && SUCCEEDED(backend.factory->CreateRoundedRectangleGeometry({rectOf(clip), corner, corner},
                                                                                   rounded.put())) &&
        SUCCEEDED(target->CreateLayer(nullptr, layer.put()))) {
        const D2D1_LAYER_PARAMETERS parameters{rectOf(clip), rounded.get(), D2D1_ANTIALIAS_MODE_PER_PRIMITIVE,
                                               D2D1::IdentityMatrix(), 1.0f, nullptr, D2D1_LAYER_OPTIONS_NONE};
        // The target keeps the layer referenced until the matching PopLayer.
        target->PushLayer(&parameters, layer.get());
        backend.clips.push_back(ClipKind::layer);
        return;
    }
    target->PushAxisAlignedClip(rectOf(clip), D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    backend.clips.push_back(ClipKind::axisAligned);
}

// Undoes the latest push with the call that matches its kind. With no clip open it does nothing,
// so a surplus call cannot unbalance the target.
void Canvas::popClip() {
    Backend& backend = *backend_;
    ID2D1DCRenderTarget* target = backend.frame();
    if (target == nullptr || backend.clips.empty()) return;
    if (backend.clips.back() == ClipKind::layer)
        target->PopLayer();
    else
        target->PopAxisAlignedClip();
    backend.clips.pop_back();
}

// The whole picture is stretched over destination, and clip decides which part of it shows. This
// clip is pushed and popped right here, so it is not recorded in clips.
void Canvas::drawBackground(Rect clip, Rect destination, float opacity) {
    Backend& backend = *backend_;
    ID2D1DCRenderTarget* target = backend.frame();
    if (target == nullptr || !backend.background || clip.w <= 0.0f || clip.h <= 0.0f) return;
    target->PushAxisAlignedClip(rectOf(clip), D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    target->DrawBitmap(backend.background.get(), rectOf(destination), opacity, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR,
                       nullptr);
    target->PopAxisAlignedClip();
}

// Asks for the decoded picture, not the target's bitmap, so the answer is the same before the
// first frame and after the device resources are dropped.
bool Canvas::hasBackground() const { return static_cast<bool>(backend_->picture); }

// Counts the distinct combinations of rounded size, weight and face created so far; drawing again
// with a known one leaves the number unchanged.
int Canvas::textFormatCount() const { return static_cast<int>(backend_->textFormats.size()); }

} // namespace kv
