#pragma once

namespace fendral::splintFlare {

// One rim piece to flare: a whole ring of the shell's border or the arc of it between two
// ring vertices. Angles in degrees, depths in millimetres, colour components 0 to 1.
struct FlareSegment {
    int segmentId = -1;
    int ringIndex = -1;
    long long startVertexInRing = -1; // -1: not set
    long long endVertexInRing = -1; // -1: not set
    bool arcShortWay = true;
    double angleDeg = 15.0;
    double offsetMm = 8.0;
    double colorR = 1.0;
    double colorG = 1.0;
    double colorB = 1.0;

    bool isArc() const { return startVertexInRing >= 0 && endVertexInRing >= 0; }
};

} // namespace fendral::splintFlare
