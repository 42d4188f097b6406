import QtQuick

// The face marker demo pointing at the orbitale.
FaceMarkerDemo {
    markerKind: "Orbitale"
}
