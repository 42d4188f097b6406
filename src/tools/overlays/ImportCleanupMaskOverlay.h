#pragma once

#include <QObject>

#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

#include <string>

class vtkActor;
class vtkLookupTable;
class vtkPolyData;
class vtkPolyDataMapper;
class vtkScalarsToColors;

namespace fendral::tools::overlays {

// Shows the import clean-up tool's "cleanupMask" point array on the model's own mapper:
// values from 0.5 in a violet tint of the model colour, the rest in the model colour. The
// mapper's colouring is saved on attach and given back on detach, so a model coloured by an
// array of its own gets its colours back. Every operation is O(1); the mask is mapped when the
// view renders. GUI thread only.
class ImportCleanupMaskOverlay : public QObject {
    Q_OBJECT

public:
    explicit ImportCleanupMaskOverlay(QObject* parent = nullptr);
    ~ImportCleanupMaskOverlay() override;

    // Takes hold of the actor's mapper and saves its colouring without changing it yet; a
    // different mapper held before gets its colouring back first. No effect for a null
    // argument or an actor without a polydata mapper.
    void attach(vtkPolyData* polyData, vtkActor* actor);
    void applyMaskColoring();
    // Gives the held mapper its saved colouring back (skipped when the mapper is gone).
    void detach();

private:
    struct SavedMapperState {
        bool scalarVisibility = false;
        int scalarMode = 0;
        int colorMode = 0;
        bool interpolateScalarsBeforeMapping = false;
        bool useLookupTableScalarRange = false;
        int arrayAccessMode = 0;
        int arrayId = -1;
        std::string arrayName;
        vtkSmartPointer<vtkScalarsToColors> lookupTable;
        double scalarRange[2] = {0.0, 1.0};
    };

    void buildLookupTable(vtkActor* actor);
    void saveMapperState();
    void restoreMapperState();

    vtkSmartPointer<vtkLookupTable> lookupTable_;
    vtkWeakPointer<vtkPolyDataMapper> mapper_;
    bool saved_ = false;
    SavedMapperState savedState_;
};

} // namespace fendral::tools::overlays
