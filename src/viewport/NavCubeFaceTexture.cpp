/*
 * Paints a face picture with Qt and hands it to VTK as a texture. makeFaceTexture creates a square
 * image, paintFaceTexture fills it from back to front with the label sized by
 * fitFaceLabelPixelSize, and the pixels are then converted, flipped and copied. Most measures are
 * fractions of the image width, so the picture scales with it. Fonts need a running
 * QGuiApplication.
 */
#include "viewport/NavCubeFaceTexture.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <vtkImageData.h>
#include <vtkTexture.h>

#include <algorithm>
#include <cstring>

namespace fendral::viewport {

namespace {

QColor toColour(const Rgba8& c)
{
    return QColor(c.r, c.g, c.b, c.a);
}

QFont faceLabelFont(int pixelSize)
{
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Black);
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

int fitFaceLabelPixelSize(const QString& label, int w)
{
    const double inset = w - 2.0 * 0.04 * w;
    int size = int(0.55 * w);
    // For w 256 the inset side is 235.52, so the search starts at 140 and accepts a text up to
    // 183.7 wide with capitals up to 117.8 high. If it gets down to 12 it ends without a test, so
    // a long label may still be wider.
    while (size > 12) {
        const QFontMetricsF metrics(faceLabelFont(size));
        if (metrics.horizontalAdvance(label) <= 0.78 * inset && metrics.capHeight() <= 0.5 * inset) {
            break;
        }
        size -= 2;
    }
    return size;
}

void paintFaceTexture(QImage& image, const QString& label, const FaceTextureStyle& style)
{
    // The width serves for both axes, so the image must be square.
    const double w = image.width();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);

    QRadialGradient background(QPointF(0.5 * w, 0.42 * w), 0.75 * w);
    background.setColorAt(0.0, toColour(style.gradientInner));
    background.setColorAt(1.0, toColour(style.gradientOuter));
    painter.fillRect(QRectF(0.0, 0.0, w, w), background);

    const QRectF inset(0.04 * w, 0.04 * w, w - 0.08 * w, w - 0.08 * w);
    QPen border(toColour(style.border));
    border.setStyle(Qt::SolidLine);
    // The lower limit keeps the line visible on small images: 256 gives 1.536, anything under 167
    // gives 1.
    border.setWidthF(std::max(0.006 * w, 1.0));
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(inset, 0.06 * w, 0.06 * w);

    const double barWidth = 0.3 * w;
    const QRectF bar((w - barWidth) / 2.0, 0.72 * w, barWidth, std::max(0.012 * w, 2.0));
    QLinearGradient barGradient(bar.topLeft(), bar.topRight());
    QColor transparentAccent = toColour(style.accentBar);
    // The ends use the accent colour itself at alpha 0, so the bar fades out without shifting its
    // hue.
    transparentAccent.setAlpha(0);
    barGradient.setColorAt(0.0, transparentAccent);
    barGradient.setColorAt(0.5, toColour(style.accentBar));
    barGradient.setColorAt(1.0, transparentAccent);
    painter.fillRect(bar, barGradient);

    if (style.drawCornerDot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(toColour(style.cornerDot));
        painter.drawEllipse(QPointF(0.88 * w, 0.12 * w), 0.018 * w, 0.018 * w);
    }

    painter.setFont(faceLabelFont(fitFaceLabelPixelSize(label, int(w))));
    QColor shadow = toColour(style.text);
    shadow.setAlphaF(shadow.alphaF() * 0.18);
    painter.setPen(shadow);
    // The shadow goes first and 0.01 w lower, 2.56 pixels at 256, so the label drawn next covers
    // all but its rim.
    painter.drawText(QRectF(0.0, 0.01 * w, w, w), Qt::AlignCenter, label);
    painter.setPen(toColour(style.text));
    painter.drawText(QRectF(0.0, 0.0, w, w), Qt::AlignCenter, label);
}

vtkSmartPointer<vtkTexture> makeFaceTexture(const QString& label, const FaceTextureStyle& style, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    paintFaceTexture(image, label, style);
    // QImage starts at the top row and VTK at the bottom one, hence the vertical flip. RGBA8888
    // fixes the byte order that the four-component scalars below expect.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888).mirrored(false, true);

    auto pixels = vtkSmartPointer<vtkImageData>::New();
    pixels->SetDimensions(size, size, 1);
    pixels->AllocateScalars(VTK_UNSIGNED_CHAR, 4);
    auto* target = static_cast<unsigned char*>(pixels->GetScalarPointer());
    for (int row = 0; row < size; ++row) {
        std::memcpy(target + std::size_t(row) * size * 4, rgba.constScanLine(row), std::size_t(size) * 4);
    }

    auto texture = vtkSmartPointer<vtkTexture>::New();
    texture->SetInputData(pixels);
    texture->InterpolateOn();
    texture->RepeatOff();
    // Keeps interpolation at the border from mixing in pixels of the opposite side.
    texture->EdgeClampOn();
    return texture;
}

} // namespace fendral::viewport
