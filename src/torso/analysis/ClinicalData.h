#pragma once

#include <cstdint>
#include <vector>

namespace fendral::scoliosis {

// One curve measured on the radiograph.
struct RadiographCurve {
    std::uint8_t region = 1; // 0 proximal thoracic, 1 main thoracic, 2 thoracolumbar/lumbar
    double cobb = 0.0;
    std::int32_t upper = 5; // end and apex vertebrae: 0 C7, 1-12 T1-T12, 13-17 L1-L5, 18 S1
    std::int32_t lower = 11;
    std::int32_t apex = 8;
    bool convexRight = true;
    // upper and lower were read off the radiograph; otherwise they only bracket the apex for
    // the design and no text names them.
    bool endsEntered = false;
};

// The clinical inputs that steer a design. Missing angles are -1.
struct ClinicalData {
    std::vector<RadiographCurve> radiographCurves;
    double kyphosis = -1.0;
    double lordosis = -1.0;
    double age = 0.0;
    std::int32_t sex = 0; // 0 unknown, 1 female, 2 male
    std::int32_t risser = -1;
    std::int32_t sanders = 0;
    std::int32_t menarche = 0; // 0 unknown, 1 not yet, 2 occurred
    std::int32_t monthsSinceMenarche = 0;
    bool previousTreatment = false;
    std::int32_t rigoOverride = -1; // -1 automatic, 0-8 A1 ... E2
};

} // namespace fendral::scoliosis
