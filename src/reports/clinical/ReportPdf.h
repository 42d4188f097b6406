#pragma once

#include <QImage>
#include <QString>

// Printing a self-contained report HTML document (styles inline, pictures as data URIs) to an
// A4 PDF on an off-screen web page, and the small building blocks every report builder shares.
//
// The print page runs without JavaScript, and a request interceptor lets it load nothing but
// the document itself and data URIs: no other file, no network. The PDF is printed to a
// temporary file beside the target and renamed into place, so a failed or timed-out print
// never leaves a truncated file over a good one. renderHtmlToPdf must run on the GUI thread; it
// blocks its caller in a nested event loop whose timer, page and flags live only for the call.
namespace fendral::reports::report {

// Failure texts are UI texts ("report_pdf_err_*") in the current UI language. error may be null.
bool renderHtmlToPdf(const QString& html, const QString& pdfPath, QString* error);
// The same after inserting the training watermark when the workspace is a training case.
bool writeReportPdf(const QString& html, const QString& pdfPath, QString* error);

// 30 s plus 10 s for every whole MiB of the UTF-8 document.
int pdfTimeoutMs(qint64 utf8Bytes);
QString pdfTimeoutMessage(int timeoutMs);
// The watermark block inserted before the last "</body>" (any case), or appended.
QString insertTrainingWatermark(const QString& html, const QString& title, const QString& subtitle);

QString fileDataUri(const QString& path);
QString imageDataUri(const QImage& image);
QString htmlEscape(const QString& text);
QString baseCss();
QString logoDataUri();
QString loadLogoDataUri();
// The logo picture with its light background made transparent, cropped and centred on 256 x 256.
QImage prepareLogoImage(const QImage& source);
// Deletes "fendral_report_*.html" files of the temporary folder modified over an hour ago.
void removeStaleTempHtml();

} // namespace fendral::reports::report
