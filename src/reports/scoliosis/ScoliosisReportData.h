#pragma once

#include "reports/clinical/ReportTexts.h"
#include "ui/CranialPatientDemographics.h"

#include <QImage>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The brace report's own copy of the scoliosis workflow: what the report prints of the trunk
// analysis, the clinical record, the brace design, the built shell, the manufacturing plan and
// the patient's visits. The report layer sees no torso or tool type; the application fills
// these records from its workflow snapshot. Plain copyable values; lengths in millimetres,
// angles in degrees, texts UTF-8. Vertebra levels: 0 C7, 1-12 T1-T12, 13-17 L1-L5, 18 S1.
namespace fendral::reports::scoliosisreport {

using cranialreport::Lang;
using Point3 = std::array<double, 3>; // x to the patient's right, y to the front, z up
using Point2 = std::array<double, 2>;

struct CurveMeasure {
    double cobb = 0.0; // NaN when it could not be measured
    std::int32_t upperLevel = 0;
    std::int32_t lowerLevel = 0;
    std::int32_t apexLevel = 0;
    bool convexRight = true;
    std::uint8_t source = 0; // 0 no curve, 1 surface, 2 radiograph
    double surfaceCobb = 0.0; // the surface estimate kept beside a radiograph value
};

struct CurveAnalysis {
    CurveMeasure proximalThoracic;
    CurveMeasure mainThoracic;
    CurveMeasure thoracolumbar;
    double kyphosis = 0.0;
    double lordosis = 0.0;
    double coronalBalance = 0.0; // C7 offset from the CSVL, signed
    double sva = 0.0; // signed
    double maxAtr = 0.0;
    double ribHump = 0.0;
    std::uint8_t lenkeType = 0; // 1-6, other values not classified
    std::uint8_t lumbarModifier = 0; // 0 A, 1 B, 2 C
    std::uint8_t sagittalModifier = 1; // 0 minus, 1 N, 2 plus
    std::uint8_t rigoType = 0; // 0-8: A1 A2 A3 B1 B2 C1 C2 E1 E2
    bool rigoD = false;
    bool radiographUsed = false;

    // The curve with the largest Cobb angle; ties go to MT, then TL/L (PT only when strictly
    // larger than both). A curve without a number loses to every measured one.
    const CurveMeasure& largestCurve() const;
};

struct ClinicalData {
    double age = 0.0; // years
    std::int32_t risser = -1; // -1 not given
    std::int32_t sanders = 0; // 0 not given
    std::int32_t rigoOverride = -1; // -1 no clinician's choice
};

struct BracingIndication {
    // 0 none, 1 observation, 2 consider bracing, 3 bracing indicated, 4 borderline, 5 surgical
    std::uint8_t suggestion = 0;
    double mainCobb = 0.0;
    bool growing = false;
    // SRS criteria: 1 met, 2 not met, anything else unknown.
    std::uint8_t ageCriterion = 0;
    std::uint8_t risserCriterion = 0;
    std::uint8_t cobbCriterion = 0;
    std::uint8_t priorTreatmentCriterion = 0;
    std::uint8_t menarcheCriterion = 0;

    // Age, Risser, Cobb and prior treatment met, menarche not "not met" (unknown for a boy).
    bool allCriteriaMet() const;
};

struct BracePad {
    std::string name; // "scp_pad_..." for the template pads, else the user's name
    std::uint8_t kind = 0; // 0 pressure, 1 counter support, 2 expansion room, 3 relief
    double angle = 0.0; // around the trunk: 0 patient's right, 90 front
    double width = 0.0;
    double height = 0.0;
    double depth = 0.0; // negative toward the trunk
    bool enabled = true;
};

struct BraceDesign {
    std::uint8_t paradigm = 0; // 0 Rigo-Chêneau, 1 Boston, 2 custom TLSO
    std::uint8_t wearMode = 0; // 1 night-time, otherwise full-time
    struct Correction {
        double thoracicShift = 0.0, thoracicDerotation = 0.0, lumbarShift = 0.0, lumbarDerotation = 0.0;
        double sagittalThoracic = 0.0, pelvisShift = 0.0;
        bool lockPelvis = false;
    } correction;
    std::vector<BracePad> pads;
    struct Trim {
        double axillaLeft = 0.0, axillaRight = 0.0, xiphoid = 0.0, scapula = 0.0, pubis = 0.0, sacrum = 0.0,
               iliacCrest = 0.0;
        bool trochanterExtLeft = false, trochanterExtRight = false;
        double flare = 0.0, flareBand = 0.0;
    } trim;
    struct Opening {
        std::uint8_t type = 0; // 0 none, 1 anterior, 2 posterior
        double gap = 0.0;
    } opening;
    struct Straps {
        std::int32_t count = 0;
        double slotLength = 0.0, slotWidth = 0.0;
    } straps;
    struct Perforation {
        std::uint8_t pattern = 0; // 0 none, 1 hexagonal, 2 vertical slots
        double diameter = 0.0;
    } perforation;
    struct Emboss {
        bool enabled = false;
        std::string text;
        double letterHeight = 0.0;
    } emboss;
    struct Shell {
        double wall = 0.0, edgeWall = 0.0;
        std::uint8_t material = 0; // 0 PP, 1 PE, 2 PA12, 3 PA11, 4 PETG
        std::uint8_t method = 0; // 0 thermoforming, 1 SLS, 2 MJF, 3 FFF printing
    } shell;
    struct MouldBlock {
        double width = 0.0, depth = 0.0, height = 0.0, margin = 0.0, allowance = 0.0;
        std::uint8_t foam = 0; // 1 EPS, otherwise polyurethane
    } mouldBlock;
    struct Appearance {
        std::array<std::int32_t, 3> rgb{0, 0, 0};
        std::string pattern;
    } appearance;
};

struct ValidationCheck {
    std::string code;
    std::uint8_t severity = 0; // 0 ok, 1 info, 2 warning, 3 error
    std::string messageKey; // a key of the UI translation table
    std::vector<std::string> args;
};

struct TorsoLandmarks {
    Point3 c7{};
    std::vector<Point3> thoracic; // T1 first
    std::vector<Point3> lumbar; // L1 first
    Point3 sacrum{};

    // The point of a vertebra level when the lists hold it: C7, T1-T12, L1-L5, S1.
    const Point3* labelledPoint(int level) const;
};

struct ReportView {
    std::string id; // "front", "back", "right", "left", "pressure_back", "pressure_front"
    std::string label; // may be empty
    QImage image;
};

struct VisitRecord {
    std::string id; // the visit folder name
    std::string date; // ISO 8601 date and time
    std::string note;
    double mtCobb = 0.0, tlCobb = 0.0, atr = 0.0, ribHump = 0.0;
    bool radiograph = false;
    std::int32_t risser = -1;
};

struct ScoliosisReportData {
    bool scanLoaded = false;
    CurveAnalysis analysis;
    ClinicalData clinical;
    BracingIndication indication;
    BraceDesign design;
    std::vector<double> padHeights; // height of each pad centre, by pad index
    double surfaceArea = 0.0; // cm²
    double weight = 0.0; // g
    double braceHeight = 0.0;
    double maxCircumference = 0.0;
    bool watertight = false;
    std::int64_t shellTriangleCount = 0; // the built shell's own triangles
    // The thinnest wall the shell check accepts; NaN when no check ran.
    double minimumWall = std::nan("");
    std::vector<ValidationCheck> checks;
    TorsoLandmarks landmarks;
    double pelvicObliquity = 0.0, trunkTilt = 0.0;
    bool aligned = false, analysed = false, designValid = false, shellBuilt = false, shellCurrent = false;
    double maxPressure = 0.0, maxRelief = 0.0;
    std::int32_t perforationHoles = 0, strapSlots = 0;
    double perforationOpenFraction = 0.0; // 0-1
    std::vector<double> strapHeights;
    std::int32_t sectionLevel = 8;
    // The trunk's outline at the apex and every piece of the brace's cut there (an opening,
    // a slot or a hole at that height divides it).
    std::vector<Point2> sectionScan;
    std::vector<std::vector<Point2>> sectionBrace;
    // Pressure map: columns cover -180..180 degrees around the trunk axis (0 right, 90 front),
    // rows bottom to top, row by row; brace-minus-scan offsets (negative = pressure), NaN = none.
    bool mapValid = false;
    std::int32_t mapColumns = 0, mapRows = 0;
    std::vector<float> mapValues;
    std::int64_t pointCount = 0, triangleCount = 0; // the trunk scan's
    double meshHeight = 0.0;
    std::string scanName;
    std::vector<ReportView> views;
    bool mouldPlanValid = false;
    std::array<double, 3> mouldSize{}, stockSize{}; // width, depth, height
    bool stockFitsBlock = false;
    std::int32_t blockLayers = 0;
    double mouldVolume = 0.0, stockVolume = 0.0, wastePercent = 0.0, foamMass = 0.0; // cm³, cm³, %, kg
    bool sheetValid = false;
    double sheetThickness = 0.0, sheetWidth = 0.0, sheetHeight = 0.0;
    std::int32_t ovenMinC = 0, ovenMaxC = 0, ovenMinutes = 0;
    std::vector<VisitRecord> visits;
    bool volumesValid = false;
};

struct ScoliosisReportInput {
    std::shared_ptr<const ScoliosisReportData> data; // may be empty
    ui::CranialPatientDemographics patient;
    Lang lang = Lang::Turkish;
};

// "C7" for 0 and below, "T1"-"T12", "L1"-"L5", "S1" for 18 and above.
QString vertebraLevelName(int level);

} // namespace fendral::reports::scoliosisreport
