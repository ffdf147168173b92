/*
 * Drives the step indicator and the swipe pager as real widgets: cases set steps, sizes and page
 * indexes, send mouse and wheel events, then compare queries, signals and heights. Small builders
 * supply the input, either step lists made from short letter strings or from the flow rules, or
 * pager pages of a known height. Animated results are awaited with the QTRY macros, while plain
 * QCOMPARE marks values that must already hold at that moment, so exchanging one for the other
 * changes what a case proves. Two cases also save snapshots at widths 390, 700 and 1280.
 */
#include "features/modules/sire/domain/fv621_flujo_reglas.h"
#include "features/modules/sire/ui/stepper_declaracion_fv621.h"
#include "features/modules/sire/ui/wizard_swipe_pager.h"

#include "theme_test_support.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include "test_main.h"

namespace tst_wizard_fv621_widgets {

using namespace test_support;

namespace {

// One letter makes one step: o is ok, a is attention, b is blocked and any other letter is
// pending. So "oappb" gives five steps, the first ok and the last blocked.
QList<StepDeclaracion> pasosDe(const QString &estados)
{
    QList<StepDeclaracion> pasos;
    const QStringList titulos{"Conciliar", "Aceptar SIRE", "Generar", "Presentar FV 621", "Confirmar declaración"};
    for (int i = 0; i < estados.size(); ++i) {
        const QChar c = estados.at(i);
        const StepEstado e = c == 'o' ? StepEstado::ok : c == 'a' ? StepEstado::atencion : c == 'b' ? StepEstado::bloqueado
                                                                                                  : StepEstado::pendiente;
        // value() falls back to "Paso" when the string has more letters than there are titles,
        // where at() would be out of range.
        pasos.append({titulos.value(i, "Paso"), "Detalle " + QString::number(i + 1), e});
    }
    return pasos;
}

// Steps of the flow rules, as the wizard hands them over.
QList<StepDeclaracion> pasosDelFlujo(const Fv621Flujo &f)
{
    QList<StepDeclaracion> out;
    // Any flow state other than ok and atencion becomes pending, so this path yields no blocked
    // step; pasosDe() is the one that can.
    for (const Fv621Paso &p : f.pasos())
        out.append({p.titulo, p.detalle,
                    p.estado == Fv621PasoEstado::ok ? StepEstado::ok
                    : p.estado == Fv621PasoEstado::atencion ? StepEstado::atencion
                                                            : StepEstado::pendiente});
    return out;
}

// The fixed height keeps the page's height independent of its width, which is what lets the pager
// cases expect exact numbers. The label is a child of the page and goes with it.
QWidget *paginaDeAlto(int alto, const QString &texto)
{
    auto *p = new QWidget;
    p->setFixedHeight(alto);
    auto *col = new QVBoxLayout(p);
    auto *l = new QLabel(texto, p);
    l->setWordWrap(true);
    col->addWidget(l);
    col->addStretch(1);
    p->setStyleSheet(QStringLiteral("background: rgba(120, 140, 200, 40); border-radius: 12px;"));
    return p;
}

// A move event names no button of its own but carries the left one as held, which makes it part of
// a drag. sendEvent() delivers it synchronously, so the widget has reacted by the time this
// returns.
void mover(QWidget *w, QPointF a)
{
    QMouseEvent e(QEvent::MouseMove, a, w->mapToGlobal(a), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

class TstWizardFv621Widgets : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this before each test function and each data row, so all of them start from the
    // same theme.
    void init() { useTheme(false); }

    // Both line strings describe the same joints from their two ends: the right line of step i is
    // the left line of step i + 1. That is why "1000-" on one side pairs with "-1000" on the
    // other.
    void aspectoYLineas_data()
    {
        QTest::addColumn<QString>("estados");
        QTest::addColumn<int>("actual");
        QTest::addColumn<QString>("aspectos");
        QTest::addColumn<QString>("izquierdas");
        QTest::addColumn<QString>("derechas");
        // Aspects: A current, O ok, T attention, B blocked, P pending. Lines: 1 done, 0 not, - none.
        QTest::newRow("first step current") << "ppppp" << 0 << "APPPP" << "-0000" << "0000-";
        QTest::newRow("current and ok is drawn ok") << "oappb" << 0 << "OTPPB" << "-1000" << "1000-";
        // The attention step 1 has a done line to its right because the current step is already
        // past it. In the row above, the same state ahead of the current step gives 0.
        QTest::newRow("at step 2") << "oappp" << 2 << "OTAPP" << "-1100" << "1100-";
        // An ok step marks its right line wherever it stands: steps 1 and 3 are ok, so the joints
        // after them are done although steps 0 and 2 are not.
        QTest::newRow("later ok before earlier") << "popoo" << 0 << "AOPOO" << "-0101" << "0101-";
    }

    void aspectoYLineas()
    {
        QFETCH(QString, estados);
        QFETCH(int, actual);
        QFETCH(QString, aspectos);
        QFETCH(QString, izquierdas);
        QFETCH(QString, derechas);
        StepperDeclaracionFv621 s;
        s.setPasos(pasosDe(estados));
        s.setPasoActual(actual);
        QString a;
        QString iz;
        QString de;
        for (int i = 0; i < estados.size(); ++i) {
            // The enum value is used as an index into the letters, so the enumerators must stay in
            // the order current, ok, attention, blocked, pending.
            a += "AOTBP"[int(s.aspecto(i))];
            // The first step has nothing to its left and the last nothing to its right, so the
            // widget is not asked about those ends.
            iz += i == 0 ? '-' : s.lineaIzquierdaHecha(i) ? '1' : '0';
            de += i == estados.size() - 1 ? '-' : s.lineaDerechaHecha(i) ? '1' : '0';
        }
        QCOMPARE(a, aspectos);
        QCOMPARE(iz, izquierdas);
        QCOMPARE(de, derechas);
    }

    void toques()
    {
        StepperDeclaracionFv621 s;
        s.setPasos(pasosDe("opbpp"));
        s.setPasoActual(1);
        // The click points below come from columna(), so the width is set before they are read.
        s.resize(600, s.height());
        s.show();
        QSignalSpy toque(&s, &StepperDeclaracionFv621::pasoTocado);
        QTest::mouseClick(&s, Qt::LeftButton, {}, s.columna(2).center());
        QCOMPARE(toque.count(), 0); // blocked
        QTest::mouseClick(&s, Qt::LeftButton, {}, s.columna(4).center());
        QCOMPARE(toque.count(), 1); // pending beyond the current one: the wizard decides
        QCOMPARE(toque.at(0).at(0).toInt(), 4);
        // A finished step behind the current one reports its touch too; it is the second signal
        // recorded.
        QTest::mouseClick(&s, Qt::LeftButton, {}, s.columna(0).center());
        QCOMPARE(toque.at(1).at(0).toInt(), 0);

        // Without steps the widget takes no room at all, in its actual height as well as in its
        // size hint.
        StepperDeclaracionFv621 vacio;
        QCOMPARE(vacio.height(), 0);
        QCOMPARE(vacio.sizeHint(), QSize(0, 0));
    }

    void stepperSnapshots()
    {
        QWidget host;
        auto *col = new QVBoxLayout(&host);
        // Each string is a set of flags for one stepper, one letter per flag: "cpg" sets
        // conciliado, preliminarListo and generadoListo and leaves the rest off.
        for (const char *hechos : {"", "o", "cpg", "cpgs"}) {
            Fv621Flujo f;
            const QString h = QString::fromLatin1(hechos);
            f.conciliado = h.contains('c');
            f.omitir = h.contains('o');
            f.preliminarListo = h.contains('p');
            f.generadoListo = h.contains('g');
            f.presentado = h.contains('s');
            // Asked for only after the flags are in place, since it is the flow holding those
            // flags that gives the step.
            f.pasoActual = f.pasoMaximo();
            auto *s = new StepperDeclaracionFv621(&host);
            s->setPasos(pasosDelFlujo(f));
            s->setPasoActual(f.pasoActual);
            col->addWidget(s);
        }
        host.resize(1280, 500);
        saveSnapshotsInThemes(&host, "fv621_stepper", {390, 700, 1280}, 500);
    }

    void alturaInterpoladaAlArrastrar()
    {
        const QList<int> altos{300, 500, 200};
        // The heights are captured by copy, so the factory does not depend on the local list
        // whenever the pager calls it.
        WizardSwipePager pager(0, 3, [altos](int i) { return paginaDeAlto(altos.at(i), "Paso " + QString::number(i + 1)); });
        QCOMPARE(pager.height(), WizardSwipePager::kAltoInicial);
        pager.resize(400, pager.height());
        pager.show();
        // The first page's measured height, animated from 160.
        QVERIFY(pager.animandoAlto());
        QTRY_COMPARE(pager.height(), 300);
        QSignalSpy cambio(&pager, &WizardSwipePager::paginaCambiada);
        // The distance counts from the press, the first 10 px included. From 300 to 100 is 200 of
        // 400 px, a fraction of 0.5, and the height lies halfway between 300 and 500, at 400. At x
        // = 0 the fraction is 0.75, hence 300 + 0.75 * 200 = 450.
        QTest::mousePress(&pager, Qt::LeftButton, {}, QPoint(300, 50));
        mover(&pager, QPointF(290, 50));
        mover(&pager, QPointF(100, 50));
        QCOMPARE(pager.paginaFraccion(), 0.5);
        QCOMPARE(pager.height(), 400);
        mover(&pager, QPointF(0, 50));
        QCOMPARE(pager.height(), 450);
        QTest::mouseRelease(&pager, Qt::LeftButton, {}, QPoint(0, 50));
        QTRY_COMPARE(cambio.count(), 1);
        QCOMPARE(cambio.at(0).at(0).toInt(), 1);
        // Not awaited: by the time the page change is reported, the height has to be final.
        QCOMPARE(pager.height(), 500);
        // A short drag goes back to the page it started on and reports nothing new.
        pager.setIndice(1);
        // Only 30 of 400 px, a fraction of 0.075, so the release returns to page 1 and the signal
        // count stays at the one from the first drag.
        QTest::mousePress(&pager, Qt::LeftButton, {}, QPoint(200, 50));
        mover(&pager, QPointF(180, 50));
        mover(&pager, QPointF(170, 50));
        QTest::mouseRelease(&pager, Qt::LeftButton, {}, QPoint(170, 50));
        QTRY_VERIFY(!pager.moviendose());
        QCOMPARE(pager.paginaFraccion(), 1.0);
        QCOMPARE(cambio.count(), 1);
    }

    void movimientosDelAsistente()
    {
        // Heights grow by 40 per page, so page 1 is 240 high and page 3 is 320, the two values
        // awaited below.
        WizardSwipePager pager(0, 5, [](int i) { return paginaDeAlto(200 + 40 * i, "Paso " + QString::number(i + 1)); });
        pager.resize(400, pager.height());
        pager.show();
        QSignalSpy cambio(&pager, &WizardSwipePager::paginaCambiada);
        pager.setIndice(1);
        // One page away: animated, page reports held back meanwhile.
        QVERIFY(pager.moviendose());
        QVERIFY(pager.saltando());
        QTRY_VERIFY(!pager.moviendose());
        QVERIFY(!pager.saltando());
        QCOMPARE(pager.paginaFraccion(), 1.0);
        QTRY_COMPARE(pager.height(), 240);
        pager.setIndice(3);
        // Two pages away: a jump, no animation.
        QVERIFY(!pager.moviendose());
        QVERIFY(!pager.saltando());
        QCOMPARE(pager.paginaFraccion(), 3.0);
        QTRY_COMPARE(pager.height(), 320);
        // Neither the animated move nor the jump is reported, as both were asked for through
        // setIndice() and not made by the user.
        QCOMPARE(cambio.count(), 0);
    }

    void unAnchoNuevoSeAplicaEnSeguidaYTambienAMitadDeUnMovimiento()
    {
        // Pages whose height follows the width: wrapped text.
        QList<QLabel *> paginas;
        // Labels are listed in the order the factory is called, so at(0) and at(1) are the first
        // two pages only while the pager builds them in that order. The list is declared before
        // the pager and therefore outlives it.
        WizardSwipePager pager(0, 3, [&paginas](int i) {
            auto *l = new QLabel(QStringLiteral("palabra ").repeated(60 + 30 * i));
            l->setWordWrap(true);
            paginas << l;
            return l;
        });
        pager.resize(400, pager.height());
        pager.show();
        QTRY_COMPARE(pager.height(), paginas.at(0)->heightForWidth(400));
        // A narrower window: the text wraps again and the pager grows with it at once, never
        // cutting the page while an animation catches up.
        pager.resize(250, pager.height());
        // Makes sure the text really needs more lines at 250 than at 400; otherwise the height
        // check that follows would prove nothing.
        QVERIFY(paginas.at(0)->heightForWidth(250) > paginas.at(0)->heightForWidth(400));
        QCOMPARE(pager.height(), paginas.at(0)->heightForWidth(250));
        // A new width while the wizard's move is under way: it ends on the page, at the page's height.
        pager.setIndice(1);
        QVERIFY(pager.moviendose());
        pager.resize(300, pager.height());
        QTRY_VERIFY(!pager.moviendose());
        QCOMPARE(pager.paginaFraccion(), 1.0);
        // The page must sit flush with the left edge at the new width, not at an offset worked out
        // from the old one.
        QCOMPARE(paginas.at(1)->x(), 0);
        QTRY_COMPARE(pager.height(), paginas.at(1)->heightForWidth(300));
    }

    void ruedaHorizontal()
    {
        WizardSwipePager pager(0, 3, [](int i) { return paginaDeAlto(250, "Paso " + QString::number(i + 1)); });
        pager.resize(400, pager.height());
        pager.show();
        QSignalSpy cambio(&pager, &WizardSwipePager::paginaCambiada);
        // A vertical turn has to stay unaccepted, so that a scrolling parent can still use it.
        QWheelEvent vertical(QPointF(100, 50), pager.mapToGlobal(QPointF(100, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                             Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&pager, &vertical);
        QVERIFY(!vertical.isAccepted());
        // One notch sideways, 120 units in Qt, turns one page, and being the user's own move it is
        // reported.
        QWheelEvent horizontal(QPointF(100, 50), pager.mapToGlobal(QPointF(100, 50)), QPoint(), QPoint(-120, 0), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&pager, &horizontal);
        QTRY_COMPARE(cambio.count(), 1);
        QCOMPARE(cambio.at(0).at(0).toInt(), 1);
    }

    void pagerSnapshots()
    {
        QWidget host;
        auto *col = new QVBoxLayout(&host);
        auto *stepper = new StepperDeclaracionFv621(&host);
        stepper->setPasos(pasosDe("oappp"));
        stepper->setPasoActual(1);
        col->addWidget(stepper);
        auto *pager = new WizardSwipePager(1, 3, [](int i) {
            return paginaDeAlto(180 + 60 * i, QStringLiteral("Página %1 del asistente: su contenido decide la altura.").arg(i + 1));
        }, &host);
        col->addWidget(pager);
        col->addStretch(1);
        host.resize(1280, 520);
        host.show();
        // Page 1 is 180 + 60 * 1 = 240 high. Waiting for that height keeps the snapshots from
        // catching the animation halfway.
        QTRY_COMPARE(pager->height(), 240);
        saveSnapshotsInThemes(&host, "fv621_pager", {390, 700, 1280}, 520);
    }
};

KORVAN_UI_TEST_MAIN(TstWizardFv621Widgets)

} // namespace tst_wizard_fv621_widgets

#include "tst_wizard_fv621_widgets.moc"
