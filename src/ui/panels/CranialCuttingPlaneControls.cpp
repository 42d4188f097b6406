/*
 * Lists the cutting planes of a head scan, edits the selected one by tilt and azimuth, and shows
 * its section and perimeter. The planes belong to the caller: buttons and angle boxes only emit
 * requests, and setPlanes brings the resulting list back. Angles and sections are kept in arrays
 * parallel to the planes, and the pending removal and selection indices keep these in step between
 * a request and the next setPlanes. Display refreshes run through showSelected, with the boxes'
 * signals blocked so that they don't count as edits.
 */
#include "ui/panels/CranialCuttingPlaneControls.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace fendral::ui {

namespace {

using core::Lang::s;

constexpr double kPlaneDegree = M_PI / 180.0;
// Below this sine of the tilt the normal is vertical and has no azimuth of its own.
constexpr double kVerticalSine = 1e-9;
// Largest difference allowed per component, not an angle; it absorbs rounding in the sines and
// cosines.
constexpr double kSameNormal = 1e-9;
constexpr int kSectionViewHeightPx = 150;

QLabel* cuttingLabel(const QString& text, const char* role)
{
    auto* label = new QLabel(text);
    label->setProperty("themeRole", QString::fromLatin1(role));
    return label;
}

// Unit normal from the tilt away from +Z and the azimuth counted from +X towards +Y. Tilt 90 with
// azimuth 0 gives (1, 0, 0); tilt 0 gives (0, 0, 1) whatever the azimuth, which is why a normal
// alone can't always return its angles.
std::array<double, 3> normalOf(double tiltDeg, double azimuthDeg)
{
    const double tilt = tiltDeg * kPlaneDegree;
    const double azimuth = azimuthDeg * kPlaneDegree;
    return {std::sin(tilt) * std::cos(azimuth), std::sin(tilt) * std::sin(azimuth), std::cos(tilt)};
}

bool sameNormal(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return std::abs(a[0] - b[0]) < kSameNormal && std::abs(a[1] - b[1]) < kSameNormal &&
           std::abs(a[2] - b[2]) < kSameNormal;
}

// fmod keeps the sign of its input, so negative results are moved up by one turn: -90 becomes 270,
// and 725 becomes 5.
double wrapDegrees(double degrees)
{
    const double wrapped = std::fmod(degrees, 360.0);
    return wrapped < 0.0 ? wrapped + 360.0 : wrapped;
}

QString degreesText(double degrees)
{
    return QString::number(degrees, 'f', 1);
}

QIcon planeSwatch(const QColor& colour)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(colour.isValid() ? colour : QColor(Qt::gray));
    return QIcon(pixmap);
}

QDoubleSpinBox* planeAngleBox(double maximum, bool wraps, const char* tipKey)
{
    auto* box = new QDoubleSpinBox;
    box->setRange(0.0, maximum);
    box->setDecimals(1);
    box->setSingleStep(5.0);
    box->setSuffix(QStringLiteral("\u00b0"));
    box->setWrapping(wraps);
    // Typed digits are not reported one by one: valueChanged waits for Enter or loss of focus, so
    // typing 45 doesn't first move the plane to 4 degrees.
    box->setKeyboardTracking(false);
    box->setToolTip(s(tipKey));
    box->setEnabled(false);
    return box;
}

} // namespace

CranialCuttingPlaneControls::CranialCuttingPlaneControls(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cranialCuttingPlanes"));
    // The grid is installed on this widget, so the parentless controls added to it below become
    // its children and are deleted with it.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 2, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->addWidget(cuttingLabel(s("hsd_cutting_title"), "title"), 0, 0, 1, 4);
    QLabel* hint = cuttingLabel(s("hsd_cutting_hint"), "muted");
    hint->setWordWrap(true);
    grid->addWidget(hint, 1, 0, 1, 4);

    add_ = new QPushButton(s("hsd_cutting_add"));
    add_->setObjectName(QStringLiteral("addCuttingPlaneBtn"));
    add_->setToolTip(s("hsd_cutting_add_tip"));
    add_->setCursor(Qt::PointingHandCursor);
    remove_ = new QPushButton(s("hsd_cutting_remove"));
    remove_->setObjectName(QStringLiteral("removeCuttingPlaneBtn"));
    remove_->setCursor(Qt::PointingHandCursor);
    remove_->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    buttons->addWidget(add_);
    buttons->addWidget(remove_);
    grid->addLayout(buttons, 2, 0, 1, 4);

    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("cuttingPlaneList"));
    list_->setMaximumHeight(72);
    grid->addWidget(list_, 3, 0, 1, 4);

    QLabel* tiltName = cuttingLabel(s("hsd_cutting_tilt"), "name");
    tiltName->setToolTip(s("hsd_cutting_tilt_tip"));
    tilt_ = planeAngleBox(180.0, false, "hsd_cutting_tilt_tip");
    QLabel* azimuthName = cuttingLabel(s("hsd_cutting_azimuth"), "name");
    azimuthName->setToolTip(s("hsd_cutting_azimuth_tip"));
    azimuth_ = planeAngleBox(360.0, true, "hsd_cutting_azimuth_tip");
    grid->addWidget(tiltName, 4, 0);
    grid->addWidget(tilt_, 4, 1);
    grid->addWidget(azimuthName, 4, 2);
    grid->addWidget(azimuth_, 4, 3);

    view_ = new SliceContourView;
    view_->setMinimumHeight(kSectionViewHeightPx);
    // Drawn in the plane's own axes, not from above.
    view_->setOrientationLabelsShown(false);
    grid->addWidget(view_, 5, 0, 1, 4);
    grid->setRowStretch(5, 1);
    auto* measureRow = new QHBoxLayout;
    measureRow->setContentsMargins(0, 0, 0, 0);
    measureRow->setSpacing(4);
    measureRow->addWidget(cuttingLabel(s("hsd_cutting_perimeter"), "faint"));
    perimeter_ = cuttingLabel(QStringLiteral("\u2014"), "value");
    measureRow->addWidget(perimeter_);
    measureRow->addStretch();
    grid->addLayout(measureRow, 6, 0, 1, 4);

    connect(add_, &QPushButton::clicked, this, &CranialCuttingPlaneControls::addRequested);
    connect(remove_, &QPushButton::clicked, this, &CranialCuttingPlaneControls::onRemoveClicked);
    // Covers selection by the user and by setNewPlaneAngles; setPlanes blocks this signal and
    // calls showSelected itself.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int) { showSelected(); });
    connect(tilt_, &QDoubleSpinBox::valueChanged, this, [this](double) { onAngleEdited(); });
    connect(azimuth_, &QDoubleSpinBox::valueChanged, this, [this](double) { onAngleEdited(); });
}

// Row of the current plane, or -1 when nothing is selected or the row has no plane behind it.
int CranialCuttingPlaneControls::selectedPlane() const
{
    const int row = list_->currentRow();
    return row >= 0 && row < planes_.size() ? row : -1;
}

double CranialCuttingPlaneControls::tiltDeg(int index) const
{
    return index >= 0 && index < angles_.size() ? angles_[index].tilt : 0.0;
}

double CranialCuttingPlaneControls::azimuthDeg(int index) const
{
    return index >= 0 && index < angles_.size() ? angles_[index].azimuth : 0.0;
}

// Returns -1 when no plane is selected or its section has not been set, so a caller can tell that
// from a perimeter of 0.
double CranialCuttingPlaneControls::selectedPerimeterMm() const
{
    const int row = selectedPlane();
    return row >= 0 && row < sections_.size() ? sections_[row].perimeterMm : -1.0;
}

// Takes over the caller's list and brings angles, sections, rows and selection in line with it.
// The order matters: removed entries go first, then the angles are matched, and only then are the
// rows written from them.
void CranialCuttingPlaneControls::setPlanes(const QVector<Plane>& planes)
{
    const int before = planes_.size();
    // The handler moves the planes after a removed one down by one index; their angles and
    // sections move with them.
    if (pendingRemoval_ >= 0 && planes.size() == before - 1) {
        // Example: with planes 0, 1, 2 and plane 1 removed, erasing entry 1 gives the new plane 1
        // the angles and section of the old plane 2. Cutting only the tail would leave it with
        // those of the removed plane.
        if (pendingRemoval_ < angles_.size())
            angles_.remove(pendingRemoval_);
        if (pendingRemoval_ < sections_.size())
            sections_.remove(pendingRemoval_);
    }
    // Cleared whatever the new size is, so a removal that was not carried out can't affect a later
    // list.
    pendingRemoval_ = -1;
    planes_ = planes;
    angles_.resize(planes_.size());
    if (sections_.size() > planes_.size())
        sections_.resize(planes_.size());
    // A plane keeps the angles it was given while they still make its normal; otherwise they
    // are read back from the normal (azimuth in [0, 360), kept where the normal is vertical).
    for (int i = 0; i < planes_.size(); ++i) {
        Angles& kept = angles_[i];
        if (sameNormal(normalOf(kept.tilt, kept.azimuth), planes_[i].normal))
            continue;
        const std::array<double, 3>& n = planes_[i].normal;
        // Rounding can push a component slightly past 1, where acos would return NaN. For the
        // normal (0, -1, 0) the result is tilt 90 and, from atan2's -90, azimuth 270.
        const double z = std::clamp(n[2], -1.0, 1.0);
        kept.tilt = std::acos(z) / kPlaneDegree;
        if (std::hypot(n[0], n[1]) > kVerticalSine)
            kept.azimuth = wrapDegrees(std::atan2(n[1], n[0]) / kPlaneDegree);
    }

    int selected = list_->currentRow();
    // A selection asked for before its plane arrived waits here until the list is long enough.
    if (pendingSelection_ >= 0 && pendingSelection_ < planes_.size()) {
        selected = pendingSelection_;
        pendingSelection_ = -1;
    }
    // Removing the last of three planes while it is selected moves the selection from row 2 to row
    // 1; an empty list gives -1, no selection.
    selected = std::min(selected, static_cast<int>(planes_.size()) - 1);
    {
        // Adding, deleting and selecting rows would otherwise run showSelected on a half-updated
        // list; it is called once after the block instead.
        const QSignalBlocker blocker(list_);
        while (list_->count() > planes_.size())
            delete list_->takeItem(list_->count() - 1);
        while (list_->count() < planes_.size())
            list_->addItem(QString());
        for (int row = 0; row < planes_.size(); ++row)
            refreshRow(row);
        list_->setCurrentRow(selected);
    }
    showSelected();
}

// May be called before or after setPlanes delivers the plane. If before, the angles wait in the
// grown array and setPlanes keeps them as long as they match the new normal, so a vertical plane
// keeps its given azimuth.
void CranialCuttingPlaneControls::setNewPlaneAngles(int index, double tiltDeg, double azimuthDeg)
{
    if (index < 0)
        return;
    if (angles_.size() <= index)
        angles_.resize(index + 1);
    angles_[index] = {tiltDeg, wrapDegrees(azimuthDeg)};
    pendingSelection_ = index;
    if (index < planes_.size()) {
        refreshRow(index);
        list_->setCurrentRow(index);
    }
}

// A section may arrive before its plane, so the array grows as needed; setPlanes later cuts off
// entries without a plane. The view is redrawn only for the current row.
void CranialCuttingPlaneControls::setPlaneSection(int index, const QVector<SliceContourView::Contour>& drawn,
                                                  double scanPerimeterMm)
{
    if (index < 0)
        return;
    if (sections_.size() <= index)
        sections_.resize(index + 1);
    sections_[index] = {drawn, scanPerimeterMm};
    if (index == list_->currentRow())
        showSelected();
}

void CranialCuttingPlaneControls::setDarkMode(bool dark)
{
    view_->setDarkMode(dark);
}

// Perimeters are stored in millimetres, so showing the selection again is enough to format the
// text anew.
void CranialCuttingPlaneControls::refreshUnits()
{
    showSelected();
}

void CranialCuttingPlaneControls::onRemoveClicked()
{
    const int row = selectedPlane();
    if (row < 0)
        return;
    // Recorded before the emit, because a directly connected listener may call setPlanes before
    // the emit returns.
    pendingRemoval_ = row;
    emit removeRequested(row);
}

void CranialCuttingPlaneControls::onAngleEdited()
{
    const int row = selectedPlane();
    if (row < 0)
        return;
    // Stored before the emit for the same reason: a setPlanes call from the listener then finds
    // angles that already make the new normal and keeps them.
    angles_[row] = {tilt_->value(), azimuth_->value()};
    refreshRow(row);
    emit angleChanged(row, angles_[row].tilt, angles_[row].azimuth);
}

void CranialCuttingPlaneControls::showSelected()
{
    const int row = selectedPlane();
    remove_->setEnabled(row >= 0);
    tilt_->setEnabled(row >= 0);
    azimuth_->setEnabled(row >= 0);
    {
        // Without the blockers, filling the boxes would run onAngleEdited and send angleChanged
        // for a plane that was merely selected.
        const QSignalBlocker tiltBlocker(tilt_);
        const QSignalBlocker azimuthBlocker(azimuth_);
        tilt_->setValue(row >= 0 ? angles_[row].tilt : 0.0);
        azimuth_->setValue(row >= 0 ? angles_[row].azimuth : 0.0);
    }
    const bool hasSection = row >= 0 && row < sections_.size();
    view_->setContours(hasSection ? sections_[row].drawn : QVector<SliceContourView::Contour>{});
    const double perimeter = hasSection ? sections_[row].perimeterMm : -1.0;
    // The dash stands for a perimeter not known, which is any negative value; 0 is shown as a
    // length.
    perimeter_->setText(perimeter >= 0.0 ? core::measure::formatLengthWithUnit(perimeter) : QStringLiteral("\u2014"));
}

void CranialCuttingPlaneControls::refreshRow(int row)
{
    QListWidgetItem* item = list_->item(row);
    // Skips rows that the list or the planes don't have yet. The angles need no check: setPlanes
    // sizes them to the planes and setNewPlaneAngles only adds to them.
    if (!item || row >= planes_.size())
        return;
    item->setText(
        s("hsd_cutting_item").arg(row + 1).arg(degreesText(angles_[row].tilt)).arg(degreesText(angles_[row].azimuth)));
    item->setIcon(planeSwatch(planes_[row].colour));
}

} // namespace fendral::ui
