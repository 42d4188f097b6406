#pragma once

#include <vtkSmartPointer.h>

#include <string>

class vtkProp;

namespace fendral::mesh {

// Something carried by a mesh and shown with it: the text labels of constriction rings.
// The ring store calls subscribeEvents right after it hangs the attachment on a ring.
class Attachment {
public:
    virtual ~Attachment() = default;

    virtual void update() { }
    virtual void subscribeEvents() = 0;
    virtual vtkSmartPointer<vtkProp> prop() const = 0;
    virtual std::string name() const { return attachmentName; }

protected:
    std::string attachmentName;
};

} // namespace fendral::mesh
