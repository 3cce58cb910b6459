// The four widgets every page is drawn with: button, knob, value box and slider. Each draws
// itself from the paint's snapshot and registers its hit target.
#include "editor/view.h"

#include "component/param_catalogue.h"
#include "component/param_text.h"
#include "component/tune.h"
#include "editor/texts.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kv {
namespace {

constexpr float kPointerSweep = 4.71f;    // radians of knob travel, about 270 degrees
constexpr float kPointerStart = -2.355f;  // radians clockwise from 12 o'clock at position 0

// Position 0.5 gives 4.71 * 0.5 - 2.355 = 0, straight up; 0 and 1 give -2.355 and +2.355. Ticks
// and pointer both take their angle from here, which keeps them aligned.
float knobAngle(float position) { return kPointerSweep * position + kPointerStart; }

// A range that mirrors around zero: -12 to 12 counts, 0 to 12 does not. Knobs and sliders then
// light up from their middle instead of from their low end.
bool isBipolar(int id) {
    const ParamSpec& spec = paramSpec(id);
    return spec.minimum == -spec.maximum;
}

// List parameters show a chevron in their value box.
bool isListValueBox(int id) {
    // A listed parameter gives up 22 units of its value text for the chevron; an id missing here
    // is drawn as plain text over the full width.
    return id == kKey || id == kScale || id == kVoice || id == kGate || id == kQuality || id == kSource || id == kStep;
}

// Lengths are in the canvas's drawing units, except pointerInner.
struct KnobGeometry {
    float bodyRadius;
    float ringRadius;
    int ticks;
    float tickRadius;
    float pointerInner;   // share of the body radius
    float pointerWidth;
    float lightArcWidth;
    float darkArcWidth;
};

// The large knob has fixed sizes and ignores radius. For the others a radius of 30 gives a body of
// 29 and a tick ring at 37. Both tick counts are odd so that one tick falls exactly on the centre:
// 21 / 42 and 9 / 18 are both 0.5.
KnobGeometry knobGeometry(bool large, float radius) {
    if (large) return {78.0f, 94.0f, 43, 2.7f, 0.72f, 6.7f, 1.25f, 2.8f};
    const float body = radius - 1.0f;
    return {body, body + 8.0f, 19, 1.93f, 0.47f, 4.2f, 0.85f, 1.45f};
}

// fillGradient takes a bounding box even for an ellipse, so a disc is passed to it as its
// enclosing square.
Rect circleBounds(float cx, float cy, float r) { return {cx - r, cy - r, 2.0f * r, 2.0f * r}; }

} // namespace

std::string_view View::local(const TextPair& text) const { return pick(text, turkish_); }

std::string_view View::paramLabel(int id) const { return editorParamName(id, turkish_); }

std::string View::valueLabel(int id, double plain) const { return editorValueText(id, plain, turkish_); }

// The drag and popup checks keep a control highlighted after the pointer has left it, for as long
// as the drag or its popup lasts.
bool View::isActive(int id) const {
    return interaction_.hovered == id || interaction_.dragParam == id || interaction_.popup == id;
}

// The rectangle is stored in the same units the widgets draw in. The slider passes horizontal as
// true.
void View::addHitTarget(int id, Rect r, bool horizontal) { hitTargets_.add({id, r.x, r.y, r.w, r.h, horizontal}); }

// Selected wins over active, so a selected button looks the same whether or not the pointer is on
// it.
void View::button(int id, Rect r, std::string_view label, bool selected, float textSize, bool dropdown) {
    const Palette& p = *palette_;
    const bool active = isActive(id);
    Colour textColour = p.text;
    Colour chevronColour = p.textDim;
    if (selected) {
        canvas_.fillRoundRect(r, p.accent, 7.0f, 0.13f);
        canvas_.strokeRoundRect(r, p.accent, 7.0f, 0.62f, 1.0f);
        textColour = chevronColour = p.accent;
    } else if (active) {
        canvas_.fillRoundRect(r, p.line, 7.0f, 0.59f);
        canvas_.strokeRoundRect(r, p.textDim, 7.0f, 0.8f, 1.0f);
        chevronColour = p.text;
    } else {
        canvas_.fillRoundRect(r, p.control, 7.0f, 1.0f);
        canvas_.strokeRoundRect(r, p.line, 7.0f, 0.8f, 1.0f);
    }
    // The label is centred in what the chevron leaves free: on a button 100 wide the text gets the
    // left 84 and is centred at 42.
    Rect textRect = r;
    if (dropdown) {
        canvas_.chevron(r.x + r.w - 16.0f, r.y + r.h / 2.0f, 0, chevronColour);
        textRect.w -= 16.0f;
    }
    canvas_.text(label, textRect, textSize, textColour, 600, kAlignCentre, 1.0f, Face::ui);
    addHitTarget(id, r);
}

// Paints from back to front: shadow, rim, face, tick ring, pointer, then texts. Every later step
// covers part of an earlier one, so the order matters. The position drawn is the eased one kept in
// shownKnob_, not the parameter's value itself.
void View::knob(int id, float cx, float cy, float radius) {
    const Palette& p = *palette_;
    const bool large = id == kRetune;
    const bool active = isActive(id);
    const KnobGeometry g = knobGeometry(large, radius);
    const float R = g.bodyRadius;

    // The smaller target runs from cy - 67 to cy + 65, so it takes in the name above the knob and
    // the value below it. It does not follow radius.
    addHitTarget(id, large ? Rect{cx - 116.0f, cy - 122.0f, 232.0f, 221.0f} : Rect{cx - 54.0f, cy - 67.0f, 108.0f, 132.0f});

    const auto target = static_cast<float>(toNormalized(id, value(id)));
    // A reference, so the eased position carries over to the next paint.
    float& shown = shownKnob_[static_cast<size_t>(id)];
    // No easing on the first frame, where there is no earlier position to glide from, during a
    // drag, where the knob must follow the hand, or in eco display, which saves the extra
    // repaints.
    if (!firstFramePainted_ || interaction_.dragParam == id || monitor_.ecoDisplay) {
        shown = target;
    } else {
        // Each paint covers 36% of the remaining way: from 0 towards 1 it shows 0.36, then 0.59,
        // then 0.74. More repaints are requested until the gap is 0.001 or less, which ends the
        // animation after about 16 paints for a full turn.
        shown += (target - shown) * 0.36f;
        if (std::fabs(target - shown) > 0.001f) pendingRepaints_ = 2;
    }

    // Nine faint discs, from 1.162 R down to 1.018 R, add up towards the middle and so give the
    // shadow a soft edge.
    for (int n = 9; n >= 1; --n)
        canvas_.fillCircle(cx + 0.028f * R, cy + 0.085f * R, R * (1.0f + 0.018f * static_cast<float>(n)), 0x01030A,
                           darkTheme_ ? 0.091f : 0.043f);
    // Each disc is one unit smaller than the one before, which leaves a thin rim of the earlier
    // one visible.
    canvas_.fillGradient(circleBounds(cx, cy, R + 2.0f), 0x050813, 0x56627D, 0.0f, false, 1.0f, 1.0f, true);
    canvas_.fillGradient(circleBounds(cx, cy, R + 1.0f), 0x070B15, 0x111424, 0.0f, false, 1.0f, 1.0f, true);
    canvas_.fillGradient(circleBounds(cx, cy, R), 0xA0ACC6, 0x161C32, 0.0f, false, 1.0f, 1.0f, true);
    const float inner = R - 1.3f;
    const std::array<GradientStop, 5> stops{{{0.0f, active ? 0x929FBAu : 0x818DA9u, 1.0f},
                                             {0.28f, active ? 0x74819Cu : 0x65728Fu, 1.0f},
                                             {0.7f, 0x434F6C, 1.0f},
                                             {0.92f, 0x323D58, 1.0f},
                                             {1.0f, 0x232C43, 1.0f}}};
    // The highlight sits up and to the left, about 0.62 of the radius from the centre. If the
    // canvas cannot make the radial brush it returns false, and a plain vertical gradient fills
    // the face instead.
    if (!canvas_.fillRadialDisc(cx, cy, inner, -0.34f * inner, -0.52f * inner, stops))
        canvas_.fillGradient(circleBounds(cx, cy, inner), 0x6B799A, 0x2C3652, 0.0f, false, 1.0f, 1.0f, true);
    canvas_.arc(cx, cy, R - 1.7f, -1.38f, 0.52f, 0xD9E6FF, g.lightArcWidth, 0.33f);
    canvas_.arc(cx, cy, R - 2.5f, 1.35f, 3.72f, 0x090D1E, g.darkArcWidth, 0.25f);

    // Tick i of n sits at i / (n - 1): the first and last at the ends of the travel, a bipolar
    // knob's middle tick at its centre.
    const float spacing = 1.0f / static_cast<float>(g.ticks - 1);
    // Ticks between origin and pointer are lit. A bipolar knob at its centre has low = high = 0.5
    // and lights just the middle tick.
    const float origin = isBipolar(id) ? 0.5f : 0.0f;
    const float low = std::min(origin, shown);
    const float high = std::max(origin, shown);
    const float U = g.tickRadius;
    const Colour litColour = darkTheme_ ? 0x89FFDA : 0x008463;
    for (int i = 0; i < g.ticks; ++i) {
        const float position = static_cast<float>(i) * spacing;
        const float angle = knobAngle(position);
        const float x = cx + g.ringRadius * std::sin(angle);
        const float y = cy - g.ringRadius * std::cos(angle);
        // The second test also lights the tick nearest the pointer. With 19 ticks the spacing is
        // 0.0556, so at 0.03 the tick at 0.0556 is lit although the pointer has not reached it.
        // The margin is a little over half a spacing, so that rounding cannot leave a pointer
        // midway between two ticks without a near one.
        const bool lit = (position >= low && position <= high) || std::fabs(position - shown) <= 0.501f * spacing;
        canvas_.fillCircle(x, y, U + 1.6f, darkTheme_ ? 0x060810 : 0x9BA9BB, 0.86f);
        canvas_.fillCircle(x, y, U + 0.6f, darkTheme_ ? 0x14192B : 0xEFF5FA, 1.0f);
        if (lit) {
            canvas_.fillCircle(x, y, 2.9f * U, litColour, darkTheme_ ? 0.067f : 0.045f);
            canvas_.fillCircle(x, y, 1.7f * U, litColour, 0.14f);
            canvas_.fillCircle(x, y, U, litColour, 1.0f);
            canvas_.fillCircle(x - 0.2f * U, y - 0.28f * U, 0.64f * U, darkTheme_ ? 0xE2FFF7 : 0x1A9E82, 0.86f);
        } else {
            canvas_.fillCircle(x, y, 0.81f * U, darkTheme_ ? 0x63718B : 0xABB6C8, 0.7f);
        }
    }

    const float angle = knobAngle(shown);
    const float sinA = std::sin(angle);
    const float cosA = std::cos(angle);
    const float r0 = g.pointerInner * R;
    const float r1 = 0.855f * R;
    // The pointer's shadow is wider and 1.1 lower, and must come before the pointer to lie beneath
    // it.
    canvas_.segment(cx + r0 * sinA, cy - r0 * cosA + 1.1f, cx + r1 * sinA, cy - r1 * cosA + 1.1f, 0x080D1C,
                    g.pointerWidth + 2.4f, 0.44f);
    canvas_.segment(cx + r0 * sinA, cy - r0 * cosA, cx + r1 * sinA, cy - r1 * cosA, 0xF4F8FF, g.pointerWidth, 1.0f);

    if (!large) {
        canvas_.text(paramLabel(id), {cx - 55.0f, cy - 67.0f, 110.0f, 22.0f}, 14.0f, p.text, 650, kAlignCentre, 1.0f,
                     Face::ui);
        // The text shows the real value, so it changes at once while the pointer may still be
        // gliding.
        canvas_.text(valueLabel(id, value(id)), {cx - 55.0f, cy + 41.0f, 110.0f, 24.0f}, 16.0f,
                     active ? p.accent : p.text, 650, kAlignCentre, 1.0f, Face::display);
    }
    if (tune_.model().presetLocks[static_cast<size_t>(id)] != 0) canvas_.fillCircle(cx + 43.0f, cy - 52.0f, 2.5f, p.accent2);
}

// labelWidth counts from the box's left edge and includes the 12 units of padding. In a box 200
// wide with a labelWidth of 80, the value gets 113 units, or 91 beside a chevron.
void View::valueBox(int id, Rect r, float labelWidth) {
    const Palette& p = *palette_;
    const bool active = isActive(id);
    canvas_.fillRoundRect(r, active ? p.line : p.control, 8.0f, active ? 0.62f : 1.0f);
    canvas_.strokeRoundRect(r, active ? p.accent : p.line, 8.0f, 1.0f, 1.0f);
    canvas_.text(paramLabel(id), {r.x + 12.0f, r.y, labelWidth - 12.0f, r.h}, 12.0f, p.textDim, 600, kAlignLeft, 1.0f,
                 Face::ui);
    Rect valueRect{r.x + labelWidth, r.y, r.w - labelWidth - 7.0f, r.h};
    if (isListValueBox(id)) {
        valueRect.w -= 22.0f;
        canvas_.chevron(r.x + r.w - 15.0f, r.y + r.h / 2.0f, 0, p.textDim);
    }
    canvas_.text(valueLabel(id, value(id)), valueRect, 14.0f, p.text, 650, kAlignLeft, 1.0f, Face::ui);
    if (tune_.model().presetLocks[static_cast<size_t>(id)] != 0) canvas_.fillCircle(r.x + 6.0f, r.y + 6.0f, 2.0f, p.accent2);
    addHitTarget(id, r);
}

// Colour 0 stands for the accent colour, so pure black cannot be requested.
void View::slider(int id, Rect r, Colour colour) {
    const Palette& p = *palette_;
    const Colour fill = colour == 0 ? p.accent : colour;
    const bool active = isActive(id);
    canvas_.text(paramLabel(id), {r.x, r.y, r.w - 52.0f, 21.0f}, 13.0f, p.text, 600, kAlignLeft, 1.0f, Face::ui);
    canvas_.text(valueLabel(id, value(id)), {r.x, r.y, r.w, 21.0f}, 13.0f, fill, 600, kAlignRight, 1.0f, Face::mono);
    canvas_.fillRoundRect({r.x + 4.0f, r.y + r.h - 12.0f, r.w - 8.0f, 4.0f}, p.line, 2.0f);
    const auto n = static_cast<float>(toNormalized(id, value(id)));
    // The thumb's centre stays 5 units inside both ends: in a slider 110 wide it travels from 5 to
    // 105.
    const float thumbX = r.x + 5.0f + n * (r.w - 10.0f);
    const float thumbY = r.y + r.h - 10.0f;
    const float originX = isBipolar(id) ? r.x + r.w / 2.0f : r.x + 5.0f;
    // min and fabs let the bar grow to either side of the origin. With the thumb on the origin the
    // width is 0 and the canvas draws nothing.
    canvas_.fillRoundRect({std::min(originX, thumbX), r.y + r.h - 12.0f, std::fabs(thumbX - originX), 4.0f}, fill, 2.0f);
    if (active) canvas_.fillCircle(thumbX, thumbY, 12.0f, fill, 0.2f);
    canvas_.fillCircle(thumbX, thumbY, 6.0f, fill);
    canvas_.fillCircle(thumbX, thumbY, 2.2f, kDarkOnColour);
    if (tune_.model().presetLocks[static_cast<size_t>(id)] != 0) canvas_.fillCircle(r.x - 6.0f, r.y + 10.0f, 2.0f, p.accent2);
    // The whole rectangle takes the pointer, the label row included.
    addHitTarget(id, r, true);
}

} // namespace kv
