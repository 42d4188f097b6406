#pragma once

// A mesh written as a binary STL file with VTK's writer into a folder of its own, and read back
// by the tests' own reader (StlSolidReading.h): what a printer would get from that mesh.

#include "StlSolidReading.h"

#include <QTemporaryDir>

#include <vtkPolyData.h>
#include <vtkSTLWriter.h>

#include <string>

namespace fendral::test {

inline StlSolidCounts writtenAsStlAndReadBack(vtkPolyData* mesh)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("written.stl")).toStdString();
    vtkNew<vtkSTLWriter> writer;
    writer->SetInputData(mesh);
    writer->SetFileTypeToBinary();
    writer->SetFileName(path.c_str());
    writer->Write();
    return readStlSolid(path);
}

} // namespace fendral::test
