// The card classes of this folder in the core's card factory.
#pragma once

// Registers every card class of recorder/cards with CCardFactory (the demonstration device
// as type 6). The program calls it once at start; a second call changes nothing.
void RegisterPluginCards();
