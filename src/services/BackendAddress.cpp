/*
 * Judges a base address by parsing alone, without resolving a name or opening a connection;
 * whatever misses both accepting branches falls through to the refusal text.
 */
#include "services/BackendAddress.h"

#include "core/i18n/Lang.h"

#include <QHostAddress>
#include <QUrl>

namespace fendral::services {

namespace {

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QString backendAddressProblem(const QString& apiBaseUrl)
{
    const QUrl url(apiBaseUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool wellFormed =
        url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment();
    if (wellFormed && scheme == QLatin1String("https")) {
        return QString();
    }
    if (wellFormed && scheme == QLatin1String("http") && isLoopbackHost(url.host())) {
        return QString();
    }
    return core::Lang::s("sys_backend_address_refused");
}

} // namespace fendral::services
