/*
 * Tests the notice banner by placing it in a shown window and reading back its text, colour,
 * geometry and painted pixels. BannerHost gives the single-banner tests a window of fixed width
 * whose leftover height goes to a stretch, so a measured banner height is the banner's own. The
 * theme is state shared by the whole process: tests pick it with useTheme before building widgets,
 * and those that turn on the dark one finish by going back to light. The last test renders the
 * looks together in both themes and saves the pictures.
 */
#include "snapshot.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include "features/modules/facturacion/ui/guias/guia_estado_aviso_banner.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"

#include <QImage>
#include <QTextDocument>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace tst_guia_estado_aviso_banner {

using namespace test_support;

namespace {

// Long enough to wrap at the widths used here. The height test joins two copies, so the gap to a
// one-line message is well beyond rounding.
const QString kLargo = QStringLiteral(
    "La guía remitente ya sustenta el traslado con vehículo y conductor. Confirmá el expediente con la GRR. "
    "Los datos quedan cargados abajo por si necesitás revisar o corregir algo.");

// The banner laid out at a width inside a plain host, as a sheet holds it.
struct BannerHost
{
    QWidget host;
    // Not owned through this pointer: the banner becomes a child of host and is deleted with it,
    // so it must not be used after the struct is gone.
    GuiaEstadoAvisoBanner *banner;

    // Takes over a banner created with new. The stretch after it absorbs what is left of the 600
    // pixels; without it the layout could pull the banner taller and the height checks would
    // measure the window. The window has to be exposed before a test reads sizes or grabs pixels.
    BannerHost(GuiaEstadoAvisoBanner *b, int width) : banner(b)
    {
        host.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&host);
        column->setContentsMargins(12, 12, 12, 12);
        b->setParent(&host);
        column->addWidget(b);
        column->addStretch(1);
        host.resize(width, 600);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
    }
};

// Compares channel by channel with a tolerance of 8 and ignores alpha. Against 0xFF0EA5E9, which
// is 14, 165, 233, a pixel of 20, 160, 240 passes, while one with red 23 fails by being 9 away.
bool cercano(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8
           && std::abs(a.blue() - b.blue()) <= 8;
}

} // namespace

class TstGuiaEstadoAvisoBanner : public QObject
{
    Q_OBJECT
private slots:
    void rejectionShowsTheDetail();
    void heightFollowsTextAndBarStretches_data();
    void heightFollowsTextAndBarStretches();
    void looksDifferInTheirValues();
    void snapshots();
};

void TstGuiaEstadoAvisoBanner::rejectionShowsTheDetail()
{
    useTheme(false);
    // The angle brackets and the ampersand are there on purpose: put unescaped into rich text,
    // "<F001-12>" would be taken as a tag and vanish.
    const QString detalle = QStringLiteral("2335 - El documento <F001-12> & su RUC no coinciden");
    BannerHost h(GuiaEstadoAvisoBanner::rechazoSunat(detalle), 420);
    QCOMPARE(h.banner->titulo(), QStringLiteral("SUNAT rechazó el comprobante"));
    QCOMPARE(h.banner->mensaje(), detalle);
    QVERIFY(!h.banner->informativo());
    QCOMPARE(h.banner->color(), KorvanTheme::of(h.banner).scheme.error);
    // Shown as written, markup characters included.
    const QList<QLabel *> labels = h.banner->findChildren<QLabel *>();
    // Each label's text is read as HTML and turned back to plain text, so an escaped detail
    // matches and an unescaped one loses its bracketed part. One matching label is enough,
    // whichever it is.
    bool visto = false;
    for (QLabel *l : labels) {
        QTextDocument doc;
        doc.setHtml(l->text());
        visto = visto || doc.toPlainText() == detalle;
    }
    QVERIFY(visto);
    // The same banner, built under the light theme, has to answer with the dark scheme's error
    // colour, so rechazoSunat cannot fix its colour when it is built.
    useTheme(true);
    QCOMPARE(h.banner->color(), KorvanTheme::of(h.banner).scheme.error);
    useTheme(false);
}

void TstGuiaEstadoAvisoBanner::heightFollowsTextAndBarStretches_data()
{
    QTest::addColumn<bool>("informativo");
    QTest::newRow("regular") << false;
    QTest::newRow("informative") << true;
}

void TstGuiaEstadoAvisoBanner::heightFollowsTextAndBarStretches()
{
    QFETCH(bool, informativo);
    useTheme(false);
    const QColor acento = QColor::fromRgba(0xFF0EA5E9);
    BannerHost corto(new GuiaEstadoAvisoBanner(QStringLiteral("Título"), QStringLiteral("Una línea."),
                                               QStringLiteral("verified_outlined"), acento, informativo),
                     420);
    BannerHost largo(new GuiaEstadoAvisoBanner(QStringLiteral("Título"), kLargo + QLatin1Char(' ') + kLargo,
                                               QStringLiteral("verified_outlined"), acento, informativo),
                     420);
    // Retried because wrapped text may get its final height only after later layout passes. Both
    // banners have the same width, title and look, so the extra 40 pixels can come only from the
    // message.
    QTRY_VERIFY(largo.banner->height() > corto.banner->height() + 40);
    QCOMPARE(largo.banner->height(), largo.banner->heightForWidth(largo.banner->width()));
    // Narrower, the same text takes more lines.
    QVERIFY(largo.banner->heightForWidth(260) > largo.banner->heightForWidth(400));

    // The grabbed image is in device pixels while widget sizes are logical, hence the scaling: at
    // a ratio of 2, x 1.5 becomes 3 and y 60 becomes 120.
    const QImage img = largo.banner->grab().toImage();
    const qreal dpr = img.devicePixelRatio();
    // Samples the bar at a sixth, a half and five sixths of the height; 120 pixels give 20, 60 and
    // 100. A bar that kept a fixed height instead of following the text would miss the lower
    // samples. x 1.5 falls inside the bar in both looks, which are 4 and 3 pixels wide.
    for (const int y : {largo.banner->height() / 6, largo.banner->height() / 2, largo.banner->height() * 5 / 6}) {
        const QColor pixel = img.pixelColor(int(1.5 * dpr), int(y * dpr));
        QVERIFY2(cercano(pixel, acento), qPrintable(QStringLiteral("bar at y=%1 is %2").arg(y).arg(pixel.name())));
    }
}

void TstGuiaEstadoAvisoBanner::looksDifferInTheirValues()
{
    useTheme(false);
    const QColor acento = QColor::fromRgba(0xFF10B981);
    // One-letter texts keep wrapping out of it, so the differences below come from the informativo
    // flag alone.
    BannerHost regular(new GuiaEstadoAvisoBanner(QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("info_outline"),
                                                 acento, false),
                       420);
    BannerHost compacto(new GuiaEstadoAvisoBanner(QStringLiteral("T"), QStringLiteral("M"),
                                                  QStringLiteral("info_outline"), acento, true),
                        420);
    QCOMPARE(regular.banner->badge()->size(), QSize(48, 48));
    QCOMPARE(compacto.banner->badge()->size(), QSize(36, 36));
    // Bar plus padding before the badge: 4 + 16 and 3 + 12; the top padding 18 and 12.
    QCOMPARE(regular.banner->badge()->pos(), QPoint(20, 18));
    QCOMPARE(compacto.banner->badge()->pos(), QPoint(15, 12));
    QVERIFY(compacto.banner->height() < regular.banner->height());
}

void TstGuiaEstadoAvisoBanner::snapshots()
{
    for (const bool dark : {false, true}) {
        useTheme(dark);
        QWidget host;
        host.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&host);
        column->setSpacing(12);
        // Read after useTheme, so the primary and tertiary accents passed below belong to the
        // theme being drawn.
        const KorvanThemeData theme = KorvanTheme::of(&host);
        column->addWidget(GuiaEstadoAvisoBanner::rechazoSunat(
            QStringLiteral("2335 - El comprobante ya fue informado anteriormente con otros datos.")));
        column->addWidget(new GuiaEstadoAvisoBanner(QStringLiteral("No hace falta guía transportista"), kLargo,
                                                    QStringLiteral("verified_outlined"), QColor::fromRgba(0xFF0EA5E9),
                                                    false));
        column->addWidget(new GuiaEstadoAvisoBanner(QStringLiteral("Respuesta SUNAT"),
                                                    QStringLiteral("La Comunicación de Baja ha sido aceptada."),
                                                    QStringLiteral("info_outline"), theme.scheme.primary, false));
        column->addWidget(new GuiaEstadoAvisoBanner(QStringLiteral("Guía remitente pendiente"), kLargo,
                                                    QStringLiteral("info_outline"), theme.scheme.tertiary, true));
        column->addWidget(new GuiaEstadoAvisoBanner(QStringLiteral("GRR sustenta el traslado"),
                                                    QStringLiteral("Se cerrará la etapa con la guía remitente."),
                                                    QStringLiteral("verified_outlined"), QColor::fromRgba(0xFF0EA5E9),
                                                    true));
        // heightForWidth gives -1 when the layout does not depend on width, and the size hint is
        // used then. Otherwise the window gets the height its wrapped texts need at 440.
        host.resize(440, host.heightForWidth(440) > 0 ? host.heightForWidth(440) : host.sizeHint().height());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QString path = saveSnapshot(&host, dark ? QStringLiteral("guia_estado_aviso_dark")
                                                       : QStringLiteral("guia_estado_aviso_light"));
        Q_UNUSED(path);
        // No banner may be squeezed below what its text needs at its width. More is allowed, since
        // this layout has no stretch to take spare height.
        for (const GuiaEstadoAvisoBanner *b : host.findChildren<GuiaEstadoAvisoBanner *>())
            QVERIFY(b->height() >= b->heightForWidth(b->width()));
    }
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstGuiaEstadoAvisoBanner)

} // namespace tst_guia_estado_aviso_banner

#include "tst_guia_estado_aviso_banner.moc"
