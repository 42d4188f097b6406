import QtQuick
import FendralLang

// Three clusters of scan debris beside a head are lassoed and removed one by one.
DemoStage {
    id: demo
    sceneCount: 4
    sceneMs: 1200
    readonly property var clusters: [[52, 40], [228, 52], [210, 126]]
    caption: scene === 3 ? Lang.t("demo_cleanup_3_lasso_ile_temizlendi") : ""
    onDraw: function (ctx) {
        head(ctx, 140, 78, 56, 0)
        for (var i = 0; i < clusters.length; ++i) {
            if (i < scene)
                continue
            var c = clusters[i]
            for (var k = 0; k < 6; ++k)
                dot(ctx, c[0] + (k % 3) * 7 - 7, c[1] + Math.floor(k / 3) * 7 - 3, 2.5, ink)
            if (i === scene) {
                ctx.strokeStyle = accent
                ctx.lineWidth = 1.5
                ctx.setLineDash([4, 3])
                ctx.beginPath()
                ctx.arc(c[0], c[1], 18, 0, 2 * Math.PI * progress)
                ctx.stroke()
                ctx.setLineDash([])
            }
        }
    }
}
