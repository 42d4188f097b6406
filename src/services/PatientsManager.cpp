/*
 * Supplies default versions of two registry operations on top of the simpler virtual ones, so a
 * subclass gets them without extra requests of its own design. One trims the answer of a full
 * search; the other fans out one look-up per patient and gathers the answers in shared state.
 */
#include "services/PatientsManager.h"

#include <memory>

namespace fendral::services {

void PatientsManager::searchPatientsLimited(const std::string& query, int limit, PatientsCallback callback)
{
    searchPatients(query, [limit, callback = std::move(callback)](const std::vector<Patient>& patients) {
        if (!callback)
            return;
        // The sign is tested first, as a negative limit cast to size_t would become huge.
        if (limit <= 0 || patients.size() <= std::size_t(limit)) {
            callback(patients);
            return;
        }
        callback(std::vector<Patient>(patients.begin(), patients.begin() + limit));
    });
}

void PatientsManager::getPatientDiseaseDisplayNamesBatch(const std::vector<std::string>& patientIds,
                                                         NamesByPatientCallback callback)
{
    if (patientIds.empty()) {
        if (callback)
            callback({});
        return;
    }
    struct BatchState {
        std::map<std::string, std::vector<std::string>> namesById;
        std::size_t remaining = 0;
        NamesByPatientCallback done;
    };
    // Shared by the look-up callbacks, which keep it alive after this method returns.
    auto state = std::make_shared<BatchState>();
    // Set before the loop, since a look-up may answer before the next one starts and would
    // otherwise finish the batch early.
    state->remaining = patientIds.size();
    state->done = std::move(callback);
    for (const std::string& id : patientIds) {
        auto answered = std::make_shared<bool>(false);
        getPatientDiseaseDisplayNames(id, [state, id, answered](const std::vector<std::string>& names) {
            // A look-up that answers twice must not complete the batch for another one.
            if (*answered)
                return;
            *answered = true;
            if (!names.empty())
                state->namesById[id] = names;
            if (--state->remaining == 0 && state->done)
                state->done(state->namesById);
        });
    }
}

} // namespace fendral::services
