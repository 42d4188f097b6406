#pragma once

#include <QString>

#include <functional>
#include <string>

namespace fendral::tutorial {

using TutorialTranslate = std::function<QString(const std::string& key)>;

// The tour card's small rich-text dialect: {ui:KEY} becomes the bold translated label of KEY
// (trailing ellipses dropped, the key itself when it has no text), **text** becomes bold, line
// breaks become <br>, and everything else is escaped except <b>, <i> and <br>.
QString formatTutorialText(const QString& text, const TutorialTranslate& translate);

// Escapes '&' and every '<' that does not open one of <b>, </b>, <i>, </i>, <br>, <br/>, <br />
// (any letter case); other characters are copied unchanged.
QString sanitizeTutorialMarkup(const QString& text);

} // namespace fendral::tutorial
