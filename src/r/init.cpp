#include <R.h>
#include <R_ext/Rdynload.h>

#include "r_host.h"
#include "tarnwick_entries.h"

extern "C" {

const double SDtol = 1e-9;

// R finds Djones and Dparashar by name: no routine is registered.
TARNWICK_EXPORT void R_init_tarnwick(DllInfo* dll) {
  R_registerRoutines(dll, nullptr, nullptr, nullptr, nullptr);
  R_useDynamicSymbols(dll, TRUE);
  tarnwick::note_r_session();
}
}
