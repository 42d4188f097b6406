#pragma once

// The report pre-check: a modal list of the findings of the report checks, each with its fix
// button, re-checked after every fix. As a gate before a report (mode 0) it shows only when a
// warning exists and answers whether the user chose to create the report; as a review (mode 1)
// it always shows and only closes. GUI thread only; runs its own modal event loop.

#include "reports/cranial/ReportPreflight.h"

#include <functional>

class QWidget;

namespace fendral::reports::cranialreport {

class CranialReportPreflightDialog {
public:
    static constexpr int kGate = 0;
    static constexpr int kReview = 1;
    // What a fix answers: kLeave closes the pre-check (the fix needs the user elsewhere); any
    // other value re-checks and redraws.
    static constexpr int kLeave = 1;

    using Collect = std::function<QList<preflight::Issue>()>;
    using Fix = std::function<int(const preflight::Issue&)>;

    // True only in mode 0 when the user chose to create the report (or nothing needed a look).
    // Without collect the list is empty; without fix no fix buttons are shown.
    static bool run(QWidget* parent, int mode, const Collect& collect, const Fix& fix, bool dark);
};

} // namespace fendral::reports::cranialreport
