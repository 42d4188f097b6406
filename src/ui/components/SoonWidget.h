#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace fendral::ui {

// The page shown for a tool page that has no panel yet: the step's translated name above a
// "soon" badge, both re-translated when the language changes. The badge sits in a child
// named "noCard" so the toolbox restyling never turns it into a card. Styled for light mode
// at construction. GUI thread only.
class SoonWidget : public QWidget {
public:
    // stepKey is the step's id ("import", "crop"); its name is the text of "tool_" + stepKey.
    SoonWidget(const QString& stepKey, QWidget* parent);

    // The translated step name; the id itself when the table has no name for it.
    static QString stepTitle(const QString& stepKey);

private:
    void retranslate();

    QString stepKey_;
    QLabel* titleLabel_ = nullptr;
    QLabel* badge_ = nullptr;
};

} // namespace fendral::ui
