#pragma once

// A mesh written as a binary STL file with VTK's writer into a folder of its own, and read back
// by the tests' own reader (StlSolidReading.h): what a printer would get from that mesh.

#include "StlSolidReading.h"

#include <QTemporaryDir>

#include <vtkPolyData.h>
#include <vtkSTLReader.h>
#include <vtkSTLWriter.h>
#include <vtkSmartPointer.h>

#include <string>

namespace fendral::test {

inline void writeBinaryStl(vtkPolyData* mesh, const std::string& path)
{
    vtkNew<vtkSTLWriter> writer;
    writer->SetInputData(mesh);
    writer->SetFileTypeToBinary();
    writer->SetFileName(path.c_str());
    writer->Write();
}

inline StlSolidCounts writtenAsStlAndReadBack(vtkPolyData* mesh)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("written.stl")).toStdString();
    writeBinaryStl(mesh, path);
    return readStlSolid(path);
}

// As above, and the file read by VTK's reader too (corners at one position merged): the surface
// at the floats the file stores, for the measures the tests' reader does not take.
inline StlSolidCounts writtenAsStlAndReadBack(vtkPolyData* mesh, vtkSmartPointer<vtkPolyData>& asStored)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("written.stl")).toStdString();
    writeBinaryStl(mesh, path);
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(path.c_str());
    reader->Update();
    asStored = reader->GetOutput();
    return readStlSolid(path);
}

} // namespace fendral::test
