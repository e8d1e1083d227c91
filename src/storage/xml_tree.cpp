/*
 * Looks up, edits and frees the tree of nodes. Names and values from a parsed file point into one
 * shared buffer, which a single node carries, while those set here are separate copies; the
 * `owned` and `nameOwned` flags tell the two apart and decide what gets freed. Removing the
 * carrier passes the buffer to a sibling if there is one, and FreeTree releases it last. New nodes
 * and attributes go to the front of their lists.
 */
#include "storage/xml_tree.h"

#include <cstdlib>
#include <cstring>

namespace zolu {

namespace {

bool NameIs(const char* name, uint32_t length, const char* wanted) {
  size_t n = std::strlen(wanted);
  return name && length == n && std::memcmp(name, wanted, n) == 0;
}

char* CopyText(const char* text, uint32_t* length) {
  size_t n = text ? std::strlen(text) : 0;
  char* copy = static_cast<char*>(std::malloc(n + 1));
  if (!copy) return nullptr;
  if (n) std::memcpy(copy, text, n);
  copy[n] = 0;
  *length = static_cast<uint32_t>(n);
  return copy;
}

void FreeAttributes(XmlAttribute* a) {
  while (a) {
    XmlAttribute* next = a->next;
    if (a->owned) std::free(a->value);
    if (a->nameOwned) std::free(a->name);
    std::free(a);
    a = next;
  }
}

// Frees one node and its descendants; siblings are the caller's business.
void FreeOne(XmlNode* node) {
  FreeTree(node->firstChild);
  FreeAttributes(node->attributes);
  if (node->nameOwned) std::free(node->name);
  std::free(node->buffer);
  std::free(node);
}

}  // namespace

XmlAttribute* FindAttribute(const XmlNode* node, const char* name) {
  if (!node || !name) return nullptr;
  for (XmlAttribute* a = node->attributes; a; a = a->next)
    if (NameIs(a->name, a->nameLength, name)) return a;
  return nullptr;
}

XmlNodeList* ChildrenNamed(const XmlNode* node, const char* name) {
  if (!node || !name) return nullptr;
  XmlNodeList* head = nullptr;
  // `tail` is the address of the link to fill next, so the first item needs no special case and
  // the order of the children is kept. The items only borrow the nodes.
  XmlNodeList** tail = &head;
  for (XmlNode* c = node->firstChild; c; c = c->next) {
    if (!NameIs(c->name, c->nameLength, name)) continue;
    auto* item = static_cast<XmlNodeList*>(std::calloc(1, sizeof(XmlNodeList)));
    if (!item) break;
    item->node = c;
    *tail = item;
    tail = &item->next;
  }
  return head;
}

void FreeNodeList(XmlNodeList* list) {
  while (list) {
    XmlNodeList* next = list->next;
    std::free(list);
    list = next;
  }
}

XmlAttribute* SetAttribute(XmlNode* node, const char* name, const char* value) {
  if (!node || !name) return nullptr;
  uint32_t length = 0;
  // Copied before the old value is freed: a failure leaves the attribute as it was, and `value`
  // may point into the text being replaced.
  char* copy = CopyText(value, &length);
  if (!copy) return nullptr;
  XmlAttribute* a = FindAttribute(node, name);
  if (!a) {
    a = static_cast<XmlAttribute*>(std::calloc(1, sizeof(XmlAttribute)));
    if (!a) {
      std::free(copy);
      return nullptr;
    }
    a->name = CopyText(name, &a->nameLength);
    if (!a->name) {
      std::free(copy);
      std::free(a);
      return nullptr;
    }
    a->nameOwned = 1;
    a->next = node->attributes;
    node->attributes = a;
  } else if (a->owned) {
    std::free(a->value);
  }
  a->value = copy;
  a->valueLength = length;
  a->owned = 1;
  return a;
}

XmlNode* AddChild(XmlNode* node, const char* name) {
  if (!name) return nullptr;
  auto* child = static_cast<XmlNode*>(std::calloc(1, sizeof(XmlNode)));
  if (!child) return nullptr;
  child->name = CopyText(name, &child->nameLength);
  if (!child->name) {
    std::free(child);
    return nullptr;
  }
  child->nameOwned = 1;
  // Without a parent the node stands alone, which is how AddGroup makes a root.
  if (node) {
    child->parent = node;
    child->next = node->firstChild;
    if (node->firstChild) node->firstChild->prev = child;
    node->firstChild = child;
  }
  return child;
}

void RemoveNode(XmlNode* node) {
  if (!node) return;
  if (node->prev) node->prev->next = node->next;
  else if (node->parent) node->parent->firstChild = node->next;
  if (node->next) node->next->prev = node->prev;
  // The file buffer must outlive every node that points into it.
  if (node->buffer) {
    // With siblings A and B and the buffer on A, removing A moves it to B; with no sibling it is
    // freed along with A.
    XmlNode* heir = node->next ? node->next : node->prev;
    if (heir && !heir->buffer) {
      heir->buffer = node->buffer;
      node->buffer = nullptr;
    }
  }
  node->next = node->prev = nullptr;
  FreeOne(node);
}

// Follows `next` only, so it needs the first sibling, or those before it stay allocated. FreeOne
// calls it for the children, so the recursion goes as deep as the tree.
void FreeTree(XmlNode* node) {
  // Free the siblings before the node that may hold the buffer they point into.
  char* buffer = nullptr;
  while (node) {
    XmlNode* next = node->next;
    if (node->buffer) {
      buffer = node->buffer;
      node->buffer = nullptr;
    }
    FreeOne(node);
    node = next;
  }
  std::free(buffer);
}

uint32_t ParseColour(const char* text, int length) {
  if (!text) return 0;
  size_t n = length > 0 ? static_cast<size_t>(length) : std::strlen(text);
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  auto readNumber = [&](size_t i) {
    uint32_t v = 0;
    for (; i < n && isDigit(text[i]); ++i) v = v * 10 + static_cast<uint32_t>(text[i] - '0');
    return v;
  };
  uint32_t part[3] = {readNumber(0), 0, 0};
  int found = 1;
  // A number starts at a digit after a non-digit, and missing ones stay 0. "255,128,0" gives 255 +
  // 256 * 128 = 33023.
  for (size_t i = 1; i < n && found < 3; ++i)
    if (isDigit(text[i]) && !isDigit(text[i - 1])) part[found++] = readNumber(i);
  return part[0] + 256u * part[1] + 65536u * part[2];
}

int CopyAttributeValue(char* destination, const XmlAttribute* attribute) {
  // The limit counts the blanks too, as it is tested before trimming. At most 126 bytes pass, so
  // `destination` may need 127 with the NUL.
  if (!destination || !attribute || !attribute->value || attribute->valueLength >= 127) return -1;
  char buffer[128];
  uint32_t start = 0, end = attribute->valueLength;
  const char* v = attribute->value;
  while (start < end && IsXmlBlank(v[start])) ++start;
  while (end > start && IsXmlBlank(v[end - 1])) --end;
  std::memcpy(buffer, v + start, end - start);
  buffer[end - start] = 0;
  // Going through `buffer` lets `destination` be the attribute's own value.
  std::memcpy(destination, buffer, end - start + 1);
  return static_cast<int>(end - start);
}

}  // namespace zolu
