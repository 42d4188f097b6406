#include "reports/clinical/ReportPdf.h"

#include "core/i18n/Lang.h"
#include "tutorial/TrainingCaseRegistry.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QTemporaryFile>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace fendral::reports::report {

namespace {

constexpr qint64 kMebibyte = 1048576;

// Lets the print page load its own document and data URIs, nothing else.
class DocumentOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    explicit DocumentOnlyInterceptor(QUrl document)
        : document_(std::move(document))
    { }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        if (url.scheme() == QLatin1String("data") || url == document_)
            return;
        info.block(true);
    }

private:
    QUrl document_;
};

void lockDownPage(QWebEngineSettings* settings)
{
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);
}

QPageLayout reportPageLayout()
{
    QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 12),
                       QPageLayout::Millimeter, QMarginsF(0, 0, 0, 0));
    return layout;
}

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// Replaces target by source in one step (POSIX rename), so readers see the old or the new file.
bool moveIntoPlace(const QString& source, const QString& target)
{
    return std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0;
}

QString watermarkBlock(const QString& title, const QString& subtitle)
{
    return QStringLiteral(
               "<div style=\"position:fixed;left:0;right:0;top:38%;text-align:center;transform:rotate(-28deg);"
               "color:rgba(220,38,38,0.17);z-index:9999;pointer-events:none;font-family:Arial,Helvetica,sans-serif;\">"
               "<div style=\"font-size:110px;font-weight:800;letter-spacing:8px;\">%1</div>"
               "<div style=\"font-size:26px;font-weight:700;\">%2</div></div>")
        .arg(title, subtitle);
}

QString escapeWithoutApostrophe(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    escaped.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    escaped.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return escaped;
}

bool isLightBackground(int lo, int hi, int sum)
{
    return (lo >= 235 && hi - lo <= 40) || sum >= 720;
}

} // namespace

int pdfTimeoutMs(qint64 utf8Bytes)
{
    return static_cast<int>(30000 + 10000 * (std::max<qint64>(utf8Bytes, 0) / kMebibyte));
}

QString pdfTimeoutMessage(int timeoutMs)
{
    return core::Lang::s("report_pdf_err_timeout").arg(timeoutMs / 1000);
}

QString insertTrainingWatermark(const QString& html, const QString& title, const QString& subtitle)
{
    const QString block = watermarkBlock(escapeWithoutApostrophe(title), escapeWithoutApostrophe(subtitle));
    QString marked = html;
    const qsizetype at = marked.lastIndexOf(QLatin1String("</body>"), -1, Qt::CaseInsensitive);
    if (at < 0)
        return marked + block;
    return marked.insert(at, block);
}

bool renderHtmlToPdf(const QString& html, const QString& pdfPath, QString* error)
{
    removeStaleTempHtml();
    QTemporaryFile htmlFile(QDir::tempPath() + QStringLiteral("/fendral_report_XXXXXX.html"));
    htmlFile.setAutoRemove(true);
    if (!htmlFile.open())
        return fail(error, core::Lang::s("report_pdf_err_temp_create"));
    const QByteArray bytes = html.toUtf8();
    if (htmlFile.write(bytes) != bytes.size()) {
        htmlFile.close();
        return fail(error, core::Lang::s("report_pdf_err_temp_write"));
    }
    htmlFile.close();
    const QUrl documentUrl = QUrl::fromLocalFile(htmlFile.fileName());

    const QFileInfo target(pdfPath);
    QTemporaryFile pdfFile(target.absolutePath() + QLatin1Char('/') + target.fileName() +
                           QStringLiteral(".XXXXXX.part"));
    pdfFile.setAutoRemove(true);
    if (!pdfFile.open())
        return fail(error, core::Lang::s("report_pdf_err_create").arg(pdfPath));
    pdfFile.close();
    const QString partialPdf = pdfFile.fileName();

    const int timeoutMs = pdfTimeoutMs(bytes.size());
    bool loadSucceeded = false;
    bool pdfWritten = false;
    bool timedOut = false;
    {
        QWebEngineProfile profile;
        DocumentOnlyInterceptor interceptor(documentUrl);
        profile.setUrlRequestInterceptor(&interceptor);
        QWebEnginePage page(&profile);
        lockDownPage(page.settings());
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, [&](bool ok) {
            loadSucceeded = ok;
            if (!ok) {
                loop.quit();
                return;
            }
            page.printToPdf(partialPdf, reportPageLayout());
        });
        QObject::connect(&page, &QWebEnginePage::pdfPrintingFinished, &loop, [&](const QString&, bool ok) {
            pdfWritten = ok;
            loop.quit();
        });
        timer.start(timeoutMs);
        page.load(documentUrl);
        loop.exec();
        timer.stop();
        QObject::disconnect(&page, nullptr, &loop, nullptr);
        page.triggerAction(QWebEnginePage::Stop);
    }

    if (timedOut)
        return fail(error, pdfTimeoutMessage(timeoutMs));
    if (loadSucceeded && pdfWritten && QFileInfo(partialPdf).size() > 0) {
        if (!moveIntoPlace(partialPdf, pdfPath))
            return fail(error, core::Lang::s("report_pdf_err_create").arg(pdfPath));
        pdfFile.setAutoRemove(false);
        return true;
    }
    if (loadSucceeded)
        return fail(error, core::Lang::s("report_pdf_err_create").arg(pdfPath));
    return fail(error, core::Lang::s("report_pdf_err_html_load"));
}

bool writeReportPdf(const QString& html, const QString& pdfPath, QString* error)
{
    if (!tutorial::isTrainingMode())
        return renderHtmlToPdf(html, pdfPath, error);
    return renderHtmlToPdf(
        insertTrainingWatermark(html, core::Lang::s("training_watermark"), core::Lang::s("training_watermark_sub")),
        pdfPath, error);
}

QString fileDataUri(const QString& path)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return {};
    const QString suffix = QFileInfo(path).suffix().toLower();
    QString prefix = QStringLiteral("data:image/png;base64,");
    if (suffix == QLatin1String("svg"))
        prefix = QStringLiteral("data:image/svg+xml;base64,");
    else if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        prefix = QStringLiteral("data:image/jpeg;base64,");
    return prefix + QString::fromLatin1(bytes.toBase64());
}

QString imageDataUri(const QImage& image)
{
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

QString htmlEscape(const QString& text)
{
    return escapeWithoutApostrophe(text).replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

QImage prepareLogoImage(const QImage& source)
{
    QImage picture = source.convertToFormat(QImage::Format_ARGB32);
    int minX = picture.width();
    int minY = picture.height();
    int maxX = -1;
    int maxY = -1;
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int r = qRed(row[x]);
            const int g = qGreen(row[x]);
            const int b = qBlue(row[x]);
            const int hi = std::max({r, g, b});
            const int lo = std::min({r, g, b});
            if (isLightBackground(lo, hi, r + g + b)) {
                row[x] = 0;
            } else if (lo >= 200 && hi - lo <= 55) {
                const int alpha = std::clamp(3 * (265 - lo), 0, 255);
                row[x] = alpha < 40 ? 0 : qRgba(r, g, b, alpha);
            }
            if (qAlpha(row[x]) >= 21) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    if (maxX >= 0) {
        const int left = std::max(0, minX - 4);
        const int top = std::max(0, minY - 4);
        const int right = std::min(maxX + 4, picture.width() - 1);
        const int bottom = std::min(maxY + 4, picture.height() - 1);
        picture = picture.copy(left, top, right - left + 1, bottom - top + 1);
    }
    const QImage scaled = picture.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage canvas(256, 256, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage((256 - scaled.width()) / 2, (256 - scaled.height()) / 2, scaled);
    painter.end();
    return canvas;
}

QString loadLogoDataUri()
{
    QImage picture(QStringLiteral(":/src/resources/logo.png"));
    if (picture.isNull())
        picture = QImage(QStringLiteral(":/src/resources/logo.svg"));
    if (picture.isNull()) {
        QFile svg(QStringLiteral(":/src/resources/logo.svg"));
        if (!svg.open(QIODevice::ReadOnly))
            return {};
        QByteArray bytes = svg.readAll();
        bytes.replace("class=\"cls-1\"", "fill=\"#282e69\"");
        return QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(bytes.toBase64());
    }
    return imageDataUri(prepareLogoImage(picture));
}

QString logoDataUri()
{
    static const QString logo = loadLogoDataUri();
    return logo;
}

void removeStaleTempHtml()
{
    const QDir temp(QDir::tempPath());
    const QDateTime limit = QDateTime::currentDateTime().addSecs(-3600);
    const QFileInfoList files =
        temp.entryInfoList({QStringLiteral("fendral_report_*.html")}, QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& file : files) {
        if (file.lastModified() < limit)
            QFile::remove(file.absoluteFilePath());
    }
}

} // namespace fendral::reports::report
