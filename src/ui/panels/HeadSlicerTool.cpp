#include "ui/panels/HeadSlicerTool.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "ui/Theme.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/HeadPageEvents.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace fendral::ui {

namespace {

constexpr double kSameHeightMm = 0.001;
constexpr double kPerimeterFloorMm = 100.0;
const char* const kSliceTips[] = {"hs_tip_z",  "hs_tip_ap",   "hs_tip_ml",   "hs_tip_d1",
                                  "hs_tip_d2", "hs_tip_rmin", "hs_tip_rmax", "hs_tip_perimeter"};
const char* const kVolumeTips[] = {"hs_tip_range", "hs_tip_vol", "hs_tip_q1", "hs_tip_q2", "hs_tip_q3", "hs_tip_q4"};
// Severity classes of the CVAI, mildest first: their text and colour.
const char* const kCvaiClassKeys[] = {"hs_cvai_class_normal", "hs_cvai_class_mild", "hs_cvai_class_moderate",
                                      "hs_cvai_class_severe", "hs_cvai_class_very_severe"};
const char* const kCvaiClassColours[] = {"#16a34a", "#d97706", "#ea580c", "#dc2626", "#b91c1c"};
// Header sections: 11 px bold text with 3 px padding either side (the table style), and a
// little air so no glyph touches the section's edge.
constexpr int kHeaderPixelSize = 11;
constexpr int kHeaderPaddingPx = 2 * 3 + 8;
constexpr int kMinimumSectionPx = 36;

QStandardItem* plainItem(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    item->setEditable(false);
    return item;
}

QTableView* makeTable(QWidget* parent, QStandardItemModel* model, QAbstractItemView::SelectionMode mode,
                      int minimumHeight)
{
    auto* table = new QTableView(parent);
    table->setModel(model);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setMinimumSectionSize(36);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(28);
    table->setShowGrid(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(mode);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideNone);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setMinimumHeight(minimumHeight);
    QFont font = table->font();
    font.setPixelSize(12);
    table->setFont(font);
    return table;
}

QString tableStyle(bool dark)
{
    const char* const background = dark ? "#162032" : "#ffffff";
    const char* const alternate = dark ? "#1e293b" : "#f8fafc";
    const char* const text = dark ? "#cbd5e1" : "#334155";
    const char* const border = dark ? "#2d3748" : "#e2e8f0";
    const char* const selected = dark ? "#1d4ed8" : "#dbeafe";
    const char* const selectedText = dark ? "#ffffff" : "#1e293b";
    const char* const header = dark ? "#1e293b" : "#f8f9fa";
    const char* const headerText = dark ? "#e2e8f0" : "#1e293b";
    const char* const headerBorder = dark ? "#334155" : "#e2e8f0";
    const char* const handle = dark ? "#475569" : "#cbd5e1";
    return QStringLiteral(
               "QTableView { background: %1; alternate-background-color: %2; color: %3; border: 1px solid %4;"
               " border-radius: 8px; gridline-color: transparent; outline: none; }"
               "QTableView::item { padding: 2px 3px; border: none; }"
               "QTableView::item:selected { background: %5; color: %6; }"
               "QHeaderView::section { background: %7; color: %8; padding: 5px 3px; font-weight: 700;"
               " font-size: 11px; border: none; border-bottom: 2px solid %9; }"
               "QScrollBar:vertical { width: 8px; background: transparent; }"
               "QScrollBar::handle:vertical { background: %10; border-radius: 4px; min-height: 24px; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }")
        .arg(QLatin1String(background), QLatin1String(alternate), QLatin1String(text), QLatin1String(border),
             QLatin1String(selected), QLatin1String(selectedText), QLatin1String(header), QLatin1String(headerText),
             QLatin1String(headerBorder))
        .arg(QLatin1String(handle));
}

} // namespace

HeadSlicerTool::HeadSlicerTool(QWidget* parent)
    : QWidget(parent)
    , sliceModel_(new QStandardItemModel(0, 8, this))
    , volumeModel_(new QStandardItemModel(0, 6, this))
{
    setProperty("toolDockWidth", 400);
    sliceModel_->setHorizontalHeaderLabels({QStringLiteral("Z"), QStringLiteral("AP"), QStringLiteral("ML"),
                                            QStringLiteral("D1"), QStringLiteral("D2"), QStringLiteral("Rmin"),
                                            QStringLiteral("Rmax"), core::Lang::s("perimeter")});
    volumeModel_->setHorizontalHeaderLabels({core::Lang::s("hs_col_range"), QStringLiteral("Vol"), QStringLiteral("Q1"),
                                             QStringLiteral("Q2"), QStringLiteral("Q3"), QStringLiteral("Q4")});
    buildLayout();
    setHeaderTooltips();
    for (QTableView* table : {sliceTable_, volumeTable_}) {
        reserveHeaderWidths(table);
        table->viewport()->installEventFilter(this);
    }

    connect(addButton_, &QPushButton::clicked, this, [this]() { emit addLayerRequested(zSpin_->value()); });
    connect(sliceTable_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this]() {
        refreshSliceButtons();
        refreshIndices();
    });
    connect(previewButton_, &QPushButton::clicked, this, [this]() { togglePreview(); });
    connect(deleteButton_, &QPushButton::clicked, this, [this]() {
        const double z = selectedSliceZ();
        if (z >= 0.0)
            emit removeLayerRequested(z);
    });
    connect(editCheck_, &QCheckBox::toggled, this, [this](bool enabled) { onEditToggled(enabled); });
    connect(legendToggle_, &QPushButton::toggled, this, &HeadSlicerTool::legendToggled);
    connect(coordinatesToggle_, &QPushButton::toggled, this, &HeadSlicerTool::showCoordinateAxesToggled);
    connect(this, &HeadSlicerTool::focusedZChanged, this, [this](double z) {
        if (z < 0.0 && editCheck_->isChecked()) {
            const QSignalBlocker blocker(editCheck_);
            editCheck_->setChecked(false);
        }
        refreshSliceButtons();
        refreshIndices();
    });
    connect(core::measure::UnitNotifier::instance(), &core::measure::UnitNotifier::unitChanged, this,
            [this]() { refreshUnits(); });
}

void HeadSlicerTool::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* subtitle = new QLabel(core::Lang::s("head_slicer_subtitle"), this);
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(Theme::hintLabelStyle());
    layout->addWidget(subtitle);

    busyLabel_ = new QLabel(this);
    busyLabel_->setObjectName(QStringLiteral("tutorial.headSlicer.busyLabel"));
    busyLabel_->setWordWrap(true);
    busyLabel_->setStyleSheet(QStringLiteral("background: #eef5ff; color: #1d4f91; border: 1px solid #c7dcf7;"
                                             " border-radius: 6px; padding: 6px 10px; font-size: 12px;"));
    busyLabel_->hide();
    layout->addWidget(busyLabel_);

    auto* addGroup = new QGroupBox(core::Lang::s("head_slicer_add_group"), this);
    addGroup->setStyleSheet(Theme::groupBoxStyle());
    auto* addRow = new QHBoxLayout(addGroup);
    addRow->addWidget(new QLabel(core::Lang::s("z_height"), addGroup));
    zSpin_ = new LengthSpinBox(addGroup);
    zSpin_->setObjectName(QStringLiteral("tutorial.headSlicer.zSpinBox"));
    zSpin_->setRange(0.0, 800.0);
    zSpin_->setMetricDecimals(2);
    zSpin_->setMetricStep(1.0);
    zSpin_->setCursor(Qt::IBeamCursor);
    addRow->addWidget(zSpin_, 1);
    addButton_ = new QPushButton(core::Lang::s("add_layer"), addGroup);
    addButton_->setObjectName(QStringLiteral("tutorial.headSlicer.addSliceButton"));
    addButton_->setStyleSheet(Theme::primaryButtonStyle());
    addButton_->setCursor(Qt::PointingHandCursor);
    addButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    addRow->addWidget(addButton_);
    layout->addWidget(addGroup);

    auto* measurements = new QGroupBox(core::Lang::s("measurements"), this);
    measurements->setObjectName(QStringLiteral("tutorial.headSlicer.measurementsBox"));
    measurements->setStyleSheet(Theme::groupBoxStyle());
    auto* measurementsLayout = new QVBoxLayout(measurements);
    auto* editRow = new QHBoxLayout();
    editRow->addWidget(buildIndicesBox(measurements));
    editRow->addStretch();
    editCheck_ = new QCheckBox(core::Lang::s("edit"), measurements);
    editCheck_->setObjectName(QStringLiteral("tutorial.headSlicer.editToggle"));
    editCheck_->setToolTip(core::Lang::s("head_slicer_edit_tip"));
    editCheck_->setEnabled(false);
    editRow->addWidget(editCheck_);
    measurementsLayout->addLayout(editRow);
    sliceTable_ = makeTable(measurements, sliceModel_, QAbstractItemView::SingleSelection, 170);
    sliceTable_->setObjectName(QStringLiteral("tutorial.headSlicer.sliceTable"));
    measurementsLayout->addWidget(sliceTable_);
    auto* buttonRow = new QHBoxLayout();
    // A drawn eye: the shipped fonts have no eye glyph.
    previewButton_ = new QPushButton(core::Lang::s("head_slicer_preview_btn"), measurements);
    previewButton_->setIcon(Theme::toolIcon(QStringLiteral("eye"), QColor(QStringLiteral("#64748b")), 16));
    previewButton_->setObjectName(QStringLiteral("tutorial.headSlicer.previewSliceButton"));
    previewButton_->setCheckable(true);
    previewButton_->setEnabled(false);
    previewButton_->setStyleSheet(Theme::toggleButtonStyle());
    previewButton_->setCursor(Qt::PointingHandCursor);
    deleteButton_ = new QPushButton(QStringLiteral("× ") + core::Lang::s("head_slicer_delete_btn"), measurements);
    deleteButton_->setObjectName(QStringLiteral("tutorial.headSlicer.deleteSliceButton"));
    deleteButton_->setEnabled(false);
    deleteButton_->setStyleSheet(Theme::destructiveButtonStyle());
    deleteButton_->setCursor(Qt::PointingHandCursor);
    buttonRow->addWidget(previewButton_, 1);
    buttonRow->addWidget(deleteButton_, 1);
    measurementsLayout->addLayout(buttonRow);
    layout->addWidget(measurements);

    auto* volumes = new QGroupBox(core::Lang::s("volume_analysis"), this);
    volumes->setStyleSheet(Theme::groupBoxStyle());
    auto* volumesLayout = new QVBoxLayout(volumes);
    volumeTable_ = makeTable(volumes, volumeModel_, QAbstractItemView::NoSelection, 130);
    volumeTable_->setObjectName(QStringLiteral("tutorial.headSlicer.volumeTable"));
    volumesLayout->addWidget(volumeTable_);
    auto* note = new QLabel(core::Lang::s("quadrants_desc"), volumes);
    note->setWordWrap(true);
    note->setStyleSheet(Theme::noteLabelStyle());
    volumesLayout->addWidget(note);
    layout->addWidget(volumes);

    auto* toggles = new QHBoxLayout();
    legendToggle_ = new QPushButton(core::Lang::s("legend"), this);
    legendToggle_->setObjectName(QStringLiteral("tutorial.headSlicer.legendToggle"));
    legendToggle_->setCheckable(true);
    legendToggle_->setChecked(true);
    coordinatesToggle_ = new QPushButton(core::Lang::s("coordinates"), this);
    coordinatesToggle_->setObjectName(QStringLiteral("tutorial.headSlicer.coordinatesToggle"));
    coordinatesToggle_->setCheckable(true);
    for (QPushButton* toggle : {legendToggle_, coordinatesToggle_}) {
        toggle->setStyleSheet(Theme::toggleButtonStyle());
        toggle->setCursor(Qt::PointingHandCursor);
        toggles->addWidget(toggle, 1);
    }
    layout->addLayout(toggles);
    applyTableStyle();
    refreshIndices();
}

QWidget* HeadSlicerTool::buildIndicesBox(QWidget* parent)
{
    // One line left of the Edit box: the page keeps the height it has in the tool dock.
    indicesBox_ = new QWidget(parent);
    indicesBox_->setObjectName(QStringLiteral("tutorial.headSlicer.indicesBox"));
    auto* line = new QHBoxLayout(indicesBox_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(3);
    const struct {
        const char* name;
        const char* tip;
        QLabel** value;
    } indices[] = {
        {"CI", "hs_tip_ci", &ciValue_}, {"CVA", "hs_tip_cva", &cvaValue_}, {"CVAI", "hs_tip_cvai", &cvaiValue_}};
    for (const auto& index : indices) {
        auto* name = new QLabel(QLatin1String(index.name), indicesBox_);
        name->setStyleSheet(QStringLiteral("color: #64748b; font-size: 10px; font-weight: 700;"));
        name->setToolTip(core::Lang::s(index.tip));
        line->addWidget(name);
        auto* value = new QLabel(QStringLiteral("-"), indicesBox_);
        value->setStyleSheet(QStringLiteral("color: #1e293b; font-size: 11px; font-weight: 700;"));
        value->setToolTip(name->toolTip());
        line->addWidget(value);
        line->addSpacing(3);
        *index.value = value;
    }
    cvaiClass_ = new QLabel(indicesBox_);
    cvaiClass_->setToolTip(core::Lang::s("hs_tip_cvai_class"));
    line->addWidget(cvaiClass_);
    return indicesBox_;
}

int HeadSlicerTool::currentIndicesRow() const
{
    for (const double z : {selectedSliceZ(), focusedZ_}) {
        if (z < 0.0)
            continue;
        const int row = rowOf(z);
        if (row >= 0 && sliceModel_->item(row, 0)->data(kCephalicIndexRole).isValid())
            return row;
    }
    int widest = -1;
    double longest = -1.0;
    for (int row = 0; row < sliceModel_->rowCount(); ++row) {
        const QStandardItem* height = sliceModel_->item(row, 0);
        const QStandardItem* perimeter = sliceModel_->item(row, 7);
        if (!height || !height->data(kCephalicIndexRole).isValid() || !perimeter)
            continue;
        const QVariant length = perimeter->data(kValueRole);
        if (length.isValid() && length.toDouble() > longest) {
            longest = length.toDouble();
            widest = row;
        }
    }
    return widest;
}

void HeadSlicerTool::refreshIndices()
{
    const int row = currentIndicesRow();
    if (row < 0) {
        indicesZ_ = -1.0;
        indicesBox_->setToolTip(core::Lang::s("hs_indices_none"));
        for (QLabel* value : {ciValue_, cvaValue_, cvaiValue_})
            value->setText(QStringLiteral("-"));
        cvaiClass_->clear();
        return;
    }
    const QStandardItem* height = sliceModel_->item(row, 0);
    indicesZ_ = height->data(kHeightRole).toDouble();
    indicesBox_->setToolTip(core::Lang::s("hs_indices_title")
                                .arg(formatSliceLength(indicesZ_) + QLatin1Char(' ') + core::measure::lengthUnit()));
    const QString percent = QStringLiteral("%1 %");
    ciValue_->setText(percent.arg(core::measure::number(height->data(kCephalicIndexRole).toDouble(), 1)));
    cvaValue_->setText(core::measure::formatLength(height->data(kCvaRole).toDouble(), 1) + QLatin1Char(' ') +
                       core::measure::lengthUnit());
    cvaiValue_->setText(percent.arg(core::measure::number(height->data(kCvaiRole).toDouble(), 1)));
    const int level = std::clamp(height->data(kCvaiClassRole).toInt(), 0, 4);
    cvaiClass_->setText(core::Lang::s(kCvaiClassKeys[level]));
    cvaiClass_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 11px; font-weight: 600;").arg(QLatin1String(kCvaiClassColours[level])));
}

void HeadSlicerTool::reserveHeaderWidths(QTableView* table)
{
    QFont font = table->font();
    font.setPixelSize(kHeaderPixelSize);
    font.setBold(true);
    const QFontMetrics metrics(font);
    QAbstractItemModel* model = table->model();
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    int total = 0;
    for (int column = 0; column < model->columnCount(); ++column) {
        const QString text = model->headerData(column, Qt::Horizontal).toString();
        const int width = std::max(kMinimumSectionPx, metrics.horizontalAdvance(text) + kHeaderPaddingPx);
        header->setProperty(QByteArray("fitWidth") + QByteArray::number(column), width);
        total += width;
    }
    // Room for the frame and the vertical scroll bar (8 px) beside the sections.
    table->setMinimumWidth(total + 2 * table->frameWidth() + 8);
    fitColumnsToHeaders(table);
}

void HeadSlicerTool::fitColumnsToHeaders(QTableView* table)
{
    QHeaderView* header = table->horizontalHeader();
    const int columns = table->model()->columnCount();
    std::vector<int> widths(static_cast<std::size_t>(columns));
    int total = 0;
    for (int column = 0; column < columns; ++column) {
        widths[column] = header->property(QByteArray("fitWidth") + QByteArray::number(column)).toInt();
        total += widths[column];
    }
    // What the headers leave is shared evenly, the remainder to the last column.
    const int spare = std::max(0, table->viewport()->width() - total);
    for (int column = 0; column < columns; ++column) {
        const int share = spare / std::max(columns, 1) + (column == columns - 1 ? spare % std::max(columns, 1) : 0);
        header->resizeSection(column, widths[column] + share);
    }
}

bool HeadSlicerTool::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
        for (QTableView* table : {sliceTable_, volumeTable_}) {
            if (watched == table->viewport())
                fitColumnsToHeaders(table);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HeadSlicerTool::applyTableStyle()
{
    const QString style = tableStyle(dark_);
    sliceTable_->setStyleSheet(style);
    volumeTable_->setStyleSheet(style);
}

void HeadSlicerTool::setHeaderTooltips()
{
    for (int column = 0; column < 8; ++column) {
        if (QStandardItem* header = sliceModel_->horizontalHeaderItem(column))
            header->setToolTip(core::Lang::s(kSliceTips[column]));
    }
    for (int column = 0; column < 6; ++column) {
        if (QStandardItem* header = volumeModel_->horizontalHeaderItem(column))
            header->setToolTip(core::Lang::s(kVolumeTips[column]));
    }
}

void HeadSlicerTool::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, [this]() { emit autoSlicesRequested(); });
}

QString HeadSlicerTool::formatSliceLength(double mm)
{
    const double shown = std::round(core::measure::toDisplayLength(mm) * 100.0) / 100.0;
    if (std::fabs(shown) >= 100.0)
        return QString::number(shown, 'f', 0);
    QString text = QString::number(shown, 'f', 1);
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return core::measure::localizeDecimalPoint(text);
}

QStandardItem* HeadSlicerTool::lengthItem(double mm)
{
    QStandardItem* item = plainItem(QString());
    item->setData(mm, kValueRole);
    item->setData(LengthCell, kKindRole);
    renderCell(item);
    return item;
}

QStandardItem* HeadSlicerTool::volumeItem(double mm3)
{
    QStandardItem* item = plainItem(QString());
    item->setData(mm3 / 1000.0, kValueRole);
    item->setData(VolumeCell, kKindRole);
    renderCell(item);
    return item;
}

QStandardItem* HeadSlicerTool::rangeItem(double lower, double upper)
{
    QStandardItem* item = plainItem(QString());
    item->setData(lower, kValueRole);
    item->setData(RangeCell, kKindRole);
    item->setData(upper, kUpperRole);
    renderCell(item);
    return item;
}

void HeadSlicerTool::renderCell(QStandardItem* item)
{
    const QVariant value = item->data(kValueRole);
    if (!value.isValid())
        return;
    const double v = value.toDouble();
    switch (item->data(kKindRole).toInt()) {
    case LengthCell:
        item->setText(formatSliceLength(v));
        item->setToolTip(core::measure::formatLengthWithUnit(v));
        break;
    case VolumeCell:
        item->setText(core::measure::formatVolumeFixed(v));
        item->setToolTip(core::measure::formatVolumeWithUnit(v));
        break;
    case RangeCell: {
        const double upper = item->data(kUpperRole).toDouble();
        item->setText(QStringLiteral("%1–%2").arg(formatSliceLength(v), formatSliceLength(upper)));
        item->setToolTip(QStringLiteral("%1 – %2").arg(core::measure::formatLengthFixed(v),
                                                       core::measure::formatLengthWithUnit(upper)));
        break;
    }
    default:
        break;
    }
}

int HeadSlicerTool::rowOf(double z) const
{
    for (int row = 0; row < sliceModel_->rowCount(); ++row) {
        const QStandardItem* height = sliceModel_->item(row, 0);
        if (height && std::fabs(height->data(kHeightRole).toDouble() - z) <= kSameHeightMm)
            return row;
    }
    return -1;
}

void HeadSlicerTool::addSliceRow(double z)
{
    if (rowOf(z) >= 0)
        return;
    QList<QStandardItem*> row;
    QStandardItem* height = plainItem(formatSliceLength(z));
    height->setData(z, kHeightRole);
    row.append(height);
    for (int column = 1; column < 8; ++column)
        row.append(plainItem(QStringLiteral("-")));
    sliceModel_->appendRow(row);
}

void HeadSlicerTool::setSliceMetrics(double z, double ap, double ml, double diagonal1, double diagonal2, double rmin,
                                     double rmax, double perimeter)
{
    const int row = rowOf(z);
    if (row < 0)
        return;
    const double lengths[] = {ap, ml, diagonal1, diagonal2, rmin, rmax};
    for (int column = 1; column <= 6; ++column)
        sliceModel_->setItem(row, column, lengthItem(lengths[column - 1]));
    if (perimeter < kPerimeterFloorMm) {
        QStandardItem* error = plainItem(core::Lang::s("hs_perimeter_error"));
        error->setToolTip(core::Lang::s("hs_perimeter_error_tip"));
        error->setForeground(QColor(220, 38, 38));
        sliceModel_->setItem(row, 7, error);
    } else {
        sliceModel_->setItem(row, 7, lengthItem(perimeter));
    }
}

void HeadSlicerTool::removeSliceRow(double z)
{
    const int row = rowOf(z);
    if (row >= 0)
        sliceModel_->removeRow(row);
    refreshIndices();
}

void HeadSlicerTool::setSliceIndices(double z, const HeadSliceIndices& indices)
{
    const int row = rowOf(z);
    if (row < 0)
        return;
    QStandardItem* height = sliceModel_->item(row, 0);
    if (indices.valid) {
        height->setData(indices.cephalicIndex, kCephalicIndexRole);
        height->setData(indices.cva, kCvaRole);
        height->setData(indices.cvai, kCvaiRole);
        height->setData(indices.cvaiClass, kCvaiClassRole);
    } else {
        for (int role : {kCephalicIndexRole, kCvaRole, kCvaiRole, kCvaiClassRole})
            height->setData(QVariant(), role);
    }
    refreshIndices();
}

void HeadSlicerTool::clearSlices()
{
    sliceModel_->removeRows(0, sliceModel_->rowCount());
    volumeModel_->removeRows(0, volumeModel_->rowCount());
    focusedZ_ = -1.0;
    if (editCheck_->isChecked()) {
        const QSignalBlocker blocker(editCheck_);
        editCheck_->setChecked(false);
    }
    refreshSliceButtons();
    refreshIndices();
}

void HeadSlicerTool::setInfoText(const QString& text)
{
    busyLabel_->setText(text);
    busyLabel_->setVisible(!text.isEmpty());
}

std::vector<double> HeadSlicerTool::sliceHeights() const
{
    std::vector<double> heights;
    for (int row = 0; row < sliceModel_->rowCount(); ++row) {
        if (const QStandardItem* height = sliceModel_->item(row, 0))
            heights.push_back(height->data(kHeightRole).toDouble());
    }
    std::sort(heights.begin(), heights.end());
    return heights;
}

void HeadSlicerTool::setMetricsTable(const std::vector<double>& heights, const std::vector<double>& volumes,
                                     const std::vector<double>& q1, const std::vector<double>& q2,
                                     const std::vector<double>& q3, const std::vector<double>& q4)
{
    volumeModel_->removeRows(0, volumeModel_->rowCount());
    if (heights.size() < 2 || volumes.size() + 1 != heights.size())
        return;
    for (size_t i = 0; i + 1 < heights.size(); ++i) {
        QList<QStandardItem*> row{rangeItem(heights[i], heights[i + 1]), volumeItem(volumes[i])};
        for (const std::vector<double>* quadrant : {&q1, &q2, &q3, &q4})
            row.append(i < quadrant->size() ? volumeItem((*quadrant)[i]) : plainItem(QStringLiteral("-")));
        volumeModel_->appendRow(row);
    }
}

void HeadSlicerTool::setCoordinateAxesChecked(bool checked)
{
    if (coordinatesToggle_->isChecked() == checked)
        return;
    const QSignalBlocker blocker(coordinatesToggle_);
    coordinatesToggle_->setChecked(checked);
}

void HeadSlicerTool::setDarkMode(bool dark)
{
    dark_ = dark;
    applyTableStyle();
}

void HeadSlicerTool::setFocusedZ(double z)
{
    if (std::fabs(focusedZ_ - z) <= 0.0001)
        return;
    focusedZ_ = z;
    emit focusedZChanged(z);
}

double HeadSlicerTool::selectedSliceZ() const
{
    const QModelIndexList rows = sliceTable_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1.0;
    const QStandardItem* height = sliceModel_->item(rows.first().row(), 0);
    return height ? height->data(kHeightRole).toDouble() : -1.0;
}

void HeadSlicerTool::refreshSliceButtons()
{
    const double selected = selectedSliceZ();
    const double focused = focusedZ_;
    previewButton_->setEnabled(selected >= 0.0);
    deleteButton_->setEnabled(selected >= 0.0);
    editCheck_->setEnabled(selected >= 0.0 || focused >= 0.0);
    const bool previewing = selected >= 0.0 && focused >= 0.0 && std::fabs(focused - selected) < kSameHeightMm;
    if (previewButton_->isChecked() != previewing) {
        const QSignalBlocker blocker(previewButton_);
        previewButton_->setChecked(previewing);
    }
}

void HeadSlicerTool::publishPreview(bool shown, double z)
{
    if (bus_)
        bus_->publish(HeadSlicerSlicePreviewToggledEvent{shown, z});
}

void HeadSlicerTool::togglePreview()
{
    const double selected = selectedSliceZ();
    if (selected < 0.0) {
        refreshSliceButtons();
        return;
    }
    if (focusedZ_ >= 0.0 && std::fabs(focusedZ_ - selected) < kSameHeightMm) {
        setFocusedZ(-1.0);
        emit unfocusSliceRequested();
        publishPreview(false, -1.0);
    } else {
        setFocusedZ(selected);
        emit focusSliceRequested(selected);
        publishPreview(true, selected);
    }
    refreshSliceButtons();
}

void HeadSlicerTool::onEditToggled(bool enabled)
{
    if (enabled) {
        const double selected = selectedSliceZ();
        const double focused = focusedZ_;
        if (focused < 0.0 && selected < 0.0) {
            const QSignalBlocker blocker(editCheck_);
            editCheck_->setChecked(false);
            return;
        }
        if (selected >= 0.0 && (focused < 0.0 || std::fabs(focused - selected) >= kSameHeightMm)) {
            setFocusedZ(selected);
            emit focusSliceRequested(selected);
            publishPreview(true, selected);
            refreshSliceButtons();
        }
    }
    emit headSlicerEditModeToggled(enabled);
    if (bus_)
        bus_->publish(HeadSlicerEditModeChangedEvent{enabled});
}

void HeadSlicerTool::refreshUnits()
{
    setHeaderTooltips();
    for (int row = 0; row < sliceModel_->rowCount(); ++row) {
        if (QStandardItem* height = sliceModel_->item(row, 0))
            height->setText(formatSliceLength(height->data(kHeightRole).toDouble()));
        for (int column = 1; column < sliceModel_->columnCount(); ++column) {
            if (QStandardItem* item = sliceModel_->item(row, column))
                renderCell(item);
        }
    }
    for (int row = 0; row < volumeModel_->rowCount(); ++row) {
        for (int column = 0; column < volumeModel_->columnCount(); ++column) {
            if (QStandardItem* item = volumeModel_->item(row, column))
                renderCell(item);
        }
    }
    refreshIndices();
}

} // namespace fendral::ui
