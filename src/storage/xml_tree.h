// The tree the XML reader builds, and the operations the stores use on it.
#pragma once
#include <cstdint>

namespace zolu {

struct XmlAttribute {
  char* name;
  uint32_t nameLength;
  char* value;
  uint32_t valueLength;
  uint32_t owned;  // the value was allocated by SetAttribute
  XmlAttribute* next;
  uint32_t nameOwned;  // the name was allocated by SetAttribute
};

struct XmlNode {
  char* name;
  uint32_t nameLength;
  XmlAttribute* attributes;  // read elements: reverse document order
  const char* text;          // a slice into the file buffer, not NUL-terminated
  uint32_t textLength;
  XmlNode* firstChild;
  XmlNode* parent;
  XmlNode* next;
  XmlNode* prev;
  uint32_t nameOwned;  // the name was allocated by AddChild
  char* buffer;        // the file bytes; held by the first top-level node of a read tree
};

struct XmlNodeList {
  XmlNode* node;
  XmlNodeList* next;
};

// Exact, case-sensitive name comparison.
XmlAttribute* FindAttribute(const XmlNode* node, const char* name);
// Every direct child named `name`, in child order; nullptr when none. Free with FreeNodeList.
XmlNodeList* ChildrenNamed(const XmlNode* node, const char* name);
void FreeNodeList(XmlNodeList* list);
// Changes an existing attribute or puts a new one at the head of the list; the value is copied.
XmlAttribute* SetAttribute(XmlNode* node, const char* name, const char* value);
// A new element with a copied name, made the first child of `node` (a top-level node when null).
XmlNode* AddChild(XmlNode* node, const char* name);
// Unlinks the node from its parent and siblings and frees it with its descendants.
void RemoveNode(XmlNode* node);
// Frees the node, its descendants and all its following siblings.
void FreeTree(XmlNode* node);

// "r,g,b" as r + 256*g + 65536*b. A length of 0 means the text runs to its NUL.
uint32_t ParseColour(const char* text, int length);
// Copies a value shorter than 127 characters, trimmed of blanks, into a buffer of at
// least 128 bytes. Returns the copied length, or -1 (destination unchanged) for a
// longer value or no attribute.
int CopyAttributeValue(char* destination, const XmlAttribute* attribute);

// True for space, tab, CR and LF.
inline bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace zolu
