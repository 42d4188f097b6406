#pragma once

#include <QString>

namespace fendral::app {

// Where the scoliosis workspace's file dialogs (brace, mould, report, design file) start: the
// folder the user last chose in any of them, else the documents folder the other open and save
// dialogs start in. One per bound workspace; GUI thread only.
class ScoliosisSaveFolder {
public:
    // fileName inside the start folder (fileName alone when there is no documents folder).
    QString startPathFor(const QString& fileName) const;
    // The start folder itself, ending in a separator (empty when there is none).
    QString startFolder() const;
    // Remembers the folder of a chosen file; an empty path (a cancelled dialog) changes nothing.
    void remember(const QString& chosenPath);

private:
    QString last_;
};

} // namespace fendral::app
