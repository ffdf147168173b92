#pragma once

class InlineConfirmPanel;

// Puts the form of the panel's stage into its slot: what the user checks
// before "Continuar" stores the document.
void installInlineConfirmForm(InlineConfirmPanel &panel);
