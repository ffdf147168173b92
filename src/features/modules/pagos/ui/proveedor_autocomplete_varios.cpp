/*
 * Offers a provider search field whose drop-down marks the suggested providers among the
 * catalogue's, with "Varios" standing for no provider. The owner pushes data in through
 * setEstado(); typing and focus lead to refrescarLista(), which rebuilds the rows from m_estado
 * and the typed text. A pick goes through elegir(), which stores it and reports it to m_onChanged.
 * The list also holds a heading and a divider, so rows are tied to m_visibles by an index stored
 * in them and not by position.
 */
#include "features/modules/pagos/ui/proveedor_autocomplete_varios.h"

#include "features/modules/pagos/forms/registrar_pago_form.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/anchored_option_list.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// The option (index into the visible options) a list row stands for.
constexpr int kOpcionRole = Qt::UserRole + 1;

// These rows carry no kOpcionRole, so the pick handler ignores them too. The caller owns the item
// until it is appended to the model.
QStandardItem *filaNoElegible()
{
    auto *item = new QStandardItem;
    item->setEditable(false);
    item->setData(true, AnchoredOptionList::NotPickableRole);
    return item;
}

} // namespace

ProveedorAutocompleteVarios::ProveedorAutocompleteVarios(std::function<void(const std::optional<Proveedor> &)> onChanged,
                                                         QWidget *parent)
    : QWidget(parent)
    , m_onChanged(std::move(onChanged))
    , m_cabecera(new QLabel(this))
    , m_edit(new QLineEdit(this))
    , m_modelo(new QStandardItemModel(this))
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    col->addWidget(m_cabecera);
    col->addWidget(m_edit);
    m_edit->setObjectName(QStringLiteral("proveedorVarios"));
    m_edit->setText(RegistrarPagoForm::textoProveedor(std::nullopt));
    m_edit->installEventFilter(this);
    AnchoredOptionListSizes sizes;
    sizes.maxHeight = 220;
    sizes.maxWidth = 420;
    m_lista = new AnchoredOptionList(m_edit, this, sizes, m_modelo, new AnchoredOptionDelegate(sizes.rowHeight, this));
    // The heading and the divider are shorter rows, so rows are not all one height.
    m_lista->listView()->setUniformItemSizes(false);
    // With a heading in row 0, the first provider sits in row 1 but holds index 0, so the row
    // number cannot be used directly.
    connect(m_lista, &AnchoredOptionList::picked, this, [this](int fila) {
        const QVariant opcion = m_modelo->index(fila, 0).data(kOpcionRole);
        if (opcion.isValid())
            elegir(opcion.toInt());
    });
    connect(m_lista, &AnchoredOptionList::pressedOutside, m_lista, &AnchoredOptionList::dismiss);
    connect(m_edit, &QLineEdit::textEdited, this, [this] { refrescarLista(); });
    // The header's colour is written into its HTML, so a theme change has to build it again. The
    // parameter is taken by value, which makes it fine to pass m_estado itself.
    followKorvanTheme(this, [this] { setEstado(m_estado); });
}

ProveedorAutocompleteVarios::~ProveedorAutocompleteVarios()
{
    // The list is a child of the window, not of the field.
    delete m_lista;
}

// Replaces the whole state and redraws from it without calling m_onChanged, so the owner can call
// it in answer to a change without starting a loop.
void ProveedorAutocompleteVarios::setEstado(Estado estado)
{
    m_estado = std::move(estado);
    const KorvanThemeData t = KorvanTheme::of(this);
    QString cabecera = QStringLiteral("<b>Proveedor</b>");
    // The loading mark takes precedence over the count. One suggestion reads "✦ 1 sugerido", three
    // read "✦ 3 sugeridos".
    if (m_estado.cargandoSugeridos)
        cabecera += QStringLiteral("  <span style='font-size:10px'>…</span>");
    else if (!m_estado.sugeridos.isEmpty())
        cabecera += QStringLiteral("  <span style='color:%1;font-size:10px'>✦ %2 sugerido%3</span>")
                        .arg(t.scheme.secondary.name())
                        .arg(m_estado.sugeridos.size())
                        .arg(m_estado.sugeridos.size() > 1 ? QStringLiteral("s") : QString());
    m_cabecera->setText(cabecera);
    m_edit->setPlaceholderText(m_estado.cargandoCatalogo     ? QStringLiteral("Cargando proveedores…")
                               : !m_estado.sugeridos.isEmpty() ? QStringLiteral("Buscar o elegir sugerido…")
                                                               : QStringLiteral("Buscar proveedor…"));
    m_edit->setEnabled(!m_estado.deshabilitado);
    const QString texto = RegistrarPagoForm::textoProveedor(m_estado.elegido);
    // A focused field keeps what the user is typing; the chosen provider's text is written just
    // when the field is not in use.
    if (!m_edit->hasFocus() && m_edit->text() != texto) {
        m_edit->setText(texto);
        m_edit->setCursorPosition(texto.size());
    }
    // An open list still shows rows of the former state. Rebuilding also closes it if nothing
    // matches now or the field has been disabled.
    if (m_lista->isOpen())
        refrescarLista();
}

// Rebuilds the rows and opens or closes the list. Two suggestions followed by one other provider
// give heading, option 0, option 1, divider, option 2: five rows for three options.
void ProveedorAutocompleteVarios::refrescarLista()
{
    const QList<Proveedor> opciones = RegistrarPagoForm::opcionesProveedor(m_estado.sugeridos, m_estado.catalogo);
    m_visibles = RegistrarPagoForm::filtrarProveedores(opciones, m_edit->text());
    m_modelo->clear();
    const KorvanColorScheme &c = KorvanTheme::of(this).scheme;
    bool anteriorSugerido = false;
    for (int i = 0; i < m_visibles.size(); ++i) {
        const Proveedor &p = m_visibles.at(i);
        // Decided by identity and not by position, so the mark does not depend on which of the two
        // lists the provider came from.
        const bool sugerido =
            std::any_of(m_estado.sugeridos.cbegin(), m_estado.sugeridos.cend(), [&](const Proveedor &s) { return s.denotesSameAs(p); });
        if (i == 0 && sugerido) {
            QStandardItem *titulo = filaNoElegible();
            titulo->setText(QStringLiteral("Sugeridos"));
            titulo->setIcon(MaterialIcons::icon(QStringLiteral("auto_awesome"), c.primary));
            QFont negrita = font();
            negrita.setBold(true);
            titulo->setFont(negrita);
            titulo->setForeground(c.primary);
            m_modelo->appendRow(titulo);
        } else if (anteriorSugerido && !sugerido) {
            // Added where a suggested provider is followed by one that is not, so a list of one
            // kind alone gets no divider.
            QStandardItem *divisor = filaNoElegible();
            divisor->setData(true, AnchoredOptionList::DividerRole);
            m_modelo->appendRow(divisor);
        }
        anteriorSugerido = sugerido;
        auto *item = new QStandardItem(p.displayName());
        item->setEditable(false);
        item->setData(i, kOpcionRole);
        item->setData(QStringLiteral("RUC ") + p.rucProveedor, AnchoredOptionList::SubtitleRole);
        item->setToolTip(RegistrarPagoForm::textoProveedor(p));
        if (sugerido) {
            QFont seminegrita = font();
            seminegrita.setWeight(QFont::DemiBold);
            item->setFont(seminegrita);
        }
        item->setIcon(MaterialIcons::icon(sugerido ? QStringLiteral("auto_awesome") : QStringLiteral("business"),
                                          sugerido ? c.primary : c.onSurfaceVariant));
        m_modelo->appendRow(item);
    }
    if (m_visibles.isEmpty() || m_estado.deshabilitado)
        m_lista->dismiss();
    else
        m_lista->open();
}

// Takes an index into m_visibles, not a list row, and ignores one out of range.
void ProveedorAutocompleteVarios::elegir(int fila)
{
    if (fila < 0 || fila >= m_visibles.size())
        return;
    // A copy, because the callback may lead to setEstado() and so to a rebuild of m_visibles. The
    // choice is stored before the callback, so a state set from there is not overwritten.
    const Proveedor p = m_visibles.at(fila);
    const QString texto = RegistrarPagoForm::textoProveedor(p);
    m_edit->setText(texto);
    m_edit->setCursorPosition(texto.size());
    m_lista->dismiss();
    m_estado.elegido = p;
    if (m_onChanged)
        m_onChanged(p);
}

bool ProveedorAutocompleteVarios::eventFilter(QObject *watched, QEvent *event)
{
    // With the list open the arrows move the highlight and go no further. Enter is taken just when
    // it picks a row; otherwise it reaches the field as usual.
    if (watched == m_edit && event->type() == QEvent::KeyPress && m_lista->isOpen()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            m_lista->moveHighlight(key == Qt::Key_Down ? 1 : -1);
            return true;
        }
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_lista->pickHighlighted())
            return true;
    }
    if (watched == m_edit && event->type() == QEvent::FocusIn) {
        // The text is the filter, so "Varios" is cleared on entry to let the list show all the
        // options.
        if (m_edit->text().trimmed() == QLatin1String("Varios"))
            m_edit->clear();
        refrescarLista();
    } else if (watched == m_edit && event->type() == QEvent::FocusOut) {
        // Leaving the field empty means no provider. This also happens when it showed "Varios" and
        // nothing was typed, so the callback can report none again without a change.
        if (m_edit->text().trimmed().isEmpty()) {
            m_edit->setText(QStringLiteral("Varios"));
            m_estado.elegido.reset();
            if (m_onChanged)
                m_onChanged(std::nullopt);
        }
    }
    return QWidget::eventFilter(watched, event);
}
