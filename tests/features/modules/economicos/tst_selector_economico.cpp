/*
 * Exercises the selector widget against a fake HTTP service and checks its drop-downs, its
 * messages and the choices it reports. A test scripts the service's replies first, because the
 * widget sends its context query by itself once it has been made. Fixture then builds the widget
 * in a window, waits for the answer and logs each onChanged call in `calls`, which the tests
 * compare as one running sequence. User picks are simulated by emitting the combo boxes'
 * `activated` signal, with indexes that refer to the sorted entries and not to the order of the
 * reply. The navigation bus and the application theme are process-wide, so Fixture resets the
 * first and the snapshot test restores the second.
 */
#include "economicos_test_samples.h"
#include "fake_service.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "features/modules/economicos/ui/selector_economico_widget.h"
#include "features/modules/navigation/domain/module_navigation_bus.h"
#include "routes/economicos_routes.h"
#include "snapshot.h"
#include "task_runner.h"
#include "theme/korvan_theme.h"
#include "ui_test_main.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace tst_selector_economico {

using namespace economicos_test_samples;
using namespace test_routes;
using namespace test_support;

namespace selector_test {

// Joins the JSON by hand without escaping, so a quote or backslash in a text would break the
// reply. An omitted group is sent as an empty string, not left out.
QByteArray item(int id, const QByteArray &generica, const QByteArray &especifica, const QByteArray &grupo = {})
{
    return "{\"id_economico\":" + QByteArray::number(id) + ",\"generica\":\"" + generica + "\",\"especifica\":\""
           + especifica + "\",\"grupo\":\"" + grupo + "\"}";
}

// Keeps the box's own order, so comparing the result also checks how the widget sorted its
// entries.
QStringList entries(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// What a drop-down shows: its entries, the current one ("-" for none) and whether it can be changed.
QString shown(const QComboBox *box)
{
    // The index decides whether there is a current entry. A disabled box with the single entry
    // Flete chosen gives "Flete [Flete] fixed"; an empty disabled one gives " [-] fixed", where
    // the leading blank follows the empty list of entries.
    return entries(box).join(',') + QStringLiteral(" [%1]%2")
                                        .arg(box->currentIndex() < 0 ? QStringLiteral("-") : box->currentText())
                                        .arg(box->isEnabled() ? QString() : QStringLiteral(" fixed"));
}

// Changes the whole application, not one widget, so whoever switches to dark has to switch back
// for the tests that follow.
void useTheme(bool dark)
{
    const KorvanThemeData theme = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
    qApp->setPalette(KorvanTheme::palette(theme));
    qApp->setStyleSheet(KorvanTheme::styleSheet(theme));
}

// Member order matters: the service comes first because the repository's initializer reads its
// base URL. Destruction runs in reverse, so the window and the field in it go before the
// repository and the service they work with.
struct Fixture
{
    // The token comes from a coroutine because the API takes an asynchronous token source. The
    // inner lambda captures nothing, so its coroutine does not depend on the closure object, which
    // is gone once the expression ends.
    Fixture()
        : repository(std::make_unique<EconomicosApi>(
              service.baseUrl(), [] { return []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }(); },
              [] { return QStringLiteral("12"); }))
    {
        ModuleNavigationBus::resetForTests();
    }
    // Drops a target that a test has set. Such a target may refer to the test's local variables
    // and must not be called from a later test.
    ~Fixture() { ModuleNavigationBus::resetForTests(); }

    // Every onChanged call is recorded ("none" or the id).
    SelectorEconomicoInputs recorded(SelectorEconomicoInputs inputs)
    {
        // Captures the fixture itself, so a field made with these inputs must not report after the
        // fixture has gone.
        inputs.onChanged = [this](const std::optional<EconomicoItem> &i) {
            calls << (i ? QString::number(i->idEconomico) : QStringLiteral("none"));
            // Keeps the whole item, for checks on parts that `calls` leaves out, such as the
            // group.
            last = i;
        };
        return inputs;
    }

    // The host gives the field new inputs.
    void reinput(SelectorEconomicoInputs inputs) { field->setInputs(recorded(std::move(inputs))); }

    // The field in a window, shown.
    SelectorEconomicoWidget *make(SelectorEconomicoInputs inputs)
    {
        inputs = recorded(std::move(inputs));
        // A second call destroys the previous window together with its field, so a pointer
        // returned earlier dangles from here on. `calls` is not cleared and keeps growing across
        // fields.
        window = std::make_unique<QWidget>();
        window->resize(420, 420);
        auto *column = new QVBoxLayout(window.get());
        // Created without a parent; adding it to the layout hands it to the window, which deletes
        // it.
        field = new SelectorEconomicoWidget(repository, std::move(inputs));
        column->addWidget(field);
        column->addStretch(1);
        window->show();
        return field;
    }

    // Waits until the service got `requests` context queries and the field has taken the last answer.
    bool loaded(int requests = 1)
    {
        // `requests` is the total since the fixture was made, not the number since the last wait:
        // after a second context has been queried the caller passes 2. The count must match
        // exactly, so one query too many also ends in a time-out and false.
        return QTest::qWaitFor(
            [&] {
                return int(service.requestsTo("GET", kEconomicosPorContexto).size()) == requests && field && !field->loading()
                       && field->view() != SelectorEconomicoWidget::View::loading;
            },
            5000);
    }

    FakeService service;
    EconomicosRepository repository;
    std::unique_ptr<QWidget> window;
    // Turns null by itself when the window deletes the field, which lets a test check that the
    // field is really gone.
    QPointer<SelectorEconomicoWidget> field;
    QStringList calls;
    std::optional<EconomicoItem> last;
};

// Leaves the other inputs, such as required, readOnly and the initial value, at their defaults; a
// test changes them on the returned copy.
SelectorEconomicoInputs inputsFor(const QString &origen, std::optional<QString> subtipo = std::nullopt)
{
    SelectorEconomicoInputs in;
    in.origen = origen;
    in.subtipo = std::move(subtipo);
    in.label = QStringLiteral("Tipo de servicio");
    return in;
}

} // namespace selector_test

using namespace selector_test;

// Qt Test runs the private slots in the order declared here and calls a slot ending in _data
// first, to get the rows for the test of the same name.
class TstSelectorEconomico : public QObject
{
    Q_OBJECT
private slots:
    void choiceAfterLoad_data();
    void choiceAfterLoad();
    void twoGenericsThenUserChoices();
    void oneGenericTwoSpecifics();
    void segmentDropDown();
    void requiredValidation();
    void failedAndEmptyContexts();
    void transferenciaAsksNothing();
    void newContextClearsTheChoice();
    void lateAnswers();
    void readOnlyBoxes();
    void snapshots();
};

// Each row gives a reply and an initial value, then the expected reports and the state of both
// drop-downs. `calls` lists every report in order, so an empty list means that onChanged was not
// called at all, which differs from one "none".
void TstSelectorEconomico::choiceAfterLoad_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("initial"); // "id|generic|specific|group", empty for none
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("generica");
    QTest::addColumn<QString>("especifica");
    QTest::addColumn<QString>("hint"); // of the specific drop-down
    // The texts are trimmed: " Flete " is shown as "Flete". A lone generic is chosen and its box
    // locked, while the specific box stays enabled even with a single entry.
    QTest::newRow("one concept: chosen and reported at once, twice")
        << contextoOf({item(4, " Flete ", "Carga", "Ruta")}) << "" << QStringList{"4", "4"} << "Flete [Flete] fixed"
        << "Carga [Carga]" << "";
    QTest::newRow("two generics: nothing chosen, specific blocked")
        << contextoOf({item(1, "Peaje", "Vía"), item(2, "Combustible", "Diésel")}) << "" << QStringList{}
        << "Combustible,Peaje [-]" << " [-] fixed" << "Elige primero la genérica";
    // Z is U+005A, a is U+0061 and Ñ is U+00D1, hence Zona, alquiler, Ñandú. A locale-aware sort
    // would give another order and fail here.
    QTest::newRow("generics in code-unit order") << contextoOf({item(1, "Ñandú", "a"), item(2, "alquiler", "b"), item(3, "Zona", "c")})
                                                 << "" << QStringList{} << "Zona,alquiler,Ñandú [-]" << " [-] fixed"
                                                 << "Elige primero la genérica";
    // Id 2 decides the match, so the differing case, the missing accent and the group "x" of the
    // initial value do not matter.
    QTest::newRow("an initial id in the list takes the loaded texts")
        << contextoOf({item(1, "Peaje", "Vía"), item(2, "Combustible", "Diésel")}) << "2|COMBUSTIBLE|diesel|x"
        << QStringList{"2", "2"} << "Combustible,Peaje [Combustible]" << "Diésel [Diésel]" << "";
    // No loaded concept has id 0, so the match falls back to the trimmed texts: " Peaje " with
    // "Vía" finds the concept with id 1, and that id is reported.
    QTest::newRow("id 0: the texts count")
        << contextoOf({item(1, "Peaje", "Vía"), item(2, "Combustible", "Diésel")}) << "0| Peaje |Vía|"
        << QStringList{"1", "1"} << "Combustible,Peaje [Peaje]" << "Vía [Vía]" << "";
    // "Vía" does exist, but under Peaje. Without a matching generic the specific is not kept
    // either.
    QTest::newRow("id 0 with a generic not offered: the whole choice dropped")
        << contextoOf({item(1, "Peaje", "Vía"), item(2, "Combustible", "Diésel")}) << "0|Otro|Vía|"
        << QStringList{} << "Combustible,Peaje [-]" << " [-] fixed" << "Elige primero la genérica";
    // The generic survives because it is the only one. With Puente and Vía both possible the
    // specific stays open, which is reported once as "none".
    QTest::newRow("a placeholder specific starts empty; one generic, two specifics: nothing")
        << contextoOf({item(1, "Peaje", "Vía"), item(2, "Peaje", "Puente")}) << "0|Peaje|__crear_nuevo__|"
        << QStringList{"none"} << "Peaje [Peaje] fixed" << "Puente,Vía [-]" << "";
    // Both generics offer "Vía", yet the specific is not kept once its generic has been dropped.
    QTest::newRow("a placeholder generic starts empty") << contextoOf({item(1, "Peaje", "Vía"), item(2, "Luz", "Vía")})
                                                        << "0|__crear_nuevo__|Vía|" << QStringList{} << "Luz,Peaje [-]"
                                                        << " [-] fixed" << "Elige primero la genérica";
}

void TstSelectorEconomico::choiceAfterLoad()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, initial);
    QFETCH(QStringList, calls);
    QFETCH(QString, generica);
    QFETCH(QString, especifica);
    QFETCH(QString, hint);
    Fixture f;
    f.service.on("GET", kEconomicosPorContexto, FakeResponse::json(200, reply));
    SelectorEconomicoInputs in = inputsFor(QStringLiteral("operativo"), QStringLiteral("servicio"));
    // An empty column leaves the initial value unset, which is not the same as a value with id 0.
    if (!initial.isEmpty()) {
        // split keeps empty parts, so "0|Peaje|Vía|" still yields four and p.at(3) is the empty
        // group. A row therefore needs all three bars.
        const QStringList p = initial.split('|');
        in.initialValue = EconomicoItem{p.at(0).toLongLong(), p.at(1), p.at(2), p.at(3)};
    }
    SelectorEconomicoWidget *w = f.make(in);
    QVERIFY(f.loaded());
    QCOMPARE(f.service.requests().first().query, QStringLiteral("origen=operativo&subtipo=servicio"));
    QCOMPARE(w->view(), SelectorEconomicoWidget::View::choice);
    QCOMPARE(f.calls, calls);
    QCOMPARE(shown(w->genericaBox()), generica);
    QCOMPARE(shown(w->especificaBox()), especifica);
    QCOMPARE(w->especificaBox()->placeholderText(), hint);
    // No row has two groups for the same generic and specific, so there is nothing to ask about
    // the segment.
    QVERIFY(!w->grupoShown());
}

// Follows a user through generic, specific and another generic, checking after each step which
// report was added.
void TstSelectorEconomico::twoGenericsThenUserChoices()
{
    Fixture f;
    f.service.on("GET", kEconomicosPorContexto, FakeResponse::json(200, contextoOf({item(1, "Peaje", "Vía"), item(2, "Combustible", "Diésel"),
                                                                        item(3, "Combustible", "Gasolina")})));
    SelectorEconomicoWidget *w = f.make(inputsFor(QStringLiteral("operativo")));
    QVERIFY(f.loaded());
    QCOMPARE(f.calls, QStringList{});
    // Emitting the signal stands in for the user's pick. The reply lists Peaje first, but the box
    // is sorted, so index 0 is Combustible; its two specifics leave the concept open and "none" is
    // reported.
    emit w->genericaBox()->activated(0); // Combustible
    QCOMPARE(f.calls, QStringList{"none"});
    QCOMPARE(shown(w->especificaBox()), QStringLiteral("Diésel,Gasolina [-]"));
    // setCurrentIndex does not emit `activated`, which Qt keeps for user actions, so the signal
    // has to be sent as well. Index 1 in "Diésel,Gasolina" is the concept with id 3.
    w->especificaBox()->setCurrentIndex(1);
    emit w->especificaBox()->activated(1);
    QCOMPARE(f.calls, (QStringList{"none", "3"}));
    QCOMPARE(shown(w->genericaBox()), QStringLiteral("Combustible,Peaje [Combustible]"));
    // Another generic drops the specific.
    emit w->genericaBox()->activated(1);
    // Peaje has a single specific, but after a change of generic it is offered and not picked for
    // the user.
    QCOMPARE(f.calls, (QStringList{"none", "3", "none"}));
    QCOMPARE(shown(w->especificaBox()), QStringLiteral("Vía [-]"));
}

// With one generic the widget fills the first drop-down itself and leaves the user just the
// specific to choose.
void TstSelectorEconomico::oneGenericTwoSpecifics()
{
    Fixture f;
    f.service.on("GET", kEconomicosPorContexto, FakeResponse::json(200, contextoOf({item(1, "Peaje", "Vía", "Norte"), item(2, "Peaje", "Puente")})));
    SelectorEconomicoWidget *w = f.make(inputsFor(QStringLiteral("operativo")));
    QVERIFY(f.loaded());
    QCOMPARE(f.calls, QStringList{"none"});
    QCOMPARE(shown(w->genericaBox()), QStringLiteral("Peaje [Peaje] fixed"));
    QCOMPARE(shown(w->especificaBox()), QStringLiteral("Puente,Vía [-]"));
    // Index 1 in the sorted "Puente,Vía" is Vía, the concept with id 1.
    emit w->especificaBox()->activated(1);
    QCOMPARE(f.calls, (QStringList{"none", "1"}));
    // Reading through `last` needs the latest report to be a concept; the comparison above
    // guarantees that, since a failed QCOMPARE leaves the test.
    QCOMPARE(f.last->grupo, QStringLiteral("Norte"));
    QCOMPARE(w->grupoSel(), std::optional<QString>(QStringLiteral("Norte")));
    // Vía has one group, so it is taken over silently and the segment box stays hidden.
    QVERIFY(!w->grupoShown());
}

// Three concepts share Flete and Carga and differ in group alone, so generic and specific do not
// settle the id and the segment drop-down has to appear.
void TstSelectorEconomico::segmentDropDown()
{
    Fixture f;
    f.service.on("GET", kEconomicosPorContexto, FakeResponse::json(200, contextoOf({item(1, "Flete", "Carga", "Sur"), item(2, "Flete", "Carga", "Norte"),
                                                                        item(3, "Flete", "Carga"), item(4, "Flete", "Descarga")})));
    SelectorEconomicoWidget *w = f.make(inputsFor(QStringLiteral("operativo")));
    QVERIFY(f.loaded());
    QCOMPARE(f.calls, QStringList{"none"});
    emit w->especificaBox()->activated(0); // Carga: three groups
    // Picking Carga is reported although no concept is settled yet: it adds a second "none".
    QCOMPARE(f.calls, (QStringList{"none", "none"}));
    QVERIFY(w->grupoShown());
    // The entry for concepts without a group comes first, followed by the named groups in sorted
    // order. The "-" in brackets is this test's own mark for no choice, not the long dash of that
    // entry.
    QCOMPARE(shown(w->grupoBox()), QStringLiteral("—,Norte,Sur [-]"));
    // Index 2 is Sur, which belongs to id 1.
    emit w->grupoBox()->activated(2);
    QCOMPARE(f.calls, (QStringList{"none", "none", "1"}));
    emit w->grupoBox()->activated(0); // "—": the concept without group
    QCOMPARE(f.calls, (QStringList{"none", "none", "1", "3"}));
    // Choosing "—" is a real choice: the entry is now current, where before the pick the box had
    // none.
    QCOMPARE(shown(w->grupoBox()), QStringLiteral("—,Norte,Sur [—]"));
    // A specific with one group hides the segment again.
    emit w->especificaBox()->activated(1);
    // Index 1 is Descarga, the concept with id 4. It has no competing group, so it is reported at
    // once without a further pick.
    QCOMPARE(f.calls.last(), QStringLiteral("4"));
    QVERIFY(!w->grupoShown());
}

// Checks that validation depends on a complete choice and that the message appears on submit, not
// while the user is still choosing.
void TstSelectorEconomico::requiredValidation()
{
    Fixture f;
    f.service.on("GET", kEconomicosPorContexto, FakeResponse::json(200, contextoOf({item(1, "Peaje", "Vía"), item(2, "Luz", "Mes")})));
    SelectorEconomicoInputs in = inputsFor(QStringLiteral("financiero"), QStringLiteral("interes"));
    in.required = true;
    SelectorEconomicoWidget *w = f.make(in);
    QVERIFY(f.loaded());
    // A failed check both returns false and puts up the message that the next lines read.
    QVERIFY(!w->validateForSubmit());
    QCOMPARE(w->validationText(), std::optional<QString>(QStringLiteral("Selecciona una clasificación")));
    QVERIFY(w->validationLabel()->isVisible());
    // Any new choice hides the message until the next submit.
    emit w->genericaBox()->activated(1);
    QVERIFY(!w->validationLabel()->isVisible());
    // The generic alone (Peaje, index 1 of "Luz,Peaje") hid the message but does not complete the
    // choice, so a new submit fails again.
    QVERIFY(!w->validateForSubmit());
    QVERIFY(w->validationLabel()->isVisible());
    emit w->especificaBox()->activated(0);
    QVERIFY(!w->validationLabel()->isVisible());
    // Generic and specific now lead to one concept, so the check passes and the message text is
    // cleared, not merely hidden.
    QVERIFY(w->validateForSubmit());
    QCOMPARE(w->validationText(), std::nullopt);

    // Optional or read-only fields always pass.
    in.required = false;
    // This replaces the window and deletes the field `w` points to, so the rest of the test goes
    // through f.field.
    f.make(in);
    // Called without waiting for an answer: an optional field passes whatever the state of its
    // list.
    QVERIFY(f.field->validateForSubmit());
    in.required = true;
    in.readOnly = true;
    f.make(in);
    QVERIFY(f.field->validateForSubmit());
    QVERIFY(!f.field->validationLabel()->isVisible());
}

void TstSelectorEconomico::failedAndEmptyContexts()
{
    Fixture f;
    // The replies are used up one per query, in order: first the failure, then a context without
    // concepts.
    f.service.on("GET", kEconomicosPorContexto, QList<FakeResponse>{FakeResponse::json(500, "caido"), FakeResponse::json(200, contextoOf({}))});
    SelectorEconomicoInputs in = inputsFor(QStringLiteral("operativo"));
    in.required = true;
    SelectorEconomicoWidget *w = f.make(in);
    QVERIFY(f.loaded());
    QCOMPARE(w->view(), SelectorEconomicoWidget::View::error);
    // The message carries the status and the body of the reply, so the user sees what the service
    // said.
    QCOMPARE(w->messageLabel()->text(), QStringLiteral("Error listando económicos por contexto (500): caido"));
    QVERIFY(w->messageLabel()->isVisible());
    QVERIFY(!w->genericaBox()->isVisible());
    // A required field without a list has no choice to offer and must not let the form through.
    QVERIFY(!w->validateForSubmit());

    // A new context asks again: the failure was not kept. No concepts: the way to create one.
    f.reinput(inputsFor(QStringLiteral("operativo"), QStringLiteral("servicio")));
    // Two in total: the failed query and the new one. Had the failure been cached, the count would
    // stay at 1 and this wait would time out.
    QVERIFY(f.loaded(2));
    QCOMPARE(w->view(), SelectorEconomicoWidget::View::empty);
    QCOMPARE(w->messageLabel()->text(), QStringLiteral("No hay clasificaciones disponibles."));
    QString opened;
    // The target writes to a local variable; the fixture's destructor takes it off the bus again.
    ModuleNavigationBus::setTarget([&opened](const QString &id, const std::optional<QString> &) { opened = id; });
    QVERIFY(w->crearButton()->isVisible());
    QTest::mouseClick(w->crearButton(), Qt::LeftButton);
    // The button does not open anything itself but asks the bus for this module id.
    QCOMPARE(opened, QStringLiteral("maes_economicos"));
}

// For financiero with the subtype transferencia the widget shows the empty view without querying,
// even though the service has a concept ready here.
void TstSelectorEconomico::transferenciaAsksNothing()
{
    Fixture f;
    f.service.on("GET", kEconomicosPorContexto, FakeResponse::json(200, contextoOf({item(1, "Peaje", "Vía")})));
    // Written with blanks and a capital here and plainly further down: the subtype has to be
    // recognised trimmed and without regard to case.
    SelectorEconomicoWidget *w = f.make(inputsFor(QStringLiteral("financiero"), QStringLiteral(" Transferencia ")));
    // Waiting for the window runs the event loop, so a query sent by mistake would have its chance
    // to start and be counted at the end.
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QCOMPARE(w->view(), SelectorEconomicoWidget::View::empty);
    // A context that asks, then back to the transfer one: only the first asked.
    f.reinput(inputsFor(QStringLiteral("financiero"), QStringLiteral("interes")));
    QVERIFY(f.loaded());
    // The change of context reports "none", then the single concept is reported twice, as after
    // any load with one concept. The first transfer context added nothing.
    QCOMPARE(f.calls, (QStringList{"none", "1", "1"}));
    f.reinput(inputsFor(QStringLiteral("financiero"), QStringLiteral("transferencia")));
    // Going back adds one report, from 3 to 4. loaded() is no help for this step, because no query
    // is sent.
    QTRY_COMPARE(f.calls.size(), 4);
    QCOMPARE(w->view(), SelectorEconomicoWidget::View::empty);
    QVERIFY(w->crearButton()->isVisible());
    QCOMPARE(f.service.requests().size(), 1);
    QCOMPARE(f.service.requests().first().query, QStringLiteral("origen=financiero&subtipo=interes"));
}

// Covers the three kinds of new input: the same context, a context not seen before and one already
// loaded.
void TstSelectorEconomico::newContextClearsTheChoice()
{
    Fixture f;
    // Answers by query and not by order, so a repeated or misplaced query would still get the list
    // of its own context.
    f.service.on("GET", kEconomicosPorContexto, [](const FakeRequest &r) {
        return r.query.contains("servicio") ? FakeResponse::json(200, contextoOf({item(5, "Flete", "Carga")}))
                                            : FakeResponse::json(200, contextoOf({item(7, "Estiba", "Carga"), item(8, "Estiba", "Peso")}));
    });
    SelectorEconomicoWidget *w = f.make(inputsFor(QStringLiteral("operativo"), QStringLiteral("servicio")));
    QVERIFY(f.loaded());
    QCOMPARE(f.calls, (QStringList{"5", "5"}));
    // Same context: nothing at all.
    f.reinput(inputsFor(QStringLiteral("operativo"), QStringLiteral("servicio")));
    // Gives deferred work a chance to run, so that a needless report would show up in the count.
    QCoreApplication::processEvents();
    QCOMPARE(f.calls.size(), 2);

    f.reinput(inputsFor(QStringLiteral("operativo"), QStringLiteral("estiba")));
    // Read before the event loop runs again: the old choice must be gone at once, not when the new
    // list arrives.
    QCOMPARE(w->genericaSel(), std::nullopt); // cleared at once
    QCOMPARE(w->especificaSel(), std::nullopt);
    QVERIFY(f.loaded(2));
    // First "nothing", then the new list's own automatic choice.
    QCOMPARE(f.calls, (QStringList{"5", "5", "none", "none"}));
    QCOMPARE(shown(w->genericaBox()), QStringLiteral("Estiba [Estiba] fixed"));
    QCOMPARE(shown(w->especificaBox()), QStringLiteral("Carga,Peso [-]"));

    // Back to the first context: served from the cache, reported again.
    f.reinput(inputsFor(QStringLiteral("operativo"), QStringLiteral("servicio")));
    // A cached list sends no query, so loaded(2) could already hold before the reports are in. The
    // wait counts reports instead: 4 so far plus 3.
    QTRY_COMPARE(f.calls.size(), 7);
    QCOMPARE(f.calls.mid(4), (QStringList{"none", "5", "5"}));
    QCOMPARE(f.service.requests().size(), 2);
}

// Holds replies back to control when they arrive, first to overtake one context with another and
// then to outlive the field.
void TstSelectorEconomico::lateAnswers()
{
    Fixture f;
    f.service.on("GET", kEconomicosPorContexto, QList<FakeResponse>{FakeResponse::json(200, contextoOf({item(1, "Peaje", "Vía")})).heldBack(),
                                                        FakeResponse::json(200, contextoOf({item(2, "Luz", "Mes")})).heldBack()});
    // Set up before the field is made, so the signal of the first held query cannot be missed.
    QSignalSpy held(&f.service, &FakeService::requestHeld);
    SelectorEconomicoWidget *w = f.make(inputsFor(QStringLiteral("operativo"), QStringLiteral("a")));
    QVERIFY(held.wait(5000));
    QCOMPARE(w->view(), SelectorEconomicoWidget::View::loading);
    // A newer context: the older answer changes nothing.
    f.reinput(inputsFor(QStringLiteral("operativo"), QStringLiteral("b")));
    QVERIFY(held.wait(5000));
    // Both answers go out together, so the older one does reach the client and has to be ignored
    // there.
    QCOMPARE(f.service.releaseHeld(), 2);
    // "none" comes from the change of context and the two 2s from the newer list; a 1 would mean
    // that the outdated answer was used.
    QTRY_COMPARE(f.calls, (QStringList{"none", "2", "2"}));
    QVERIFY(!w->loading());
    QCOMPARE(w->items().first().idEconomico, qint64(2));

    // The field goes while its answer is on the way: nothing is reported.
    f.calls.clear();
    f.service.on("GET", kEconomicosPorContexto, FakeResponse::json(200, contextoOf({item(3, "Agua", "Mesa")})).heldBack());
    f.make(inputsFor(QStringLiteral("financiero")));
    QVERIFY(held.wait(5000));
    // Deletes the field while its query is still open. Whatever resumes later must not touch it or
    // call onChanged.
    f.window.reset();
    QVERIFY(f.field.isNull());
    QCOMPARE(f.service.releaseHeld(), 1);
    // Joins the query the field started and ends after the field's own wait
    // for it has resumed; the list is kept for the next field of that context.
    QCOMPARE(runTask(f.repository.getByContexto(QStringLiteral("financiero"))).size(), 1);
    // Two queries from the first half plus the field's own; the repository call above added none.
    QCOMPARE(f.service.requestsTo("GET", kEconomicosPorContexto).size(), 3);
    QCOMPARE(f.calls, QStringList{});
}

// A read-only field shows plain lines of text from its inputs, so it needs neither a query nor a
// report.
void TstSelectorEconomico::readOnlyBoxes()
{
    Fixture f;
    SelectorEconomicoInputs in = inputsFor(QStringLiteral("operativo"));
    in.readOnly = true;
    in.label = QStringLiteral("Categoría del gasto");
    SelectorEconomicoWidget *w = f.make(in);
    // Without a value there is a single line, made from the label and a dash.
    QCOMPARE(w->readOnlyTexts(), QStringList{"Categoría del gasto: —"});
    in.readOnlyValue = EconomicoItem{9, QStringLiteral(" Combustible "), QStringLiteral("  "), QStringLiteral(" Flota ")};
    f.reinput(in);
    // Texts are trimmed. A specific of blanks becomes a dash, but its line stays.
    QCOMPARE(w->readOnlyTexts(), (QStringList{"Genérica: Combustible", "Específica: —", "Segmento (si aplica): Flota"}));
    in.readOnlyValue->grupo = QStringLiteral(" ");
    f.reinput(in);
    // A blank group is treated differently from a blank specific: its line disappears altogether.
    QCOMPARE(w->readOnlyTexts(), (QStringList{"Genérica: Combustible", "Específica: —"}));
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QCoreApplication::processEvents();
    // Checked after the window was exposed and events were handled, so a query started late would
    // be counted too.
    QCOMPARE(f.service.requests().size(), 0);
    QCOMPARE(f.calls, QStringList{});
}

// Writes pictures of the selector's states in both themes; it checks that each state is reached,
// not how it looks.
void TstSelectorEconomico::snapshots()
{
    if (qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))
        QSKIP("snapshots are taken only when KORVAN_SNAPSHOT_DIR is set");
    for (bool dark : {false, true}) {
        // Set before the fixture builds its widgets, so they are created under the right palette
        // and style sheet.
        useTheme(dark);
        const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
        Fixture f;
        // Picks the reply by the subtype in the query; a context without one of these two words
        // gets the three concepts.
        f.service.on("GET", kEconomicosPorContexto, [](const FakeRequest &r) {
            if (r.query.contains("vacio"))
                return FakeResponse::json(200, contextoOf({}));
            if (r.query.contains("caido"))
                return FakeResponse::json(500, "{\"detail\":\"caido\"}");
            return FakeResponse::json(200, contextoOf({item(1, "Flete", "Carga", "Sur"), item(2, "Flete", "Carga", "Norte"),
                                                       item(3, "Peaje", "Vía")}));
        });
        // After the layouts, inner ones first, have taken the new state.
        const auto saveSnapshot = [](QWidget *view, const QString &name) {
            // Laying out one widget can post a new layout request for its parent, so one round may
            // not reach the window. The null receiver addresses the events of all objects.
            for (int round = 0; round < 4; ++round)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            return ::saveSnapshot(view, name);
        };
        SelectorEconomicoInputs in = inputsFor(QStringLiteral("operativo"));
        in.required = true;
        SelectorEconomicoWidget *w = f.make(in);
        f.window->setAutoFillBackground(true);
        QVERIFY(f.loaded());
        saveSnapshot(f.window.get(), QStringLiteral("selector_blocked_%1").arg(tone));
        emit w->genericaBox()->activated(0);
        emit w->especificaBox()->activated(0);
        // The result is ignored on purpose: Flete with Carga still lacks a segment (Norte or Sur),
        // so this call brings up the message for the picture.
        w->validateForSubmit();
        saveSnapshot(f.window.get(), QStringLiteral("selector_segment_%1").arg(tone));
        f.reinput(inputsFor(QStringLiteral("operativo"), QStringLiteral("vacio")));
        QVERIFY(f.loaded(2));
        saveSnapshot(f.window.get(), QStringLiteral("selector_empty_%1").arg(tone));
        f.reinput(inputsFor(QStringLiteral("operativo"), QStringLiteral("caido")));
        QVERIFY(f.loaded(3));
        saveSnapshot(f.window.get(), QStringLiteral("selector_error_%1").arg(tone));
        in.readOnly = true;
        in.readOnlyValue = EconomicoItem{1, QStringLiteral("Flete"), QStringLiteral("Carga"), QStringLiteral("Sur")};
        // Builds a new window, so the background setting has to be repeated. A read-only field
        // sends no query, which is why the wait is for exposure and not for loaded().
        f.make(in);
        f.window->setAutoFillBackground(true);
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        saveSnapshot(f.window.get(), QStringLiteral("selector_readonly_%1").arg(tone));
    }
    // The theme belongs to the application and would otherwise stay dark after the last round.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstSelectorEconomico)

} // namespace tst_selector_economico

#include "tst_selector_economico.moc"
