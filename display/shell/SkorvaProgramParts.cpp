// Part of the program Skorva only (not of the shell library, whose tests choose their own
// parts): the whole display joins the shell before main runs.
#include "SkorvaParts.h"

namespace {
const bool g_bPartsRegistered = (RegisterSkorvaParts(), true);
}
