#pragma once

#include "mesh/BodyPreview.h"
#include "viewport/HudText.h"
#include "viewport/VtkOpenGLWidget.h"

#include <QMap>
#include <QMetaObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariantList>

#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

#include <cstdint>
#include <memory>
#include <vector>

class QLabel;
class QScrollArea;
class QQuickWidget;
class QTimer;
class vtkActor;
class vtkCallbackCommand;
class vtkCamera;
class vtkObject;
class vtkOrientationMarkerWidget;
class vtkPolyData;
class vtkPolyDataMapper;
class vtkTextActor;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class BusyOverlay;
} // namespace fendral::ui

namespace fendral::viewport {
class CustomInteractorStyle;
class FpsMeter;
class GizmoAngleInputBox;
class NavCube;
class RenderingHandler;
class SeeThroughQuickWidget;
} // namespace fendral::viewport

namespace fendral::mesh {
class ISceneView;
} // namespace fendral::mesh

namespace fendral::viewport {
class VtkSceneViewAdapter;
} // namespace fendral::viewport

namespace fendral::viewport {

// The 3D viewport of a workspace: owns the VTK render window with a main and an overlay
// renderer sharing one camera, the lighting, the orientation cube, the corner axes, the
// heads-up display and frame tracing, the QML chrome with its tool dock, the busy overlay
// and the gizmo angle box, and the scene adapter for logic code. It applies the viewport
// settings kept by the settings service, turns QML tool switches into bus events and a few bus
// events into scene changes. Without a bus it publishes and subscribes nothing; without
// chrome it builds no chrome overlay. GUI thread only.
class VtkWidget : public VtkOpenGLWidget {
    Q_OBJECT
    Q_PROPERTY(bool darkMode READ darkMode NOTIFY darkModeChanged)
    Q_PROPERTY(QString altGatedToolLabel READ altGatedToolLabel NOTIFY altGatedToolLabelChanged)
    Q_PROPERTY(QString activeToolMode READ activeToolMode NOTIFY activeToolModeChanged)
    Q_PROPERTY(bool bodyPreviewAvailable READ bodyPreviewAvailable NOTIFY bodyPreviewAvailableChanged)
    Q_PROPERTY(bool bodyPreviewVisible READ bodyPreviewVisible NOTIFY bodyPreviewVisibleChanged)
    Q_PROPERTY(QString hudInfoText READ hudInfoText NOTIFY hudInfoTextChanged)
    Q_PROPERTY(QString hudLegendTitle READ hudLegendTitle NOTIFY hudLegendChanged)
    Q_PROPERTY(QVariantList hudLegendRows READ hudLegendRows NOTIFY hudLegendChanged)
    Q_PROPERTY(int dockRightInset READ dockRightInset NOTIFY dockRightInsetChanged)

public:
    using BodyPreview = fendral::mesh::BodyPreview;

    // A rectangle of the chrome reserved for a VTK-drawn widget.
    struct HudSlot {
        QRectF rect;
        vtkWeakPointer<vtkObject> widget;
    };

    static constexpr int kHintDefaultMs = 3000;
    static constexpr int kPerfHudIntervalMs = 500;

    explicit VtkWidget(QWidget* parent = nullptr, core::EventBus* bus = nullptr, bool withChrome = true);
    ~VtkWidget() override;

    bool darkMode() const { return darkMode_; }
    QString altGatedToolLabel() const { return altGatedToolLabel_; }
    QString activeToolMode() const { return activeToolMode_; }
    bool bodyPreviewAvailable() const { return bodyPreviewAvailable_; }
    bool bodyPreviewVisible() const { return bodyPreviewVisible_; }
    QString hudInfoText() const { return hudInfo_.text(); }
    QString hudLegendTitle() const { return hudLegendTitle_; }
    QVariantList hudLegendRows() const { return hudLegendRows_; }
    int dockRightInset() const { return dockRightInset_; }

    // Tool switches and brush parameters from QML.
    Q_INVOKABLE void setAngleMeasurementEnabled(bool enabled);
    Q_INVOKABLE void setDistanceMeasurementEnabled(bool enabled);
    Q_INVOKABLE void setPerimeterMeasurementEnabled(bool enabled);
    Q_INVOKABLE void setVolumeMeasurementEnabled(bool enabled);
    Q_INVOKABLE void setRotateToolEnabled(bool enabled);
    Q_INVOKABLE void setLocalSmoothEnabled(bool enabled);
    Q_INVOKABLE void setLocalRemeshEnabled(bool enabled);
    Q_INVOKABLE void setLocalInflateEnabled(bool enabled);
    Q_INVOKABLE void setManualCleanupEnabled(bool enabled);
    Q_INVOKABLE void setLassoCleanupEnabled(bool enabled);
    Q_INVOKABLE void setDefeatureEnabled(bool enabled);
    // Switches off the measurement or brush tool of the view's toolbar that is active, as
    // its own switch would; false when none is active.
    bool endActiveSideTool();
    Q_INVOKABLE void setLocalSmoothBrushSize(double size);
    Q_INVOKABLE void setLocalRemeshBrushSize(double size);
    Q_INVOKABLE void setLocalInflateBrushSize(double size);
    Q_INVOKABLE void setCleanupBrushSize(double size);
    Q_INVOKABLE void setLocalSmoothBrushStrength(double strength);
    Q_INVOKABLE void setLocalRemeshTargetDensity(double density);
    Q_INVOKABLE void setLocalInflateAmount(double amount);
    Q_INVOKABLE void setCleanupSmoothMode(bool on);
    Q_INVOKABLE void setCleanupApply();
    Q_INVOKABLE void setCleanupReset();
    Q_INVOKABLE void applyDefeature();
    Q_INVOKABLE void clearDefeature();
    Q_INVOKABLE void duplicateActiveLayer();
    Q_INVOKABLE void setVolumeRegionBounds(double xMin, double xMax, double yMin, double yMax, double zMin,
                                           double zMax);
    Q_INVOKABLE void setBodyPreviewVisible(bool enabled);

    // Chrome contract.
    Q_INVOKABLE void toggleHudLegendRow(const QString& key);
    Q_INVOKABLE void setHudSlot(const QString& id, double x, double y, double w, double h);
    Q_INVOKABLE void setNavCubeSlot(double x, double y, double w, double h);
    Q_INVOKABLE void setChromeOpaqueRects(const QVariantList& rects);

    void setDarkMode(bool dark);
    void applyDesktopSettings();
    // Coalesces any number of lighting changes within one event-loop turn into one application.
    void requestLightingApply();
    void setNavCubeVisible(bool visible);
    void setCornerAxesVisible(bool visible);
    void resetCameraToScene();
    void setInteractorSubMode(bool axesGizmoEnabled);
    void setBodyPreviewAvailable(bool available);
    BodyPreview& bodyPreview() { return bodyPreview_; }

    // Heads-up display.
    void setHudInfoMessage(const QString& key, const QString& text);
    void setHudLegend(const QString& title, const QVariantList& rows);
    void setNamedOverlayProp(const QString& id, vtkObject* widget);
    void applyHudSlots();
    void showFloatingLabel(bool show, const QString& text, double x, double y);
    void setPerfHudVisible(bool on);
    bool perfHudVisible() const { return showPerfHud_; }
    double fps() const;
    std::int64_t triangleCount() const { return triangleCount_; }
    QLabel* floatingLabel() const { return floatingLabel_; }

    // Chrome and tool dock.
    void setChromeTopInset(int inset);
    int chromeTopInset() const { return chromeTopInset_; }
    void setWorkspaceModel(QObject* model);
    void setChromeContextProperty(const QString& name, QObject* object);
    void dockToolPanel(QWidget* panel);
    void undockToolPanel();
    void layoutToolDock();
    // The docked panel as wide as the card's scroll area shows and as tall as its current
    // page needs (at least the shown height).
    void sizeDockedPanel(const QSize& card, QWidget* page);
    void styleToolDockCard(bool dark);
    void placeChromeOverlay();
    void updateChromeGeometry();
    void applyNavCubeSlot();
    void placeCards();
    // The result cards of the measurement tools, listening on the view's bus.
    void setupMeasurementCards();
    QQuickWidget* chromeOverlay() const;
    QQuickWidget* altKeyHintOverlay() const;
    QWidget* toolDockCard() const { return toolDockCard_; }
    bool chromeHasOpaqueRegion() const { return chromeHasOpaqueRegion_; }
    // The measurement result cards kept in the bottom-right corner (angle, distance,
    // perimeter, volume); a null entry is skipped.
    void setMeasurementCards(QWidget* angle, QWidget* distance, QWidget* perimeter, QWidget* volume);

    RenderingHandler* mainRenderingHandler() const { return mainHandler_.get(); }
    RenderingHandler* overlayRenderingHandler() const { return overlayHandler_.get(); }
    CustomInteractorStyle* interactorStyle() const;
    NavCube* navCube() const { return navCube_.get(); }
    fendral::mesh::ISceneView* sceneView() const;
    core::EventBus* bus() const { return bus_; }
    vtkCamera* sharedCamera() const;
    vtkOrientationMarkerWidget* cornerAxesWidget() const;
    vtkTextActor* fpsTextActor() const;
    ui::BusyOverlay* busyOverlay() const { return busyOverlay_; }
    GizmoAngleInputBox* gizmoAngleInputBox() const { return gizmoAngleInputBox_; }
    std::size_t subscriptionCount() const { return subscriptionIds_.size(); }

public slots:
    void updateFpsDisplay();
    void onLanguageChanged(const QString& lang);

signals:
    void darkModeChanged(bool enabled);
    void altGatedToolLabelChanged(QString label);
    void activeToolModeChanged(QString mode);
    void bodyPreviewAvailableChanged(bool available);
    void bodyPreviewVisibleChanged(bool visible);
    void hudInfoTextChanged();
    void hudLegendChanged();
    void dockRightInsetChanged();
    void angleMeasurementEnabledChanged(bool enabled);
    void distanceMeasurementEnabledChanged(bool enabled);
    void perimeterMeasurementEnabledChanged(bool enabled);
    void volumeMeasurementEnabledChanged(bool enabled);
    void rotateToolEnabledChanged(bool enabled);
    void localSmoothEnabledChanged(bool enabled);
    void localRemeshEnabledChanged(bool enabled);
    void localInflateEnabledChanged(bool enabled);
    void manualCleanupEnabledChanged(bool enabled);
    void lassoCleanupEnabledChanged(bool enabled);
    void hudLegendRowToggled(QString key);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupVtk();
    void setupPerfHud();
    void setupAltKeyHintOverlay();
    void setupChromeOverlay();
    void subscribeToEvents();
    void connectSettingsSignals();
    void switchBrushTool(bool enabled, int toolId);
    void setActiveToolMode(const QString& mode);
    void setAltGatedToolLabel(const QString& label);
    void showOverlayHint(const QString& text, int durationMs);
    void applyLighting(bool dark, bool fxaaWanted);
    SeeThroughQuickWidget* createQmlOverlay();

    bool withChrome_ = true;
    int chromeTopInset_ = 0;
    bool chromeHasOpaqueRegion_ = false;
    QRectF cubeSlot_;
    HudInfoMessages hudInfo_;
    QString hudLegendTitle_;
    QVariantList hudLegendRows_;
    QMap<QString, HudSlot> hudSlots_;
    int dockRightInset_ = 0;
    bool darkMode_ = false;
    bool lightingApplyPending_ = false;
    std::unique_ptr<RenderingHandler> mainHandler_;
    std::unique_ptr<RenderingHandler> overlayHandler_;
    vtkSmartPointer<vtkCamera> sharedCamera_;
    std::unique_ptr<NavCube> navCube_;
    vtkSmartPointer<CustomInteractorStyle> style_;
    core::EventBus* bus_ = nullptr;
    core::EventBus* subscriptionBus_ = nullptr;
    std::vector<std::uint64_t> subscriptionIds_;
    vtkSmartPointer<vtkTextActor> fpsTextActor_;
    vtkSmartPointer<vtkCallbackCommand> frameCountCallback_;
    QTimer* perfTimer_ = nullptr;
    std::unique_ptr<FpsMeter> fpsMeter_;
    bool showPerfHud_ = false;
    std::int64_t triangleCount_ = 0;
    SeeThroughQuickWidget* altKeyHintOverlay_ = nullptr;
    // Cleared when the overlay is destroyed (it may live in the view's parent).
    SeeThroughQuickWidget* chromeOverlay_ = nullptr;
    QWidget* toolDockCard_ = nullptr;
    // Inside the card: scrolls a page taller than the card, never wider than the card.
    QScrollArea* toolDockScroll_ = nullptr;
    QPointer<QWidget> dockedPanel_;
    QMetaObject::Connection dockPageConnection_;
    QPointer<QObject> dockContent_;
    bool dockLayoutRunning_ = false;
    std::vector<QPointer<QWidget>> measurementCards_;
    QLabel* floatingLabel_ = nullptr;
    ui::BusyOverlay* busyOverlay_ = nullptr;
    GizmoAngleInputBox* gizmoAngleInputBox_ = nullptr;
    QString altGatedToolLabel_;
    // Bumped by every hint, so only the latest hint's timer clears the label.
    std::uint64_t hintGeneration_ = 0;
    QString activeToolMode_;
    bool bodyPreviewAvailable_ = false;
    bool bodyPreviewVisible_ = false;
    BodyPreview bodyPreview_;
    std::unique_ptr<fendral::viewport::VtkSceneViewAdapter> sceneAdapter_;
    vtkSmartPointer<vtkOrientationMarkerWidget> cornerAxesWidget_;
};

} // namespace fendral::viewport
