/*
 * Maps the FlexRay card's string ids to built-in pairs of German and English text and leaves the
 * lookup to CardStringFrom.
 */
#include "FlexRayStrings.h"

#include "CardStrings.h"

namespace {

// Each row holds id, German text, English text. Umlauts are single Latin-1 bytes; a hex escape
// takes in every hex digit behind it, so a letter from a to f right after one needs a split
// literal.
const CardBuiltInText kTexts[] = {
    {IDS_FLX_RATE_TOO_LOW, "Taktrate muss gr\xF6sser als 500 Hz sein",
     "Clkrate must be greater as 500 Hz"},
    {IDS_FLX_CAN_MISMATCH, "CAN Definition passt nicht zum Modul.",
     "CAN definition does not match the module."},
    {IDS_FLX_FIBEX_MISMATCH, "FIBEX Definition passt nicht zum Modul.",
     "FIBEX definition does not match the module."},
    {4000, "Kanal", "Chan."},
    {4001, "Ein", "On"},
    {4002, "M.Nr.", "SLNo."},
    {4003, "Name", "Name"},
    {4004, "Einheit", "Unit"},
    {4005, "Pol.", "Pol."},
    {4008, "MB Soll von", "MR user from"},
    {4009, "MB Soll bis", "MR user to"},
    {4012, "CAN Id", "CAN Id"},
    {4013, "Datenbytes", "Data bytes"},
    {4014, "Startbit", "Startbit"},
    {4015, "L\xE4nge (Bit)", "Length/bit"},
    {4016, "Format", "Format"},
    {4017, "Faktor", "Factor"},
    {4018, "Offset", "Offset"},
    {4019, "Messtakt", "Clkrate"},
    {IDS_FLX_COL_SLOT, "SlotId", "SlotId"},
    {IDS_FLX_COL_BYTE_ORDER, "Byte order", "Byte order"},
};

}  // namespace

std::string FlxString(int id) { return CardStringFrom(id, kTexts); }
