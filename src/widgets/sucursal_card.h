#pragma once

#include "theme/korvan_text_style.h"

#include <QFrame>

class QLayout;

// The card of one company branch: its content column on a raised, rounded
// surface with a thin border and a faint shadow.
class SucursalListingItemCard : public QWidget
{
    Q_OBJECT
public:
    explicit SucursalListingItemCard(QLayout *content, QWidget *parent = nullptr);
    QFrame *surface() const { return m_surface; }

private:
    QFrame *m_surface;
};

// The branch card and its tokens; compact below a 600 wide window.
class KorvanSucursalViews
{
public:
    KorvanSucursalViews() = delete;

    static SucursalListingItemCard *sucursalListingItemCard(QWidget *parent, QLayout *content);
    static KorvanTextStyle sucursalCardMetaLineStyle(const QWidget *context);
    static KorvanTextStyle sucursalCardDireccionStyle(const QWidget *context, bool emphasised);
    static KorvanTextStyle sucursalCardUbigeoTerritorioStyle(const QWidget *context, bool emphasised);
    static KorvanTextStyle sucursalCardUbigeoTerritorioSupportingStyle(const QWidget *context, bool flag);
    static int sucursalCardGapAfterDireccionFor(const QWidget *context);
    static int sucursalCardGapSectionFor(const QWidget *context);
};
