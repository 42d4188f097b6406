#pragma once

#include <memory>
#include <string>

namespace fendral::workspace {

// How a freshly imported scan is oriented for a product: the head products keep the
// scanned orientation; the lower extremity turns to its principal axes with its wider end
// up; every other product turns to its principal axes.
class IImportAlignmentStrategy {
public:
    virtual ~IImportAlignmentStrategy() = default;

    virtual bool alignsOnImport() const = 0;
    // "PCA", "PCA+WiderEndUp" or "PreserveOrientation".
    virtual std::string name() const = 0;
    virtual bool widerEndUp() const = 0;
};

class PcaImportAlignmentStrategy : public IImportAlignmentStrategy {
public:
    bool alignsOnImport() const override { return true; }
    std::string name() const override { return "PCA"; }
    bool widerEndUp() const override { return false; }
};

class LeImportAlignmentStrategy : public IImportAlignmentStrategy {
public:
    bool alignsOnImport() const override { return true; }
    std::string name() const override { return "PCA+WiderEndUp"; }
    bool widerEndUp() const override { return true; }
};

class PreserveOrientationImportAlignmentStrategy : public IImportAlignmentStrategy {
public:
    bool alignsOnImport() const override { return false; }
    std::string name() const override { return "PreserveOrientation"; }
    bool widerEndUp() const override { return false; }
};

// Chosen by the product name (UTF-8) without regard to letter case; never null.
std::unique_ptr<IImportAlignmentStrategy> createImportAlignmentStrategy(const std::string& productName);

} // namespace fendral::workspace
