#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

class QListWidget;
class QPixmap;

namespace fendral::ui {

class PhotoListItem;

// One slot of the photo list: its key, the texts of its row and an optional tooltip.
struct PhotoSlotInfo {
    QString key;
    QString title;
    QString subtitle;
    QString tooltip;
};

// The "All Photos" list of the capture page: one numbered row per slot with its status and
// thumbnail. Reports the row the user picks; holds no photo data. GUI thread only.
class PhotoListWidget : public QWidget {
    Q_OBJECT
public:
    explicit PhotoListWidget(QWidget* parent = nullptr);

    void setSlots(const QList<PhotoSlotInfo>& slotInfos);
    // Marks one row selected without a signal; an index outside the rows does nothing.
    void highlightRow(int index);
    // A key without a row changes nothing.
    void setSlotThumbnail(const QString& key, const QPixmap& thumbnail);
    void setSlotCaptured(const QString& key, bool captured);

    int rowCount() const;
    QListWidget* list() const { return list_; }

signals:
    void itemSelected(const QString& slotKey, int index);

private:
    void onRowClicked(int row);

    QListWidget* list_ = nullptr;
    QMap<QString, PhotoListItem*> rowsByKey_;
};

} // namespace fendral::ui
