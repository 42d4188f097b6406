import QtQuick
import FendralTheme
import FendralLang

// The cloud model picker: the button opens a dialog of three files, a row is chosen, the
// model is picked and reported loaded.
DemoStage {
    id: demo
    sceneCount: 4
    sceneMs: 1500
    caption: Lang.t(["tut_demo_cloud_pick_first", "tut_demo_cloud_one_selected", "tut_demo_cloud_pick_model",
                     "tut_demo_cloud_loaded"][scene])
    Rectangle {
        x: 12
        y: 10
        width: 256
        height: 134
        radius: 6
        color: Colors.cardBackground
        border.color: Colors.border
        Column {
            x: 8
            y: 6
            spacing: 4
            Text {
                text: Lang.t("tut_demo_cloud_title")
                font.pixelSize: 12
                font.bold: true
                color: Colors.textPrimary
            }
            Row {
                spacing: 8
                Text { width: 150; text: Lang.t("tut_demo_cloud_col_file"); font.pixelSize: 10; color: Colors.textSecondary }
                Text { width: 80; text: Lang.t("tut_demo_cloud_col_date"); font.pixelSize: 10; color: Colors.textSecondary }
            }
            Repeater {
                model: ["scan_0412.stl", "scan_0419.stl", "scan_0502.stl"]
                Rectangle {
                    width: 240
                    height: 18
                    radius: 3
                    color: demo.scene >= 1 && index === 1 ? Colors.primary : "transparent"
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 4
                        spacing: 8
                        Text { width: 146; text: modelData; font.pixelSize: 10; color: Colors.textPrimary }
                        Text { width: 80; text: "2026-0" + (4 + index) + "-1" + index; font.pixelSize: 10; color: Colors.textPrimary }
                    }
                }
            }
            Text {
                text: demo.scene === 0 ? Lang.t("tut_demo_cloud_no_file") : Lang.t("tut_demo_cloud_one_selected")
                font.pixelSize: 10
                color: Colors.textSecondary
            }
        }
        Rectangle {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 8
            width: 64
            height: 20
            radius: 10
            color: Colors.primary
            opacity: demo.scene >= 1 ? 1 : 0.4
            Text {
                anchors.centerIn: parent
                text: Lang.t("tut_demo_cloud_select")
                font.pixelSize: 10
                color: "#ffffff"
            }
        }
    }
    CursorIndicator {
        x: demo.scene === 0 ? demo.lerp(230, 120, demo.progress) : (demo.scene === 1 ? 120 : 236)
        y: demo.scene === 0 ? demo.lerp(140, 66, demo.progress) : (demo.scene === 1 ? 66 : 126)
        pressed: (demo.scene === 1 || demo.scene === 2) && demo.progress < 0.3
    }
}
