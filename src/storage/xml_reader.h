// The phone's own reader for the small XML subset of its files: elements, attributes
// with double-quoted values and text; no declarations, comments or entities, a tag never
// spans lines. Errors are printed to stdout; the caller only sees a null tree.
#pragma once
#include <cstddef>

#include "storage/xml_tree.h"

namespace zolu {

// The first top-level element (further ones are its siblings), or nullptr. The tree
// holds the file bytes; FreeTree releases both.
XmlNode* ReadXmlFile(const char* path);
// The same over bytes in memory (copied).
XmlNode* ParseXmlText(const char* data, size_t size);

}  // namespace zolu
