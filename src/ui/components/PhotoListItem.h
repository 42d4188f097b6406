#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPixmap;

namespace fendral::ui {

// One row of the cranial photo list: position badge, thumbnail (a camera glyph until a
// photo is shown), title, subtitle and a dot that is green once the photo is captured.
// Long texts are cut by the row width rather than widening it. GUI thread only.
class PhotoListItem : public QWidget {
    Q_OBJECT

public:
    PhotoListItem(int number, const QString& title, const QString& subtitle, QWidget* parent);

    void setSelected(bool selected);
    void setCaptured(bool captured);
    // A null pixmap brings the camera glyph back.
    void setThumbnail(const QPixmap& pixmap);

private:
    void buildUi();
    void refreshStatusDot();

    int number_;
    QString title_;
    QString subtitle_;
    QLabel* badge_ = nullptr;
    QLabel* thumbnail_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* subtitleLabel_ = nullptr;
    QLabel* statusDot_ = nullptr;
    bool captured_ = false;
};

} // namespace fendral::ui
