#pragma once

#include "features/modules/economicos/catalogo/economico_smart_suggestion.h"

// How a suggestion stands among the organisation's concepts of its context.
enum class SmartAssistState {
    existingPair,      // a concept has the same genérica and específica
    missingEspecifica, // a concept has the genérica, none also the específica
    missingRuta,       // no concept has the genérica
};

// One suggestion as the concept sheet's assistant shows it.
struct SmartAssistItem
{
    EconomicoSmartSuggestion suggestion;
    SmartAssistState state = SmartAssistState::missingRuta;
};
