#pragma once

// The longest text an entry or search box takes, in UTF-16 code units as
// QLineEdit::setMaxLength counts them. The tables declare their text columns without a size:
// 255 characters is more than any number, name, unit, address or remark the desk keeps, and
// stays far below what a search pattern may hold. A longer text already stored is never cut
// when a screen shows it for editing, since no stored text of the desk comes near that size.
// A search that gets a longer text from elsewhere cuts it to the same size, as the box does.
namespace FieldLength {
inline constexpr int Text = 255;
inline constexpr int Price = 32;         // a plain decimal number, as typed or as stored
inline constexpr int PicturePath = 4096; // a full path, as long as Linux allows one
} // namespace FieldLength
