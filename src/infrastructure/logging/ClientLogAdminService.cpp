#include "infrastructure/logging/ClientLogAdminService.h"

namespace fendral::diagnostics {

ClientLogAdminService::ClientLogAdminService(Config config, QObject* parent, QNetworkAccessManager* networkManager)
    : QObject(parent)
    , config_(std::move(config))
    , networkManager_(networkManager)
{
    qRegisterMetaType<Result>();
}

void ClientLogAdminService::checkAdmin()
{
    QMetaObject::invokeMethod(
        this, [this]() { emit adminChecked(false); }, Qt::QueuedConnection);
}

void ClientLogAdminService::download(const QString& /*deviceFilter*/, int /*days*/, const QString& targetFolder)
{
    Result result;
    result.folder = targetFolder;
    result.error = QStringLiteral("not_admin");
    QMetaObject::invokeMethod(
        this, [this, result]() { emit finished(result); }, Qt::QueuedConnection);
}

void ClientLogAdminService::resetSession()
{ }

} // namespace fendral::diagnostics
