/*
 * Collects head photos in two tabs: captures of fixed poses and of slices at given heights, and
 * pictures picked from disk. It takes no picture itself. Requests leave as signals, and the result
 * comes back through setCapturedImage, which stores it by key, refreshes the widgets and announces
 * imageUpdated. Pose keys come from kPoses, slice keys are "slice" plus the height in millimetres,
 * and manual keys are "manual_" plus a counter. Showing the tool requests captures for keys that
 * have no picture yet. Saving is also just a signal, and unsavedChanges_ remembers whether
 * pictures were added since.
 */
#include "ui/components/tools/CranialPhotoCaptureTool.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "ui/Theme.h"
#include "ui/components/FocusedPhotoCard.h"
#include "ui/components/PhotoListWidget.h"
#include "ui/components/dialogs/CranialPhotoPreviewDialog.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace fendral::ui {

namespace {

// The key identifies the pose in signals and in the image store. The other three fields are
// translation keys, to be passed through Lang::s before display.
struct PoseTexts {
    const char* key;
    const char* title;
    const char* subtitle;
    const char* description;
};

// The order matters: it sets the order of the slots, of poseKeys() and of the automatic captures,
// and the first entry is the one focused at start.
const PoseTexts kPoses[] = {
    {"front", "hel_photo_dir_front", "hs_photo_sub_front", "hs_photo_desc_front"},
    {"right", "hsd_hinge_side_right", "hs_photo_sub_right", "hs_photo_desc_right"},
    {"left", "hsd_hinge_side_left", "hs_photo_sub_left", "hs_photo_desc_left"},
    {"back", "hel_photo_dir_back", "hs_photo_sub_back", "hs_photo_desc_back"},
    {"top", "hel_photo_dir_top", "hs_photo_sub_top", "hs_photo_desc_top"},
};

// Returns null for a key outside the table, such as a slice or manual key, so callers have to
// check the result.
const PoseTexts* poseOf(const QString& key)
{
    for (const PoseTexts& pose : kPoses) {
        if (key == QLatin1String(pose.key))
            return &pose;
    }
    return nullptr;
}

QString poseLabel(const QString& title)
{
    return core::Lang::s("hel_photo_pose_fmt").arg(title);
}

QString imageUrl(const QString& key, int version)
{
    return QStringLiteral("image://cranialphoto/") + key + QStringLiteral("?v=") + QString::number(version);
}

// The height follows the aspect ratio: an 800 x 600 image at width 160 becomes 160 x 120.
QPixmap widthScaled(const QImage& image, int width)
{
    return QPixmap::fromImage(image).scaledToWidth(width, Qt::SmoothTransformation);
}

// What a photo row needs to show its number, thumbnail, title and status side by side.
constexpr int kPhotoRowMinimumWidth = 230;
// The camera tab's margins, left and right.
constexpr int kCameraTabMargins = 20;

// The cast truncates towards zero, so half a unit is added away from zero first: 12.5 becomes 13,
// 12.4 becomes 12 and -12.5 becomes -13.
int roundHalfAwayFromZero(double value)
{
    return static_cast<int>(value >= 0.0 ? value + 0.5 : value - 0.5);
}

} // namespace

CranialPhotoCaptureTool::CranialPhotoCaptureTool(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tutorial.cranialCapture.tool"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tabs_ = new QTabWidget(this);
    tabs_->setStyleSheet(QStringLiteral(
        "QTabBar::tab { padding:8px 12px; background:#e5e7eb; border:1px solid #ddd; }QTabBar::tab:selected { "
        "background:#2563eb; color:#fff; border:1px solid #2563eb; }"));
    layout->addWidget(tabs_);
    tabs_->addTab(buildCameraTab(), core::Lang::s("hs_photo_tab_camera"));
    tabs_->addTab(buildManualTab(), core::Lang::s("hs_photo_tab_manual"));
    tabs_->tabBar()->setObjectName(QStringLiteral("tutorial.cranialCapture.manualPhotoTabButton"));
    // Connected after both tabs are in, so the change of current tab caused by adding the first
    // one isn't passed on as tabChanged.
    connect(tabs_, &QTabWidget::currentChanged, this, &CranialPhotoCaptureTool::tabChanged);

    // Saves the captures and the manual photos together, so it stands under both tabs.
    saveButton_ = new QPushButton(core::Lang::s("save"), this);
    saveButton_->setObjectName(QStringLiteral("cranialCapture.saveButton"));
    saveButton_->setStyleSheet(Theme::panelButtonStyle(false, true));
    saveButton_->setCursor(Qt::PointingHandCursor);
    auto* saveRow = new QHBoxLayout;
    saveRow->setContentsMargins(10, 8, 10, 10);
    saveRow->addWidget(saveButton_);
    layout->addLayout(saveRow);
    connect(saveButton_, &QPushButton::clicked, this, &CranialPhotoCaptureTool::requestSave);
}

QWidget* CranialPhotoCaptureTool::buildCameraTab()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(12);
    cameraSplitter_ = new QSplitter(Qt::Horizontal, page);
    card_ = new FocusedPhotoCard(cameraSplitter_);
    photoList_ = new PhotoListWidget(cameraSplitter_);
    cameraSplitter_->addWidget(card_);
    cameraSplitter_->addWidget(photoList_);
    cameraSplitter_->setSizes({220, 150});
    cameraSplitter_->setStretchFactor(0, 0);
    cameraSplitter_->setStretchFactor(1, 1);
    cameraSplitter_->setChildrenCollapsible(false);
    layout->addWidget(cameraSplitter_);
    // Focuses the first pose, so card_ and photoList_ both have to exist by now.
    populatePoseSlots();
    // Preset and capture requests go through this class because slice keys need other signals than
    // pose keys. A retake is forwarded unchanged.
    connect(card_, &FocusedPhotoCard::cameraPresetRequested, this, &CranialPhotoCaptureTool::requestCameraPreset);
    connect(card_, &FocusedPhotoCard::captureRequested, this, &CranialPhotoCaptureTool::requestCapture);
    connect(card_, &FocusedPhotoCard::retakeRequested, this, &CranialPhotoCaptureTool::retakeRequested);
    connect(photoList_, &PhotoListWidget::itemSelected, this, &CranialPhotoCaptureTool::focusSlot);
    return page;
}

QWidget* CranialPhotoCaptureTool::buildManualTab()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    auto* hint = new QLabel(core::Lang::s("hs_photo_manual_hint"), page);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("font-size:10px; color:#666;"));
    layout->addWidget(hint);
    auto* add = new QPushButton(core::Lang::s("hs_photo_manual_add"), page);
    add->setObjectName(QStringLiteral("tutorial.cranialCapture.manualPhotoAddBtn"));
    add->setStyleSheet(Theme::panelButtonStyle(false, true));
    add->setCursor(Qt::PointingHandCursor);
    layout->addWidget(add);
    manualList_ = new QListWidget(page);
    manualList_->setIconSize(QSize(56, 56));
    manualList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    manualList_->setStyleSheet(
        QStringLiteral("QListWidget { border:1px solid #ddd; border-radius:6px; background:#fff; }QListWidget::item { "
                       "padding:4px; }QListWidget::item:selected { background:#dbeafe; color:#0f172a; }"));
    layout->addWidget(manualList_, 1);
    removeButton_ = new QPushButton(core::Lang::s("hs_photo_manual_remove"), page);
    removeButton_->setStyleSheet(Theme::panelButtonStyle(false, false));
    removeButton_->setCursor(Qt::PointingHandCursor);
    removeButton_->setEnabled(false);
    layout->addWidget(removeButton_);

    connect(add, &QPushButton::clicked, this, &CranialPhotoCaptureTool::requestManualPhotoAdd);
    connect(this, &CranialPhotoCaptureTool::manualPhotoListChanged, this, &CranialPhotoCaptureTool::refreshManualList);
    // The placeholder row of an empty list has no flags, so it can't enable the remove button even
    // if it becomes current.
    connect(manualList_, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current) { removeButton_->setEnabled(current && current->flags() != 0); });
    // Looks the photo up by the key stored in the row, not by row number or name, since names may
    // repeat. The placeholder carries no key and so matches nothing.
    connect(manualList_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const QString key = item->data(Qt::UserRole).toString();
        for (const ManualPhotoEntry& entry : manualPhotoEntries_) {
            if (entry.key == key) {
                openPreview(entry.image, item->text());
                // Leaves the loop at once: the preview runs its own event loop, in which the
                // entries may change, so the iteration must not go on after it.
                return;
            }
        }
    });
    connect(removeButton_, &QPushButton::clicked, this, [this]() {
        // The key is copied out of the item first, because removal rebuilds the list and deletes
        // that item while the call is still running.
        if (QListWidgetItem* current = manualList_->currentItem())
            removeManualPhoto(current->data(Qt::UserRole).toString());
    });
    // Fills the list once by hand, as no change signal has been emitted yet; it needs manualList_
    // and removeButton_.
    refreshManualList();
    return page;
}

const QStringList& CranialPhotoCaptureTool::poseKeys()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid.
    static const QStringList keys = []() {
        QStringList list;
        for (const PoseTexts& pose : kPoses)
            list.append(QLatin1String(pose.key));
        return list;
    }();
    return keys;
}

// Returns the height in a slice key, or 0 when the key isn't one, which lets callers use the
// result as a condition. "slice45" gives 45, while "front", "slice", "slice0" and "slice4x" give
// 0.
int CranialPhotoCaptureTool::sliceHeightOfKey(const QString& key)
{
    if (!key.startsWith(QLatin1String("slice"), Qt::CaseSensitive))
        return 0;
    bool ok = false;
    // Skips the five letters of "slice".
    const int height = key.mid(5).toInt(&ok, 10);
    return ok && height > 0 ? height : 0;
}

QString CranialPhotoCaptureTool::poseDescription(const QString& key)
{
    const PoseTexts* pose = poseOf(key);
    return pose ? core::Lang::s(pose->description) : QString();
}

QString CranialPhotoCaptureTool::sliceTitle(int heightMm)
{
    return core::Lang::s("hel_photo_slice_title_fmt").arg(core::measure::formatLength(heightMm, 0));
}

// The texts are looked up on every call and not stored.
QVariantList CranialPhotoCaptureTool::slotList() const
{
    QVariantList list;
    for (const PoseTexts& pose : kPoses) {
        const QString title = core::Lang::s(pose.title);
        list.append(QVariantMap{{QStringLiteral("key"), QLatin1String(pose.key)},
                                {QStringLiteral("title"), title},
                                {QStringLiteral("poseLabel"), poseLabel(title)}});
    }
    return list;
}

QVariantList CranialPhotoCaptureTool::customSliceList() const
{
    QVariantList list;
    for (const CustomSliceEntry& entry : customSlices_) {
        list.append(QVariantMap{{QStringLiteral("key"), entry.key},
                                {QStringLiteral("title"), entry.title},
                                {QStringLiteral("poseLabel"), poseLabel(entry.title)},
                                {QStringLiteral("heightMm"), entry.heightMm},
                                {QStringLiteral("fromSync"), entry.fromSync}});
    }
    return list;
}

QVariantList CranialPhotoCaptureTool::manualPhotoList() const
{
    QVariantList list;
    for (const ManualPhotoEntry& entry : manualPhotoEntries_) {
        list.append(QVariantMap{{QStringLiteral("key"), entry.key},
                                {QStringLiteral("name"), entry.name},
                                {QStringLiteral("imageUrl"), manualImageSource(entry.key)}});
    }
    return list;
}

QMap<QString, QImage> CranialPhotoCaptureTool::manualPhotos() const
{
    QMap<QString, QImage> photos;
    for (const ManualPhotoEntry& entry : manualPhotoEntries_)
        photos.insert(entry.name, entry.image);
    return photos;
}

void CranialPhotoCaptureTool::populatePoseSlots()
{
    QList<PhotoSlotInfo> infos;
    for (const PoseTexts& pose : kPoses) {
        infos.append({QLatin1String(pose.key), core::Lang::s(pose.title), core::Lang::s(pose.subtitle),
                      core::Lang::s(pose.description)});
    }
    photoList_->setSlots(infos);
    if (!infos.isEmpty())
        focusSlot(infos.first().key, 0);
}

// Makes a slot the current one and shows its stored picture, or an empty one, on the card. A key
// that is no pose is remembered in focusedSlotKey_ but leaves card and list highlight as they are.
void CranialPhotoCaptureTool::focusSlot(const QString& key, int index)
{
    focusedSlotKey_ = key;
    const PoseTexts* pose = poseOf(key);
    if (!pose)
        return;
    const QPixmap picture = capturedImages_.contains(key) ? widthScaled(capturedImages_.value(key), 160) : QPixmap();
    card_->showSlot(key, core::Lang::s(pose->title), poseDescription(key), picture);
    photoList_->highlightRow(index);
}

// Updates the card only if it is showing this key, so a capture arriving for another slot doesn't
// replace the picture the user is looking at.
void CranialPhotoCaptureTool::refreshCard(const QString& key, const QPixmap& picture)
{
    if (!card_ || focusedSlotKey_ != key)
        return;
    if (const PoseTexts* pose = poseOf(key))
        card_->showSlot(key, core::Lang::s(pose->title), poseDescription(key), picture);
}

void CranialPhotoCaptureTool::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Waits for the next event-loop turn, so the capture requests go out after the show event has
    // been handled. With this as the context object, the call is dropped if the tool is destroyed
    // first.
    QTimer::singleShot(0, this, &CranialPhotoCaptureTool::triggerAutoCaptureForMissing);
}

void CranialPhotoCaptureTool::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitCameraTabToWidth();
}

// Puts card and list side by side when both fit, otherwise one above the other. If the card needs
// 220 and the handle 5, the limit is 220 + 5 + 230 + 20 = 475: a width of 475 stays horizontal,
// 474 stacks.
void CranialPhotoCaptureTool::fitCameraTabToWidth()
{
    const int sideBySideWidth =
        card_->minimumSizeHint().width() + cameraSplitter_->handleWidth() + kPhotoRowMinimumWidth + kCameraTabMargins;
    const Qt::Orientation wanted = width() >= sideBySideWidth ? Qt::Horizontal : Qt::Vertical;
    // Returns before touching the sizes, so a position the user dragged the handle to isn't reset
    // by a resize that keeps the orientation.
    if (cameraSplitter_->orientation() == wanted)
        return;
    cameraSplitter_->setOrientation(wanted);
    // Splitter sizes count along the orientation, widths in one case and heights in the other, so
    // they are set anew after a switch.
    if (wanted == Qt::Horizontal)
        cameraSplitter_->setSizes({220, 150});
    else
        cameraSplitter_->setSizes({card_->sizeHint().height(), photoList_->sizeHint().height()});
}

void CranialPhotoCaptureTool::requestCameraPreset(const QString& key)
{
    // A height of 0 means the key is no slice and names a camera preset.
    if (const int height = sliceHeightOfKey(key))
        emit customSliceConfigureRequested(height);
    else
        emit cameraPresetRequested(key);
}

// For a slice the height is sent before the capture request, so directly connected receivers have
// the slice set up when the picture is asked for; the unfocus request follows last. A pose needs
// just the capture request.
void CranialPhotoCaptureTool::requestCapture(const QString& key)
{
    if (const int height = sliceHeightOfKey(key)) {
        emit customSliceConfigureRequested(height);
        emit captureRequested(key);
        emit unfocusAfterCaptureRequested();
        return;
    }
    emit captureRequested(key);
}

void CranialPhotoCaptureTool::requestRetake(const QString& key)
{
    emit retakeRequested(key);
}

void CranialPhotoCaptureTool::requestSave()
{
    emit saveToServerRequested();
}

// Skips keys that already have a picture, so showing the tool again doesn't overwrite earlier
// captures.
void CranialPhotoCaptureTool::tryAutoCapture(const QString& key)
{
    if (!key.isEmpty() && !capturedImages_.contains(key))
        requestCapture(key);
}

void CranialPhotoCaptureTool::triggerAutoCaptureForMissing()
{
    // The keys are gathered into a local list first, because receivers of the capture signals may
    // change customSlices_ while the second loop runs.
    QStringList keys = poseKeys();
    for (const CustomSliceEntry& entry : customSlices_)
        keys.append(entry.key);
    for (const QString& key : keys)
        tryAutoCapture(key);
}

bool CranialPhotoCaptureTool::hasImage(const QString& key) const
{
    return capturedImages_.contains(key);
}

// An empty string means there is no picture for the key.
QString CranialPhotoCaptureTool::imageSource(const QString& key) const
{
    return capturedImages_.contains(key) ? imageUrl(key, imageVersions_.value(key, 0)) : QString();
}

void CranialPhotoCaptureTool::showPreview(const QString& key, const QString& title)
{
    if (capturedImages_.contains(key))
        openPreview(capturedImages_.value(key), title);
}

void CranialPhotoCaptureTool::showManualPreview(const QString& key, const QString& name)
{
    for (const ManualPhotoEntry& entry : manualPhotoEntries_) {
        if (entry.key == key) {
            openPreview(entry.image, name);
            // Must return here, for the entries may have changed while the preview was open.
            return;
        }
    }
}

void CranialPhotoCaptureTool::openPreview(const QImage& image, const QString& title)
{
    // The dialog holds its own copy: captures arriving while it is open change the store.
    CranialPhotoPreviewDialog dialog(image.copy(), title, window());
    // Blocks until the preview is closed, but events are still processed meanwhile.
    dialog.exec();
}

QString CranialPhotoCaptureTool::manualImageSource(const QString& key) const
{
    for (const ManualPhotoEntry& entry : manualPhotoEntries_) {
        if (entry.key == key)
            return imageUrl(key, entry.version);
    }
    return QString();
}

// Takes in a finished capture. A null image is ignored and an earlier picture under the key stays.
void CranialPhotoCaptureTool::setCapturedImage(const QString& key, const QImage& image)
{
    if (image.isNull())
        return;
    capturedImages_.insert(key, image);
    // Counts from 1 for the first capture. It has to be raised before imageUpdated, so a receiver
    // that asks for imageSource gets the new address.
    imageVersions_[key] = imageVersions_.value(key, 0) + 1;
    unsavedChanges_ = true;
    photoList_->setSlotThumbnail(key, widthScaled(image, 100));
    photoList_->setSlotCaptured(key, true);
    refreshCard(key, widthScaled(image, 160));
    emit imageUpdated(key);
}

// Removes the picture but keeps the version count: after a capture with version 1 and a clear, the
// next capture gets version 2 and thus a new address.
void CranialPhotoCaptureTool::clearCapturedImage(const QString& key)
{
    capturedImages_.remove(key);
    photoList_->setSlotCaptured(key, false);
    refreshCard(key, QPixmap());
    emit imageUpdated(key);
}

// Changes the store alone. The callers emit imageUpdated themselves once the slice list is up to
// date.
void CranialPhotoCaptureTool::dropCapturedImage(const QString& key)
{
    capturedImages_.remove(key);
}

void CranialPhotoCaptureTool::markAllImagesSaved()
{
    unsavedChanges_ = false;
}

// Adds a slice chosen by the user; 45 gives the key "slice45". A height outside 1 to 300, or one
// already listed by hand or by sync, changes nothing and emits no signal.
void CranialPhotoCaptureTool::confirmCustomSlice(int heightMm)
{
    if (heightMm < 1 || heightMm > 300)
        return;
    const QString key = QStringLiteral("slice") + QString::number(heightMm);
    for (const CustomSliceEntry& entry : customSlices_) {
        if (entry.key == key)
            return;
    }
    customSlices_.append({key, sliceTitle(heightMm), heightMm, false});
    emit customSliceListChanged();
    emit customSliceAdded(heightMm);
    emit customSliceDialogHidden();
}

void CranialPhotoCaptureTool::removeCustomSlice(const QString& key)
{
    for (int i = 0; i < customSlices_.size(); ++i) {
        if (customSlices_[i].key != key)
            continue;
        customSlices_.removeAt(i);
        // Drops the picture with the slice. Otherwise adding the same height again would show the
        // old one, and tryAutoCapture would skip it.
        dropCapturedImage(key);
        emit customSliceListChanged();
        emit imageUpdated(key);
        // Returns at once because removeAt has shifted the indices; confirmCustomSlice and the
        // sync keep keys unique, so there is no second match.
        return;
    }
}

void CranialPhotoCaptureTool::requestCustomSliceConfigure(int heightMm)
{
    emit customSliceConfigureRequested(heightMm);
}

// Replaces the synced slices with the given rows and leaves those added by hand. With "slice45"
// added by hand, rows at 44.6, 60.2, 60.4 and 0.3 mm round to 45, 60, 60 and 0: the first is
// already held, 60 is added once and 0 is skipped.
void CranialPhotoCaptureTool::setSyncedHeadSlicerSlices(const QList<core::HeadSlicerSliceRow>& rows)
{
    QList<CustomSliceEntry> next;
    for (const CustomSliceEntry& entry : customSlices_) {
        if (!entry.fromSync)
            next.append(entry);
    }
    const auto holds = [](const QList<CustomSliceEntry>& list, const QString& key, bool syncedOnly) {
        for (const CustomSliceEntry& entry : list) {
            if (entry.key == key && (!syncedOnly || entry.fromSync))
                return true;
        }
        return false;
    };
    for (const core::HeadSlicerSliceRow& row : rows) {
        const int height = roundHalfAwayFromZero(row.heightAboveZMinMm);
        if (height <= 0)
            continue;
        const QString key = QStringLiteral("slice") + QString::number(height);
        if (holds(next, key, false))
            continue;
        next.append({key, sliceTitle(height), height, true});
    }
    // Both differences need the old list, so they are worked out before customSlices_ is
    // overwritten. A synced height present before and after is in neither, and so keeps its
    // picture.
    QStringList removed;
    QStringList added;
    for (const CustomSliceEntry& entry : customSlices_) {
        if (entry.fromSync && !holds(next, entry.key, false))
            removed.append(entry.key);
    }
    for (const CustomSliceEntry& entry : next) {
        if (entry.fromSync && !holds(customSlices_, entry.key, false))
            added.append(entry.key);
    }
    customSlices_ = next;
    // The new list is already in place, so a receiver of imageUpdated that reads it doesn't find
    // the removed slice.
    for (const QString& key : removed) {
        dropCapturedImage(key);
        emit imageUpdated(key);
    }
    emit customSliceListChanged();
    // While the tool is hidden no capture is requested; showEvent catches up on the missing ones
    // later.
    if (!isVisible())
        return;
    for (const QString& key : added)
        tryAutoCapture(key);
}

// Ignores a null image and a name that is blank after trimming.
void CranialPhotoCaptureTool::addManualPhoto(const QString& name, const QImage& image)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || image.isNull())
        return;
    // The counter isn't lowered on removal, so keys aren't reused: after "manual_2" is removed the
    // next photo is "manual_3". The version can stay at 1, since a manual picture isn't replaced
    // under its key.
    ++manualPhotoCounter_;
    manualPhotoEntries_.append({QStringLiteral("manual_%1").arg(manualPhotoCounter_), trimmed, image, 1});
    unsavedChanges_ = true;
    emit manualPhotoListChanged();
}

void CranialPhotoCaptureTool::requestManualPhotoAdd()
{
    const QString path = QFileDialog::getOpenFileName(window(), core::Lang::s("hel_photo_pick_title"), QString(),
                                                      core::Lang::s("hel_photo_pick_filter"));
    if (path.isEmpty())
        return;
    // Read before the name is asked for, so a file that can't be decoded ends the action without a
    // pointless prompt.
    const QImage image(path);
    if (image.isNull())
        return;
    bool ok = false;
    const QString name =
        QInputDialog::getText(window(), core::Lang::s("hel_photo_name_title"), core::Lang::s("hel_photo_name_prompt"),
                              QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return;
    addManualPhoto(name, image);
}

void CranialPhotoCaptureTool::removeManualPhoto(const QString& key)
{
    for (int i = 0; i < manualPhotoEntries_.size(); ++i) {
        if (manualPhotoEntries_[i].key == key) {
            manualPhotoEntries_.removeAt(i);
            // Runs refreshManualList through the connection made in buildManualTab, which rebuilds
            // the rows.
            emit manualPhotoListChanged();
            return;
        }
    }
}

void CranialPhotoCaptureTool::refreshManualList()
{
    manualList_->clear();
    if (manualPhotoEntries_.isEmpty()) {
        auto* empty = new QListWidgetItem(core::Lang::s("hs_photo_manual_empty"), manualList_);
        // Without flags the placeholder can be neither selected nor activated.
        empty->setFlags(Qt::NoItemFlags);
        removeButton_->setEnabled(false);
        return;
    }
    for (const ManualPhotoEntry& entry : manualPhotoEntries_) {
        auto* item = new QListWidgetItem(entry.name, manualList_);
        item->setData(Qt::UserRole, entry.key);
        item->setIcon(
            QIcon(QPixmap::fromImage(entry.image).scaled(56, 56, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
}

// Empties the tool of captures and manual photos; the custom slices stay listed.
void CranialPhotoCaptureTool::refreshPhotoCards()
{
    // The keys are saved before the store is cleared, as they tell which slots to reset. Clearing
    // comes before the signals, so a receiver that calls imageSource already gets an empty
    // address.
    const QStringList keys = capturedImages_.keys();
    capturedImages_.clear();
    imageVersions_.clear();
    manualPhotoEntries_.clear();
    unsavedChanges_ = false;
    for (const QString& key : keys) {
        photoList_->setSlotCaptured(key, false);
        emit imageUpdated(key);
    }
    if (!focusedSlotKey_.isEmpty())
        refreshCard(focusedSlotKey_, QPixmap());
    refreshManualList();
    emit manualPhotoListChanged();
}

} // namespace fendral::ui
