// Library set-up. The converters keep no global state, so there is nothing
// to prepare.
#include "Hermes.h"

int Hermes_Init() { return 1; }
