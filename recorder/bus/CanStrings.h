// The CAN card's texts: its strings by id from the recorder's string table
// (recorder/res/TolvarCan.qzr, ids in TolvarCanIds.h), and texts without an id by the
// running language. A program without the recorder's resources gets the id's number
// rather than an empty message. The arguments go into the marks with FillText.
#pragma once

#include <string>

#include "CardStrings.h"
#include "TolvarCanIds.h"

std::string CanString(int id);
