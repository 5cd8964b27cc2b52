// Joins the data windows, the layout document, the channel table and the diagram dialogs
// to the shell (ShellHooks.h). The program calls it once at start (SkorvaProgramParts.cpp);
// tests that want the whole display call it before starting the application.
#pragma once

void RegisterSkorvaParts();
