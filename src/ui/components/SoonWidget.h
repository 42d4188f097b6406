#pragma once

#include <QWidget>

namespace fendral {

// The page shown for a tool page that has no panel yet: its title above a "SOON" badge.
// The badge sits in a child named "noCard" so the toolbox restyling never turns it into a
// card. Styled for light mode at construction. GUI thread only.
class SoonWidget : public QWidget {
public:
    SoonWidget(const QString& title, QWidget* parent);
};

} // namespace fendral
