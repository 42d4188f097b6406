/*
 * Listens on the event bus and writes named log entries with string fields for sign-in, workspace,
 * tool, mesh, upload and brace events. subscribeEventLog registers the general handlers and ends
 * with subscribeBraceWork; the handlers turn event values into text through the small helpers and
 * pass them to logEvent, the one way from here to the log manager. The general handlers keep no
 * state. The brace handlers share two small records through shared pointers, because telling a
 * stopped job from a failed or finished one means remembering a cancel event that came earlier.
 */
#include "app/EventLogAdapter.h"

#include "app/connections/FeatureRegistration.h"
#include "core/events/EventBus.h"
#include "core/events/StorageEvents.h"
#include "core/logging/LogManager.h"
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "mesh/MeshEvents.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/SceneEvents.h"
#include "services/ServiceEvents.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <memory>

namespace fendral::app {

namespace {

using core::logging::LogFields;

// The name is read as Latin-1, so event names must stay plain literals. Fields are optional: an
// event with nothing to add is logged by its name alone.
void logEvent(const char* name, const LogFields& fields = {})
{
    core::logging::LogManager::instance().log(QString::fromLatin1(name), fields);
}

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// Lets a support engineer tell uploads of one file apart without learning its name.
QString fileId(const std::string& fileName)
{
    // Sixteen hex digits are the first 8 bytes of the SHA-256 digest. The id depends on the name
    // alone: the same name gives the same id whatever the content, and a renamed copy gets another
    // one.
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(fileName), QCryptographicHash::Sha256).toHex().left(16));
}

QString fixed(double value)
{
    // Six decimals, so 1.5 is logged as "1.500000".
    return QString::asprintf("%f", value);
}

// The brace shell's build as its events tell it: started, then built or stopped by its Cancel.
// Workspace lifetime, like the subscriptions that fill it.
struct ShellBuildRun {
    // Set by a busy event and cleared by the next one that is not busy; a cancel counts only in
    // between.
    bool running = false;
    bool cancelAsked = false;
};

void subscribeBraceWork(core::EventBus* bus)
{
    namespace sc = scoliosis;
    // The busy and the cancel handler both hold this record, so it lives as long as either
    // subscription does.
    auto run = std::make_shared<ShellBuildRun>();
    bus->subscribe<sc::ScoliosisShellBusyEvent>([run](sc::ScoliosisShellBusyEvent& event) {
        // A new start overwrites the whole record, so a cancel left from an earlier build cannot
        // mark this one as cancelled.
        if (event.busy) {
            *run = ShellBuildRun{true, false};
            logEvent("shell_build_started", {{QStringLiteral("product"), QStringLiteral("Scoliosis")}});
            return;
        }
        // The job ends before its shell is announced: only a stopped one is told here.
        if (run->running && run->cancelAsked)
            logEvent("shell_build_cancelled", {{QStringLiteral("product"), QStringLiteral("Scoliosis")}});
        // Cleared after the test above, which needs it. A second not-busy event then logs nothing,
        // even though cancelAsked may still be set.
        run->running = false;
    });
    // A cancel with no build running stores false and so leaves no trace.
    bus->subscribe<sc::ScoliosisShellCancelRequestedEvent>(
        [run](sc::ScoliosisShellCancelRequestedEvent&) { run->cancelAsked = run->running; });
    bus->subscribe<sc::ScoliosisShellBuiltEvent>([](sc::ScoliosisShellBuiltEvent& event) {
        logEvent("shell_build_finished",
                 {{QStringLiteral("product"), QStringLiteral("Scoliosis")},
                  {QStringLiteral("closed"), event.closed ? QStringLiteral("true") : QStringLiteral("false")},
                  {QStringLiteral("triangles"), QString::number(event.triangles)}});
    });
    // A mould export stopped by its Cancel ends as not written, which is no failure.
    auto mouldCancelAsked = std::make_shared<bool>(false);
    // The flag is reset at the start of an export and deliberately not at its end, so it can still
    // be read if the result is announced after the busy state has ended.
    bus->subscribe<sc::ScoliosisMouldBusyEvent>([mouldCancelAsked](sc::ScoliosisMouldBusyEvent& event) {
        if (event.busy)
            *mouldCancelAsked = false;
    });
    bus->subscribe<sc::ScoliosisMouldCancelRequestedEvent>(
        [mouldCancelAsked](sc::ScoliosisMouldCancelRequestedEvent&) { *mouldCancelAsked = true; });
    bus->subscribe<sc::ScoliosisExportedEvent>([mouldCancelAsked](sc::ScoliosisExportedEvent& event) {
        // The file's name may hold the patient's: only its id is kept.
        const std::string name = QFileInfo(QString::fromStdString(event.path)).fileName().toStdString();
        // All three conditions are needed: the flag stays set until the next mould export starts,
        // so without the kind test a failed export of another kind would be logged as cancelled.
        const bool cancelled = !event.ok && event.kind == "mould" && *mouldCancelAsked;
        // Success is tested first: a cancel that came too late to stop the writing is still logged
        // as "device_exported".
        logEvent(event.ok    ? "device_exported"
                 : cancelled ? "device_export_cancelled"
                             : "device_export_failed",
                 {{QStringLiteral("product"), QStringLiteral("Scoliosis")},
                  {QStringLiteral("kind"), text(event.kind)},
                  {QStringLiteral("file_id"), fileId(name)}});
    });
}

} // namespace

void subscribeEventLog(core::EventBus* bus)
{
    // Without a bus nothing is subscribed and nothing is logged.
    if (!bus)
        return;
    bus->subscribe<services::UserLoggedInEvent>([](services::UserLoggedInEvent&) { logEvent("user_login_success"); });
    bus->subscribe<services::LoginFailedEvent>([](services::LoginFailedEvent& event) {
        logEvent("user_login_failed", {{QStringLiteral("reason"), text(event.message)}});
    });
    bus->subscribe<services::LogoutRequestedEvent>(
        [](services::LogoutRequestedEvent&) { logEvent("user_logout_requested"); });
    bus->subscribe<workspace::WorkspaceSelectedEvent>([](workspace::WorkspaceSelectedEvent& event) {
        logEvent("workspace_selected", {{QStringLiteral("workspace"), text(event.name)}});
    });
    bus->subscribe<core::ActiveToolChangedEvent>([](core::ActiveToolChangedEvent& event) {
        logEvent("tool_changed", {{QStringLiteral("tool"), app::toolTypeName(event.toolId)}});
    });
    bus->subscribe<mesh::MeshInteractionEvent>([](mesh::MeshInteractionEvent& event) {
        logEvent("mesh_interaction", {{QStringLiteral("x"), fixed(event.x)},
                                      {QStringLiteral("y"), fixed(event.y)},
                                      {QStringLiteral("z"), fixed(event.z)},
                                      {QStringLiteral("tool"), text(event.tool)},
                                      {QStringLiteral("type"), text(event.type)}});
    });
    bus->subscribe<core::MeshUploadRequestedEvent>([](core::MeshUploadRequestedEvent& event) {
        logEvent("mesh_upload_requested", {{QStringLiteral("file_id"), fileId(event.fileName)},
                                           {QStringLiteral("file_size"), QString::number(event.sizeBytes)},
                                           {QStringLiteral("file_hash"), text(event.md5Hex)}});
    });
    bus->subscribe<core::MeshUploadProgressEvent>([](core::MeshUploadProgressEvent& event) {
        // Quarter steps only: a large scan reports its progress many times a second.
        if (event.percent % 25 != 0)
            return;
        // Of the whole percentages, 0, 25, 50, 75 and 100 pass; 30 leaves a remainder of 5 and is
        // dropped. An upload that jumps from 24 to 26 logs no entry for that quarter.
        logEvent("mesh_upload_progress", {{QStringLiteral("file_id"), fileId(event.fileName)},
                                          {QStringLiteral("progress_percent"), QString::number(event.percent)}});
    });
    bus->subscribe<core::MeshUploadedEvent>([](core::MeshUploadedEvent& event) {
        if (event.success) {
            logEvent("mesh_upload_success", {{QStringLiteral("file_id"), fileId(event.fileName)},
                                             {QStringLiteral("file_hash"), text(event.fileHash)},
                                             {QStringLiteral("deduplicated"),
                                              event.deduplicated ? QStringLiteral("true") : QStringLiteral("false")}});
        } else {
            logEvent("mesh_upload_failed", {{QStringLiteral("file_id"), fileId(event.fileName)},
                                            {QStringLiteral("error_message"), text(event.errorMessage)}});
        }
    });
    // Called after the null check above, since subscribeBraceWork uses the bus without testing it.
    subscribeBraceWork(bus);
}

} // namespace fendral::app
