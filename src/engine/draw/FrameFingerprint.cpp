/*
 * Folds what a frame would draw into one running 64-bit sum, in the order it is handed over. The
 * composed world enters through AddComposedFrame, the UI's drawing calls through
 * FingerprintContext, which writes to the Fingerprint it holds by reference. Both end in Bytes, so
 * order counts as well as content.
 */
#include "engine/draw/FrameFingerprint.h"

#include "engine/draw/FrameComposer.h"

namespace rs {

void Fingerprint::Bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        h_ ^= p[i];
        h_ *= 1099511628211ull;
    }
}

namespace {

void AddCopy(Fingerprint& fp, const SpriteCopy& c) {
    fp.Text(c.art ? *c.art : std::string());
    fp.Number(c.centre.x);
    fp.Number(c.centre.y);
    fp.Number(c.w);
    fp.Number(c.h);
    fp.Number(c.angleDeg);
    // Two flags share one number: mirrored alone gives 1, toEdges alone 2, both 3.
    fp.Number((c.mirrored ? 1 : 0) | (c.toEdges ? 2 : 0));
    fp.Number(c.tint.r);
    fp.Number(c.tint.g);
    fp.Number(c.tint.b);
    fp.Number(c.tint.a);
    fp.Number(c.part);
    fp.Number(c.rasterW);
}

} // namespace

void AddComposedFrame(Fingerprint& fp, const ComposedFrame& frame) {
    for (int i = 0; i < 4; ++i)
        fp.Number(frame.view[i]);
    fp.Number(frame.noBars ? 1 : 0);
    fp.Number(frame.background.r);
    fp.Number(frame.background.g);
    fp.Number(frame.background.b);
    // The count goes in before the copies, so that one moving from grown to sprites alters the
    // input even with its fields unchanged.
    fp.Number(static_cast<int>(frame.grown.size()));
    for (const SpriteCopy& c : frame.grown)
        AddCopy(fp, c);
    fp.Number(static_cast<int>(frame.sprites.size()));
    for (const SpriteCopy& c : frame.sprites)
        AddCopy(fp, c);
}

void FingerprintContext::Rect(glm::vec4 r) {
    for (int i = 0; i < 4; ++i)
        fp_.Number(r[i]);
}

void FingerprintContext::Tint(Color c) {
    fp_.Number(c.r);
    fp_.Number(c.g);
    fp_.Number(c.b);
    fp_.Number(c.a);
}

void FingerprintContext::Sprite(const std::string& art, glm::vec4 rect, float angleDeg, bool flipX,
                                Color tint) {
    // Each kind of call starts with its own number, 1 to 4, which keeps calls with similar
    // arguments apart.
    fp_.Number(1);
    fp_.Text(art);
    Rect(rect);
    fp_.Number(angleDeg);
    fp_.Number(flipX ? 1 : 0);
    Tint(tint);
}

void FingerprintContext::FillRect(glm::vec4 rect, Color color) {
    fp_.Number(2);
    Rect(rect);
    Tint(color);
}

void FingerprintContext::Text(const std::string& text, glm::vec4 rect, float pixelHeight, Color color,
                              TextAlign align) {
    fp_.Number(3);
    fp_.Text(text);
    Rect(rect);
    fp_.Number(pixelHeight);
    Tint(color);
    fp_.Number(static_cast<int>(align));
}

bool FingerprintContext::SetClip(std::optional<glm::vec4> rect) {
    fp_.Number(4);
    if (rect) Rect(*rect);
    // On false DrawUI would skip objects partly outside the clip, and the sum would miss them.
    return true;
}

} // namespace rs
