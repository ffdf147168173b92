#pragma once

class ModulesProviders;

// Tells the providers how every built module's objects are made.
void registerModuleProviders(ModulesProviders &providers);
