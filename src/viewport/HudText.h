#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace fendral::viewport {

// Keyed status messages of the heads-up display: at most one text per key, kept in the
// order the keys were first set, joined with "<br>" for the chrome.
class HudInfoMessages {
public:
    // Replaces or appends the key's text, or removes the key for an empty text.
    // Returns true when the joined text changed.
    bool set(const QString& key, const QString& text);
    const QString& text() const { return joined_; }

private:
    std::vector<std::pair<QString, QString>> messages_;
    QString joined_;
};

// "FPS: 60  ·  999 tri" or "FPS: 60  ·  1.0k tri".
QString perfHudText(double fps, std::int64_t triangles);
// Green from 30 FPS, yellow from 15, red below.
std::array<double, 3> perfHudColour(double fps);

} // namespace fendral::viewport
