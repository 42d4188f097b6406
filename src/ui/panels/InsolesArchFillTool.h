#pragma once

#include "ui/panels/InsolesArchFillParams.h"

#include <QMap>
#include <QString>
#include <QWidget>

#include <optional>

class QButtonGroup;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace fendral::ui {

// The insole arch fill page: region chips, boundary suggestion, clearing and editing, the fill
// amount per region in millimetres or as a percentage of the medial arch height, the edge
// blend, the heat-map preview and apply. Emits intents only; the setters never emit, except
// that losing the arch height in percent mode converts the amounts to millimetres of the last
// height and sends them.
// GUI thread only.
class InsolesArchFillTool : public QWidget {
    Q_OBJECT
public:
    explicit InsolesArchFillTool(QWidget* parent = nullptr);

    void setArchMetrics(std::optional<double> medialArchHeightMm);
    void setRegionValue(int region, int boundary);
    void setBoundaryEditing(bool editing);
    void setPreviewShown(bool shown);
    void setStatusText(const QString& text);
    void setHintText(const QString& text);
    bool isRegionEnabled(int region) const;
    InsolesArchFillParams regionParameters(int region) const;
    // Switches millimetres (0) and percent (1); converts the amounts when asked and possible.
    void setUnitMode(int mode, bool convert);

    int unitMode() const { return unitMode_; }
    QToolButton* chip(int region) const { return chips_.value(region, nullptr); }
    QSlider* amountSlider(int region) const { return amounts_.value(region).slider; }
    QDoubleSpinBox* amountSpinBox(int region) const { return amounts_.value(region).spin; }
    QLabel* amountCaption(int region) const { return amounts_.value(region).caption; }
    QToolButton* unitButton(int mode) const;
    QSlider* blendSlider() const { return blendSlider_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* editToggle() const { return edit_; }
    QPushButton* previewToggle() const { return preview_; }
    QLabel* archHeightLabel() const { return archHeight_; }

signals:
    void regionEnabledChanged(int region, bool enabled);
    void suggestRegionRequested();
    void resetRegionRequested();
    void splineEditToggled(bool editing);
    void fillParamsChanged(int region, InsolesArchFillParams params);
    void previewToggled(bool visible);
    void applyRequested();

private:
    struct AmountControls {
        QWidget* container = nullptr;
        QSlider* slider = nullptr;
        QDoubleSpinBox* spin = nullptr;
        QLabel* caption = nullptr;
    };

    void buildUi();
    void buildRegionSection(QVBoxLayout* layout);
    void buildFillSection(QVBoxLayout* layout);
    void buildBlendSection(QVBoxLayout* layout);
    void buildPreviewAndApply(QVBoxLayout* layout);
    void connectControls();
    QToolButton* makeChip(int region, const char* text, const char* fullName, const char* dot);
    QWidget* makeAmountControls(int region, const char* nameKey);
    void applyRanges(int region, double amount);
    void refreshCaption(int region);
    void refreshApply();
    void emitCheckedRegions();

    int unitMode_ = 0;
    std::optional<double> archHeight_mm_;
    QMap<int, int> boundaries_;
    QMap<int, QToolButton*> chips_;
    QMap<int, AmountControls> amounts_;
    QButtonGroup* units_ = nullptr;
    QLabel* archHeight_ = nullptr;
    QSlider* blendSlider_ = nullptr;
    QDoubleSpinBox* blendSpin_ = nullptr;
    QPushButton* suggest_ = nullptr;
    QToolButton* clearRegion_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* preview_ = nullptr;
    QPushButton* apply_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* hint_ = nullptr;
};

} // namespace fendral::ui
