// One paint of the brace map while a pad is dragged (13 pads, trim lines, opening with strap
// rows, emboss area, level ticks, hover readout) against drawing only the map's background
// picture scaled into the same plot, at the default 420 x 460 and at the tallest 900 px map.
// Both sides paint on the calling thread, and Qt's raster engine spreads large fills and
// blits over its own pool (up to the ideal thread count); goal: one map paint at most 8 ms.
#include "torso/design/BraceMapData.h"
#include "ui/panels/scoliosis/ScoliosisBraceMapWidget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>

#include <cmath>

using namespace fendral::scoliosis;
using fendral::scoliosis::ui::ScoliosisBraceMapWidget;

namespace {

BraceMapDataPtr scanLikeMap()
{
    auto data = std::make_shared<BraceMapData>();
    data->valid = true;
    const int cols = 180, rows = 150;
    for (UnrolledGrid* g : {&data->deviation, &data->anatomy}) {
        g->columns = cols;
        g->rows = rows;
        g->zMin = 700;
        g->zMax = 1300;
        g->values.resize(std::size_t(cols * rows));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                g->values[std::size_t(r * cols + c)] =
                    (c * 7 + r * 3) % 97 == 0 ? NAN : float(12.0 * std::sin(c * 0.11) * std::cos(r * 0.07));
    }
    data->rowRadius.assign(std::size_t(rows), 150.0);
    for (int level = 0; level < kBraceMapLevelCount; ++level)
        data->levelHeights[std::size_t(level)] = 1280.0 - 28.0 * level;
    data->landmarkHeights[static_cast<int>(BraceMapLandmark::Asis)] = 780.0;
    data->baseTrim.upper = {1180, 1200, 1160, 1200, 1180, 1220, 1240, 1220};
    data->baseTrim.lower = {820, 800, 760, 800, 820, 840, 860, 840};
    return data;
}

BraceDesign thirteenPads(QVector<double>& centres)
{
    BraceDesign design;
    design.valid = true;
    design.emboss.enabled = true;
    design.emboss.text = "LUNA";
    for (int k = 0; k < 13; ++k) {
        BracePad pad;
        pad.kind = std::uint8_t(k % 4);
        pad.angle = -170.0 + 27.0 * k;
        pad.width = 60.0 + 7.0 * k;
        pad.height = 50.0 + 5.0 * k;
        pad.tilt = k % 3 == 0 ? 15.0 : 0.0;
        pad.enabled = k != 5;
        design.pads.push_back(pad);
        centres << 800.0 + 35.0 * k;
    }
    return design;
}

struct DraggedMap {
    explicit DraggedMap(QSize size)
        : map(ScoliosisBraceMapWidget::Pads, nullptr)
        , frame(size, QImage::Format_RGB32)
    {
        map.resize(size);
        map.setMapData(scanLikeMap());
        QVector<double> centres;
        map.setDesign(thirteenPads(centres), centres, {900, 1000, 1100});
        const QPointF start = map.mapToPixel(0.0, 800.0 + 35.0 * 6);
        QMouseEvent press(QEvent::MouseButtonPress, start, start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&map, &press);
        drag = start;
    }
    // One mouse move of the drag, then a paint of the whole map (on the screen the move
    // repaints only the pad's old and new places and the readout, so this is the upper bound).
    void step(int i)
    {
        const QPointF to = drag + QPointF(i % 40, -(i % 25));
        QMouseEvent move(QEvent::MouseMove, to, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&map, &move);
        map.render(&frame);
    }
    ScoliosisBraceMapWidget map;
    QImage frame;
    QPointF drag;
};

void BM_BraceMapPaintDuringDrag(benchmark::State& state)
{
    DraggedMap m(QSize(int(state.range(0)), int(state.range(1))));
    int i = 0;
    for (auto _ : state) {
        m.step(++i);
        benchmark::DoNotOptimize(m.frame.constBits());
    }
    state.counters["pads"] = double(m.map.design().pads.size());
    state.counters["threads"] = 1;
    state.counters["raster_pool"] = QThread::idealThreadCount();
}

void BM_BackgroundImageOnly(benchmark::State& state)
{
    DraggedMap m(QSize(int(state.range(0)), int(state.range(1))));
    const QImage background = m.map.backgroundImage();
    const QRectF plot = m.map.plotRect();
    for (auto _ : state) {
        QPainter painter(&m.frame);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(plot, background);
        painter.end();
        benchmark::DoNotOptimize(m.frame.constBits());
    }
    state.counters["threads"] = 1;
    state.counters["raster_pool"] = QThread::idealThreadCount();
}

BENCHMARK(BM_BraceMapPaintDuringDrag)->Args({420, 460})->Args({820, 900})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackgroundImageOnly)->Args({420, 460})->Args({820, 900})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
