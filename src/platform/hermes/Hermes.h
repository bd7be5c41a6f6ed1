// The pixel-conversion library interface used by the engine, written for
// this platform.
#pragma once

// Initialises the library; 1 on success, 0 on failure.
int Hermes_Init();
