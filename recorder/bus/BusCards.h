// The card classes of the bus devices, entered in the core's card factory: the CAN card
// for card types 11 ("CAN Vector") and 12 ("CAN KVASER"), the FlexRay card for type 15.
// The program calls it once at start.
#pragma once

void RegisterBusCards();
