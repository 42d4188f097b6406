#pragma once

#include "tools/helmet/DesignSession.h"

#include <functional>
#include <memory>
#include <string>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::tools::helmet {

// The decisions of the helmet's last step over its design session: which measurement
// "Measure and check" asks for, who may approve the design or confirm the sutures (the user
// signed in at that moment, recorded with it), and whether the report may be printed.
// Refusals come back as translation keys; a refused change leaves the session as it was.
// GUI thread only; the design and the bus outlive the handler.
class HelmetValidateHandler {
public:
    using Signer = std::function<session::ClinicalSigner()>;

    HelmetValidateHandler(std::shared_ptr<session::DesignSession> design, core::EventBus* bus, Signer signer);

    // The rail measurement while the target is committed and no pipeline stage exists, else
    // the fit validation numbered fitRequestId.
    void requestMeasurement(const std::string& fitRequestId);
    // Empty when the approval changed (announced when it differs from before) or stood;
    // the key of the reason otherwise.
    std::string changeApproval(bool approved, const std::string& note);
    // Empty when the confirmation was recorded (and the design's status announced).
    std::string changeSutureConfirmation(bool confirmed);
    // Empty when the design's report may be printed: it has a target.
    std::string reportRefusal() const;
    // Who is signed in now; nobody without a signer.
    session::ClinicalSigner signedIn() const;

private:
    std::shared_ptr<session::DesignSession> design_;
    core::EventBus* bus_;
    Signer signer_;
};

} // namespace fendral::tools::helmet
