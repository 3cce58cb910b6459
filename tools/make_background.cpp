// make-background: draws the editor's background picture, a 2172 x 724 PNG of soft luminous
// waves in the two accent colours on a transparent ground, the same pixels on every run.
// Usage: make-background <output.png>
#include <cairo.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr int kWidth = 2172;
constexpr int kHeight = 724;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

struct Rgb {
    double red;
    double green;
    double blue;
};
constexpr Rgb kAccent{0x81 / 255.0, 0xFF / 255.0, 0xDA / 255.0};
constexpr Rgb kAccent2{0xB8 / 255.0, 0xA4 / 255.0, 0xFF / 255.0};

// One flowing line: two sines whose sum swells towards the middle of the picture.
struct Wave {
    double centreY;       // pixels
    double amplitude;     // pixels
    double wavelength;    // pixels, of the main sine
    double phase;         // radians
    double ripple;        // share of the main amplitude taken by the faster sine
};

double waveY(const Wave& wave, double x) {
    const double across = x / kWidth;
    // Quiet at the edges, widest a little right of centre.
    const double swell = 0.45 + 0.55 * std::sin(std::numbers::pi * std::pow(across, 0.85));
    const double main = std::sin(kTwoPi * x / wave.wavelength + wave.phase);
    const double fast = std::sin(kTwoPi * x / (0.43 * wave.wavelength) + 1.7 * wave.phase + 0.6);
    return wave.centreY + wave.amplitude * swell * (main + wave.ripple * fast);
}

void wavePath(cairo_t* cr, const Wave& wave) {
    constexpr double kStepPixels = 3.0;
    cairo_move_to(cr, -20.0, waveY(wave, -20.0));
    for (double x = -20.0 + kStepPixels; x <= kWidth + 20.0; x += kStepPixels) cairo_line_to(cr, x, waveY(wave, x));
}

// The line's colour runs from the first accent on the left to the second on the right and
// fades out at both ends.
cairo_pattern_t* lineColour(double alpha) {
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0.0, 0.0, kWidth, 0.0);
    cairo_pattern_add_color_stop_rgba(gradient, 0.0, kAccent.red, kAccent.green, kAccent.blue, 0.0);
    cairo_pattern_add_color_stop_rgba(gradient, 0.18, kAccent.red, kAccent.green, kAccent.blue, alpha);
    cairo_pattern_add_color_stop_rgba(gradient, 0.55, 0.5 * (kAccent.red + kAccent2.red),
                                      0.5 * (kAccent.green + kAccent2.green), 0.5 * (kAccent.blue + kAccent2.blue),
                                      alpha);
    cairo_pattern_add_color_stop_rgba(gradient, 0.86, kAccent2.red, kAccent2.green, kAccent2.blue, alpha);
    cairo_pattern_add_color_stop_rgba(gradient, 1.0, kAccent2.red, kAccent2.green, kAccent2.blue, 0.0);
    return gradient;
}

void strokeGlowing(cairo_t* cr, const Wave& wave, double brightness) {
    // Wide faint strokes under a thin bright core read as light spilling from the line.
    struct Layer {
        double widthPixels;
        double alpha;
    };
    constexpr std::array<Layer, 5> kLayers{{{40.0, 0.03}, {20.0, 0.05}, {9.0, 0.1}, {3.4, 0.32}, {1.5, 0.85}}};
    for (const Layer& layer : kLayers) {
        cairo_pattern_t* colour = lineColour(layer.alpha * brightness);
        cairo_set_source(cr, colour);
        cairo_set_line_width(cr, layer.widthPixels);
        wavePath(cr, wave);
        cairo_stroke(cr);
        cairo_pattern_destroy(colour);
    }
}

// A silk-like band of thin lines between two waves.
void strokeRibbon(cairo_t* cr, const Wave& from, const Wave& to, int lines, double alpha) {
    cairo_set_line_width(cr, 1.1);
    for (int i = 0; i <= lines; ++i) {
        const double t = static_cast<double>(i) / lines;
        const Wave between{from.centreY + t * (to.centreY - from.centreY),
                           from.amplitude + t * (to.amplitude - from.amplitude),
                           from.wavelength + t * (to.wavelength - from.wavelength),
                           from.phase + t * (to.phase - from.phase), from.ripple + t * (to.ripple - from.ripple)};
        // Brightest in the middle of the band.
        cairo_pattern_t* colour = lineColour(alpha * (0.35 + 0.65 * std::sin(std::numbers::pi * t)));
        cairo_set_source(cr, colour);
        wavePath(cr, between);
        cairo_stroke(cr);
        cairo_pattern_destroy(colour);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-background <output.png>\n");
        return 2;
    }
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(picture);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);

    const Wave upper{300.0, 92.0, 1480.0, 0.4, 0.18};
    const Wave lower{430.0, 118.0, 1720.0, 1.9, 0.12};
    strokeRibbon(cr, upper, lower, 12, 0.24);

    constexpr std::array<Wave, 4> kGlowing{{
        {318.0, 104.0, 1560.0, 0.9, 0.16},
        {392.0, 126.0, 1650.0, 1.55, 0.20},
        {250.0, 64.0, 1330.0, -0.5, 0.25},
        {505.0, 82.0, 1900.0, 2.6, 0.10},
    }};
    constexpr std::array<double, 4> kBrightness{1.0, 0.8, 0.55, 0.45};
    for (std::size_t i = 0; i < kGlowing.size(); ++i) strokeGlowing(cr, kGlowing[i], kBrightness[i]);

    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(picture, argv[1]);
    cairo_surface_destroy(picture);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "make-background: cannot write %s: %s\n", argv[1], cairo_status_to_string(status));
        return 1;
    }
    return 0;
}
