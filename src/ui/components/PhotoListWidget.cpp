#include "ui/components/PhotoListWidget.h"

#include "core/i18n/Lang.h"
#include "ui/components/PhotoListItem.h"

#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QVBoxLayout>

namespace fendral::ui {

PhotoListWidget::PhotoListWidget(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QLabel(core::Lang::s("hs_photo_all"), this);
    header->setStyleSheet(QStringLiteral("padding:8px 10px; border-bottom:1px solid #ddd; background:#f8fafc; "
                                         "font-size:11px; font-weight:bold; color:#666"));
    layout->addWidget(header);
    list_ = new QListWidget(this);
    list_->setStyleSheet(
        QStringLiteral("QListWidget { border:1px solid #ddd; background:#fff; }QListWidget::item { padding:0px; "
                       "border:none; }"));
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setResizeMode(QListView::Adjust);
    layout->addWidget(list_, 1);
    connect(list_, &QListWidget::clicked, this, [this](const QModelIndex& index) { onRowClicked(index.row()); });
}

void PhotoListWidget::setSlots(const QList<PhotoSlotInfo>& slotInfos)
{
    list_->clear();
    rowsByKey_.clear();
    for (int i = 0; i < slotInfos.size(); ++i) {
        const PhotoSlotInfo& info = slotInfos[i];
        auto* row = new PhotoListItem(i + 1, info.title, info.subtitle, nullptr);
        if (!info.tooltip.isEmpty())
            row->setToolTip(info.tooltip);
        auto* item = new QListWidgetItem(list_);
        item->setSizeHint(row->sizeHint());
        list_->setItemWidget(item, row);
        rowsByKey_.insert(info.key, row);
    }
}

int PhotoListWidget::rowCount() const
{
    return list_->count();
}

void PhotoListWidget::highlightRow(int index)
{
    if (index < 0 || index >= list_->count())
        return;
    if (auto* row = qobject_cast<PhotoListItem*>(list_->itemWidget(list_->item(index))))
        row->setSelected(true);
}

void PhotoListWidget::setSlotThumbnail(const QString& key, const QPixmap& thumbnail)
{
    if (PhotoListItem* row = rowsByKey_.value(key))
        row->setThumbnail(thumbnail);
}

void PhotoListWidget::setSlotCaptured(const QString& key, bool captured)
{
    if (PhotoListItem* row = rowsByKey_.value(key))
        row->setCaptured(captured);
}

void PhotoListWidget::onRowClicked(int row)
{
    PhotoListItem* clicked = nullptr;
    for (int i = 0; i < list_->count(); ++i) {
        auto* widget = qobject_cast<PhotoListItem*>(list_->itemWidget(list_->item(i)));
        if (!widget)
            continue;
        widget->setSelected(i == row);
        if (i == row)
            clicked = widget;
    }
    const QString key = rowsByKey_.key(clicked);
    if (clicked && rowsByKey_.value(key) == clicked)
        emit itemSelected(key, row);
}

} // namespace fendral::ui
