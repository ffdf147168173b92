// The program's start up to the sign-in form, against a bare Qt window with
// one label (bench_start_floor, next to this one). Each start is its own
// process, the two alternate, and the medians are compared:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_signin_start [runs, 7 by default]
// Per start: the time from the spawn (and from QApplication) to the first
// frame of the form or the label, and the resident memory 2 s after the spawn.
// With --child it is one start of the program (no stored login, an empty vault
// that answers on a later turn of the event loop, a preference file of its
// own), as the driver runs it; add --quit-at-paint to profile the start alone:
//   perf record -g build/bench/bench_signin_start --child --quit-at-paint
#include "bench_start_probe.h"

#include "app/app_frame.h"
#include "app/app_session_root.h"
#include "app/app_startup.h"
#include "services/preferences/theme_mode_notifier.h"
#include "core/async/async_result.h"
#include "features/auth/presentation/auth_screen.h"
#include "features/modules/ajustes/controllers/ajustes_localizacion_notifier.h"
#include "features/modules/notificaciones/controllers/notificaciones_prefs_notifier.h"
#include "services/storage/secure_store.h"
#include "services/storage/storage_service.h"
#include "temp_preferences.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// An empty vault that answers on a later turn of the event loop, as the
// platform's vault does: a stored login is looked for once the frame is up.
class LaterSecureStore final : public SecureStoreBackend
{
public:
    QCoro::Task<std::optional<QString>> read(const QString &) override
    {
        co_await nextTurn();
        co_return std::nullopt;
    }
    QCoro::Task<void> write(const QString &, const QString &) override { co_await nextTurn(); }
    QCoro::Task<void> remove(const QString &) override { co_await nextTurn(); }

private:
    static AsyncResult<void> nextTurn()
    {
        AsyncResult<void> turn;
        QTimer::singleShot(0, [turn]() mutable { turn.setValue(); });
        return turn;
    }
};

int runProgram(int argc, char **argv)
{
    StartProbe probe(argc, argv);
    QApplication app(argc, argv);
    probe.applicationBuilt();
    TempPreferences prefs;
    StorageService::setSecureBackend(std::make_shared<LaterSecureStore>());

    ThemeModeNotifier themeMode;
    AjustesLocalizacionNotifier ajustes;
    AjustesLocalizacionNotifier::setInstance(&ajustes);
    NotificacionesPrefsNotifier notif;
    const AppNotifiers notifiers{&themeMode, &ajustes, &notif};
    int code = 0;
    {
        AppFrame frame(notifiers, createAppSessionRoot());
        frame.resize(1280, 800);
        scheduleStartupLoads(&frame, notifiers);
        probe.watch([](const QWidget *painted) {
            for (const QWidget *w = painted; w; w = w->parentWidget())
                if (qobject_cast<const AuthScreen *>(w))
                    return true;
            return false;
        });
        frame.show();
        code = app.exec();
    }
    AjustesLocalizacionNotifier::clearInstance(&ajustes);
    return code;
}

struct Start
{
    double paintMs = 0;
    double appMs = 0;
    double mainMs = 0;
    double rssKb = 0;
};

bool startOnce(const QString &program, const QStringList &args, Start *out)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setProgram(program);
    process.setArguments(args + QStringList{QStringLiteral("--since"), QString::number(monotonicNs())});
    process.start();
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return false;
    const QString line = QString::fromLatin1(process.readAllStandardOutput());
    static const QRegularExpression format(QStringLiteral("paint-ms=([0-9.]+) app-ms=([0-9.]+) main-ms=([0-9.]+) rss-kb=([0-9]+)"));
    const QRegularExpressionMatch m = format.match(line);
    if (!m.hasMatch())
        return false;
    *out = {m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(), m.captured(4).toDouble()};
    return true;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2.0;
}

int drive(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 7;
    const QString self = app.applicationFilePath();
    const QString floor = QDir(app.applicationDirPath()).filePath(QStringLiteral("bench_start_floor"));

    QList<double> floorPaint, floorApp, floorMain, floorRss, formPaint, formApp, formMain, formRss;
    std::printf("%-4s %9s %9s %9s %9s | %9s %9s %9s %9s\n", "run", "bare ms", "app ms", "main ms", "RSS MB", "form ms",
                "app ms", "main ms", "RSS MB");
    for (int r = 0; r < runs; ++r) {
        Start bare, form;
        if (!startOnce(floor, {}, &bare) || !startOnce(self, {QStringLiteral("--child")}, &form)) {
            std::fprintf(stderr, "a start failed\n");
            return 1;
        }
        floorPaint << bare.paintMs;
        floorApp << bare.appMs;
        floorMain << bare.mainMs;
        floorRss << bare.rssKb;
        formPaint << form.paintMs;
        formApp << form.appMs;
        formMain << form.mainMs;
        formRss << form.rssKb;
        std::printf("%-4d %9.1f %9.1f %9.1f %9.1f | %9.1f %9.1f %9.1f %9.1f\n", r + 1, bare.paintMs, bare.appMs,
                    bare.mainMs, bare.rssKb / 1024, form.paintMs, form.appMs, form.mainMs, form.rssKb / 1024);
    }
    const double bp = median(floorPaint), ba = median(floorApp), br = median(floorRss);
    const double fp = median(formPaint), fa = median(formApp), fr = median(formRss);
    std::printf("median of %d: bare window %.1f ms (%.1f ms from QApplication, %.1f ms to main), %.1f MB; "
                "sign-in form %.1f ms (%.1f ms, %.1f ms), %.1f MB\n",
                runs, bp, ba, median(floorMain), br / 1024, fp, fa, median(formMain), fr / 1024);
    std::printf("ratio: first paint %.2fx (from QApplication %.2fx; goal <= 2), memory at 2 s %.2fx (goal <= 1.5)\n",
                fp / bp, fa / ba, fr / br);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--child") == 0)
            return runProgram(argc, argv);
    return drive(argc, argv);
}
