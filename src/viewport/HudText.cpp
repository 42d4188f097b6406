/*
 * Builds the text of the heads-up display. The message list is edited by key and its joined text
 * then rebuilt whole, while the performance line and its colour come from the arguments alone.
 */
#include "viewport/HudText.h"

#include <algorithm>

namespace fendral::viewport {

bool HudInfoMessages::set(const QString& key, const QString& text)
{
    auto found = std::find_if(messages_.begin(), messages_.end(),
                              [&key](const std::pair<QString, QString>& entry) { return entry.first == key; });
    if (!text.isEmpty()) {
        if (found != messages_.end()) {
            // Overwriting in place keeps the key's position; a key removed and set again goes to
            // the end.
            found->second = text;
        } else {
            messages_.emplace_back(key, text);
        }
    } else if (found != messages_.end()) {
        messages_.erase(found);
    }

    QStringList texts;
    for (const auto& entry : messages_) {
        texts << entry.second;
    }
    const QString joined = texts.join(QStringLiteral("<br>"));
    // Repeating a text or clearing an unknown key ends here.
    if (joined == joined_) {
        return false;
    }
    joined_ = joined;
    return true;
}

QString perfHudText(double fps, std::int64_t triangles)
{
    const QString triangleText = triangles < 1000
                                     ? QString::number(triangles) + QStringLiteral(" tri")
                                     : QString::number(triangles / 1000.0, 'f', 1) + QStringLiteral("k tri");
    return QStringLiteral("FPS: ") + QString::number(fps, 'f', 0) + QStringLiteral("  \u00B7  ") + triangleText;
}

std::array<double, 3> perfHudColour(double fps)
{
    // Tests the unrounded rate, so 29.6 reads as 30 but is yellow; NaN fails both tests and gives
    // red.
    if (fps >= 30.0) {
        return {0.2, 0.85, 0.2};
    }
    if (fps >= 15.0) {
        return {0.95, 0.85, 0.1};
    }
    return {0.95, 0.2, 0.2};
}

} // namespace fendral::viewport
