#pragma once

#include "torso/analysis/ClinicalData.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fendral::scoliosis {

// The scoliosis brace design record and its defaults: the design every new design,
// template and visit starts from. Plain copyable values (a copy owns its own pads and
// texts). Lengths are millimetres, angles degrees; texts are UTF-8.

// An angle in degrees wrapped into (-180, 180]; 0 for a value that is not finite.
double wrapTorsoAngle(double degrees);

struct BracePad {
    std::string name; // a "scp_" translation key or free text
    std::uint8_t kind = 0; // 0 pressure, 1 counter, 2 expansion, 3 relief
    std::uint8_t group = 1; // 0 neutral, 1 thoracic, 2 lumbar
    std::uint8_t anchor = 0; // height reference; 8 = vertebra level
    std::int32_t level = 8; // vertebra level used by anchor 8
    double offsetZ = 0.0;
    double angle = -40.0;
    double width = 100.0;
    double height = 80.0;
    double depth = -10.0; // negative presses into the body
    double tilt = 0.0;
    double plateau = 0.35; // 0 to 0.9
    bool enabled = true;

    // Normalised distance of a surface position (angle in degrees about the torso axis,
    // height z, distance from the axis) from the pad centred at centreHeight: below 1 inside
    // its ellipse. Width and height count as at least 2 mm.
    static double ellipseDistance(const BracePad& pad, double centreHeight, double angleDeg, double z, double radius);
};

struct BraceCorrection {
    double thoracicShift = 10.0;
    double thoracicDerotation = 6.0;
    double lumbarShift = 6.0;
    double lumbarDerotation = 4.0;
    double sagittalThoracic = 0.0;
    double pelvisShift = 0.0;
    bool lockPelvis = true;
};

// Eight values for the sectors centred at 0, 45, ..., 315 degrees.
using SectorTable = std::array<double, 8>;

struct BraceTrim {
    double axillaRight = 25.0;
    double axillaLeft = 25.0;
    double xiphoid = 15.0;
    double scapula = 15.0;
    double pubis = 15.0;
    double sacrum = 0.0;
    double iliacCrest = 10.0;
    double trochanter = 10.0;
    bool trochanterExtLeft = false;
    bool trochanterExtRight = false;
    SectorTable upperOffsets{};
    SectorTable lowerOffsets{};
    double flare = 15.0;
    double flareBand = 20.0;
};

struct BraceOpening {
    std::uint8_t type = 1; // 0 none, 1 anterior, 2 posterior
    double gap = 8.0;
    double angleOffset = 0.0; // positive moves the opening towards the patient's left

    // Centre of the opening in degrees, in (-180, 180]: -90 - angleOffset when posterior,
    // otherwise 90 + angleOffset.
    static double centerAngleDeg(const BraceOpening& opening);
    // Arc length (mm) from the nearer opening edge at a radius, negative inside the gap;
    // 1,000,000 without an opening.
    static double edgeDistance(const BraceOpening& opening, double angleDeg, double radius);
};

struct BraceStraps {
    std::int32_t count = 3;
    double slotLength = 30.0;
    double slotWidth = 5.0;
    double edgeDistance = 22.0;
    std::array<double, 5> offsets{};
};

struct BracePerforation {
    std::uint8_t pattern = 0; // 0 none, 1 hexagonal, 2 vertical slots
    double diameter = 10.0;
    double slotLength = 24.0;
    double spacing = 22.0;
    double edgeMargin = 18.0;
    double padKeepOut = 10.0;
    bool allowInExpansions = true;
};

struct BraceEmboss {
    bool enabled = false;
    std::string text;
    double letterHeight = 12.0;
    double relief = 1.2;
    double angle = 125.0;
    double offsetZ = 60.0;
};

struct BraceShell {
    double wall = 3.5;
    double edgeWall = 2.5;
    double edgeFalloff = 25.0;
    std::uint8_t material = 0; // 0 PP, 1 PE, 2 PA12, 3 PA11, 4 PETG
    std::uint8_t method = 0; // 0 thermoforming, 1 SLS, 2 MJF, 3 FFF
};

struct MouldBlock {
    double width = 450.0;
    double depth = 350.0;
    double height = 600.0;
    double margin = 40.0;
    double allowance = 6.0;
    std::uint8_t foam = 0; // 0 polyurethane, 1 EPS
};

struct BraceAppearance {
    std::array<std::int32_t, 3> rgb{74, 144, 226};
    std::string pattern;
};

struct BraceDesign {
    std::int32_t version = 2;
    std::string templateId;
    std::uint8_t paradigm = 0;
    std::uint8_t wearMode = 0;
    BraceCorrection correction;
    std::vector<BracePad> pads;
    BraceTrim trim;
    BraceOpening opening;
    BraceStraps straps;
    BracePerforation perforation;
    BraceEmboss emboss;
    BraceShell shell;
    MouldBlock mouldBlock;
    BraceAppearance appearance;
    // False stands for "no design yet".
    bool valid = false;

    // Equal exactly when the JSON forms are equal (braceDesignToJson): every field takes
    // part and doubles compare exactly.
    friend bool operator==(const BraceDesign& a, const BraceDesign& b);
    friend bool operator!=(const BraceDesign& a, const BraceDesign& b) { return !(a == b); }
};

} // namespace fendral::scoliosis
