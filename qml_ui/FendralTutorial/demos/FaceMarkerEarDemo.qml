import QtQuick

// The face marker demo pointing at the ears.
FaceMarkerDemo {
    markerKind: "Ear"
}
