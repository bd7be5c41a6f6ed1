// State shared between the files of the core runtime.
#pragma once

#include "system/System.h"

// Events: the initialized flag, and emptying the tables.
void SYS_SetInitialized();
void SYS_EmptyResponders();
void SYS_EmptyTimers();

// Marks the coming SYS_Quit as the end of a fatal error (exit status 1).
void SYS_MarkFatal();
