#include "app/EventLogAdapter.h"

#include "core/events/EventBus.h"
#include "core/events/StorageEvents.h"
#include "core/logging/LogManager.h"
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "mesh/MeshEvents.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/SceneEvents.h"
#include "services/ServiceEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <QCryptographicHash>

namespace fendral::app {

namespace {

using core::logging::LogFields;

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
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(fileName), QCryptographicHash::Sha256).toHex().left(16));
}

QString fixed(double value)
{
    return QString::asprintf("%f", value);
}

} // namespace

void subscribeEventLog(core::EventBus* bus)
{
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
        logEvent("tool_changed", {{QStringLiteral("tool"), core::toolTypeName(event.toolId)}});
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
}

} // namespace fendral::app
