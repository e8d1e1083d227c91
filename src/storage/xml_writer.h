// Prints a tree back as indented text (three spaces a level, CR LF line ends).
#pragma once
#include <cstddef>
#include <string>

#include "storage/xml_tree.h"

namespace zolu {

// Writes the node, its following siblings and all their descendants. Returns the byte
// count, or -1 when the file cannot be written.
int WriteXmlFile(const char* path, const XmlNode* first);
void FormatXmlTree(std::string& out, const XmlNode* first, int depth = 0);

// The reader cannot read a double quote, CR, LF or other control byte inside a quoted
// value, nor "<", ">" or control bytes in text; such bytes are replaced when writing so
// that every file written can be read again ('"' becomes "'", "<" and ">" in text
// become "(" and ")", control bytes become spaces). Ordinary values are written as
// they are.
void AppendXmlValue(std::string& out, const char* value, size_t length);
void AppendXmlText(std::string& out, const char* text, size_t length);
inline bool IsXmlControl(unsigned char c) { return c < 0x20 && c != '\t'; }

}  // namespace zolu
