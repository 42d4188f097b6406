#pragma once

#include "viewport/NavCubeGeometry.h"

#include <QImage>
#include <QString>

#include <vtkSmartPointer.h>

class vtkTexture;

// The picture on a face of the orientation cube: a radial gradient, a rounded border, an
// accent bar, a corner dot and the face's label, drawn once per colour scheme and language.

namespace fendral::viewport {

// The label's pixel size on a face of width w: from 0.55 w down in steps of 2 while the
// label is wider than 0.78 of the inset square or its cap height above half of it,
// never below 12.
int fitFaceLabelPixelSize(const QString& label, int w);

void paintFaceTexture(QImage& image, const QString& label, const FaceTextureStyle& style);

vtkSmartPointer<vtkTexture> makeFaceTexture(const QString& label, const FaceTextureStyle& style, int size = 256);

} // namespace fendral::viewport
