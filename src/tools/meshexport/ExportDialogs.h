#pragma once

#include "mesh/ExportGate.h"
#include "tools/meshexport/MeshExportService.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class MeshFileStore;
} // namespace fendral::mesh

namespace fendral::tools::meshexport {

// The questions and answers of an export; the standard ones are modal Qt dialogs.
struct ExportDialogs {
    // The target file, empty when cancelled. The caller asks about overwriting.
    std::function<QString(QWidget* parent)> chooseModelPath;
    std::function<QString(QWidget* parent)> chooseVtpPath;
    // The model dialog with STL preselected; chooseModelPath where unset.
    std::function<QString(QWidget* parent)> chooseStlPath;
    // A Yes/No question; true for Yes.
    std::function<bool(QWidget* parent, const QString& title, const QString& text, bool yesIsDefault)> ask;
    std::function<void(QWidget* parent, const QString& title, const QString& text)> warn;

    static ExportDialogs standard();
};

// True when the surface passed the export gate, or when the user, shown every criterion it
// failed, chose to write it anyway (No is the default). GUI thread.
bool mayWriteDespiteGate(const ExportDialogs& dialogs, QWidget* parent, const mesh::ExportVerdict& verdict);

// Asks before a file is replaced; true when the path is free or the user agreed. GUI thread.
bool mayReplaceFile(const ExportDialogs& dialogs, QWidget* parent, const QString& path);

// Where an export asks its questions and whom it tells of the files written.
struct ExportAsking {
    ExportDialogs dialogs;
    QPointer<QWidget> parent;
    // Shows the busy card and hears the announcements; may be null.
    core::EventBus* bus = nullptr;
    // Hears of every written file; may be null or go away meanwhile.
    QPointer<mesh::MeshFileStore> fileStore;
};

enum class ExportTarget { model, stl, vtp };

enum class ExportWait {
    no, // the click returns at once; finished hears the outcomes later
    untilWritten, // the click returns with the files written, the GUI running meanwhile
};

enum class ExportStart {
    started, // the files went to the service
    busy, // the service still writes another export: nothing asked, nothing written
    notChosen, // no target chosen, or none the user agreed to replace
};

// The one road of an export from a click to files written: refused at once while the
// service writes; otherwise the target file is asked for, filesFor(chosen path) names the
// files it stands for (the path itself, or parts written beside it), each of them that
// exists is kept unless the user agrees to replace it, and the service measures each file
// at the export gate, asks the user to confirm one that fails, writes it and reads it back;
// finished hears every outcome in order on the GUI thread. GUI thread.
ExportStart askAndWrite(MeshExportService& service, const ExportAsking& asking, ExportTarget target,
                        const std::function<std::vector<MeshExportFile>(const QString& chosen)>& filesFor,
                        std::function<void(const std::vector<MeshExportOutcome>&)> finished, ExportWait wait);

} // namespace fendral::tools::meshexport
