// The floor of the sign-in start bench: a bare Qt window with one label,
// 1280 × 800 like the program's frame. Run by bench_signin_start, which
// passes the moment it started this process:
//   bench_start_floor --since <CLOCK_MONOTONIC ns>
// prints "paint-ms=<spawn to the label's first frame> app-ms=<QApplication to
// that frame> main-ms=<spawn to main> rss-kb=<resident memory 2 s after the spawn>".
#include "bench_start_probe.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    StartProbe probe(argc, argv);
    QApplication app(argc, argv);
    probe.applicationBuilt();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *label = new QLabel(QStringLiteral("korvanDAltrum"));
    layout->addWidget(label, 0, Qt::AlignCenter);
    window.resize(1280, 800);
    probe.watch([label](const QWidget *painted) { return painted == label; });
    window.show();
    return app.exec();
}
