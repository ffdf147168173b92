#pragma once

class ModulesProviders;

// Registers how a billing sheet's bag is filled; the login's providers call it once.
void provideFacturacionSheetScope(ModulesProviders &providers);
