// The billing templates screen over 10,000 templates of 5,000 clients: the
// grouping by client made once per load, and one keystroke of the search
// (the active clients filtered and the card rows synced in place, each
// card's count read from the groups).
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/facturacion/plantillas/domain/modelo_editor_reglas.h"
#include "features/modules/facturacion/ui/plantillas/modelos_facturacion_screen.h"
#include "features/registers/register_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>

namespace {

constexpr int kClientes = 5000;
constexpr int kModelos = 10000;
constexpr int kRepeticiones = 15;

QList<Cliente> clientes()
{
    QList<Cliente> out;
    out.reserve(kClientes);
    for (int i = 1; i <= kClientes; ++i) {
        Cliente c;
        c.idCliente = i;
        // Padded to nine digits after the prefix, so each number has 11 characters: client 42 gets
        // 20000000042.
        c.rucCliente = QStringLiteral("20%1").arg(i, 9, 10, QLatin1Char('0'));
        c.razonSocial = QStringLiteral("TRANSPORTES CLIENTE %1 S.A.C.").arg(i);
        // Every twentieth client is inactive, which leaves 4,750 active ones.
        c.esActivo = i % 20 != 0;
        out.append(c);
    }
    return out;
}

QList<ModeloFacturacion> modelos()
{
    QList<ModeloFacturacion> out;
    out.reserve(kModelos);
    for (int i = 1; i <= kModelos; ++i) {
        ModeloFacturacion m;
        m.idModelo = i;
        // 7919 shares no factor with 5,000, so the templates scatter over the clients and each
        // gets exactly two, i and i + 5000. Template 1 goes to client 2920. The largest product,
        // 79,190,000, fits an int.
        m.idCliente = 1 + (i * 7919) % kClientes;
        // Numbers fall as the ids rise, so the list does not arrive in name order.
        m.nombreModelo = QStringLiteral("Modelo %1").arg(kModelos - i);
        out.append(m);
    }
    return out;
}

// Takes a copy to sort, so the caller's samples keep their order.
double mediana(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QList<Cliente> todos = clientes();
    const QList<ModeloFacturacion> lista = modelos();

    QList<double> agrupar;
    QHash<qint64, QList<ModeloFacturacion>> grupos;
    for (int r = 0; r < kRepeticiones; ++r) {
        QElapsedTimer t;
        t.start();
        // From the second round on, the assignment also frees the previous groups inside the
        // timing.
        grupos = agruparModelosPorCliente(lista);
        agrupar << t.nsecsElapsed() / 1e6;
    }

    ModelosClientesListModel modelo;
    // The model is handed a pointer, so grupos is declared before it and outlives it.
    modelo.setGrupos(&grupos);
    // Folded once per load, as the shared controller's store is.
    RegisterStore<Cliente> store(ClientesController::rules());
    store.setItems(todos);
    // Filled before the timing, so the first keystroke syncs from the unfiltered list.
    modelo.setRecords(store.filtered(QString()));
    QList<double> tecla;
    // One more character, then back: the rows narrow and widen again. Each later round starts with
    // the text the last one ended on, so a third of those samples sync an unchanged result.
    const QStringList textos{QStringLiteral("cliente 1"), QStringLiteral("cliente 12"), QStringLiteral("cliente 1")};
    for (int r = 0; r < kRepeticiones; ++r) {
        for (const QString &texto : textos) {
            QElapsedTimer t;
            t.start();
            modelo.setRecords(store.filtered(texto));
            // Reading each row's count through the model is part of the timed keystroke; the sum
            // itself is not used.
            int total = 0;
            for (int row = 0; row < modelo.rowCount(); ++row)
                total += modelo.index(row).data(ModelosClientesListModel::ConteoRole).toInt();
            tecla << t.nsecsElapsed() / 1e6;
            Q_UNUSED(total);
        }
    }
    out << "grouping " << kModelos << " templates over " << kClientes << " clients: median "
        << QString::number(mediana(agrupar), 'f', 2) << " ms, worst "
        << QString::number(*std::max_element(agrupar.cbegin(), agrupar.cend()), 'f', 2) << " ms\n";
    out << "one keystroke (filter, rows synced, counts read): median " << QString::number(mediana(tecla), 'f', 2)
        << " ms, worst " << QString::number(*std::max_element(tecla.cbegin(), tecla.cend()), 'f', 2)
        << " ms (budget 16 ms)\n";
    return 0;
}
