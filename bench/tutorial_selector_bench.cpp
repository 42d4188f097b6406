// One tour target lookup (SelectorResolver::resolve) on a workspace of about 2,000 widgets
// and a QML view of 200 items, against QObject::findChild by object name for the same
// widget. Both on one thread (the GUI thread, where the overlay looks its targets up every
// 100-250 ms). Goal: resolve at most 1 ms.
#include "ui/tutorial/SelectorResolver.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QQuickWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct Workspace {
    std::unique_ptr<QWidget> root;
    QTemporaryDir qml;
};

// Ten panels, each of ten groups of twenty controls; the target is the last button.
Workspace& workspace()
{
    static Workspace made = [] {
        Workspace w;
        w.root = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(w.root.get());
        int count = 0;
        for (int panel = 0; panel < 10; ++panel) {
            auto* p = new QWidget;
            column->addWidget(p);
            for (int group = 0; group < 10; ++group) {
                auto* g = new QWidget(p);
                for (int control = 0; control < 20; ++control, ++count) {
                    auto* button = new QPushButton(QStringLiteral("b%1").arg(count), g);
                    button->setObjectName(QStringLiteral("control.%1").arg(count));
                    button->setProperty("tutorialId", QStringLiteral("id.%1").arg(count));
                }
            }
        }
        w.root->findChildren<QPushButton*>().last()->setObjectName(QStringLiteral("tutorial.target"));
        if (std::getenv("DISPLAY")) {
            const QString path = w.qml.filePath(QStringLiteral("Items.qml"));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                file.write("import QtQuick\nItem { width: 400; height: 300\n"
                           "  Repeater { model: 200; Item { objectName: \"qml.\" + index; width: 4; height: 4 } } }\n");
                file.close();
                auto* quick = new QQuickWidget(w.root.get());
                quick->setSource(QUrl::fromLocalFile(path));
                column->addWidget(quick);
            }
        }
        w.root->resize(1600, 1000);
        w.root->show();
        QApplication::processEvents();
        std::printf("workspace: %lld widgets; threads: resolve 1 (calling), findChild 1 (calling)\n",
                    static_cast<long long>(w.root->findChildren<QWidget*>().size()));
        return w;
    }();
    return made;
}

void BM_ResolveByObjectName(benchmark::State& state)
{
    fendral::tutorial::SelectorResolver resolver(workspace().root.get());
    for (auto _ : state)
        benchmark::DoNotOptimize(resolver.resolve(QStringLiteral("tutorial.target")));
}
BENCHMARK(BM_ResolveByObjectName)->Unit(benchmark::kMicrosecond);

// The worst case the overlay meets: a selector nothing on screen carries, so every widget,
// every "tutorialId" and every QML item is looked at before the answer is "not found".
void BM_ResolveMissing(benchmark::State& state)
{
    fendral::tutorial::SelectorResolver resolver(workspace().root.get());
    for (auto _ : state)
        benchmark::DoNotOptimize(resolver.resolve(QStringLiteral("tutorial.absent")));
}
BENCHMARK(BM_ResolveMissing)->Unit(benchmark::kMicrosecond);

void BM_FindChildByName(benchmark::State& state)
{
    QWidget* root = workspace().root.get();
    for (auto _ : state)
        benchmark::DoNotOptimize(root->findChild<QWidget*>(QStringLiteral("tutorial.target")));
}
BENCHMARK(BM_FindChildByName)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    workspace().root.reset();
    return 0;
}
