// What the CAN database exports of the cards share: the ".dbc" text format's head, its
// numbers, names and identifiers, and the file the user chooses for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fw {
class Wnd;
}

namespace candb {

// The head every file starts with.
inline constexpr const char* kHead = "NS_ :\r\n\r\nBS_:\r\n\r\nBU_:\r\n\r\n";

// The save dialog of the exports ("CAN dbc (*.dbc)", asking before a file is replaced);
// false when the user cancels.
bool ChooseFile(fw::Wnd* owner, std::string& path);
// Writes the file whole (created or replaced, other writers locked out); a file that
// cannot be written is told with the system's reason and gives false.
bool WriteFile(const std::string& path, const std::string& text);

// A number as the user typed it ('.' or ',', prefix letters), written as the format reads
// numbers: "%.12g" in the C locale.
std::string Number(std::string_view text);
// A name the format takes as an identifier: every character but letters, digits and '_'
// becomes '_', and a name that begins with a digit gets a '_' before it.
std::string Identifier(std::string_view text);
// A text between the format's double quotes (a quote inside would end it).
std::string Quoted(std::string_view text);
// The identifier of a message line: an extended (29-bit) identifier, one above 0x7FF, is
// written with bit 31 set.
std::uint32_t MessageId(int id);
// "1+", "1-", "0+" or "0-": byte order (1 Intel, 0 Motorola) and sign.
inline const char* OrderAndSign(bool motorola, bool isSigned) {
  return motorola ? (isSigned ? "0-" : "0+") : (isSigned ? "1-" : "1+");
}

}  // namespace candb
