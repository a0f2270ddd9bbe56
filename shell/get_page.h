#pragma once
// The pager model selector: a small menu that leaves the chosen model in
// PAGER (shell/pager.h).

// Runs the model menu until Enter (stores the highlighted model) or Esc
// (keeps PAGER). The result carries nothing.
int get_pager();
