// The phone's own reader for the small XML subset of its files: elements, attributes
// with double-quoted values and text; no declarations, comments or entities, a tag never
// spans lines. Errors are printed to stdout; the caller only sees a null tree.
#pragma once
#include <cstdio>
#include <cstddef>

#include "storage/xml_tree.h"

namespace zolu {

// Where the reader's error texts go: standard output unless a front end that
// uses standard output itself (the console) sends them elsewhere.
FILE* XmlReportStream();
void SetXmlReportStream(FILE* stream);


// The first top-level element (further ones are its siblings), or nullptr. The tree
// holds the file bytes; FreeTree releases both.
XmlNode* ReadXmlFile(const char* path);
// The same over bytes in memory (copied).
XmlNode* ParseXmlText(const char* data, size_t size);

}  // namespace zolu
