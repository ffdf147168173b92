#pragma once

#include "features/modules/facturacion/plantillas/models/modelo_facturacion_draft.h"

#include <QList>

#include <functional>

struct Cliente;

// A fixed starting point for a new template: overwrites some fields of a
// fresh draft.
struct ModeloPerfil
{
    std::function<void(ModeloFacturacionDraft &)> aplicar;
};

// Picks a starting profile from the client's name, on the client alone.
class ModeloAsistenteLocal
{
public:
    // The guide profile, then the mineral-load profile.
    static const QList<ModeloPerfil> &perfiles();
    static const ModeloPerfil &perfilRecomendado(const Cliente &cliente);
    static ModeloFacturacionDraft sugerirInicial(const Cliente &cliente);
};
