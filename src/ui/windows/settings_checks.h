// The checks the settings window runs on its fields before anything is stored.
#pragma once

namespace zolu {

// The characters a screen name may hold (a login name and a password: the same without the space).
inline constexpr const char kNameCharacters[] = "qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNM12345678_90.+-()#";

// Every byte of text is in set (with space when allowSpace).
bool OnlyCharacters(const char* text, const char* set, bool allowSpace);
// A port field: digits only, value 1-65535 (read as an unsigned number whose base follows
// the text, as the phone reads it).
bool IsValidPortText(const char* text);
// Empty, or a dotted IPv4 address of 7-15 characters with exactly three dots.
bool IsValidNatAddress(const char* text);
// A phone number: empty, or digits, '+' and '*'.
bool IsValidPhoneNumber(const char* text);
// A host name of letters, digits, '-' and '.', or a dotted IPv4 address; with allowPort a
// ":port" of 1-65535 may follow.
bool IsValidHost(const char* text, bool allowPort);

}  // namespace zolu
