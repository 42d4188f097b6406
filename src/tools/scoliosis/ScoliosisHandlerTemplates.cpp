// Clinic templates (designs kept side-free, as for right-convex curves) and brace design
// files (a design with the clinical data, kept for this patient).
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/IMeshModule.h"
#include "mesh/MeshIdentityWatcher.h"
#include "torso/design/BraceDesignFile.h"
#include "torso/design/BraceTemplates.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tools/scoliosis/ScoliosisHandler.h"

#include <QString>

namespace fendral::scoliosis {

namespace {

// Marks a template id as one of the user's own. For "user:Night" the name handed to the template
// store is what follows the colon, "Night".
constexpr const char* kUserTemplatePrefix = "user:";

std::string fileStatusText(const char* key)
{
    return core::Lang::s(key).toStdString();
}

// The argument replaces the lowest-numbered marker of the translated text, so a text used through
// this helper needs one.
std::string fileStatusWith(const char* key, const QString& argument)
{
    return core::Lang::s(key).arg(argument).toStdString();
}

} // namespace

// Needs deps_.bus to be set, since it is used here without a test. The callbacks capture this, so
// the subscriptions must not outlive the handler.
void ScoliosisHandler::subscribePadAndTemplateEvents()
{
    core::EventBus* bus = deps_.bus;
    subscriptions_.add(bus, bus->subscribe<ScoliosisPadPlaceRequestedEvent>([this](ScoliosisPadPlaceRequestedEvent& e) {
        activate();
        beginPadPlacement(e.padIndex);
    }));
    subscriptions_.add(bus, bus->subscribe<ScoliosisTemplateSaveRequestedEvent>(
                                [this](ScoliosisTemplateSaveRequestedEvent& e) { saveTemplate(e.name); }));
    subscriptions_.add(bus, bus->subscribe<ScoliosisTemplateDeleteRequestedEvent>(
                                [this](ScoliosisTemplateDeleteRequestedEvent& e) { deleteTemplate(e.name); }));
    subscriptions_.add(bus, bus->subscribe<ScoliosisDesignFileExportRequestedEvent>(
                                [this](ScoliosisDesignFileExportRequestedEvent& e) { exportDesignFile(e.path); }));
    subscriptions_.add(bus, bus->subscribe<ScoliosisDesignFileImportRequestedEvent>(
                                [this](ScoliosisDesignFileImportRequestedEvent& e) { importDesignFile(e.path); }));
    subscriptions_.add(bus, bus->subscribe<ScoliosisPadPlacementCancelRequestedEvent>(
                                [this](ScoliosisPadPlacementCancelRequestedEvent& e) {
                                    // A negative placingPad_ means that no pad is being placed.
                                    // The sender learns through the pointer whether there was a
                                    // placement to cancel, so the test has to come before
                                    // cancelPadPlacement().
                                    if (e.cancelled && placingPad_ >= 0) {
                                        *e.cancelled = true;
                                    }
                                    cancelPadPlacement();
                                }));
}

// Asks the store for the names at each call instead of keeping a copy, which is why saving and
// deleting both end up here.
void ScoliosisHandler::publishTemplateList()
{
    if (!deps_.bus) {
        return;
    }
    ScoliosisTemplateListEvent list;
    for (const QString& name : listUserTemplates()) {
        list.names.push_back(name.toStdString());
    }
    deps_.bus->publish(list);
}

// Leaves `design` untouched and posts the store's error when the template cannot be loaded. The id
// must begin with the "user:" prefix: its five characters are cut off without a look at them.
bool ScoliosisHandler::userTemplateDesign(const std::string& templateId, BraceDesign& design)
{
    const QString name = QString::fromStdString(templateId.substr(std::char_traits<char>::length(kUserTemplatePrefix)));
    BraceDesign stored;
    QString error;
    if (!loadUserTemplate(name, stored, &error)) {
        postStatus(3, false, fileStatusWith("scs_template_load_failed", error));
        return false;
    }
    // The stored design is kept as for right-convex curves; this fits it to the curves of the
    // current patient. The id and the valid flag are set afterwards, on the fitted copy.
    design = designForCurves(stored, analysis_);
    design.templateId = templateId;
    design.valid = true;
    return true;
}

void ScoliosisHandler::saveTemplate(const std::string& name)
{
    // Without a finished analysis the sides of the curves are unknown, and the design could not be
    // brought into its side-free form.
    if (!design_.valid || !analysisReady_) {
        postStatus(3, false, fileStatusText("scs_template_needs_design"));
        return;
    }
    const QString requested = QString::fromStdString(name);
    QString error;
    if (!saveUserTemplate(requested, designForCurves(design_, analysis_), &error)) {
        postStatus(3, false, fileStatusWith("scs_template_save_failed", error));
        return;
    }
    publishTemplateList();
    // Reports the name as the store cleans it, which can differ from what the user typed.
    postStatus(3, true, fileStatusWith("scs_template_saved", sanitizeTemplateName(requested)));
}

void ScoliosisHandler::deleteTemplate(const std::string& name)
{
    deleteUserTemplate(QString::fromStdString(name));
    publishTemplateList();
}

// An empty path ends the call silently, before the check for a design, so no status is posted for
// it.
void ScoliosisHandler::exportDesignFile(const std::string& path)
{
    if (path.empty()) {
        return;
    }
    if (!design_.valid) {
        postStatus(7, false, fileStatusText("scs_design_first"));
        return;
    }
    mesh::MeshIdentityWatcher* identity = deps_.meshModule ? deps_.meshModule->meshIdentityWatcher() : nullptr;
    // The scan's source file name serves as the patient reference; it stays empty when there is no
    // mesh module or no identity watcher.
    const QString patientRef = identity ? QString::fromStdString(identity->sourceFileName) : QString();
    const QString file = QString::fromStdString(path);
    QString error;
    if (!writeBraceFile(file, design_, clinical_, patientRef, &error)) {
        postStatus(7, false, fileStatusWith("scs_design_file_failed", error));
        return;
    }
    postStatus(7, true, fileStatusWith("scs_design_file_written", file));
}

void ScoliosisHandler::importDesignFile(const std::string& path)
{
    if (path.empty()) {
        return;
    }
    // A shell build reads the design and the clinical data: nothing of the file is taken
    // while it runs, rather than the clinical data without the design.
    if (shellRunning_) {
        postStatus(3, false, fileStatusText("scs_shell_already_running"));
        return;
    }
    const QString file = QString::fromStdString(path);
    // The file is read into locals, so a file that cannot be read leaves the current design and
    // clinical data as they were.
    BraceDesign design;
    ClinicalData clinical;
    QString error;
    if (!readBraceFile(file, design, clinical, &error)) {
        postStatus(3, false, fileStatusWith("scs_design_file_failed", error));
        return;
    }
    if (!torsoEstimated_) {
        postStatus(3, false, fileStatusText("scs_complete_align_analysis_first"));
        return;
    }
    // The clinical data goes in before the analysis is refreshed or run, so that the design
    // applied below meets an analysis made with the file's own data.
    clinical_ = clinical;
    if (analysisReady_) {
        refreshClinicalAnalysis();
    } else {
        runAnalysis();
    }
    // Looked at again because runAnalysis() may not have produced an analysis; the design is
    // applied only on top of one.
    if (!analysisReady_) {
        return;
    }
    design.valid = true;
    onDesignEdited(design, true);
    postStatus(3, true, fileStatusWith("scs_design_file_loaded", file));
}

} // namespace fendral::scoliosis
