/*
 * Carries the decisions of the validate step to the shared design session and tells the rest of
 * the program through the bus. Questions are answered from a fresh snapshot; changes go to the
 * session with the current signer, and a false from it becomes a translation key. Events follow
 * only after the session accepted a change, so a listener reading the session finds the new state.
 */
#include "tools/helmet/HelmetValidateHandler.h"

#include "core/events/EventBus.h"
#include "tools/helmet/HelmetPipelineEvents.h"

#include <utility>

namespace fendral::tools::helmet {

HelmetValidateHandler::HelmetValidateHandler(std::shared_ptr<session::DesignSession> design, core::EventBus* bus,
                                             Signer signer)
    : design_(std::move(design))
    , bus_(bus)
    , signer_(std::move(signer))
{ }

session::ClinicalSigner HelmetValidateHandler::signedIn() const
{
    return signer_ ? signer_() : session::ClinicalSigner{};
}

void HelmetValidateHandler::requestMeasurement(const std::string& fitRequestId)
{
    // Only the fit validation carries fitRequestId; the rail request goes out without it.
    if (design_->snapshot().onRail())
        core::publishOn(bus_, RailShellMeasureRequestedEvent{});
    else
        core::publishOn(bus_, FitValidationRequestedEvent{fitRequestId});
}

std::string HelmetValidateHandler::changeApproval(bool approved, const std::string& note)
{
    // Read before the write, or the comparison below could never see a change. Approving an
    // already approved design with a new note still reaches the session but publishes nothing.
    const bool before = design_->snapshot().approved;
    if (!design_->setOrthotistApproval(approved, note, signedIn()))
        return "hsd_validate_status_sign_in_required";
    if (approved != before)
        core::publishOn(bus_, HelmetOrthotistApprovalEvent{approved, note});
    return {};
}

std::string HelmetValidateHandler::changeSutureConfirmation(bool confirmed)
{
    if (!design_->setSutureConfirmation(confirmed, signedIn()))
        return "hsd_validate_status_sign_in_required";
    // Announced on each accepted call, even when the value is the same as before.
    core::publishOn(bus_, HelmetDesignStatusChangedEvent{});
    return {};
}

std::string HelmetValidateHandler::reportRefusal() const
{
    // Approval and suture confirmation play no part in this answer.
    return design_->snapshot().hasTarget ? std::string() : std::string("hsd_validate_report_no_design");
}

} // namespace fendral::tools::helmet
