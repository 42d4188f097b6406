#pragma once

#include <QString>

#include <initializer_list>

class QLabel;
class QProgressBar;
class QWidget;

namespace fendral::ui {

// The busy, progress and error conventions of the tool pages over a page's status label and
// progress bar: busy disables the given controls, clears an error colour and shows both;
// progress clamps to 0..100 and shows the page's status format with it when no text comes;
// an error shows its text in red (an empty text changes nothing). GUI thread only.
class ToolPageStatus {
public:
    ToolPageStatus(QLabel* status, QProgressBar* progress, const char* statusFormatKey)
        : status_(status)
        , progress_(progress)
        , formatKey_(statusFormatKey)
    { }

    void setBusy(bool busy, std::initializer_list<QWidget*> controls);
    void setProgress(int percent, const QString& text);
    void setError(const QString& text);

private:
    QLabel* status_;
    QProgressBar* progress_;
    const char* formatKey_;
};

} // namespace fendral::ui
